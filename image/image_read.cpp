// PNG and JPEG decoding through libpng and libjpeg.
#include "image/image_read.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace {

// Decodes PNG and JPEG files to tightly packed 8-bit RGB, or stops once the header has given the
// size. Both public functions go through readImage, which opens the file, picks a decoder from the
// leading bytes and passes header_only on. Each library reports a fatal error through a callback
// that stores a message in an error struct on the decoder's frame and longjmps back to the setjmp
// there, where the library state is destroyed and false returned. Results build up in a local
// Image, so the caller's outputs change only on success.
struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class Format { Unknown, Png, Jpeg };

// Rewinds after peeking, because the decoders expect the stream to start at the signature. A file
// shorter than 8 bytes cannot match PNG, while JPEG needs just its first three bytes.
Format sniff(std::FILE *f) {
  unsigned char magic[8] = {};
  const size_t n = std::fread(magic, 1, sizeof magic, f);
  std::rewind(f);
  if (n == 8 && png_sig_cmp(magic, 0, 8) == 0)
    return Format::Png;
  if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
    return Format::Jpeg;
  return Format::Unknown;
}

// The sides are tested before the product, and 64-bit arithmetic keeps w * h from overflowing.
// 8192 x 8192 is exactly 67108864 pixels and passes; 8193 x 8192 is refused although both sides
// are within 16384.
bool checkSize(int64_t w, int64_t h, std::string *error) {
  if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE || w * h > IMAGE_MAX_PIXELS) {
    *error = "image too large or empty: " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels (at most " + std::to_string(IMAGE_MAX_SIDE) + " per side)";
    return false;
  }
  return true;
}

// PNG ---------------------------------------------------------------------------

struct PngError {
  std::jmp_buf jump;
  char message[200] = "corrupt PNG data";
};

// libpng requires that an error callback does not return, hence the longjmp. The text is copied
// first, cut to fit the buffer, because readPng reads it after the jump.
void pngFail(png_structp png, png_const_charp msg) {
  PngError *e = static_cast<PngError *>(png_get_error_ptr(png));
  std::snprintf(e->message, sizeof e->message, "PNG: %s", msg);
  std::longjmp(e->jump, 1);
}
void pngWarn(png_structp, png_const_charp) {}

// All libpng state lives here so that a longjmp out of libpng leaves nothing that
// needs a destructor on the jumped-over frames.
bool readPng(std::FILE *f, bool header_only, Image *image, std::string *error) {
  PngError err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngFail, pngWarn);
  if (!png) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Row pointers are allocated by hand so that a longjmp cannot skip a destructor. The
  // pointer is volatile: it is set after setjmp, and libpng's error longjmp would
  // otherwise find the value it had at setjmp (null) and lose the table.
  png_bytep *volatile rows = nullptr;
  if (!info || setjmp(err.jump)) {
    // Null when the error came before the table was allocated, which free accepts.
    std::free(rows);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    *error = err.message;
    return false;
  }
  png_init_io(png, f);
  // Set before the header is read, so libpng itself refuses an oversized side; checkSize then adds
  // the limit on total pixels.
  png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
  png_read_info(png, info);
  const int64_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (!checkSize(w, h, error)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  image->width = int(w);
  image->height = int(h);
  if (header_only) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  // These four conversions bring every colour type to three bytes per pixel. Expanding can turn a
  // transparency chunk into an alpha channel, which the alpha strip then drops.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  // Guards the buffer below: a 100-pixel row must take 300 bytes, and a 400-byte RGBA row would
  // run past its slot. The row size reflects the conversions only after png_read_update_info.
  if (png_get_rowbytes(png, info) != size_t(w) * 3)
    png_error(png, "unexpected row layout");
  // Must reach its final size before the row pointers are taken, since reallocating would leave
  // them dangling.
  image->rgb.assign(size_t(w) * size_t(h) * 3, 0);
  rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * size_t(h)));
  if (!rows)
    png_error(png, "out of memory");
  for (int64_t y = 0; y < h; y++)
    rows[y] = image->rgb.data() + size_t(y) * size_t(w) * 3;
  png_read_image(png, rows);
  // Reads on to the end of the PNG, so damage after the last pixel row can still fail the image.
  png_read_end(png, nullptr);
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// JPEG --------------------------------------------------------------------------

struct JpegError {
  // Must stay the first member: libjpeg hands the callbacks a pointer to mgr, which they cast back
  // to JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 8] = "corrupt JPEG data";
  int warnings = 0;
};

void jpegFail(j_common_ptr cinfo) {
  JpegError *e = reinterpret_cast<JpegError *>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(e->message, sizeof e->message, "JPEG: %s", text);
  std::longjmp(e->jump, 1);
}
// Warnings (level -1) mean corrupt or truncated data, which libjpeg would otherwise
// paper over with grey: remember them to refuse the image.
void jpegWarn(j_common_ptr cinfo, int level) {
  if (level < 0) {
    JpegError *e = reinterpret_cast<JpegError *>(cinfo->err);
    // Only the first warning's text is kept; later ones just raise the count.
    if (e->warnings++ == 0) {
      char text[JMSG_LENGTH_MAX];
      (*cinfo->err->format_message)(cinfo, text);
      std::snprintf(e->message, sizeof e->message, "JPEG: %s", text);
    }
  }
}

bool readJpeg(std::FILE *f, bool header_only, Image *image, std::string *error) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // Fills in the default handlers, so the two replacements have to follow it. The default
  // error_exit would end the process.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegWarn;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    *error = err.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  if (!checkSize(cinfo.image_width, cinfo.image_height, error)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  image->width = int(cinfo.image_width);
  image->height = int(cinfo.image_height);
  if (header_only) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  // Comes after the header_only return, so imageReadSize still gives the size of a CMYK file that
  // imageRead refuses.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    *error = "JPEG: CMYK images are not supported";
    return false;
  }
  // Has to sit between jpeg_read_header, which sets a default output space, and
  // jpeg_start_decompress, which acts on it.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3 || int(cinfo.output_width) != image->width ||
      int(cinfo.output_height) != image->height) {
    jpeg_destroy_decompress(&cinfo);
    *error = "JPEG: unexpected output layout";
    return false;
  }
  image->rgb.assign(size_t(image->width) * size_t(image->height) * 3, 0);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the
  // destination row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image->rgb.data() + size_t(cinfo.output_scanline) * size_t(image->width) * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // Tested after jpeg_finish_decompress, which reads to the end of the image and may itself add
  // warnings.
  if (err.warnings) {
    image->rgb.clear();
    *error = err.message;
    return false;
  }
  return true;
}

bool readImage(const std::string &path, bool header_only, Image *image, std::string *error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  switch (sniff(f.get())) {
  case Format::Png: return readPng(f.get(), header_only, image, error);
  case Format::Jpeg: return readJpeg(f.get(), header_only, image, error);
  default: *error = "not a PNG or JPEG image"; return false;
  }
}

} // namespace

bool imageReadSize(const std::string &path, int *width, int *height, std::string *error) {
  Image image;
  if (!readImage(path, true, &image, error))
    return false;
  *width = image.width;
  *height = image.height;
  return true;
}

bool imageRead(const std::string &path, Image *image, std::string *error) {
  Image result;
  if (!readImage(path, false, &result, error))
    return false;
  *image = std::move(result);
  return true;
}
