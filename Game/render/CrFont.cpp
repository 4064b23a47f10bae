// Font slots, text drawing with markup and measuring. Texts also arrive from the network, so
// every look-ahead of a code stays inside the text.
#include "render/CrFont.h"

#include <cstring>

#include "render/CharCache.h"
#include "render/Cr2D.h"
#include "render/CrVertexBuffer.h"
#include "services/CLogManager.h"

using namespace d3d7;

namespace {

// The settings that printing and measuring share. The slots own their fonts: crFontCreate and
// crFontFreeAll delete what they hold. selected is -1 or a slot that held a font when crFontSelect
// checked it.
struct FontState {
  CharCache* slots[CR_FONT_SLOTS] = {};
  int selected = -1;
  uint32_t colour = 0xFFFFFFFFu;
  float spacing = 0.0f;
  int shadowDx = 1, shadowDy = 1;
  float xScale = 1.0f, yScale = 1.0f;
  uint32_t shadowColour = 0xFF000000u;
  // Set during the shadow print only. Colour codes are then skipped without being applied, so the
  // shadow keeps a single colour.
  bool shadowPass = false;
};

FontState& F() {
  static FontState f;
  return f;
}

// A character that is no hex digit counts as 0, so a malformed colour code still yields a colour.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Reads the decimal digits at text[*i] (within end); *i ends past them.
int ReadNumber(const char* text, int end, int* i) {
  int v = 0;
  while (*i < end && text[*i] >= '0' && text[*i] <= '9') {
    // The remainder keeps v below 100000, so the next step reaches at most 999999 and a long run
    // of digits can't overflow. "123456" ends as 23456.
    v = (v * 10 + (text[*i] - '0')) % 100000;
    ++*i;
  }
  return v;
}

// The slot isn't range-checked here; callers pass the fixed slots 0, 2, 3 and 4.
CharCache* SlotOr(int slot, CharCache* current) {
  CharCache* f = F().slots[slot];
  // A code naming an empty slot keeps the font in use.
  return f ? f : current;
}

int Length(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? int(std::strlen(text)) : length;
}

// Collects glyph quads into indexed triangle-list batches.
class QuadBatch {
 public:
  // A quad needs four vertices and six indices, so the tighter of the two limits wins. A reported
  // size of 4096 gives 1024 vertices and 256 quads, unless the index capacity allows fewer.
  QuadBatch() {
    int verts = crGetVertexBufferSize() / 4;
    maxQuads_ = verts / 4;
    if (maxQuads_ > CR_INDEX_CAPACITY / 6) maxQuads_ = CR_INDEX_CAPACITY / 6;
    if (maxQuads_ < 1) maxQuads_ = 1;
  }
  ~QuadBatch() { End(); }

  void Add(TextureSlot page, float x0, float y0, float x1, float y1, float l, float r, float t,
           float b, uint32_t colour, bool forceNew) {
    // One batch draws with one texture, so a different page closes the open batch before the new
    // page is bound. A full batch or a font change does the same.
    if (!open_ || quads_ >= maxQuads_ || forceNew || page != crTBound(0)) {
      End();
      crTBind(page, 0);
      crBeginIndexedPrimitive(maxQuads_ * 4, prim::TriangleList);
      open_ = true;
      quads_ = 0;
    }
    // Without write pointers the quad is dropped and not counted.
    if (!crVertexPtr || !crIndexPtr) return;
    const float px[4][4] = {{x0, y0, l, t}, {x1, y0, r, t}, {x1, y1, r, b}, {x0, y1, l, b}};
    for (const auto& p : px) {
      auto* v = reinterpret_cast<StdVertex*>(crVertexPtr);
      // The specular word is left as it is.
      std::memcpy(&v->x, &p[0], 4);
      std::memcpy(&v->y, &p[1], 4);
      const float z = 0.5f;
      std::memcpy(&v->z, &z, 4);
      std::memcpy(&v->diffuse, &colour, 4);
      std::memcpy(&v->u, &p[2], 4);
      std::memcpy(&v->v, &p[3], 4);
      crVertexPtr += sizeof(StdVertex);
    }
    // Indices count from the start of the batch: quad 3 has base 12 and uses the triangles 12, 13,
    // 14 and 12, 14, 15.
    const uint16_t base = uint16_t(quads_ * 4);
    const uint16_t idx[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                             base, uint16_t(base + 2), uint16_t(base + 3)};
    std::memcpy(crIndexPtr, idx, sizeof idx);
    crIndexPtr += 6;
    ++quads_;
  }

