// Deferred transparent batches: queued during the frame with their world matrix, sorted by
// distance from the camera and drawn from the farthest at its end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/CrRenderer.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "services/CLogManager.h"

using namespace d3d7;

namespace {

constexpr size_t kGrowStep = 262144;
// Bytes kept free behind the used part, so that an open batch may write this much. Writers
// cannot be bounded while they write, so the room is generous: 74,898 vertices.
constexpr size_t kRoom = 2 * 1024 * 1024;

// Holds what is needed to draw a batch later, since the world matrix and render state will have
// changed by the time of the flush. The position is an offset because growing the storage can move
// it.
struct Record {
  int offset;  // bytes into the storage, -1 for none
  Matrix4 world;
  uint32_t type;
  int count;
  float key;  // squared camera distance
  TextureSlot texture;
  int kind;  // -1 vertex batch; others are not drawn
  uint32_t srcBlend, destBlend, cullMode;
};

struct Deferred {
  uint8_t* storage = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  std::vector<Record> records;
  std::vector<int> order;
  // The open batch.
  uint8_t* start = nullptr;
  uint32_t type = 0;
  TextureSlot texture = -1;
  uint32_t srcBlend = 0, destBlend = 0, cullMode = 0;
};

// One queue serves the whole program, and only one batch can be open at a time because start and
// its settings exist once.
Deferred& D() {
  static Deferred d;
  return d;
}

bool EnsureCapacity(size_t needed) {
  Deferred& d = D();
  if (needed <= d.capacity) return true;
  // Rounds up to whole steps: 2,099,952 bytes become nine steps, or 2,359,296, so small batches do
  // not reallocate each time.
  size_t capacity = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
  auto* grown = static_cast<uint8_t*>(std::realloc(d.storage, capacity));
  // When realloc fails the old block stays valid, so storage and capacity are left as they are and
  // batches queued earlier can still be drawn.
  if (!grown) {
    LogGeneral("crEndDeferred: out of memory for %zu bytes of deferred vertices\n", capacity);
    return false;
  }
  d.storage = grown;
  d.capacity = capacity;
  return true;
}

Matrix4 WorldMatrix() {
  // The matrix mode is put back afterwards, so queueing does not disturb the caller's matrix work.
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  Matrix4 world = *crGetMatrix();
  crMatrixMode(previous);
  return world;
}

float DistanceKey(const Vec3* p) {
  Vec3 d;
  d.Subtract(p, &crCameraPos);
  // The squared distance sorts in the same order as the distance itself and saves a square root.
  return d.LengthSquared();
}

// Draws count StdVertex records through the current buffer, in pieces that fit it.
void DrawVertices(uint32_t type, const uint8_t* data, int count, int capacity) {
  const size_t vs = sizeof(StdVertex);
  auto piece = [&](const uint8_t* first, int firstCount, const uint8_t* rest, int restCount) {
    crBeginPrimitive(firstCount + restCount, type);
    if (!crVertexPtr) return;
    std::memcpy(crVertexPtr, first, size_t(firstCount) * vs);
    crVertexPtr += size_t(firstCount) * vs;
    if (restCount > 0) {
      std::memcpy(crVertexPtr, rest, size_t(restCount) * vs);
      crVertexPtr += size_t(restCount) * vs;
    }
    crEndPrimitive(false);
  };
  if (count <= capacity) {
    piece(data, count, nullptr, 0);
    return;
  }
  switch (type) {
    case prim::TriangleList:
    case prim::LineList:
    case prim::PointList: {
      int unit = type == prim::TriangleList ? 3 : type == prim::LineList ? 2 : 1;
      // Rounding down to whole primitives keeps one from being split: a capacity of 1000 gives 999
      // vertices per piece for triangles.
      int step = capacity - capacity % unit;
      for (int i = 0; i < count; i += step)
        piece(data + size_t(i) * vs, std::min(step, count - i), nullptr, 0);
      break;
    }
    case prim::LineStrip:
    case prim::TriangleStrip: {
      // Pieces overlap by the vertices a primitive shares; even steps keep the strip's winding.
      int overlap = type == prim::LineStrip ? 1 : 2;
      int step = capacity - overlap;
      // With a capacity of 1001, 999 becomes 998: pieces start at 0, 998 and 1996 and hold up to
      // 1000 vertices. An odd step would flip the facing of every second piece.
      if (type == prim::TriangleStrip) step &= ~1;
      for (int i = 0; i + overlap < count; i += step)
        piece(data + size_t(i) * vs, std::min(step + overlap, count - i), nullptr, 0);
      break;
    }
    case prim::TriangleFan: {
      // Every piece starts again with the centre vertex.
      int step = capacity - 2;
      // With 1500 vertices and a capacity of 1000, the first piece is the centre plus 1 to 999 and
      // the second the centre plus 999 to 1499. Vertex 999 is repeated, or the triangle between
      // the pieces would be missing.
      for (int i = 1; i + 1 < count; i += step)
        piece(data, 1, data + size_t(i) * vs, std::min(step + 1, count - i));
      break;
    }
    default:
      LogGeneral("crFlushDeferred: %d vertices of type %u do not fit the buffer\n", count, type);
      break;
  }
}

}  // namespace

