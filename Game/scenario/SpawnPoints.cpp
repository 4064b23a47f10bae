/*
 * Reads spawn point files, counts their timers down, creates waves of units and writes the points
 * back for a saved game. LoadSpawnPoints refills the shared list, UpdateSpawnPoints walks it and
 * calls SendWave for a point whose time is up. SaveSpawnPoints writes the grammar that
 * ParseSpawnPoint reads, so the remaining time survives a save. The position and last_time are not
 * in the file: the first comes from the helper, the second from the first update.
 */
#include "scenario/SpawnPoints.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "objects/DirectionTables.h"
#include "objects/Entity.h"
#include "objects/ObjectTextBlock.h"
#include "objects/SightManager.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "services/StrFormat.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"

namespace {

// The keywords' places in the mission resource grammar.
constexpr int kAddSpawnUnit = 64;
constexpr int kSetSpawnProperties = 65;
constexpr int kSetSpawnSave = 66;

constexpr int kHelperPlayer = 11;
constexpr int kAiOrderSpawn = 4;
// The carrier created for land units at a water point.
constexpr const char* kTransport = "Spider_H2";

// The loop ends with the shorter string, so the last comparison decides: "Spawn" against "Spawner"
// compares the end mark with 'e' and fails. The casts are needed because tolower is undefined for
// negative char values.
bool IEquals(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

const DefToken* Param(const DefItem* c, int i) { return c->Param(i); }
// A missing parameter reads as 0, not as the default in SpawnPoint. A properties line cut after
// the owner therefore sets counts, enabled and both intervals to 0.
float Num(const DefItem* c, int i) {
  const DefToken* t = Param(c, i);
  return t ? t->Float() : 0.0f;
}
int Int(const DefItem* c, int i) {
  const DefToken* t = Param(c, i);
  return t ? t->Trunc() : 0;
}
const char* Str(const DefItem* c, int i) {
  const DefToken* t = Param(c, i);
  return t ? t->Text() : "";
}

// Negative values pass, since a remaining time of -1 means that none has been drawn. NaN and
// infinity do not.
bool Interval(float v) { return std::isfinite(v) && std::fabs(v) <= kSpawnMaxInterval; }

// The record's values after the file: false (logged) when one lies outside what the game uses.
bool Sane(const SpawnPoint& p) {
  // A count_limit below count_base is let through; SendWave then uses count_base alone.
  const char* why = nullptr;
  if (p.owner < 0 || p.owner >= PlayerTable::kPlayers)
    why = "owner";
  else if (p.count_base < 0 || p.count_base > kSpawnMaxUnitsPerWave || p.count_limit < 0 ||
           p.count_limit > kSpawnMaxUnitsPerWave)
    why = "unit count";
  else if (!Interval(p.interval_base) || !Interval(p.interval_range) || !Interval(p.remaining))
    why = "interval";
  if (!why) return true;
  LogGeneral("SpawnPoint_Load: %s of %s refused\n", why, p.name.c_str());
  return false;
}

void DrawRemaining(SpawnPoint* p) {
  // A range of 0 or less adds nothing: fmod by 0 would make the timer NaN and send a wave a frame.
  const float extra = p->interval_range > 0.0f
                          ? static_cast<float>(std::fmod(static_cast<double>(korv::rand()), p->interval_range))
                          : 0.0f;
  // With base 600, range 240 and a draw of 1000, fmod leaves 40 and the timer starts at 640. The
  // result stays below base plus range.
  p->remaining = p->interval_base + extra;
}

// Tells which units can be placed at a water point without a transport; they are also left out of
// the alignment to the terrain. A null template counts as not floating.
bool IsFloating(const UnitTemplate* t) {
  return t && (t->unit_type == UNIT_AIR || t->unit_type == UNIT_WATER || t->unit_type == UNIT_DEEP_WATER);
}

// Puts a spawned entity on a free place near (x, z): false when there is none.
bool PlaceSpawned(Entity* e, int x, int z) {
  EngineServices& engine = theEngineServices();
  const float fx = static_cast<float>(x), fz = static_cast<float>(z);
  const float surface = engine.GetSurfaceHeight(fx, fz);
  Vec3 point = {fx, surface, fz}, place = point;
  int direction = 0, bits = 0;
  // Nothing on the entity has been changed before this point, so on false it keeps the position it
  // came with.
  if (!AttackInterface::FindExitDirection(&point, surface, e->tmpl, &place, &direction, &bits)) return false;
  // The place found may differ from the point asked for, so the height is read again there.
  const float ground = engine.GetSurfaceHeight(place.x, place.z);
  float height = ground;
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(e); aircraft && e->tmpl->unit_type == UNIT_AIR)
    height += static_cast<float>(aircraft->GetFlightAltitude());
  e->SetDirection(direction, true);
  // An aircraft's SetPosition adds its flight altitude to the ground height itself.
  e->SetPosition(static_cast<int>(place.x), static_cast<int>(place.z), static_cast<int>(ground), true, true);
  const Vec3 at = {place.x, height, place.z};
  e->SetRenderPosition(&at);
  if (!IsFloating(e->tmpl) && !KeepsUpright(e->tmpl->type_id))
    e->AlignToTerrain(place.x, place.z, theDirectionAngles()[direction & 7], true);
  e->ResetNodeAnimations();
  return true;
}

// Makes a unit that stands at 0, 0, 0 for the moment; SendWave then places it or puts it into a
// transport.
Entity* CreateAtOrigin(const char* name, int owner) {
  Entity* e = CreateUnit(name, owner, kNoEntityId);
  if (!e) return nullptr;
  e->SetPosition(0, 0, 0, true, false);
  e->SetDirection(0, true);
  InitUnit(e);
  return e;
}

void SendWave(SpawnPoint* p) {
  int n = p->count_base;
  const int spread = p->count_limit - p->count_base;
  // The limit itself is not reached: base 2 and limit 5 give a spread of 3, adding 0 to 2, so 2 to
  // 4 units come. The test also keeps the modulo from dividing by 0 when both are equal.
  if (spread >= 1) n += korv::rand() % spread;
  LogGeneral("Spawn point: generate %d units\n", n);
  Entity* transport = nullptr;
  for (int i = 0; i < n; ++i) {
    LogGeneral("Spawn point: unit %d generation\n", i);
    // Needs at least one template, which UpdateSpawnPoints checks before the call.
    const std::string& name = p->units[static_cast<size_t>(korv::rand()) % p->units.size()];
    Entity* e = CreateAtOrigin(name.c_str(), p->owner);
    // A unit that cannot be created is left out and the rest of the wave goes on.
    if (!e) continue;
    if (!p->ground && !IsFloating(e->tmpl)) {
      // One transport is filled until it has no room for the next unit, then another is made. It
      // starts as null, so waves do not share transports.
      if (!transport || !transport->HasCargoSpaceFor(e->tmpl)) {
        LogGeneral("Spawn point: water transporter needed\n");
        transport = CreateAtOrigin(kTransport, p->owner);
        if (!transport || !PlaceSpawned(transport, p->x, p->z)) break;
        transport->RecalcAttributes();
        transport->props.ai_order = kAiOrderSpawn;
      }
      e->GoInside(static_cast<int>(transport->props.id), false);
    } else {
      PlaceSpawned(e, p->x, p->z);
    }
    e->RecalcAttributes();
    e->props.ai_order = kAiOrderSpawn;
  }
  // Done once for the whole wave, after the units have their places.
  SightManager::RecomputeAll();
}

}  // namespace

