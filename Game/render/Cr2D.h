#pragma once
// Small drawing services over the batch layer: filled rectangles, outlines and bevelled frames;
// the camera-aware particle quads; back-buffer pixel access; render-to-texture; a few
// geometric and colour helpers.
#include <cstdint>

#include "platform/d3d7/D3d7.h"
#include "render/CrFrame.h"
#include "services/Vec3.h"

// The z of 2D primitives and text.
extern float cr2DDepth;
// View distance in world units and 256 / view distance, for the distance fade table.
extern float crFadeRange;
extern float crFadeScale;

void crFillRect(float left, float right, float top, float bottom, uint32_t argb);
// An outline opened in the top edge between left + gap and right - gap; a negative gap closes it.
void crDrawRectOutline(float left, float right, float top, float bottom, uint32_t argb, float gap);
void crDrawBorder(float left, float right, float top, float bottom, float thickness,
                  uint32_t face, uint32_t light, uint32_t shade);

void crDrawQuadAcross(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                      const Vec3* dir, uint32_t srcBlend, uint32_t destBlend);
void crDrawQuadAlong(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                     const Vec3* dir, uint32_t srcBlend, uint32_t destBlend);
void crDrawQuadAlongScreen(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                           const Vec3* dir, uint32_t srcBlend, uint32_t destBlend);
void crDrawQuadUpright(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                       uint32_t srcBlend, uint32_t destBlend);
void crDrawQuadFacing(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                      float angle, uint32_t srcBlend, uint32_t destBlend);
// The colour a particle quad at pos is drawn with, or 0 when it is not drawn (faded out).
uint32_t crFadeQuadColor(const Vec3* pos, uint32_t argb, uint32_t srcBlend);

int crLockScreen();
// (255, 0, 0) while not locked; (0, 0, 0) outside the screen.
void crGetScreenPixel(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b);
// colour: 0x00RRGGBB.
void crPutScreenPixel(int x, int y, uint32_t colour);
int crUnlockScreen();

d3d7::Surface* crCreateRenderDepth(int width, int height);
bool crTAttachSurface(TextureSlot slot, d3d7::Surface* surface);
bool crTDetachSurface(TextureSlot slot, d3d7::Surface* surface);
bool crSetRenderTexture(TextureSlot slot);

int crRaySphereHit(const Vec3* centre, float radius, const Vec3* origin, const Vec3* dir,
                   float* t);
int crRaySphereSpan(const Vec3* centre, float radius, const Vec3* origin, const Vec3* dir,
                    float* tNear, float* tFar);
void crColorAddScaled(uint32_t out[3], const uint32_t base[3], const uint32_t add[3],
                      float factor);
void crVec3Scale(Vec3* out, float s, const Vec3* v);
float crRandomFloat();
void crRandWarmUp();
