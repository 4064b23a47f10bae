#pragma once
// STUB: the per-type record, reduced to the fields the core and the terrain grid read; the scenario
// subsystem replaces it with the template filled from the definition files.
#include <cstdint>
#include <string>
#include <vector>

class UnitProjection;
class ConstAnim;

constexpr int kVoiceKinds = 16;

struct UnitTemplate {
  UnitTemplate() {
    for (int& v : voice_lists) v = -1;
  }
  const char* name = "";
  int type_id = 0;
  uint32_t item_id = 0;    // node in the technology tree
  int class_value = 0;     // 0 building, 1 unit, 2 other object; bit 4: ignored by tile_has_object
  int unit_type = 0;       // 2: air unit
  int move_type = 10;      // 0 air .. 6 water, 10 static
  bool occupies = false;   // the occupancy flag (tile_occupied counts only these)
  // Extents of the type in world units, derived from its footprint map when the template loads.
  struct Footprint {
    int length = 0;         // along the facing (the map's width)
    int width = 0;          // across the facing (the map's depth)
    int height = 0;         // model height
    int size = 0;           // model size value: the largest of the three
    int height_offset = 0;  // added to the ground height along a planned path
  } footprint;
  const UnitProjection* projection = nullptr;
  int model_radius = 0;  // world units, from the template's model record
  ConstAnim* model = nullptr;   // the animated model; null: none
  int size = 0;                 // the move marker's size value
  uint32_t flags = 0;           // bit 3: moving objects block the placement
  uint32_t costs[4] = {};       // compared with resource amounts 6, 5, 3 and 4
  int voice_lists[kVoiceKinds];  // per voice-message kind the unit voice list, -1 none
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
