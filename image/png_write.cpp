// 8-bit RGB PNG output, to a stream, a file or a file replaced only by a whole image.
#include "image/png_write.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Encodes packed RGB rows as PNG through one shared routine, writeStream, with two ways of
// delivering the result. pngWriteRGB writes straight to the target or standard output, while
// pngSaveRGB writes a temporary file and renames it over the target. libpng errors land in a
// PngError owned by the public function, so the message outlives the libpng structs. Closing or
// flushing the stream is left to the callers, who count its failure as a failed write.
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
  // Returns to the setjmp in writeStream, since libpng does not allow an error callback to return.
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Writes the image to an open stream; false with the libpng message on failure.
bool writeStream(std::FILE *file, const uint8_t *rgb, int width, int height, PngError *err) {
  // Clears any value left by earlier calls, which onError would otherwise report as the cause.
  errno = 0; // what onError reads for a refused write
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, onError, onWarning);
  if (!png) {
    std::snprintf(err->message, sizeof err->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    // Still empty when png_create_info_struct returned null, as onError has not run then; a
    // message from libpng is kept.
    if (!err->message[0])
      std::snprintf(err->message, sizeof err->message, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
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

// The permissions open(2) gives a new file: 0666 less the process's umask.
mode_t newFileMode() {
  // umask reveals the current mask only by setting another, so the second call puts it back. A
  // mask of 022 gives 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

} // namespace

bool pngWriteRGB(const std::string &path, const uint8_t *rgb, int width, int height,
                 std::string *error) {
  if (width <= 0 || height <= 0) {
    *error = sizeProblem(path, width, height);
    return false;
  }
  const bool to_stdout = path == "-";
  std::FILE *file = to_stdout ? stdout : std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  PngError err;
  bool ok = writeStream(file, rgb, width, height, &err);
  if (to_stdout) {
    // Standard output is flushed rather than closed, as it belongs to the process. The flush
    // brings out late write errors, and testing ok keeps an earlier message from being
    // overwritten.
    if (std::fflush(file) != 0 && ok) {
      ok = false;
      std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    }
  } else if (std::fclose(file) != 0 && ok) {
    ok = false;
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
  }
  if (!ok)
    *error = (to_stdout ? std::string("standard output") : path) + ": " + err.message;
  return ok;
}

bool pngSaveRGB(const std::string &path, const uint8_t *rgb, int width, int height,
                std::string *error) {
  if (width <= 0 || height <= 0) {
    *error = sizeProblem(path, width, height);
    return false;
  }
  // ".NAME.XXXXXX" beside the file: the same file system, so the rename replaces it whole.
  const size_t slash = path.find_last_of('/');
  // Keeps the trailing slash: "out/a.png" gives folder "out/" and the template
  // "out/.a.png.XXXXXX". Without a slash the folder is empty and the temporary file goes in the
  // current directory.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp_name = folder + "." + name + ".XXXXXX";
  // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer; the real
  // name is copied back into temp_name afterwards for fail and the rename.
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  temp_name = temp.data();
  auto fail = [&](const std::string &problem) {
    std::remove(temp_name.c_str());
    *error = path + ": " + problem;
    return false;
  };
  // mkstemp creates the file readable and writable by its owner alone, and the rename would carry
  // those permissions over to the target.
  if (fchmod(fd, newFileMode()) != 0) {
    // Saved because close may change errno before the message is built.
    const int e = errno;
    close(fd);
    return fail(std::strerror(e));
  }
  // From here the stream owns fd, so fclose releases it; only the failure branch still closes fd
  // directly.
  std::FILE *file = fdopen(fd, "wb");
  if (!file) {
    const int e = errno;
    close(fd);
    return fail(std::strerror(e));
  }
  PngError err;
  bool ok = writeStream(file, rgb, width, height, &err);
  // Closed before the rename, so that buffered bytes are written and a full disk is noticed while
  // the old file is still in place.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
  }
  if (!ok)
    return fail(err.message);
  // The argument of fail is built from errno before fail removes the temporary file, so the
  // message names the rename's error.
  if (std::rename(temp_name.c_str(), path.c_str()) != 0)
    return fail(std::strerror(errno));
  return true;
}
