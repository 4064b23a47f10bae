#pragma once
// STUB: the texture cache (crTGet, crTGetBumpmap), the texture table's kind field and the
// renderer's detail-texture capability flag arrive with the texture work; these stand in until
// then. Delete this file and TextureCacheStub.cpp when the real ones land, and include theirs.
#include <cstdint>

#include "render/CrFrame.h"

enum : uint32_t { CR_TGROUP_MISSION = 1u, CR_TGROUP_PERMANENT = 0x80000000u };

TextureSlot crTGet(const char* dir, const char* name, uint32_t flags);
TextureSlot crTGetBumpmap(const char* dir, const char* name, uint32_t flags, int type, float scale);
// The kind of the slot's texture (0 opaque, 1 alpha only, 2 colour with alpha, ...); -1 for none.
int crTGetKind(TextureSlot slot);
// Set at start-up when detail-texture mode 2 (environment bump) stays selected.
extern int crDetailBumpCapable;
