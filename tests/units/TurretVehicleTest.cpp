// Turreted vehicles: the "tower" lookup, the turret turn, the hull placed from the path movement
// (also without a model) and from the attack sequence (on the slope or level, by class).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/Bullet.h"
#include "objects/EntityWorldFixture.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "units/TurretVehicle.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// hull -> tower (named as given) -> barrel; the tower's rest frame turned by towerTilt about x.
struct VehicleModel {
  explicit VehicleModel(const char* towerName, float towerTilt = 0.0f) {
    anim.reset(ConstAnim::create(1));
    Matrix4 id;
    id.SetIdentity();
    const int hull = anim->add_node("hull", ANIM_NODE_EMPTY, nullptr);
    anim->set_root(hull);
    anim->set_node_matrix(hull, 0, &id);
    if (towerName) {
      const Vec3 x = {1.0f, 0.0f, 0.0f};
      Quat q;
      q.FromAxisAngle(&x, towerTilt);
      Matrix4 m;
      q.ToMatrix(&m);
      m.m[15] = 1.0f;
      tower = anim->add_node(towerName, ANIM_NODE_EMPTY, nullptr);
      anim->add_child(hull, tower);
      anim->set_node_matrix(tower, 0, &m);
      const int barrel = anim->add_node("barrel", ANIM_NODE_EMPTY, nullptr);
      anim->add_child(tower, barrel);
      anim->set_node_matrix(barrel, 0, &id);
    }
    anim->finish();
  }
  std::unique_ptr<ConstAnim> anim;
  int tower = -1;
};

void ExpectMatrix(const Matrix4* got, const Matrix4& want) {
  ASSERT_NE(got, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got->m[i], want.m[i], 1e-5f) << i;
}

// The rotation by angle about axis.
Matrix4 Rotation(const Vec3& axis, float angle) {
  Quat q;
  q.FromAxisAngle(&axis, angle);
  Matrix4 m;
  q.ToMatrix(&m);
  return m;
}

class TurretVehicleTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p) players.records[p].unit_speed = 0;
    grid = LandGrid();
    cluster = grid->get_cluster_at(128, 128);
  }
  // Heights rising by one per tile toward +x when sloped, else flat at 50.
  void Terrain(bool sloped) {
    for (int lx = 0; lx < 64; ++lx)
      for (int ly = 0; ly < 64; ++ly) cluster->heights[lx * 64 + ly] = static_cast<uint8_t>(sloped ? 50 + lx : 50);
    cluster->update_bounds(true);
  }
  // A tank of class T at (300, 300) facing 0, with the model when given.
  template <typename T>
  T* Tank(const ConstAnim* model) {
    UnitTemplate* t = Template(26, 1);
    t->unit_type = 1;
    t->move_type = 3;
    t->footprint.length = t->footprint.width = 40;
    T* u = Make<T>(0, t);
    u->SetPosition(300, 300, 0, true, false);
    u->props.speed = 1.0f;
    if (model) theEngineServices().SetEntityModel(u, const_cast<ConstAnim*>(model));
    u->InitModel();
    return u;
  }
  // An attack halfway through its turn from yaw 0 to pi/2 with the turret going to 0.6.
  static void Attacking(UnitBase* u, Bullet* bullet) {
    AttackRecord& a = u->props.the_attack;
    a.state = UAST_TURN;
    a.state_start = 10.0f;
    a.turn_time = 1.0f;
    a.start_yaw = 0.0f;
    a.body_yaw = kPi / 2;
    a.turret_yaw = 0.6f;
    a.attack_dir = 2;
    a.bullet_ptr = bullet;
  }

  std::unique_ptr<Grid> grid;
  GridCluster* cluster = nullptr;
};

