// Animation files through libavcodec and libavformat.
#include "tools/video/animation_write.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lf/output_file.h"
#include "tools/video/gif_palette.h"

namespace {

// Turns a sequence of same-sized RGB frames into one animation file, with the table below choosing
// muxer, encoder and pixel format from the path's extension. animationOpen checks its arguments,
// opens the output file and has setUp build the FFmpeg objects; animationAddFrame then feeds
// frames, and animationFinish flushes and commits. WebP, MP4 and WebM frames are converted and
// encoded as they arrive, while GIF frames are only copied and are encoded at the finish. All
// state lives in AnimationFile, whose destructor releases whatever a failed or abandoned run had
// reached.
struct FormatInfo {
  AnimationFormat format;
  const char *extension; // lower case, with the dot
  const char *muxer;
  const char *encoder;
  AVPixelFormat pixels; // what the encoder takes
};

const FormatInfo formats[] = {
    {AnimationFormat::Gif, ".gif", "gif", "gif", AV_PIX_FMT_PAL8},
    {AnimationFormat::WebP, ".webp", "webp", "libwebp_anim", AV_PIX_FMT_BGRA},
    {AnimationFormat::Mp4, ".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P},
    {AnimationFormat::WebM, ".webm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P},
};

const FormatInfo *formatInfo(const std::string &path) {
  for (const FormatInfo &f : formats) {
    const size_t n = std::strlen(f.extension);
    // A path that is nothing but the extension, such as ".gif", is refused; at least one character
    // must come before it.
    if (path.size() <= n)
      continue;
    std::string end = path.substr(path.size() - n);
    // The cast keeps bytes above 127 from reaching tolower as negative values, which would be
    // undefined behaviour.
    for (char &c : end)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    if (end == f.extension)
      return &f;
  }
  return nullptr;
}

std::string avText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, text, sizeof text);
  return text;
}

// Decides both the padding to even sides and the colour tags; WebP is left out because it is
// encoded as BGRA.
bool isVideo(AnimationFormat f) { return f == AnimationFormat::Mp4 || f == AnimationFormat::WebM; }

} // namespace

struct AnimationFile {
  const FormatInfo *info = nullptr;
  std::string path;
  LFOutputFile out{};           // the new file, replacing `path` once complete (lf/output_file.h)
  std::string temp;             // the name FFmpeg writes it by: its descriptor's in /proc/self/fd
  int width = 0, height = 0;    // the frames as given
  int coded_w = 0, coded_h = 0; // as encoded: even sides for yuv420p
  int fps = 24;
  // Frames accepted so far, and so also the timestamp of the next one.
  int frames = 0;
  bool finished = false;
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  AVStream *stream = nullptr;
  AVFrame *frame = nullptr;
  AVPacket *packet = nullptr;
  SwsContext *scale = nullptr;
  std::vector<uint8_t> padded;            // a frame with odd sides made even
  std::vector<std::vector<uint8_t>> kept; // GIF: every frame, until the palette is known
  int64_t kept_bytes = 0;

  // Also runs after a setUp that stopped halfway, so any of these pointers may still be null; the
  // FFmpeg free calls accept that. FFmpeg's own handle on the output is closed before the output
  // file itself is discarded.
  ~AnimationFile() {
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      // avformat_free_context does not close pb, so it is closed here unless animationFinish has
      // already done so and left it null.
      if (format->pb)
        avio_closep(&format->pb);
      avformat_free_context(format);
    }
    if (!finished)
      lfOutputDiscard(&out);
  }
};

void AnimationFileDeleter::operator()(AnimationFile *file) const { delete file; }

bool animationFormatFor(const std::string &path, AnimationFormat *format) {
  const FormatInfo *info = formatInfo(path);
  if (info)
    *format = info->format;
  return info != nullptr;
}

const char *animationExtensions() { return ".gif, .webp, .mp4 or .webm"; }

