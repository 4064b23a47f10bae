// Attributes by upgrade level and their cache, sight by night and weather, attack values, the
// commander bonus, experience and levels, and the low warnings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "gui/MessageLines.h"
#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "objects/Bullet.h"
#include "render/ConstAnim.h"
#include "objects/EntityWorldFixture.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "units/UnitBase.h"
#include "support/TechTree.h"

namespace {

using Lines = std::vector<std::string>;

class EntityAttributes : public EntityWorld {};

TEST_F(EntityAttributes, TheHighestUpgradeLevelWithAModifierWins) {
  UnitTemplate* t = Template(26, 1);
  t->state_points = 100;
  t->upgrades->Add(4, 1, 150);
  // Level 2 has no health entry on purpose: an entity at level 2 must fall back to the 150 of
  // level 1, and one at level 9 to the 300 given here.
  t->upgrades->Add(4, 3, 300);
  t->upgrades->Add(2, 1, 55);  // NightSight: no template value of its own
  Entity e;
  e.tmpl = t;
  const struct {
    int upgrade, health, nightSight;
  } levels[] = {{0, 100, 0}, {1, 150, 55}, {2, 150, 55}, {3, 300, 55}, {9, 300, 55}, {-1, 100, 0}};
  // A negative level counts like level 0: no modifier applies, so health is the template's 100 and
  // night sight, which has no template value, is 0.
  for (const auto& l : levels) {
    e.props.upgrade = l.upgrade;
    EXPECT_EQ(e.GetAttribute(4), l.health) << l.upgrade;
    EXPECT_EQ(e.GetAttribute(2), l.nightSight) << l.upgrade;
  }
  e.props.upgrade = 1;
  // Numbers that name no attribute give 0 and read nothing outside the tables.
  for (int id : {0, -1, 40, 1000}) EXPECT_EQ(e.GetAttribute(id), 0) << id;
  // Below the level the owner's research allows.
  e.props.owner = 4;
  EXPECT_FALSE(e.IsBelowMaxUpgrade());
  // The tree belongs to player 4, the entity's owner, and allows level 2. An entity at level 1 is
  // therefore below the limit, and one at level 2 has reached it.
  testsupport::MarkResearched(testsupport::BuildTechTree(4, {t}), t, 2);
  EXPECT_TRUE(e.IsBelowMaxUpgrade());
  e.props.upgrade = 2;
  EXPECT_FALSE(e.IsBelowMaxUpgrade());
}

TEST_F(EntityAttributes, RecalcFillsTheCacheFromTheTemplateAndKeepsCurrentValues) {
  UnitTemplate* t = Template(26, 1);
  t->state_points = 120;
  // The three entries are the points per turn, per move and per attack.
  t->action_points[0] = 60;
  t->action_points[1] = 5;
  t->action_points[2] = 30;
  t->energy_acc = 900;
  t->energy_move = 2;
  t->energy_attack = 7;
  t->sight[0] = 140;
  t->sight[1] = 210;
  t->armor_base = 11;
  t->armor_thickness[0] = 100;  // front, side, back, top
  t->armor_thickness[1] = 80;
  t->armor_thickness[2] = 60;
  t->armor_thickness[3] = 40;
  t->attack_range[0] = 3;
  t->attack_range[1] = 90;
  t->attack_inaccuracy[0] = 12;
  t->attack_inaccuracy[1] = 6;
  t->cargo[0] = 10;
  for (int i = 0; i < 6; ++i) {
    t->attack_strength[i] = 20 + i;
    t->explosion_strength[i] = 40 + i;
  }
  t->explosion_range = 17;
  // The template gives the back 60, so 66 in the cache shows that the armour is read with its
  // upgrade and not straight from the template.
  t->upgrades->Add(31, 1, 66);  // ArmorBack at level 1
  UnitTemplate* passenger = Template(22, 1);
  // Entry 1 is the room a unit takes up as cargo, entry 0 the room it offers: 10 - 3 leaves 7 free
  // in the carrier.
  passenger->cargo[1] = 3;

  Entity& e = *Make(0, t);
  e.props.upgrade = 1;
  // Health, points and energy start far below their maxima, so a recalculation that filled them up
  // would show. They are read back as one number: 7 * 10000 + 8 * 100 + 9 = 70809.
  e.props.health = 7;
  e.props.ap = 8;
  e.props.energy = 9;
  Entity& inside = *Make(0, passenger);
  e.props.cargo = {&inside};
  e.RecalcAttributes();
  const EntityProps& p = e.props;
  EXPECT_EQ(p.health_max, 120);
  // Three values in one number: 60 * 10000 + 5 * 100 + 30 = 600530.
  EXPECT_EQ(p.ap_per_turn * 10000 + p.ap_per_move * 100 + p.ap_per_attack, 600530);
  EXPECT_EQ(p.energy_max, 900);
  EXPECT_EQ(p.energy_per_move, 2);
  EXPECT_EQ(p.energy_per_attack, 7);
  EXPECT_EQ(p.sight_range, 140);
  EXPECT_EQ(p.radar_range, 210);
  EXPECT_EQ(p.armor_base, 11);
  EXPECT_EQ(p.armor_front, 100);
  EXPECT_EQ(p.armor_side, 80);
  EXPECT_EQ(p.armor_back, 66);
  EXPECT_EQ(p.armor_top, 40);
  EXPECT_EQ(e.GetArmorValue(2), 66);
  EXPECT_EQ(p.range_min, 3);
  EXPECT_EQ(p.range_max, 90);
  EXPECT_EQ(p.inacc_prob, 12);
  EXPECT_EQ(p.inacc_range, 6);
  EXPECT_EQ(p.attack[5], 25);
  EXPECT_EQ(p.explosion[5], 45);
  // The slot after the six strengths holds the range of the explosion.
  EXPECT_EQ(p.explosion[6], 17);
  EXPECT_EQ(p.cargo_capacity, 10);
  EXPECT_EQ(p.cargo_free, 7);
  // Current values are the game's, not the cache's.
  EXPECT_EQ(p.health * 10000 + p.ap * 100 + p.energy, 70809);
}

TEST_F(EntityAttributes, EconomyHeadquartersSetsTheStorageCapacitiesOfItsLevel) {
  UnitTemplate* hq = Template(62, 0);
  BuildingBase& b = *Make<BuildingBase>(3, hq);
  std::unique_ptr<ConstAnim> upgraded(ConstAnim::create(1));
  // This is the only upgrade model given, and the building at level 2 must end up showing it.
  b.upgrade_models[1] = upgraded.get();
  b.props.upgrade = 2;
  b.RecalcAttributes();
  // The pointer looks into the player's record itself, so it also sees what later recalculations
  // write there.
  const float* caps = thePlayerTable().records[3].warning_levels;
  const int* reserves[6] = {EconomyHQ_ReserveIron, EconomyHQ_ReserveAldinium, EconomyHQ_ReserveSteel,
                            EconomyHQ_ReserveHighSteel, EconomyHQ_ReserveEnergy, EconomyHQ_ReserveWater};
  // The reserve tables are indexed by upgrade level, so column 2 belongs to the level set above.
  for (int r = 0; r < 6; ++r) EXPECT_EQ(caps[r], float(reserves[r][2])) << r;
  EXPECT_EQ(b.props.mesh, upgraded.get());
  // A level outside 0..3 leaves the capacities alone.
  thePlayerTable().records[3].warning_levels[0] = -5.0f;
  b.props.upgrade = 4;
  b.RecalcAttributes();
  // A capacity is never written as -5 by the level tables' use above, so finding it again means
  // that the recalculation did not touch it.
  EXPECT_EQ(caps[0], -5.0f);
}

TEST_F(EntityAttributes, WeakUnitsHitAtHalfStrength) {
  // At 20 of 100 health an attack of 9 becomes 9 / 2 = 4, and an attack of 1 stays at 1 and does
  // not drop to 0. At 30 of 100 it is whole. An attack of 0 gains nothing from the lower limit,
  // and a maximum of 0 counts as not weakened.
  const struct {
    int health, healthMax, attack, expected;
  } cases[] = {{20, 100, 9, 4}, {20, 100, 1, 1}, {30, 100, 9, 9}, {24, 100, 0, 0}, {0, 0, 9, 9}};
  for (const auto& c : cases) {
    Entity e;
    e.props.health = c.health;
    e.props.health_max = c.healthMax;
    e.props.attack[2] = c.attack;
    EXPECT_EQ(e.GetAttackValue(2), c.expected) << c.health << "/" << c.healthMax << " " << c.attack;
  }
}

TEST_F(EntityAttributes, SpecialBonusesAgainstInfantryAndTheExterminator) {
  UnitTemplate* shooter = Template(26, 1);
  // Entry 0 is the factor against infantry and entry 1 the one against the Exterminator: 9 * 1.5 =
  // 13.5 is cut to 13, and 9 * 2.0 gives 18.
  shooter->special_bonus[0] = 1.5f;
  shooter->special_bonus[1] = 2.0f;
  UnitTemplate* infantry = Template(22, 1);
  infantry->unit_type = 0;
  UnitTemplate* exterminator = Template(13, 1);
  exterminator->unit_type = 2;
  Entity e;
  e.tmpl = shooter;
  e.props.health = e.props.health_max = 100;
  // All six strengths are equal, so the results differ only by the bonus and not by which strength
  // is read.
  for (int i = 0; i < 6; ++i) e.props.attack[i] = 9;
  EXPECT_EQ(e.GetAttackValueAgainst(infantry), 13);
  EXPECT_EQ(e.GetAttackValueAgainst(exterminator), 18);
  // The Exterminator bonus holds only for the attack of its own unit class.
  EXPECT_EQ(e.GetAttackValueVs(1, exterminator), 9);
  EXPECT_EQ(e.GetAttackValueVs(1, nullptr), 9);
  // The bonus comes before the halving.
  e.props.health = 20;
  EXPECT_EQ(e.GetAttackValueAgainst(infantry), 6);
}

TEST_F(EntityAttributes, FiringFromADogsterShortensTheRangeToOneAttackPerTurn) {
  UnitTemplate* dogster = Template(11, 1);
  UnitTemplate* other = Template(26, 1);
  UnitTemplate* gunner = Template(19, 1);
  // With 10 points a turn, a cost of 4 would allow two shots. On the Dogster the cost rises to 9,
  // so only one fits, while a cost of 1 stays as it is. The range falls to four fifths: 101
  // becomes 80.
  gunner->action_points[0] = 10;
  gunner->attack_range[1] = 101;
  Entity& carrier = *Make(0, dogster);
  Entity& truck = *Make(0, other);
  Entity& unit = *Make(0, gunner);
  const struct {
    const Entity* carrier;
    int apAttack, expectedAp, expectedRange;
  } cases[] = {{&carrier, 4, 9, 80}, {&carrier, 1, 1, 80}, {&truck, 4, 4, 101}, {nullptr, 4, 4, 101}};
  for (const auto& c : cases) {
    gunner->action_points[2] = c.apAttack;
    // The passenger refers to its carrier by id, and -1 means that it is not carried. Riding in
    // the truck changes nothing, so the carrier's type decides.
    unit.props.transp_id = c.carrier ? int(c.carrier->props.id) : -1;
    // The cost and range are cached values, so neither the changed template nor the new carrier
    // shows before this call.
    unit.RecalcAttributes();
    EXPECT_EQ(unit.props.ap_per_attack, c.expectedAp) << c.apAttack;
    EXPECT_EQ(unit.props.range_max, c.expectedRange) << c.apAttack;
  }
}

TEST_F(EntityAttributes, SightByNightAndWeather) {
  UnitTemplate* t = Template(26, 1);
  t->sight[0] = 100;
  t->night_sight = 0.6f;
  Entity e;
  e.tmpl = t;
  GameStateStruct& gs = theGameStateStruct();
  // Night alone gives 100 * 0.6 = 60, and weather types 2 and 3 give 80. The last row shows that
  // the weather update leaves the night out of account: its result is the full 100.
  const struct {
    bool night;
    int weather;
    bool byWeather;
    int expected;
  } cases[] = {{false, 0, false, 100}, {true, 0, false, 60},  {false, 2, true, 80},
               {false, 3, true, 80},   {false, 1, true, 100}, {true, 0, true, 100}};
  for (const auto& c : cases) {
    gs.night = c.night;
    gs.currentWeather.type = static_cast<uint32_t>(c.weather);
    // A value that neither call produces, so a sight range left over from the previous row cannot
    // pass for a result.
    e.props.sight_range = -1;
    if (c.byWeather)
      e.UpdateSightForWeather();
    else
      e.UpdateSightRange();
    EXPECT_EQ(e.props.sight_range, c.expected) << c.night << " " << c.weather;
  }
  // The cache takes the night too.
  gs.night = 1;
  // The last row left the sight range at 100, so the 60 below has to come from this recalculation.
  e.RecalcAttributes();
  EXPECT_EQ(e.props.sight_range, 60);
}

// A bullet with its hits; an entity that is gone no longer resolves.
struct Hit {
  Entity* entity;
  uint16_t damage;
};
// The caller owns the bullet; the entities in its hit list still belong to the world that made
// them.
std::unique_ptr<Bullet> Shot(std::initializer_list<Hit> hits) {
  auto b = std::make_unique<Bullet>();
  for (const Hit& h : hits) {
    b->hits.Add(h.entity);
    // Damages and hits are parallel lists: the damage at an index belongs to the hit at the same
    // index, so both must grow together.
    b->damages.push_back(h.damage);
  }
  return b;
}

TEST_F(EntityAttributes, ExperienceHalvesPerLevelUpToLevelThreeAndMinesGiveLittle) {
  UnitTemplate* tank = Template(26, 1);
  UnitTemplate* mine = Template(80, 1);
  UnitTemplate* scrap = Template(46, 1);
  Entity& shooter = *Make(0, tank);
  Entity& target = *Make(1, tank);
  Entity& mineTarget = *Make(1, mine);
  Entity& pile = *Make(11, scrap);
  // With a maximum of 100, damage 50 takes half of the target's health, which is worth 1200 to a
  // shooter of level 0.
  for (Entity* e : {&target, &mineTarget, &pile}) e->props.health_max = 100;
  // Levels 0, 1 and 2 gain 1200, 600 and 300. From level 3 on the divisor is a fixed 256, which
  // gives 4.6875 at level 5 too. A mine brings 1200 / 44, about 27, and the scrap pile nothing.
  const struct {
    int level;
    Entity* target;
    float gain;
  } cases[] = {{0, &target, 1200.0f},         {1, &target, 600.0f},           {2, &target, 300.0f},
               {3, &target, 1200.0f / 256.0f}, {5, &target, 1200.0f / 256.0f}, {0, &mineTarget, 1200.0f / 44.0f},
               {0, &pile, 0.0f}};
  for (const auto& c : cases) {
    shooter.props.level = c.level;
    // A level spans 10000 points, so experience and level are set to match, and the small gains
    // here do not reach the next level.
    shooter.props.experience = float(c.level) * 10000.0f;
    shooter.GainExperience(Shot({{c.target, 50}}).get());
    EXPECT_FLOAT_EQ(shooter.props.experience - float(c.level) * 10000.0f, c.gain) << c.level;
  }
}

TEST_F(EntityAttributes, HitsBesideTheHardestShareTheirGainAndAMissingHitIsSkipped) {
  UnitTemplate* tank = Template(26, 1);
  Entity& shooter = *Make(0, tank);
  Entity& a = *Make(1, tank);
  Entity& b = *Make(1, tank);
  Entity& c = *Make(1, tank);
  for (Entity* e : {&a, &b, &c}) e->props.health_max = 100;
  // The second hit is the hardest: it keeps its gain, the other two get a third of theirs.
  shooter.GainExperience(Shot({{&a, 10}, {&b, 30}, {&c, 20}}).get());
  // Each point of damage is worth 24 here: 30 * 24 = 720 is kept whole, while 10 * 24 = 240 and 20
  // * 24 = 480 are divided by three, giving 80 and 160.
  EXPECT_FLOAT_EQ(shooter.props.experience, 80.0f + 720.0f + 160.0f);

  // The hardest hit's entity was deleted before the result arrived: the others still count and the
  // experience still reaches the peers.
  shooter.props.experience = 0.0f;
  // The bullet is filled while all three targets still exist; only then is the second one marked
  // as deleted, so its hit stays in the list but finds no entity.
  auto shot = Shot({{&a, 10}, {&b, 30}, {&c, 20}});
  b.props.is_dead = 1.0f;
  CallTraceClear();
  shooter.GainExperience(shot.get());
  // The two remaining hits still get only a third each: neither moves up to be the hardest hit in
  // place of the missing one.
  EXPECT_FLOAT_EQ(shooter.props.experience, 80.0f + 160.0f);
  // Peers receive the new total and not the gain, as parameter 27 with the bits of the float
  // printed in hex.
  char sent[64];
  std::snprintf(sent, sizeof sent, "GameServer::SetEntityIntParam %08x 27 %08x", shooter.props.id,
                std::bit_cast<uint32_t>(240.0f));
  EXPECT_EQ(Trace("GameServer::SetEntityIntParam"), Lines{sent});
}

TEST_F(EntityAttributes, ALevelUpRecalculatesAndSoundsForTheLocalPlayerOnly) {
  UnitTemplate* tank = Template(26, 1);
  tank->state_points = 100;
  tank->upgrades->Add(4, 1, 130);
  for (int owner : {0, 1}) {
    Entity& e = *Make(owner, tank);
    e.props.upgrade = 1;
    // Half a point below the 20000 where level 2 begins. Reaching level 1 has already recalculated
    // the attributes, so the maximum is the upgraded 130.
    e.SetExperience(19999.5f);
    EXPECT_EQ(e.props.level, 1);
    EXPECT_EQ(e.props.health_max, 130);
    // The cached maximum is spoiled on purpose: it returns to 130 only if the attributes are
    // recalculated.
    e.props.health_max = 0;
    CallTraceClear();
    e.SetExperience(e.props.experience + 0.5f);
    EXPECT_EQ(e.props.level, 2) << owner;
    EXPECT_EQ(e.props.health_max, 130) << owner;
    EXPECT_EQ(Trace("SoundManager::PlayEffect"),
              owner == 0 ? Lines{"SoundManager::PlayEffect mission_experienceup.wav "} : Lines{})
        << owner;
    // The same level again changes nothing.
    e.props.health_max = 0;
    // One point more stays within level 2, so the spoiled maximum must remain 0.
    e.SetExperience(20001.0f);
    EXPECT_EQ(e.props.health_max, 0);
  }
}

TEST_F(EntityAttributes, LowHealthWarnsOnceForTheHeadquartersOfTheLocalPlayer) {
  theTextDatabase().SetText("war_ehqlowhealth", "Economy headquarters badly damaged");
  theTextDatabase().SetText("war_thqlowhealth", "Military headquarters badly damaged");
  GuiNotifyBar bar;
  theHud().notifyBar = &bar;
  UnitTemplate* ehq = Template(62, 0);
  UnitTemplate* thq = Template(68, 0);
  UnitTemplate* tank = Template(26, 1);
  Entity& economy = *Make(0, ehq);
  Entity& military = *Make(0, thq);
  Entity& unit = *Make(0, tank);
  Entity& enemy = *Make(1, tank);
  for (Entity* e : {&economy, &military, &unit, &enemy}) {
    e->props.health_max = 100;
    // 9 of 100 lies just below the warning mark; health of 10, used further down, no longer counts
    // as low.
    e->props.health = 9;
    e->props.energy_max = 100;
    e->props.energy = 9;
    e->UpdateLowWarnings();
    // The second call finds the mark already set and must not add another message.
    e->UpdateLowWarnings();
  }
  // Two messages from four entities: the tank is marked as low but gets no text, and the enemy is
  // passed over.
  ASSERT_EQ(bar.GetCount(), 2);
  EXPECT_EQ(bar.GetEntry(0).text, "Economy headquarters badly damaged");
  EXPECT_EQ(bar.GetEntry(1).text, "Military headquarters badly damaged");
  EXPECT_EQ(Trace("SoundManager::PlayEffect"), (Lines{"SoundManager::PlayEffect war_ehqlowhealth data\\sounds\\voice",
                                                      "SoundManager::PlayEffect war_thqlowhealth data\\sounds\\voice"}));
  for (Entity* e : {&economy, &military, &unit}) EXPECT_TRUE(e->props.flags & kEntityFlagLowHealthWarned);
  // Low energy is a unit's.
  EXPECT_TRUE(unit.props.flags & kEntityFlagLowEnergy);
  EXPECT_FALSE(economy.props.flags & kEntityFlagLowEnergy);
  // Other players' entities carry neither mark.
  enemy.props.flags |= kEntityFlagLowHealthWarned | kEntityFlagLowEnergy;
  // Marks that were set from outside are removed again, although the enemy's health and energy are
  // still low.
  enemy.UpdateLowWarnings();
  EXPECT_FALSE(enemy.props.flags & (kEntityFlagLowHealthWarned | kEntityFlagLowEnergy));
  // Repaired to the mark: the next fall warns again.
  economy.props.health = 10;
  economy.UpdateLowWarnings();
  EXPECT_FALSE(economy.props.flags & kEntityFlagLowHealthWarned);
  economy.props.health = 5;
  economy.UpdateLowWarnings();
  // The repair to 10 cleared the mark, so the fall to 5 is a new event and brings the third
  // message.
  EXPECT_EQ(bar.GetCount(), 3);
  // The bar lives on this function's stack, so the HUD must let go of it before the function
  // returns.
  theHud().notifyBar = nullptr;
  theStatusMessageLines().Clear();  // the bar echoed its events there
}

// Commanders and Keswins on a land cluster around (0, 0).
class CommanderBonus : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    commander = Template(7, 1);
    keswin = Template(15, 1);
    tank = Template(26, 1);
  }
  void TearDown() override {
    // The global pointer is cleared before the grid is freed, so nothing that runs during the base
    // class's cleanup can reach a deleted grid.
    theGrid = nullptr;
    grid.reset();
    EntityWorld::TearDown();
  }
  Entity* Place(int player, UnitTemplate* t, int x, int y) {
    Entity* e = Make(player, t);
    e->props.x = x;
    e->props.y = y;
    // The position is written first, so the grid already finds the entity at its final place when
    // it is added.
    grid->add_object(e);
    return e;
  }
  std::unique_ptr<Grid> grid;
  UnitTemplate *commander = nullptr, *keswin = nullptr, *tank = nullptr;
};

