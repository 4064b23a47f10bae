#pragma once
// The per-type record of every unit, building, scenery object, editor helper and technology. At
// start-up only the type directories are registered; a type's "def" file is read the first time
// somebody asks for the template by name, and nobody writes the record after that.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenario/ScriptCondition.h"
#include "services/StringList.h"
#include "services/UpgradeModifiers.h"
#include "units/UnitProjection.h"

class ConstAnim;
class Entity;
struct SoundRef;

// Template flag bits.
constexpr uint32_t kTemplateFlagIndirectFire = 0x02;
constexpr uint32_t kTemplateFlagRadarVisible = 0x04;
constexpr uint32_t kTemplateFlagGroupA = 0x08;  // the placement map reads it
constexpr uint32_t kTemplateFlagLevelOnDestroy = 0x10;
constexpr uint32_t kTemplateFlagTubeNet = 0x20;
constexpr uint32_t kTemplateFlagEnergyNode = 0x40;
constexpr uint32_t kTemplateFlagBlocksTiles = 0x80;  // tile_occupied counts only these

// Kinds, which are also the indices of the template lists.
enum TemplateKind {
  TEMPLATE_BUILDING = 0, TEMPLATE_UNIT = 1, TEMPLATE_OBJECT = 2, TEMPLATE_HELPER = 3, TEMPLATE_TECHNOLOGY = 4
};
// Load states; only complete and keywords-read templates are usable.
enum TemplateLoadState {
  TEMPLATE_COMPLETE = 0, TEMPLATE_KEYWORDS_READ = 1, TEMPLATE_FAILED = 2, TEMPLATE_REGISTERED = 3
};
// Unit classes (unit_type), in the order of their names in the files.
enum UnitClass {
  UNIT_LIGHT_GROUND = 0, UNIT_HEAVY_GROUND = 1, UNIT_AIR = 2, UNIT_WATER = 3, UNIT_DEEP_WATER = 4, UNIT_STATIC = 5
};

constexpr int kVoiceKinds = 15;
constexpr int kTemplateSoundSlots = 8;
constexpr int kTemplateMoveSounds = 4;
constexpr int kTemplateWorkSounds = 2;
constexpr int kTemplateTints = 8;
constexpr int kTemplateWeapons = 6;  // and attack values: one per target unit class
constexpr int kTreeFactors = 16;

// What making or researching a type costs: four amounts, a category and a time.
struct ProductionCost {
  int32_t amounts[4] = {};
  int32_t category = 0;
  uint32_t time = 0;
};

// A list of sound references with its count.
struct TemplateSounds {
  SoundRef* refs[kTemplateSoundSlots] = {};
  int count = 0;
};

// The look of a procedurally drawn tree.
struct TreeData {
  float tree_height = 0;
  float factor_a[kTreeFactors] = {};
  float factor_b[kTreeFactors] = {};
  float fin_width_x = 0, fin_width_z = 0, cap_centre_height = 0, cap_height = 0, segments = 0;
  float sway = 0;  // the wind value
  uint32_t tint[kTemplateTints] = {};  // 0x00RRGGBB
  int tint_count = 0;
  int textures[2] = {-1, -1};  // normal and snow
};

struct UnitTemplate {
  UnitTemplate();
  ~UnitTemplate();
  UnitTemplate(const UnitTemplate&) = delete;
  UnitTemplate& operator=(const UnitTemplate&) = delete;

  // A loaded template goes back to registered and gives up its type data: 0, or -1 (nothing
  // done) when it is not loaded.
  int Unload();
  // Frees the owned texts and lists of the type data and empties the upgrade modifiers.
  void ReleaseTypeData();
  void AddStepFrame(int frame);
  // Whether a step frame was passed going from *last to frame (the animation may have wrapped);
  // *last becomes frame.
  bool PassedStepFrame(int frame, int* last) const;
  void SetExplosionName(const char* text);
  void SetParentName(const char* text);
  void AddChildTemplate(UnitTemplate* child);
  // The seconds a creation record takes: unchanged in a single-player mission without a
  // speed-up, else divided by the speed-ups of the mission, the game speed option and the
  // multiplayer constants, at least 1 (0 stays 0).
  static uint32_t GetCreationTime(const ProductionCost& record);
  // The time and class (0 building, 1 unit, 4 research) of the template's own creation record.
  void SetCreationTime(uint32_t time, int category);
  // The default model; null while the state animations are not loaded.
  ConstAnim* FirstModel() const { return state_anims.empty() ? nullptr : state_anims.front(); }