namespace {

// Returns false so that a caller can report and leave in one statement.
bool fail(AnimationFile *a, const std::string &what, std::string *error) {
  *error = a->path + ": " + what;
  return false;
}

// Builds the chain from encoder to opened file, in an order FFmpeg depends on: codec settings,
// codec opening, stream parameters, then the header. Each object goes straight into the
// AnimationFile, so an early return needs no cleanup of its own.
bool setUp(AnimationFile *a, std::string *error) {
  // Looked up by name because one codec can have several encoders; null means this FFmpeg was
  // built without it.
  const AVCodec *encoder = avcodec_find_encoder_by_name(a->info->encoder);
  if (!encoder)
    return fail(a, std::string("this FFmpeg has no ") + a->info->encoder + " encoder", error);
  // The muxer is named outright since a path like /proc/self/fd/5 has no extension to guess it
  // from.
  int status = avformat_alloc_output_context2(&a->format, nullptr, a->info->muxer, a->temp.c_str());
  if (status < 0 || !a->format)
    return fail(a, "cannot start the file: " + avText(status), error);
  a->stream = avformat_new_stream(a->format, nullptr);
  a->codec = avcodec_alloc_context3(encoder);
  a->frame = av_frame_alloc();
  a->packet = av_packet_alloc();
  if (!a->stream || !a->codec || !a->frame || !a->packet)
    return fail(a, "out of memory", error);

  AVCodecContext *c = a->codec;
  c->width = a->coded_w;
  c->height = a->coded_h;
  c->pix_fmt = a->info->pixels;
  // One tick is one frame, so a frame's number serves directly as its timestamp.
  c->time_base = AVRational{1, a->fps};
  c->framerate = AVRational{a->fps, 1};
  c->sample_aspect_ratio = AVRational{1, 1};
  if (isVideo(a->info->format)) {
    // swscale's RGB to YUV conversion: BT.601 coefficients, limited range; said so in the file.
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    // At most two seconds between key frames, for example 48 frames at 24 a second, which bounds
    // how far a player must decode when seeking.
    c->gop_size = a->fps * 2;
  }
  AVDictionary *options = nullptr;
  switch (a->info->format) {
  case AnimationFormat::Mp4:
    av_dict_set(&options, "preset", "medium", 0);
    av_dict_set(&options, "crf", "18", 0);
    break;
  case AnimationFormat::WebM:
    av_dict_set(&options, "crf", "30", 0);
    // With libvpx, a zero bitrate makes crf a constant quality target; otherwise it would only
    // limit quality under a bitrate.
    av_dict_set(&options, "b", "0", 0);
    av_dict_set(&options, "deadline", "good", 0);
    av_dict_set(&options, "cpu-used", "2", 0);
    av_dict_set(&options, "row-mt", "1", 0);
    break;
  case AnimationFormat::WebP: av_dict_set(&options, "quality", "90", 0); break;
  case AnimationFormat::Gif: break;
  }
  // Such containers keep the codec headers once, outside the packets. The flag must be set before
  // avcodec_open2, which produces those headers for the parameters copied to the stream below.
  if (a->format->oformat->flags & AVFMT_GLOBALHEADER)
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (status < 0)
    return fail(a,
                std::string("cannot start the ") + a->info->encoder + " encoder: " + avText(status),
                error);
  if ((status = avcodec_parameters_from_context(a->stream->codecpar, c)) < 0)
    return fail(a, "cannot describe the stream: " + avText(status), error);
  // Only a request: avformat_write_header may replace it with a time base that suits the
  // container.
  a->stream->time_base = c->time_base;

  a->frame->format = c->pix_fmt;
  a->frame->width = c->width;
  a->frame->height = c->height;
  // Allocates by the format and size just set, so those must come first. This one frame is reused
  // for the whole animation.
  if ((status = av_frame_get_buffer(a->frame, 0)) < 0)
    return fail(a, "out of memory", error);
  // GIF needs no scaler because encodeKeptFrames fills in palette indices itself.
  if (a->info->format != AnimationFormat::Gif) {
    a->scale = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height,
                              c->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                              nullptr, nullptr, nullptr);
    if (!a->scale)
      return fail(a, "cannot convert the frames' colours", error);
  }

