#pragma once
// Frames, the render-state and texture-stage caches, texture binding, state presets, viewport,
// clear colour, clip planes, state blocks and the distance fade table.
#include <cstdint>

using TextureSlot = int;

// Set while the surfaces may be drawn into; cleared by device errors and deactivation.
extern int crSurfacesValid;
// Set when the next crBeginFrame must test the device and restore its surfaces.
extern int crDeviceLost;
// Distance fade table: entry i = (1 - (i / 256)^power) x 255.
extern uint8_t crFadeTable[256];

int crBeginFrame();
int crEndFrame(bool present);
int crPresentWindowed();
int crGetFps();
float crGetFpsExact();
void crSetClearColor(uint32_t argb);
int crSetViewport(int x, int y, int width, int height);
void crGetViewport(int* x, int* y, int* width, int* height);

void crSetRenderState(uint32_t state, uint32_t value);
void crSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
bool crTBind(TextureSlot slot, int stage);
// The slot last requested for a stage (-1 at first).
TextureSlot crTBound(int stage);
void crSetRenderMode(int preset);

void crSetTexAddress(uint32_t u, uint32_t v, uint32_t stage);
void crSetBlend(uint32_t source, uint32_t destination);
void crSetAlphaTest(uint32_t function, uint32_t reference);
void crSetColorOp(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t stage);
void crSetAlphaOp(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t stage);

void crShowTextureStats(int on);
const char* crGetStatsText();
int crSetClipPlane(int index, float a, float b, float c, float d);
int crEnableClipPlanes(uint32_t mask);
void crBuildFogTable(float power);

int crCreateStateBlock();
int crApplyStateBlock(int index);
int crDeleteStateBlock(int index);

// Milliseconds of the frame clock. Tests replace it to drive the frame-rate window.
using CrTickSource = uint32_t (*)();
void crSetTickSource(CrTickSource source);  // null = the real clock
