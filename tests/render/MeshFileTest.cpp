// Mesh files: write -> read round trips, the cache lists, broken files and DynamicMesh.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/ConstMesh.h"
#include "render/DynamicMesh.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// Builds small meshes in memory or writes raw chunk files, loads them through ConstMesh and
// compares what comes back. Geometry starts as DynamicMesh triangles, get_const turns it into a
// ConstMesh, and save writes the file that the constructor or the mission and permanent lists read
// again. Files that save would not produce, such as old materials or bad indices, are put together
// byte by byte with WriteRaw, Words and Vertices. The two lists are static state shared by all the
// tests, so the fixture has to empty both after each one.
struct MeshFiles : ::testing::Test {
  testsupport::TempProgramDir dir;
  void SetUp() override {
    ASSERT_TRUE(pfs::MakeDir("data"));
    ASSERT_TRUE(pfs::MakeDir("data\\units"));
    ASSERT_TRUE(pfs::MakeDir("data\\units\\tank"));
    // Must be a sibling of tank: a mesh not found in its own directory is looked for in
    // "..\\common" relative to it.
    ASSERT_TRUE(pfs::MakeDir("data\\units\\common"));
  }
  // List 0 holds the mission meshes and list 1 the permanent ones. A mesh left in either could
  // answer a later test's request for the same path without its file being read.
  void TearDown() override {
    ConstMesh::release(0);
    ConstMesh::release(1);
  }
};

// Two triangles sharing an edge, with groups 2 and 5.
ConstMesh* TwoTriangles(const MeshMaterial& mat) {
  DynamicMesh d;
  d.set_material(mat);
  for (int k = 0; k < 2; ++k) {
    DynamicTriangle* t = d.add_triangle();
    t->group = uint8_t(k ? 5 : 2);
    t->flags = 0x100u + uint32_t(k);
    // The triangles are (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1). Their two common corners also
    // agree in normal and uv, so the six corners can merge to four.
    const float xs[2][3] = {{0, 1, 0}, {1, 1, 0}}, ys[2][3] = {{0, 0, 1}, {0, 1, 1}};
    for (int c = 0; c < 3; ++c) {
      t->position[c] = {xs[k][c], ys[k][c], 2.0f};
      t->normal[c] = {0, 0, 1};
      t->uv[c][0] = xs[k][c];
      t->uv[c][1] = ys[k][c];
    }
  }
  // The caller owns the result and must delete it; it is in neither cache list.
  return d.get_const();
}

// A mesh file of raw chunks.
void WriteRaw(const char* dir, const char* name, uint32_t type,
              const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks,
              uint32_t version = ConstMesh::kFileVersion) {
  ChunkFileWriter w(dir, name);
  w.SetType(type);
  w.SetVersion(version);
  for (const auto& c : chunks) w.WriteChunk(c.first, uint32_t(c.second.size()), c.second.data());
  // A failed ASSERT returns only from this helper, so the calling test is marked failed but runs
  // on.
  ASSERT_EQ(w.Finish(), 0);
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) chunkfile::PutU32(&out[4 * i++], w);
  return out;
}

