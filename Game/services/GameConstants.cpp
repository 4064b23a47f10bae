/*
 * Expands one macro list into the global variables and into a table of rows with key, kind,
 * address and defaults, so that text can set by name what the program reads as plain variables.
 * ParseGameConstants takes lines from ReadLine, splits each into key and value, finds the row and
 * hands it to Apply, which writes through the row's address. Only constants whose keys occur are
 * changed, so values of an earlier parse stay until ResetGameConstants copies the defaults back
 * from the same table.
 */
#include "services/GameConstants.h"
#include "services/StrDup.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "services/CLogManager.h"

// The variables: constant-initialised, so any reader at any time sees at least the default.
#define KORV_GC_DEF_INT(name, d) constinit int name = d;
#define KORV_GC_DEF_FLOAT(name, d) constinit float name = d;
#define KORV_GC_DEF_COLOUR(name, r, g, b) constinit int name = ((r) << 16) | ((g) << 8) | (b);
#define KORV_GC_DEF_INT2(name, ...) constinit int name[2] = {__VA_ARGS__};
#define KORV_GC_DEF_INT3(name, ...) constinit int name[3] = {__VA_ARGS__};
#define KORV_GC_DEF_INT4(name, ...) constinit int name[4] = {__VA_ARGS__};
#define KORV_GC_DEF_FLOAT3(name, ...) constinit float name[3] = {__VA_ARGS__};
#define KORV_GC_DEF(name, kind, ...) KORV_GC_DEF_##kind(name, __VA_ARGS__)
KORV_GAME_CONSTANTS(KORV_GC_DEF)

namespace {

// Each row fills the default array of its own kind and leaves the other zero; ResetGameConstants
// picks the array by the same kind.
#define KORV_GC_ROW_INT(name, d) {#name, GC_Int, &name, 1, {d}, {}},
#define KORV_GC_ROW_FLOAT(name, d) {#name, GC_Float, &name, 1, {}, {d}},
#define KORV_GC_ROW_COLOUR(name, r, g, b) {#name, GC_Colour, &name, 1, {((r) << 16) | ((g) << 8) | (b)}, {}},
#define KORV_GC_ROW_INT2(name, ...) {#name, GC_Int2, name, 2, {__VA_ARGS__}, {}},
#define KORV_GC_ROW_INT3(name, ...) {#name, GC_Int3, name, 3, {__VA_ARGS__}, {}},
#define KORV_GC_ROW_INT4(name, ...) {#name, GC_Int4, name, 4, {__VA_ARGS__}, {}},
#define KORV_GC_ROW_FLOAT3(name, ...) {#name, GC_Float3, name, 3, {}, {__VA_ARGS__}},
#define KORV_GC_ROW(name, kind, ...) KORV_GC_ROW_##kind(name, __VA_ARGS__)

constinit const GameConstantEntry kTable[] = {KORV_GAME_CONSTANTS(KORV_GC_ROW)};
// Adding or removing a list entry needs the same change to kGameConstantCount, or the build stops
// here.
static_assert(sizeof kTable / sizeof kTable[0] == kGameConstantCount, "one row per constant");


// NUL is not blank, so loops that skip blanks stop at the end of the string.
bool IsBlank(char c) {  // characters 1 to 32: spaces and control characters
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// A decimal integer as the C library reads it: white space, sign, digits; no digits gives 0 and
// *end == s. Saturates instead of overflowing.
int ReadInt(const char* s, const char** end) {
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if (*p < '0' || *p > '9') {
    *end = s;
    return 0;
  }
  // Once v passes INT32_MAX, further digits are consumed but not added, so 64 bits suffice:
  // 99999999999 stops at 9999999999 and returns INT32_MAX. The minus is applied before clamping,
  // which lets -2147483648 through exactly.
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v <= INT32_MAX) v = v * 10 + (*p - '0');
  *end = p;
  if (neg) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

float ReadFloat(const char* s, const char** end) {
  char* e = nullptr;
  errno = 0;
  float v = std::strtof(s, &e);
  *end = e;
  return v;
}

int PackColour(int r, int g, int b) {
  uint32_t v = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
  return static_cast<int>(v);
}

// Finds components by their commas, and those not given stay 0: "(255, 128)" gives 0xFF8000. A
// value that does not begin with '(' gives 0, and the closing bracket is not checked.
int ReadColour(const char* value) {
  if (*value != '(') return 0;
  const char* end;
  int r = ReadInt(value + 1, &end), g = 0, b = 0;
  const char* comma = std::strchr(value + 1, ',');
  if (comma) {
    g = ReadInt(comma + 1, &end);
    comma = std::strchr(comma + 1, ',');
    if (comma) b = ReadInt(comma + 1, &end);
  }
  return PackColour(r, g, b);
}

bool OnlyWhiteLeft(const char* p) {
  for (; *p; ++p)
    if (!IsBlank(*p)) return false;
  return true;
}

// Elements not given keep their values; text that is no number reads as 0 without moving on, so
// the remaining elements become 0 as well.
void ReadList(const char* value, const GameConstantEntry& e) {
  const char* p = value;
  // With three elements holding 2, 1, 1, the value "5, 7" leaves 5, 7, 1, while "5 x 7" leaves 5,
  // 0, 0.
  for (int i = 0; i < e.count; ++i) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (OnlyWhiteLeft(p)) return;
    const char* end;
    if (e.type == GC_Float3)
      static_cast<float*>(e.address)[i] = ReadFloat(p, &end);
    else
      static_cast<int*>(e.address)[i] = ReadInt(p, &end);
    p = end;
  }
}

// A key with no value sets a single int, float or colour to 0, whereas the list kinds then keep
// all their elements.
void Apply(const GameConstantEntry& e, const char* value) {
  const char* end;
  switch (e.type) {
    case GC_Int: *static_cast<int*>(e.address) = ReadInt(value, &end); break;
    case GC_Float: *static_cast<float*>(e.address) = ReadFloat(value, &end); break;
    case GC_Colour: *static_cast<int*>(e.address) = ReadColour(value); break;
    default: ReadList(value, e); break;
  }
}

}  // namespace

