// The save round trip: m1 runs from a fixed seed on held clocks through a fight and until every
// kind of saved state exists, is saved into a slot, loaded from it through the frame driver and
// saved again at once, three rounds; the slots must hold the same bytes, but for the files and
// fields the first load changes by the game's own rules, compared by meaning (ByMeaningText). The
// list of files compared goes to build/test-output/saves/round_trip.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "ai/TAIUnitList.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"
#include "core/EngineServices.h"
#include "core/EntityLookups.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "objects/SightManager.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/cr.h"
#include "scenario/EventManager.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveDirs.h"
#include "scenario/SaveFiles.h"
#include "scenario/SaveGame.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraSlots.h"
#include "screens/GameView.h"
#include "screens/PlacementState.h"
#include "services/ChunkFileReader.h"
#include "services/GoalList.h"
#include "services/StrFormat.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/HeadquartersPlacement.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/GroupOrder.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"
#include "scenario/UserPaths.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DemoMission;

using testsupport::RunFrames;

const char* StateName(int state) {
  static const char* const kNames[] = {"awaiting creator", "site clearing", "levelling", "under construction",
                                       "working", "dismantle ordered", "dismantling"};
  return state >= 0 && state < 7 ? kNames[state] : "?";
}

BuildingBase* FindBuilding(int player, const char* name) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->IsBuilding() && e->tmpl && e->tmpl->name == name) return static_cast<BuildingBase*>(e);
  return nullptr;
}

using testsupport::PlaceFromHeadquarters;

bool Alive(const Entity* e) { return e && e->props.destruction_time < 0.0f && e->props.is_dead == 0.0f; }

// The armed unit fires at the nearest enemy unit it can hit from where it stands, through the
// game's attack order; false when there is none.
bool FireAtNearestUnit(UnitBase* unit) {
  unit->ComputeMoveRange();
  unit->ScanAttackTargetsHere();
  Entity* best = nullptr;
  int64_t nearest = 0;
  const PlayerRecord& enemy = thePlayerTable().records[1 - unit->props.owner];
  for (Entity* t = enemy.first_entity; t; t = t->next) {
    if (!t->IsUnit() || !Alive(t) || !unit->CanAttack(t)) continue;
    const int64_t dx = t->props.x - unit->props.x, dy = t->props.y - unit->props.y;
    if (!best || dx * dx + dy * dy < nearest) best = t, nearest = dx * dx + dy * dy;
  }
  if (best) theGameServer().OrderAttack(unit, best, nullptr);
  return best != nullptr;
}

// Living units, damaged units and the experience of a player's units.
struct Census {
  int units = 0, damaged = 0;
  float experience = 0.0f;
};
Census CountUnits(int player) {
  Census c;
  for (const Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) {
    if (!e->IsUnit() || !Alive(e)) continue;
    ++c.units;
    if (e->props.health < e->props.health_max) ++c.damaged;
    c.experience += e->props.experience;
  }
  return c;
}

// What the fixture reached, for the report.
struct Reached {
  std::string story;
  void Tell(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    story += line;
  }
};

