// The write operator: write -> read round trips for every storage kind, the writer's
// exact bytes, and safe replacement of an existing file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

// Attribute list that holds the terminator and nothing else, so lfRead() and lfWrite() run with no
// attributes set.
const double kEnd[] = {LF_ATTR_END};

// Looks a slab up by its number in the current field, whereas ops->slabs[i] is the i-th slab of
// the batch. With mask 0b1011, ops->slabs[2] is slab 3. The result may be null, which snapshot()
// checks.
LFSlab *slab(int n) { return ops->cur_field->slab[n]; }

// Gives slab n corners of its own, so that geometry written under the wrong slab shows up. The
// corners go round the quad: (-1, -1), (1, -1), (1, 1), (-1, 1). Each value is a multiple of 0.25,
// so it survives being printed with six decimals and can be compared exactly after a reload.
void setGeometry(int n) {
  for (int k = 0; k < 4; k++) {
    LFVertex &a = slab(n)->uv_quad[k];
    a.x = (k == 1 || k == 2) ? 1.0 : -1.0;
    a.y = k >= 2 ? 1.0 : -1.0;
    a.z = 0.25 * n;
    a.w = 1.0;
    a.coord[0] = (k == 1 || k == 2) ? 1.0 : 0.0;
    a.coord[1] = k >= 2 ? 1.0 : 0.0;
    LFVertex &b = slab(n)->st_quad[k];
    // The st corner starts as a copy of the uv corner, so y, w and coord agree. Only z and x then
    // differ: slab 2 has uv at z = 0.5 and st at z = -3.5, with x at -0.5 or 0.5.
    b = a;
    b.z = -1.5 - n;
    b.x *= 0.5;
  }
}

// Slabs of `mask` with vector-quantised descriptions built by hand: tiles 1 x 2 x 2 x 2,
// one codebook of `tiles` RGB codewords (number `number`) shared by all of them, and
// indices that cycle through the codebook.
void makeVQField(int mask, int nu, int nv, int ns, int nt, int tiles, int number) {
  lfInit();
  lfBegin(mask, nullptr);
  // calloc leaves the members that are not set below at zero. The record is allocated once,
  // outside the slab loop, because sharing a codebook means that the slabs hold the same pointer.
  LFVQ *vq = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
  vq->number = number;
  vq->tiles = tiles;
  // These are base-2 logarithms of the tile sides: 0, 1, 1, 1 gives 1 x 2 x 2 x 2 = 8 samples,
  // hence the 3 * 8 = 24 bytes per codeword below.
  vq->ubits = 0, vq->vbits = 1, vq->sbits = 1, vq->tbits = 1;
  vq->elem_bytes = 3;
  const int codeword = 3 * 8;
  uint8_t *cb = static_cast<uint8_t *>(std::malloc(size_t(tiles) * codeword));
  // The byte pattern repeats only after 256 bytes, since 13 is odd, so a codebook read from a
  // slightly wrong offset does not compare equal.
  for (int i = 0; i < tiles * codeword; i++)
    cb[i] = uint8_t(i * 13 + 1);
  vq->codebook = cb;
  for (int i = 0; i < ops->slab_cnt; i++) {
    LFSlab *s = ops->slabs[i];
    LFShared *sh = static_cast<LFShared *>(std::calloc(1, sizeof(LFShared)));
    sh->nu = nu, sh->nv = nv, sh->ns = ns, sh->nt = nt;
    // With a codebook the samples are 16-bit codeword indices, so this is 2 and not the 3 bytes of
    // an RGB colour.
    sh->bytes_per_sample = 2;
    sh->vq = vq;
    s->shared = sh;
    s->sample_size = 2;
    // One index stands for a tile of 8 samples: 2 x 2 x 2 x 2 samples give 16 / 8 = 2 indices. nv,
    // ns and nt have to be even for the tiles to cover the slab.
    const int count = nu * nv * ns * nt / 8;
    uint16_t *idx = static_cast<uint16_t *>(std::malloc(size_t(count) * 2));
    // The remainder keeps each index below the number of codewords, which the writer insists on.
    // Adding the slab number makes the slabs differ: with 4 codewords slab 0 gets 0, 3 and slab 1
    // gets 1, 0.
    for (int k = 0; k < count; k++)
      idx[k] = uint16_t((k * 7 + s->index) % tiles);
    s->samples = reinterpret_cast<uint8_t *>(idx);
    setGeometry(s->index);
  }
}

