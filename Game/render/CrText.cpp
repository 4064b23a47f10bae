/*
 * Draws and measures screen text in three fixed fonts from layout tables compiled into the code.
 * crTextInit builds the map from character code to order position and the texture rectangles of
 * fonts 1 and 2, so it comes before drawing; crTextLoadFont gives a font its texture. The setters
 * change one shared state of font, colour, size and spacing, which later draw and measure calls
 * read. crTextDraw walks the string, takes out the colour codes in braces and sends each visible
 * character as a quad, and the width functions parse the same codes so that they take no room.
 */
#include "render/CrText.h"

#include <cstring>

#include "render/CrDevice.h"
#include "render/CrTextureCache.h"

using namespace d3d7;

// A character's position is also its index in kWidths1 and kWidths2: 'a' is 0, 'A' 26, '1' 52 and
// the space 94. Reordering means moving the widths and the glyph images as well.
const char crTextOrder[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()`~-_=+[{]}\\|;:'\","
    "<.>/? ";

namespace {

// Glyph widths in texels; a negative width ends a texture row. They belong with the textures
// "font10" and "font33".
const int kWidths1[CR_TEXT_ORDER_LENGTH] = {
    5, 5, 5, 5, 5, 4, 5, 5, 2, 3, 5, 2, 8, 5, 5, 5, 5, 3, 4, 3, 5, 5, 7, 5, 5, -4,
    6, 6, 6, 6, 5, 5, 6, 6, 2, 2, 5, 5, 7, 6, 6, 5, 6, 6, 5, 5, 6, 6, -8,
    6, 5, 6, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 8, 7, 5, 8, 7, 6, 4, 3, 3, -4,
    7, 3, 4, 7, 7, 3, 5, 3, 5, 3, 3, 3, 3, 2, 4, 3, 7, 3, 7, 3, 4, -3};
const int kWidths2[CR_TEXT_ORDER_LENGTH] = {
    19, 19, 19, 20, 19, 13, 19, 18, 7, 9, 17, 8, 29, -19,
    17, 17, 17, 11, 14, 11, 17, 16, 22, 16, 16, 14, 18, 19, -19,
    21, 17, 16, 21, 20, 8, 8, 18, 15, 23, 20, 21, 16, -21,
    19, 17, 16, 20, 18, 27, 18, 16, 18, 17, 17, 17, 17, -17,
    17, 17, 17, 17, 17, 11, 27, 23, 17, 26, 23, 21, -13,
    11, 11, 13, 23, 10, 13, 23, 23, 11, 17, 11, 17, 9, 9, 9, 9, 7, 12, -9,
    23, 9, 23, 9, 14, -9};

struct Glyph {
  float width;  // in texture units
  float left, top;
};

struct TextState {
  int index[256];  // position in the order, -1 none
  Glyph glyphs[CR_TEXT_FONTS][CR_TEXT_ORDER_LENGTH] = {};
  TextureSlot textures[CR_TEXT_FONTS] = {-1, -1, -1};
  int font = 0;
  uint32_t colour = 0xFFFFFFFFu;
  int charWidth = 8;
  int lineHeight = 12;
  int spacing = 0;

  TextState() {
    for (int& i : index) i = -1;
  }
};

// Built on first use, so the setters work before crTextInit, which leaves font, colour and size
// alone.
TextState& X() {
  static TextState s;
  return s;
}

const int kDefaultWidth[CR_TEXT_FONTS] = {8, 10, 33};
const int kDefaultHeight[CR_TEXT_FONTS] = {12, 10, 33};
const int kTextureSize[CR_TEXT_FONTS] = {128, 128, 256};

// Lays the glyphs out from left to right; a negative width still places its glyph, then starts the
// next row. In font 1, 'z' is -4 and ends the first row, so 'A' begins at the left edge, 10/128
// further down.
void BuildTable(int font, const int* widths) {
  const float size = float(kTextureSize[font]);
  const float row = float(kDefaultHeight[font]) / size;
  float left = 0.00005f, top = 0.00005f;
  for (int i = 0; i < CR_TEXT_ORDER_LENGTH; ++i) {
    const int w = widths[i] < 0 ? -widths[i] : widths[i];
    Glyph& g = X().glyphs[font][i];
    g.width = float(w) / size;
    g.left = left;
    g.top = top;
    left += g.width;
    if (widths[i] < 0) {
      left = 0.00005f;
      top += row;
    }
  }
}

// The mask keeps negative char values inside the table. A character missing from the order gives
// -1.
int IndexOf(int ch) { return X().index[ch & 0xFF]; }

// Anything that is not a hex digit counts as 0, so {12x456} sets the colour 120456.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Returns screen pixels. The factor is texture size over row height, 128/10 or 256/33, so
// charWidth 10 in font 1 draws an 8-texel 'm' 10 * 12.8 * 8/128 = 8 pixels wide. Unknown
// characters are charWidth wide in font 0 and 0 wide in the others.
float TexelWidth(int font, int ch) {
  const int i = IndexOf(ch);
  const TextState& s = X();
  if (font == 0) return float(s.charWidth);
  if (i < 0) return 0.0f;
  const float per = font == 1 ? 12.8f : 7.757576f;
  return float(s.charWidth) * per * s.glyphs[font][i].width;
}

void DrawGlyph(float x, float y, float w, float h, int ch, uint32_t colour) {
  TextState& s = X();
  const int i = IndexOf(ch);
  float l, t, r, b;
  // Font 0 has 16 cells to a row, each 1/16 wide and 12/128 = 3/32 high. 'A' is cell 26, so column
  // 10 of row 1. An unknown character shows cell 0 here, while the other fonts draw nothing.
  if (s.font == 0) {
    const int cell = i < 0 ? 0 : i;
    l = float(cell % 16) / 16.0f;
    t = float(cell / 16) * 3.0f / 32.0f;
    r = l + 1.0f / 16.0f;
    b = t + 3.0f / 32.0f;
  } else {
    if (i < 0) return;
    const Glyph& g = s.glyphs[s.font][i];
    l = g.left;
    t = g.top;
    r = l + g.width;
    b = t + (s.font == 1 ? 10.0f / 128.0f : 33.0f / 256.0f);
  }
  Device* dev = crGetDevice();
  if (!dev) return;
  crTBind(s.textures[s.font], 0);
  const ScreenVertex v[4] = {{x, y, 0.5f, 0.5f, colour, 0, l, t},
                             {x + w, y, 0.5f, 0.5f, colour, 0, r, t},
                             {x + w, y + h, 0.5f, 0.5f, colour, 0, r, b},
                             {x, y + h, 0.5f, 0.5f, colour, 0, l, b}};
  // One draw call for each character. Blending and stage states are not set here, so the caller's
  // apply.
  dev->DrawPrimitive(prim::TriangleFan, fvf::ScreenVertex, v, 4, 0);
}

}  // namespace

void crTextInit() {
  TextState& s = X();
  for (int& i : s.index) i = -1;
  for (int i = 0; i < CR_TEXT_ORDER_LENGTH; ++i) s.index[uint8_t(crTextOrder[i])] = i;
  BuildTable(1, kWidths1);
  BuildTable(2, kWidths2);
}

int crTextLoadFont(int font, const char* path) {
  if (font < 0 || font >= CR_TEXT_FONTS) return -1;
  X().textures[font] = crTGet(path, "", CR_TGROUP_PERMANENT);
  return 0;
}

// Returns the previous font so that a caller can restore it; an invalid number just queries. The
// size is not adapted, so crTextSetSize with negative values should follow the selection, not
// precede it.
int crTextSelectFont(int font) {
  const int previous = X().font;
  if (font >= 0 && font < CR_TEXT_FONTS) X().font = font;
  return previous;
}

void crTextSetColor(uint32_t argb) { X().colour = argb; }

void crTextSetSize(int charWidth, int lineHeight, int spacing) {
  TextState& s = X();
  // The height is settled first because a negative width is derived from it: font 0 at height 24
  // gives 8/12 * 24 = 16.
  if (lineHeight < 0) lineHeight = kDefaultHeight[s.font];
  if (charWidth < 0)
    charWidth = int(float(kDefaultWidth[s.font]) / float(kDefaultHeight[s.font]) * float(lineHeight));
  s.charWidth = charWidth;
  s.lineHeight = lineHeight;
  s.spacing = spacing;
}

// Drops the fraction, so crTextDraw advances by whole pixels, while crTextLineWidth adds unrounded
// widths.
int crTextCharWidth(int ch) { return int(TexelWidth(X().font, ch)); }

void crTextDraw(int x, int y, const char* text, int length) {
  if (!text) return;
  TextState& s = X();
  const int n = length < 0 ? int(std::strlen(text)) : length;
  uint32_t colour = s.colour;
  const int x0 = x;
  for (int i = 0; i < n;) {
    const char ch = text[i];
    if (ch == '\n') {
      x = x0;
      y += s.lineHeight;
      ++i;
      continue;
    }
    // "{{" draws one brace, "{RRGGBB}" changes the colour, "{}" restores it, and a brace that fits
    // none of these is skipped. The bounds checks keep a code cut off by the length from being
    // read past the end.
    if (ch == '{') {
      if (i + 1 < n && text[i + 1] == '{') {
        const int w = crTextCharWidth('{');
        DrawGlyph(float(x), float(y), float(w), float(s.lineHeight), '{', colour);
        x += w + s.spacing;
        i += 2;
      } else if (i + 7 < n && text[i + 7] == '}') {
        uint32_t rgb = 0;
        for (int j = 1; j <= 6; ++j) rgb = rgb << 4 | uint32_t(HexDigit(text[i + j]));
        // Alpha stays that of crTextSetColor, so a colour code cannot change the transparency.
        colour = (s.colour & 0xFF000000u) | rgb;
        i += 8;
      } else if (i + 1 < n && text[i + 1] == '}') {
        colour = s.colour;
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    const int w = crTextCharWidth(uint8_t(ch));
    // Signed: codes 128 to 255 only advance, like spaces.
    if (static_cast<signed char>(ch) >= '!')
      DrawGlyph(float(x), float(y), float(w), float(s.lineHeight), uint8_t(ch), colour);
    x += w + s.spacing;
    ++i;
  }
}

float crTextLineWidth(const char* text, int length) {
  TextState& s = X();
  float sum = 0.0f;
  bool any = false;
  for (int i = 0; i < length;) {
    const char ch = text[i];
    if (ch == '{') {
      if (i + 1 < length && text[i + 1] == '{') {
        sum += float(s.spacing) + TexelWidth(s.font, '{');
        any = true;
        i += 2;
      } else if (i + 7 < length && text[i + 7] == '}') {
        i += 8;
      } else if (i + 1 < length && text[i + 1] == '}') {
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    sum += float(s.spacing) + TexelWidth(s.font, uint8_t(ch));
    any = true;
    ++i;
  }
  // Spacing counts between characters but not after the last: three 8-pixel characters with
  // spacing 2 give 30 - 2 = 28.
  if (any) sum -= float(s.spacing);
  return sum;
}

// A trailing line feed opens another line, so "a\n" is two lines high; null and empty text are one
// line high.
int crTextHeight(const char* text) {
  int lines = 1;
  if (text)
    for (const char* p = text; *p; ++p)
      if (*p == '\n') ++lines;
  return X().lineHeight * lines;
}

int crTextWidth(const char* text) {
  if (!text || !text[0]) return 0;
  float widest = 0.0f;
  const char* line = text;
  for (;;) {
    const char* end = std::strchr(line, '\n');
    const int len = end ? int(end - line) : int(std::strlen(line));
    const float w = crTextLineWidth(line, len);
    if (w > widest) widest = w;
    if (!end) break;
    line = end + 1;
  }
  return int(widest);
}

const int* crTextWidthTable(int font) {
  return font == 1 ? kWidths1 : font == 2 ? kWidths2 : nullptr;
}

int crTextTextureSize(int font) { return font >= 0 && font < CR_TEXT_FONTS ? kTextureSize[font] : 0; }

int crTextRowHeight(int font) { return font >= 0 && font < CR_TEXT_FONTS ? kDefaultHeight[font] : 0; }

TextureSlot crTextFontTexture(int font) {
  return font >= 0 && font < CR_TEXT_FONTS ? X().textures[font] : -1;
}
