#include "render/DrawRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/d3d7/D3d7Types.h"
#include "render/ConstMesh.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

struct RecordSet {
  uint16_t heads[DRAW_RECORD_BUCKETS];
  std::vector<DrawRecord> records;
  int count = 0;
  bool warned = false;
  RecordSet() {
    std::fill(std::begin(heads), std::end(heads), uint16_t(DRAW_RECORD_END));
    records.resize(1024);
  }
};

struct Records {
  RecordSet base, detail;
  int requests = 0;
};

Records& R() {
  static Records r;
  return r;
}

DrawRecord* Alloc(RecordSet& set, TextureSlot texture) {
  if (texture < 0 || texture >= DRAW_RECORD_BUCKETS) return nullptr;
  if (set.count >= DRAW_RECORD_LIMIT) {
    // A longer list would need a link that collides with the end marker.
    if (!set.warned) LogGeneral("AllocDrawRecord: more than %d records in one frame, parts dropped\n", int(DRAW_RECORD_LIMIT));
    set.warned = true;
    return nullptr;
  }
  if (size_t(set.count) >= set.records.size()) {
    size_t grown = set.records.size() + set.records.size() / 2;
    set.records.resize(std::min<size_t>(grown, DRAW_RECORD_LIMIT));
  }
  DrawRecord* r = &set.records[size_t(set.count)];
  *r = DrawRecord{};
  r->state = set.heads[texture];
  set.heads[texture] = uint16_t(set.count++);
  return r;
}

// Triangle corners in the record's winding: both windings for two-sided parts.
enum class Winding { Front, Mirrored, TwoSided };

Winding WindingOf(const DrawRecord& r) {
  if (r.mesh->material().two_sided) return Winding::TwoSided;
  return r.mirrored() ? Winding::Mirrored : Winding::Front;
}

int Corners(Winding w, const MeshTriangle& t, uint32_t out[6]) {
  const uint32_t a = t.index[0], b = t.index[1], c = t.index[2];
  switch (w) {
    case Winding::TwoSided:
      out[0] = a, out[1] = c, out[2] = b, out[3] = a, out[4] = b, out[5] = c;
      return 6;
    case Winding::Mirrored:
      out[0] = a, out[1] = c, out[2] = b;
      return 3;
    case Winding::Front:
      break;
  }
  out[0] = a, out[1] = b, out[2] = c;
  return 3;
}

// The corners of every triangle of the record, numbered from base.
uint16_t* WriteIndices(const DrawRecord& r, uint32_t base, uint16_t* out) {
  const Winding w = WindingOf(r);
  const MeshTriangle* t = &r.mesh->triangle(0);
  const int n = r.mesh->triangle_count();
  for (int i = 0; i < n; ++i) {
    const uint16_t a = uint16_t(base + t[i].index[0]), b = uint16_t(base + t[i].index[1]),
                   c = uint16_t(base + t[i].index[2]);
    switch (w) {
      case Winding::Front: out[0] = a, out[1] = b, out[2] = c, out += 3; break;
      case Winding::Mirrored: out[0] = a, out[1] = c, out[2] = b, out += 3; break;
      case Winding::TwoSided: out[0] = a, out[1] = c, out[2] = b, out[3] = a, out[4] = b, out[5] = c, out += 6; break;
    }
  }
  return out;
}

// corners + base, eight at a time (uint16 wraps as the cast of the sum does).
uint16_t* AddBase(const uint16_t* corners, size_t n, uint32_t base, uint16_t* out) {
  typedef uint16_t Shorts __attribute__((vector_size(16)));
  const uint16_t b = uint16_t(base);
  const Shorts add = {b, b, b, b, b, b, b, b};
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Shorts v;
    std::memcpy(&v, corners + i, sizeof v);
    v += add;
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < n; ++i) out[i] = uint16_t(corners[i] + b);
  return out + n;
}

int IndicesOf(const DrawRecord& r) {
  return r.mesh->triangle_count() * (r.mesh->material().two_sided ? 6 : 3);
}

void TexCoords(const DrawRecord& r, const MeshVertex& v, float* u, float* w) {
  if (r.pass & DRAW_RECORD_SCROLL) {
    *u = v.u * r.u_scale + r.u_offset;
    *w = v.v * r.v_scale + r.v_offset;
  } else {
    *u = v.u;
    *w = v.v;
  }
}

// The record's matrix four wide: a point is x * row 0 + y * row 1 + z * row 2 + row 3, added in
// that order as Matrix4::TransformPoint does, so the lanes x, y, z get the same bits.
typedef float Lanes __attribute__((vector_size(16)));