int writeActive(const std::string &path) { return lftest::writeCurrentField(path); }

// A copy of one slab's contents that stays valid after lfInit() and a reload have replaced the
// field. For a raw slab the codebook members keep their defaults; number starts at -1 because 0 is
// a real codebook number.
struct Snapshot {
  int index = 0;
  int nu = 0, nv = 0, ns = 0, nt = 0, bps = 0;
  std::vector<uint8_t> samples;
  std::vector<double> geometry;
  int tiles = 0, bits = 0, elem_bytes = 0, number = -1;
  std::vector<uint8_t> codebook;
};

// Goes through every slab position of the field and not just the batch's list, so a slab that
// turns up after loading without having been written changes the length of the result. Positions
// without samples are left out.
std::vector<Snapshot> snapshot() {
  std::vector<Snapshot> out;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const LFSlab *s = slab(n);
    if (!s || !s->samples)
      continue;
    const LFShared *sh = s->shared;
    Snapshot p;
    p.index = n;
    p.nu = sh->nu, p.nv = sh->nv, p.ns = sh->ns, p.nt = sh->nt, p.bps = sh->bytes_per_sample;
    // The first factor is widened to size_t so that the whole product is computed in that type.
    size_t count = size_t(sh->nu) * sh->nv * sh->ns * sh->nt;
    size_t bytes = count * size_t(sh->bytes_per_sample);
    if (const LFVQ *vq = sh->vq) {
      // The sum of the logarithms is the logarithm of the samples per tile, so shifting by it
      // divides by the tile size. For 2 x 4 x 4 x 4 samples and b = 3 that is 128 >> 3 = 16
      // indices, or 32 bytes.
      const int b = vq->ubits + vq->vbits + vq->sbits + vq->tbits;
      bytes = 2 * (count >> b);
      // Packs the four logarithms into one number, four bits each, so that one comparison covers
      // the tile shape: 0, 1, 1, 1 becomes 0x1110.
      p.tiles = vq->tiles, p.bits = vq->ubits | vq->vbits << 4 | vq->sbits << 8 | vq->tbits << 12;
      p.elem_bytes = vq->elem_bytes, p.number = vq->number;
      const uint8_t *cb = static_cast<const uint8_t *>(vq->codebook);
      // The codebook holds tiles codewords of 2^b colours: 200 codewords of 8 RGB colours are 4800
      // bytes.
      p.codebook.assign(cb, cb + size_t(vq->elem_bytes) * vq->tiles * (size_t(1) << b));
    }
    p.samples.assign(s->samples, s->samples + bytes);
    // Six numbers for each of four corners of two quads, 48 per slab, in a fixed order so that two
    // snapshots compare element by element.
    for (const LFVertex *q : {s->uv_quad, s->st_quad})
      for (int k = 0; k < 4; k++)
        for (double x : {q[k].x, q[k].y, q[k].z, q[k].w, q[k].coord[0], q[k].coord[1]})
          p.geometry.push_back(x);
    out.push_back(std::move(p));
  }
  return out;
}

void expectSame(const std::vector<Snapshot> &a, const std::vector<Snapshot> &b) {
  // Has to stop the function: with lists of different lengths the loop would index past the end of
  // b. The checks inside the loop carry on after a failure, so one run reports everything that
  // differs.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    SCOPED_TRACE("slab " + std::to_string(a[i].index));
    EXPECT_EQ(a[i].index, b[i].index);
    EXPECT_EQ(std::vector<int>({a[i].nu, a[i].nv, a[i].ns, a[i].nt, a[i].bps}),
              std::vector<int>({b[i].nu, b[i].nv, b[i].ns, b[i].nt, b[i].bps}));
    EXPECT_EQ(a[i].samples, b[i].samples);
    EXPECT_EQ(a[i].geometry, b[i].geometry);
    EXPECT_EQ(a[i].tiles, b[i].tiles);
    EXPECT_EQ(a[i].bits, b[i].bits);
    EXPECT_EQ(a[i].elem_bytes, b[i].elem_bytes);
    EXPECT_EQ(a[i].number, b[i].number);
    EXPECT_EQ(a[i].codebook, b[i].codebook);
  }
}

