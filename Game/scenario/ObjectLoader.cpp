#include "scenario/ObjectLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectTextBlock.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "terrain/GridTypes.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"

namespace {

constexpr int kPlayers = 13;
constexpr int kHelperPlayer = 11;
constexpr int kTypeCreator = 10, kTypeSpy = 44, kTypeRocket = 45, kTypeScrap = 46, kTypeEconomyHQ = 62;
constexpr uint32_t kMaxCounter = 0x0FFFFFFFu;

void (*progressSink)(float) = nullptr;

bool EqualsNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool IsTowerType(int type) { return type == 20 || type == 25 || type == 29 || type == 32 || type == 34; }

// The terrain under the entity was read from a saved game.
bool StandsOnSavedTerrain(const Entity* e) {
  if (!theGrid) return false;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
  const GridCluster* c = theGrid->get_cluster(gx, gy);
  return c && c->from_save;
}

bool ReadInts(const DefItem* item, int* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!item->Param(i) || !item->Param(i)->IsNumber()) return false;
  for (int i = 0; i < n; ++i) out[i] = item->Param(i)->Trunc();
  return true;
}

bool ReadFloats(const DefItem* item, float* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!item->Param(i) || !item->Param(i)->IsNumber() || !std::isfinite(item->Param(i)->Float())) return false;
  for (int i = 0; i < n; ++i) out[i] = item->Param(i)->Float();
  return true;
}

// The id of an "object2" block, when the player may keep it: one of its own ids whose counter
// does not run past the id's 28 bits. Anything else gets a fresh id, or the player's later ids
// would repeat one.
uint32_t KeptId(const DefToken* id, int player) {
  if (!id || !id->IsNumber()) return kNoEntityId;
  const uint32_t value = static_cast<uint32_t>(id->Int());
  if (PlayerOfEntityId(value) != player || (value & kMaxCounter) >= kMaxCounter) return kNoEntityId;
  return value;
}

void ReadPlayerBlock(const DefBlock* block, int player) {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec) return;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    const DefCommand* command = item ? item->AsCommand() : nullptr;
    if (!command) continue;
    const DefToken* value = command->Param(0);
    switch (command->KeywordIndex()) {
      case SAVED_CONTROL: {
        const char* text = value && value->IsString() ? value->Text() : "";
        if (EqualsNoCase(text, "passive")) rec->control = PLAYER_PASSIVE;
        else if (EqualsNoCase(text, "human")) rec->control = PLAYER_HUMAN;
        else if (EqualsNoCase(text, "computer")) rec->control = PLAYER_COMPUTER;
        else
          LogGeneral("%d:%d ERROR in command parameter, use PASSIVE, HUMAN or COMPUTER\n", command->keyword->line,
                     command->keyword->col);
        break;
      }
      case SAVED_PLAYER_NAME:
        if (value && value->IsString()) rec->name = value->Text();
        break;
      case SAVED_IQ:
        if (value && value->IsNumber()) rec->iq = value->Trunc();
        break;
      default:
        break;
    }
  }
}

bool NamedLike(const Entity* e, const char* name) {
  return (e->tmpl && EqualsNoCase(e->tmpl->name.c_str(), name)) || EqualsNoCase(e->props.name.c_str(), name);
}

// A free place and facing for the unit near at (x, height, z); an airborne aircraft keeps its
// flight altitude above the surface.
bool PlaceNear(Entity* e, const Vec3& at, Vec3* render, int* position, int* direction) {
  Vec3 point = at, place = at;
  int bits = 0, facing = *direction;
  if (!AttackInterface::FindExitDirection(&point, at.y, e->tmpl, &place, &facing, &bits)) return false;
  const float surface = theEngineServices().GetSurfaceHeight(place.x, place.z);
  float height = surface;
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(e); aircraft && AttackInterface::IsAirborne(e))
    height += static_cast<float>(aircraft->GetFlightAltitude());
  *render = {place.x, height, place.z};
  position[0] = TruncToInt(place.x);
  position[1] = TruncToInt(height);
  position[2] = TruncToInt(place.z);
  *direction = facing;
  return true;
}

// Placement 2: near the first "water" or "ground" helper of player 11 where there is room.
bool PlaceAtHelper(Entity* e, Vec3* render, int* position, int* direction) {
  const int unitClass = e->tmpl->unit_type;
  const char* helper = unitClass == UNIT_WATER || unitClass == UNIT_DEEP_WATER ? "water" : "ground";
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(e); aircraft && !AttackInterface::IsAirborne(e) &&
                                                       aircraft->CanTakeOff())
    aircraft->TakeOff();
  PlayerRecord* helpers = thePlayerTable().get(kHelperPlayer);
  for (Entity* h = helpers ? helpers->first_entity : nullptr; h; h = h->next) {
    if (h == e || !NamedLike(h, helper)) continue;
    const Vec3 at = {float(h->props.x), float(h->props.height), float(h->props.y)};
    if (PlaceNear(e, at, render, position, direction)) return true;
  }
  return false;
}

