#pragma once
// One token of a definition file. Tokens belong to the parser that read them and live until its
// next Clear.
#include <cstdint>
#include <cstring>

#include "services/NumberUtils.h"

enum DefTokenKind {
  kDefStr = 0,
  kDefNum = 1,
  kDefBracketOpen = 2,
  kDefBracketClose = 3,
  kDefEol = 4,
  kDefBlock = 5,
  kDefCommand = 6,
  kDefEof = 7,
  kDefOr = 8,
  kDefNot = 9,
  kDefRnd = 10,
  kDefParenOpen = 11,
  kDefParenClose = 12,
  kDefComma = 13,
  kDefError = 14,
  kDefKindCount = 15
};

// Name of a kind in error texts ("STR", "NUM", ...); "Unknown" outside 0-14.
const char* DefTokenKindName(int kind);
// Text a writer emits for punctuation and operator kinds ("{", "or", ...); "" for the others.
const char* DefTokenKindText(int kind);

struct DefToken {
  int16_t kind = kDefEof;
  int16_t keyword = -1;  // index in the block or command table for kinds 5 and 6
  uint32_t value = 0;    // a decimal number's float bits, or a hexadecimal number's integer
  const char* text = nullptr;  // kinds 0, 5 and 6: NUL-terminated
  int line = 0;
  int col = 0;

  float Float() const {
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
  }
  // The raw 32 bits: a hexadecimal number's integer (or a decimal number's float bits).
  uint32_t Int() const { return value; }
  // A decimal number read into an integer field: the float truncated toward zero, clamped to the
  // int range.
  int Trunc() const { return TruncToInt(Float()); }
  const char* Text() const { return text ? text : ""; }
  bool IsNumber() const { return kind == kDefNum; }
  bool IsString() const { return kind == kDefStr; }
};
static_assert(sizeof(DefToken) <= 24, "tokens are the bulk of a parse");
