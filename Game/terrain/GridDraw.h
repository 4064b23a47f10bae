#pragma once
// Small helpers that the terrain's drawing passes share.
#include <cstdint>
#include <cstring>

#include "platform/d3d7/D3d7Types.h"
#include "render/CrVertexBuffer.h"

namespace griddraw {

inline void PutVertex(float x, float y, float z, uint32_t diffuse, uint32_t specular, float u, float v) {
  StdVertex out = {x, y, z, diffuse, specular, u, v};
  std::memcpy(crVertexPtr, &out, sizeof out);
  crVertexPtr += sizeof out;
}

inline void PutIndex(int i) { *crIndexPtr++ = static_cast<uint16_t>(i); }

// The world matrix back to identity.
void WorldIdentity();
// Minification, magnification and mip filter of stage 0.
void Filters(uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter);
// Address mode of stage 0 in u and v.
void Address(uint32_t mode);
// Vertices one batch of the selected vertex buffer holds.
int BatchRoom();
// White text of font 3 in 2D just below the mouse cursor.
void CursorLabel(const char* text);
// The sine table at trunc(angle x 1024 / 2 pi) AND 1023.
float TableSin(float angle);

}  // namespace griddraw
