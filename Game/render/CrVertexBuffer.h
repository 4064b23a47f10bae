#pragma once
// Vertex buffer slots, batches written through crVertexPtr / crIndexPtr, and the deferred
// transparent batches drawn far to near at the end of the frame.
#include <cstdint>

#include "render/CrFrame.h"
#include "services/Vec3.h"

// Vertex format 0x1C2.
struct StdVertex {
  float x, y, z;
  uint32_t diffuse;
  uint32_t specular;  // alpha byte: fog factor
  float u, v;
};
static_assert(sizeof(StdVertex) == 28);

// Vertex format 0x242.
struct TerrainVertex {
  float x, y, z;
  uint32_t diffuse;
  float u1, v1, u2, v2;
};
static_assert(sizeof(TerrainVertex) == 32);

enum {
  CR_VB_SLOTS = 8,
  // Indices of one indexed batch: a full 3000-vertex buffer writes up to 1.5 per vertex.
  CR_INDEX_CAPACITY = 8192
};

// Write pointers of the open batch.
extern uint8_t* crVertexPtr;
extern uint16_t* crIndexPtr;

uint32_t crFvfVertexSize(uint32_t fvf);
void crSetVertexBufferSize(int count);
int crGetVertexBufferSize();
int crCreateVertexBuffer(uint32_t fvf, int count);
void crFreeVertexBuffer(int slot);
int crSelectVertexBuffer(int slot);
int crGetVertexBuffer();
// Capacity and used count of a held slot; -1 for a free or invalid slot.
int crGetVertexBufferCapacity(int slot);
int crGetVertexBufferUsed(int slot);

void crBeginPrimitive(int count, uint32_t type);
void crBeginIndexedPrimitive(int count, uint32_t type);
void crVertexPos(const Vec3* p);
void crUnlockBatch();
void crDrawBatch(uint32_t type, int first, int count);
void crEndPrimitive(bool jitter);
void crSetJitter(float pixels);

void crBeginDeferred(uint32_t srcBlend, uint32_t destBlend, uint32_t type, TextureSlot texture,
                     uint32_t cullMode);
void crEndDeferred();
void crQueueDeferredEntry(int kind, TextureSlot texture, uint32_t srcBlend, uint32_t destBlend,
                          uint32_t cullMode);
int crFlushDeferred();
void crResetDeferred();
void crFreeDeferred();
int crGetDeferredCount();
// Bytes a deferred batch may write after crBeginDeferred.
int crGetDeferredRoom();

// Vertices and triangles drawn since the last crEndFrame.
int crGetFrameVertices();
int crGetFrameTriangles();
void crResetFrameCounters();

// Marks every held buffer for discard at its next lock (crBeginFrame).
void crDiscardVertexBuffers();
// Releases and recreates every held buffer in its slot (device loss).
void crRecreateVertexBuffers();