  if ((status = avio_open(&a->format->pb, a->temp.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail(a, "cannot write: " + avText(status), error);
  AVDictionary *muxing = nullptr;
  if (a->info->format == AnimationFormat::Mp4)
    av_dict_set(&muxing, "movflags", "+faststart", 0);
  if (a->info->format == AnimationFormat::Gif)
    av_dict_set(&muxing, "loop", "0", 0); // for ever
  status = avformat_write_header(a->format, &muxing);
  av_dict_free(&muxing);
  if (status < 0)
    return fail(a, "cannot write the header: " + avText(status), error);
  return true;
}

// Sends one frame (or, with null, the end) to the encoder and writes what comes out.
bool encode(AnimationFile *a, AVFrame *frame, std::string *error) {
  int status = avcodec_send_frame(a->codec, frame);
  if (status < 0)
    return fail(a, "cannot encode frame " + std::to_string(a->frames) + ": " + avText(status),
                error);
  // Takes every packet that is ready, since an encoder may hold frames back and then release
  // several at once. EAGAIN means it wants another frame, EOF that the flush after a null frame is
  // complete; both are success.
  for (;;) {
    status = avcodec_receive_packet(a->codec, a->packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
      return true;
    if (status < 0)
      return fail(a, "cannot encode: " + avText(status), error);
    // A missing duration becomes one frame. This has to precede the rescaling, while the unit is
    // still the codec's tick.
    if (a->packet->duration == 0)
      a->packet->duration = 1;
    // Reads the stream's time base as it stands after the header. WebM counts milliseconds, so
    // frame 1 at 24 a second goes from 1 to 42.
    av_packet_rescale_ts(a->packet, a->codec->time_base, a->stream->time_base);
    a->packet->stream_index = a->stream->index;
    status = av_interleaved_write_frame(a->format, a->packet);
    av_packet_unref(a->packet);
    if (status < 0)
      return fail(a, "cannot write: " + avText(status), error);
  }
}

// The frame at the coded size: odd sides padded by repeating the last column and row.
const uint8_t *codedPixels(AnimationFile *a, const uint8_t *rgb) {
  if (a->coded_w == a->width && a->coded_h == a->height)
    return rgb;
  // Allocates on the first frame only, as the coded size stays the same.
  a->padded.resize(size_t(a->coded_w) * size_t(a->coded_h) * 3);
  for (int y = 0; y < a->coded_h; y++) {
    // Clamping the row repeats the last one: a 5x3 frame is coded as 6x4, and y = 3 reads row 2
    // again.
    const uint8_t *src = rgb + size_t(std::min(y, a->height - 1)) * size_t(a->width) * 3;
    uint8_t *dst = a->padded.data() + size_t(y) * size_t(a->coded_w) * 3;
    std::memcpy(dst, src, size_t(a->width) * 3);
    for (int x = a->width; x < a->coded_w; x++)
      std::memcpy(dst + 3 * x, src + 3 * (a->width - 1), 3);
  }
  return a->padded.data();
}

bool encodeRGB(AnimationFile *a, const uint8_t *rgb, std::string *error) {
  // The encoder may still hold a reference to the previous picture; this gives the frame a fresh
  // buffer in that case instead of overwriting it.
  if (av_frame_make_writable(a->frame) < 0)
    return fail(a, "out of memory", error);
  const uint8_t *src[1] = {codedPixels(a, rgb)};
  const int stride[1] = {3 * a->coded_w};
  // Source and target have the same size, so only the pixel format changes.
  sws_scale(a->scale, src, stride, 0, a->coded_h, a->frame->data, a->frame->linesize);
  a->frame->pts = a->frames;
  return encode(a, a->frame, error);
}

// GIF: one palette from every frame, then the frames as its indices.
bool encodeKeptFrames(AnimationFile *a, std::string *error) {
  GifHistogram histogram;
  const int64_t pixels = int64_t(a->width) * a->height;
  for (const std::vector<uint8_t> &rgb : a->kept)
    gifCountColours(rgb.data(), pixels, &histogram);
  const GifPalette palette = gifPalette(histogram);
  std::vector<uint8_t> indices(static_cast<size_t>(pixels));
  for (size_t i = 0; i < a->kept.size(); i++) {
    if (av_frame_make_writable(a->frame) < 0)
      return fail(a, "out of memory", error);
    gifMapColours(palette, a->kept[i].data(), pixels, indices.data());
    // Copied row by row because linesize may be larger than the width.
    for (int y = 0; y < a->height; y++)
      std::memcpy(a->frame->data[0] + size_t(y) * size_t(a->frame->linesize[0]),
                  indices.data() + size_t(y) * size_t(a->width), size_t(a->width));
    // In PAL8 frames the second plane holds the palette as 256 native-endian ARGB words, the
    // layout gifPalette already produces. Unused entries become opaque black.
    uint32_t *colours = reinterpret_cast<uint32_t *>(a->frame->data[1]);
    for (size_t k = 0; k < 256; k++)
      colours[k] = k < palette.colours.size() ? palette.colours[k] : 0xFF000000u;
    a->frame->pts = int64_t(i);
    if (!encode(a, a->frame, error))
      return false;
    // Swapping with an empty vector really frees the memory, where clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(a->kept[i]);
  }
  return true;
}

} // namespace

AnimationPtr animationOpen(const std::string &path, int width, int height, int fps,
                           std::string *error) {
  AnimationPtr a(new AnimationFile);
  a->path = path;
  a->info = formatInfo(path);
  if (!a->info) {
    *error = path + ": an animation is written as " + animationExtensions();
    return nullptr;
  }
  // The largest frame, 16384 x 16384 x 3 = 805306368 bytes, still fits under
  // LF_GIF_MAX_FRAME_BYTES, so a GIF can hold at least one frame of any accepted size.
  if (width < 1 || height < 1 || width > 16384 || height > 16384 || fps < 1 || fps > 120) {
    *error = path + ": frames of 1 to 16384 pixels a side at 1 to 120 a second";
    return nullptr;
  }
  // This level is global to the process, not just to this animation.
  av_log_set_level(AV_LOG_ERROR); // the encoders' banners stay off the tools' output
  a->width = width, a->height = height, a->fps = fps;
  a->coded_w = width, a->coded_h = height;
  if (isVideo(a->info->format)) {
    a->coded_w += width % 2;
    a->coded_h += height % 2;
  }
  // An output file, so that no signal leaves a part of it behind (it may have no name at
  // all); FFmpeg opens it again by its descriptor's name, for writing and, for MP4's
  // faststart, for reading back.
  if (!lfOutputOpen(&a->out, path.c_str())) {
    *error = a->out.error;
    return nullptr;
  }
  a->temp = "/proc/self/fd/" + std::to_string(a->out.fd);
  if (!setUp(a.get(), error))
    return nullptr;
  return a;
}

bool animationAddFrame(AnimationFile *a, const uint8_t *rgb, std::string *error) {
  if (a->info->format == AnimationFormat::Gif) {
    const int64_t bytes = int64_t(a->width) * a->height * 3;
    // Tested before copying, so a refused frame leaves the kept ones intact. At 384x384 a frame
    // takes 442368 bytes, and 2427 of them fit.
    if (a->kept_bytes + bytes > LF_GIF_MAX_FRAME_BYTES)
      return fail(a,
                  "too many frames for a GIF (its frames are kept until its palette is made); "
                  "write .mp4 or .webm",
                  error);
    a->kept.emplace_back(rgb, rgb + bytes);
    a->kept_bytes += bytes;
    a->frames++;
    return true;
  }
  if (!encodeRGB(a, rgb, error))
    return false;
  // Counted only after success, because encodeRGB uses the old value as this frame's timestamp.
  a->frames++;
  return true;
}

bool animationFinish(AnimationFile *a, std::string *error) {
  if (a->frames == 0)
    return fail(a, "an animation needs at least one frame", error);
  if (a->info->format == AnimationFormat::Gif && !encodeKeptFrames(a, error))
    return false;
  // The null frame makes the encoder give up the frames it has delayed; their packets must be
  // written before the trailer.
  if (!encode(a, nullptr, error))
    return false;
  int status = av_write_trailer(a->format);
  if (status < 0)
    return fail(a, "cannot finish the file: " + avText(status), error);
  // Closing flushes buffered bytes, so a write error can first show up here. It is checked before
  // the commit, so such a failure leaves the old file in place.
  if ((status = avio_closep(&a->format->pb)) < 0)
    return fail(a, "cannot write: " + avText(status), error);
  a->finished = true; // the output file is closed either way
  if (!lfOutputCommit(&a->out)) {
    *error = a->out.error;
    return false;
  }
  return true;
}
