// The LIF header: tokenizer, lenient numbers and the two-pass parser, as tables of
// small header texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "lf/io/lif_parse.h"
#include "lf/io/lif_tokens.h"
#include "tests/support/lf_test.h"

namespace {

// Collects tokens until ReadToken reports the end of input. The buffer starts filled with 'x', so
// the check after the loop shows that ReadToken itself wrote the empty token, even when the text
// holds no token at all.
std::vector<std::string> tokens(const std::string &text, int len = LF_TOKEN_LEN) {
  LIFTokens in{text.data(), text.size(), 0};
  std::vector<std::string> out;
  std::vector<char> buf(size_t(len), 'x');
  while (lf::ReadToken(&in, buf.data(), len))
    out.push_back(buf.data());
  EXPECT_STREQ(buf.data(), ""); // the end of input leaves an empty token
  return out;
}

struct TokenCase {
  const char *name;
  // A std::string rather than a C string, so that a case can hold a NUL with more text after it.
  std::string text;
  std::vector<std::string> expected;
};

TEST(LIFTokenizer, SplitsTokensAsTheHeaderGrammarSays) {
  const std::string long_token(250, 'a');
  // The NUL case passes its length, 7, because otherwise the string would stop at the NUL and the
  // case would not show that "c d" is ignored. In the long-token case 250 characters come back as
  // 199 and the next token is "z", so the cut-off rest is dropped rather than returned as a token
  // of its own.
  const TokenCase cases[] = {
      {"spaces and tabs", "a  b\tc\n d", {"a", "b", "c", "d"}},
      {"crlf", "LIF1.0\r\ndatasize 5\r\n", {"LIF1.0", "datasize", "5"}},
      {"vertical tab and form feed", "a\vb\fc", {"a", "b", "c"}},
      {"comment line", "# x y\na", {"a"}},
      {"comment glued to a word", "endsegment# 0\nnext", {"endsegment", "next"}},
      {"comment after a word", "abc #def ghi\njkl", {"abc", "jkl"}},
      {"hash inside a comment", "# a # b\nc", {"c"}},
      {"nul ends the input", std::string("a b\0c d", 7), {"a", "b"}},
      {"token at the end of input", "abc", {"abc"}},
      {"long token is cut", long_token + " z", {std::string(199, 'a'), "z"}},
      {"binary bytes are token characters", "\x01\xff\x80 q", {"\x01\xff\x80", "q"}},
      {"empty", "", {}},
  };
  for (const TokenCase &c : cases)
    EXPECT_EQ(tokens(c.text), c.expected) << c.name;
}

// All calls share one cursor, so their order matters. The failed ExpectToken still consumes
// "LIF2.0"; SkipSegment then passes x and y and stops just after "endsegment", which leaves "z"
// for the next call. After that the input is used up: SkipSegment returns 0 and ExpectToken
// reports EOF in place of a token.
TEST(LIFTokenizer, ExpectTokenAndSkipSegmentReport) {
  std::string text = "LIF2.0 x y endsegment z";
  LIFTokens in{text.data(), text.size(), 0};
  auto c = lftest::capture([&] { EXPECT_EQ(lf::ExpectToken(&in, "LIF1.0"), 0); });
  EXPECT_EQ(c.err, "Error: Error: expected token \"LIF1.0\", got \"LIF2.0\".\n\n");
  EXPECT_EQ(lf::SkipSegment(&in), 1);
  EXPECT_EQ(lf::ExpectToken(&in, "z"), 1);
  EXPECT_EQ(lf::SkipSegment(&in), 0);
  c = lftest::capture([&] { EXPECT_EQ(lf::ExpectToken(&in, "endchannel"), 0); });
  EXPECT_EQ(c.err, "Error: Error: expected token \"endchannel\", got EOF.\n\n");
}

TEST(LIFNumbers, AreReadLeniently) {
  // Reading stops at the first character that does not fit: "12abc" gives 12 and "0x10" gives 0,
  // because hexadecimal is not understood. Text without leading digits gives 0, and a value too
  // large for 64 bits is held at INT64_MAX instead of wrapping.
  struct IntCase {
    const char *text;
    int64_t value;
  } ints[] = {{"42", 42},    {"-7", -7},  {"+3", 3},
              {"12abc", 12}, {"abc", 0},  {"", 0},
              {"-", 0},      {"0x10", 0}, {"99999999999999999999999", INT64_MAX}};
  for (const IntCase &c : ints)
    EXPECT_EQ(lfTokenInt(c.text), c.value) << c.text;
  // An exponent without digits is dropped, so "1e" is 1, while "1.5e-1x" keeps its exponent and
  // loses the x. Results stay finite: "inf" and "nan" read as 0, "1e999" becomes the largest
  // double and "1e-999" becomes 0.
  struct RealCase {
    const char *text;
    double value;
  } reals[] = {{"1.5", 1.5},   {"-0.25", -0.25},  {"3", 3.0},
               {".5", 0.5},    {"2.", 2.0},       {"1e3", 1000.0},
               {"1e", 1.0},    {"1.5e-1x", 0.15}, {"abc", 0.0},
               {".", 0.0},     {"inf", 0.0},      {"nan", 0.0},
               {"0x1p3", 0.0}, {"+2.5", 2.5},     {"1e999", 1.7976931348623157e308},
               {"1e-999", 0.0}};
  for (const RealCase &c : reals)
    EXPECT_DOUBLE_EQ(lfTokenReal(c.text), c.value) << c.text;
}

// The strict forms take the whole token or nothing: what the lenient readers would cut
// short is refused.
TEST(LIFNumbers, StrictFormsTakeWholeTokens) {
  // A real needs a digit on at least one side of the point: ".5" and "2." pass, "." does not. An
  // exponent mark must be followed by digits, so "1e" and "1e+" are refused although the lenient
  // reader takes "1e" as 1. Each integer accepted here is also accepted as a real.
  struct Case {
    const char *text;
    bool is_int, is_real;
  } cases[] = {{"42", true, true},      {"-7", true, true},     {"+3", true, true},
               {"12abc", false, false}, {"", false, false},     {"-", false, false},
               {"1.5", false, true},    {".5", false, true},    {"2.", false, true},
               {"1e3", false, true},    {"1.e-3", false, true}, {"1e", false, false},
               {"1e+", false, false},   {"e5", false, false},   {".", false, false},
               {"inf", false, false},   {"0x10", false, false}, {"1.5e-1x", false, false}};
  for (const Case &c : cases) {
    EXPECT_EQ(lfTokenIsInt(c.text), c.is_int) << c.text;
    EXPECT_EQ(lfTokenIsReal(c.text), c.is_real) << c.text;
  }
}

// A parse of header text into fresh scratch records.
struct Parsed {
  bool ok = false;
  std::string err;
  slabHdr hdr{};
  // ptr points into slab, and the destructor releases what the records hold. A copy would point
  // into the other object and release the same memory again, so pass a Parsed by reference.
  LFSlab slab[LF_MAX_SLABS]{};
  LFSlab *ptr[LF_MAX_SLABS];
  explicit Parsed(const std::string &text) {
    hdr.path = "h.lif";
    for (int i = 0; i < LF_MAX_SLABS; i++) {
      ptr[i] = &slab[i];
      // Each record needs its own LFShared before the parse, and a zeroed one: a count the header
      // leaves out then reads as 0 and an unresolved codebook as null.
      slab[i].shared = static_cast<LFShared *>(std::calloc(1, sizeof(LFShared)));
    }
    LIFTokens in{text.data(), text.size(), 0};
    // The parse runs inside the capture, so err holds just its messages. The text is needed no
    // longer than this constructor.
    err = lftest::capture([&] { ok = lfParseLIFText(&in, &hdr, ptr, LF_MAX_SLABS); }).err;
  }
  // Runs after failed parses as well, so whatever was built before the error is released too.
  ~Parsed() { lfReleaseParse(&hdr, ptr, LF_MAX_SLABS); }
  // Null when the header declared no codebook n, because hdr starts out zeroed. Test the result
  // before using it.
  LFVQ *vq(int n) const { return static_cast<LFVQ *>(hdr.vq_seg[n].owner); }
  const LFShared *sh(int n) const { return slab[n].shared; }
};

// The first uv vertex is 1 2 3 4 5 6, all different, so that a parser that mixed up x, y, z, w and
// the two coordinates would be noticed. The cases below edit this text by searching for pieces
// such as "int8x3", "slab 0" or " samples_uv"; if the spelling or spacing changes here, those
// edits silently do nothing.
const char *kSlab0 = "bgnsegment slab 0\n compression none\n format rgb\n bgnchannel rgb type "
                     "int8x3 offset 0 size 48 endchannel\n samples_uv 2 2\n samples_st 2 2\n "
                     "geometry_uv 1 2 3 4 5 6 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0 0\n"
                     "endsegment\n";

std::string lif(const std::string &segments) {
  return "LIF1.0\ndatasize 48\nbgnlightfield 1\n" + segments + "endlightfield\n";
}

// Shared by the cases that vary only layout, comments, unknown items or the version: whatever
// surrounds the slab, the same values must come out. The fourth and sixth geometry numbers land in
// w and coord[1].
void expectSlab0(const Parsed &p) {
  EXPECT_EQ(p.hdr.datasize, 48);
  EXPECT_EQ(p.hdr.slab_seg[0].format, LF_FORMAT_RGB);
  EXPECT_EQ(p.hdr.slab_seg[0].type, LF_TYPE_INT8X3);
  EXPECT_EQ(p.hdr.slab_seg[0].size, 48);
  EXPECT_EQ(p.sh(0)->nu, 2);
  EXPECT_EQ(p.sh(0)->nt, 2);
  EXPECT_EQ(p.sh(0)->bytes_per_sample, 3);
  EXPECT_DOUBLE_EQ(p.slab[0].uv_quad[0].w, 4.0);
  EXPECT_DOUBLE_EQ(p.slab[0].uv_quad[0].coord[1], 6.0);
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text. This matters because "\n" is replaced by
  // "\r\n\r\n", which contains "\n" again; resuming at the same place would never end. For the
  // same reason from must not be empty. Text that does not occur leaves the string unchanged.
  for (size_t i = 0; (i = s.find(from, i)) != std::string::npos; i += to.size())
    s.replace(i, from.size(), to);
  return s;
}

// err is compared whole, so an empty string means that the parser must print nothing. A null check
// skips the look at the records, as the failing cases do.
struct HeaderCase {
  const char *name;
  std::string text;
  bool ok;
  std::string err; // exact messages
  std::function<void(const Parsed &)> check;
};

TEST(LIFHeaderParser, HeaderTexts) {
  const std::string vq3 = "bgnsegment vq 3\n format rgba\n bgnchannel rgba type int8x4 offset 16 "
                          "size 256 endchannel\n tiles 4\n tilesize 4 4 2 1\nendsegment\n";
  // Slab 5 names codebook 3, so a parser that looked up the codebook by the slab's number would be
  // caught.
  const std::string vq_slab = "bgnsegment slab 5\n compression vq 3\n format index\n bgnchannel "
                              "index type int16 offset 0 size 16 endchannel\nendsegment\n";
  // ok and err are independent: a wrong version or a codebook with format index is reported and
  // the parse still succeeds. A stray token, a missing end or a number outside 0..29 makes it
  // fail. With empty input the first three expected tokens are each reported, and the parse fails
  // when it finds no end of the header.
  const HeaderCase cases[] = {
      {"writer layout", lif(kSlab0), true, "", expectSlab0},
      {"crlf, tabs and blank lines",
       replaceAll(replaceAll(lif(kSlab0), "\n", "\r\n\r\n"), " ", "\t "), true, "", expectSlab0},
      {"comments glued to words",
       lif(replaceAll(kSlab0, "endsegment\n", "endsegment# 0\n# a whole line\n")), true, "",
       expectSlab0},
      {"unknown items with values are skipped",
       lif(replaceAll(kSlab0, " samples_uv",
                      " colour 1 2 3\n " + std::string(250, 'q') + " samples_uv")),
       true, "", expectSlab0},
      {"no whitespace before the end",
       std::string("LIF1.0 datasize 48 bgnlightfield 1 ") + kSlab0 + "endlightfield", true, "",
       expectSlab0},
      {"other version reported, then parsed", replaceAll(lif(kSlab0), "LIF1.0", "LIF2.0"), true,
       "Error: Error: expected token \"LIF1.0\", got \"LIF2.0\".\n\n", expectSlab0},
      {"codebook after the slab that names it", lif(vq_slab + vq3), true, "",
       [](const Parsed &p) {
         // Stops the check here if the codebook is missing, since the lines below dereference it.
         ASSERT_NE(p.vq(3), nullptr);
         // The slab points at the codebook's own record, not at a copy, although the slab comes
         // first in the text.
         EXPECT_EQ(p.sh(5)->vq, p.vq(3));
         EXPECT_EQ(p.hdr.slab_codebook[5], 3);
         EXPECT_EQ(p.hdr.slab_seg[5].format, LF_FORMAT_INDEX);
         EXPECT_EQ(p.hdr.slab_seg[5].type, LF_TYPE_INT16);
         EXPECT_EQ(p.vq(3)->number, 3);
         EXPECT_EQ(p.vq(3)->tiles, 4);
         EXPECT_EQ(p.vq(3)->elem_bytes, 4);
         EXPECT_EQ(p.hdr.vq_seg[3].offset, 16);
         // Tile sizes are kept as powers of two: 4 4 2 1 becomes 2, 2, 1, 0.
         EXPECT_EQ(
             (std::vector<int>{p.vq(3)->ubits, p.vq(3)->vbits, p.vq(3)->sbits, p.vq(3)->tbits}),
             (std::vector<int>{2, 2, 1, 0}));
       }},
      {"tile sizes that are not powers of two",
       lif(replaceAll(vq3, "tilesize 4 4 2 1", "tilesize 6 0 -4 12")), true, "",
       [](const Parsed &p) {
         // The parser counts how often 2 divides the size, and does not round a logarithm: 6 = 2 *
         // 3 gives 1 and 12 = 4 * 3 gives 2. Zero and negative sizes give -1, so code that shifts
         // by these values has to refuse them first.
         EXPECT_EQ(
             (std::vector<int>{p.vq(3)->ubits, p.vq(3)->vbits, p.vq(3)->sbits, p.vq(3)->tbits}),
             (std::vector<int>{1, -1, -1, 2}));
       }},
      {"slab naming an undeclared codebook", lif(vq_slab), true, "",
       [](const Parsed &p) {
         // The pointer stays null but the number is kept, so the missing codebook can still be
         // named.
         EXPECT_EQ(p.sh(5)->vq, nullptr);
         EXPECT_EQ(p.hdr.slab_codebook[5], 3);
       }},
      {"segment given twice: the later wins",
       lif(std::string(kSlab0) + replaceAll(kSlab0, "samples_uv 2 2", "samples_uv 4 1")), true, "",
       [](const Parsed &p) {
         // The second segment's 4 and 1 replace the first one's 2 and 2.
         EXPECT_EQ(p.sh(0)->nu, 4);
         EXPECT_EQ(p.sh(0)->nv, 1);
       }},
      {"index type in a raw channel is ignored", lif(replaceAll(kSlab0, "int8x3", "int16")), true,
       "", [](const Parsed &p) { EXPECT_EQ(p.hdr.slab_seg[0].type, LF_TYPE_INT8); }},
      {"codebook with format index", lif("bgnsegment vq 1 format index tiles 9 endsegment\n"), true,
       "Error: Error: Codebook 1 has format index?!?\n\n",
       [](const Parsed &p) {
         EXPECT_EQ(p.hdr.vq_seg[1].format, LF_FORMAT_INDEX);
         // The header says 9 tiles, but they come after the bad format and are not stored.
         EXPECT_EQ(p.vq(1)->tiles, 0);
       }},
      {"stray token between segments", lif(std::string(kSlab0) + "junk\n"), false,
       "Error: Error: unexpected token: \"junk\"\n\n", nullptr},
      {"missing endlightfield", std::string("LIF1.0 datasize 48 bgnlightfield 1 ") + kSlab0, false,
       "Error: Error: Unexpected end of file header.\n\n", nullptr},
      {"segment never closed", "LIF1.0 datasize 0 bgnlightfield 1 bgnsegment slab 0 format rgb",
       false, "Error: Error: Unexpected end of file header.\n\n", nullptr},
      {"slab number out of range", lif(replaceAll(kSlab0, "slab 0", "slab 30")), false,
       "Error: h.lif: slab number \"30\" is outside 0..29\n\n", nullptr},
      {"negative codebook number", lif("bgnsegment vq -1 endsegment\n"), false,
       "Error: h.lif: codebook number \"-1\" is outside 0..29\n\n", nullptr},
      {"compression names a codebook out of range",
       lif(replaceAll(vq_slab, "compression vq 3", "compression vq 4000000000")), false,
       "Error: h.lif: codebook number \"4000000000\" is outside 0..29\n\n", nullptr},
      {"empty input", "", false,
       "Error: Error: expected token \"LIF1.0\", got EOF.\n\nError: Error: expected token "
       "\"datasize\", got EOF.\n\nError: Error: expected token \"bgnlightfield\", got EOF.\n\n"
       "Error: Error: Unexpected end of file header.\n\n",
       nullptr},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Parsed for each case, released at the end of the round, so no record carries over to
    // the next header.
    Parsed p(c.text);
    EXPECT_EQ(p.ok, c.ok);
    EXPECT_EQ(p.err, c.err);
    if (c.check)
      c.check(p);
  }
}

} // namespace
