#pragma once
// Two sides on a flat land cluster around (0, 0): player 0 (local, human) and its ally 2 against
// player 1 (computer). Units stand in the grid's moving list, so the hit search finds them.
#include <memory>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "objects/Bullet.h"
#include "objects/EntityAttack.h"
#include "objects/EntityWorldFixture.h"
#include "services/GameRandom.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"

class Combat : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    PlayerTable& players = thePlayerTable();
    players.records[0].control = PLAYER_HUMAN;
    players.records[1].control = PLAYER_COMPUTER;
    players.records[2].control = PLAYER_HUMAN;
    theFrameClock().gameTime = 100.0f;
    theDamageVoiceMemory() = DamageVoiceMemory();
    theBulletList().Clear();
    korv::srand(1);
  }
  void TearDown() override {
    theBulletList().Clear();
    theGrid = nullptr;
    grid.reset();
    EntityWorld::TearDown();
  }
  // A unit type: unit class, attack 60 against every class, armour 100/80/60/40 of base 20.
  UnitTemplate* Type(int typeId, int unitClass, int kind = TEMPLATE_UNIT) {
    UnitTemplate* t = Template(typeId, kind);
    t->unit_type = unitClass;
    t->footprint.height = 3;
    t->move_type = unitClass == UNIT_AIR ? MOVE_AIR : MOVE_CHAIN;
    for (int& w : t->weapons) w = -1;
    return t;
  }
  // A healthy, attackable unit of the player at (x, y) facing dir, seen by everybody; it turns its
  // body to fire, as units do.
  template <typename T = UnitBase>
  T* Put(int player, UnitTemplate* t, int x, int y, int dir = 0) {
    T* e = Make<T>(player, t);
    EntityProps& p = e->props;
    p.owner = player;
    p.x = x;
    p.y = y;
    p.direction = dir;
    p.flags |= kEntityFlagAttackable;
    p.seen_mask = 0xFFFFFFFFu;
    p.health = p.health_max = 200;
    p.energy = p.energy_max = 100;
    p.ap = p.ap_per_turn = 100;
    p.ap_per_attack = p.energy_per_attack = 10;
    p.range_max = 300;
    p.turn_mask = 15;
    for (int& a : p.attack) a = 60;
    p.armor_base = 20;
    p.armor_front = 100;
    p.armor_side = 80;
    p.armor_back = 60;
    p.armor_top = 40;
    p.SetGridMode(GRID_MODE_MOVING);
    grid->add_object(e);
    return e;
  }
  static Vec3 At(const Entity* e) {
    return {static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
  }

  std::unique_ptr<Grid> grid;
};
