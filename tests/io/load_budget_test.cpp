// Fields larger than the memory a load may take (lf/base/memory_budget.h) are refused from
// their header, before anything is allocated or decompressed: a plain file and a gzip
// stream that truly holds its field alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lf/base/memory_budget.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

TEST(LoadBudget, FieldsBeyondTheBudgetAreRefusedFromTheirHeader) {
  // One raw slab of 8 x 8 x 256 x 256 RGB samples: 12 MiB, all zeros (4 MiB of gzip
  // would not hold it, so the gzip case is a stream that really holds the field).
  SlabDesc slab;
  slab.nu = slab.nv = 8;
  slab.ns = slab.nt = 256;
  slab.size = int64_t(8) * 8 * 256 * 256 * 3;
  const std::string plain =
      lifFile(headerText({slab}, {}, slab.size), std::string(size_t(slab.size), '\0'));
  const std::string gz = gzipBytes(plain);
  const char *kept = std::getenv("LUMAREL_MAX_FIELD_BYTES");
  struct Case {
    const char *what;
    const std::string *bytes;
    const char *budget; // LUMAREL_MAX_FIELD_BYTES
    int status;
  } cases[] = {{"plain, within", &plain, "12M", 0},
               {"plain, beyond", &plain, "11M", 1},
               {"gzip, within", &gz, "12M", 0},
               {"gzip, beyond", &gz, "4M", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    setenv("LUMAREL_MAX_FIELD_BYTES", c.budget, 1);
    lfInit();
    int status = -1;
    const lftest::Captured out = lftest::capture(
        [&] { status = lfLoadMemory(c.bytes->data(), c.bytes->size(), "big.lif"); });
    EXPECT_EQ(status, c.status) << out.err;
    if (c.status) {
      int64_t budget = 0;
      ASSERT_TRUE(lfParseByteSize(c.budget, &budget));
      EXPECT_EQ(out.err.rfind("Error: big.lif: its slabs would take 12582912 bytes of memory, "
                              "more than the " +
                                  std::to_string(budget) + " bytes of LUMAREL_MAX_FIELD_BYTES\n",
                              0),
                0u)
          << out.err;
      EXPECT_EQ(ops->slab_cnt, 0);
    }
  }
  if (kept)
    setenv("LUMAREL_MAX_FIELD_BYTES", kept, 1);
  else
    unsetenv("LUMAREL_MAX_FIELD_BYTES");
}

} // namespace