  void End() {
    if (!open_) return;
    crEndPrimitive(false);
    open_ = false;
  }

 private:
  int maxQuads_ = 1;
  int quads_ = 0;
  bool open_ = false;
};

}  // namespace

// Only forgets the pointers. Fonts that are still alive have to go through crFontFreeAll, which
// deletes them.
void crFontResetSlots() {
  for (CharCache*& f : F().slots) f = nullptr;
  F().selected = -1;
}

// Replaces the font in the slot, so pointers obtained earlier from crFontGet for that slot become
// invalid. The selection is left alone: if this slot was selected, the new font is used from now
// on.
int crFontCreate(int slot, const char* dir, const char* name, int pageLimit, int pageSize) {
  if (slot < 0 || slot >= CR_FONT_SLOTS || !dir || !name) return -1;
  delete F().slots[slot];
  F().slots[slot] = new CharCache(dir, name, pageLimit, pageSize);
  return 0;
}

int crFontFreeAll() {
  for (CharCache*& f : F().slots) {
    delete f;
    f = nullptr;
  }
  F().selected = -1;
  return 0;
}

// On failure the previous selection stays in force.
int crFontSelect(int slot) {
  if (slot < 0 || slot >= CR_FONT_SLOTS || !F().slots[slot]) return -1;
  F().selected = slot;
  return 0;
}

CharCache* crFontGet(int slot) {
  if (slot < 0 || slot >= CR_FONT_SLOTS) return nullptr;
  return F().slots[slot];
}

int crFontSelected() { return F().selected; }

int crFontSetColor(uint32_t argb) {
  F().colour = argb;
  return 0;
}

int crFontSetScale(float xScale, float yScale, float spacing) {
  F().xScale = xScale;
  F().yScale = yScale;
  F().spacing = spacing;
  return 0;
}

int crFontSetShadow(uint32_t argb, int dx, int dy) {
  F().shadowColour = argb;
  F().shadowDx = dx;
  F().shadowDy = dy;
  return 0;
}

int crFontPrint(int x, int y, const char* text, int length) {
  // Direct3D 7 has its pixel centres at whole coordinates, so the half-pixel shift lines texels up
  // with pixels.
  return crFontPrintF(float(x) - 0.5f, float(y) - 0.5f, text, length);
}

// Prints the text twice, the shadow first so that the text covers it. crFontPrintF takes its
// colour from the shared state, which is why the colour is swapped for the first pass and put back
// before the second.
int crFontPrintShadow(int x, int y, const char* text, int length) {
  FontState& s = F();
  const uint32_t colour = s.colour;
  s.colour = s.shadowColour;
  s.shadowPass = true;
  crFontPrintF(float(x) - 0.5f + float(s.shadowDx), float(y) - 0.5f + float(s.shadowDy), text,
               length);
  s.shadowPass = false;
  s.colour = colour;
  return crFontPrintF(float(x) - 0.5f, float(y) - 0.5f, text, length);
}