// Gives n vertices along the x axis as raw MeshVertex bytes, so valid indices in a file built from
// them are 0 to n - 1.
std::vector<uint8_t> Vertices(int n) {
  std::vector<uint8_t> out(size_t(n) * sizeof(MeshVertex));
  for (int i = 0; i < n; ++i) {
    MeshVertex v = {float(i), 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(&out[size_t(i) * sizeof v], &v, sizeof v);
  }
  return out;
}

TEST_F(MeshFiles, RoundTripKeepsGeometryMaterialAndGroups) {
  // Variant 0 keeps the defaults, variant 1 changes every field compared below, and variant 2
  // changes only the main blend pair, which alone must make the material not opaque.
  MeshMaterial variants[3];
  variants[1].diffuse = 0xFF102030u;
  variants[1].ambient = 0x80405060u;
  MeshSetName(variants[1].base_name, "hull_base_texture_long");  // 22 characters
  MeshSetName(variants[1].env_name, "chrome");
  MeshSetName(variants[1].detail_name, "metal");
  variants[1].two_sided = 1;
  variants[1].detail_tiling = 7;
  variants[1].env_param = 9;
  variants[1].reserved = 77;
  const uint8_t src[3] = {5, 4, 3}, dst[3] = {6, 8, 2};
  std::memcpy(variants[1].src_blend, src, 3);
  std::memcpy(variants[1].dst_blend, dst, 3);
  variants[1].animation_flags = 3;
  for (int i = 0; i < 5; ++i) variants[1].fade[i] = 0.5f * float(i + 1);
  for (int i = 0; i < 4; ++i) variants[1].scroll[i] = -1.25f * float(i + 1);
  variants[2].src_blend[0] = 2;
  variants[2].dst_blend[0] = 2;

  for (const MeshMaterial& mat : variants) {
    ConstMesh* built = TwoTriangles(mat);
    uint32_t header[3] = {1, 0xDEADBEEFu, 3};
    built->set_header_vector(header);
    ASSERT_EQ(built->save("data\\units\\tank", "part.msh"), 0);
    ConstMesh m("data\\units\\tank", "part.msh", false);
    ASSERT_TRUE(m.is_loaded());
    EXPECT_EQ(m.vertex_count(), 4);  // the shared edge is merged
    ASSERT_EQ(m.triangle_count(), 2);
    // get_const keeps the list order, newest first.
    EXPECT_EQ(m.tri_group(0), 5);
    EXPECT_EQ(m.tri_group(1), 2);
    EXPECT_EQ(m.tri_flags(0), 0x101u);
    EXPECT_EQ(m.group_count(), 6);
    // Triangle 0 is the one added last, and its corner 1 is (1, 1).
    Vec3 p = m.tri_vertex(0, 1);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(m.centroid().x, 0.5f);
    EXPECT_FLOAT_EQ(m.centroid().z, 2.0f);
    uint32_t back[3];
    m.header_vector(back);
    EXPECT_EQ(back[1], 0xDEADBEEFu);

    const MeshMaterial& r = m.material();
    EXPECT_EQ(r.diffuse, mat.diffuse);
    EXPECT_EQ(r.ambient, mat.ambient);
    EXPECT_STREQ(r.base_name, mat.base_name);
    EXPECT_STREQ(r.env_name, mat.env_name);
    EXPECT_STREQ(r.detail_name, mat.detail_name);
    EXPECT_EQ(r.two_sided, mat.two_sided);
    EXPECT_EQ(r.detail_tiling, mat.detail_tiling);
    EXPECT_EQ(r.env_param, mat.env_param);
    EXPECT_EQ(r.reserved, mat.reserved);
    EXPECT_EQ(0, std::memcmp(r.src_blend, mat.src_blend, 3));
    EXPECT_EQ(0, std::memcmp(r.dst_blend, mat.dst_blend, 3));
    EXPECT_EQ(r.animation_flags, mat.animation_flags);
    // Compared bit for bit, so the floats must pass through the file unconverted.
    EXPECT_EQ(0, std::memcmp(r.fade, mat.fade, sizeof r.fade));
    EXPECT_EQ(0, std::memcmp(r.scroll, mat.scroll, sizeof r.scroll));
    EXPECT_EQ(r.is_opaque(), &mat == &variants[0]);
    delete built;
  }
  // The name is cut when it is set, before any saving: 15 of the 22 characters fit beside the
  // terminator.
  EXPECT_STREQ(variants[1].base_name, "hull_base_textu");

  // The file keeps the pairs as main, third, second.
  ChunkFileReader f("data\\units\\tank", "part.msh");
  std::vector<uint8_t> raw(f.GetChunkSize(ConstMesh::kChunkMaterial));
  ASSERT_EQ(raw.size(), 136u);
  ASSERT_EQ(f.ReadChunk(raw.data(), ConstMesh::kChunkMaterial), 0);
  // Each pass saved over the same file, so this is variant 2: its main pair 2, 2, then the third
  // pair 9, 3 and the second 5, 6, which it left at their defaults.
  const uint8_t expectBlend[6] = {2, 2, 9, 3, 5, 6};
  EXPECT_EQ(0, std::memcmp(&raw[102], expectBlend, 6));
  EXPECT_EQ(raw[108], 128);
}

TEST_F(MeshFiles, OldMaterialUnterminatedNamesAndMissingGroups) {
  // The old layout is 25 bytes: diffuse at 0, ambient at 4, a 16-byte name at 8 and the two-sided
  // flag at 24.
  std::vector<uint8_t> old(25, 0);
  chunkfile::PutU32(&old[0], 0xFF112233u);
  chunkfile::PutU32(&old[4], 0xFF445566u);
  std::memset(&old[8], 'a', 16);  // no terminator
  old[24] = 1;
  WriteRaw("data\\units\\tank", "old.msh", 256,
           {{512, Words({1, 2, 3})}, {513, Vertices(3)}, {514, old}, {515, Words({0, 1, 2, 0, 2, 1, 0, 0})}});
  ConstMesh m("data\\units\\tank", "old.msh", false);
  ASSERT_TRUE(m.is_loaded());
  EXPECT_EQ(m.material().diffuse, 0xFF112233u);
  EXPECT_EQ(m.material().two_sided, 1);
  // The sixteenth character gives way to the terminator.
  EXPECT_EQ(std::strlen(m.material().base_name), 15u);
  EXPECT_TRUE(m.material().is_opaque());
  // No group chunk: every triangle in group 0.
  EXPECT_EQ(m.tri_group(1), 0);
  EXPECT_EQ(m.group_count(), 1);

  // Groups 0, 3, 1 give four groups; a short 516 leaves the rest in group 0.
  WriteRaw("data\\units\\tank", "groups.msh", 256,
           {{513, Vertices(3)}, {515, Words({0, 1, 2, 0, 0, 1, 2, 0, 2, 1, 0, 0})}, {516, {0, 3}}});
  ConstMesh g("data\\units\\tank", "groups.msh", false);
  // The count is the highest group plus one, 3 + 1 = 4, although no triangle is in group 1 or 2.
  EXPECT_EQ(g.group_count(), 4);
  EXPECT_EQ(g.tri_group(2), 0);
  std::vector<uint8_t> mat(136, 0);
  std::memset(&mat[69], 'd', 16);
  // This name fills bytes 86 to 101 and the blend pairs begin at 102, so no spare byte follows it
  // for a terminator.
  std::memset(&mat[86], 'e', 16);
  WriteRaw("data\\units\\tank", "names.msh", 256,
           {{513, Vertices(3)}, {517, mat}, {515, Words({0, 1, 2, 0})}});
  ConstMesh n("data\\units\\tank", "names.msh", false);
  EXPECT_EQ(std::strlen(n.material().detail_name), 15u);
  EXPECT_EQ(std::strlen(n.material().env_name), 15u);
}

TEST_F(MeshFiles, BrokenFilesAreRefusedWithALogLine) {
  LogCapture log;
  struct Case {
    const char* name;
    uint32_t type, version;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    // Text the log must contain; with null only the refusal is checked.
    const char* line;
  } cases[] = {
      {"index.msh", 256, 0x10001, {{513, Vertices(3)}, {515, Words({0, 1, 3, 0})}}, "vertex index 3 of 3"},
      {"huge.msh", 256, 0x10001, {{513, Vertices(3)}, {515, Words({0, 0xFFFFFFFFu, 1, 0})}}, "vertex index 4294967295"},
      {"empty.msh", 256, 0x10001, {{513, Vertices(3)}}, nullptr},
      {"type.msh", 257, 0x10001, {{515, Words({0, 0, 0, 0})}}, "not a mesh"},
      {"version.msh", 256, 0x10000, {{515, Words({0, 0, 0, 0})}}, "invalid version"},
  };
  // Three vertices allow indices 0 to 2, so 3 is the first bad one. 0xFFFFFFFF would be -1 as a
  // signed number and pass a plain "less than count" test, so it gets its own case.
  for (const Case& c : cases) {
    WriteRaw("data\\units\\tank", c.name, c.type, c.chunks, c.version);
    log.Reset();
    EXPECT_EQ(ConstMesh::get_mission("data\\units\\tank", c.name), nullptr) << c.name;
    if (c.line) {
      EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    }
  }
  log.Reset();
  EXPECT_EQ(ConstMesh::get_mission("data\\units\\tank", "missing.msh"), nullptr);
  // One line for each directory tried, first the requested one and then common.
  EXPECT_EQ(log.Count("ConstMesh::ConstMesh: file not found data\\units\\tank\\missing.msh\n"), 1);
  EXPECT_EQ(log.Count("file not found data\\units\\tank\\..\\common\\missing.msh\n"), 1);
  // A partial record at the end of a chunk is ignored.
  std::vector<uint8_t> tris = Words({0, 1, 2, 0});
  // A triangle record is four words, 16 bytes; 16 + 9 = 25 bytes hold one whole record.
  tris.resize(tris.size() + 9, 0xFF);
  WriteRaw("data\\units\\tank", "partial.msh", 256, {{513, Vertices(3)}, {515, tris}});
  ConstMesh* m = ConstMesh::get_mission("data\\units\\tank", "partial.msh");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->triangle_count(), 1);
  // Returns how many meshes it deleted, so m is dangling from here on.
  EXPECT_EQ(ConstMesh::release_mission(), 1);
  EXPECT_EQ(log.Count("ConstMesh::release(0): 1 meshes\n"), 1);
  EXPECT_EQ(ConstMesh::release_mission(), 0);
  EXPECT_EQ(log.Count("ConstMesh::release(0): 0 meshes\n"), 1);
}

