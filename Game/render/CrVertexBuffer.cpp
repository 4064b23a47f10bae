// Vertex buffer slots and batches. One buffer serves every batch of a frame: a batch appends
// behind the vertices of earlier batches under a no-overwrite lock, and the buffer is discarded
// only when a batch no longer fits or a new frame begins.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/CrRenderer.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "services/CLogManager.h"

using namespace d3d7;

uint8_t* crVertexPtr = nullptr;
uint16_t* crIndexPtr = nullptr;

namespace {

// One buffer and its fill state. The slot number is the handle callers keep. Vertices below used
// belong to batches already ended, and the next batch starts there unless the buffer is discarded
// first.
struct Slot {
  bool held = false;
  uint32_t fvf = 0;
  uint16_t capacity = 0;
  bool discard = false;
  uint16_t used = 0;
  VertexBuffer* buffer = nullptr;
};

struct Batches {
  Slot slots[CR_VB_SLOTS];
  int current = -1;
  uint32_t currentFvf = 0;
  uint32_t vertexSize = 0;
  int newBufferSize = 2000;

  // The open batch.
  Slot* slot = nullptr;
  uint32_t type = 0;
  uint8_t* start = nullptr;
  int count = 0;
  bool unlocked = false;
  // Writes go to the scratch buffer when the lock failed or the batch cannot fit: the caller
  // writes its vertices as usual and nothing is drawn.
  bool scratch = false;
  std::vector<uint8_t> scratchBytes;
  int room = 0;  // vertices the lock handed out

  uint16_t indices[CR_INDEX_CAPACITY] = {};
  uint16_t* indexStart = nullptr;
  // The identity list 0 to 31, which lets a small unindexed batch go through the indexed draw
  // call.
  uint16_t fixedList[32] = {};

  float jitterX = 0.0f, jitterY = 0.0f;
  int frameVertices = 0, frameTriangles = 0;