// Runs m1 until every kind of saved state exists, driving with the game's own calls what the
// running mission does not reach quickly. Fails the test (and returns false) when a state is not
// reached.
bool ReachEverySavedState(DemoMission& m1, Reached* r) {
  float& time = m1.time;
  PlayerTable& players = thePlayerTable();
  PlayerRecord& owner = players.records[0];
  auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(0));
  EXPECT_NE(hq, nullptr);
  if (!hq) return false;

  // The first frame: the intro event runs, the interface is locked; the end-turn button frees it.
  RunFrames(1, &time, 0.05f);
  EventManager::OnButtonPressed(7);
  for (float& stock : owner.resources) stock = 20000.0f;

  // A fight: the computer player's three units come beside the player's, and for a minute the two
  // sides take turns, each armed unit firing at the nearest enemy unit it can hit. Units die, are
  // damaged and gain experience, bullets fly and wrecks burn.
  {
    int k = 0;
    std::set<uint32_t> enemies;
    for (Entity* e = players.records[1].first_entity; e; e = e->next)
      if (e->IsUnit()) {
        e->SetPosition(606 + 12 * k, 560 + 12 * k, e->props.height, true, true);
        enemies.insert(e->props.id);
        ++k;
      }
    SightManager::RecomputeAll();
    const Census before[2] = {CountUnits(0), CountUnits(1)};
    int shots[2] = {};
    for (int turn = 0; turn < 30; ++turn) {
      const int side = turn % 2;
      StartAllianceTurn(side, 0, true);
      std::vector<uint32_t> ids;
      for (const Entity* e = players.records[side].first_entity; e; e = e->next)
        if (e->IsUnit() && Alive(e) && IsArmed(e)) ids.push_back(e->props.id);
      for (uint32_t id : ids) {
        auto* unit = static_cast<UnitBase*>(theGameServer().FindEntityById(id));
        if (!Alive(unit) || (unit->props.flags & kEntityFlagUnitIsActive)) continue;
        unit->props.ap = unit->props.ap_per_turn;
        shots[side] += FireAtNearestUnit(unit) ? 1 : 0;
      }
      RunFrames(20, &time, 0.1f);
    }
    StartAllianceTurn(0, 0, true);
    int killed = 0;
    for (uint32_t id : enemies) killed += Alive(theGameServer().FindEntityById(id)) ? 0 : 1;
    const Census after[2] = {CountUnits(0), CountUnits(1)};
    r->Tell("%.2f s: a fight, %d and %d shots; of the computer's three units %d killed; damaged units %d and %d "
            "(before %d and %d); experience %.1f and %.1f\n",
            time, shots[0], shots[1], killed, after[0].damaged, after[1].damaged, before[0].damaged,
            before[1].damaged, static_cast<double>(after[0].experience), static_cast<double>(after[1].experience));
    EXPECT_GT(shots[0], 0);
    EXPECT_GT(shots[1], 0);
    EXPECT_GT(killed, 0);
    EXPECT_GT(after[0].damaged, before[0].damaged);
    EXPECT_GT(after[0].experience, 0.0f);
  }

  // A light weapon factory built by two creators set to work directly reaches goal 0 and runs the
  // factory event; the chain scout, quake, finale and goal 1 stay open.
  const Entity* model = FindBuilding(0, "demo_factory");
  BuildingBase* const ownFactory = FindBuilding(0, "lightweaponfactory");
  hq->to_go_out = 1;
  BuildingBase* lwf = PlaceFromHeadquarters(hq, "lightweaponfactory", model);
  EXPECT_NE(lwf, nullptr);
  if (!lwf) return false;
  lwf->ReleaseCreators(1);
  for (int i = 0; i < 4000 && lwf->state != Working; ++i) {
    lwf->working_creators = std::max(lwf->working_creators, 2);
    RunFrames(1, &time, 0.25f);
  }
  EXPECT_EQ(lwf->state, Working);
  EXPECT_TRUE(theGoalList().Get(0)->reached);
  EXPECT_FALSE(theGoalList().Get(1)->reached);
  r->Tell("%.2f s: light weapon factory built, goal 0 reached\n", time);

  // Buildings in each construction state: placed from the headquarters, their creator request
  // taken back, and creators set to work directly (the mission's two are kept for the last one);
  // each is held where it should stand. Site clearing lasts five seconds: its site is started last.
  struct Site {
    const char* name;
    int wanted;
    BuildingBase* b = nullptr;
  };
  Site sites[] = {{"demo_factory", SiteClearing},   {"steelworks", Levelling},  {"powerplant", UnderConstruction},
                  {"windmill", DismantleOrdered},    {"specialsteelworks", Dismantling}};
  for (Site& s : sites) {
    s.b = PlaceFromHeadquarters(hq, s.name, model);
    EXPECT_NE(s.b, nullptr) << s.name;
    if (!s.b) return false;
    s.b->ReleaseCreators(1);
  }
  auto goalOf = [](const Site& s) { return s.wanted >= DismantleOrdered ? int(Working) : s.wanted; };
  auto settled = [&] {
    for (const Site& s : sites)
      if (s.wanted != SiteClearing && s.b->state < goalOf(s)) return false;
    return true;
  };
  for (int i = 0; i < 8000 && !settled(); ++i) {
    for (Site& s : sites)
      if (s.wanted != SiteClearing) s.b->working_creators = s.b->state < goalOf(s) ? 2 : 0;
    RunFrames(1, &time, 0.1f);
  }
  // One more placed for the mission's two creators: they fly out to it.
  hq->to_go_out = 2;
  BuildingBase* awaiting = PlaceFromHeadquarters(hq, "lightweaponfactory", model);
  EXPECT_NE(awaiting, nullptr);
  if (!awaiting) return false;
  for (int i = 0; i < 200 && awaiting->moving_creators == 0; ++i) RunFrames(1, &time, 0.1f);
  RunFrames(5, &time, 0.1f);
  r->Tell("%.2f s: a placed factory %s, %d creators on the way, %zu free at the headquarters\n", time,
          StateName(awaiting->state), awaiting->moving_creators, hq->free_creators.size());

  // A factory with a queue, half way through its first tank.
  const UnitTemplate* tank = GetUnitTemplate("alligator", true);
  EXPECT_NE(tank, nullptr);
  if (!tank) return false;
  ownFactory->props.AddCreation(tank, 2);
  ownFactory->props.work_state = 1;
  RunFrames(30, &time, 0.1f);
  r->Tell("%.2f s: the base's light weapon factory builds %zu kinds, progress %.3f\n", time,
          ownFactory->props.creations.size(), ownFactory->GetProductionProgress(false));
  EXPECT_FALSE(ownFactory->props.creations.empty());

  // Research running in the academy: the first research the tree offers.
  BuildingBase* academy = FindBuilding(0, "academy");
  ItemsNet* items = owner.economy ? owner.economy->GetItemsNet() : nullptr;
  EXPECT_TRUE(academy && items);
  if (!academy || !items) return false;
  const UnitTemplate* research = nullptr;
  for (int i = 0; i < items->NodeCount() && !research; ++i) {
    const ItemsNet::Node& n = items->GetNode(i);
    if (n.kind == ItemsNet::kResearch && n.available && !n.done && !n.removed) research = n.tmpl;
  }
  EXPECT_NE(research, nullptr);
  if (!research) return false;
  academy->props.AddCreation(research, 1);
  academy->props.work_state = 1;
  RunFrames(30, &time, 0.1f);
  r->Tell("%.2f s: the academy researches %s, progress %.3f\n", time, research->name.c_str(),
          academy->GetProductionProgress(true));

  // The last steps: the dismantle orders, and the site clearing started.
  for (Site& s : sites) {
    if (s.wanted >= DismantleOrdered) s.b->AdvanceBuildState(0);
    if (s.wanted == Dismantling || s.wanted == SiteClearing) s.b->working_creators = 2;
    if (s.wanted != Dismantling && s.wanted != SiteClearing) s.b->working_creators = 0;
  }
  RunFrames(4, &time, 0.1f);


  // Control groups 1 and 4 of the local player's units; camera slots 0 and 2.
  std::vector<Entity*> units;
  for (Entity* e = owner.first_entity; e; e = e->next)
    if (e->IsUnit()) units.push_back(e);
  EXPECT_GE(units.size(), 3u);
  EXPECT_NE(owner.group_orders, nullptr);
  if (units.size() < 3 || !owner.group_orders) return false;
  for (int g : {1, 4}) {
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (size_t i = size_t(g == 1 ? 0 : 1); i < units.size(); i += 2) list->AddUniqueWithValue(units[i], 1);
    owner.group_orders->Push(new GroupOrder(list, g));
  }
  const Vec3 at = hq->props.anim_position;
  theCameraSlots()[0] = CameraSlot{1, at.x, 120.0f, at.z - 200.0f, {0.6f, 1.25f}};
  theCameraSlots()[2] = CameraSlot{1, at.x + 300.0f, 80.0f, at.z, {0.4f, -2.5f}};
  // A user path from the headquarters with a return at both ends.
  auto* path = new UserPath();
  for (int i = 0; i < 3; ++i) {
    auto* p = new UserPathPoint();
    p->x = at.x + 40.0f * float(i);
    p->z = at.z - 80.0f;
    p->flags = i == 0 ? kPathPointReturn : i == 2 ? kPathPointUnload | kPathPointReturn : 0;
    path->points.push_back(p);
  }
  theUserPaths().paths.push_back(path);

  // The tactical AI's move marker, and the computer player's own stocks.
  GameStateStruct& gs = theGameStateStruct();
  gs.moveUnitsMarkerSet = 1;
  gs.moveUnitsTarget[0] = at.x + 40.0f;
  gs.moveUnitsTarget[1] = at.y;
  gs.moveUnitsTarget[2] = at.z + 60.0f;
  float* enemy = players.records[1].resources;
  const float stocks[6] = {1234.5f, 321.25f, 777.0f, 55.5f, 4321.0f, 999.75f};
  std::copy(stocks, stocks + 6, enemy);
  for (int i = 0; i < 6; ++i) enemy[i] = std::min(enemy[i], players.records[1].capacities[i]);

  // Tubes: m1 lays them at its start.
  TubesNet* tubes = owner.economy ? owner.economy->tubesNet.get() : nullptr;
  EXPECT_TRUE(tubes && tubes->main_groups);
  for (const Site& s : sites) {
    EXPECT_EQ(s.b->state, s.wanted) << s.name << " is " << StateName(s.b->state);
    r->Tell("%.2f s: %s %s\n", time, s.name, StateName(s.b->state));
  }
  EXPECT_EQ(awaiting->state, AwaitingCreator);
  EXPECT_GT(awaiting->moving_creators, 0);
  return !::testing::Test::HasFailure();
}

