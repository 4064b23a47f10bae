// The factories' production step, the supply slowdown and the production queue of a building.
#include "buildings/BuildingBase.h"

#include "scenario/UnitTemplate.h"

// STUB: the production of the buildings subsystem replaces these least forms.
float BuildingBase::GetWorkRate() { return props.work_state ? 1.0f : 0.0f; }
void BuildingBase::ProductionStep(float now) { (void)now; }
void BuildingBase::OnProductionClick(int command, int listType, unsigned index) {
  (void)command;
  (void)listType;
  (void)index;
}
void BuildingBase::FillQueueList(SidebarPage* page, bool research) {
  (void)page;
  (void)research;
}
float BuildingBase::GetProductionProgress(bool research, float* time) const {
  (void)research;
  if (props.creations.empty() || !props.creations.front().tmpl) return 0.0f;
  const unsigned t = UnitTemplate::GetCreationTime(props.creations.front().tmpl->create_unit);
  if (time) *time = static_cast<float>(t);
  return GetProductionProgress(t);
}
// The creation time spent on the head of the queue (booked in creation_resources) over the item's
// time, 0 for an item time of 0.
float BuildingBase::GetProductionProgress(unsigned itemTime) const {
  return itemTime == 0 ? 0.0f : props.creation_resources[6] / static_cast<float>(itemTime);
}
void BuildingBase::SetDefaultCreationTarget() {}
