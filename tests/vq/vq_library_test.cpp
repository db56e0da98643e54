// The vector-quantisation library: training, searches, conversions and encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "lf/vq.h"

namespace {

// Restores the library's options after each test.
class VQLibrary : public ::testing::Test {
protected:
  // The options belong to the library and not to a codebook, so a search mode or thread count set
  // in one test would otherwise carry over into the next.
  void SetUp() override { saved_ = lfVQGetOptions(); }
  void TearDown() override { lfVQSetOptions(saved_); }
  LFVQOptions saved_;
};

struct Trained {
  void *tree = nullptr;
  int tiles = 0;
  // Owns the tree and frees it, also when an assertion leaves the test early. It must not be
  // copied, or the tree would be freed twice; a null tree is accepted by lfVQFreeTree.
  ~Trained() { lfVQFreeTree(tree); }
};

// `distinct` random tiles of `dim` bytes, each repeated `copies` times, interleaved.
std::vector<uint8_t> repeatedTiles(int distinct, int copies, int dim, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> base(size_t(distinct) * dim);
  // Nothing checks that the tiles differ. With at least 8 random bytes in each, as the tests use,
  // a repeat is very unlikely, and the fixed seed gives the same tiles on every run.
  for (uint8_t &b : base)
    b = uint8_t(rng() & 0xff);
  std::vector<uint8_t> out;
  for (int c = 0; c < copies; c++)
    out.insert(out.end(), base.begin(), base.end());
  return out;
}

// Smooth, correlated tiles: a gradient with noise, like neighbouring image samples.
std::vector<uint8_t> smoothTiles(int count, int dim, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  std::uniform_real_distribution<float> level(20.0f, 235.0f), slope(-3.0f, 3.0f);
  std::vector<uint8_t> out(size_t(count) * dim);
  for (int i = 0; i < count; i++) {
    // Level and slope are drawn once per tile and the noise once per byte, so the bytes of a tile
    // are correlated but the tiles are practically all different.
    float a = level(rng), g = slope(rng);
    // The clamp has to come before the conversion: a level of 235 with slope 3 reaches 376 at byte
    // 47, and converting a float outside the range of uint8_t is undefined.
    for (int k = 0; k < dim; k++)
      out[size_t(i) * dim + k] = uint8_t(std::clamp(a + g * k + noise(rng), 0.0f, 255.0f));
  }
  return out;
}

// Encodes `count` tiles of `dim` bytes as one block with a codebook object.
std::vector<uint16_t> encodeAll(void *book, const std::vector<uint8_t> &tiles, int dim) {
  // The product of the first four entries of desc is the size of a tile in bytes, that of the last
  // four the number of tiles: 4000 tiles of 48 bytes give {48, 1, 1, 1, 4000, 1, 1, 1}.
  const int count = int(tiles.size() / dim);
  const int desc[8] = {dim, 1, 1, 1, count, 1, 1, 1}; // one-byte samples, tiles along t
  std::vector<uint16_t> idx(count, 0xffff);
  int bits = -1;
  EXPECT_EQ(lfVQEncode(book, tiles.data(), 8, desc, 1, 1, 16,
                       reinterpret_cast<uint8_t *>(idx.data()), &bits),
            1);
  // Indices are 16 bits each without padding, so the bit count also shows that every tile was
  // encoded.
  EXPECT_EQ(bits, count * 16);
  return idx;
}

double squaredError(const std::vector<uint8_t> &tiles, const std::vector<uint16_t> &idx,
                    const uint8_t *words, int dim) {
  double e = 0;
  // Sums over all bytes of all tiles, with codeword j at words + j * dim. The differences are
  // whole numbers that a double holds exactly, so a result of 0.0 means that every byte is equal.
  for (size_t i = 0; i < idx.size(); i++)
    for (int k = 0; k < dim; k++) {
      double d = double(tiles[i * dim + k]) - words[size_t(idx[i]) * dim + k];
      e += d * d;
    }
  return e;
}

TEST_F(VQLibrary, FewDistinctTilesAreReproducedExactly) {
  struct Case {
    int distinct, copies, dim, wanted;
  } cases[] = {{1, 5, 12, 16}, {37, 4, 48, 64}, {200, 3, 16, 1024}, {5, 2, 192, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.distinct << " distinct tiles of " << c.dim);
    std::vector<uint8_t> tiles = repeatedTiles(c.distinct, c.copies, c.dim, 7);
    Trained t;
    t.tree = lfVQTrain(tiles.data(), tiles.size(), 1, c.wanted, c.dim, &t.tiles);
    ASSERT_NE(t.tree, nullptr);
    EXPECT_EQ(t.tiles, c.distinct); // stops when nothing can be split
    // The tree is trained once and encoded under both settings: when each tile has its own
    // codeword, the tree descent must find it just as the full search does.
    for (int exact : {0, 1}) {
      LFVQOptions o = lfVQGetOptions();
      o.exact_search = exact;
      lfVQSetOptions(o);
      std::vector<uint16_t> idx = encodeAll(t.tree, tiles, c.dim);
      EXPECT_EQ(squaredError(tiles, idx, lfVQCodewords(t.tree), c.dim), 0.0);
    }
  }
}

TEST_F(VQLibrary, StopsAtTheWantedNumberAndErrorFallsWithSize) {
  const int dim = 48;
  std::vector<uint8_t> tiles = smoothTiles(4000, dim, 3);
  // Larger than any error these tiles can give, so the first codebook passes and each later one is
  // held against the one before.
  double previous = 1e300;
  for (int wanted : {1, 16, 128, 256}) {
    Trained t;
    t.tree = lfVQTrain(tiles.data(), tiles.size(), 1, wanted, dim, &t.tiles);
    // Unlike the repeated tiles, 4000 noisy ones leave enough to split, so the training must reach
    // exactly the wanted size.
    ASSERT_EQ(t.tiles, wanted);
    EXPECT_EQ(lfVQCodebookTiles(t.tree), wanted);
    EXPECT_EQ(lfVQCodebookBytes(t.tree), dim);
    double e = squaredError(tiles, encodeAll(t.tree, tiles, dim), lfVQCodewords(t.tree), dim);
    EXPECT_LT(e, previous);
    previous = e;
  }
}

// Asked to stop, the trainer ends at its next split or iteration with the codebook grown
// so far.
TEST_F(VQLibrary, TrainingStopsWhenAsked) {
  struct Count {
    int reports = 0, stop_after = 0;
  };
  LFVQProgress progress = {
      [](int64_t, int64_t, void *user) { static_cast<Count *>(user)->reports++; }, nullptr,
      [](void *user) {
        // The report callback counts and this one compares. Neither lambda captures anything,
        // since they become plain function pointers; the count reaches both through `user`.
        const Count &c = *static_cast<Count *>(user);
        return c.reports >= c.stop_after;
      }};
  const std::vector<uint8_t> tiles = smoothTiles(3000, 48, 5);
  for (int stop_after : {1, 20}) {
    Count c;
    c.stop_after = stop_after;
    progress.user = &c;
    Trained t;
    t.tree = lfVQTrainReporting(tiles.data(), tiles.size(), 1, 256, 48, &t.tiles, &progress);
    ASSERT_NE(t.tree, nullptr);
    // One report beyond the limit is allowed, as the trainer may finish the step it is in before
    // it asks again.
    EXPECT_LE(c.reports, stop_after + 1) << "it went on after the stop";
    EXPECT_GT(t.tiles, 0);
    // 256 codewords need 255 splits, so a stop after 1 or 20 reports must leave the tree
    // unfinished but usable.
    EXPECT_LT(t.tiles, 256);
  }
}

// The trainer reports its splits and Lloyd iterations as they happen: steps that never
// go back, the total from the first report on, the last one complete; the codebook is
// the one lfVQTrain makes. A sample that runs out of splits jumps to the iterations.
TEST_F(VQLibrary, TrainingReportsItsStepsToTheEnd) {
  struct Report {
    std::vector<int64_t> done, total;
  };
  const LFVQProgress progress = {[](int64_t done, int64_t total, void *user) {
                                   static_cast<Report *>(user)->done.push_back(done);
                                   static_cast<Report *>(user)->total.push_back(total);
                                 },
                                 nullptr};
  struct Case {
    std::vector<uint8_t> tiles;
    int wanted, dim;
  } cases[] = {{smoothTiles(3000, 48, 5), 256, 48}, {repeatedTiles(5, 3, 16, 2), 64, 16}};
  for (const Case &c : cases) {
    Report r;
    LFVQProgress p = progress;
    p.user = &r;
    Trained t, plain;
    t.tree = lfVQTrainReporting(c.tiles.data(), c.tiles.size(), 1, c.wanted, c.dim, &t.tiles, &p);
    // The same training without callbacks is the reference: reporting must not alter the number of
    // codewords or a single byte of them.
    plain.tree = lfVQTrain(c.tiles.data(), c.tiles.size(), 1, c.wanted, c.dim, &plain.tiles);
    ASSERT_NE(t.tree, nullptr);
    EXPECT_EQ(t.tiles, plain.tiles);
    EXPECT_EQ(
        std::memcmp(lfVQCodewords(t.tree), lfVQCodewords(plain.tree), size_t(t.tiles) * c.dim), 0);
    // Splits count one step each, the two Lloyd iterations an eighth of the splits each.
    const int64_t total = (c.wanted - 1) + 2 * ((c.wanted - 1) / 8);
    // For 256 codewords the total is 255 + 2 * 31 = 317, for 64 it is 63 + 2 * 7 = 77. Three
    // reports are the least there can be, and the index size() - 3 below relies on it.
    ASSERT_GE(r.done.size(), size_t(3));
    for (size_t i = 0; i < r.done.size(); i++) {
      EXPECT_EQ(r.total[i], total);
      if (i > 0) {
        EXPECT_GE(r.done[i], r.done[i - 1]);
      }
    }
    EXPECT_EQ(r.done.back(), total);
    // The last three reports are the finished tree and the two iterations: 255, 286, 317. Five
    // distinct tiles allow only four splits, yet the steps must still jump to 63 and then go on to
    // 70 and 77.
    EXPECT_EQ(r.done[r.done.size() - 3], c.wanted - 1); // the tree is done before Lloyd
  }
}

TEST_F(VQLibrary, TreeSearchIsCloseToExactAndLloydHelps) {
  const int dim = 48;
  std::vector<uint8_t> tiles = smoothTiles(8000, dim, 11);
  // Sets the options before training, as the iterations take place there, and trains anew on each
  // call. The error is computed before `t` goes out of scope and frees the tree. The options stay
  // changed until TearDown.
  auto errorWith = [&](int lloyd, int exact) {
    LFVQOptions o = lfVQGetOptions();
    o.lloyd_iterations = lloyd;
    o.exact_search = exact;
    lfVQSetOptions(o);
    Trained t;
    t.tree = lfVQTrain(tiles.data(), tiles.size(), 1, 256, dim, &t.tiles);
    return squaredError(tiles, encodeAll(t.tree, tiles, dim), lfVQCodewords(t.tree), dim);
  };
  const double plain = errorWith(0, 0), refined = errorWith(4, 0), exact = errorWith(4, 1);
  EXPECT_LT(refined, plain);
  EXPECT_LE(exact, refined);
  // Descending the tree can miss the nearest codeword, so its error may exceed that of the full
  // search, but by less than 5 percent on these tiles.
  EXPECT_LT(refined, exact * 1.05); // the tree finds nearly the nearest codeword
}

TEST_F(VQLibrary, ResultsDoNotDependOnTheThreadCount) {
  const int dim = 48;
  std::vector<uint8_t> tiles = smoothTiles(12000, dim, 5);
  std::vector<uint8_t> words[2];
  std::vector<uint16_t> idx[2];
  const int threads[2] = {1, 5};
  for (int k = 0; k < 2; k++) {
    LFVQOptions o = lfVQGetOptions();
    o.threads = threads[k];
    lfVQSetOptions(o);
    Trained t;
    // 300 is not a power of two, so the tree cannot be perfectly balanced.
    t.tree = lfVQTrain(tiles.data(), tiles.size(), 1, 300, dim, &t.tiles);
    // The codewords are copied out because `t` frees the tree at the end of each pass.
    words[k].assign(lfVQCodewords(t.tree), lfVQCodewords(t.tree) + size_t(t.tiles) * dim);
    idx[k] = encodeAll(t.tree, tiles, dim);
  }
  // Equality is byte for byte, so the way work is divided among threads must not influence any
  // rounding or tie.
  EXPECT_EQ(words[0], words[1]);
  EXPECT_EQ(idx[0], idx[1]);
}

TEST_F(VQLibrary, LinearCodebookHoldsTheTreesCodewords) {
  const int dim = 16;
  std::vector<uint8_t> tiles = smoothTiles(3000, dim, 9);
  Trained t;
  t.tree = lfVQTrain(tiles.data(), tiles.size(), 1, 100, dim, &t.tiles);
  // The conversion leaves the tree intact: it is still encoded with and compared against below.
  void *linear = lfVQTreeToLinear(t.tree);
  ASSERT_NE(linear, nullptr);
  EXPECT_EQ(lfVQCodebookTiles(linear), t.tiles);
  // A linear codebook encodes by full search: never worse than the tree.
  const double tree_err =
      squaredError(tiles, encodeAll(t.tree, tiles, dim), lfVQCodewords(t.tree), dim);
  const double lin_err =
      squaredError(tiles, encodeAll(linear, tiles, dim), lfVQCodewords(linear), dim);
  // This holds tile by tile, since both codebooks have the same codewords and the full search
  // picks the nearest.
  EXPECT_LE(lin_err, tree_err);
  // Taking the codewords passes them to the caller, who releases them with std::free.
  uint8_t *words = lfVQTakeCodewords(linear);
  // The order must match too, not just the set, so that an index means the same codeword in either
  // form.
  EXPECT_EQ(std::memcmp(words, lfVQCodewords(t.tree), size_t(t.tiles) * dim), 0);
  std::free(words);
  EXPECT_EQ(lfVQTreeToLinear(nullptr), nullptr);
  lfVQFreeLinear(nullptr);
  lfVQFreeTree(nullptr);
}

TEST_F(VQLibrary, RefusesWhatItCannotUse) {
  std::vector<uint8_t> tiles = repeatedTiles(4, 2, 8, 1);
  int got = -1;
  EXPECT_EQ(lfVQTrain(tiles.data(), 7, 1, 4, 8, &got), nullptr); // less than a tile
  // `got` began as -1, so a refused training has to write the count itself.
  EXPECT_EQ(got, 0);
  EXPECT_EQ(lfVQTrain(nullptr, 64, 1, 4, 8, &got), nullptr);
  EXPECT_EQ(lfVQTrain(tiles.data(), tiles.size(), 1, 0, 8, &got), nullptr);
  // 65537 is one more than 16-bit indices can tell apart.
  EXPECT_EQ(lfVQTrain(tiles.data(), tiles.size(), 1, 65537, 8, &got), nullptr);

  Trained t;
  t.tree = lfVQTrain(tiles.data(), tiles.size(), 1, 4, 8, &t.tiles);
  ASSERT_NE(t.tree, nullptr);
  uint16_t out[8];
  int bits = -1;
  // Describes two tiles of 4 bytes, while the codebook was trained on 8.
  const int wrong_dim[8] = {4, 1, 1, 1, 2, 1, 1, 1};
  const int good[8] = {8, 1, 1, 1, 8, 1, 1, 1};
  EXPECT_EQ(lfVQEncode(t.tree, tiles.data(), 8, wrong_dim, 1, 1, 16,
                       reinterpret_cast<uint8_t *>(out), &bits),
            0);
  EXPECT_EQ(bits, 0);
  // The description fits now, but the indices are asked for with 8 bits instead of 16.
  EXPECT_EQ(
      lfVQEncode(t.tree, tiles.data(), 8, good, 1, 1, 8, reinterpret_cast<uint8_t *>(out), &bits),
      0);
  // A plain int in place of a codebook: the encoder must recognise that the object is neither a
  // tree nor a linear codebook.
  int not_a_codebook = 0;
  EXPECT_EQ(lfVQEncode(&not_a_codebook, tiles.data(), 8, good, 1, 1, 16,
                       reinterpret_cast<uint8_t *>(out), &bits),
            0);
  // The same tree still encodes after the refusals, with 16 bits for each of the eight tiles.
  EXPECT_EQ(
      lfVQEncode(t.tree, tiles.data(), 8, good, 1, 1, 16, reinterpret_cast<uint8_t *>(out), &bits),
      1);
  EXPECT_EQ(bits, 8 * 16);
}

} // namespace