  Batches() {
    for (uint16_t i = 0; i < 32; ++i) fixedList[i] = i;
  }
};

Batches& B() {
  static Batches b;
  return b;
}

bool Held(int slot) { return slot >= 0 && slot < CR_VB_SLOTS && B().slots[slot].held; }

// A triangle list spends three vertices on each triangle; other types are counted as strips or
// fans, where each vertex after the second adds one. Six vertices give 2 or 4.
int TrianglesOf(uint32_t type, int count) {
  return type == prim::TriangleList ? count / 3 : count - 2;
}

HResult CreateBuffer(uint32_t fvf, int count, VertexBuffer** out) {
  CrRenderer& r = crR();
  if (!r.direct3D) return kErrNoDevice;
  VertexBufferDesc desc;
  desc.caps = vbcaps::WriteOnly;
  bool hwTnl = r.selectedDevice && (r.selectedDevice->desc.devCaps & devcaps::HwTransformAndLight);
  // Without hardware transform and lighting the processor reads the vertices, so the buffer is
  // kept in system memory.
  if (!hwTnl) desc.caps |= vbcaps::SystemMemory;
  desc.fvf = fvf;
  desc.numVertices = uint32_t(count);
  return r.direct3D->CreateVertexBuffer(desc, out, 0);
}

// Asks for at least one byte, even for zero vertices or an unset vertex size, so start is not null
// and the caller's null check on crVertexPtr still passes. The bytes grow as needed and are kept
// for later batches.
void UseScratch(int count) {
  Batches& b = B();
  size_t bytes = size_t(count > 0 ? count : 1) * (b.vertexSize ? b.vertexSize : 1);
  if (b.scratchBytes.size() < bytes) b.scratchBytes.resize(bytes);
  b.scratch = true;
  b.room = count;
  b.start = b.scratchBytes.data();
}

// Opens a batch in the selected slot and points crVertexPtr at its first free vertex. With no held
// slot selected it returns before touching start, so after a properly ended batch the later calls
// find start null and do nothing.
void OpenBatch(int count, uint32_t type) {
  Batches& b = B();
  crIndexPtr = nullptr;
  b.indexStart = nullptr;
  if (!Held(b.current)) return;
  Slot& s = b.slots[b.current];
  b.slot = &s;
  b.type = type;
  b.count = 0;
  b.unlocked = false;
  b.scratch = false;
  if (count < 0) count = 0;
  if (count > s.capacity) {
    LogGeneral("crBeginPrimitive: %d vertices do not fit a buffer of %d, batch skipped\n", count,
               int(s.capacity));
    UseScratch(count);
  } else {
    // With capacity 2000 and 1900 used, a batch of 200 needs 2100 and discards, while a batch of
    // 100 fills the buffer exactly and is still appended.
    bool discard = s.used + count > s.capacity || s.discard;
    uint32_t flags = lock::WriteOnly | lock::NoSysLock;
    flags |= discard ? lock::DiscardContents : lock::NoOverwrite;
    void* data = nullptr;
    uint32_t size = 0;
    HResult hr = s.buffer->Lock(flags, &data, &size);
    if (Failed(hr) || !data) {
      LogGeneral("crBeginPrimitive: vertex buffer lock failed (%s), batch skipped\n",
                 ErrorName(hr));
      UseScratch(count);
    } else {
      // The fill state is reset only after the lock succeeded, so a failed lock leaves a pending
      // discard for the next batch.
      if (discard) {
        s.used = 0;
        s.discard = false;
      }
      b.start = static_cast<uint8_t*>(data) + size_t(s.used) * b.vertexSize;
      // The room is the whole free tail, which may exceed the count the caller asked for.
      b.room = s.capacity - s.used;
    }
  }
  crVertexPtr = b.start;
}

// first is relative to the open batch. That works because used still marks the batch's start here;
// crEndPrimitive advances it after the last draw. Indices likewise count from the batch's first
// vertex.
void DrawPass(uint32_t type, int first, int count, bool allowFixedList) {
  Batches& b = B();
  Device* device = crR().device;
  crFlushMatrices();
  uint32_t startVertex = uint32_t(b.slot->used + first);
  if (b.indexStart) {
    long indexCount = crIndexPtr - b.indexStart;
    if (indexCount < 0 || indexCount > CR_INDEX_CAPACITY) {
      LogGeneral("crDrawBatch: %ld indices exceed the index array, draw skipped\n", indexCount);
      return;
    }
    if (device)
      device->DrawIndexedPrimitiveVB(type, b.slot->buffer, startVertex, uint32_t(count),
                                     b.indexStart, uint32_t(indexCount), 0);
    b.frameTriangles += TrianglesOf(type, int(indexCount));
  } else if (allowFixedList && count <= 32) {
    if (device)
      device->DrawIndexedPrimitiveVB(type, b.slot->buffer, startVertex, uint32_t(count),
                                     b.fixedList, uint32_t(count), 0);
    // A flat two, whatever the count; crCountDeferredBatch applies the same limit of 32.
    b.frameTriangles += 2;
  } else {
    if (device) device->DrawPrimitiveVB(type, b.slot->buffer, startVertex, uint32_t(count), 0);
    b.frameTriangles += TrianglesOf(type, count);
  }
}

// Draws the batch four times, shifted left, right, down and up. Elements 8 and 9 scale view z into
// clip x and y, so where clip w equals view z the shift is the same at every depth. Each pass
// works on a pushed copy, which keeps the offsets from adding up.
void DrawJittered(uint32_t type, int count) {
  Batches& b = B();
  const float offsets[4][2] = {{-b.jitterX, 0.0f}, {b.jitterX, 0.0f}, {0.0f, -b.jitterY},
                               {0.0f, b.jitterY}};
  crMatrixMode(CR_MATRIX_PROJECTION);
  uint16_t* indexEnd = crIndexPtr;
  for (const auto& o : offsets) {
    crPushMatrix();
    Matrix4 p = *crGetMatrix();
    p.m[8] = o[0];
    p.m[9] = o[1];
    crLoadMatrix(&p);
    crIndexPtr = indexEnd;  // every pass draws the same indices
    DrawPass(type, 0, count, false);
    crPopMatrix();
  }
  if (b.indexStart) crIndexPtr = b.indexStart;
}

}  // namespace

