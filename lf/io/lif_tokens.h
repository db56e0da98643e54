// The LIF header's tokenizer: a token is a maximal run of non-whitespace characters that
// does not begin inside a comment; `#` ends a token and starts a comment up to the end
// of the line; the header ends at its first NUL byte.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LF_TOKEN_LEN = 200; // token buffer: at most 199 characters are kept

// Tokenizer input: the header text held in memory. Input ends at `len` or at a NUL.
struct LIFTokens {
  const char *text;
  size_t len;
  size_t pos; // next byte to read
};

namespace lf {

// Reads the next token into buf (len bytes, len >= 2; longer tokens are cut to len - 1
// characters). Returns 1 when a token was read, 0 at the end of input (buf is "").
int ReadToken(LIFTokens *in, char *buf, int len);
// Reads one token and compares it with keyword; on a mismatch or at the end of input
// reports it and returns 0, else returns 1. The token is consumed either way.
int ExpectToken(LIFTokens *in, const char *keyword);
// Reads tokens up to and including "endsegment": 1, or 0 when input ends first.
int SkipSegment(LIFTokens *in);

} // namespace lf

// Lenient numbers: the optional sign and decimal digits that start the token (0 when
// none; saturated to the int64 range), and the longest decimal floating-point prefix
// (0 when none; no hexadecimal, infinity or NaN forms).
int64_t lfTokenInt(const char *token);
double lfTokenReal(const char *token);
// Strict forms: whether the whole token is [sign] digits, or the whole token is the
// decimal number lfTokenReal reads (the range is not checked).
bool lfTokenIsInt(const char *token);
bool lfTokenIsReal(const char *token);