TEST_F(TurretVehicleTest, TheTowerIsFoundByNameInAnyCaseAndAlsoWhereBindIsReplaced) {
  VehicleModel upper("TOWER"), none(nullptr);
  EXPECT_EQ(Tank<TurretVehicle>(upper.anim.get())->tower_node, upper.tower);
  EXPECT_EQ(Tank<TurretVehicle2>(upper.anim.get())->tower_node, upper.tower);
  EXPECT_EQ(Tank<TurretVehicle3>(upper.anim.get())->tower_node, upper.tower);
  EXPECT_EQ(Tank<TurretVehicle>(none.anim.get())->tower_node, -1);
  EXPECT_EQ(Tank<TurretVehicle2>(nullptr)->tower_node, -1);

  // A type whose own binding skips the turret class's still gets its tower from InitModel.
  struct OwnBinding : TurretVehicle {
    void BindMeshNodes() override { UnitBase::BindMeshNodes(); }
  };
  UnitTemplate* t = Template(26, 1);
  auto* u = Make<OwnBinding>(0, t);
  theEngineServices().SetEntityModel(u, upper.anim.get());
  EXPECT_EQ(u->tower_node, -1);
  EXPECT_EQ(u->InitModel(), 0);
  EXPECT_EQ(u->tower_node, upper.tower);

  // Without a tower nothing is turned, and nothing breaks.
  TurnTowerNode(u, -1, 1.0f);
  for (int i = 0; i < upper.anim->node_count(); ++i) EXPECT_EQ(u->props.pose->get_matrix(i), nullptr);
}

TEST_F(TurretVehicleTest, APositiveTurretAngleTurnsTheTowerBackAboutItsRestAxis) {
  // Upright tower: +pi/2 is -pi/2 about z, which takes the x axis (a row vector) to +y.
  VehicleModel upright("tower");
  TurretVehicle* u = Tank<TurretVehicle>(upright.anim.get());
  TurnTowerNode(u, u->tower_node, kPi / 2);
  const Matrix4* m = u->props.pose->get_matrix(u->tower_node);
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m->m[1], 1.0f, 1e-6f);
  EXPECT_NEAR(m->m[2], 0.0f, 1e-6f);
  ExpectMatrix(m, Rotation({0.0f, 0.0f, 1.0f}, -kPi / 2));

  // A tower mounted on its side turns about its own third axis, not the model's z.
  VehicleModel side("tower", kPi / 2);
  const Vec3 axis = side.anim->rest_axis(side.tower, 2);
  ASSERT_GT(std::fabs(axis.y) + std::fabs(axis.x), 0.9f);
  TurretVehicle* v = Tank<TurretVehicle>(side.anim.get());
  TurnTowerNode(v, v->tower_node, kPi / 2);
  ExpectMatrix(v->props.pose->get_matrix(v->tower_node), Rotation(axis, -kPi / 2));
  // The children are not given a matrix of their own: they follow the tower.
  EXPECT_EQ(v->props.pose->get_matrix(v->tower_node + 1), nullptr);
}

