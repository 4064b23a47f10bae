// The AI duel with its groups: both computer players bind their tactical AIs at mission start,
// group every unit, judge the first fight, and hand the turns to each other through the game
// server for two turns each. The groups go to build/test-output/ai/groups/ as groups.txt and one
// picture per player (units coloured by group, the enemy groups it sees framed in red), beside the
// run's tai.log; a second run with the same seed writes the same tai.log.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/AIT.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/SaveGame.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "units/UnitKlaywor.h"

namespace {

constexpr uint32_t kEnemyFrame = 0xFFFF0000u;
constexpr uint32_t kPalette[] = {0xFF00E0FFu, 0xFFFFE000u, 0xFF60FF60u, 0xFFFF60FFu, 0xFFFFA040u, 0xFF8080FFu,
                                 0xFFFFFFFFu, 0xFF40A0A0u, 0xFFC0FF00u, 0xFFA060FFu};

uint32_t GroupColour(const TAIGroup* g) { return kPalette[g->serial % (sizeof kPalette / sizeof kPalette[0])]; }

// The player's entity of that template nearest to where its file put it (the loader may move it a
// little onto the ground), within 24 world units.
Entity* UnitAt(int player, const char* name, int x, int y) {
  Entity* best = nullptr;
  int64_t bestDistance = 24 * 24 + 1;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) {
    if (!e->tmpl || e->tmpl->name != name) continue;
    const int64_t dx = e->props.x - x, dy = e->props.y - y, d = dx * dx + dy * dy;
    if (d < bestDistance) best = e, bestDistance = d;
  }
  if (!best) {
    for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->name == name) std::fprintf(stderr, "%s of %d at %d %d\n", name, player, e->props.x, e->props.y);
  }
  return best;
}

AIT& AiOf(int player) { return *thePlayerTable().records[player].tactical_ai; }

TAIGroup* OwnGroupOf(int player, const Entity* e) {
  for (const TAIGroupList& l : AiOf(player).ownGroups)
    for (uint16_t i = 0; i < l.Count(); ++i)
      if (l.Get(i)->units->Contains(const_cast<Entity*>(e))) return l.Get(i);
  return nullptr;
}

int GroupsHolding(int player, const Entity* e) {
  int n = 0;
  for (const TAIGroupList& l : AiOf(player).ownGroups)
    for (uint16_t i = 0; i < l.Count(); ++i) n += l.Get(i)->units->Contains(const_cast<Entity*>(e));
  return n;
}

// The own units an AI must hold: alive, not inside a unit, not a headquarters carrier in a carrier.
std::vector<Entity*> GroupableUnits(int player) {
  std::vector<Entity*> out;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) {
    if (!e->tmpl || e->tmpl->kind != TEMPLATE_UNIT || e->tmpl->unit_type == UNIT_STATIC) continue;
    if (e->props.BeingDestroyed()) continue;
    // A Klaywor that unfolded its building has left its group; the building takes it away.
    if (const auto* k = dynamic_cast<const UnitKlaywor*>(e); k && !e->props.ai_groups[player]) continue;
    const Entity* carrier = e->Carrier();
    if (carrier && carrier->tmpl && carrier->tmpl->kind == TEMPLATE_UNIT) continue;
    out.push_back(e);
  }
  return out;
}

std::string UnitList(const TAIGroup* g) {
  std::string s;
  for (uint16_t i = 0; i < g->units->Count(); ++i)
    if (const Entity* e = g->units->Get(i)) {
      char item[96];
      std::snprintf(item, sizeof item, " %s(%08x)", e->tmpl ? e->tmpl->name.c_str() : "?", e->props.id);
      s += item;
    }
  return s;
}

std::string GroupsText() {
  std::ostringstream out;
  for (int p : {0, 1}) {
    AIT& ai = AiOf(p);
    out << "player " << p << "\n";
    for (int isle = 0; isle < AIT::kIsles; ++isle) {
      if (!ai.ownGroups[isle].Count() && !ai.enemyGroups[isle].Count()) continue;
      out << " isle " << isle << "\n";
      for (const TAIGroupList* l : {&ai.ownGroups[isle], &ai.enemyGroups[isle]})
        for (uint16_t i = 0; i < l->Count(); ++i) {
          const TAIGroup* g = l->Get(i);
          out << (g->IsOwn() ? "  own   " : "  enemy ") << "group " << g->serial << " status " << int(g->status)
              << " fight " << int(g->fightStatus) << " type " << g->GroupType() << " units" << UnitList(g) << "\n";
        }
    }
  }
  return out.str();
}

