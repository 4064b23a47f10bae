// The tube centre: what its connection word makes of it, the network parameters that change it,
// the pipe geometry with its lit colour cache and distance fade, and the peer's saved line.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "buildings/BTubeCenter.h"
#include "objects/EntityWorldFixture.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/MapEnvironment.h"

namespace {

class TubeCentre : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    env_ = theMapEnvironment();
    fade_ = {crFadeRange, crFadeScale, crCameraPos};
    std::memcpy(table_, crFadeTable, sizeof table_);
  }
  void TearDown() override {
    theMapEnvironment() = env_;
    crFadeRange = fade_.range;
    crFadeScale = fade_.scale;
    crCameraPos = fade_.camera;
    std::memcpy(crFadeTable, table_, sizeof table_);
    EntityWorld::TearDown();
  }
  BTubeCenter* Tube(int x = 800, int y = 400) {
    BTubeCenter* t = Make<BTubeCenter>(0, Template(kTypeTubeCenterId, TEMPLATE_BUILDING));
    t->props.x = x;
    t->props.y = y;
    return t;
  }

 private:
  MapEnvironment env_;
  struct {
    float range, scale;
    Vec3 camera;
  } fade_;
  uint8_t table_[256];
};

TEST_F(TubeCentre, TheConnectionWordDecidesSolidityFacingAndTheBuildingFlag) {
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t stored;
    bool solid;
    int facing;
  } cases[] = {
      {"straight along x", 0x11, 0x11, false, 0},
      {"straight diagonal", 0x88, 0x88, false, 0},
      {"a bend", 0x41, 0x40000041, true, 0},
      {"a pipe end", 0x01, 0x40000001, true, 0},
      {"a branch", 0x51, 0x40000051, true, 0},
      {"ends at a building in -x", 0x1001, 0xC0001001, true, 4},
      {"ends at a building in +x-z", 0x0211, 0xC0000211, true, 1},
      {"adaptor bits not one direction", 0x0301, 0xC0000301, true, 0},
      {"nothing", 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BTubeCenter* t = Tube();
    t->props.direction = 6;
    t->SetConnections(c.word);
    EXPECT_EQ(t->GetConnections(), c.stored);
    EXPECT_EQ(t->IsSolid(), c.solid);
    EXPECT_EQ(t->IsSelectable(), c.solid);
    EXPECT_EQ(BTubeCenter::IsSolid(t), c.solid);
    EXPECT_EQ((t->props.flags & kEntityFlagAttackable) != 0, c.solid);
    EXPECT_EQ(t->props.direction, c.facing);
    EXPECT_FALSE(t->CanTurnOnOff());
  }
}

TEST_F(TubeCentre, OnceSolidItStaysSolidAndDirectionBitsAlwaysMakeAnAdaptorFacingZero) {
  BTubeCenter* t = Tube();
  t->SetConnections(0x41);
  t->SetConnections(0x11);
  EXPECT_EQ(t->GetConnections(), 0x40000011u);
  EXPECT_TRUE(t->IsSolid());

  for (uint32_t before : {0u, 0x11u, 0x1001u}) {
    SCOPED_TRACE(before);
    BTubeCenter* u = Tube();
    u->SetConnections(before);
    u->SetDirectionBits(0x05);
    EXPECT_EQ(u->GetConnections() & 0xC00000FFu, 0xC0000005u);
    EXPECT_EQ(u->props.direction, 0);
    EXPECT_TRUE(u->IsSelectable());
  }
}

TEST_F(TubeCentre, NetworkParametersSixAndSevenReachOnlyTubeCentres) {
  BTubeCenter* t = Tube();
  // Parameter 7 carries the 16-bit word, adaptor byte included.
  t->ApplyNetCommand(7, 0x00011001);
  EXPECT_EQ(t->GetConnections(), 0xC0001001u);
  EXPECT_EQ(t->props.direction, 4);
  t->ApplyNetCommand(6, 0x44);
  EXPECT_EQ(t->GetConnections() & 0xFFu, 0x44u);

  Entity* other = Make<BuildingBase>(0, Template(51, TEMPLATE_BUILDING));
  LogCapture logs;
  other->ApplyNetCommand(7, 0x41);
  other->ApplyNetCommand(6, 0x41);
  EXPECT_EQ(logs.Count("is of another class"), 2);
}