// Opens a batch: the caller writes StdVertex records at crVertexPtr, advances it and calls
// crEndDeferred. If the first allocation fails, crVertexPtr stays null and must not be written
// through.
void crBeginDeferred(uint32_t srcBlend, uint32_t destBlend, uint32_t type, TextureSlot texture,
                     uint32_t cullMode) {
  Deferred& d = D();
  d.type = type;
  d.srcBlend = srcBlend;
  d.destBlend = destBlend;
  d.texture = texture;
  d.cullMode = cullMode;
  d.start = nullptr;
  crVertexPtr = nullptr;
  // Capacity is requested here for the first batch only; after that, crEndDeferred keeps kRoom
  // bytes free behind the used part.
  if (!d.storage && !EnsureCapacity(std::max(kGrowStep, kRoom))) return;
  d.start = d.storage + d.used;
  crVertexPtr = d.start;
}

// The vertex count comes from how far the caller moved crVertexPtr, and an incomplete last vertex
// is dropped. The world matrix is taken now, so it must still be the batch's own at this call.
// Without an open batch nothing happens.
void crEndDeferred() {
  Deferred& d = D();
  if (!d.start) return;
  long bytes = long(crVertexPtr - d.start);
  int n = bytes > 0 ? int(bytes / long(sizeof(StdVertex))) : 0;
  uint8_t* start = d.start;
  d.start = nullptr;
  crVertexPtr = nullptr;
  if (n == 0) return;
  size_t size = size_t(n) * sizeof(StdVertex);
  if (size > d.capacity - d.used) {
    LogGeneral("crEndDeferred: %d vertices overran the deferred storage, batch dropped\n", n);
    return;
  }
  Record rec;
  rec.offset = int(start - d.storage);
  rec.world = WorldMatrix();
  rec.type = d.type;
  rec.count = n;
  rec.texture = d.texture;
  rec.kind = -1;
  rec.srcBlend = d.srcBlend;
  rec.destBlend = d.destBlend;
  rec.cullMode = d.cullMode;
  // First vertex moved by the world translation only: a cheap, good enough sort position.
  const auto* first = reinterpret_cast<const StdVertex*>(start);
  Vec3 p = {first->x + rec.world.m[12], first->y + rec.world.m[13], first->z + rec.world.m[14]};
  rec.key = DistanceKey(&p);
  d.used += size;
  if (!EnsureCapacity(d.used + kRoom)) {
    // Without room for a following batch this one is given up, and its bytes become free again.
    d.used -= size;
    return;
  }
  d.records.push_back(rec);
  crCountDeferredBatch(rec.type, n);
}

// Places an entry without vertices in the sorted queue, keyed by the translation of the current
// world matrix. The flush applies its matrix, texture and blend state but draws nothing for it.
void crQueueDeferredEntry(int kind, TextureSlot texture, uint32_t srcBlend, uint32_t destBlend,
                          uint32_t cullMode) {
  Record rec;
  rec.offset = -1;
  rec.world = WorldMatrix();
  rec.type = 0;
  rec.count = 0;
  Vec3 p = {rec.world.m[12], rec.world.m[13], rec.world.m[14]};
  rec.key = DistanceKey(&p);
  rec.texture = texture;
  rec.kind = kind;
  rec.srcBlend = srcBlend;
  rec.destBlend = destBlend;
  rec.cullMode = cullMode;
  D().records.push_back(rec);
}