// The records are held by pointer, so one stays at its address when the vector grows.
std::vector<std::unique_ptr<SpawnPoint>>& theSpawnPoints() {
  static std::vector<std::unique_ptr<SpawnPoint>> points;
  return points;
}

void ClearSpawnPoints() { theSpawnPoints().clear(); }

// Values go straight into *out, so after false it may be half changed; SpawnPoint_Load throws its
// record away in that case.
bool ParseSpawnPoint(const char* text, size_t size, SpawnPoint* out) {
  DefFileParser parser;
  parser.UseMissionResourceGrammar();
  if (parser.LoadText(text, size) != 0) {
    LogGeneral("SpawnPoint_Load: Parser exited with lexical error: %s\n", parser.GetErrorText());
    return false;
  }
  if (parser.CheckStructure() != 0) return false;
  // Any other number of blocks keeps the defaults.
  if (parser.GetBlockCount() != 1) return Sane(*out);
  const DefBlock* block = parser.GetBlock(0);
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* c = block->GetItem(i);
    if (!c || c->IsBlock()) continue;
    switch (c->KeywordIndex()) {
      case kAddSpawnUnit:
        // The template after the last allowed one refuses the whole file. A name listed twice is
        // kept twice and so is drawn twice as often.
        if (out->units.size() >= kSpawnMaxTemplates) {
          LogGeneral("SpawnPoint_Load: more than %zu templates in %s refused\n", kSpawnMaxTemplates,
                     out->name.c_str());
          return false;
        }
        out->units.emplace_back(Str(c, 0));
        break;
      case kSetSpawnProperties:
        // The parameter order has to match the line FormatSpawnPoint writes.
        out->owner = Int(c, 0);
        out->count_base = Int(c, 1);
        out->count_limit = Int(c, 2);
        // Any word but "Ground", in whatever letter case, makes a water point.
        out->ground = IEquals(Str(c, 3), "Ground") ? 1 : 0;
        out->enabled = Int(c, 4);
        out->interval_base = Num(c, 5);
        out->interval_range = Num(c, 6);
        break;
      // Without this line the value stays at -1 and the first update draws a full interval.
      case kSetSpawnSave: out->remaining = Num(c, 0); break;
      default: break;
    }
  }
  return Sane(*out);
}

