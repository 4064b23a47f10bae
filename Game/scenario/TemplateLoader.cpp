// Reading a template's "def" file: the head, the class-derived values and the keyword lines.
// Template files are outside data: every list stays inside its slots and a line whose values do
// not fit is logged and skipped.
#include "scenario/TemplateLoader.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "services/UnitAttributes.h"

namespace {

// Command indices of the template grammar.
enum TemplateKeyword {
  // The order is the contract: KeywordIndex() is compared with these values, so a keyword added or
  // moved here needs the same change in the grammar behind UseTemplateGrammar.
  KW_UNIT_TYPE = 0, KW_SIGHT, KW_NIGHT_SIGHT, KW_SPEED, KW_STATE_POINTS, KW_INFO_ID, KW_PARENT, KW_NOISE,
  KW_NOISE_SENSIBILITY, KW_ACTION_POINTS, KW_ENERGY_ACC, KW_ENERGY_MOVE, KW_ENERGY_ATTACK, KW_CREATE_UNIT,
  KW_CREATE_COND, KW_REPAIR_COST, KW_UPGRADE_COST, KW_RESEARCH_UNIT, KW_RESEARCH_UNITCOND, KW_RESEARCH_UPG1,
  KW_RESEARCH_UPG1COND, KW_RESEARCH_UPG2, KW_RESEARCH_UPG2COND, KW_RESEARCH_UPG3, KW_RESEARCH_UPG3COND,
  KW_MOVESND_TYPE, KW_SOUND_MOVEMENT, KW_SOUND_SELECTION, KW_SOUND_SELECTION2, KW_SOUND_SELECTION3,
  KW_SOUND_HIT, KW_SOUND_CREATION, KW_SOUND_DEATH, KW_SOUND_ATTACKLIGHT, KW_SOUND_ATTACKHEAVY,
  KW_SOUND_ATTACKAIR, KW_SOUND_ATTACKWATER, KW_SOUND_ATTACKDWATER, KW_SOUND_ATTACKOBJECTS, KW_SOUND_WORK,
  KW_ATTACK_STRENGTH, KW_ATTACK_SPLASH, KW_ATTACK_RANGE, KW_ATTACK_INACCURACY, KW_ARMOR_BASE,
  KW_ARMOR_THICKNESS, KW_STATE, KW_EXPLOSION, KW_EXPLOSION_STRENGTH, KW_EXPLOSION_RANGE, KW_MOVE_TYPE,
  KW_BULLET, KW_RESOURCE_CONSUMPTION, KW_UPGRADE, KW_CONSTRUCTION_ANIM, KW_CREATE_UNIT_SET,
  KW_RESEARCH_UNIT_SET, KW_RESEARCH_WEAP1_SET, KW_RESEARCH_WEAP2_SET, KW_RESEARCH_WEAP3_SET, KW_CARGO,
  KW_ATTACK_TYPE, KW_LEVELING_DESTROY, KW_STEP_FRAMES, KW_SPECIAL_BONUS, KW_SET_BALLISTIC_SHOT, KW_BASE_TREE,
  KW_TINT, KW_WIND_MOVE, KW_WEAPONS, KW_CAMERA_ALTITUDE, KW_CAMERA_DISTANCE, KW_CAMERA_ALTITUDE2,
  KW_CAMERA_DISTANCE2, KW_MOUSEOVER_INFO, KW_UPGRADE_INFO, KW_CAMERA_FX, KW_COUNT
};
static_assert(KW_COUNT == 77, "the template grammar has 77 commands");

// The position of a name is stored as unit_type, so the order has to agree with the UNIT_
// constants.
const char* const kUnitTypeNames[] = {"LightGroundUnit", "HeavyGroundUnit", "AirUnit",
                                      "WaterUnit",       "DeepWaterUnit",   "StaticUnit"};
// The position is stored as movesnd_type; an unknown name falls back to 1, EngineMix.
const char* const kMoveSoundNames[] = {"Infantry", "EngineMix", "StartEndMix"};

struct ItemIdEntry {
  int type;
  uint32_t item;
};
// Types without an entry, such as 45 to 47, 67 and 73 to 78, get kDefaultItemId from
// GetTemplateItemId.
const ItemIdEntry kItemIds[] = {
    {1, 0x200002b},  {2, 0x200001e},  {3, 0x2000017},  {4, 0x2000022},  {5, 0x2000011},  {6, 0x2000014},
    {7, 0x2000038},  {8, 0x2000035},  {9, 0x2000030},  {10, 0x200001f}, {11, 0x200001b}, {12, 0x2000031},
    {13, 0x200002f}, {14, 0x2000036}, {15, 0x2000039}, {16, 0x200002e}, {17, 0x2000032}, {18, 0x2000037},
    {19, 0x2000034}, {20, 0x2000026}, {21, 0x2000021}, {22, 0x2000033}, {23, 0x2000020}, {24, 0x200003a},
    {25, 0x2000024}, {26, 0x2000019}, {27, 0x200002d}, {28, 0x200001a}, {29, 0x2000027}, {30, 0x2000015},
    {31, 0x2000010}, {32, 0x2000023}, {33, 0x2000018}, {34, 0x2000025}, {35, 0x2000012}, {36, 0x2000028},
    {37, 0x200002c}, {38, 0x2000016}, {39, 0x200001d}, {40, 0x2000013}, {41, 0x2000029}, {42, 0x200001c},
    {43, 0x200002a}, {44, 0x200003b}, {48, 0x2000050}, {49, 0x2000051}, {50, 0x2000053}, {51, 0x2000052},
    {52, 0x2000054}, {53, 0x2000056}, {54, 0x2000055}, {55, 0x2000057}, {56, 0x2000058}, {57, 0x2000059},
    {58, 0x200005a}, {59, 0x200005b}, {60, 0x200006e}, {61, 0x200005c}, {62, 0x200005d}, {63, 0x200005e},
    {64, 0x200005f}, {65, 0x2000060}, {66, 0x2000061}, {68, 0x200006a}, {69, 0x200004f}, {70, 0x200006b},
    {71, 0x200006d}, {72, 0x2000063}, {79, 0x20000a4}};
constexpr uint32_t kDefaultItemId = 0x2000004;

bool OneOf(int v, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Index of a name in a table (ignoring case), -1 when absent.
template <size_t N>
int IndexOf(const char* const (&table)[N], const char* name) {
  for (size_t i = 0; i < N; ++i)
    if (strcasecmp(table[i], name) == 0) return static_cast<int>(i);
  return -1;
}

// One keyword line and its checks. A line whose parameters are not what its keyword needs is
// reported and left out.
class Line {
 public:
  // Keeps a pointer and a reference, not copies: the parser that owns the item and the path string
  // must outlive the Line, as they do in LoadTemplateFile.
  Line(const DefItem* item, const std::string& path) : c_(item), path_(path) {}

  int Count() const { return c_->ParamCount(); }
  // Str, Float and Int use the token without a test, so Has, AllStrings, AllNumbers or Count must
  // have vouched for index i first.
  const DefToken* P(int i) const { return c_->Param(i); }
  const char* Str(int i) const { return P(i)->Text(); }
  float Float(int i) const { return P(i)->Float(); }
  int Int(int i) const { return P(i)->Trunc(); }

  // Exactly the kinds of the signature: 'N' a finite number, 'S' a string.
  bool Has(const char* kinds) const {
    // The count must match exactly: \"NSN\" takes three parameters, and a line with two or four is
    // refused as a whole.
    const int n = static_cast<int>(std::strlen(kinds));
    if (Count() != n) return Bad();
    for (int i = 0; i < n; ++i)
      if (!(kinds[i] == 'N' ? IsNumber(i) : P(i)->IsString())) return Bad();
    return true;
  }
  // A line without parameters passes, so a caller that needs at least one has to look at Count
  // itself.
  bool AllStrings() const {
    for (int i = 0; i < Count(); ++i)
      if (!P(i)->IsString()) return Bad();
    return true;
  }
  // Like AllStrings it accepts any count, zero included; used where the number of values is open.
  bool AllNumbers() const {
    for (int i = 0; i < Count(); ++i)
      if (!IsNumber(i)) return Bad();
    return true;
  }
  // Returns false so that a check can report and refuse in one statement.
  bool Bad() const {
    LogGeneral("UnitTemplate: %s %d:%d bad '%s' line skipped\n", path_.c_str(), c_->keyword->line,
               c_->keyword->col, c_->Name());
    return false;
  }

 private:
  // The finite test keeps infinities and NaN out of the template, and away from the conversions to
  // integers.
  bool IsNumber(int i) const { return P(i)->IsNumber() && std::isfinite(P(i)->Float()); }

  const DefItem* c_;
  const std::string& path_;
};

void ReadCost(const Line& l, ProductionCost* cost, int category) {
  if (!l.Has("NNNNN")) return;
  cost->time = static_cast<uint32_t>(l.Int(0));
  cost->amounts[0] = l.Int(2);
  cost->amounts[1] = l.Int(1);
  cost->amounts[2] = l.Int(3);
  cost->amounts[3] = l.Int(4);
  cost->category = category;
}

// Builds a signature of n numbers, so either all n slots are written or none.
void ReadInts(const Line& l, int32_t* out, int n) {
  if (!l.Has(std::string(static_cast<size_t>(n), 'N').c_str())) return;
  for (int i = 0; i < n; ++i) out[i] = l.Int(i);
}

void ReadCondition(const Line& l, ConditionChain* chain) {
  // Parsed into a local chain first, so a line that fails leaves the conditions read so far
  // untouched.
  ConditionChain items;
  if (!ParseCondition(l.P(0), l.Count(), &items)) {
    l.Bad();
    return;
  }
  // The new conditions go in front of the old ones: after two lines the chain starts with those of
  // the second.
  items.insert(items.end(), chain->begin(), chain->end());
  *chain = std::move(items);
}

// Each name goes in at the front, so a line a b c ends as c, b, a, ahead of the names from earlier
// lines. Empty strings are left out.
void ReadNameSet(const Line& l, std::vector<std::string>* set) {
  if (!l.AllStrings()) return;
  for (int i = 0; i < l.Count(); ++i)
    if (*l.Str(i)) set->insert(set->begin(), l.Str(i));
}

// Sound references of a line into at most `slots` places; the count of what was named.
int ReadSounds(const Line& l, int kind, const char* dir, SoundRef** refs, int slots) {
  // The -1 tells a refused line from one that names no sounds, which returns 0 and does clear the
  // slots.
  if (!l.AllStrings()) return -1;
  // Names beyond the slots are dropped without a message.
  const int n = std::min(l.Count(), slots);
  // Clears all slots first, so a shorter second line leaves no sounds of the first behind.
  std::fill(refs, refs + slots, nullptr);
  for (int i = 0; i < n; ++i) refs[i] = theEngineServices().GetSound(kind, dir, l.Str(i));
  return n;
}

// A refused line keeps both the old references and the old count, so the two stay in step.
void ReadSoundList(const Line& l, int kind, const char* dir, TemplateSounds* list) {
  const int n = ReadSounds(l, kind, dir, list->refs, kTemplateSoundSlots);
  if (n >= 0) list->count = n;
}

// Seven numbers, two texture names and three numbers. The last two numbers are not stored
// themselves; they set the spread of the random factors below.
void ReadBaseTree(const Line& l, TreeData* tree) {
  if (!l.Has("NNNNNNSSNNN")) return;
  tree->tree_height = l.Float(0);
  tree->fin_width_x = l.Float(1);
  tree->fin_width_z = l.Float(2);
  tree->cap_centre_height = l.Float(3);
  tree->cap_height = l.Float(4);
  tree->segments = l.Float(5);
  tree->textures[0] = theEngineServices().GetTexture("data\\textures\\tree", l.Str(6));
  tree->textures[1] = theEngineServices().GetTexture("data\\textures\\tree", l.Str(7));
  // The same field that a wind_move line sets, so whichever of the two lines comes later in the
  // file decides.
  tree->sway = l.Float(8);
  const float a = l.Float(9), b = l.Float(10);
  for (int i = 0; i < kTreeFactors; ++i) {
    // Spreads the factors around 1: a draw of 0 gives 1 + a and a draw of 32767 gives 1 - a, so
    // with a = 0.2 that is 1.2 and 0.8.
    tree->factor_a[i] = (1.0f - static_cast<float>(korv::rand()) / 16383.5f) * a + 1.0f;
    tree->factor_b[i] = (1.0f - static_cast<float>(korv::rand()) / 16383.5f) * b + 1.0f;
  }
}

// Applies one keyword line, on the first parse only. A refused line leaves its field as it was.
// For plain fields a repeated line replaces the earlier one, while conditions, name sets,
// upgrades, step frames and camera effects are added to what is there.
void ReadKeyword(UnitTemplate* t, int keyword, const Line& l) {
  // Chooses between the u_ and b_ sound directories below; every kind other than a unit takes the
  // building ones.
  const bool unit = t->kind == TEMPLATE_UNIT;
  switch (keyword) {
    case KW_UNIT_TYPE:
      if (l.Has("S")) {
        const int i = IndexOf(kUnitTypeNames, l.Str(0));
        // An unknown name keeps the old type and is not reported.
        if (i >= 0) t->unit_type = i;
      }
      break;
    case KW_SIGHT:
      if (l.Has("NN"))
        for (int i = 0; i < 2; ++i) t->sight[i] = static_cast<uint16_t>(TruncToRange(l.Float(i), 0, 65535));
      break;
    case KW_NIGHT_SIGHT:
      // Written as a percentage and kept as a fraction: 75 becomes 0.75.
      if (l.Has("N")) t->night_sight = l.Float(0) / 100.0f;
      break;
    case KW_SPEED:
      if (l.Has("N")) t->speed = l.Float(0);
      break;
    case KW_STATE_POINTS:
      if (l.Has("N")) t->state_points = l.Int(0);
      break;
    case KW_INFO_ID:
      if (l.Has("S")) t->info_id = l.Str(0);
      break;
    case KW_PARENT:
      if (l.Has("S")) t->SetParentName(l.Str(0));
      break;
    case KW_ACTION_POINTS: ReadInts(l, t->action_points, 3); break;
    case KW_ENERGY_ACC:
      // The line must carry two numbers, but only the first is kept.
      if (l.Has("NN")) t->energy_acc = l.Int(0);
      break;
    case KW_ENERGY_MOVE:
      if (l.Has("N")) t->energy_move = l.Int(0);
      break;
    case KW_ENERGY_ATTACK:
      // Kept in tenths with a floor of 1: 25 gives 2 and 5 gives 1. Zero or less leaves the old
      // value.
      if (l.Has("N") && l.Int(0) > 0) t->energy_attack = std::max(1, l.Int(0) / 10);
      break;
    // Creation is booked under the template's own kind, while the four research costs below go
    // under technology.
    case KW_CREATE_UNIT: ReadCost(l, &t->create_unit, t->kind); break;
    case KW_RESEARCH_UNIT: ReadCost(l, &t->research_unit, TEMPLATE_TECHNOLOGY); break;
    case KW_RESEARCH_UPG1: ReadCost(l, &t->research_upg1, TEMPLATE_TECHNOLOGY); break;
    case KW_RESEARCH_UPG2: ReadCost(l, &t->research_upg2, TEMPLATE_TECHNOLOGY); break;
    case KW_RESEARCH_UPG3: ReadCost(l, &t->research_upg3, TEMPLATE_TECHNOLOGY); break;
    case KW_CREATE_COND: ReadCondition(l, &t->create_cond); break;
    case KW_RESEARCH_UNITCOND: ReadCondition(l, &t->research_unitcond); break;
    case KW_RESEARCH_UPG1COND: ReadCondition(l, &t->research_upg1cond); break;
    case KW_RESEARCH_UPG2COND: ReadCondition(l, &t->research_upg2cond); break;
    case KW_RESEARCH_UPG3COND: ReadCondition(l, &t->research_upg3cond); break;
    case KW_REPAIR_COST:
      if (l.Has("N")) t->repair_cost = l.Int(0);
      break;
    case KW_UPGRADE_COST:
      if (l.Has("N")) t->upgrade_cost = l.Int(0);
      break;
    case KW_MOVESND_TYPE:
      if (l.Has("S")) {
        const int i = IndexOf(kMoveSoundNames, l.Str(0));
        // Unlike unit_type, an unknown name does change the field, to 1.
        t->movesnd_type = i >= 0 ? i : 1;
      }
      break;
    case KW_SOUND_MOVEMENT:
      ReadSounds(l, 1, "data\\sounds\\u_movement", t->sound_movement, kTemplateMoveSounds);
      break;
    case KW_SOUND_SELECTION:
      ReadSoundList(l, 3, unit ? "data\\sounds\\u_selection" : "data\\sounds\\b_selection", &t->sound_selection);
      break;
    case KW_SOUND_HIT:
      ReadSoundList(l, 5, unit ? "data\\sounds\\u_wounds" : "data\\sounds\\b_hit", &t->sound_hit);
      break;
    case KW_SOUND_CREATION:
      ReadSoundList(l, 6, unit ? "data\\sounds\\u_creation" : "data\\sounds\\b_constructed", &t->sound_creation);
      break;
    case KW_SOUND_DEATH: ReadSoundList(l, 6, "data\\sounds\\explosions", &t->sound_death); break;
    case KW_SOUND_WORK: ReadSounds(l, 6, "data\\sounds\\b_work", t->sound_work, kTemplateWorkSounds); break;
    case KW_ATTACK_STRENGTH: ReadInts(l, t->attack_strength, kTemplateWeapons); break;
    case KW_ATTACK_SPLASH: ReadInts(l, t->attack_splash, kTemplateWeapons); break;
    case KW_ATTACK_RANGE: ReadInts(l, t->attack_range, 2); break;
    case KW_ATTACK_INACCURACY: ReadInts(l, t->attack_inaccuracy, 2); break;
    case KW_ARMOR_BASE:
      if (l.Has("N")) t->armor_base = l.Int(0);
      break;
    case KW_ARMOR_THICKNESS:
      if (l.Has("NNNN")) {
        static const int32_t kDefaults[4] = {100, 80, 60, 40};
        // A -1 asks for the default of that position: -1 70 -1 50 gives 100, 70, 60, 50.
        for (int i = 0; i < 4; ++i) t->armor_thickness[i] = l.Int(i) == -1 ? kDefaults[i] : l.Int(i);
      }
      break;
    case KW_EXPLOSION:
      if (l.AllStrings()) {
        // AllStrings lets an empty line through, so the count is tested before the first name is
        // read. Further names are ignored.
        if (l.Count() > 0)
          t->SetExplosionName(l.Str(0));
        else
          l.Bad();
      }
      break;
    case KW_EXPLOSION_STRENGTH: ReadInts(l, t->explosion_strength, kTemplateWeapons); break;
    case KW_EXPLOSION_RANGE:
      if (l.Has("N")) t->explosion_range = l.Int(0);
      break;
    case KW_RESOURCE_CONSUMPTION:
      if (l.Has("NN")) t->resource_consumption[0] = l.Float(0), t->resource_consumption[1] = l.Float(1);
      break;
    case KW_UPGRADE:
      // The file puts the attribute name between the two numbers; Add takes its index first.
      if (l.Has("NSN")) t->upgrades->Add(GetUnitAttributeIndex(l.Str(1)), l.Int(0), l.Int(2));
      break;
    case KW_CREATE_UNIT_SET: ReadNameSet(l, &t->create_unit_set); break;
    case KW_RESEARCH_UNIT_SET: ReadNameSet(l, &t->research_unit_set); break;
    case KW_RESEARCH_WEAP1_SET: ReadNameSet(l, &t->research_weap1_set); break;
    case KW_RESEARCH_WEAP2_SET: ReadNameSet(l, &t->research_weap2_set); break;
    case KW_RESEARCH_WEAP3_SET: ReadNameSet(l, &t->research_weap3_set); break;
    case KW_CARGO: ReadInts(l, t->cargo, 2); break;
    case KW_LEVELING_DESTROY:
      if (l.Has("N")) {
        // Zero clears the bit instead of leaving it, so a later line can take back an earlier one.
        if (l.Int(0) != 0)
          t->flags |= kTemplateFlagLevelOnDestroy;
        else
          t->flags &= ~kTemplateFlagLevelOnDestroy;
      }
      break;
    case KW_STEP_FRAMES:
      // Takes any number of frames and appends them, so several lines add up.
      if (l.AllNumbers())
        for (int i = 0; i < l.Count(); ++i) t->AddStepFrame(l.Int(i));
      break;
    case KW_SPECIAL_BONUS:
      if (l.Has("SN")) {
        // Slot 0 is the infantry bonus and slot 1 the exterminator bonus; another name is reported
        // like a malformed line.
        if (strcasecmp(l.Str(0), "infantry") == 0)
          t->special_bonus[0] = l.Float(1);
        else if (strcasecmp(l.Str(0), "exterminator") == 0)
          t->special_bonus[1] = l.Float(1);
        else
          l.Bad();
      }
      break;
    case KW_BASE_TREE: ReadBaseTree(l, &t->tree); break;
    case KW_TINT:
      if (l.AllNumbers()) {
        // Three numbers make one tint and a remainder is ignored: 7 numbers give 2 tints, as long
        // as kTemplateTints allows that many.
        t->tree.tint_count = std::min(l.Count() / 3, kTemplateTints);
        // Packs the first number of each three highest: 255 128 0 becomes 0xFF8000.
        for (int i = 0; i < t->tree.tint_count; ++i)
          t->tree.tint[i] = static_cast<uint32_t>(l.Int(3 * i)) << 16 | static_cast<uint32_t>(l.Int(3 * i + 1)) << 8 |
                            static_cast<uint32_t>(l.Int(3 * i + 2));
      }
      break;
    case KW_WIND_MOVE:
      if (l.Has("N")) t->tree.sway = l.Float(0);
      break;
    case KW_WEAPONS:
      // The signature fixes the line at six names, which must cover the kTemplateWeapons slots
      // read below. A \"-\" stands for an empty slot and is stored as -1.
      if (l.Has("SSSSSS"))
        for (int i = 0; i < kTemplateWeapons; ++i)
          t->weapons[i] = std::strcmp(l.Str(i), "-") == 0 ? -1 : theWeaponEffectTable().Find(l.Str(i));
      break;
    case KW_CAMERA_ALTITUDE:
      if (l.Has("N")) t->camera_altitude = l.Float(0);
      break;
    case KW_CAMERA_DISTANCE:
      if (l.Has("N")) t->camera_distance = l.Float(0);
      break;
    case KW_CAMERA_ALTITUDE2:
      if (l.Has("N")) t->camera_altitude2 = l.Float(0);
      break;
    case KW_CAMERA_DISTANCE2:
      if (l.Has("N")) t->camera_distance2 = l.Float(0);
      break;
    case KW_MOUSEOVER_INFO:
      if (l.Has("S")) t->mouseover_info = l.Str(0);
      break;
    case KW_UPGRADE_INFO:
      // The file counts from 1 and the array from 0, so 3 goes to slot 2. A number outside 1 to 3
      // is ignored without a message.
      if (l.Has("NS") && l.Int(0) >= 1 && l.Int(0) <= 3) t->upgrade_info[l.Int(0) - 1] = l.Str(1);
      break;
    case KW_CAMERA_FX:
      if (l.AllStrings())
        for (int i = 0; i < l.Count(); ++i) t->camera_fx.Add(l.Str(i));
      break;
    default:
      // Accepted and without effect: noise, noise_sensibility, the other sound lists, move_type,
      // bullet, construction_anim, attack_type and set_ballistic_shot.
      break;
  }
}

// Animation i belongs to the i-th name of the line, so the order in the file gives the index. The
// list is emptied first, so a second state line replaces the first.
void ReadStates(UnitTemplate* t, const Line& l) {
  if (!l.AllStrings()) return;
  t->state_anims.clear();
  for (int i = 0; i < l.Count(); ++i) {
    // The line names the files without extension; they are looked up in load_dir, which
    // LoadTemplateFile sets before it reads any line.
    const std::string file = std::string(l.Str(i)) + ".ani";
    t->state_anims.push_back(theEngineServices().GetAnimation(t->load_dir.c_str(), file.c_str()));
  }
}

// The flag bits that follow from the class.
uint32_t ClassFlags(int kind, int type, uint32_t flags) {
  // Only the three class-derived bits are reset, so the others, such as the one of the
  // leveling_destroy line, survive a second parse.
  flags &= ~(kTemplateFlagGroupA | kTemplateFlagTubeNet | kTemplateFlagEnergyNode);
  if (OneOf(type, {58, 59, 66, 67, 68, 69, 70, 71, 72, 79})) flags |= kTemplateFlagGroupA;
  // For buildings the bits build up: type 68 has group A alone, type 58 group A and the energy
  // node, and type 54, which is in none of the lists, the energy node and the tube net.
  if (kind != TEMPLATE_BUILDING || OneOf(type, {67, 68, 70, 72})) return flags;
  if (OneOf(type, {58, 59, 60, 66, 69, 71, 79})) return flags | kTemplateFlagEnergyNode;
  return flags | kTemplateFlagEnergyNode | kTemplateFlagTubeNet;
}

// Marks the template so that GetUnitTemplate returns null from now on without parsing again, and
// returns false for the caller to pass on.
bool Fail(UnitTemplate* t) {
  t->load_state = TEMPLATE_FAILED;
  return false;
}

}  // namespace

uint32_t GetTemplateItemId(int typeId) {
  for (const ItemIdEntry& e : kItemIds)
    if (e.type == typeId) return e.item;
  return kDefaultItemId;
}

bool LoadTemplateFile(UnitTemplate* t, bool complete) {
  // Taken before load_state changes. Keyword lines are applied only on this first parse; a second
  // pass would add to the upgrades and name sets once more.
  const bool first = t->load_state == TEMPLATE_REGISTERED;
  const std::string path = t->def_dir + "\\def";
  DefFileParser parser;
  parser.UseTemplateGrammar();
  if (parser.Load(path.c_str()) != 0) {
    LogGeneral("Syntax error: %s %s\n", path.c_str(), parser.GetErrorText());
    return Fail(t);
  }
  if (parser.CheckStructure() != 0) {
    LogGeneral("Lexical error: %s\n", parser.GetErrorText());
    return Fail(t);
  }
  if (parser.GetBlockCount() != 1) {
    LogGeneral("Invalid block count: %d\n", parser.GetBlockCount());
    return Fail(t);
  }
  const DefBlock* block = parser.GetBlock(0);
  // The head reads name, \"of\", class; each token is tested before its text is used.
  const DefToken* head[3] = {block->Param(0), block->Param(1), block->Param(2)};
  if (!head[0] || !head[1] || std::strcmp(head[1]->Text(), "of") != 0 || !head[2]) {
    // Reports the place of the second token, or of the block keyword when there is none.
    const DefToken* at = head[1] ? head[1] : block->keyword;
    LogGeneral("%d:%d Missing 'of' keyword\n", at->line, at->col);
    return Fail(t);
  }
  // Only a warning: the template keeps its directory name, and that is the one lookups compare.
  if (strcasecmp(head[0]->Text(), t->name.c_str()) != 0)
    LogGeneral("ERROR: directory name and def file unit name doesn't match\n");
  const char* className = head[2]->Text();
  // Tested here so that no template loads with a class the object factory does not know;
  // CreateUnit later builds the object from this name.
  if (!IsObjectClassName(className)) {
    LogGeneral("%d:%d class '%s' not found\n", head[2]->line, head[2]->col, className);
    return Fail(t);
  }
  t->class_name = className;
  t->type_id = GetClassTypeByName(className);
  // The class-derived values come before the keyword lines, which may then set further flags on
  // top.
  t->flags = ClassFlags(t->kind, t->type_id, t->flags);
  t->move_type = GetDefaultMoveType(t->type_id);
  t->item_id = GetTemplateItemId(t->type_id);

  t->load_dir = t->def_dir;
  // A default that a night_sight line overrides. It must not be set again on the second parse,
  // where that line is no longer applied.
  if (first) t->night_sight = 0.8f;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    // Nested blocks are passed over; only plain keyword lines count.
    if (item->IsBlock()) continue;
    const Line line(item, path);
    // State animations wait until a complete template is wanted, so a first parse for the keywords
    // alone loads none.
    if (item->KeywordIndex() == KW_STATE) {
      if (complete) ReadStates(t, line);
    } else if (first) {
      ReadKeyword(t, item->KeywordIndex(), line);
    }
  }
  // Comes after the lines on purpose: whatever a unit_type line said, a template that is not a
  // unit is static.
  if (t->kind != TEMPLATE_UNIT) t->unit_type = UNIT_STATIC;
  // Only a first parse without the animations stops at the halfway state. One that asks for
  // complete at once reaches TEMPLATE_COMPLETE in a single pass.
  t->load_state = first && !complete ? TEMPLATE_KEYWORDS_READ : TEMPLATE_COMPLETE;

  t->projection = std::make_unique<UnitProjection>();
  t->projection->load(t->def_dir.c_str(), false);
  const UnitProjection& p = *t->projection;
  // The names shift here: the projection's width becomes the length and its depth the width.
  // Fractions are cut off, so 3.7 counts as 3.
  t->footprint.length = static_cast<int>(p.width);
  t->footprint.width = static_cast<int>(p.depth);
  t->footprint.height = static_cast<int>(p.height);
  t->footprint.size = static_cast<int>(p.extent);
  t->footprint.height_offset = t->footprint.height;
  // Measured on the untruncated projection and strictly: 12 is not yet large, 12.5 is.
  const bool large = p.width > 12 || p.depth > 12;
  // Type 78 blocks tiles whatever its size; otherwise it takes a large template that is not a
  // unit. The bit is cleared in all other cases, so a second parse gives the same answer.
  if (t->type_id == 78 || (t->kind != TEMPLATE_UNIT && large))
    t->flags |= kTemplateFlagBlocksTiles;
  else
    t->flags &= ~kTemplateFlagBlocksTiles;
  return true;
}
