/*
 * Creates, empties and queries the per-type record. Unload and the destructor share
 * ReleaseTypeData, which drops the texts, the lists and the upgrade modifiers but leaves the name,
 * kind and plain numbers in place. The step-frame and armed tests only read the record, so
 * entities of one type can share it.
 */
#include "scenario/UnitTemplate.h"

#include "objects/Entity.h"

UnitTemplate::UnitTemplate() : upgrades(std::make_unique<UpgradeModifiers>()) {
  for (int32_t& w : weapons) w = -1;
  for (int& v : voice_lists) v = -1;
  flags &= ~kTemplateFlagRadarVisible;
}

UnitTemplate::~UnitTemplate() {
  if (projection) projection->release();
  ReleaseTypeData();
}

void UnitTemplate::ReleaseTypeData() {
  info_id.clear();
  mouseover_info.clear();
  for (std::string& s : upgrade_info) s.clear();
  explosion.clear();
  parent.clear();
  load_dir.clear();
  camera_fx.Clear();
  step_frames.clear();
  for (ConditionChain* c : {&create_cond, &research_unitcond, &research_upg1cond, &research_upg2cond, &research_upg3cond})
    c->clear();
  for (auto* s : {&create_unit_set, &research_unit_set, &research_weap1_set, &research_weap2_set, &research_weap3_set})
    s->clear();
  state_anims.clear();
  children.clear();
  for (TemplateSounds* s : {&sound_selection, &sound_hit, &sound_death, &sound_creation}) *s = TemplateSounds();
  tree.tint_count = 0;
  // A fresh object rather than null, so upgrades stays usable after an unload, as the constructor
  // left it.
  upgrades = std::make_unique<UpgradeModifiers>();
}

int UnitTemplate::Unload() {
  if (load_state != TEMPLATE_COMPLETE && load_state != TEMPLATE_KEYWORDS_READ) return -1;
  ReleaseTypeData();
  load_state = TEMPLATE_REGISTERED;
  return 0;
}

void UnitTemplate::AddStepFrame(int frame) { step_frames.push_back(frame); }

// The start is excluded and the end included, so successive calls count a step frame once. With
// steps 2 and 10, going from 8 to 3 is a wrap and 10 > 8 answers true; from 4 to 9 passes neither,
// and an unmoved frame passes nothing.
bool UnitTemplate::PassedStepFrame(int frame, int* last) const {
  const int from = *last;
  *last = frame;
  for (int c : step_frames) {
    if (frame >= from) {
      if (from < c && c <= frame) return true;
    } else if (c > from || c <= frame) {  // wrapped round
      return true;
    }
  }
  return false;
}

void UnitTemplate::SetExplosionName(const char* text) { explosion = text ? text : ""; }

void UnitTemplate::SetParentName(const char* text) { parent = text ? text : ""; }

void UnitTemplate::AddChildTemplate(UnitTemplate* child) { children.push_back(child); }

bool IsArmed(const Entity* entity) {
  const UnitTemplate* t = entity ? entity->tmpl : nullptr;
  if (!t || t->kind != TEMPLATE_UNIT) return false;
  for (int32_t a : t->attack_strength)
    if (a != 0) return true;
  return false;
}
