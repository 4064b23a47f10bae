// Animation files: round trips, node queries, mirrored sets, node positions with poses, the
// cache, and broken hierarchies refused without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/DynamicMesh.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileWriter.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

constexpr const char* kDir = "data\\units\\tank";

// Writes the chunks in the order given and checks none of them, so a test can also make files that
// must be refused. The fatal assertion leaves only this function: the calling test runs on.
void WriteChunkFile(const char* dir, const char* name, uint32_t type,
                    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks) {
  ChunkFileWriter w(dir, name);
  w.SetType(type);
  w.SetVersion(0x10001);
  for (const auto& c : chunks) w.WriteChunk(c.first, uint32_t(c.second.size()), c.second.data());
  ASSERT_EQ(w.Finish(), 0);
}

// Packs each word into four bytes with PutU32, so three words give a 12-byte chunk.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) chunkfile::PutU32(&out[4 * i++], w);
  return out;
}

void WriteMesh(const char* dir, const char* name) {
  DynamicMesh d;
  DynamicTriangle* t = d.add_triangle();
  t->position[1] = {1, 0, 0};
  t->position[2] = {0, 1, 0};
  ConstMesh* m = d.get_const();
  ASSERT_EQ(m->save(dir, name), 0);
  delete m;
}

Matrix4 Move(float x, float y, float z) {
  Matrix4 m;
  m.Translation(x, y, z);
  return m;
}

// googletest builds a new fixture for each test, so dir exists before SetUp makes the folders and
// goes only after TearDown.
struct AnimFiles : ::testing::Test {
  testsupport::TempProgramDir dir;
  void SetUp() override {
    // Parents come before their children, so nothing depends on MakeDir making a missing parent.
    for (const char* d : {"data", "data\\units", kDir, "data\\units\\common"}) ASSERT_TRUE(pfs::MakeDir(d));
  }
  void TearDown() override {
    // The caches outlive the fixture and are searched by directory and name: a tank.ani left in
    // one could answer for the next test's file. Animations go before meshes because mesh nodes
    // refer to them.
    ConstAnim::release(0);
    ConstAnim::release(1);
    ConstMesh::release(0);
    ConstMesh::release(1);
  }
  // body (mesh) -> gun (empty) -> tip (empty); body -> smoke (emitter); body -> odd (type 300).
  void WriteModel() {
    WriteMesh("data\\units\\common", "body.msh");  // node file and mesh from the common directory
    WriteChunkFile(kDir, "gun.msh", 258, {});
    WriteChunkFile("data\\units\\common", "tip.msh", 258, {});
    // RoundTripNodesTracksAndQueries relies on these sizes: 300 bytes reach params[279], and both
    // counts read 2. As 29 is odd, two keys of equal size leave bytes over, which are not counted
    // as a key.
    std::vector<uint8_t> params(300, 0x11);
    std::vector<uint8_t> keys(29, 0x22);
    WriteChunkFile(kDir, "smoke.msh", 259, {{1536, params}, {1537, std::vector<uint8_t>(16, 3)}, {1538, keys}});
    WriteChunkFile(kDir, "odd.msh", 300, {});

    // Nodes get their indices in the order they are added, body 0 to odd 4, and the tests use
    // those numbers directly.
    ConstAnim* a = ConstAnim::create(3);
    int body = a->add_node("body", ANIM_NODE_MESH, nullptr);
    int gun = a->add_node("gun", ANIM_NODE_EMPTY, nullptr);
    int tip = a->add_node("tip", ANIM_NODE_EMPTY, nullptr);
    int smoke = a->add_node("smoke", ANIM_NODE_EMITTER, nullptr);
    int odd = a->add_node("odd", 300, nullptr);
    a->set_root(body);
    a->add_child(body, gun);
    a->add_child(gun, tip);
    a->add_child(body, smoke);
    a->add_child(body, odd);
    // One matrix serves body and smoke in all three frames and odd from frame 1 on, which gives
    // the pool equal matrices to share.
    Matrix4 root = Move(10, 0, 0), mirror;
    mirror.Scaling(1, -1, 1);
    for (int f = 0; f < 3; ++f) {
      a->set_node_matrix(body, f, &root);
      // A null matrix leaves the gun without one at frame 2. At frames 0 and 1 it has the mirror.
      a->set_node_matrix(gun, f, f == 2 ? nullptr : &mirror);
      Matrix4 t = Move(2, 0, float(f));
      a->set_node_matrix(tip, f, &t);
      a->set_node_matrix(smoke, f, &root);
      if (f > 0) a->set_node_matrix(odd, f, &root);
    }
    ASSERT_EQ(a->save(kDir, "tank.ani"), 0);
    // With the built object gone, the tests see only what get_mission reads back from the file.
    delete a;
  }
};