// Sorts, draws and then empties the queue. Render states and the world matrix are left as the last
// record set them; only the vertex buffer selection is restored.
int crFlushDeferred() {
  Deferred& d = D();
  if (d.records.empty()) {
    crResetDeferred();
    return 0;
  }
  d.order.resize(d.records.size());
  for (size_t i = 0; i < d.order.size(); ++i) d.order[i] = int(i);
  // Indices are sorted instead of the large records. The stable sort keeps batches at equal
  // distance in the order they were queued.
  std::stable_sort(d.order.begin(), d.order.end(),
                   [&](int a, int b) { return d.records[a].key > d.records[b].key; });

  crSetRenderMode(1);
  crSetAlphaTest(cmp::Greater, 0);
  crSetColorOp(top::Modulate, ta::Texture, ta::Diffuse, 0);
  crSetAlphaOp(top::Modulate, ta::Texture, ta::Diffuse, 0);
  crSetColorOp(top::Disable, ta::Diffuse, ta::Diffuse, 1);
  crSetAlphaOp(top::Disable, ta::Diffuse, ta::Diffuse, 1);
  crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
  crSetTexAddress(address::Wrap, address::Wrap, 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  // Depth is tested but not written, so a transparent batch is hidden by nearer solid surfaces
  // without hiding other transparent ones.
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 0);
  crSetRenderState(rs::SpecularEnable, 0);
  crSetTextureStageState(0, tss::TexCoordIndex, 0);

  // The records hold StdVertex data: draw them through a StdVertex buffer even when another
  // one is current.
  int previousSlot = crGetVertexBuffer();
  const int stdSize = int(sizeof(StdVertex));
  int slot = -1;
  // The current buffer is preferred if its vertex size fits; otherwise the first matching slot is
  // taken. If none matches, capacity stays 0 and the records are discarded undrawn.
  if (crGetVertexBufferCapacity(previousSlot) > 0 && crSelectVertexBuffer(previousSlot) == stdSize) {
    slot = previousSlot;
  } else {
    for (int i = 0; i < CR_VB_SLOTS && slot < 0; ++i)
      if (crGetVertexBufferCapacity(i) > 0 && crSelectVertexBuffer(i) == stdSize) slot = i;
  }
  int capacity = slot >= 0 ? crGetVertexBufferCapacity(slot) : 0;

  crMatrixMode(CR_MATRIX_WORLD);
  for (int index : d.order) {
    const Record& rec = d.records[index];
    crLoadMatrix(&rec.world);
    crTBind(rec.texture, 0);
    crSetBlend(rec.srcBlend, rec.destBlend);
    crSetRenderState(rs::CullMode, rec.cullMode);
    crFlushMatrices();
    if (rec.kind != -1 || rec.offset < 0 || capacity <= 0) continue;
    DrawVertices(rec.type, d.storage + rec.offset, rec.count, capacity);
  }
  if (slot != previousSlot) crSelectVertexBuffer(previousSlot);
  crResetDeferred();
  return 0;
}

// The storage block is kept for the next frame. Clearing start makes crEndDeferred ignore a batch
// that was still open.
void crResetDeferred() {
  Deferred& d = D();
  d.used = 0;
  d.records.clear();
  d.start = nullptr;
}

void crFreeDeferred() {
  Deferred& d = D();
  crResetDeferred();
  std::free(d.storage);
  d.storage = nullptr;
  d.capacity = 0;
  // Swapping with an empty vector releases the memory, which clear would keep. A later
  // crBeginDeferred allocates the storage again.
  std::vector<Record>().swap(d.records);
  std::vector<int>().swap(d.order);
}

int crGetDeferredCount() { return int(D().records.size()); }

int crGetDeferredRoom() { return int(kRoom); }