struct WorldRows {
  Lanes r0, r1, r2, r3;
  explicit WorldRows(const Matrix4& m) {
    std::memcpy(&r0, &m.m[0], 16);
    std::memcpy(&r1, &m.m[4], 16);
    std::memcpy(&r2, &m.m[8], 16);
    std::memcpy(&r3, &m.m[12], 16);
  }
  Lanes operator()(const MeshVertex& v) const {
    const Lanes x = {v.x, v.x, v.x, v.x}, y = {v.y, v.y, v.y, v.y}, z = {v.z, v.z, v.z, v.z};
    return x * r0 + y * r1 + z * r2 + r3;
  }
};

// One StdVertex: the point's x, y, z then the rest; the point's fourth lane is overwritten.
inline uint8_t* PutStd(uint8_t* out, Lanes p, uint32_t diffuse, uint32_t specular, float u, float v) {
  static_assert(offsetof(StdVertex, diffuse) == 12 && offsetof(StdVertex, u) == 20);
  std::memcpy(out, &p, 16);
  std::memcpy(out + 12, &diffuse, 4);
  std::memcpy(out + 16, &specular, 4);
  std::memcpy(out + 20, &u, 4);
  std::memcpy(out + 24, &v, 4);
  return out + sizeof(StdVertex);
}

// The base vertices of the parts drawn in the last flush, by the part's colour array (each drawn
// part of an entity has its own): a part whose mesh, matrix, colours, fog and texture offsets
// are unchanged copies them instead of transforming them again. Parts not drawn in a flush are
// dropped, so an entry never outlives the part it was made for by more than one frame.
struct CachedPart {
  const ConstMesh* mesh = nullptr;
  Matrix4 world;
  uint32_t state = 0, pass = 0;  // state without the link
  float uv[4] = {};
  uint32_t flush = 0;
  std::vector<uint32_t> colours;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> corners;  // numbered from 0
};

struct PartCache {
  std::unordered_map<const uint32_t*, CachedPart> parts;
  uint32_t flush = 0;

  // The cached vertices of r when they still hold; else null, and the entry r's are to be kept in.
  const uint8_t* find(const DrawRecord& r, CachedPart** keep) {
    CachedPart& c = parts[r.colours];
    c.flush = flush;
    *keep = &c;
    const size_t n = size_t(r.mesh->vertex_count());
    const float uv[4] = {r.u_offset, r.v_offset, r.u_scale, r.v_scale};
    if (c.mesh != r.mesh || c.colours.size() != n || c.state != (r.state & ~DRAW_RECORD_LINK_MASK) ||
        c.pass != r.pass || std::memcmp(&c.world, &r.world, sizeof c.world) != 0 ||
        std::memcmp(c.uv, uv, sizeof uv) != 0 || std::memcmp(c.colours.data(), r.colours, n * sizeof(uint32_t)) != 0)
      return nullptr;
    return c.vertices.data();
  }
  static void keep(CachedPart* c, const DrawRecord& r, const uint8_t* vertices) {
    const size_t n = size_t(r.mesh->vertex_count());
    c->mesh = r.mesh;
    c->world = r.world;
    c->state = r.state & ~DRAW_RECORD_LINK_MASK;
    c->pass = r.pass;
    c->uv[0] = r.u_offset, c->uv[1] = r.v_offset, c->uv[2] = r.u_scale, c->uv[3] = r.v_scale;
    c->colours.assign(r.colours, r.colours + n);
    c->vertices.assign(vertices, vertices + n * sizeof(StdVertex));
    c->corners.resize(size_t(IndicesOf(r)));
    WriteIndices(r, 0, c->corners.data());
  }
  void sweep() {
    std::erase_if(parts, [this](const auto& e) { return e.second.flush != flush; });
    ++flush;
  }
};

PartCache& Cache() {
  static PartCache c;
  return c;
}