// A saved place beyond the terrain's square (or as far up or down) is no place the game wrote: the
// distances the units measure from it would overflow.
bool PlacedInsideWorld(const DefBlock* block) {
  constexpr float kHalf = kGridWorldSize / 2.0f;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    const DefCommand* command = item ? item->AsCommand() : nullptr;
    if (!command) continue;
    const int k = command->KeywordIndex();
    if (k != SAVED_POSITION && k != SAVED_ANIM_POSITION) continue;
    // The game position is x, height, y; the drawing position x, height, z.
    for (int p = 0; p < 3; ++p) {
      const DefToken* t = command->Param(p);
      if (!t || !t->IsNumber()) continue;
      const float v = t->Float();
      if (!std::isfinite(v) || std::fabs(v) > (p == 1 ? kGridWorldSize : kHalf)) return false;
    }
  }
  return true;
}

void LoadObjectBlock(const DefBlock* block, int player, const ObjectLoadOptions& options) {
  const DefToken* name = block->Param(0);
  const DefToken* id = block->KeywordIndex() == SAVED_BLOCK_OBJECT2 ? block->Param(1) : nullptr;
  if (!name || !name->IsString()) return;
  if (options.helpersOnly) {
    const UnitTemplate* t = GetUnitTemplate(name->Text(), false);
    if (!t || t->kind != TEMPLATE_HELPER) return;
  }
  if (!PlacedInsideWorld(block)) {
    LogGeneral("LoadObjects: %s lies outside the world, not loaded\n", name->Text());
    return;
  }
  Entity* e = CreateUnit(name->Text(), player, KeptId(id, player));
  if (!e) {
    LogGeneral("Failed to create object %s\n", name->Text());
    return;
  }
  // A saved aircraft starts in the air; its own lines say otherwise.
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(e)) aircraft->ResetFlightState();
  int position[3] = {0, 0, 0};  // x, height, y
  int direction = 0;
  Vec3 render = {0, 0, 0};
  bool hasRender = false;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    const DefCommand* command = item ? item->AsCommand() : nullptr;
    if (!command) continue;
    float drawing[3];
    switch (command->KeywordIndex()) {
      case SAVED_POSITION: ReadInts(command, position, 3); break;
      case SAVED_DIRECTION: ReadInts(command, &direction, 1); break;
      case SAVED_ANIM_POSITION:
        if (ReadFloats(command, drawing, 3)) {
          render = {drawing[0], drawing[1], drawing[2]};
          hasRender = true;
        }
        break;
      default: e->LoadCommand(command); break;
    }
  }
  // Without a saved drawing position the search of a free place starts at the saved one, not at
  // the world's origin.
  if (!hasRender) render = {float(position[0]), float(position[1]), float(position[2])};
  const UnitTemplate* t = e->tmpl;
  const int type = t->type_id;
  const bool unit = t->kind == TEMPLATE_UNIT;
  if (unit && (t->unit_type == UNIT_LIGHT_GROUND || t->unit_type == UNIT_HEAVY_GROUND) && type != kTypeCreator &&
      type != kTypeRocket)
    render.y = theEngineServices().GetGroundHeight(render.x, render.z);
  if (options.placement == 1 && unit && type != kTypeCreator && type != kTypeRocket && !IsTowerType(type)) {
    hasRender = PlaceNear(e, render, &render, position, &direction) || hasRender;
  } else if (options.placement == 2) {
    hasRender = PlaceAtHelper(e, &render, position, &direction) || hasRender;
  }
  e->SetPosition(position[0], position[2], position[1], true, false);
  e->SetDirection(direction, true);
  InitUnit(e);
  // The saved drawing position wins over the one placing derives from the game position.
  if (hasRender) e->SetRenderPosition(&render);
  if (options.carriedOver) e->props.flags |= kEntityFlagCarriedOver;
  // A building keeps the state of its save line where it is steered; a copy completes at once.
  if (e->IsBuilding()) static_cast<BuildingBase*>(e)->SetRemoteProgress(1.0f);
  // A building lays its site tiles on the mission's own terrain, except a saved site whose
  // construction has not reached them yet (they come when it does). A cluster of a saved game holds
  // them already, laid one site over another in the order the sites came: laying them again in the
  // order of the entity lists would turn the overlaps around.
  if (e->IsBuilding()) {
    auto* b = static_cast<BuildingBase*>(e);
    if ((b->state >= UnderConstruction || (b->flags & kBuildingSiteTilesLaid)) && !StandsOnSavedTerrain(b))
      b->BuildSiteParts(1.0f);
  }
  e->RecalcAttributes();
  EntityProps& p = e->props;
  if (options.refill) {
    p.health = p.health_max;
    p.energy = p.energy_max;
    p.ap = p.ap_per_turn;
  } else {
    p.health = std::min(p.health, p.health_max);
    p.energy = std::min(p.energy, p.energy_max);
    p.ap = std::min(p.ap, p.ap_per_turn);
  }
  if (options.rebase) e->RebaseTimers(theEngineServices().GetGameTime());
}