const GameConstantEntry* GetGameConstantsTable() { return kTable; }

const GameConstantEntry* FindGameConstant(const char* key) {
  if (!key) return nullptr;
  for (const GameConstantEntry& e : kTable)
    if (StrCmpNoCase(e.key, key) == 0) return &e;
  return nullptr;
}

void ResetGameConstants() {
  for (const GameConstantEntry& e : kTable) {
    bool isFloat = e.type == GC_Float || e.type == GC_Float3;
    for (int i = 0; i < e.count; ++i) {
      if (isFloat)
        static_cast<float*>(e.address)[i] = e.floatDefaults[i];
      else
        static_cast<int*>(e.address)[i] = e.intDefaults[i];
    }
  }
}

const char* ReadLine(char* line, size_t lineSize, const char* text, const char* end, size_t* length) {
  if (lineSize) line[0] = 0;
  if (length) *length = 0;
  if (!text || text >= end || *text == 0) return nullptr;
  const char* p = text;
  while (p < end && *p && *p != '\n') ++p;
  size_t n = static_cast<size_t>(p - text);
  if (length) *length = n;
  if (lineSize) {
    size_t copy = n < lineSize - 1 ? n : lineSize - 1;
    std::memcpy(line, text, copy);
    line[copy] = 0;
  }
  // Steps over a newline but not over a NUL, so after a NUL the next call finds it first and
  // returns null.
  if (p < end && *p == '\n') ++p;
  return p;
}

void ParseGameConstants(const char* text, size_t size) {
  if (!text) return;
  const char* end = text + size;
  // The extra byte lets a line of exactly the maximum length fit with its NUL; longer ones are
  // recognised by length, not by the cut copy.
  char line[kGameConstantsMaxLine + 1];
  char key[kGameConstantsMaxKey + 1];
  int lineNo = 0;
  size_t length = 0;
  for (const char* p = text; (p = ReadLine(line, sizeof line, p, end, &length)) != nullptr;) {
    ++lineNo;
    if (length > kGameConstantsMaxLine) {
      LogGeneral("GameConstants.def line %d: longer than %d characters, ignored\n", lineNo, kGameConstantsMaxLine);
      continue;
    }
    const char* s = line;
    while (IsBlank(*s)) ++s;
    if (*s == 0 || *s == '#' || (s[0] == '/' && s[1] == '/')) continue;
    // The key runs to the first blank, so the syntax is "Key value"; an equals sign set apart by
    // blanks would become the start of the value.
    const char* k = s;
    while (static_cast<unsigned char>(*s) > 32) ++s;
    size_t keyLen = static_cast<size_t>(s - k);
    if (keyLen > kGameConstantsMaxKey) {
      LogGeneral("GameConstants.def line %d: key longer than %d characters, ignored\n", lineNo, kGameConstantsMaxKey);
      continue;
    }
    std::memcpy(key, k, keyLen);
    key[keyLen] = 0;
    while (IsBlank(*s)) ++s;
    if (std::strlen(s) > kGameConstantsMaxValue) {
      LogGeneral("GameConstants.def line %d: value of %s longer than %d characters, ignored\n", lineNo, key,
                 kGameConstantsMaxValue);
      continue;
    }
    // Unknown keys are passed over without a log line, and when a key is repeated the later line
    // is applied over the earlier one.
    if (const GameConstantEntry* e = FindGameConstant(key)) Apply(*e, s);
  }
}

LogSettings GetLogSettingsFromConstants() {
  LogSettings s;
  s.Log_DisableGeneral = Log_DisableGeneral;
  s.Log_DisableEai = Log_DisableEai;
  s.Log_DisableTai = Log_DisableTai;
  s.Log_DisableNet = Log_DisableNet;
  s.Trace_DisableGeneral = Trace_DisableGeneral;
  s.Trace_DisableEai = Trace_DisableEai;
  s.Trace_DisableTai = Trace_DisableTai;
  s.Trace_DisableNet = Trace_DisableNet;
  s.MemGuard_LogEnable = MemGuard_LogEnable;
  return s;
}