TEST_F(TurretVehicleTest, AMovingHullIsPlacedFromThePathAndTheTurretLeads) {
  Terrain(false);
  VehicleModel model("tower");
  // Four cells along 0, then a turn to 1: late in the move the turret already leads the hull.
  UnitPath path;
  path.SetKindAt(0, UnitPath::kMove);
  path.SetCountAt(0, 4);
  path.SetDirAt(0, 0);
  path.SetKindAt(1, UnitPath::kTurn);
  path.SetDirAt(1, 1);
  const float start = 10.0f, at = 10.0f + 11.0f / 80.0f;

  // The frame a plain unit computes for the same path and time.
  UnitBase* twin = Tank<UnitBase>(nullptr);
  UnitPath copy = path;
  ASSERT_EQ(twin->StartPathMove(start, &copy, -1), 0);
  MoveFrame f;
  ASSERT_EQ(twin->PathMoveStep(start, &f), 0);
  ASSERT_EQ(twin->PathMoveStep(at, &f), 0);
  ASSERT_GT(f.lead_offset, 0.1f);

  TurretVehicle* withModel = Tank<TurretVehicle>(model.anim.get());
  // No model: still placed at the frame's point, without the heading.
  TurretVehicle3* bare = Tank<TurretVehicle3>(nullptr);
  for (UnitBase* u : std::vector<UnitBase*>{withModel, bare}) {
    copy = path;
    ASSERT_EQ(u->StartPathMove(start, &copy, -1), 0);
    u->props.anim_position = {-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(u->Update(start), 0);
    EXPECT_EQ(u->Update(at), 0);
    EXPECT_NEAR(u->props.anim_position.x, f.x, 1e-4f);
    EXPECT_NEAR(u->props.anim_position.y, 50.0f, 1e-4f);
    EXPECT_NEAR(u->props.anim_position.z, f.y, 1e-4f);
  }
  // Flat ground: the hull turned only by the frame's yaw (0 here), the turret by the lead.
  const Quat& q = withModel->props.orientation;
  EXPECT_NEAR(q.w, 1.0f, 1e-5f);
  ExpectMatrix(withModel->props.pose->get_matrix(withModel->tower_node), Rotation({0, 0, 1}, -f.lead_offset));
  const Quat& b = bare->props.orientation;
  EXPECT_NEAR(b.w, 1.0f, 1e-6f);
}

TEST_F(TurretVehicleTest, DuringAnAttackOnASlopeOnlyTheFirstClassTiltsTheHull) {
  Terrain(true);
  VehicleModel model("tower");
  Bullet bullet;
  const float time = 10.5f;
  // The attack frame of the same record.
  UnitBase* twin = Tank<UnitBase>(nullptr);
  Attacking(twin, &bullet);
  AttackFrame f;
  ASSERT_EQ(twin->AttackSequenceStep(time, &f), 0);
  ASSERT_GT(f.turret, 0.1f);
  ASSERT_GT(f.yaw, 0.1f);

  const Vec3 kept = {300.0f, 7.0f, 300.0f};
  TurretVehicle* tilting = Tank<TurretVehicle>(model.anim.get());
  TurretVehicle2* level2 = Tank<TurretVehicle2>(model.anim.get());
  TurretVehicle3* level3 = Tank<TurretVehicle3>(model.anim.get());
  for (UnitBase* u : std::vector<UnitBase*>{tilting, level2, level3}) {
    Attacking(u, &bullet);
    u->props.anim_position = kept;
    EXPECT_EQ(u->Update(time), 0);
    const int tower = model.tower;
    ExpectMatrix(u->props.pose->get_matrix(tower), Rotation({0, 0, 1}, -f.turret));
  }
  // Re-seated on the slope: tilted, and lifted onto the ground under it.
  const Quat& t = tilting->props.orientation;
  EXPECT_GT(std::fabs(t.x) + std::fabs(t.z), 0.01f);
  EXPECT_NEAR(tilting->props.anim_position.x, kept.x, 1e-4f);
  EXPECT_GT(tilting->props.anim_position.y, 50.0f);
  // Level: the pure turn about the vertical by the frame's yaw, the position untouched.
  Quat flat;
  const Vec3 up = {0.0f, 1.0f, 0.0f};
  flat.FromAxisAngle(&up, f.yaw);
  for (UnitBase* u : std::vector<UnitBase*>{level2, level3}) {
    const Quat& q = u->props.orientation;
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_NEAR(q.y, flat.y, 1e-5f);
    EXPECT_NEAR(q.w, flat.w, 1e-5f);
    EXPECT_EQ(u->props.anim_position.y, kept.y);
  }
  for (UnitBase* u : std::vector<UnitBase*>{twin, tilting, level2, level3}) u->props.the_attack.bullet_ptr = nullptr;
}

TEST(TurretVehicleClasses, TheVehicleTypesAreMadeWithTheirTurretClass) {
  RegisterUnitClasses();
  const struct {
    const char* name;
    int which;  // 1, 2, 3; 0 a plain vehicle
  } cases[] = {{"UnitAnt", 1},      {"UnitNashorn", 1}, {"UnitXodom", 1},  {"UnitBNR", 2},
               {"UnitVulkanum", 2}, {"UnitBuggy", 3},   {"UnitRanger", 3}, {"UnitMine", 0}};
  for (const auto& c : cases) {
    std::unique_ptr<Entity> e(CreateObjectByName(c.name));
    ASSERT_NE(e, nullptr) << c.name;
    const bool is1 = dynamic_cast<TurretVehicle*>(e.get()) != nullptr;
    const bool is2 = dynamic_cast<TurretVehicle2*>(e.get()) != nullptr;
    const bool is3 = dynamic_cast<TurretVehicle3*>(e.get()) != nullptr;
    EXPECT_EQ(is1, c.which == 1) << c.name;
    EXPECT_EQ(is2, c.which == 2) << c.name;
    EXPECT_EQ(is3, c.which == 3) << c.name;
    EXPECT_NE(dynamic_cast<VehicleUnit*>(e.get()), nullptr) << c.name;
  }
}

}  // namespace