TEST_F(MeshFiles, CacheIgnoresCaseAndKeysCommonMeshesByTheirDirectory) {
  ConstMesh* built = TwoTriangles(MeshMaterial());
  ASSERT_EQ(built->save("data\\units\\tank", "hull.msh"), 0);
  ASSERT_EQ(built->save("data\\units\\common", "shared.msh"), 0);
  delete built;

  ConstMesh* a = ConstMesh::get_mission("data\\units\\tank", "hull.msh");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ConstMesh::get_mission("DATA\\Units\\TANK", "HULL.MSH"), a);
  // The find call neither loads the file nor looks in the mission list.
  EXPECT_EQ(ConstMesh::find_permanent("data\\units\\tank", "hull.msh"), nullptr);
  ConstMesh* p = ConstMesh::get_permanent("data\\units\\tank", "hull.msh");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, a);
  EXPECT_EQ(ConstMesh::find_permanent("data\\units\\TANK", "hull.msh"), p);

  ConstMesh* s = ConstMesh::get_mission("data\\units\\tank", "shared.msh");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->dir(), "data\\units\\tank\\..\\common");
  // Its key is the common directory: the same request loads another copy.
  ConstMesh* s2 = ConstMesh::get_mission("data\\units\\tank", "shared.msh");
  EXPECT_NE(s2, s);
  // The hull and two copies of the shared mesh; the permanent hull is counted separately.
  EXPECT_EQ(ConstMesh::release_mission(), 3);
  EXPECT_EQ(ConstMesh::release_permanent(), 1);
}