// Player p's picture: its units coloured by group, the enemy groups it knows framed.
testsupport::TopView GroupsPicture(int p) {
  testsupport::TopView view = testsupport::TopView::OfIsle(-1, 4);
  view.DrawTerrain();
  AIT& ai = AiOf(p);
  for (const TAIGroupList& l : ai.ownGroups)
    for (uint16_t i = 0; i < l.Count(); ++i)
      for (uint16_t k = 0; k < l.Get(i)->units->Count(); ++k)
        if (Entity* e = l.Get(i)->units->Get(k)) {
          int tx, ty;
          EntityTile(e, &tx, &ty);
          // A cross of five tiles, so that a unit shows at this scale.
          for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            view.MarkTile(tx + dx, ty + dy, GroupColour(l.Get(i)), 0);
        }
  for (const TAIGroupList& l : ai.enemyGroups)
    for (uint16_t i = 0; i < l.Count(); ++i) {
      int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
      for (uint16_t k = 0; k < l.Get(i)->units->Count(); ++k)
        if (Entity* e = l.Get(i)->units->Get(k)) {
          int tx, ty;
          EntityTile(e, &tx, &ty);
          x0 = std::min(x0, tx), y0 = std::min(y0, ty), x1 = std::max(x1, tx), y1 = std::max(y1, ty);
        }
      if (x0 > x1) continue;
      // A ring of whole tiles three tiles out.
      for (int x = x0 - 3; x <= x1 + 3; ++x) {
        view.MarkTile(x, y0 - 3, kEnemyFrame, 0);
        view.MarkTile(x, y1 + 3, kEnemyFrame, 0);
      }
      for (int y = y0 - 3; y <= y1 + 3; ++y) {
        view.MarkTile(x0 - 3, y, kEnemyFrame, 0);
        view.MarkTile(x1 + 3, y, kEnemyFrame, 0);
      }
    }
  return view;
}

std::string ReadWithoutTimeLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("[Open]") == std::string::npos && line.find("[Close]") == std::string::npos) out += line + "\n";
  return out;
}