// Walks the text once with a pen at x, y. Markup changes only the local copies of font, scale and
// colour, so the next print starts again from the values set through the crFontSet functions.
int crFontPrintF(float x, float y, const char* text, int length) {
  FontState& s = F();
  if (s.selected < 0 || !s.slots[s.selected]) return -1;
  cr2DDepth = 0.5f;
  if (!text) return 0;
  const int n = Length(text, length);
  CharCache* const selected = s.slots[s.selected];
  CharCache* f = selected;
  float xs = s.xScale, ys = s.yScale;
  float t = float(f->height()) * ys;
  float w = s.spacing * xs;
  uint32_t c = s.colour;
  const float x0 = x;
  bool fontChanged = false;
  QuadBatch batch;

  // Codes up to 32 only move the pen, except in an icon font, where they are pictures. The pen
  // also advances when no glyph could be fetched, which keeps the rest of the line in place.
  auto draw = [&](int code) {
    const float a = float(f->char_width(code)) * xs;
    if (code > 32 || f->is_icon_font()) {
      TextureSlot page;
      float l, r, tp, b;
      if (f->get_glyph(code, &page, &l, &r, &tp, &b) == 0) {
        batch.Add(page, x, y, x + a, y + t, l, r, tp, b, c, fontChanged);
        fontChanged = false;
      }
    }
    x += a + w;
  };
  auto setFont = [&](CharCache* next) {
    if (next != f) fontChanged = true;
    f = next;
    // Line height follows the font, so a newline moves down by the height of the font in use at
    // that point, not of the tallest one in the line.
    t = float(f->height()) * ys;
  };

  for (int i = 0; i < n;) {
    const char ch = text[i];
    if (ch == '\n') {
      x = x0;
      y += t;
      ++i;
      continue;
    }
    // A brace that is the last character can't start a code and is drawn as it is.
    if (ch != '{' || i + 1 >= n) {
      draw(uint8_t(ch));
      ++i;
      continue;
    }
    const char k = text[i + 1];
    // The closing brace is required here because b is also a hex digit: "{b0c0d0}" has to reach
    // the colour branch below.
    if (k == 'b' && i + 2 < n && text[i + 2] == '}') {
      setFont(SlotOr(4, f));
      i += 3;
      continue;
    }
    // None of these letters is a hex digit, so the first character alone tells these codes from a
    // colour. i may step past n on a cut-off code, which simply ends the loop.
    switch (k) {
      case 'g':
      case 'l':
      case 'n':
      case 'p':
        setFont(k == 'g' ? SlotOr(2, f) : k == 'l' ? SlotOr(0, f) : k == 'n' ? SlotOr(3, f)
                                                                              : selected);
        i += 3;
        continue;
      case 'm':
      case 't': {
        const int step = k == 'm' ? 24 : 48;
        const int d = int(x - x0);
        // Integer division finds the stop. With a step of 24, offset 30 gives 55 / 24 = 2 and
        // lands on 48; offset 24 also moves on to 48. crFontLineWidth uses the same arithmetic,
        // and the two must stay in step.
        x = x0 + float((d + step + 1) / step * step);
        i += 3;
        continue;
      }
      case 'q': {
        int j = i + 2;
        // The remainder keeps the code in 0 to 255: "{q300}" draws glyph 44.
        const int code = ReadNumber(text, n, &j) % 256;
        i = j + 1;  // the closing brace
        draw(code);
        continue;
      }
      case 's': {
        // "{sXXYY}": only the digits inside the text count.
        const int xx = (i + 3 < n) ? Digit(text[i + 2]) * 10 + Digit(text[i + 3]) : 0;
        const int yy = (i + 5 < n) ? Digit(text[i + 4]) * 10 + Digit(text[i + 5]) : 0;
        // Code scales replace the set scale rather than multiply it, and a zero pair returns to
        // it. "{s1508}" gives 1.5 across and 0.8 down. Spacing and line height derive from the
        // scales and must be recomputed after them.
        xs = xx ? float(xx) / 10.0f : s.xScale;
        ys = yy ? float(yy) / 10.0f : s.yScale;
        w = s.spacing * xs;
        t = float(f->height()) * ys;
        i += 7;
        continue;
      }
      case 'x':
      case 'y': {
        int j = i + 2;
        const int v = ReadNumber(text, n, &j);
        if (k == 'x') {
          xs = v ? float(v) / 10.0f : s.xScale;
          ys = s.yScale;
        } else {
          ys = v ? float(v) / 10.0f : s.yScale;
          xs = s.xScale;
        }
        w = s.spacing * xs;
        t = float(f->height()) * ys;
        i = j + 1;
        continue;
      }
      case '{':
        draw('{');
        i += 2;
        continue;
      default:
        break;
    }
    // Six characters and a closing brace make a colour. With a text colour of 80FFFFFF, "{FF8000}"
    // draws in 80FF8000.
    if (i + 7 < n && text[i + 7] == '}') {
      if (!s.shadowPass) {
        uint32_t rgb = 0;
        for (int j = 1; j <= 6; ++j) rgb = rgb << 4 | uint32_t(HexDigit(text[i + j]));
        c = (s.colour & 0xFF000000u) | rgb;
      }
      i += 8;
    } else if (k == '}') {
      if (!s.shadowPass) c = s.colour;
      i += 2;
    } else {
      ++i;  // a stray brace is dropped
    }
  }
  batch.End();
  return 0;
}

