// Animations: frames of one size into a GIF, WebP, MP4 or WebM file, chosen by the file's
// extension, through FFmpeg's libraries (libavcodec, libavformat, libswscale): GIF with
// one palette for all frames (tools/video/gif_palette.h), animated WebP through libwebp,
// H.264 in MP4 through libx264 (yuv420p, faststart, for every player and page), VP9 in
// WebM through libvpx. The file appears, replacing any file of that name, only once the
// whole animation is written.
//
//     std::string error;
//     AnimationPtr a = animationOpen("orbit.mp4", 384, 384, 24, &error);
//     for (...) animationAddFrame(a.get(), rgb, &error);
//     animationFinish(a.get(), &error);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class AnimationFormat { Gif, WebP, Mp4, WebM };

// The format named by the extension of `path` (.gif, .webp, .mp4, .webm, in any case);
// false for another.
bool animationFormatFor(const std::string &path, AnimationFormat *format);
// The extensions, for messages: ".gif, .webp, .mp4 or .webm".
const char *animationExtensions();

// Frames of a GIF are kept until the end (its palette is made from all of them): at most
// this many bytes of RGB frames.
constexpr int64_t LF_GIF_MAX_FRAME_BYTES = int64_t(1) << 30;

struct AnimationFile;
struct AnimationFileDeleter {
  void operator()(AnimationFile *file) const; // an unfinished file leaves nothing behind
};
using AnimationPtr = std::unique_ptr<AnimationFile, AnimationFileDeleter>;

// Starts an animation of width x height pixels (1 to 16384 each; video formats pad odd
// sides by repeating the last column or row) at `fps` frames a second (1 to 120) in the
// format of `path`'s extension. Returns null with the reason in *error ("PATH: ...").
AnimationPtr animationOpen(const std::string &path, int width, int height, int fps,
                           std::string *error);
// Adds one frame of RGB pixels, 3 bytes each, top row first. False with *error.
bool animationAddFrame(AnimationFile *file, const uint8_t *rgb, std::string *error);
// Ends the animation and puts the file in place. False with *error, the file then as it
// was before.
bool animationFinish(AnimationFile *file, std::string *error);
