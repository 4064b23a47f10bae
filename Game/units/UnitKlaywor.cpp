/*
 * Drives a folded building about as a vehicle and puts the real building in its place on command.
 * inside_type, the type carried, is the state the rest hangs on: it chooses the model, the
 * building created, the names shown and the answer of NeedsEnergyNet, and it is saved with the
 * unit. OnCommand leads through CanTransform and Transform to CreateEntityInside, which makes the
 * building at the unit's own spot; other commands go to the base class.
 */
#include "units/UnitKlaywor.h"

#include <cstdio>
#include <cstring>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "buildings/EnergyNet.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "render/ConstAnim.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/DefBlock.h"
#include "services/GameConstants.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"

namespace {

constexpr int kTypeSmallAirport = 71;
constexpr int kCommandMove = 0x2000040, kCommandEmpty = 0x200003c, kCommandGetIn = 0x2000043;

// Type 0 is turned into the default, both on setting and on loading.
int Carried(int typeId) { return typeId == 0 ? UnitKlaywor::kDefaultInsideType : typeId; }

const char* TypeName(const UnitTemplate* t) { return theTextDatabase().GetText(t->info_id.c_str()); }

}  // namespace

void UnitKlaywor::SetEntityInside(int typeId) {
  inside_type = Carried(typeId);
  ConstAnim* model = tmpl ? tmpl->FirstModel() : nullptr;
  const UnitTemplate* carried = FindUnitTemplateByType(inside_type);
  if (model && carried) {
    // The variant showing the load: the base model's file in a folder named after the building.
    const std::string dir = tmpl->def_dir + "\\" + carried->name;
    // Without such a variant the base model is kept, so the unit is still drawn.
    if (ConstAnim* variant = ConstAnim::get_mission(dir.c_str(), model->name())) model = variant;
  }
  if (model) theEngineServices().SetEntityModel(this, model);
}

int UnitKlaywor::InitModel() {
  // Passes the type through its own setter to replace a 0 and to pick the model before the base
  // class initialises.
  SetEntityInside(inside_type);
  return TurretVehicle::InitModel();
}

Entity* UnitKlaywor::CreateEntityInside() {
  const UnitTemplate* carried = FindUnitTemplateByType(inside_type);
  if (!carried) return nullptr;
  LogGeneral(".... entity inside found = %s\n", carried->name.c_str());
  EntityCreateParams r;
  r.class_name = carried->name;
  r.owner = props.owner;
  r.x = props.x;
  r.y = props.y;
  r.height = -1;
  r.direction = props.direction;
  r.extra_value = props.upgrade;
  r.carrier = -1;
  r.default_word = kDefaultInsideType;
  r.last_byte = 255;
  Entity* building = theGameServer().CreateEntity(r);
  if (building && !props.event_name.empty()) building->props.SetEventName(props.event_name.c_str());
  // What a Klaywor carries arrives ready-made: it unfolds with its construction animation, needs no
  // creator, and takes the Klaywor away on its first construction frame.
  if (auto* carried = dynamic_cast<BuildingBase*>(building)) {
    // Set before StartConstruction so that the flag already holds when construction begins.
    carried->flags |= kBuildingReadyMade;
    carried->StartConstruction();
  }
  theEngineServices().PlaySoundAtEntity("build_03_klayvor.wav", nullptr, this);
  return building;
}

void UnitKlaywor::Transform() {
  LogGeneral("Transforming Klaywor (entity inside = 0x%08x)\n", static_cast<unsigned>(Carried(inside_type)));
  CreateEntityInside();
  // The selection must not go on pointing at a unit that is about to be replaced; the event is
  // raised while the pointer is still set.
  if (theViewInput().SelectedEntity == this) {
    EventManager::OnObjectDeselected(this);
    theViewInput().SelectedEntity = nullptr;
    if (theGrid) theGrid->hide_range_overlay();
  }
}

void UnitKlaywor::OnCommand(int command) {
  if (command != kCommandTransform) {
    UnitBase::OnCommand(command);
    return;
  }
  // The two Bind calls form a pair around the transformation, so the player's buffers are bound
  // again even when CanTransform refuses. The panel is hidden in both cases.
  BindSharedWorkBuffers();
  if (CanTransform()) Transform();
  BindPlayerWorkBuffers();
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
}

void UnitKlaywor::RegisterCommands() {
  // Cleared first so that registering again does not list the commands twice.
  ClearCommands();
  AddPrimaryCommand(kCommandMove);
  AddPrimaryCommand(kCommandEmpty);
  AddSecondaryCommand(kCommandGetIn);
  AddSecondaryCommand(kCommandTransform);
}

bool UnitKlaywor::NeedsEnergyNet() const {
  return inside_type == kDefaultInsideType || inside_type == kTypeSmallAirport;
}

bool UnitKlaywor::IsInEnergyNetRange(int x, int y) const {
  PlayerRecord* rec = thePlayerTable().get(props.owner);
  EnergyNet* net = rec && rec->economy ? rec->economy->GetEnergyNet() : nullptr;
  if (!net) return false;
  // Snaps the point down to multiples of 3: 10, 14 is tested as 9, 12. The range asked for is 8
  // short of the maximum rail length.
  return net->IsInSupplyRange(x / 3 * 3, y / 3 * 3, EAI_EnergyNet_MaxRailLength - 8);
}

bool UnitKlaywor::GetTooltipText(std::string* text) {
  // Cleared before the checks, so a false result leaves the text empty.
  text->clear();
  if (!tmpl || tmpl->info_id.empty() || !theTextDatabase().HasKey(tmpl->info_id.c_str())) return false;
  *text = TypeName(tmpl);
  if (const UnitTemplate* carried = FindUnitTemplateByType(inside_type)) *text += "\n(" + std::string(TypeName(carried)) + ")";
  if (!tmpl->mouseover_info.empty() && !theGameOptions().mover)
    *text += "\n" + std::string(theTextDatabase().GetText(tmpl->mouseover_info.c_str()));
  return true;
}

void UnitKlaywor::UpdateInfoPanel() {
  auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel);
  if (!panel || panel->owner != this) return;
  // The base class goes first, because slot 0 is then overwritten with the unit's name and, in
  // brackets, what it carries.
  UnitBase::UpdateInfoPanel();
  if (!tmpl || tmpl->info_id.empty()) return;
  std::string name = TypeName(tmpl);
  if (const UnitTemplate* carried = FindUnitTemplateByType(inside_type))
    name = std::string(TypeName(tmpl)) + " (" + TypeName(carried) + ")";
  panel->SetInfoText(0, name.c_str());
}

void UnitKlaywor::Save(std::string* text) {
  if (!text) return;
  UnitBase::Save(text);
  StrAppendFormat(text, "\t%s 0x%08x;\n", "entity_inside", static_cast<unsigned>(inside_type));
}

void UnitKlaywor::LoadCommand(const DefCommand* command) {
  if (command && std::strcmp(command->Name(), "entity_inside") == 0) {
    const DefToken* v = command->Param(0);
    // Only the type is stored; the model follows when InitModel runs. A line without a number
    // keeps the current type and is not passed on to the base class.
    if (v && v->IsNumber()) inside_type = Carried(static_cast<int>(v->Int()));
    return;
  }
  UnitBase::LoadCommand(command);
}

void RegisterKlaywor() {
  RegisterObjectClass("UnitKlaywor", []() -> Entity* { return new UnitKlaywor(); });
}