bool SpawnPoint_Load(const char* missionDir, const char* name, int x, int z, bool fromSave) {
  // The name becomes part of a path here and again when SaveSpawnPoints writes, so anything but a
  // plain file name is turned down before a path is built.
  if (!name || !IsPlainFileName(name)) {
    LogGeneral("SpawnPoint_Load: \"%s\" is no plain file name, no spawn point\n", name ? name : "");
    return false;
  }
  const std::string work = std::string("save\\work\\") + name;
  FileLibrary& lib = theFileLibrary();
  const std::string own = std::string(missionDir ? missionDir : "") + "\\" + name;
  const std::string path = fromSave && lib.FileExists(work.c_str()) ? work : own;
  LogGeneral("SpawnPoint_Load: Start(%s)\n", path.c_str());
  auto point = std::make_unique<SpawnPoint>();
  point->name = name;
  point->x = x;
  point->z = z;
  std::vector<uint8_t> bytes;
  bool ok = false;
  // A file the game wrote is a few hundred bytes; the size is checked before anything is read.
  if (lib.GetSizeByPath(path.c_str()) > kSpawnMaxFileSize) {
    LogGeneral("SpawnPoint_Load: %s is too large\n", path.c_str());
  } else if (!lib.ReadWholeFile(path.c_str(), &bytes)) {
    LogGeneral("SpawnPoint_Load: cannot read %s\n", path.c_str());
  } else {
    ok = ParseSpawnPoint(reinterpret_cast<const char*>(bytes.data()), bytes.size(), point.get());
  }
  // The record joins the list once it has been read and checked in full; otherwise it is freed on
  // return.
  if (ok) theSpawnPoints().push_back(std::move(point));
  LogGeneral("SpawnPoint_Load: Done\n\n");
  return ok;
}

void LoadSpawnPoints(const char* missionDir) {
  CallTrace("LoadSpawnPoints %s", missionDir ? missionDir : "");
  ClearSpawnPoints();
  PlayerRecord* helpers = thePlayerTable().get(kHelperPlayer);
  // Without a record for the player the loop has nothing to walk and the list stays empty.
  for (Entity* e = helpers ? helpers->first_entity : nullptr; e; e = e->next) {
    if (!e->tmpl || !IEquals(e->tmpl->name.c_str(), "Spawn") || e->props.name.empty()) continue;
    // The helper's props.y becomes the point's z.
    SpawnPoint_Load(missionDir, e->props.name.c_str(), e->props.x, e->props.y, theMissionLoader().loadedFromSave);
  }
}

std::string FormatSpawnPoint(const SpawnPoint& p) {
  DefFileParser names;
  // The parser serves just as the source of the keywords, taken by the same indices that
  // ParseSpawnPoint switches on, so both sides follow one grammar.
  names.UseMissionResourceGrammar();
  std::string out = "resource {\n";
  StrAppendFormat(&out, "%s %f;\n", names.GetCommandName(kSetSpawnSave), SavedFloat(p.remaining));
  StrAppendFormat(&out, "%s %d %d %d \"%s\" %d %f %f;\n\n", names.GetCommandName(kSetSpawnProperties), p.owner,
                  p.count_base, p.count_limit, p.ground ? "Ground" : "Water", p.enabled,
                  SavedFloat(p.interval_base), SavedFloat(p.interval_range));
  for (const std::string& u : p.units)
    StrAppendFormat(&out, "%s \"%s\";\n", names.GetCommandName(kAddSpawnUnit), u.c_str());
  out += "}\n";
  return out;
}

int SaveSpawnPoints() {
  int result = 0;
  for (const auto& p : theSpawnPoints()) {
    // The same path that SpawnPoint_Load prefers when the mission comes from a save.
    const std::string path = "save\\work\\" + p->name;
    const std::string text = FormatSpawnPoint(*p);
    if (!pfs::WriteFileAtomic(path.c_str(), text.data(), text.size())) {
      LogGeneral("SaveSpawnPoints: cannot write %s\n", path.c_str());
      result = -1;
    }
  }
  return result;
}

void UpdateSpawnPoints(float t) {
  CallTrace("UpdateSpawnPoints");
  if (!theGrid) return;
  for (size_t i = 0; i < theSpawnPoints().size(); ++i) {
    SpawnPoint* p = theSpawnPoints()[i].get();
    // Drawn for a disabled point as well. A value of exactly 0 is not negative and counts as due.
    if (p->remaining < 0.0f) DrawRemaining(p);
    // The clock is moved on while the timer stands still, so time spent disabled is not charged
    // later: last_time 100 and t 110 give 110 with remaining unchanged. After loading, the first
    // update merely sets the clock.
    if (p->last_time < 0.0f || p->enabled == 0) {
      p->last_time = t;
      continue;
    }
    const float elapsed = t - p->last_time;
    p->last_time = t;
    // With 5 seconds left, an elapsed 2 leaves 3, while an elapsed 5 is due. Time beyond the due
    // moment is dropped, so one update sends at most one wave per point.
    if (p->remaining > elapsed) {
      p->remaining -= elapsed;
      continue;
    }
    DrawRemaining(p);
    // The timer has been restarted by now, so a point without templates keeps counting, and
    // SendWave is spared a modulo by 0.
    if (p->units.empty()) continue;
    SendWave(p);
  }
}