// Each test gets an empty directory of its own. That is what makes filesInDir() meaningful: a
// temporary file left behind by the writer raises the count.
class WriteOpTest : public testing::Test {
protected:
  void SetUp() override {
    dir = makeTempDir();
    // A fatal failure here keeps the test body from running; with an empty dir, path() would name
    // files in the root directory.
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { removeTree(dir); }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  int filesInDir() const {
    int n = 0;
    for (auto &e : std::filesystem::directory_iterator(dir)) {
      (void)e;
      n++;
    }
    return n;
  }
  std::string dir;
};

// The last member has two meanings: bytes per sample for a raw field, number of codewords when vq
// is set.
struct RoundTripCase {
  const char *name;
  bool vq;
  int mask, nu, nv, ns, nt, bps_or_tiles;
};

class RoundTripTest : public WriteOpTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, WriteThenReadGivesTheSameFieldAndTheSameBytes) {
  const RoundTripCase c = GetParam();
  if (c.vq) {
    // A codebook number other than 0 shows that the number itself is stored and not replaced by a
    // default.
    makeVQField(c.mask, c.nu, c.nv, c.ns, c.nt, c.bps_or_tiles, 3);
  } else {
    lftest::makeField(c.mask, c.nu, c.nv, c.ns, c.nt, c.bps_or_tiles);
    for (int i = 0; i < ops->slab_cnt; i++)
      setGeometry(ops->slabs[i]->index);
  }
  const std::vector<Snapshot> before = snapshot();
  // Two empty snapshots would compare equal, so the round trip means something only if there was a
  // field to begin with.
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(writeActive(path("a.lif")), 0);

  // Starts afresh before loading, so that what is compared comes from the file and not from the
  // field still in memory.
  lfInit();
  ASSERT_EQ(lfLoadFile(path("a.lif").c_str()), 0);
  expectSame(before, snapshot());
  if (c.vq) { // one record serves every slab that names the codebook
    for (int i = 1; i < ops->slab_cnt; i++)
      EXPECT_EQ(ops->slabs[i]->shared->vq, ops->slabs[0]->shared->vq);
  }

  // Writing the loaded field again must give the same file, which also covers header text that the
  // snapshot does not hold. The count of 2 then shows that no temporary file stayed behind.
  ASSERT_EQ(writeActive(path("b.lif")), 0);
  EXPECT_EQ(readFile(path("a.lif")), readFile(path("b.lif")));
  EXPECT_EQ(filesInDir(), 2);
}