// The vertex writers of the three passes: one vertex by index (split parts), or all of a record.
struct BaseWriter {
  static constexpr uint32_t kSize = sizeof(StdVertex);
  PartCache* cache = nullptr;
  void operator()(const DrawRecord& r, int i) const {
    const MeshVertex& mv = r.mesh->vertex(i);
    float u, v;
    TexCoords(r, mv, &u, &v);
    crVertexPtr = PutStd(crVertexPtr, WorldRows(r.world)(mv), r.colours ? r.colours[i] : 0xFFFFFFFFu, r.fog() << 24, u, v);
  }
  // Returns the entry the part is kept in, if any.
  const CachedPart* all(const DrawRecord& r) const {
    if (!cache || !r.colours) {
      transform(r);
      return nullptr;
    }
    CachedPart* keep = nullptr;
    const size_t bytes = size_t(r.mesh->vertex_count()) * sizeof(StdVertex);
    if (const uint8_t* cached = cache->find(r, &keep)) {
      std::memcpy(crVertexPtr, cached, bytes);
      crVertexPtr += bytes;
      return keep;
    }
    uint8_t* start = crVertexPtr;
    transform(r);
    PartCache::keep(keep, r, start);
    return keep;
  }
  void transform(const DrawRecord& r) const {
    const WorldRows q(r.world);
    const MeshVertex* mv = r.mesh->vertices();
    const int n = r.mesh->vertex_count();
    const uint32_t specular = r.fog() << 24;
    uint8_t* out = crVertexPtr;
    if (r.pass & DRAW_RECORD_SCROLL) {
      for (int i = 0; i < n; ++i) {
        float u, v;
        TexCoords(r, mv[i], &u, &v);
        out = PutStd(out, q(mv[i]), r.colours ? r.colours[i] : 0xFFFFFFFFu, specular, u, v);
      }
    } else if (r.colours) {
      for (int i = 0; i < n; ++i) out = PutStd(out, q(mv[i]), r.colours[i], specular, mv[i].u, mv[i].v);
    } else {
      for (int i = 0; i < n; ++i) out = PutStd(out, q(mv[i]), 0xFFFFFFFFu, specular, mv[i].u, mv[i].v);
    }
    crVertexPtr = out;
  }
};

uint32_t DetailColour(const DrawRecord& r) { return (r.pass & 0xFF) << 24 | 0x808080u; }

struct DetailWriter {
  static constexpr uint32_t kSize = sizeof(StdVertex);
  // The record's fog level (255) as specular: the detail layer is not fogged.
  static uint8_t* put(const DrawRecord& r, const WorldRows& q, const MeshVertex& mv, uint8_t* out) {
    float u, t;
    TexCoords(r, mv, &u, &t);
    if (!(r.pass & DRAW_RECORD_SCROLL)) u *= r.u_scale, t *= r.v_scale;
    return PutStd(out, q(mv), DetailColour(r), r.fog() << 24, u, t);
  }
  void operator()(const DrawRecord& r, int i) const { crVertexPtr = put(r, WorldRows(r.world), r.mesh->vertex(i), crVertexPtr); }
  const CachedPart* all(const DrawRecord& r) const {
    const WorldRows q(r.world);
    const MeshVertex* mv = r.mesh->vertices();
    const int n = r.mesh->vertex_count();
    uint8_t* out = crVertexPtr;
    for (int i = 0; i < n; ++i) out = put(r, q, mv[i], out);
    crVertexPtr = out;
    return nullptr;
  }
};

struct BumpWriter {
  static constexpr uint32_t kSize = sizeof(TerrainVertex);
  void operator()(const DrawRecord& r, int i) const {
    const MeshVertex& mv = r.mesh->vertex(i);
    TerrainVertex v;
    Vec3 p = {mv.x, mv.y, mv.z}, w, n = {mv.nx, mv.ny, mv.nz}, wn;
    Matrix4::TransformPoint(&r.world, &p, &w);
    crMatrixTransformVector(&r.world, &n, &wn);
    v.x = w.x, v.y = w.y, v.z = w.z;
    v.diffuse = DetailColour(r);
    float u, t;
    TexCoords(r, mv, &u, &t);
    if (!(r.pass & DRAW_RECORD_SCROLL)) u *= r.u_scale, t *= r.v_scale;
    v.u1 = u, v.v1 = t;
    Vec3 e;
    e.Subtract(&w, &crCameraPos)->Normalize();
    const float k = 2.0f * wn.Dot(&e);
    v.u2 = wn.x * k - e.x + 0.5f;
    v.v2 = wn.z * k - e.z + 0.5f;
    std::memcpy(crVertexPtr, &v, sizeof v);
    crVertexPtr += sizeof v;
  }
  const CachedPart* all(const DrawRecord& r) const {
    for (int i = 0; i < r.mesh->vertex_count(); ++i) (*this)(r, i);
    return nullptr;
  }
};

// A part too large for one batch: drawn alone in pieces of whole triangles, corners written out.
template <typename W>
void DrawSplit(const DrawRecord& r, TextureSlot texture, int stage, int capacity, W write) {
  const int per = r.mesh->material().two_sided ? 6 : 3;
  const int perBatch = capacity / per;
  const int triangles = r.mesh->triangle_count();
  const Winding w = WindingOf(r);
  uint32_t corners[6];
  for (int first = 0; first < triangles && perBatch > 0; first += perBatch) {
    const int last = std::min(triangles, first + perBatch);
    crBeginPrimitive((last - first) * per, prim::TriangleList);
    if (!crVertexPtr) return;
    for (int t = first; t < last; ++t) {
      int n = Corners(w, r.mesh->triangle(t), corners);
      for (int c = 0; c < n; ++c) write(r, int(corners[c]));
    }
    crUnlockBatch();
    crTBind(texture, stage);
    crDrawBatch(prim::TriangleList, 0, (last - first) * per);
    crEndPrimitive(false);
  }
}