TEST_F(TubeCentre, EachSegmentIsAHexagonalPipeOfTwelveVerticesAndTwelveTriangles) {
  BTubeCenter* t = Tube(800, 400);
  t->SetConnections(0x81);  // +x and +x+z
  ASSERT_EQ(t->SegmentCount(), 2);
  StdVertex v[24];
  uint16_t idx[72];
  ASSERT_EQ(t->BuildPipe(v, idx, 100), 24);

  // Without a grid the ground is at 0: the pipe's axis runs 16 above it. Along +x the profile
  // turns about (0, 1) in (x, z); the top point sits 2 above the axis.
  EXPECT_FLOAT_EQ(v[0].x, 800.0f);
  EXPECT_FLOAT_EQ(v[0].y, 18.0f);
  EXPECT_FLOAT_EQ(v[0].z, 400.0f);
  EXPECT_FLOAT_EQ(v[1].x, 808.0f);
  EXPECT_FLOAT_EQ(v[1].v, 1.0f);
  EXPECT_FLOAT_EQ(v[0].v, 0.0f);
  EXPECT_FLOAT_EQ(v[2].z, 402.0f);  // profile point 1: h = 2 across the pipe
  EXPECT_FLOAT_EQ(v[2].y, 16.8f);
  EXPECT_FLOAT_EQ(v[2].u, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(v[8].z, 398.0f);  // profile point 4: h = -2
  // The diagonal segment ends at (+8, +8) and turns about (-0.7071, 0.7071).
  EXPECT_FLOAT_EQ(v[13].x, 808.0f);
  EXPECT_FLOAT_EQ(v[13].z, 408.0f);
  EXPECT_NEAR(v[14].x, 800.0f - 1.41421f, 1e-3);
  EXPECT_NEAR(v[14].z, 400.0f + 1.41421f, 1e-3);

  // Twelve triangles a segment, each of three different vertices of its own segment, and every
  // vertex of the segment used.
  for (int s = 0; s < 2; ++s) {
    std::set<int> used;
    for (int tri = 0; tri < 12; ++tri) {
      const uint16_t* p = idx + 36 * s + 3 * tri;
      EXPECT_TRUE(p[0] != p[1] && p[1] != p[2] && p[0] != p[2]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(p[k], 100 + 12 * s);
        EXPECT_LT(p[k], 100 + 12 * s + 12);
        used.insert(p[k]);
      }
    }
    EXPECT_EQ(used.size(), 12u);
  }
}

TEST_F(TubeCentre, ColoursAreLitOnceAndRecomputedOnlyAfterAChange) {
  MapEnvironment& env = theMapEnvironment();
  env.sun_dir = {0, 1, 0};
  for (float& c : env.sun_light) c = 1.0f;
  BTubeCenter* t = Tube();
  t->SetConnections(0x11);
  EXPECT_FALSE(t->ColoursValid());
  StdVertex v[24];
  uint16_t idx[72];
  t->BuildPipe(v, idx);
  EXPECT_TRUE(t->ColoursValid());
  // Sun overhead at full strength: the top saturates, the bottom keeps the base colour.
  EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(v[6].diffuse, 0xFF606080u);

  // A darker sun is not seen while the cache is valid; the idle timer and a new word drop it.
  for (float& c : env.sun_light) c = 0.25f;
  t->BuildPipe(v, idx);
  EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
  t->OnIdleTimerB();
  EXPECT_FALSE(t->ColoursValid());
  t->BuildPipe(v, idx);
  EXPECT_EQ(v[0].diffuse, 0xFF9E9EBEu);  // 96 + (63 * 255 >> 8)
  t->SetDirectionBits(0x11);
  EXPECT_FALSE(t->ColoursValid());
}

TEST_F(TubeCentre, EachEndFadesByItsOwnDistanceFromTheCamera) {
  for (int i = 0; i < 256; ++i) crFadeTable[i] = static_cast<uint8_t>(255 - i);
  crFadeRange = 100.0f;
  crFadeScale = 256.0f / crFadeRange;
  BTubeCenter* t = Tube(0, 0);
  t->SetConnections(0x01);
  StdVertex v[12];
  uint16_t idx[36];
  // The camera level with the pipe's axis, 93 units before its start: the far end lies 101 units
  // away, beyond the fade range.
  crCameraPos = {-93.0f, 16.0f, 0.0f};
  t->BuildPipe(v, idx);
  EXPECT_EQ(v[0].specular >> 24, 255u - 238u);
  EXPECT_EQ(v[1].specular >> 24, 0u);
  crCameraPos = {-50.0f, 16.0f, 0.0f};
  t->BuildPipe(v, idx);
  EXPECT_EQ(v[0].specular >> 24, 255u - 128u);
  EXPECT_EQ(v[1].specular >> 24, 255u - 148u);
  crCameraPos = {1.0e5f, 0.0f, 0.0f};
  t->BuildPipe(v, idx);
  EXPECT_EQ(v[0].specular >> 24, 0u);
}

TEST_F(TubeCentre, OnlyAPeersCopyWritesAndReadsItsTubeLine) {
  BTubeCenter* t = Tube();
  t->SetConnections(0x41);
  std::string text;
  t->Save(&text);
  EXPECT_EQ(text, "");  // a normal save: the tubes net recreates it

  GameServer& server = theGameServer();
  server.NetworkGameActive = 1;
  t->is_local = 1;
  t->Save(&text);
  EXPECT_EQ(text, "");
  t->is_local = 0;
  t->Save(&text);
  EXPECT_NE(text.find("\ttube_data 0x40000041 1;\n"), std::string::npos) << text;
  EXPECT_GT(text.find("tube_data"), 0u);  // after the base's lines

  BTubeCenter* copy = Tube();
  LoadSavedLines(copy, "\ttube_data 0x40000041 1;\n\thealh 33;\n");
  EXPECT_EQ(copy->GetConnections(), 0x40000041u);
  EXPECT_EQ(copy->solid, 1);
  EXPECT_EQ(copy->loaded_from_save, 1);
  EXPECT_EQ(copy->props.health, 33);
  // The loaded word survives the model set-up.
  copy->InitModel();
  EXPECT_EQ(copy->GetConnections(), 0x40000041u);

  server.NetworkGameActive = 0;
  BTubeCenter* single = Tube();
  LoadSavedLines(single, "\ttube_data 0x40000041 1;\n\thealh 33;\n");
  EXPECT_EQ(single->GetConnections(), 0u);
  EXPECT_EQ(single->props.health, 0);
  single->InitModel();
  EXPECT_EQ(single->GetConnections(), 0u);
}

}  // namespace
