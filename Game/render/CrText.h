#pragma once
// The built-in screen text: three fixed fonts whose glyph layout is compiled in, drawn glyph by
// glyph as pre-transformed quads (no 2D mode, no vertex buffer). Font 0 is a grid of 8 x 12
// cells in a 128-texel texture, fonts 1 and 2 are proportional rows of 10 texels in a 128-texel
// texture and of 33 texels in a 256-texel texture.
#include <cstdint>

#include "render/CrFrame.h"

// Vertex format 0x1C4.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 32);

enum { CR_TEXT_FONTS = 3, CR_TEXT_ORDER_LENGTH = 95 };

// The character order: the first 94 are the cells of font 0; fonts 1 and 2 add a space.
extern const char crTextOrder[];

void crTextInit();
int crTextLoadFont(int font, const char* path);
int crTextSelectFont(int font);
void crTextSetColor(uint32_t argb);
void crTextSetSize(int charWidth, int lineHeight, int spacing);
void crTextDraw(int x, int y, const char* text, int length);
int crTextCharWidth(int ch);
int crTextHeight(const char* text);
int crTextWidth(const char* text);
float crTextLineWidth(const char* text, int length);

// The glyph widths of font 1 or 2 in texels, one per character of the order; negative for the
// last glyph of a texture row. The font textures are made to match them.
const int* crTextWidthTable(int font);
// Texture size of a font and its row (cell) height in texels.
int crTextTextureSize(int font);
int crTextRowHeight(int font);
TextureSlot crTextFontTexture(int font);
