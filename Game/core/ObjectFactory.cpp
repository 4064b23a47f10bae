/*
 * Maps class names to type ids and type ids to constructors, and finds loaded templates by name or
 * type id. The three name tables feed every class lookup, while one constructor array, indexed by
 * type id, is filled by RegisterObjectClass and read by CreateObjectByName, so a class must be
 * registered before it can be created. The infantry and movement switches use the same ids as bare
 * numbers and must follow any change to the tables. Type id 0 belongs to no class and means "not
 * found".
 */
#include "core/ObjectFactory.h"

#include <strings.h>

#include "services/CLogManager.h"
#include "scenario/UnitTemplate.h"

namespace {

struct ClassEntry {
  const char* name;
  int type;
};

// Ids must be unique across all three tables, because they share one constructor array. They are
// not grouped by kind: UnitMine is 80, BERPMilitary 79 and BDummyBuilding 81, beyond the scenery
// ids 73 to 78, so a range test can't tell a unit from a building. The row with the null name ends
// each table and must stay last.
const ClassEntry kUnitClasses[] = {
    {"UnitAlligator", 1},       {"UnitAnt", 2},          {"UnitArchimedes", 3},     {"UnitBNR", 4},
    {"UnitBuggy", 5},           {"UnitComet", 6},        {"UnitCommander", 7},      {"UnitCommando", 8},
    {"UnitCrux", 9},            {"UnitCreator", 10},     {"UnitDogster", 11},       {"UnitEID", 12},
    {"UnitExterminator", 13},   {"UnitFlamethrower", 14}, {"UnitGeneralKeswin", 15}, {"UnitGenom", 16},
    {"UnitGhost", 17},          {"UnitGrenadeLauncher", 18}, {"UnitHeavyInfantry", 19}, {"UnitIonstar", 20},
    {"UnitKlaywor", 21},        {"UnitLightInfantry", 22}, {"UnitMagpie", 23},      {"UnitMajorDallowby", 24},
    {"UnitTessera", 25},        {"UnitNashorn", 26},     {"UnitOrca", 27},          {"UnitOrion", 28},
    {"UnitPluton", 29},         {"UnitPulsar", 30},      {"UnitRanger", 31},        {"UnitRune", 32},
    {"UnitSamurai", 33},        {"UnitSkull", 34},       {"UnitSnake", 35},         {"UnitSpider", 36},
    {"UnitTitan", 37},          {"UnitTrogos", 38},      {"UnitVulkanum", 39},      {"UnitVulture", 40},
    {"UnitWrecker", 41},        {"UnitXodom", 42},       {"UnitZenit", 43},         {"UnitSpy", 44},
    {"UnitRocket", 45},         {"UnitScrap", 46},       {"UnitMine", 80},          {nullptr, 0}};

const ClassEntry kBuildingClasses[] = {
    {"BIronOreMine", 48},        {"BAldiniumMine", 49},     {"BLightWeaponFactory", 50},
    {"BHeavyWeaponFactory", 51}, {"BAirplaneFactory", 52},  {"BShipyard", 53},
    {"BMilitaryStructuresFactory", 54}, {"BSteelWorks", 55}, {"BSpecialSteelWorks", 56},
    {"BPowerPlant", 57},         {"BWindmill", 58},         {"BSolarPowerPlant", 59},
    {"BTidalPowerPlant", 60},    {"BPumpingStation", 61},   {"BHQEconomyMode", 62},
    {"BAcademy", 63},            {"BBigAirport", 64},       {"BHarbor", 65},
    {"BEnergyRelayPost", 66},    {"BRailwayTube", 67},      {"BHQMilitary", 68},
    {"BPillbox", 69},            {"BWallSegment", 70},      {"BSmallAirport", 71},
    {"BTubeCenter", 72},         {"BERPMilitary", 79},      {"BDummyBuilding", 81},
    {nullptr, 0}};

const ClassEntry kOtherClasses[] = {{"GeneralHelper", 73}, {"AttackableObject", 74}, {"UnattackableObject", 75},
                                    {"Explosion", 76},     {"Technology", 77},       {"BaseTree", 78},
                                    {nullptr, 0}};

enum TableKind { TABLE_UNITS, TABLE_BUILDINGS, TABLE_OTHERS, TABLE_COUNT };
// The order must match TableKind, since FindByName reports the index into this array as the table.
const ClassEntry* const kTables[TABLE_COUNT] = {kUnitClasses, kBuildingClasses, kOtherClasses};

// The constructors by type id; ids stay below 82.
constexpr int kMaxTypeId = 82;
ObjectConstructor* Constructors() {
  // Static storage starts zeroed, so a class nobody registered reads as null, which
  // CreateObjectByName tests for.
  static ObjectConstructor table[kMaxTypeId] = {};
  return table;
}

// Searches units, then buildings, then the others, ignoring case, and returns a pointer into the
// static table. The table argument may be null and is left untouched when nothing matches.
const ClassEntry* FindByName(const char* name, int* table) {
  if (!name) return nullptr;
  for (int t = 0; t < TABLE_COUNT; ++t)
    for (const ClassEntry* e = kTables[t]; e->name; ++e)
      if (strcasecmp(e->name, name) == 0) {
        if (table) *table = t;
        return e;
      }
  return nullptr;
}

}  // namespace

