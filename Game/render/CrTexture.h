#pragma once
// The texture table: 2048 slots, the pixel formats of the selected device, texture creation,
// upload with box-filtered mip levels, single pixels, freeing by group and memory statistics.
#include <cstdint>
#include <string>

#include "platform/d3d7/D3d7.h"
#include "render/CrFrame.h"

enum { CR_TEXTURE_SLOTS = 2048 };

// Group flags of the callers.
constexpr uint32_t CR_TGROUP_MISSION = 1;
constexpr uint32_t CR_TGROUP_PERMANENT = 0x80000000u;

// Kinds: 0 opaque, 1 any alpha, 2 colour with alpha, 3 du/dv bump, 4 render target; plus
// CR_TKIND_CUBE for six faces.
enum { CR_TKIND_OPAQUE = 0, CR_TKIND_ALPHA = 1, CR_TKIND_RGBA = 2, CR_TKIND_BUMP = 3,
       CR_TKIND_TARGET = 4, CR_TKIND_CUBE = 0x100 };

struct TextureFormat {
  int bytesPerPixel;
  // An 8-bit channel value shifted left by this (right when negative) and masked lands in the
  // channel.
  int redShift, greenShift, blueShift, alphaShift;
  d3d7::PixelFormat format;
};

struct TextureEntry {
  TextureFormat format;
  std::string directory;
  std::string name;
  int width, height;  // top level (one face of a cube)
  int kind;
  uint32_t group;
  uint32_t stage;
  int memory;  // bytes over all levels
  d3d7::Surface* surface;
  // Set by code that locks the surface itself, for crTPutPixel.
  uint8_t* lockedPixels;
  int pitch;
  int mipCount;
};

// Source depth forced on every creation (-1 none).
extern int crTDepth;
// Set at start-up exactly when detail-texture mode 2 (environment bump) stays selected.
extern bool crDetailTextureCaps;
// Halvings applied to every image before upload (-1 none).
extern int crTSizeShift;
// Upper bound of the mip count (0 or -1 none).
extern int crTMaxMipLevels;
// New textures of crTGet are preloaded into video memory while set.
extern int crTPreload;

void crTInitFormats();
int crTGetFormatCount();
const TextureFormat* crTGetFormat(int index);
// The shift of a channel mask as the formats store it.
int crTChannelShift(uint32_t mask);

TextureSlot crTCreate(int width, int height, int bpp, uint32_t group, int kind, uint32_t stage,
                      int dynamic, TextureSlot slot);
int crTUpload(TextureSlot slot, const uint32_t* image);
int crTWriteLevel(TextureSlot slot, const uint32_t* image, int level, int face);
int crTPutPixel(TextureSlot slot, int x, int y, int r, int g, int b, int a);
// Locks a slot's top level for crTPutPixel: 0, or -1 a bad index, -2 an empty slot, -3 the
// surface refused the lock. crTUnlock uploads what was written.
int crTLock(TextureSlot slot);
int crTUnlock(TextureSlot slot);
int crTFree(TextureSlot slot);
int crTFreeGroup(uint32_t mask);
void crTFreeAll();

// The entry of a used slot, else null.
TextureEntry* crTGetEntry(TextureSlot slot);
// The texture surface of a slot, or null for a slot outside 0..2047 or an empty slot.
d3d7::Surface* crTGetSurface(TextureSlot slot);
// Puts a bare surface into a free slot (tests of binding); null frees the slot.
void crTSetSurface(TextureSlot slot, d3d7::Surface* surface);

struct CrTextureStats {
  int memory, highestMemory, count, highestCount;
};
CrTextureStats crTGetStats();

// Packs 8-bit channels into a texel of the format (1 to 4 bytes in the low bits).
uint32_t crTPackTexel(const TextureFormat& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// Stores the low bytesPerPixel bytes of a packed texel.
void crTStoreTexel(uint8_t* at, int bytesPerPixel, uint32_t texel);

void crTextInit();