// The files of a slot directory on the host, by name.
std::map<std::string, std::string> ReadSlot(const std::string& hostDir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(hostDir, ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[e.path().filename().string()] = text.str();
  }
  return files;
}

// The done nodes of a tree file "eaiitm%d": kind and template name.
std::set<std::pair<uint32_t, std::string>> TreeDoneSet(const std::string& bytes, bool* ok) {
  std::set<std::pair<uint32_t, std::string>> done;
  *ok = false;
  // Chunk container: "type version" header then entries id, size, data; read through the game's
  // own reader from a scratch file.
  const char* scratch = "save\\tree_scratch";
  if (WriteBufferToFile(scratch, bytes.data(), bytes.size()) != 0) return done;
  ChunkFileReader r(scratch, nullptr);
  if (!r.IsOpen() || r.GetType() != ItemsNet::kFileType) return done;
  uint32_t kind = 0;
  for (ChunkEntry* e = r.NextEntry(nullptr); e; e = r.NextEntry(e)) {
    std::vector<char> data(e->size);
    if (r.ReadEntry(data.data(), e) != 0) return done;
    if (e->id == ItemsNet::kChunkKind && e->size == 4) std::memcpy(&kind, data.data(), 4);
    if (e->id == ItemsNet::kChunkName) done.emplace(kind, std::string(data.begin(), data.end()));
  }
  *ok = true;
  return done;
}

