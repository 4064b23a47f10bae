// STUB: replaced by the texture table, format choice and built-in text of the texture work.
#include "render/CrTexture.h"

namespace {
d3d7::Surface** Table() {
  static d3d7::Surface* table[CR_TEXTURE_SLOTS] = {};
  return table;
}
}  // namespace

d3d7::Surface* crTGetSurface(TextureSlot slot) {
  if (slot < 0 || slot >= CR_TEXTURE_SLOTS) return nullptr;
  return Table()[slot];
}

void crTSetSurface(TextureSlot slot, d3d7::Surface* surface) {
  if (slot < 0 || slot >= CR_TEXTURE_SLOTS) return;
  d3d7::Surface*& entry = Table()[slot];
  if (surface) surface->AddRef();
  if (entry) entry->Release();
  entry = surface;
}

void crTFreeAll() {
  for (int i = 0; i < CR_TEXTURE_SLOTS; ++i) crTSetSurface(i, nullptr);
}

void crTInitFormats() { crTFreeAll(); }

void crTextInit() {}