template <typename W>
void DrawBatch(RecordSet& set, const uint32_t* batch, int records, int vertices, TextureSlot texture, int stage,
               W write) {
  crBeginIndexedPrimitive(vertices, prim::TriangleList);
  if (!crVertexPtr) return;
  const CachedPart* kept[DRAW_BATCH_RECORDS];
  for (int k = 0; k < records; ++k) kept[k] = write.all(set.records[batch[k]]);
  crUnlockBatch();
  crTBind(texture, stage);
  uint32_t base = 0;
  for (int k = 0; k < records; ++k) {
    const DrawRecord& r = set.records[batch[k]];
    // A later record of the batch with the same colour array may have taken the entry over: its
    // corners serve while they are of the same mesh and winding.
    const CachedPart* c = kept[k];
    if (crIndexPtr)
      crIndexPtr = c && c->mesh == r.mesh && !((c->state ^ r.state) & DRAW_RECORD_MIRRORED)
                       ? AddBase(c->corners.data(), c->corners.size(), base, crIndexPtr)
                       : WriteIndices(r, base, crIndexPtr);
    base += uint32_t(r.mesh->vertex_count());
  }
  crDrawBatch(prim::TriangleList, 0, vertices);
  crEndPrimitive(false);
}

template <typename W>
void Flush(RecordSet& set, int stage, W write) {
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  const int capacity = std::min(int(DRAW_BATCH_VERTICES), crGetVertexBufferCapacity(crGetVertexBuffer()));
  uint32_t batch[DRAW_BATCH_RECORDS];
  for (int slot = 0; slot < DRAW_RECORD_BUCKETS; ++slot) {
    uint32_t k = set.heads[slot];
    set.heads[slot] = DRAW_RECORD_END;
    int vertices = 0, indices = 0, records = 0;
    for (; k != DRAW_RECORD_END && k < uint32_t(set.count); k = set.records[k].state & DRAW_RECORD_LINK_MASK) {
      const DrawRecord& r = set.records[k];
      if (!r.mesh || r.mesh->vertex_count() == 0) continue;
      const int rv = r.mesh->vertex_count(), ri = IndicesOf(r);
      if (rv > capacity || ri > CR_INDEX_CAPACITY) {
        if (capacity > 0) DrawSplit(r, slot, stage, capacity, write);
        continue;
      }
      if (records > 0 && (vertices + rv > capacity || indices + ri > CR_INDEX_CAPACITY ||
                          records >= DRAW_BATCH_RECORDS)) {
        DrawBatch(set, batch, records, vertices, slot, stage, write);
        records = vertices = indices = 0;
      }
      batch[records++] = k;
      vertices += rv;
      indices += ri;
    }
    if (records > 0) DrawBatch(set, batch, records, vertices, slot, stage, write);
  }
  set.count = 0;
  set.warned = false;
}

}  // namespace

DrawRecord* AllocDrawRecord(TextureSlot texture) {
  ++R().requests;
  return Alloc(R().base, texture);
}

DrawRecord* AllocDetailRecord(TextureSlot texture) { return Alloc(R().detail, texture); }

void FlushDrawRecords() {
  Flush(R().base, 0, BaseWriter{&Cache()});
  Cache().sweep();
}

void FlushDrawRecordsEnv() {
  // Environment bump: the detail texture goes to stage 1 over terrain vertices.
  if (theGrid && theGrid->get_detail_mode() == 2)
    Flush(R().detail, 1, BumpWriter{});
  else
    Flush(R().detail, 0, DetailWriter{});
}

int ResetDrawRecords() {
  int n = R().requests;
  R().requests = 0;
  return n;
}

int GetDrawRecordCount() { return R().base.count; }
int GetDetailRecordCount() { return R().detail.count; }

uint32_t GetDrawRecordHead(TextureSlot texture, bool detail) {
  if (texture < 0 || texture >= DRAW_RECORD_BUCKETS) return DRAW_RECORD_END;
  return (detail ? R().detail : R().base).heads[texture];
}

const DrawRecord* GetDrawRecord(uint32_t index, bool detail) {
  RecordSet& set = detail ? R().detail : R().base;
  return index < uint32_t(set.count) ? &set.records[index] : nullptr;
}

void FreeDrawRecords() {
  Cache().parts.clear();
  for (RecordSet* set : {&R().base, &R().detail}) {
    std::fill(std::begin(set->heads), std::end(set->heads), uint16_t(DRAW_RECORD_END));
    set->count = 0;
    std::vector<DrawRecord>().swap(set->records);
    set->records.resize(1024);
  }
}