// Sides such as 2, 3, 4, 5 all differ, so swapped dimensions are noticed. The masks leave gaps and
// reach slab 29, so slab numbers cannot be confused with list positions. 200 codewords can be
// numbered in one byte, 1024 cannot.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RoundTripTest,
    testing::Values(RoundTripCase{"RawRGB", false, 1, 2, 3, 4, 5, 3},
                    RoundTripCase{"RawRGBA", false, 1 << 7, 3, 2, 2, 3, 4},
                    RoundTripCase{"SeveralRawSlabs", false, (1 << 0) | (1 << 2) | (1 << 29), 2, 2,
                                  3, 3, 3},
                    RoundTripCase{"VQSharedCodebook1ByteIndices", true, 0b1011, 2, 4, 4, 4, 200},
                    RoundTripCase{"VQ2ByteIndices", true, 1, 2, 2, 4, 2, 1024}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

TEST_F(WriteOpTest, HeaderAndLayoutOfASmallFieldAreExact) {
  // Two RGB slabs of 1 x 2 x 1 x 2 samples: 12 bytes each.
  lftest::makeField(0b11, 1, 2, 1, 2, 3);
  setGeometry(0);
  setGeometry(1);
  ASSERT_EQ(writeActive(path("small.lif")), 0);
  const std::string bytes = readFile(path("small.lif"));
  const std::string fixture_path = std::string(LUMAREL_TEST_DATA) + "/small_rgb.lif";
  // With the variable set the fixture is replaced first, so the comparison with it passes
  // trivially; the checks after it still test the layout by themselves.
  if (std::getenv("LUMAREL_UPDATE_FIXTURES")) // after a deliberate format change
    writeFile(fixture_path, bytes);
  const std::string fixture = readFile(fixture_path);
  ASSERT_FALSE(fixture.empty());
  EXPECT_EQ(bytes, fixture);
  // The header takes a fixed 60000 bytes whatever its text, and the data of both slabs follows, 2
  // * 12 bytes.
  ASSERT_EQ(bytes.size(), 60000u + 24u);
  EXPECT_EQ(bytes[59999], '\0');
  // Adds the 10 characters of the searched text, so end is the first byte of the padding. The
  // padding must be spaces up to the NUL in the last reserved byte, 59999.
  const size_t end = bytes.find("endheader\n") + 10;
  EXPECT_EQ(bytes.find_first_not_of(' ', end), 59999u);
  EXPECT_NE(bytes.find("datasize 24\n\nbgnlightfield 1\n"), std::string::npos);
  EXPECT_NE(bytes.find("    geometry_uv -1.000000 -1.000000  0.000000  1.000000  0.000000  "
                       "0.000000\n                 1.000000 -1.000000"),
            std::string::npos);
  // Slab 1's channel starts where the 12 bytes of slab 0 end.
  EXPECT_NE(bytes.find("      offset 12\n      size 12\n"), std::string::npos);
}

TEST_F(WriteOpTest, VQFileHoldsOneCodebookAfterTheSlabChannels) {
  makeVQField(0b11, 2, 2, 2, 2, 1024, 0);
  ASSERT_EQ(writeActive(path("vq.lif")), 0);
  const std::string bytes = readFile(path("vq.lif"));
  // Frozen too: the tools' tests read it.
  const std::string fixture_path = std::string(LUMAREL_TEST_DATA) + "/small_vq.lif";
  if (std::getenv("LUMAREL_UPDATE_FIXTURES"))
    writeFile(fixture_path, bytes);
  EXPECT_EQ(bytes, readFile(fixture_path));
  // Cuts at the first NUL so that the searches below see header text only and cannot match by
  // chance in the binary data.
  const std::string header = bytes.substr(0, bytes.find('\0'));
  // 16 samples / 8 per tile = 2 indices of 2 bytes per slab; 1024 codewords of 24 bytes.
  EXPECT_NE(header.find("datasize 24584\n"), std::string::npos);
  // Each slab has 4 bytes of indices, so slab 1 starts at offset 4 and the codebook at offset 8.
  // The total is 8 + 24576 = 24584.
  EXPECT_NE(header.find("  bgnsegment slab 1\n    compression vq 0\n    format index\n    "
                        "bgnchannel index    # vq codebook indices\n      type int16\n      "
                        "offset 4\n      size 4\n    endchannel\n"),
            std::string::npos);
  EXPECT_NE(header.find("  bgnsegment vq 0\n    format rgb\n    bgnchannel rgb\n      type "
                        "int8x3\n      offset 8\n      size 24576\n    endchannel\n    tiles "
                        "1024\n    tilesize 1 2 2 2\n  endsegment # 0\n"),
            std::string::npos);
  // Searches again from just after the first match: finding nothing proves that the two slabs did
  // not each get a codebook.
  EXPECT_EQ(header.find("bgnsegment vq", header.find("bgnsegment vq") + 1), std::string::npos);
  // Indices little-endian: slab 0's are (0 * 7) % 1024 = 0 and 7; slab 1's 1 and 8.
  EXPECT_EQ(bytes.substr(60000, 8), std::string("\0\0\x07\0\x01\0\x08\0", 8));
}

TEST_F(WriteOpTest, FailedWriteLeavesTheOldFileUntouched) {
  const std::string old = "an older file\n";
  writeFile(path("keep.lif"), old);
  // An index the codebook lacks: the block is refused and the batch fails.
  makeVQField(1, 2, 2, 2, 2, 4, 0);
  // The codebook has 4 codewords, numbered 0 to 3, so 9 names none of them.
  reinterpret_cast<uint16_t *>(slab(0)->samples)[1] = 9;
  std::string err;
  auto c = lftest::capture([&] { EXPECT_EQ(writeActive(path("keep.lif")), 1); });
  EXPECT_NE(c.err.find("codeword index 9"), std::string::npos) << c.err;
  EXPECT_EQ(readFile(path("keep.lif")), old);
  // Only the old file may be there: a failed write has to remove whatever it had begun.
  EXPECT_EQ(filesInDir(), 1);

  // A header that does not fit its reservation.
  lftest::makeField((1 << 20) - 1, 1, 1, 1, 1, 3);
  // Printed in fixed notation, 1e300 takes 301 digits plus a point and six decimals. 20 slabs with
  // 4 corners of 4 such numbers come to 320 * 308 = 98560 characters, well over the 59999 that
  // leave room for the NUL.
  for (int i = 0; i < ops->slab_cnt; i++)
    for (LFVertex &v : ops->slabs[i]->uv_quad)
      v.x = v.y = v.z = v.w = 1e300;
  c = lftest::capture([&] { EXPECT_EQ(writeActive(path("keep.lif")), 1); });
  EXPECT_NE(c.err.find("more than the 59999 reserved"), std::string::npos) << c.err;
  EXPECT_EQ(readFile(path("keep.lif")), old);
  EXPECT_EQ(filesInDir(), 1);
}

TEST_F(WriteOpTest, UncreatableFileIsReported) {
  // The field itself is valid and tiny, so the path alone can make the write fail.
  lftest::makeField(1, 1, 1, 1, 1, 3);
  const std::string target = path("no/such/folder/x.lif");
  auto c = lftest::capture([&] { EXPECT_EQ(writeActive(target), 1); });
  // The reason first (the failure's reason), then the writer's two lines.
  const std::string reason = target + ": cannot write the file: No such file or directory";
  EXPECT_EQ(c.err, "Error: " + reason + "\n\nError: Error: cannot open file " + target +
                       "\n\nError: Cannot read " + target + "\n\n");
  // The stored reason is the first message alone, without the "Error: " prefix or the two lines
  // that follow it.
  EXPECT_EQ(std::string(lfFailureReason()), reason);
}

TEST_F(WriteOpTest, ReadAndWriteTheSameFileInOneBatch) {
  lftest::makeField(0b110, 2, 2, 2, 2, 4);
  ASSERT_EQ(writeActive(path("same.lif")), 0);
  const std::string first = readFile(path("same.lif"));
  makeVQField(1, 2, 2, 2, 2, 4, 0); // unrelated contents in memory
  lfInit();
  // Makes a failure show in lfStatus() instead of ending the test process. It is set back to 1
  // after the batch so that later tests run with the usual setting.
  lfSetExitOnFailure(0);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, kEnd, path("same.lif").c_str());
  // The output has the name of the input of the same batch, so the old contents must stay readable
  // until the reading is done.
  lfWrite(LF_METHOD_WRITE_LIF, kEnd, path("same.lif").c_str());
  lfEnd();
  lfSetExitOnFailure(1);
  EXPECT_EQ(lfStatus(), 0);
  EXPECT_EQ(readFile(path("same.lif")), first);
  EXPECT_EQ(filesInDir(), 1);
}

TEST_F(WriteOpTest, ReadWriteBatchCopiesVQSlabs) {
  // Slabs 0 and 2 share codebook 7, so the copy must carry over the gap in the slab numbers and
  // the codebook's number as well as the data.
  makeVQField(0b101, 2, 4, 2, 4, 300, 7);
  ASSERT_EQ(writeActive(path("in.lif")), 0);
  lfInit();
  lfSetExitOnFailure(0);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, kEnd, path("in.lif").c_str());
  lfWrite(LF_METHOD_WRITE_LIF, kEnd, path("out.lif").c_str());
  lfEnd();
  lfSetExitOnFailure(1);
  ASSERT_EQ(lfStatus(), 0);
  EXPECT_EQ(readFile(path("in.lif")), readFile(path("out.lif")));
}

} // namespace