// Follows the font, tab and glyph codes as a running sum, without drawing. Scale codes don't
// count; the set scale applies throughout.
float crFontLineWidth(const char* text, int length) {
  FontState& s = F();
  if (s.selected < 0 || !s.slots[s.selected]) return -1.0f;
  const int n = Length(text, length);
  CharCache* const selected = s.slots[s.selected];
  CharCache* f = selected;
  const float xs = s.xScale, w = s.spacing * xs;
  float sum = 0.0f;
  bool any = false;
  auto add = [&](int code) {
    sum += float(f->char_width(code)) * xs + w;
    any = true;
  };
  for (int i = 0; i < n;) {
    const char ch = text[i];
    if (ch != '{' || i + 1 >= n) {
      add(uint8_t(ch));
      ++i;
      continue;
    }
    const char k = text[i + 1];
    switch (k) {
      case '}':
        i += 2;
        continue;
      case '{':
        add('{');
        i += 2;
        continue;
      case 'b':
      case 'g':
      case 'l':
      case 'n':
      case 'p':
        f = k == 'b' ? SlotOr(4, f) : k == 'g' ? SlotOr(2, f) : k == 'l' ? SlotOr(0, f)
            : k == 'n' ? SlotOr(3, f) : selected;
        i += 3;
        continue;
      case 'm':
        sum = float(int((sum + 25.0f) / 24.0f) * 24);
        i += 3;
        continue;
      case 't':
        sum = float(int((sum + 49.0f) / 48.0f) * 48);
        i += 3;
        continue;
      case 'q': {
        int j = i + 2;
        const int code = ReadNumber(text, n, &j) % 256;
        add(code);
        i = j + 1;
        continue;
      }
      default: {
        // Colours and scales: up to the closing brace, without effect.
        int j = i + 1;
        while (j < n && text[j] != '}') ++j;
        i = j + 1;
        continue;
      }
    }
  }
  // Each glyph added its spacing, but three glyphs have only two gaps, so the last one comes off.
  if (any) sum -= w;
  return sum;
}

float crFontTextWidth(const char* text) {
  FontState& s = F();
  if (s.selected < 0 || !s.slots[s.selected]) return -1.0f;
  if (!text || !text[0]) return 0.0f;
  float widest = 0.0f;
  const char* line = text;
  for (;;) {
    const char* end = std::strchr(line, '\n');
    // The length excludes the newline, which crFontLineWidth would otherwise count as a glyph.
    const int len = end ? int(end - line) : int(std::strlen(line));
    const float wdt = crFontLineWidth(line, len);
    if (wdt > widest) widest = wdt;
    if (!end) break;
    line = end + 1;
  }
  return widest;
}

// Counts newlines plus one, so an empty or null text is still one line high. Font and scale codes
// inside the text have no influence.
float crFontTextHeight(const char* text) {
  FontState& s = F();
  if (s.selected < 0 || !s.slots[s.selected]) return -1.0f;
  int lines = 1;
  if (text)
    for (const char* p = text; *p; ++p)
      if (*p == '\n') ++lines;
  return float(s.slots[s.selected]->height()) * s.yScale * float(lines);
}

int crFontPreload(int firstCode, int count) {
  FontState& s = F();
  if (s.selected < 0 || !s.slots[s.selected]) return -1;
  s.slots[s.selected]->preload(firstCode, count);
  return 0;
}
