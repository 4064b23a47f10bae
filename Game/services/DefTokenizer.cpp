/*
 * Splits definition text into tokens in one forward pass. Run calls Next until the end of the
 * text; Next skips blanks and # comments, picks a branch by the first character and hands number
 * runs to ParseHex or ParseDecimal. Words are tried against the operators, then the grammar, and
 * otherwise become strings. String texts are copied into the arena and last until it is cleared,
 * while a keyword's text points into the grammar's tables.
 */
#include "services/DefTokenizer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Bits, so that a character can be in several classes. kNumberPart is wider than a number needs:
// letters, '.' and '-' belong to it, which makes a run such as 12abc one token instead of a number
// and a word.
enum : uint8_t { kSpace = 1, kDigit = 2, kLetter = 4, kUnderscore = 8, kNumberPart = 16 };

struct CharClasses {
  uint8_t c[256] = {};
  CharClasses() {
    for (int i : {' ', '\t', '\n', '\r', '\v', '\f'}) c[i] = kSpace;
    for (int i = '0'; i <= '9'; ++i) c[i] = kDigit | kNumberPart;
    for (int i = 'a'; i <= 'z'; ++i) c[i] = kLetter | kNumberPart;
    for (int i = 'A'; i <= 'Z'; ++i) c[i] = kLetter | kNumberPart;
    c[static_cast<int>('_')] = kUnderscore;
    c[static_cast<int>('.')] = kNumberPart;
    c[static_cast<int>('-')] = kNumberPart;
  }
};
const CharClasses kClasses;

// The cast matters where char is signed: a byte above 127 would index before the table. Outside
// strings and comments such bytes end up as unknown tokens.
inline uint8_t Class(char c) { return kClasses.c[static_cast<uint8_t>(c)]; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return Class(c) & kLetter; }
inline bool IsSpace(char c) { return Class(c) & kSpace; }
inline bool IsWordChar(char c) { return Class(c) & (kLetter | kDigit | kUnderscore); }
inline bool IsNumberChar(char c) { return Class(c) & kNumberPart; }
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* DefStringArena::Store(const char* text, size_t length) {
  // used_ starts at kChunk, so the first call allocates too. A text that does not fit a chunk gets
  // one of its own size, and used_ then lies past kChunk, which sends the next call to a new
  // chunk.
  if (used_ + length + 1 > kChunk) {
    chunks_.push_back(std::make_unique<char[]>(length + 1 > kChunk ? length + 1 : kChunk));
    used_ = 0;
  }
  char* dst = chunks_.back().get() + used_;
  std::memcpy(dst, text, length);
  dst[length] = '\0';
  used_ += length + 1;
  return dst;
}

void DefStringArena::Clear() {
  chunks_.clear();
  used_ = kChunk;
}

// Reads like "%x": optional sign, optional 0x, then hex digits; the value wraps at 32 bits.
bool DefTokenizer::ParseHex(const char* s, size_t n, uint32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  // The prefix is skipped only when a hex digit follows it, so "0x" alone reads as 0, from its
  // leading zero.
  if (i + 2 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && HexDigit(s[i + 2]) >= 0)
    i += 2;
  size_t first = i;
  uint32_t v = 0;
  for (; i < n && HexDigit(s[i]) >= 0; ++i) v = v * 16u + static_cast<uint32_t>(HexDigit(s[i]));
  if (i == first) return false;
  *value = negative ? 0u - v : v;
  return true;
}