  std::string name;        // the directory name in lower case: the key of every lookup
  std::string class_name;  // as the file names it
  std::string def_dir;     // data\units\<name> and the like
  int load_state = TEMPLATE_COMPLETE;  // a template made in code is complete
  int kind = 0;
  int type_id = 0;
  uint32_t item_id = 0;  // node in the technology tree
  uint32_t flags = 0;    // kTemplateFlag...
  int unit_type = 0;     // UnitClass
  int move_type = 0;     // 0 air .. 6 water, 10 static
  uint16_t sight[2] = {};  // sight and radar range
  float night_sight = 0;
  int32_t state_points = 100;
  float speed = 4.0f;
  float resource_consumption[2] = {};
  float camera_altitude = 0, camera_distance = 0, camera_altitude2 = 0, camera_distance2 = 0;
  ProductionCost create_unit, research_unit, research_upg1, research_upg2, research_upg3;
  int32_t attack_strength[kTemplateWeapons] = {};
  int32_t armor_base = 0;
  int32_t armor_thickness[4] = {100, 80, 60, 40};  // front, side, back, top
  int32_t explosion_strength[kTemplateWeapons] = {};
  int32_t explosion_range = 0;
  int32_t attack_splash[kTemplateWeapons] = {};
  int32_t cargo[2] = {};  // space offered as a carrier, space taken inside one
  std::string explosion;  // the object left when the entity is destroyed
  int32_t weapons[kTemplateWeapons];  // weapon effect indices, -1 none
  std::string info_id;
  std::string mouseover_info;
  std::string upgrade_info[3];
  float special_bonus[2] = {1.0f, 1.0f};  // against infantry, against the Exterminator
  StringList camera_fx;
  std::vector<int32_t> step_frames;
  ConditionChain create_cond, research_unitcond, research_upg1cond, research_upg2cond, research_upg3cond;
  // Newest name first.
  std::vector<std::string> create_unit_set, research_unit_set, research_weap1_set, research_weap2_set,
      research_weap3_set;
  std::string parent;  // class name of the building that makes this unit
  std::vector<ConstAnim*> state_anims;  // one per state; not owned
  std::string load_dir;
  int32_t movesnd_type = 0;  // 0 Infantry, 1 EngineMix, 2 StartEndMix
  std::vector<UnitTemplate*> children;  // what this building produces; not owned
  std::unique_ptr<UpgradeModifiers> upgrades;
  TreeData tree;
  int voice_lists[kVoiceKinds];  // per voice-message kind the unit voice list, -1 none
  TemplateSounds sound_selection, sound_hit, sound_death, sound_creation;
  SoundRef* sound_work[kTemplateWorkSounds] = {};
  SoundRef* sound_movement[kTemplateMoveSounds] = {};
  int32_t energy_acc = 0, energy_move = 0, energy_attack = 0;
  int32_t action_points[3] = {};  // per turn, per move, per attack
  int32_t noise[3] = {};  // no line sets them: standing, moving, attacking
  int32_t noise_sensibility = 0;
  int32_t attack_range[2] = {};       // minimum, maximum
  int32_t attack_inaccuracy[2] = {};  // probability, range
  int32_t repair_cost = 0, upgrade_cost = 0;
  UnitTemplate* next = nullptr;  // the next template of the same list
  std::unique_ptr<UnitProjection> projection;
  // Extents of the type in world units, derived from its footprint map when the template loads.
  struct Footprint {
    int length = 0;         // along the facing (the map's width)
    int width = 0;          // across the facing (the map's depth)
    int height = 0;         // model height
    int size = 0;           // model size value: the largest of the three
    int height_offset = 0;  // added to the ground height along a planned path
  } footprint;
};

// The six template lists by kind (the sixth is never filled), each newest registration first.
// The lists own their templates once ReleaseGameData or a reset frees them; Clear only forgets.
struct TemplateLists {
  static constexpr int kLists = 6;
  UnitTemplate* heads[kLists] = {};
  void Clear() {
    for (UnitTemplate*& h : heads) h = nullptr;
  }
  // Puts a template at the head of its list.
  void Push(int list, UnitTemplate* t);
  // Deletes every template of one list, logging each name when asked.
  void Delete(int list, bool log);
};
TemplateLists& theTemplateLists();

// The template of that name (ignoring case), loaded on first use; complete asks for the state
// animations too. Null when no template has the name or its file failed.
UnitTemplate* GetUnitTemplate(const char* name, bool complete);
// Registers the template directories below dir (sub-directories without a def file group
// others; "common" is skipped) at the head of list kind. Returns 0.
int LoadObjectDefinition(const char* dir, int kind, bool reset);
// Loads every template of one list without its animations.
void LoadTemplateList(int kind);
// Links each unit to the building that makes it, and the military structures to their factory.
void LinkTemplates();
// Unloads, logs and deletes every template of the six lists.
void FreeTemplates();
// A unit whose template has any attack value.
bool IsArmed(const Entity* entity);

// The unit voice lists, read by Prepare: per list a voice kind (0-14), its sound files and the
// names of the unit templates that speak with it. A template's voice_lists index the entries.
constexpr int kMaxUnitVoiceLists = 32;
struct UnitVoiceList {
  int kind = 0;
  StringList files;
  StringList units;
};
struct UnitVoiceLists {
  UnitVoiceList entries[kMaxUnitVoiceLists];
  int count = 0;
  // Empties every entry.
  void Clear();
};
UnitVoiceLists& theUnitVoiceLists();