bool IsTreeFile(const std::string& name) { return name.rfind("eaiitm", 0) == 0; }
bool IsPlayerFile(const std::string& name) {
  const size_t dot = name.rfind(".p");
  return dot != std::string::npos && dot + 4 == name.size() && std::isdigit(static_cast<unsigned char>(name[dot + 2])) &&
         std::isdigit(static_cast<unsigned char>(name[dot + 3]));
}

// The words of a line.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The turn timer counts real time, which goes on between two saves even while the game clocks stand:
// game_data.def may differ only in the seconds left of the turn ("alliance_turn", field 2), and only
// downwards.
bool OnlyTheTurnTimerFell(const std::string& x, const std::string& y) {
  std::istringstream la(x), lb(y);
  std::string a, b;
  bool fell = false;
  while (true) {
    const bool moreA = bool(std::getline(la, a)), moreB = bool(std::getline(lb, b));
    if (moreA != moreB) return false;
    if (!moreA) return fell;
    if (a == b) continue;
    const std::vector<std::string> wa = Words(a), wb = Words(b);
    if (wa.size() != 3 || wb.size() != 3 || wa[0] != "alliance_turn" || wb[0] != wa[0] || wa[1] != wb[1]) return false;
    const long left = std::strtol(wa[2].c_str(), nullptr, 16), later = std::strtol(wb[2].c_str(), nullptr, 16);
    if (later > left) return false;
    fell = true;
  }
}

// A field of a player-file line that a load changes by the game's own rules: compared by meaning.
// Fields count from 1 after the keyword. now: the game time of both saves (the clocks stand).
struct FieldByMeaning {
  const char* keyword;
  int field;
  const char* why;
  bool (*same)(const std::vector<std::string>& before, const std::vector<std::string>& after, float now);
};

float Num(const std::string& word) { return std::strtof(word.c_str(), nullptr); }
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); }

