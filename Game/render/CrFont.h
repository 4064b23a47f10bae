#pragma once
// The 16 font slots, the text state and the drawing and measuring of texts with inline markup:
// {b} bold (slot 4), {g} icons (slot 2), {l} menu (slot 0), {n} normal (slot 3), {p} the font
// selected at the call, {RRGGBB} a colour with the text colour's alpha, {} the text colour,
// {qNN} glyph NN, {sXXYY} x and y scale in tenths, {xNN} / {yNN} one scale, {m} / {t} the next
// 24- / 48-pixel tab stop, {{ a brace. The drawing expects 2D mode and the caller's blending.
#include <cstdint>

class CharCache;

enum { CR_FONT_SLOTS = 16 };

void crFontResetSlots();
int crFontCreate(int slot, const char* dir, const char* name, int pageLimit, int pageSize);
int crFontFreeAll();
int crFontSelect(int slot);
int crFontSetColor(uint32_t argb);
int crFontSetScale(float xScale, float yScale, float spacing);
int crFontSetShadow(uint32_t argb, int dx, int dy);
int crFontPrint(int x, int y, const char* text, int length);
int crFontPrintShadow(int x, int y, const char* text, int length);
int crFontPrintF(float x, float y, const char* text, int length);
float crFontTextWidth(const char* text);
float crFontTextHeight(const char* text);
// One line of length characters (-1: up to the end or a newline is not special here).
float crFontLineWidth(const char* text, int length);
int crFontPreload(int firstCode, int count);

// The font in a slot (null when empty or out of range) and the selected slot (-1 none).
CharCache* crFontGet(int slot);
int crFontSelected();
