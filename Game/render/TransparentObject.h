#pragma once
// Meshes that blend with what lies behind them, queued during the object passes and drawn after
// everything opaque, farthest first. An entry carries a mesh with its world matrix, or names an
// owner object that draws itself.
#include <cstdint>

#include "render/CrFrame.h"
#include "services/Matrix4.h"
#include "services/Vec3.h"

class ConstMesh;
class Entity;
struct MeshMaterial;

// flags
constexpr uint32_t TRANSP_SCROLL = 1u << 0;
constexpr uint32_t TRANSP_TRI_SHIFT = 1;    // bits 1-2: triangle mode
constexpr uint32_t TRANSP_LEVEL_SHIFT = 3;  // bits 3-10: alpha, or brightness of additive materials
constexpr uint32_t TRANSP_FOG_SHIFT = 11;   // bits 11-18: the specular alpha (fog value)
// Triangle modes: none, each triangle twice, as stored, reversed winding.
enum { TRANSP_TRI_NONE = 0, TRANSP_TRI_BOTH = 1, TRANSP_TRI_STORED = 2, TRANSP_TRI_REVERSED = 3 };

struct TransparentObject {
  uint32_t flags;
  Matrix4 world;
  float unused0[12];
  float offset[2];  // u, v added when flags bit 0 is set
  float unused1[2];
  const ConstMesh* mesh;
  const MeshMaterial* material;
  const uint32_t* colours;  // 0x00RRGGBB per mesh vertex, or null for white
  Vec3 camera;              // camera position minus the object position
  TextureSlot texture;      // -1: the material's
  Entity* owner;            // draws the entry itself when set
  float distance;           // squared distance from the camera

  int triangle_mode() const { return int((flags >> TRANSP_TRI_SHIFT) & 3); }
  uint32_t level() const { return (flags >> TRANSP_LEVEL_SHIFT) & 0xFF; }
  uint32_t fog() const { return (flags >> TRANSP_FOG_SHIFT) & 0xFF; }
};

// The new entry; valid only until the next call. Fields the caller does not fill keep old
// contents.
TransparentObject* AddTransparentObject();
void ClearTransparentObjects();
void DrawTransparentObjects();
int GetTransparentObjectCount();
// The entry of list position i (in queueing order), null outside the list.
TransparentObject* GetTransparentObject(int i);
// The queueing positions in drawing order, after DrawTransparentObjects sorted them.
const int* GetTransparentObjectOrder();

// The diffuse and specular colours of vertex i of an entry, as DrawTransparentObjects writes them.
void TransparentVertexColours(const TransparentObject* t, int i, uint32_t* diffuse, uint32_t* specular);
