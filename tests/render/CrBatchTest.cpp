// Vertex buffer batches and deferred transparent batches on the recording fake.
#include <cstring>
#include <vector>

#include "CrFakeFixture.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// Drives the batches as a caller does: a begin call hands out crVertexPtr, the vertices are copied
// there while the pointer moves on, and the end call issues or queues the draw. The tests then
// read the fake's call log and the layer's counters. Both are running totals, so a test clears
// them right before the step it measures. Vertex i gets x = x0 + i, so an x found in a recorded
// draw tells which vertex it was.
void WriteVertices(int n, float x0 = 0.0f, float z = 0.0f) {
  for (int i = 0; i < n; ++i) {
    StdVertex v = {x0 + float(i), 0.0f, z, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f};
    std::memcpy(crVertexPtr, &v, sizeof v);
    crVertexPtr += sizeof v;
  }
}

void Batch(int n, uint32_t type = prim::TriangleList) {
  crBeginPrimitive(n, type);
  WriteVertices(n);
  crEndPrimitive(false);
}

struct Batches : CrFake {
  void SetUp() override {
    OpenWithBuffer();
    ASSERT_EQ(crBeginFrame(), 0);
  }
};

// The slot holds 3000 vertices. 2990 + 10 fills it exactly, so the second batch is appended at
// vertex 2990 under a no-overwrite lock. After a new frame, 2990 + 20 would reach 3010, so that
// batch discards the contents and starts at vertex 0.
TEST_F(Batches, DiscardWhenFullAppendOtherwise) {
  Batch(2990);
  EXPECT_EQ(crGetVertexBufferUsed(0), 2990);
  fake.ClearCalls();
  Batch(10);
  EXPECT_EQ(fake.Last("VertexBuffer::Lock")->args[0], lock::NoOverwrite | lock::WriteOnly | lock::NoSysLock);
  EXPECT_EQ(fake.Last("Device::DrawIndexedPrimitiveVB")->args[2], 2990);
  EXPECT_EQ(crGetVertexBufferUsed(0), 3000);

  crBeginFrame();  // new frame: the next lock discards
  Batch(2990);
  fake.ClearCalls();
  Batch(20);
  EXPECT_EQ(fake.Last("VertexBuffer::Lock")->args[0], lock::DiscardContents | lock::WriteOnly | lock::NoSysLock);
  EXPECT_EQ(fake.Last("Device::DrawIndexedPrimitiveVB")->args[2], 0);
  EXPECT_EQ(crGetVertexBufferUsed(0), 20);
}

// Three of 3000 vertices are used, so there is plenty of room; the discard comes from the new
// frame and not from a full buffer.
TEST_F(Batches, FirstBatchOfAFrameDiscards) {
  Batch(3);
  crEndFrame(false);
  ASSERT_EQ(crBeginFrame(), 0);
  fake.ClearCalls();
  Batch(3);
  EXPECT_EQ(fake.Last("VertexBuffer::Lock")->args[0] & lock::DiscardContents, lock::DiscardContents);
}

// A list gives n / 3 triangles (6 gives 2, 36 gives 12) and a strip n - 2 (40 gives 38). The small
// list goes out as an indexed draw, the larger batches as plain ones.
TEST_F(Batches, TriangleCountsAndDrawKinds) {
  struct {
    int n;
    uint32_t type;
    int triangles;
    const char* call;
  } rows[] = {{6, prim::TriangleList, 2, "Device::DrawIndexedPrimitiveVB"},
              {36, prim::TriangleList, 12, "Device::DrawPrimitiveVB"},
              {40, prim::TriangleStrip, 38, "Device::DrawPrimitiveVB"}};
  for (const auto& r : rows) {
    crResetFrameCounters();
    fake.ClearCalls();
    Batch(r.n, r.type);
    EXPECT_EQ(crGetFrameTriangles(), r.triangles);
    EXPECT_EQ(crGetFrameVertices(), r.n);
    EXPECT_EQ(fake.Count(r.call), 1u);
  }
  // Indexed: the batch's own indices, counted per index.
  fake.ClearCalls();
  crResetFrameCounters();
  // The begin call gets just the vertex count, so the number of indices follows from how far
  // crIndexPtr moves. Six indices make 2 triangles, where the four vertices alone would make one.
  crBeginIndexedPrimitive(4, prim::TriangleList);
  WriteVertices(4);
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  for (uint16_t i : quad) *crIndexPtr++ = i;
  crEndPrimitive(false);
  const Call* c = fake.Last("Device::DrawIndexedPrimitiveVB");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->indices, std::vector<uint16_t>(quad, quad + 6));
  EXPECT_EQ(crGetFrameTriangles(), 2);
}

