#pragma once
// The records of a mesh file: vertex, triangle and the one material every triangle uses.
#include <cstdint>

#include "render/CrFrame.h"

// The same 32-byte layout in memory and in the file. Model units, z up.
struct MeshVertex {
  float x, y, z;
  float u, v;
  float nx, ny, nz;
};
static_assert(sizeof(MeshVertex) == 32);

// Corners 0, 1, 2 in drawing order; flags are kept and written back, nothing draws by them.
struct MeshTriangle {
  uint32_t index[3];
  uint32_t flags;
};
static_assert(sizeof(MeshTriangle) == 16);

enum {
  MESH_NAME_SIZE = 16,
  // Blend pairs of MeshMaterial::src_blend / dst_blend.
  MESH_BLEND_MAIN = 0,
  MESH_BLEND_SECOND = 1,
  MESH_BLEND_THIRD = 2,
  // animation_flags
  MESH_ANIM_FADE = 1,
  MESH_ANIM_SCROLL = 2,
};

struct MeshMaterial {
  uint32_t diffuse = 0xFF808080u;
  uint32_t ambient = 0xFF808080u;  // alpha byte: opacity
  char base_name[MESH_NAME_SIZE] = {};
  char env_name[MESH_NAME_SIZE] = {};
  char detail_name[MESH_NAME_SIZE] = {};
  uint8_t env_param = 0;
  uint8_t detail_tiling = 0;
  uint8_t reserved = 128;
  TextureSlot base_texture = -1;
  TextureSlot env_texture = -1;
  TextureSlot detail_texture = -1;
  uint8_t two_sided = 0;
  // Main, second and third pair; only the main pair is read by drawing.
  uint8_t src_blend[3] = {2, 5, 9};
  uint8_t dst_blend[3] = {1, 6, 3};
  uint32_t animation_flags = 0;
  // Seconds: period, visible-from, fade-in end, fade-out start, visible-until.
  float fade[5] = {};
  // u speed, v speed, u wrap, v wrap.
  float scroll[4] = {};

  // Source one with destination zero.
  bool is_opaque() const { return src_blend[0] == 2 && dst_blend[0] == 1; }
};

// Copies at most 15 characters of text into a zero-filled name field.
void MeshSetName(char* field, const char* text);