bool RegisterObjectClass(const char* name, ObjectConstructor constructor) {
  const ClassEntry* e = FindByName(name, nullptr);
  if (!e || e->type <= 0 || e->type >= kMaxTypeId) return false;
  // Registering the same class again replaces its earlier constructor.
  Constructors()[e->type] = constructor;
  return true;
}

Entity* CreateObjectByName(const char* name) {
  const ClassEntry* e = FindByName(name, nullptr);
  if (!e) return nullptr;
  // The index needs no range check because the id comes from the tables, whose highest is 81.
  if (ObjectConstructor make = Constructors()[e->type]) return make();
  LogGeneral("CreateObjectByName: class \"%s\" has no constructor\n", e->name);
  return nullptr;
}

bool IsObjectClassName(const char* name) { return FindByName(name, nullptr) != nullptr; }

int GetClassTypeByName(const char* name) {
  const ClassEntry* e = FindByName(name, nullptr);
  return e ? e->type : 0;
}

const char* GetClassNameByType(int typeId) {
  // The end row is never compared, so type id 0 gives null and does not match a terminator.
  for (const ClassEntry* table : kTables)
    for (const ClassEntry* e = table; e->name; ++e)
      if (e->type == typeId) return e->name;
  return nullptr;
}

bool IsInfantryType(int typeId) {
  switch (typeId) {
    // GetDefaultMoveType repeats these nine ids in its infantry case; keep the two lists in step.
    case 7: case 8: case 14: case 15: case 18: case 19: case 22: case 24: case 44:
      return true;
    default:
      return false;
  }
}

int GetDefaultMoveType(int typeId) {
  switch (typeId) {
    case 9: case 10: case 12: case 13: case 16: case 17:
      return MOVE_AIR;
    // These are the ids of IsInfantryType plus 80, UnitMine, so MOVE_INFANTRY alone does not prove
    // that a type is infantry.
    case 7: case 8: case 14: case 15: case 18: case 19: case 22: case 24: case 44: case 80:
      return MOVE_INFANTRY;
    case 5: case 31:
      return MOVE_WHEEL;
    case 2: case 3: case 6: case 11: case 21: case 23: case 26: case 28: case 30: case 33: case 35: case 38:
    case 40: case 42:
      return MOVE_CHAIN;
    case 4: case 39:
      return MOVE_HOVER;
    case 1:
      return MOVE_SMALL_WATER;
    case 27: case 36: case 37: case 41: case 43:
      return MOVE_WATER;
    // Catches buildings, scenery, unknown ids and the units not listed above, such as UnitRocket
    // (45) and UnitScrap (46).
    default:
      return MOVE_STATIC;
  }
}

int GetTemplateTypeByName(const char* templateName) {
  if (!templateName) return 0;
  // Lists are searched in index order, so a name present in two lists gives the type of the one in
  // the lower list.
  for (const UnitTemplate* head : theTemplateLists().heads)
    for (const UnitTemplate* t = head; t; t = t->next)
      if (strcasecmp(t->name.c_str(), templateName) == 0) return t->type_id;
  return 0;
}

// Several templates can share a type id; the result then depends on list order and on the order
// within the list.
UnitTemplate* FindUnitTemplateByType(int typeId) {
  for (UnitTemplate* head : theTemplateLists().heads)
    for (UnitTemplate* t = head; t; t = t->next)
      if (t->type_id == typeId) return t;
  return nullptr;
}