const FieldByMeaning kFieldsByMeaning[] = {
    {"building_data", 31,
     "the remote fraction: a load raises it to 1.0 for every loaded building (a copy completes at once)",
     [](const auto& a, const auto& b, float) { return Near(Num(b[31]), std::max(Num(a[31]), 1.0f)); }},
    {"ehq_data", 2,
     "the headquarters' next creator release: a load pulls a release more than 4 s ahead in to the load time",
     [](const auto& a, const auto& b, float now) {
       const float t = Num(a[2]);
       return Near(Num(b[2]), t - now > 4.0f ? now : t);
     }},
    {"creator_data", 2,
     "a creator's step clock: a load sets one more than 4 s off the load time to the load time",
     [](const auto& a, const auto& b, float now) {
       const float t = Num(a[2]);
       return Near(Num(b[2]), std::fabs(t - now) > 4.0f ? now : t);
     }},
    {"anim_position", 2,
     "a ground unit's drawing height: a load puts it on the ground height at its x and z",
     [](const auto& a, const auto& b, float) {
       const float x = Num(b[1]), z = Num(b[3]);
       return a[1] == b[1] && a[3] == b[3] &&
              (a[2] == b[2] || Near(Num(b[2]), theEngineServices().GetGroundHeight(x, z)));
     }},
};

// The entries of a building plan file "eaibldpl%d" (chunk payloads in pairs), sorted.
std::vector<std::string> PlanEntries(const std::string& bytes, bool* ok) {
  std::vector<std::string> chunks;
  *ok = false;
  const char* scratch = "save\\plan_scratch";
  if (WriteBufferToFile(scratch, bytes.data(), bytes.size()) != 0) return chunks;
  ChunkFileReader r(scratch, nullptr);
  if (!r.IsOpen()) return chunks;
  for (ChunkEntry* e = r.NextEntry(nullptr); e; e = r.NextEntry(e)) {
    std::string data(e->size, '\0');
    if (r.ReadEntry(data.data(), e) != 0) return chunks;
    chunks.push_back(data);
  }
  std::vector<std::string> entries;
  for (size_t i = 0; i + 1 < chunks.size(); i += 2) entries.push_back(chunks[i] + '|' + chunks[i + 1]);
  std::sort(entries.begin(), entries.end());
  *ok = chunks.size() % 2 == 0;
  return entries;
}
bool IsPlanFile(const std::string& name) { return name.rfind("eaibldpl", 0) == 0; }

// Why files and fields are compared by meaning.
std::string ByMeaningText() {
  std::string text =
      "compared by meaning:\n"
      "  eaiitm%d: a load marks every building and unit the player owns as done in its technology tree,\n"
      "    so a save after a load may hold more done nodes: its set must be the earlier one's plus\n"
      "    templates the player owns;\n"
      "  eaibldpl%d: the building plan lists the same entries; its order is the order buildings reached\n"
      "    the plan (placements newest first while playing, the entity list at a load), and nothing reads\n"
      "    the file back;\n";
  for (const FieldByMeaning& f : kFieldsByMeaning)
    text += StrFormat("  %s field %d of the player files: %s;\n", f.keyword, f.field, f.why);
  text += "  anim_position field 2 of a unit in a carrier (its block has transp_id): nothing draws it there and\n"
          "    a load places it anew;\n";
  return text + "  everything else byte for byte.\n";
}