TEST_F(Batches, SelectingAFreeSlotKeepsTheCurrentOne) {
  // A successful select returns the vertex size, so 0 is the refusal. Slots -1 and 8 lie outside
  // the table and slot 5 is empty; slot 0 stays current after each.
  EXPECT_EQ(crSelectVertexBuffer(-1), 0);
  EXPECT_EQ(crSelectVertexBuffer(5), 0);
  EXPECT_EQ(crSelectVertexBuffer(8), 0);
  EXPECT_EQ(crGetVertexBuffer(), 0);
  EXPECT_EQ(crFvfVertexSize(0x1C2), 28u);
  EXPECT_EQ(crFvfVertexSize(0x242), 32u);
  EXPECT_EQ(crFvfVertexSize(0x1C4), 28u);
  // All eight slots taken.
  for (int i = 1; i < CR_VB_SLOTS; ++i) EXPECT_EQ(crCreateVertexBuffer(0x242, 100), i);
  EXPECT_EQ(crCreateVertexBuffer(0x242, 100), -1);
  for (int i = 1; i < CR_VB_SLOTS; ++i) crFreeVertexBuffer(i);
  // The slots were freed first, so this creation gets past the table check and fails in the
  // device: -2, where a full table gives -1. The capacity of -1 below shows that slot 1 was not
  // left half taken.
  fake.FailNext("Direct3D::CreateVertexBuffer");
  EXPECT_EQ(crCreateVertexBuffer(0x242, 100), -2);
  EXPECT_EQ(crGetVertexBufferCapacity(1), -1);
}

TEST_F(Batches, FailedLockOrOversizedBatchWritesScratchAndDrawsNothing) {
  // Clearing the log on the next line must leave this armed failure in place, or the lock would
  // succeed and the batch would be drawn.
  fake.FailNext("VertexBuffer::Lock");
  fake.ClearCalls();
  crBeginPrimitive(30, prim::TriangleList);
  // The pointer must be usable even when the lock failed, because callers write their vertices
  // without checking for an error.
  ASSERT_NE(crVertexPtr, nullptr);
  WriteVertices(30);
  crEndPrimitive(false);
  EXPECT_EQ(fake.Count("Device::DrawIndexedPrimitiveVB") + fake.Count("Device::DrawPrimitiveVB"), 0u);
  EXPECT_EQ(crGetVertexBufferUsed(0), 0);

  // 4000 vertices exceed the whole 3000-vertex buffer, so not even a discard could make room; the
  // scratch memory has to take 4000 x 28 = 112,000 bytes.
  crBeginPrimitive(4000, prim::TriangleList);
  ASSERT_NE(crVertexPtr, nullptr);
  WriteVertices(4000);
  crEndPrimitive(false);
  EXPECT_EQ(fake.Count("Device::DrawPrimitiveVB"), 0u);

  // The log was not cleared since the failed lock, so the count of 1 covers all three batches and
  // belongs to this one alone.
  Batch(300);  // the buffer still works
  EXPECT_EQ(fake.Count("Device::DrawPrimitiveVB"), 1u);
}

