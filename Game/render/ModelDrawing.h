#pragma once
// Direct drawing of a ConstAnim node by node, lit on the processor: the blended style (one
// colour per triangle, depth-sorted deferred batches) and the per-vertex style (a caller's
// colour function, drawn at once).
#include <cstdint>

#include "render/MeshMaterial.h"
#include "services/Quat.h"
#include "services/Vec3.h"

class ConstAnim;

// Colours one vertex: light is the light direction in the node's model space, unit length.
using VertexColourFn = void (*)(const MeshVertex* vertex, const Vec3* light, void* context,
                                uint32_t* colour, uint32_t* second);

enum : uint32_t { DRAW_UNTEXTURED = 0x80000000u };
// Vertices of one blended batch: 64 KB of StdVertex, whole triangles.
enum { DRAW_BLENDED_BATCH = 2340 };

void DrawConstAnimAt(const ConstAnim* anim, int frame, const Vec3* position,
                     const Quat* orientation, int alpha);
void DrawConstAnimBlended(const ConstAnim* anim, int node, bool mirrored, int frame, uint32_t alpha);
void DrawConstAnim(const ConstAnim* anim, int frame, const Vec3* light, VertexColourFn colour,
                   void* context, uint32_t flags);
void DrawConstAnimNode(const ConstAnim* anim, int node, bool mirrored, int frame, const Vec3* light,
                       VertexColourFn colour, void* context, uint32_t flags);

// The flat colour of one triangle of the blended style: d is the model-space sun direction dot
// the first corner's normal; ambient and diffuse are the material's colours.
uint32_t BlendedTriangleColour(float d, uint32_t ambient, uint32_t diffuse);
// The fade value of an object at distance d from the camera.
int DistanceFade(float d);
// The world direction in the current matrix's model space (not normalised).
Vec3 ToModelSpace(const Vec3* world);