// Compares slot b, saved after loading slot a at game time now, with a. owned: per player the
// templates it owned when b was loaded. Appends one line per file to report.
// strict: the slots must be byte-identical (both saved after a load).
void CompareSlots(const std::string& a, const std::string& b, const std::set<std::string> owned[13], float now,
                  bool strict, std::string* report) {
  const std::map<std::string, std::string> fa = ReadSlot(a), fb = ReadSlot(b);
  std::set<std::string> names;
  for (const auto& [n, _] : fa) names.insert(n);
  for (const auto& [n, _] : fb) names.insert(n);
  for (const std::string& n : names) {
    const auto ia = fa.find(n), ib = fb.find(n);
    const bool tree = IsTreeFile(n);
    if (!tree && (ia == fa.end() || ib == fb.end())) {
      ADD_FAILURE() << n << " is only in " << (ia == fa.end() ? b : a);
      continue;
    }
    const std::string& x = ia == fa.end() ? std::string() : ia->second;
    const std::string& y = ib == fb.end() ? std::string() : ib->second;
    if (x == y) {
      *report += "  " + n + ": identical, " + std::to_string(x.size()) + " bytes\n";
      continue;
    }
    if (n == "game_data.def" && OnlyTheTurnTimerFell(x, y)) {
      *report += "  " + n + ": identical but the turn timer's seconds left, which count real time\n";
      continue;
    }
    if (strict) {
      ADD_FAILURE() << n << " differs between two saves made after loads";
      *report += "  " + n + ": DIFFERS\n";
      continue;
    }
    if (tree) {
      bool okA = true, okB = false;
      const auto da = x.empty() ? std::set<std::pair<uint32_t, std::string>>() : TreeDoneSet(x, &okA);
      const auto db = TreeDoneSet(y, &okB);
      EXPECT_TRUE(okA && okB) << n << " unreadable";
      const int player = std::atoi(n.c_str() + 6);
      int added = 0;
      for (const auto& d : da) EXPECT_TRUE(db.count(d)) << n << ": " << d.second << " (kind " << d.first << ") lost";
      for (const auto& d : db) {
        if (da.count(d)) continue;
        ++added;
        EXPECT_TRUE((d.first == ItemsNet::kBuilding || d.first == ItemsNet::kUnit) && player >= 0 && player < 13 &&
                    owned[player].count(d.second))
            << n << ": " << d.second << " (kind " << d.first << ") done after the load, not owned by the player";
      }
      *report += "  " + n + ": by meaning, the earlier done set plus " + std::to_string(added) + " owned templates\n";
      continue;
    }
    if (IsPlanFile(n)) {
      bool okA = false, okB = false;
      const std::vector<std::string> pa = PlanEntries(x, &okA), pb = PlanEntries(y, &okB);
      EXPECT_TRUE(okA && okB) << n << " unreadable";
      EXPECT_EQ(pa, pb) << n << ": the plan's entries differ";
      *report += "  " + n + ": by meaning, the same " + std::to_string(pb.size()) + " entries in another order\n";
      continue;
    }
    if (IsPlayerFile(n)) {
      std::istringstream la(x), lb(y);
      std::string lineA, lineB;
      int lineNo = 0;
      std::map<std::string, int> byMeaning;
      bool same = true;
      bool inCarrier = false;  // the block has a transp_id line: its unit sits in a carrier
      while (true) {
        const bool moreA = bool(std::getline(la, lineA)), moreB = bool(std::getline(lb, lineB));
        ++lineNo;
        if (!moreA || !moreB) {
          EXPECT_EQ(moreA, moreB) << n << ": a different number of lines at " << lineNo;
          same = same && moreA == moreB;
          break;
        }
        std::vector<std::string> wa = Words(lineA), wb = Words(lineB);
        if (!wa.empty() && wa[0].rfind("object", 0) == 0) inCarrier = false;
        if (!wa.empty() && wa[0] == "transp_id") inCarrier = true;
        if (lineA == lineB) continue;
        // Nothing draws a unit inside a carrier, and the load places it anew.
        if (inCarrier && wa.size() == 4 && wb.size() == 4 && wa[0] == "anim_position" && wb[0] == wa[0] &&
            wa[1] == wb[1] && wa[3] == wb[3]) {
          ++byMeaning["anim_position field 2 in a carrier"];
          continue;
        }
        bool explained = wa.size() == wb.size() && !wa.empty() && wa[0] == wb[0];
        for (size_t i = 1; explained && i < wa.size(); ++i) {
          if (wa[i] == wb[i]) continue;
          const FieldByMeaning* rule = nullptr;
          for (const FieldByMeaning& f : kFieldsByMeaning)
            if (wa[0] == f.keyword && size_t(f.field) == i) rule = &f;
          if (!rule) {
            explained = false;
            break;
          }
          EXPECT_TRUE(rule->same(wa, wb, now)) << n << ":" << lineNo << " " << rule->keyword << " field " << i << ": "
                                               << wa[i] << " became " << wb[i];
          ++byMeaning[StrFormat("%s field %d", rule->keyword, rule->field)];
        }
        if (!explained) {
          ADD_FAILURE() << n << ":" << lineNo << " differs\n  " << lineA << "\n  " << lineB;
          same = false;
        }
      }
      std::string how;
      for (const auto& [field, count] : byMeaning) how += StrFormat("%s%s (%d)", how.empty() ? "" : ", ", field.c_str(), count);
      *report += "  " + n + (same ? ": identical but by meaning in " + how + "\n" : ": DIFFERS\n");
      continue;
    }
    size_t at = 0, bytes = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) bytes += x[i] != y[i] ? 1 : 0;
    ADD_FAILURE() << n << " differs at byte " << at << " of " << x.size() << " / " << y.size() << ", " << bytes
                  << " bytes";
    *report += "  " + n + ": DIFFERS\n";
  }
}