TEST_F(Batches, IndexArrayHoldsAFullBuffer) {
  static_assert(CR_INDEX_CAPACITY >= 4500);
  // Quads need six indices for four vertices, so a full buffer of 3000 vertices takes 3000 / 4 x 6
  // = 4500 indices. The modulo below keeps each index under 3000.
  crBeginIndexedPrimitive(3000, prim::TriangleList);
  WriteVertices(3000);
  for (int i = 0; i < 4500; ++i) *crIndexPtr++ = uint16_t(i % 3000);
  crEndPrimitive(false);
  const Call* c = fake.Last("Device::DrawIndexedPrimitiveVB");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->indices.size(), 4500u);
}

TEST_F(Batches, JitterDrawsFourShiftedPasses) {
  fake.ClearCalls();
  crResetFrameCounters();
  crBeginPrimitive(36, prim::TriangleList);
  WriteVertices(36);
  crEndPrimitive(true);
  EXPECT_EQ(fake.Count("Device::DrawPrimitiveVB"), 4u);
  // Each pass counts its triangles: 36 / 3 = 12, four times.
  EXPECT_EQ(crGetFrameTriangles(), 48);
  auto proj = fake.Find("Device::SetTransform");
  int projections = 0;
  for (const Call* c : proj)
    if (c->args[0] == int64_t(ts::Projection)) ++projections;
  // A lower bound, since setting the projection again outside the four passes may add further
  // calls.
  EXPECT_GE(projections, 4);
  // crMatrixMode returns the mode that was current before the call, so a jittered batch leaves the
  // projection matrix selected. Code that goes on to edit another matrix must select it first.
  EXPECT_EQ(crMatrixMode(CR_MATRIX_WORLD), CR_MATRIX_PROJECTION);
  EXPECT_EQ(crGetMatrixStackDepth(), 0);
}

// First x of the vertices of each draw, in draw order.
std::vector<float> DrawnFirstX(const d3d7::RecordingSystem& fake) {
  std::vector<float> xs;
  for (const Call& c : fake.calls()) {
    // Both draw calls have to be accepted, as the size of a batch decides which one it uses.
    if (c.method != "Device::DrawIndexedPrimitiveVB" && c.method != "Device::DrawPrimitiveVB")
      continue;
    float x;
    std::memcpy(&x, c.vertices.data(), 4);
    xs.push_back(x);
  }
  return xs;
}

// Puts all n vertices on one point, so the distance of the batch is the same however it is taken
// from them. No count is passed in; it follows from how far crVertexPtr has moved when
// crEndDeferred runs.
void Deferred(float x, float z, int n = 3) {
  crBeginDeferred(blend::SrcAlpha, blend::InvSrcAlpha, prim::TriangleList, -1, cull::None);
  for (int i = 0; i < n; ++i) {
    StdVertex v = {x, 0.0f, z, 0x80FFFFFFu, 0xFF000000u, 0.0f, 0.0f};
    std::memcpy(crVertexPtr, &v, sizeof v);
    crVertexPtr += sizeof v;
  }
  crEndDeferred();
}

TEST_F(Batches, DeferredDrawsFarthestFirst) {
  crCameraPos.Set(0, 0, 0);
  // The trailing numbers are squared distances from the camera: 1 + 9, 100 + 200 and 25 + 25.
  // Queued as 10, 300, 50, the batches must come out as 300, 50, 10.
  Deferred(1.0f, 3.0f);     // 10
  Deferred(10.0f, 14.142136f);  // 300
  Deferred(5.0f, 5.0f);     // 50
  EXPECT_EQ(crGetDeferredCount(), 3);
  fake.ClearCalls();
  EXPECT_EQ(crFlushDeferred(), 0);
  EXPECT_EQ(DrawnFirstX(fake), (std::vector<float>{10.0f, 5.0f, 1.0f}));
  EXPECT_EQ(crGetDeferredCount(), 0);
  // Blending as the record asks, through the caches.
  uint32_t v = 0;
  crGetDevice()->GetRenderState(rs::ZWriteEnable, &v);
  EXPECT_EQ(v, 0u);
  crGetDevice()->GetRenderState(rs::AlphaBlendEnable, &v);
  EXPECT_EQ(v, 1u);
}