TEST_F(AnimFiles, RoundTripNodesTracksAndQueries) {
  WriteModel();
  // Has to stand before the load, which is when the unknown node is logged.
  LogCapture log;
  ConstAnim* a = ConstAnim::get_mission(kDir, "tank.ani");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(log.Count("ConstAnim::ConstAnim: unknown node data\\units\\tank\\odd.msh\n"), 1);
  // The node of unknown type is reported but kept: it still counts, keeps its name and its type
  // 300, and only its object is null.
  EXPECT_EQ(a->node_count(), 5);
  EXPECT_EQ(a->frame_count(), 3);
  EXPECT_EQ(a->root_node(), 0);
  EXPECT_STREQ(a->node_name(3), "smoke");
  // Index 5 is one past the last node: the queries answer with an empty name and type 0.
  EXPECT_STREQ(a->node_name(5), "");
  EXPECT_EQ(a->node_type(0), ANIM_NODE_MESH);
  EXPECT_EQ(a->node_type(2), ANIM_NODE_EMPTY);  // found in the common directory
  EXPECT_EQ(a->node_type(4), 300);
  EXPECT_EQ(a->node_type(5), 0);
  EXPECT_EQ(a->node_object(4), nullptr);
  ASSERT_NE(a->node_mesh(0), nullptr);
  // The path keeps its "..", since the fallback directory is built from the animation's own and
  // not shortened.
  EXPECT_STREQ(a->node_mesh(0)->dir(), "data\\units\\tank\\..\\common");
  EXPECT_EQ(a->node_mesh(1), nullptr);
  const EmitterNodeRecord* e = a->node_emitter(3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->params[279], 0x11);
  EXPECT_EQ(e->entry_count, 2);
  EXPECT_EQ(e->key_count, 2);
  EXPECT_EQ(a->child_count(0), 3);
  EXPECT_EQ(a->child(1, 0), 2);
  // Equal matrices share a pool entry.
  EXPECT_EQ(a->matrix_index(0, 0), a->matrix_index(3, 1));
  // -1 stands both for a frame set to null, as here, and for a frame past the end, as frame 3 of 3
  // below.
  EXPECT_EQ(a->matrix_index(1, 2), -1);
  EXPECT_EQ(a->matrix_index(0, 3), -1);
  EXPECT_EQ(a->node_matrix(1, 2), nullptr);
  ASSERT_NE(a->node_matrix(2, 2), nullptr);
  EXPECT_FLOAT_EQ(a->node_matrix(2, 2)->m[14], 2.0f);
  EXPECT_EQ(a->find_node("TIP"), 2);
  EXPECT_EQ(a->find_node("none"), -1);
  // Mirrored: the gun's frame-0 matrix has a negative determinant; odd has no frame-0 matrix.
  EXPECT_TRUE(a->is_mirrored(1));
  EXPECT_FALSE(a->is_mirrored(0));
  EXPECT_FALSE(a->is_mirrored(4));
  // Rest axes come down the tree: the gun flips y for itself and the tip.
  EXPECT_FLOAT_EQ(a->rest_axis(2, 1).y, -1.0f);
  // The gun's flip does not reach up to its parent, and the body's own move by 10 does not change
  // an axis.
  EXPECT_FLOAT_EQ(a->rest_axis(0, 1).y, 1.0f);
  // Cached with the case ignored.
  EXPECT_EQ(ConstAnim::get_mission("DATA\\UNITS\\Tank", "TANK.ANI"), a);
  // The two caches are apart: an animation loaded for the mission is not found as a permanent one.
  EXPECT_EQ(ConstAnim::find_permanent(kDir, "tank.ani"), nullptr);
}