TEST(GroupsDuel, EveryAiGroupsItsUnitsJudgesTheFightAndTurnsPass) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.mission = "ai_duel";
  std::string out;
  {
    theAttackOrderTable().built = false;  // logged again in this run's tai.log
    testsupport::DemoMission duel(options);
    ASSERT_TRUE(duel.started);
    PlayerTable& players = thePlayerTable();

    // Mission start (and the first turn start): every own unit in exactly one own group.
    for (int p : {0, 1})
      for (Entity* e : GroupableUnits(p)) EXPECT_EQ(GroupsHolding(p, e), 1) << p << " " << e->tmpl->name;

    struct Expect {
      int player;
      const char* name;
      int x, y;
      int status;
    } rules[] = {
        {0, "ant", 560, 520, TAIGroup::REPAIR},        {0, "magpie", 848, 688, TAIGroup::COLLECT},
        {0, "spider_h2", 1420, 711, TAIGroup::CONVOY},
        {0, "demo_tank", 624, 420, TAIGroup::DAMAGED},  // the worn group west of the headquarters
        {1, "demo_tank", 2776, 540, TAIGroup::DEFENCE},
        {1, "ant", 2350, 420, TAIGroup::REPAIR},        {1, "magpie", 2760, 760, TAIGroup::COLLECT},
        {1, "alligator", 2080, 300, TAIGroup::CONVOY},  {1, "spider_h2", 2060, 615, TAIGroup::CONVOY},
    };
    for (const Expect& r : rules) {
      Entity* e = UnitAt(r.player, r.name, r.x, r.y);
      ASSERT_NE(e, nullptr) << r.name;
      TAIGroup* g = OwnGroupOf(r.player, e);
      ASSERT_NE(g, nullptr) << r.name;
      EXPECT_EQ(g->status, r.status) << r.player << " " << r.name;
    }
    // The harbours start empty: what is shipped, the factories make.
    for (int p : {0, 1})
      for (Entity* e = players.records[p].first_entity; e; e = e->next)
        if (const Entity* c = e->Carrier()) {
          EXPECT_FALSE(c->IsBuilding()) << p << " " << e->tmpl->name;
        }
    // The group at half health took its Ant.
    Entity* hurt = UnitAt(1, "demo_tank", 2456, 820);
    ASSERT_NE(hurt, nullptr);
    EXPECT_LT(hurt->props.health, hurt->props.health_max);
    EXPECT_EQ(OwnGroupOf(1, hurt), OwnGroupOf(1, UnitAt(1, "ant", 2488, 860)));

    // The landing party is one enemy group of player 0 (within 15625), and the group by the tower
    // fights it: three units, so it cannot flee.
    Entity* landed = UnitAt(1, "buggy", 940, 410);
    ASSERT_NE(landed, nullptr);
    TAIGroup* party = landed->props.ai_groups[0];
    ASSERT_NE(party, nullptr);
    EXPECT_FALSE(party->IsOwn());
    EXPECT_TRUE(party->units->Contains(UnitAt(1, "lightinfantry", 952, 420)));
    TAIGroup* guard = OwnGroupOf(0, UnitAt(0, "demo_tank", 856, 440));
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->units->Count(), 3);
    EXPECT_EQ(guard->status, TAIGroup::FIGHT);
    EXPECT_EQ(guard->enemyGroup, party);
    EXPECT_EQ(party->status, TAIGroup::ENEMY_HAS_OPPONENT);

    // Two turns of each player, each ended by its AI through the server. The groups fight in
    // them, so the landing party's unit is looked up again afterwards.
    const uint32_t landedId = landed->props.id;
    Entity* const transporter = UnitAt(1, "alligator", 2080, 300);
    ASSERT_NE(transporter, nullptr);
    const uint32_t transporterId = transporter->props.id;
    ASSERT_TRUE(duel.Run([] {
      testsupport::RunLimits r = testsupport::RunLimits::Frames(2000, 0.1f, true);
      r.turns = 4;
      return r;
    }()));
    EXPECT_EQ(duel.turnsBegun, 4);
    EXPECT_TRUE(theGameStateStruct().moveUnitsMarkerSet);
    EXPECT_FALSE(AiOf(1).firstTurn);
    // The transporter sails off with its convoy (looked up again by its id).
    TAIGroup* convoy = OwnGroupOf(1, theGameServer().FindEntityById(transporterId));
    ASSERT_NE(convoy, nullptr);
    EXPECT_EQ(convoy->status, TAIGroup::CONVOY);

    const std::string text = GroupsText();
    testsupport::TopView both = testsupport::TopView::OfIsle(-1, 2);
    both.DrawTerrain();
    both.DrawEntities();
    out = duel.SaveRun("groups", both, text);
    ASSERT_FALSE(out.empty());
    for (int p : {0, 1}) {
      testsupport::TopView view = GroupsPicture(p);
      ASSERT_TRUE(view.Write(out + "/groups_p" + std::to_string(p) + ".png"));
      // Known pixels: the guard's first unit in its group's colour, the landing party framed.
      landed = theGameServer().FindEntityById(landedId);
      if (p == 0 && AiOf(0).IsOwnGroupListed(guard) && landed && landed->props.ai_groups[0]) {
        int tx, ty;
        EntityTile(guard->FirstUnit(), &tx, &ty);
        EXPECT_EQ(view.At(tx, ty), GroupColour(guard));
        // The landing party's group now (the regrouping may have made it anew).
        const TAIGroup* now = landed->props.ai_groups[0];
        ASSERT_NE(now, nullptr);
        EntityTile(landed, &tx, &ty);
        int x0 = tx, y0 = ty;
        for (uint16_t k = 0; k < now->units->Count(); ++k)
          if (Entity* e = now->units->Get(k)) {
            int ex, ey;
            EntityTile(e, &ex, &ey);
            x0 = std::min(x0, ex), y0 = std::min(y0, ey);
          }
        EXPECT_EQ(view.At(x0 - 3, y0 - 3), kEnemyFrame);
      }
    }
    EXPECT_NE(text.find("player 1\n"), std::string::npos);

    // Saved and loaded: each AI rebuilds its isles, and its first turn start groups again every
    // own unit that the turn start takes (no preset order or a spawn's; not a creator, not a
    // headquarters carrier).
    ASSERT_EQ(SaveGame("save\\quicksave", false, false), 0);
    ASSERT_EQ(LoadGame("save\\quicksave"), 0);
    ASSERT_TRUE(duel.Run(testsupport::RunLimits::Frames(2, 0.1f)));
    ASSERT_EQ(theGameState, GS_InGame);
    for (int p : {0, 1}) {
      EXPECT_TRUE(AiOf(p).IsleExists(0) && AiOf(p).IsleExists(1) && AiOf(p).IsleExists(10)) << p;
      for (Entity* e : GroupableUnits(p)) {
        const int order = e->props.ai_order;
        if ((order != 0 && order != 4) || e->TypeId() == 10 || dynamic_cast<UnitKlaywor*>(e)) continue;
        EXPECT_GE(GroupsHolding(p, e), 1) << p << " " << e->tmpl->name;
      }
    }
  }
  const std::string log = ReadWithoutTimeLines(out + "/tai.log");
  for (const char* line : {"\n Units Attacks Order : ", "\n Mission start of player 0", "\n +++ ReorganizeEnemyGroups +++",
                           "\n startattackenemygroup : rand_fleeing_value = ", "\n  END OF TAI REAL TIME WORKING \n",
                           "\n    Close turn start", "\n First turn convoy : group "})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // The same seed and steps again, from a fresh program directory: the same tai.log, but for its
  // time lines.
  {
    testsupport::TempProgramDir fresh;
    ASSERT_TRUE(testsupport::MountDemoArchive());
    theAttackOrderTable().built = false;
    testsupport::DemoMission again(options);
    ASSERT_TRUE(again.started);
    testsupport::RunLimits r = testsupport::RunLimits::Frames(2000, 0.1f, true);
    r.turns = 4;
    ASSERT_TRUE(again.Run(r));
    ASSERT_EQ(SaveGame("save\\quicksave", false, false), 0);
    ASSERT_EQ(LoadGame("save\\quicksave"), 0);
    ASSERT_TRUE(again.Run(testsupport::RunLimits::Frames(2, 0.1f)));
    testsupport::TopView view = testsupport::TopView::OfIsle(-1, 1);
    ASSERT_FALSE(again.SaveRun("groups_again", view, GroupsText()).empty());
  }
  const std::string second = ReadWithoutTimeLines(testsupport::TestOutputDir("ai/groups_again") + "/tai.log");
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(log == second) << "the two runs' tai.log differ";
}

}  // namespace