// Reads like "%f": the longest leading [-]digits[.digits][e[-]digits] with at least one digit.
// Hex floats, "inf" and "nan" are no numbers here.
bool DefTokenizer::ParseDecimal(const char* s, size_t n, float* value) {
  size_t i = 0;
  if (i < n && s[i] == '-') ++i;
  size_t digits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  const bool exponent = i < n && (s[i] == 'e' || s[i] == 'E');
  // At most seven digits give a mantissa up to 9999999, below 2^24. "-12.50" becomes 1250 with
  // scale 2, so 1250 / 100 = 12.5, and the sign is put on last, which keeps "-0" a negative zero.
  if (!exponent && digits <= 7) {
    // Mantissa and power of ten are exact floats, so one division rounds correctly.
    static const float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    uint32_t mantissa = 0;
    int scale = 0;
    bool fraction = false;
    for (size_t k = s[0] == '-' ? 1 : 0; k < i; ++k) {
      if (s[k] == '.') {
        fraction = true;
        continue;
      }
      mantissa = mantissa * 10u + static_cast<uint32_t>(s[k] - '0');
      if (fraction) ++scale;
    }
    const float f = static_cast<float>(mantissa) / kPow10[scale];
    *value = s[0] == '-' ? -f : f;
    return true;
  }
  if (exponent) {
    size_t j = i + 1;
    if (j < n && s[j] == '-') ++j;
    if (j < n && IsDigit(s[j])) {
      while (j < n && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  float f = 0.0f;
  auto r = std::from_chars(s, s + i, f);
  if (r.ec == std::errc::result_out_of_range) {
    // Keep what the C library makes of it: infinity or zero with the sign.
    std::string copy(s, i);
    f = std::strtof(copy.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return false;
  }
  *value = f;
  return true;
}

std::string DefTokenizer::Run(std::vector<DefToken>* out) {
  std::string firstError;
  // Next either consumes at least one character or reports the end, so the loop ends. Error tokens
  // are kept in out and reading goes on after them.
  for (;;) {
    DefToken t;
    const char* message = Next(&t);
    if (t.kind == kDefError && firstError.empty()) firstError = message;
    out->push_back(t);
    if (t.kind == kDefEof) break;
  }
  return firstError;
}

const char* DefTokenizer::Next(DefToken* t) {
  for (;;) {
    while (IsSpace(*p_)) {
      // NewLine sets the line start to p_ + 1, so it has to run while p_ is still on the newline.
      if (*p_ == '\n') NewLine();
      ++p_;
    }
    if (!AtEnd() && *p_ == '#') {
      while (!AtEnd() && *p_ != '\n') ++p_;
      continue;
    }
    break;
  }
  t->line = line_;
  t->col = static_cast<int>(p_ - lineStart_) + 1;
  if (AtEnd()) {
    t->kind = kDefEof;
    return "";
  }
  const char c = *p_;
  switch (c) {
    case '{': t->kind = kDefBracketOpen; ++p_; return "";
    case '}': t->kind = kDefBracketClose; ++p_; return "";
    case ';': t->kind = kDefEol; ++p_; return "";
    case '(': t->kind = kDefParenOpen; ++p_; return "";
    case ')': t->kind = kDefParenClose; ++p_; return "";
    case ',': t->kind = kDefComma; ++p_; return "";
    default: break;
  }

  if (c == '"') {
    const char* start = ++p_;
    // There are no escapes: the next quote ends the string, and line breaks inside are kept and
    // counted. Without a closing quote the string runs to the end of the text.
    while (!AtEnd() && *p_ != '"') {
      if (*p_ == '\n') NewLine();
      ++p_;
    }
    size_t length = static_cast<size_t>(p_ - start);
    if (!AtEnd()) ++p_;  // the closing quote
    if (length > kMaxTokenText) {
      t->kind = kDefError;
      return "String too long";
    }
    t->kind = kDefStr;
    t->text = arena_->Store(start, length);
    return "";
  }

  if (IsDigit(c) || c == '-' || c == '.') {
    const char* start = p_;
    while (IsNumberChar(*p_)) ++p_;
    size_t length = static_cast<size_t>(p_ - start);
    // Preset so that the early returns below report an error; success overwrites it.
    t->kind = kDefError;
    if (length > kMaxTokenText) return "Number too long";
    if (length >= 2 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
      uint32_t v;
      if (!ParseHex(start + 2, length - 2, &v)) return "Bad hexadecimal number";
      t->kind = kDefNum;
      t->value = v;
      return "";
    }
    float f;
    // The value covers only the leading number, so 5-3 is one token with value 5.
    if (!ParseDecimal(start, length, &f)) return "Bad decimal number";
    t->kind = kDefNum;
    std::memcpy(&t->value, &f, sizeof f);
    return "";
  }

  if (IsLetter(c) || c == '_') {
    const char* start = p_;
    while (IsWordChar(*p_)) ++p_;
    size_t length = static_cast<size_t>(p_ - start);
    if (length > kMaxTokenText) {
      t->kind = kDefError;
      return "Word too long";
    }
    std::string_view word(start, length);
    if (word == "or") { t->kind = kDefOr; return ""; }
    if (word == "not") { t->kind = kDefNot; return ""; }
    if (word == "rnd") { t->kind = kDefRnd; return ""; }
    DefGrammar::Hit hit;
    if (grammar_ && grammar_->Find(word, DefGrammar::Hash(start, length), &hit)) {
      t->kind = static_cast<int16_t>(hit.kind);
      t->keyword = static_cast<int16_t>(hit.index);
      t->text = hit.kind == kDefBlock ? grammar_->blocks[static_cast<size_t>(hit.index)].name
                                      : grammar_->commands[static_cast<size_t>(hit.index)].name;
      return "";
    }
    t->kind = kDefStr;
    t->text = arena_->Store(start, length);
    return "";
  }

  // Step past the character, or Next would report it again forever.
  ++p_;
  t->kind = kDefError;
  return "Unknown token";
}
