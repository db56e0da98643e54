// Inputs that the fuzzers once found faults with (tests/data/fuzz/): each is refused
// cleanly, with a reason, and without losing memory (the sanitizer build checks leaks).
#include <gtest/gtest.h>

#include <string>

#include "image/image_read.h"

namespace {

struct ImageCase {
  const char *file;
  bool header_readable; // the size can be read although the image is refused
  const char *why;      // what the fault was
};

const ImageCase kImages[] = {
    {"png_damaged_end_chunk.png", true,
     "a damaged chunk after the pixels failed the decode after its row table was allocated, "
     "and the table was lost"},
};

TEST(FuzzRegressions, DamagedImagesAreRefusedWithAReason) {
  for (const ImageCase &c : kImages) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    const std::string path = std::string(LUMAREL_TEST_DATA) + "/fuzz/" + c.file;
    int width = 0, height = 0;
    std::string error;
    EXPECT_EQ(imageReadSize(path, &width, &height, &error), c.header_readable) << error;
    Image image;
    error.clear();
    EXPECT_FALSE(imageRead(path, &image, &error));
    EXPECT_FALSE(error.empty());
  }
}

} // namespace