TEST_F(MeshFiles, DynamicMeshMergesCornersWithinTolerance) {
  LogCapture log;
  // Both triangles use the same three positions, and only one normal differs, by delta. At 0.0009
  // that corner still merges and three vertices remain; at 0.001 it stays separate and makes a
  // fourth.
  for (float delta : {0.0009f, 0.001f}) {
    DynamicMesh d;
    for (int k = 0; k < 2; ++k) {
      DynamicTriangle* t = d.add_triangle();
      for (int c = 0; c < 3; ++c) {
        t->position[c] = {float(c), 0, 0};
        t->normal[c] = {0, 0, 1};
      }
      if (k == 1) t->normal[0].y += delta;
    }
    ConstMesh* m = d.get_const();
    EXPECT_EQ(m->vertex_count(), delta < 0.001f ? 3 : 4) << delta;
    DynamicMesh* back = m->to_dynamic();
    // Merging corners must not drop triangles, even these two, which coincide and have no area.
    EXPECT_EQ(back->triangle_count(), 2);
    delete back;
    delete m;
  }
  EXPECT_EQ(log.Count("DynamicMesh::get_const: 6 -> 3\n"), 1);
  EXPECT_EQ(log.Count("DynamicMesh::get_const: 6 -> 4\n"), 1);
}

}  // namespace
