// The LIF header's tokenizer: tokens, comments and lenient numbers.
#include "lf/io/lif_tokens.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lf/lf.h"

namespace {

bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool tokenIs(const char *token, const char *keyword) { return std::strcmp(token, keyword) == 0; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the longest prefix of the form [sign] digits [. digits] [e [sign] digits]
// with a digit before any exponent; `token` itself when there is none.
const char *realPrefixEnd(const char *token) {
  const char *p = token + (*token == '+' || *token == '-');
  const char *digits = p;
  while (isDigit(*p))
    p++;
  bool any = p > digits;
  if (*p == '.') {
    const char *frac = ++p;
    while (isDigit(*p))
      p++;
    any |= p > frac;
  }
  if (!any)
    return token;
  if (*p == 'e' || *p == 'E') {
    const char *e = p + 1;
    if (*e == '+' || *e == '-')
      e++;
    if (isDigit(*e)) {
      while (isDigit(*e))
        e++;
      p = e;
    }
  }
  return p;
}

} // namespace

int lf::ReadToken(LIFTokens *in, char *buf, int len) {
  enum { IDLE, TOKEN, COMMENT } state = IDLE;
  int n = 0;
  for (;;) {
    if (in->pos >= in->len) {
      buf[n] = '\0';
      return state == TOKEN;
    }
    const unsigned char c = static_cast<unsigned char>(in->text[in->pos++]);
    if (c == '\0') {
      in->pos = in->len; // the header ends at its first NUL
      buf[n] = '\0';
      return state == TOKEN;
    }
    if (c == '#') {
      if (state == TOKEN) {
        while (in->pos < in->len && in->text[in->pos] != '\0' && in->text[in->pos++] != '\n') {
        }
        buf[n] = '\0';
        return 1;
      }
      state = COMMENT;
      continue;
    }
    if (c == '\n') {
      if (state == TOKEN) {
        buf[n] = '\0';
        return 1;
      }
      state = IDLE;
      continue;
    }
    if (isBlank(c)) {
      if (state == TOKEN) {
        buf[n] = '\0';
        return 1;
      }
      continue;
    }
    if (state == COMMENT)
      continue;
    state = TOKEN;
    if (n < len - 1)
      buf[n++] = static_cast<char>(c);
  }
}

int lf::ExpectToken(LIFTokens *in, const char *keyword) {
  char token[LF_TOKEN_LEN];
  if (!lf::ReadToken(in, token, sizeof token)) {
    lfWarning("Error: expected token \"%s\", got EOF.\n", keyword);
    return 0;
  }
  if (!tokenIs(token, keyword)) {
    lfWarning("Error: expected token \"%s\", got \"%s\".\n", keyword, token);
    return 0;
  }
  return 1;
}

int lf::SkipSegment(LIFTokens *in) {
  char token[LF_TOKEN_LEN];
  while (lf::ReadToken(in, token, sizeof token))
    if (tokenIs(token, "endsegment"))
      return 1;
  return 0;
}

bool lfTokenIsInt(const char *token) {
  const char *p = token + (*token == '+' || *token == '-');
  if (!isDigit(*p))
    return false;
  while (isDigit(*p))
    p++;
  return *p == '\0';
}

bool lfTokenIsReal(const char *token) {
  const char *end = realPrefixEnd(token);
  return end != token && *end == '\0';
}

int64_t lfTokenInt(const char *token) {
  const char *p = token;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    const int digit = *p - '0';
    if (value > (INT64_MAX - digit) / 10) {
      value = INT64_MAX;
      while (p[1] >= '0' && p[1] <= '9')
        p++;
    } else {
      value = value * 10 + digit;
    }
  }
  return negative ? -value : value;
}

double lfTokenReal(const char *token) {
  const char *p = realPrefixEnd(token);
  if (p == token)
    return 0.0;
  const char *digits = token + (*token == '+' || *token == '-');
  const char *begin = token[0] == '+' ? token + 1 : token;
  double value = 0.0;
  const bool negative_exponent = std::memchr(digits, '-', size_t(p - digits)) != nullptr;
#if defined(__cpp_lib_to_chars)
  const bool out_of_range = std::from_chars(begin, p, value).ec == std::errc::result_out_of_range;
#else
  // A standard library without floating-point from_chars (Emscripten's): strtod reads the
  // same in the "C" locale, the only one such a build has, and reports range as errno.
  const std::string text(begin, p);
  errno = 0;
  value = std::strtod(text.c_str(), nullptr);
  const bool out_of_range = errno == ERANGE;
#endif
  if (out_of_range) {
    // Beyond the range of doubles: zero for tiny values, the largest finite magnitude
    // for huge ones.
    value = negative_exponent ? 0.0 : (token[0] == '-' ? -DBL_MAX : DBL_MAX);
  }
  return value;
}
