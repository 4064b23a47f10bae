#pragma once
// STUB: the per-type record, reduced to the fields the core and the terrain grid read; the scenario
// subsystem replaces it with the template filled from the definition files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "units/UnitProjection.h"

class ConstAnim;

// Template flag bits.
constexpr uint32_t kTemplateFlagIndirectFire = 0x02;
constexpr uint32_t kTemplateFlagRadarVisible = 0x04;
constexpr uint32_t kTemplateFlagGroupA = 0x08;  // the placement map reads it
constexpr uint32_t kTemplateFlagLevelOnDestroy = 0x10;
constexpr uint32_t kTemplateFlagTubeNet = 0x20;
constexpr uint32_t kTemplateFlagEnergyNode = 0x40;
constexpr uint32_t kTemplateFlagBlocksTiles = 0x80;  // tile_occupied counts only these

constexpr int kVoiceKinds = 15;

// What making or researching a type costs: four amounts, a category and a time.
struct ProductionCost {
  int32_t amounts[4] = {};
  int32_t category = 0;
  uint32_t time = 0;
};

struct UnitTemplate {
  UnitTemplate() {
    for (int& v : voice_lists) v = -1;
  }
  std::string name;
  int kind = 0;  // 0 building, 1 unit, 2 object, 3 editor helper, 4 technology
  int type_id = 0;
  uint32_t item_id = 0;    // node in the technology tree
  uint32_t flags = 0;      // kTemplateFlag...
  int unit_type = 0;       // 2: air unit
  int move_type = 10;      // 0 air .. 6 water, 10 static
  ProductionCost create_unit;
  std::vector<ConstAnim*> state_anims;  // one per state; the first is the default model
  int voice_lists[kVoiceKinds];  // per voice-message kind the unit voice list, -1 none
  std::unique_ptr<UnitProjection> projection;
  // Extents of the type in world units, derived from its footprint map when the template loads.
  struct Footprint {
    int length = 0;         // along the facing (the map's width)
    int width = 0;          // across the facing (the map's depth)
    int height = 0;         // model height
    int size = 0;           // model size value: the largest of the three
    int height_offset = 0;  // added to the ground height along a planned path
  } footprint;

  // The default model; null while the state animations are not loaded.
  ConstAnim* FirstModel() const { return state_anims.empty() ? nullptr : state_anims.front(); }
};

// The template loader's six template lists, searched in order.
struct TemplateLists {
  static constexpr int kLists = 6;
  std::vector<UnitTemplate*> lists[kLists];  // not owned
  void Clear() {
    for (auto& l : lists) l.clear();
  }
};
TemplateLists& theTemplateLists();

// STUB: finds a loaded template by name (ignoring case); the scenario subsystem loads its
// definition on first use. flag 1 completes a template whose model is still missing.
UnitTemplate* GetUnitTemplate(const char* name, int flag);

// The unit voice lists: up to 32 lists of sound file names, read by Prepare.
constexpr int kMaxUnitVoiceLists = 32;
std::vector<std::vector<std::string>>& theUnitVoiceLists();