TEST_F(CommanderBonus, TheStrongestCommanderAndTheLastKeswinCountWithoutASelection) {
  Entity* unit = Place(0, tank, 20, 20);
  // Other tanks or an empty surrounding give no bonus; it starts at exactly 0.
  EXPECT_EQ(unit->GetCommanderBonus(), 0.0f);
  // Nothing is selected in the view: the bonus counts all the same.
  ASSERT_EQ(theViewInput().SelectedEntity, nullptr);
  Place(1, commander, 50, 20);  // 30 away, an enemy's
  Place(0, commander, 30, 20);  // 10 away
  Place(0, commander, 80, 20);  // beyond the working distance
  Entity* dying = Place(0, commander, 20, 21);
  // This commander stands only 1 away and would give the highest value, about 0.99. It must not
  // count because its destruction has begun.
  dying->props.destruction_time = 5.0f;
  // The bonus falls with distance and ends at 40: at 10 away it is the root of 0.75, about 0.87.
  // The commander 60 away lies outside.
  const float strongest = std::sqrt(1.0f - 10.0f / 40.0f);
  EXPECT_FLOAT_EQ(unit->GetCommanderBonus(), strongest);

  Place(0, keswin, 35, 20);  // 15 away, found first
  Place(0, keswin, 50, 21);  // about 30 away, found last
  // A Keswin reaches 60 and counts three times. The last one found gives about 2.12; the nearer
  // one would give about 2.60, so the order in which they are found matters and not the strength.
  // It is added to the commander's part.
  const float lastKeswin = std::sqrt(1.0f - std::hypot(30.0f, 1.0f) / 60.0f) * 3.0f;
  EXPECT_NEAR(unit->GetCommanderBonus(), strongest + lastKeswin, 1e-5f);

  // Attack and armour take it: (bonus x 0.2 + 1) x value.
  unit->props.attack[0] = 100;
  unit->props.armor_base = 50;
  // The sum is about 2.99, which makes the factor about 1.597. Both results are cut to whole
  // numbers: attack 100 becomes 159 and armour 50 becomes 79.
  const float factor = (strongest + lastKeswin) * 0.2f + 1.0f;
  EXPECT_EQ(unit->GetAttackValue(0), int(factor * 100.0f));
  EXPECT_EQ(unit->GetBaseArmor(), int(factor * 50.0f));
}

TEST_F(CommanderBonus, ACommanderGivesItsBonusToItself) {
  Entity* self = Place(1, commander, 30, 40);
  // At distance 0 the formula gives its full value of 1. The owner is player 1, so the bonus does
  // not depend on being the local player.
  EXPECT_FLOAT_EQ(self->GetCommanderBonus(), 1.0f);
}

}  // namespace