// Position takes 12 bytes, or 24 with a normal, each colour 4 and each texture coordinate pair 8.
// Format 0x1C2 gives 12 + 4 + 4 + 8 = 28, the size of StdVertex, and 0x242 gives 12 + 4 + 16 = 32.
uint32_t crFvfVertexSize(uint32_t fvf) {
  uint32_t size = (fvf & fvf::Normal) ? 24 : 12;
  if (fvf & fvf::Diffuse) size += 4;
  if (fvf & fvf::Specular) size += 4;
  size += 8 * ((fvf >> 8) & 0xF);
  return size;
}

void crSetVertexBufferSize(int count) { B().newBufferSize = count; }

int crGetVertexBufferSize() { return B().newBufferSize; }

// Returns the lowest free slot, -1 when all are held, or -2 for a bad count or a failed creation.
// The slot is filled only once the buffer exists, so a failure leaves it free.
int crCreateVertexBuffer(uint32_t fvf, int count) {
  Batches& b = B();
  int slot = -1;
  for (int i = 0; i < CR_VB_SLOTS; ++i) {
    if (!b.slots[i].held) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return -1;
  // The used count and capacity are 16-bit.
  if (count <= 0 || count > 0xFFFF) {
    LogGeneral("crCreateVertexBuffer: bad vertex count %d\n", count);
    return -2;
  }
  VertexBuffer* buffer = nullptr;
  if (Failed(CreateBuffer(fvf, count, &buffer)) || !buffer) return -2;
  Slot& s = b.slots[slot];
  s.held = true;
  s.fvf = fvf;
  s.capacity = uint16_t(count);
  s.discard = false;
  s.used = 0;
  s.buffer = buffer;
  return slot;
}

void crFreeVertexBuffer(int slot) {
  if (!Held(slot)) return;
  Slot& s = B().slots[slot];
  // Freeing the slot of the open batch abandons that batch: with start null, unlocking, drawing
  // and ending it do nothing.
  if (B().slot == &s) {
    B().slot = nullptr;
    B().start = nullptr;
    crVertexPtr = nullptr;
  }
  if (s.buffer) s.buffer->Release();
  s = Slot();
}

// Returns the vertex size in bytes, or 0 for a slot that is not held, which keeps the earlier
// selection. Don't select between begin and unlock: crUnlockBatch divides by the size set here.
int crSelectVertexBuffer(int slot) {
  Batches& b = B();
  if (!Held(slot)) return 0;
  b.current = slot;
  b.currentFvf = b.slots[slot].fvf;
  b.vertexSize = crFvfVertexSize(b.currentFvf);
  return int(b.vertexSize);
}

int crGetVertexBuffer() { return B().current; }

int crGetVertexBufferCapacity(int slot) { return Held(slot) ? B().slots[slot].capacity : -1; }

int crGetVertexBufferUsed(int slot) { return Held(slot) ? B().slots[slot].used : -1; }

void crBeginPrimitive(int count, uint32_t type) { OpenBatch(count, type); }

void crBeginIndexedPrimitive(int count, uint32_t type) {
  OpenBatch(count, type);
  // Set after OpenBatch, which clears both index pointers.
  crIndexPtr = B().indices;
  B().indexStart = B().indices;
}

void crVertexPos(const Vec3* p) {
  std::memcpy(crVertexPtr, &p->x, 12);
  crVertexPtr += 12;
}

// The vertex count comes from how far crVertexPtr moved, not from the count given at the start: 84
// bytes of 28-byte vertices make 3. A second call does nothing.
void crUnlockBatch() {
  Batches& b = B();
  if (!b.start || b.unlocked) return;
  if (!b.scratch) b.slot->buffer->Unlock();
  b.unlocked = true;
  long written = b.vertexSize ? long(crVertexPtr - b.start) / long(b.vertexSize) : 0;
  if (written < 0) written = 0;
  if (written > b.room) {
    LogGeneral("crUnlockBatch: %ld vertices written into room for %d, batch skipped\n", written,
               b.room);
    // Treated as scratch from here on, so the batch is neither drawn nor added to used.
    b.scratch = true;
    written = 0;
  }
  b.count = int(written);
  b.frameVertices += b.count;
}

void crDrawBatch(uint32_t type, int first, int count) {
  Batches& b = B();
  if (!b.start || !b.unlocked || b.count == 0 || b.scratch) return;
  DrawPass(type, first, count, true);
  // Rewound so that the caller can write fresh indices for another draw from the same vertices.
  if (b.indexStart) crIndexPtr = b.indexStart;
}

// If the caller has already unlocked the batch, it did its own drawing and jitter is ignored;
// otherwise the whole batch is unlocked and drawn here.
void crEndPrimitive(bool jitter) {
  Batches& b = B();
  if (!b.start) return;
  if (!b.unlocked) {
    crUnlockBatch();
    if (!b.scratch && b.count > 0) {
      if (jitter)
        DrawJittered(b.type, b.count);
      else
        crDrawBatch(b.type, 0, b.count);
    }
  }
  // Moves the next batch behind this one, as the no-overwrite lock requires. The sum fits 16 bits
  // because count is at most room, which is capacity minus used.
  if (!b.scratch) b.slot->used = uint16_t(b.slot->used + b.count);
  b.slot = nullptr;
  b.start = nullptr;
  b.scratch = false;
  b.unlocked = false;
  crVertexPtr = nullptr;
  crIndexPtr = nullptr;
  b.indexStart = nullptr;
}

// Clip space is 2 wide across the screen, so pixels / width is half that many pixels. At width
// 640, a value of 1 shifts by half a pixel each way, leaving opposite passes one pixel apart.
void crSetJitter(float pixels) {
  const CrRenderer& r = crR();
  B().jitterX = r.screenWidth > 0 ? pixels / float(r.screenWidth) : 0.0f;
  B().jitterY = r.screenHeight > 0 ? pixels / float(r.screenHeight) : 0.0f;
}

int crGetFrameVertices() { return B().frameVertices; }

int crGetFrameTriangles() { return B().frameTriangles; }

void crResetFrameCounters() {
  B().frameVertices = 0;
  B().frameTriangles = 0;
}

// Deferred batches count like drawn ones.
void crCountDeferredBatch(uint32_t type, int count) {
  Batches& b = B();
  b.frameVertices += count;
  b.frameTriangles += count <= 32 ? 2 : TrianglesOf(type, count);
}

void crDiscardVertexBuffers() {
  for (Slot& s : B().slots)
    if (s.held) s.discard = true;
}

// Slot numbers, formats and capacities survive, so callers' handles stay valid, but the contents
// are gone and filling restarts at 0. A slot whose buffer can't be created becomes free, and
// batches on it are then not opened.
void crRecreateVertexBuffers() {
  for (int i = 0; i < CR_VB_SLOTS; ++i) {
    Slot& s = B().slots[i];
    if (!s.held) continue;
    if (s.buffer) s.buffer->Release();
    s.buffer = nullptr;
    if (Failed(CreateBuffer(s.fvf, s.capacity, &s.buffer)) || !s.buffer) {
      LogGeneral("crBeginFrame: vertex buffer %d could not be created again\n", i);
      s = Slot();
      continue;
    }
    s.used = 0;
    s.discard = false;
  }
}

// Releases every buffer (shutdown, tests).
void crFreeAllVertexBuffers() {
  for (int i = 0; i < CR_VB_SLOTS; ++i) crFreeVertexBuffer(i);
  B().current = -1;
}