int LoadParsed(DefFileParser& parser, int result, int player, const ObjectLoadOptions& options) {
  if (result != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", parser.GetErrorText());
  } else if (parser.CheckStructure() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", parser.GetErrorText());
  } else {
    const int blocks = parser.GetBlockCount();
    bool playerRead = false;
    for (int b = 0; b < blocks; ++b) {
      if (options.step > 0.0f && progressSink) progressSink(options.step / static_cast<float>(blocks));
      const DefBlock* block = parser.GetBlock(b);
      const int kind = block ? block->KeywordIndex() : -1;
      if (kind == SAVED_BLOCK_PLAYER) {
        if (playerRead) {
          LogGeneral("%d:%d Next player blocks ignored\n", block->keyword->line, block->keyword->col);
          continue;
        }
        playerRead = true;
        ReadPlayerBlock(block, player);
      } else if (kind == SAVED_BLOCK_OBJECT || kind == SAVED_BLOCK_OBJECT2) {
        LoadObjectBlock(block, player, options);
      }
    }
  }
  LogGeneral("LoadObjects: Done\n\n");
  return 0;
}

// The last component of an isle directory: the name of its player files.
std::string IsleName(const std::string& dir) {
  const size_t cut = dir.find_last_of("\\/");
  return cut == std::string::npos ? dir : dir.substr(cut + 1);
}

std::string NumberedName(const std::string& stem, const char* format, int n) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, format, n);
  return stem + suffix;
}

bool Readable(const std::string& path) {
  FileLibrary& library = theFileLibrary();
  const int handle = library.Open(path.c_str());
  if (handle == -1) return false;
  library.Close(handle);
  return true;
}

// The isle whose cluster the entity stands on; kNoIsle off every cluster.
int IsleUnder(const Entity* e) {
  if (!theGrid) return kNoIsle;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
  return theGrid->get_cluster_isle(static_cast<int>(gx / 64), static_cast<int>(gy / 64));
}

// Whether the player file keeps the entity; with continuation, the player's mission flags drop
// what the next mission starts without, and units moved off the isle leave their experience.
bool Written(Entity* e, int player, bool continuation) {
  const UnitTemplate* t = e->tmpl;
  if (!t || t->kind == TEMPLATE_HELPER) return false;
  if (!continuation) return true;
  const PlayerRecord* rec = thePlayerTable().get(player);
  const uint8_t f = rec ? rec->mission_flags[0] : 0;
  const int type = t->type_id;
  if (type == kTypeSpy) return false;
  if (t->kind == TEMPLATE_BUILDING && (f & MF_ERASE_INFRASTRUCTURE)) return false;
  if (type == kTypeEconomyHQ && (f & MF_ERASE_EHQ)) return false;
  if (type == kTypeCreator && (f & (MF_ERASE_UNITS | MF_ERASE_INFRASTRUCTURE | MF_ERASE_EHQ))) return false;
  if (t->kind == TEMPLATE_UNIT && (f & MF_ERASE_UNITS)) return false;
  if (player == thePlayerTable().local_player && (f & MF_MOVE_ISLAND_UNITS) && t->kind == TEMPLATE_UNIT &&
      type != kTypeCreator && !IsTowerType(type) && type != kTypeRocket && type != kTypeScrap) {
    theMissionLoader().unsavedExperience += e->props.experience;
    return false;
  }
  return true;
}

constexpr char kWrittenHeader[] = "#\n# File generated with fast script technology. Do not edit.\n#\n\n";

