#pragma once
// Drawing steps the widgets share: every corner goes half a pixel up and left so that a widget's
// integer rectangle covers exactly its pixels.
#include <cstdint>

#include "gui/GuiWidget.h"

// A bevelled box over the screen rectangle; the face is inset by the thickness.
void GuiDrawBevel(int left, int top, int right, int bottom, int thickness, uint32_t face, uint32_t light,
                  uint32_t shade);
// The whole texture on one quad in the colour (white shows it as it is); -1 untextured.
void GuiDrawQuad(int left, int top, int right, int bottom, TextureSlot texture, uint32_t argb);
// The same with the texture co-ordinates of the top-left and bottom-right corners (beyond 1 the
// texture repeats).
void GuiDrawQuadUV(int left, int top, int right, int bottom, TextureSlot texture, uint32_t argb, float u0, float v0,
                   float u1, float v1);
// In texels; 0 for an empty or unknown slot.
int GuiTextureWidth(TextureSlot slot);
int GuiTextureHeight(TextureSlot slot);

// One white quad in the bound texture over (x0, y0) .. (x1, y1), corners half a pixel up and left.
// Turned, u runs along y (u0 at y1, u1 at y0) and v along x; otherwise u along x and v along y.
void DrawFramePiece(float x0, float x1, float y0, float y1, float u0, float u1, float v0, float v1, bool turned);
// The 8-pixel "gamemap" frame around the inside of the rectangle: the texture's left half is the
// edge (outside to inside, repeating every 64 pixels along), its top-right quarter the corner.
// separatorTop >= 0 adds a band drawn like the bottom edge from there down 8 pixels.
void GuiDrawGamemapFrame(TextureSlot texture, int left, int top, int right, int bottom, int separatorTop = -1);

// An RGB colour with each channel times the factor, rounded and held to 255, opaque; black for a
// factor of 0 or less.
uint32_t ScaleRgb(uint32_t rgb, float factor);
