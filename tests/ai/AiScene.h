#pragma once
// A small hand-made world for the tactical AI: flat land clusters of chosen isles, units and
// buildings placed by grid position, and player 0's AI surveyed over it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "ai/AIT.h"
#include "ai/TAIGroup.h"
#include "objects/EntityWorldFixture.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
#include "units/UnitKlaywor.h"

class AiScene : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theFileLibrary().UnmountAll();
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    theGrid = grid.get();
    ai = thePlayerTable().records[0].tactical_ai;
    ai->Reset();
    ai->SetPlayer(0);
    enemyAi = thePlayerTable().records[1].tactical_ai;
    enemyAi->Reset();
    enemyAi->SetPlayer(1);
  }
  void TearDown() override {
    ai->Reset();
    enemyAi->Reset();
    EntityWorld::TearDown();
    grid.reset();
  }
  // A flat land cluster of the isle; its grid corner is (cx * 64, cy * 64).
  GridCluster* Land(int cx, int cy, int isle) {
    grid->ensure_cluster(cx, cy);
    GridCluster* c = grid->get_cluster_at(cx, cy);
    c->create_cells();
    c->isle_id = isle;
    for (int i = 0; i < 64 * 64; ++i) c->heights[i] = 50;
    c->update_bounds(true);
    return c;
  }
  // An enemy group in the AI's first list, holding the units.
  TAIGroup* Enemy(std::initializer_list<Entity*> units) {
    TAIGroup* g = ai->NewGroup(0);
    for (Entity* e : units) g->AddUnit(e);
    g->status = TAIGroup::ENEMY_NO_OPPONENT;
    ai->enemyGroups[0].Push(g);
    return g;
  }
  // The AI's records over the clusters made so far.
  void Survey(AIT* which = nullptr) { (which ? which : ai)->ScanIsleClusters(); }

  UnitTemplate* UnitType(int typeId, int unitClass = UNIT_HEAVY_GROUND, int moveType = 3) {
    UnitTemplate* t = Template(typeId, TEMPLATE_UNIT);
    t->unit_type = unitClass;
    t->move_type = moveType;
    return t;
  }
  static void Place(Entity* e, int gx, int gy) {
    e->props.x = gx * 8 - kGridWorldHalf;
    e->props.y = gy * 8 - kGridWorldHalf;
    e->props.height = 50;
  }
  template <typename T = Entity>
  T* UnitAt(int player, UnitTemplate* t, int gx, int gy) {
    T* e = Make<T>(player, t);
    Place(e, gx, gy);
    e->props.health = e->props.health_max = 100;
    e->props.energy = e->props.energy_max = 100;
    e->props.ap = e->props.ap_per_turn = 100;
    return e;
  }
  Entity* Unit(int player, int typeId, int gx, int gy, int unitClass = UNIT_HEAVY_GROUND, int moveType = 3) {
    return UnitAt(player, UnitType(typeId, unitClass, moveType), gx, gy);
  }
  Entity* BuildingAt(int player, int typeId, int gx, int gy) {
    Entity* e = Make(player, Template(typeId, TEMPLATE_BUILDING));
    Place(e, gx, gy);
    e->props.health = e->props.health_max = 500;
    return e;
  }
  static void PutInside(Entity* unit, Entity* carrier) {
    unit->props.transp_id = static_cast<int>(carrier->props.id);
    carrier->props.cargo.push_back(unit);
  }
  // The own groups of the AI that hold the unit.
  int GroupsHolding(AIT* which, Entity* e) {
    int n = 0;
    for (const TAIGroupList& l : which->ownGroups)
      for (uint16_t i = 0; i < l.Count(); ++i) n += l.Get(i)->units->Contains(e);
    return n;
  }
  TAIGroup* OwnGroupOf(Entity* e) {
    for (const TAIGroupList& l : ai->ownGroups)
      for (uint16_t i = 0; i < l.Count(); ++i)
        if (l.Get(i)->units->Contains(e)) return l.Get(i);
    return nullptr;
  }
  TAIGroup* EnemyGroupOf(Entity* e) {
    for (const TAIGroupList& l : ai->enemyGroups)
      for (uint16_t i = 0; i < l.Count(); ++i)
        if (l.Get(i)->units->Contains(e)) return l.Get(i);
    return nullptr;
  }

  std::unique_ptr<Grid> grid;
  AIT* ai = nullptr;
  AIT* enemyAi = nullptr;
};