// The templates each player owns now.
void OwnedTemplates(std::set<std::string> owned[13]) {
  for (int p = 0; p < 13 && p < thePlayerTable().count; ++p) {
    owned[p].clear();
    for (Entity* e = thePlayerTable().records[p].first_entity; e; e = e->next)
      if (e->tmpl) owned[p].insert(e->tmpl->name);
  }
}

TEST(SaveRoundTrip, AFullyRunningM1SavesLoadsAndSavesTheSameBytes) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  // The save directories that the start-up makes.
  for (const char* d : {"save", "save\\work", "save\\quicksave", "save\\autosave1"}) ASSERT_TRUE(pfs::MakeDir(d));
  std::string log;
  const std::string out = testsupport::TestOutputDir("saves");
  Reached reached;
  const PlayClock realPlayClock = thePlayClock();
  {
    // The saved states come from the game, not from its pictures: a device that draws nothing.
    d3d7::NullSystem device;
    DemoMission m1(&device, &log, 640, 480, nullptr, [] { crBuildFogTable(4.0f); });
    ASSERT_TRUE(m1.started);
    crSelectVertexBuffer(m1.buffer);
    crFadeRange = float(theGrid->get_view_distance());
    crFadeScale = 256.0f / crFadeRange;
    ASSERT_TRUE(ReachEverySavedState(m1, &reached)) << reached.story;
    // The clocks stop here: every save and load below sees the same time.
    thePlayClock() = [] { return uint64_t{3600000}; };
    const char* const slots[] = {"save\\save0001", "save\\save0002", "save\\save0003"};
    std::set<std::string> owned[4][13];
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(SaveGame(slots[round], false, false), 0) << "round " << round + 1;
      if (round == 2) break;
      ASSERT_EQ(LoadGame(slots[round]), 0);
      // The frame driver loads on its next frame; five more at the standing clock let the economy
      // wait out its four start frames and work once (a building waits with its work time unset),
      // and keep the headquarters' idle hand-outs even (each one turns their free creators' list).
      RunFrames(6, &m1.time, 0.0f);
      ASSERT_EQ(theGameState, GS_InGame);
      OwnedTemplates(owned[round + 1]);
    }
    auto host = [&](const char* slot) { return dir.path() + "/save/" + (slot + 5); };
    // Every kind of saved state has its file in the first slot.
    const std::map<std::string, std::string> first = ReadSlot(host(slots[0]));
    for (const char* name : {"generic_data", "demo.p00", "demo.p01", "game_data.def", "player_stocks.def", "spawn_land",
                             "spawn_coast",
                             "event_flags.def", "goals.def", "state.bin", "eaipaths0", "eaipthpl0", "eaibldpl0",
                             "eaiitm0", "ctrl_group.1", "ctrl_group.4", "CameraPos0", "CameraPos2", "TaiSave",
                             "savegame.ini", "name", "xcl8080", "user_paths"})
      EXPECT_TRUE(first.count(name)) << name << " missing in the first save";
    reached.story += "\n" + ByMeaningText() + "\nsave0002 after loading save0001:\n";
    CompareSlots(host(slots[0]), host(slots[1]), owned[1], m1.time, false, &reached.story);
    reached.story += "\nsave0003 after loading save0002:\n";
    CompareSlots(host(slots[1]), host(slots[2]), owned[2], m1.time, true, &reached.story);
    // The slots stay for a person to compare.
    for (const char* slot : slots) {
      std::error_code ec;
      fs::remove_all(out + "/" + (slot + 5), ec);
      fs::copy(host(slot), out + "/" + (slot + 5), ec);
    }
  }
  thePlayClock() = realPlayClock;
  std::ofstream(out + "/round_trip.txt") << reached.story;
  std::cout << reached.story;
  std::ofstream(out + "/round_trip_log.txt") << log;
}

}  // namespace