TEST_F(Batches, DeferredUsesTheWorldTranslationForItsKey) {
  crCameraPos.Set(0, 0, 0);
  crMatrixMode(CR_MATRIX_WORLD);
  Vec3 t = {0, 0, 100};
  crPushMatrix();
  // With the translation the squared distance is 4 + 10,000, ahead of the 2500 of the second
  // batch; without it, 4 would put this batch last. The matrix is popped before the flush, so the
  // record has to keep the translation that was current when it was queued.
  crTranslate(&t);
  Deferred(2.0f, 0.0f);  // near vertex, far object
  crPopMatrix();
  Deferred(50.0f, 0.0f);
  fake.ClearCalls();
  crFlushDeferred();
  EXPECT_EQ(DrawnFirstX(fake), (std::vector<float>{2.0f, 50.0f}));
}

TEST_F(Batches, EmptyDeferredQueuesNothing) {
  crBeginDeferred(blend::SrcAlpha, blend::InvSrcAlpha, prim::TriangleList, -1, cull::None);
  crEndDeferred();
  EXPECT_EQ(crGetDeferredCount(), 0);
  crEndDeferred();  // no open batch
  EXPECT_EQ(crGetDeferredCount(), 0);
}

TEST_F(Batches, DeferredBatchBeyond64KbIsDrawnWhole) {
  const int n = 4500;  // 126,000 bytes: more than 64 KB and more than the 3000-vertex buffer
  ASSERT_GE(crGetDeferredRoom(), n * int(sizeof(StdVertex)));
  crBeginDeferred(blend::SrcAlpha, blend::InvSrcAlpha, prim::TriangleList, -1, cull::None);
  WriteVertices(n);
  crEndDeferred();
  Deferred(0.5f, 0.0f);  // a small one behind it keeps its own vertices
  crResetFrameCounters();
  fake.ClearCalls();
  crFlushDeferred();
  std::vector<uint8_t> drawn;
  // The flush has to cut the big batch to fit the buffer, so its pieces are joined in draw order.
  // The three-vertex batch goes out as an indexed draw and stays out of this sum.
  for (const Call& c : fake.calls())
    if (c.method == "Device::DrawPrimitiveVB") drawn.insert(drawn.end(), c.vertices.begin(), c.vertices.end());
  ASSERT_EQ(drawn.size(), size_t(n) * sizeof(StdVertex));
  // Ten samples, from vertex 0 to vertex 4491, reach into every part of the batch; x equals the
  // index, so a lost or repeated piece shows.
  for (int i = 0; i < n; i += 499) {
    float x;
    std::memcpy(&x, drawn.data() + size_t(i) * sizeof(StdVertex), 4);
    EXPECT_EQ(x, float(i));
  }
  EXPECT_EQ(crGetFrameTriangles(), 1500 + 2);
}

// Triangles share vertices across a cut, so a later piece must repeat two: the last two of a
// strip, or the hub and the last one of a fan. Cutting 4000 strip vertices into 3000 and 1000
// without that would give 2998 + 998 = 3996 triangles instead of 3998.
TEST_F(Batches, DeferredStripsAndFansSplitWithoutLosingTriangles) {
  struct {
    uint32_t type;
    int n;
    int triangles;
  } rows[] = {{prim::TriangleStrip, 4000, 3998}, {prim::TriangleFan, 7000, 6998}};
  for (const auto& r : rows) {
    crBeginDeferred(blend::SrcAlpha, blend::InvSrcAlpha, r.type, -1, cull::None);
    WriteVertices(r.n);
    crEndDeferred();
    crResetFrameCounters();
    crFlushDeferred();
    EXPECT_EQ(crGetFrameTriangles(), r.triangles);
  }
}

}  // namespace