TEST_F(AnimFiles, NodePositionsApplyThePoseInTheNodesOwnFrame) {
  WriteMesh(kDir, "root.msh");
  WriteChunkFile(kDir, "arm.msh", 258, {});
  WriteChunkFile(kDir, "hand.msh", 258, {});
  ConstAnim* built = ConstAnim::create(2);
  int root = built->add_node("root", ANIM_NODE_MESH, nullptr);
  int arm = built->add_node("arm", ANIM_NODE_EMPTY, nullptr);
  int hand = built->add_node("hand", ANIM_NODE_EMPTY, nullptr);
  built->set_root(root);
  built->add_child(root, arm);
  built->add_child(arm, hand);
  Matrix4 r = Move(10, 0, 0), c = Move(0, 3, 0), h = Move(2, 0, 0);
  for (int f = 0; f < 2; ++f) {
    built->set_node_matrix(root, f, &r);
    built->set_node_matrix(arm, f, &c);
    // The hand has no matrix at frame 1, for the check of a missing matrix further down.
    if (f == 0) built->set_node_matrix(hand, f, &h);
  }
  ASSERT_EQ(built->save(kDir, "arm.ani"), 0);
  delete built;
  ConstAnim* a = ConstAnim::get_mission(kDir, "arm.ani");
  ASSERT_NE(a, nullptr);

  Quat id = {0, 0, 0, 1};
  Vec3 p;
  // Model files are z up: world y is model z.
  a->node_position(&p, &id, hand, 0, nullptr);
  // In model space the offsets add up to (10+0+2, 0+3+0, 0) = (12, 3, 0); with y and z changing
  // places the world position is (12, 0, 3).
  EXPECT_FLOAT_EQ(p.x, 12.0f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
  AnimPose pose;
  pose.init(a);
  Matrix4 turn;
  turn.RotationZ(float(M_PI) / 2.0f);
  ASSERT_EQ(pose.set_matrix(arm, &turn), 0);
  // The turn acts before the arm's own offset: the hand swings about the arm's origin.
  a->node_position(&p, &id, hand, 0, &pose);
  // The turn takes the hand's (2, 0, 0) to (0, 2, 0); the arm's 3 and the root's 10 then give
  // model (10, 5, 0). Turning after the arm's offset would take (2, 3, 0) to (-3, 2, 0) and end at
  // x 7, z 2.
  EXPECT_NEAR(p.x, 10.0f, 1e-5);
  EXPECT_NEAR(p.z, 5.0f, 1e-5);
  // No matrix at frame 1: zero.
  a->node_position(&p, &id, hand, 1, &pose);
  // p still held x 10 from the call before, so the zero shows that the position is written even
  // without a matrix.
  EXPECT_FLOAT_EQ(p.x, 0.0f);

  // The pose has the animation's three nodes, 0 to 2, so index 3 is refused.
  EXPECT_EQ(pose.set_matrix(3, &turn), -1);
  EXPECT_EQ(pose.get_matrix(3), nullptr);
  EXPECT_EQ(pose.get_matrix(root), nullptr);
  EXPECT_EQ(pose.unset(arm), 0);
  EXPECT_EQ(pose.get_matrix(arm), nullptr);
  pose.set_matrix(root, &turn);
  // Only the root has a pose matrix by now, so the 3 is the number of nodes, not of matrices
  // cleared.
  EXPECT_EQ(pose.clear(), 3);
  EXPECT_EQ(pose.get_matrix(root), nullptr);

  // transform_root: the root moves, equal matrices stay shared.
  Matrix4 up = Move(0, 0, 7);
  a->transform_root(&up);
  // Both frames share one pool entry, which must be moved once: moving it for each frame would
  // give 14.
  EXPECT_FLOAT_EQ(a->node_matrix(root, 1)->m[14], 7.0f);
  EXPECT_EQ(a->matrix_index(root, 0), a->matrix_index(root, 1));
  EXPECT_EQ(a->matrix_index(hand, 1), -1);
  a->node_position(&p, &id, hand, 0, nullptr);
  EXPECT_FLOAT_EQ(p.y, 7.0f);
}

TEST_F(AnimFiles, FullPathRequestsAreSplitAndNotFoundAgain) {
  WriteModel();
  ConstAnim* a = ConstAnim::get_mission("data\\units\\tank\\tank.ani", "");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->dir(), kDir);
  EXPECT_STREQ(a->name(), "tank.ani");
  // The same full path gives a second animation instead of a. The count of 2 at the release shows
  // that both were loaded and cached.
  ConstAnim* b = ConstAnim::get_mission("data\\units\\tank\\tank.ani", nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(ConstAnim::get_permanent(kDir, "missing.ani"), nullptr);
  LogCapture log;
  EXPECT_EQ(ConstAnim::release_mission(), 2);
  EXPECT_EQ(log.Count("ConstAnim::release(0): 2 animations\n"), 1);
}

TEST_F(AnimFiles, BrokenHierarchiesAndCountsAreRefused) {
  WriteMesh(kDir, "n0.msh");
  for (const char* n : {"n1.msh", "n2.msh"}) WriteChunkFile(kDir, n, 258, {});
  // A chunk's id holds the node's index above the low 16 bits: node 2's name is chunk 131072, and
  // its child list, at 259 further, is chunk 131331.
  auto names = [](int n) {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> c;
    for (int i = 0; i < n; ++i) {
      std::string s = "n" + std::to_string(i);
      c.push_back({uint32_t(i) * 65536u, std::vector<uint8_t>(s.begin(), s.end() + 1)});
    }
    return c;
  };
  // The counts are only claimed in chunk 256. At most four names are written, so a file that
  // claims 1000000 nodes stays small.
  auto file = [&](uint32_t nodes, uint32_t frames, std::vector<std::vector<uint32_t>> children) {
    auto c = names(int(std::min<uint32_t>(nodes, 4)));
    c.push_back({256, Words({nodes, frames, 0})});
    c.push_back({257, std::vector<uint8_t>(48, 0)});
    for (size_t i = 0; i < children.size(); ++i) {
      std::vector<uint8_t> list(children[i].size() * 4);
      for (size_t j = 0; j < children[i].size(); ++j) chunkfile::PutU32(&list[j * 4], children[i][j]);
      c.push_back({uint32_t(i) * 65536u + 259, list});
    }
    return c;
  };
  // line is text the log must contain, or null where the file must load. In cycle.ani node 1 leads
  // to 2 and back to 1; in self.ani node 1 is its own child; invalid.ani names child 7 of three
  // nodes; missing.ani has a fourth node whose n3.msh is never written.
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    const char* line;
  } cases[] = {
      {"ok.ani", file(3, 1, {{1, 2}, {}, {}}), nullptr},
      {"cycle.ani", file(3, 1, {{1}, {2}, {1}}), "node tree has a cycle"},
      {"self.ani", file(3, 1, {{1}, {1}, {}}), "node tree has a cycle"},
      {"invalid.ani", file(3, 1, {{1}, {7}, {}}), "invalid hierarchy"},
      {"huge.ani", file(1000000, 1, {}), "1000000 nodes of 1 frames refused"},
      {"frames.ani", file(3, 0x7FFFFFFFu, {}), "refused"},
      {"missing.ani", file(4, 1, {}), "file data\\units\\tank\\..\\common\\n3.msh not found"},
      {"nocounts.ani", names(3), "no counts"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    WriteChunkFile(kDir, c.name, 257, c.chunks);
    // Without this, the cycle line of cycle.ani would still be in the log and satisfy self.ani
    // too.
    log.Reset();
    ConstAnim* a = ConstAnim::get_mission(kDir, c.name);
    if (!c.line) {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->node_count(), 3);
      continue;
    }
    // Not fatal, so one file wrongly accepted does not keep the later cases from running.
    EXPECT_EQ(a, nullptr) << c.name;
    EXPECT_NE(log.Text().find(c.line), std::string::npos) << c.name << ": " << log.Text();
  }

  // A chain deeper than the matrix stack allows.
  const int deep = ConstAnim::kMaxDepth + 1;
  ConstAnim* chain = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  // Each node is the only child of the one before, so the depth equals the number of nodes, one
  // above kMaxDepth. Every node gets its file, so a missing one can't be the reason for the
  // refusal.
  for (int i = 0; i < deep; ++i) {
    std::string n = "c" + std::to_string(i);
    chain->add_node(n.c_str(), ANIM_NODE_EMPTY, nullptr);
    chain->set_node_matrix(i, 0, &id);
    if (i > 0) chain->add_child(i - 1, i);
    WriteChunkFile(kDir, (n + ".msh").c_str(), 258, {});
  }
  chain->set_root(0);
  // Saving accepts the deep chain; the limit is expected to act when it is loaded.
  ASSERT_EQ(chain->save(kDir, "chain.ani"), 0);
  delete chain;
  EXPECT_EQ(ConstAnim::get_mission(kDir, "chain.ani"), nullptr);
}

}  // namespace