// One player file: the entities of the isle in the order the loader rebuilds the list from.
bool WriteOne(const std::string& path, const std::vector<Entity*>& entities) {
  std::string text = kWrittenHeader;
  GameServer& server = theGameServer();
  int written = 0;
  // The loader puts every entity in front of its run: written backwards, a load gives the list
  // back in its order.
  for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
    (*it)->WriteObjectBlock(&text);
    if (server.NetworkGameActive && ++written % 10 == 0) server.PumpNetwork();
  }
  if (pfs::WriteFileAtomic(path.c_str(), text.data(), text.size())) return true;
  LogGeneral("WritePlayerFiles: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

void SetObjectLoadProgress(void (*advance)(float delta)) { progressSink = advance; }

int LoadObjects(const char* path, int player, const ObjectLoadOptions& options) {
  if (!path || !Readable(path)) return -1;
  LogGeneral("LoadObjects: %s\n", path);
  DefFileParser parser;
  parser.UseSavedObjectGrammar();
  return LoadParsed(parser, parser.Load(path), player, options);
}

int LoadObjects(const char* path, int player, float step, bool refill, int placement, bool carriedOver) {
  return LoadObjects(path, player, ObjectLoadOptions{step, refill, placement, carriedOver});
}

int LoadObjectsFromText(const char* text, size_t size, int player, const ObjectLoadOptions& options) {
  LogGeneral("LoadObjects: (text)\n");
  DefFileParser parser;
  parser.UseSavedObjectGrammar();
  return LoadParsed(parser, parser.LoadText(text, size), player, options);
}

void LoadPlayerFiles(const char* dataDir, float span) {
  PlayerTable& players = thePlayerTable();
  players.count = std::min(kPlayers, players.records ? kPlayers : 0);
  const std::string data = dataDir ? dataDir : "";
  const bool continuation = theMissionLoader().continuation;
  // Which file stands for each (slot, player) pair, in the order they load.
  struct Pending {
    std::string path;
    int player;
    ObjectLoadOptions options;
  };
  std::vector<Pending> files;
  for (int k = 0; k < kPlayers; ++k) {
    const PlayerRecord* slot = players.get(k);
    if (slot && !slot->isle_directory.empty()) {
      const std::string isle = IsleName(slot->isle_directory);
      for (int l = 0; l < kPlayers; ++l) {
        const std::string saved = "save\\work\\" + NumberedName(isle, ".p%02d", l);
        const std::string own = slot->isle_directory + "\\" + NumberedName("player", "%d", l);
        // A save writes no editor helpers: a loaded game takes them from the isle's own file, or
        // it would lose its spawn points and placement helpers.
        if (Readable(saved)) {
          files.push_back({saved, l, {}});
          if (Readable(own)) files.push_back({own, l, {0.0f, false, 0, false, true}});
        } else if (Readable(own)) {
          files.push_back({own, l, {}});
        }
      }
    }
    const std::string noIsle = "save\\work\\" + NumberedName("no_isle", ".p%02d", k);
    if (Readable(noIsle)) files.push_back({noIsle, k, {}});
  }
  if (continuation) {
    for (int l = 0; l < kPlayers; ++l) {
      const std::string carried = data + "\\" + NumberedName("player", "%d", l);
      if (!data.empty() && Readable(carried)) files.push_back({carried, l, {0.0f, l == 0, 0, true}});
    }
    if (Readable("save\\work\\units_to_move")) files.push_back({"save\\work\\units_to_move", 0, {0.0f, false, 2, false}});
  }
  const float step = files.empty() ? 0.0f : span / static_cast<float>(files.size());
  for (Pending& f : files) {
    f.options.step = step;
    f.options.rebase = false;  // the mission's settling pass rebases every entity
    LoadObjects(f.path.c_str(), f.player, f.options);
  }
}

int WritePlayerFiles(int player, const char* dir, bool continuation) {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(player);
  if (!rec || !dir) return 0;
  // The list in its order, each entity once with its isle and whether it is written.
  std::vector<Entity*> kept;
  std::vector<int> isles;
  for (Entity* e = rec->first_entity; e; e = e->next)
    if (Written(e, player, continuation)) {
      kept.push_back(e);
      isles.push_back(IsleUnder(e));
    }
  auto onIsle = [&](int isle) {
    std::vector<Entity*> out;
    for (size_t i = 0; i < kept.size(); ++i)
      if (isles[i] == isle) out.push_back(kept[i]);
    return out;
  };
  int result = 0;
  const std::string base = dir;
  for (int k = 0; k < kPlayers; ++k) {
    const PlayerRecord* slot = players.get(k);
    if (!slot || slot->isle_directory.empty()) continue;
    const std::string path = base + "\\" + NumberedName(IsleName(slot->isle_directory), ".p%02d", player);
    if (!WriteOne(path, onIsle(k))) result = -11;
  }
  std::vector<Entity*> nowhere;
  for (size_t i = 0; i < kept.size(); ++i) {
    const bool onSlot = isles[i] >= 0 && isles[i] < kPlayers && !players.records[isles[i]].isle_directory.empty();
    if (isles[i] == kNoIsle || !onSlot) nowhere.push_back(kept[i]);
  }
  if (!WriteOne(base + "\\" + NumberedName("no_isle", ".p%02d", player), nowhere)) result = -11;
  return result;
}

int WriteScenarioPlayerFile(int player, const char* path) {
  const PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec || !path) return -11;
  std::vector<Entity*> all;
  for (Entity* e = rec->first_entity; e; e = e->next) all.push_back(e);
  return WriteOne(path, all) ? 0 : -11;
}
