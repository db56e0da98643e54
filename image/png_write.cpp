// 8-bit RGB PNG output, to standard output or to a file replaced only by a whole image.
#include "image/png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lf/output_file.h"

namespace {

// Carries the reason for a failure from onError, across the long jump, to writeStream and then
// pngWriteRGB. An empty message means libpng has reported nothing yet.
struct PngError {
  char message[256] = "";
};

void onError(png_structp png, png_const_charp message) {
  auto *e = static_cast<PngError *>(png_get_error_ptr(png));
  // libpng says only "Write Error" when the stream refuses its bytes: the system says why.
  const int system_error = errno;
  if (!std::strcmp(message, "Write Error") && system_error != 0)
    std::snprintf(e->message, sizeof e->message, "%s", std::strerror(system_error));
  else
    std::snprintf(e->message, sizeof e->message, "%s", message);
  // Lands in the setjmp branch of writeStream, since libpng does not allow an error handler to
  // return.
  png_longjmp(png, 1);
}

// Passing this instead of a null handler keeps libpng from printing its warnings to standard
// error.
void onWarning(png_structp, png_const_charp) {}

// Writes the image to an open stream; false with the libpng message on failure.
bool writeStream(std::FILE *file, const uint8_t *rgb, int width, int height, PngError *err) {
  errno = 0; // what onError reads for a refused write
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, onError, onWarning);
  if (!png) {
    std::snprintf(err->message, sizeof err->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Reached again with a nonzero value after any libpng error below. The jump runs no destructors,
  // so objects that own memory must not be created between here and the end of the function.
  if (!info || setjmp(png_jmpbuf(png))) {
    // Still empty only when the info struct could not be allocated; after a jump onError's text is
    // kept.
    if (!err->message[0])
      std::snprintf(err->message, sizeof err->message, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The offset is computed in size_t because the byte count of a large image can pass the int
  // range: 30000 x 30000 pixels take 2.7 billion bytes.
  for (int y = 0; y < height; y++)
    png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string sizeProblem(const std::string &path, int width, int height) {
  return path + ": cannot write an image of " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels";
}

} // namespace

bool pngWriteRGB(const std::string &path, const uint8_t *rgb, int width, int height,
                 std::string *error) {
  if (width <= 0 || height <= 0) {
    *error = sizeProblem(path, width, height);
    return false;
  }
  PngError err;
  if (path == "-") {
    bool ok = writeStream(stdout, rgb, width, height, &err);
    // Buffered bytes may be refused only at the flush, so success is not known before it. The
    // flush runs even after a failed write, but then the earlier message stands.
    if (std::fflush(stdout) != 0 && ok) {
      ok = false;
      std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    }
    if (!ok)
      *error = std::string("standard output: ") + err.message;
    return ok;
  }
  LFOutputFile out{};
  if (!lfOutputOpen(&out, path.c_str())) {
    *error = out.error;
    return false;
  }
  // The stream must end in either a discard or a commit, and only a fully encoded image gets as
  // far as the commit.
  if (!writeStream(out.stream, rgb, width, height, &err)) {
    lfOutputDiscard(&out);
    *error = path + ": " + err.message;
    return false;
  }
  if (!lfOutputCommit(&out)) {
    *error = out.error;
    return false;
  }
  return true;
}
