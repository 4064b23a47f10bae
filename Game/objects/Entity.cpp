#include "objects/Entity.h"

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "render/AnimPose.h"
#include "scenario/UnitTemplate.h"
#include "screens/EntityRendering.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"
#include "services/StrDup.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr int kTypeExplosion = 76;
}  // namespace

EntityProps::EntityProps() : service_energy(Max_MaitenancePerTurn) {}

EntityProps::~EntityProps() {
  if (pose) {
    pose->free();
    delete pose;
  }
}

namespace {

// A quote or a line break would end the quoted string of a saved block early and let the rest of
// the text stand as keyword lines of its own.
void SetCleanText(std::string* field, const char* text) {
  field->clear();
  for (const char* c = text; c && *c && field->size() < EntityProps::kMaxNameLength; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (u == '"' || u < 0x20 || u == 0x7F) continue;
    field->push_back(*c);
  }
}

}  // namespace

void EntityProps::SetName(const char* text) { SetCleanText(&name, text); }
void EntityProps::SetEventName(const char* text) { SetCleanText(&event_name, text); }
void EntityProps::SetAiScript(const char* text) { SetCleanText(&ai_script, text); }

Entity::Entity() {
  props.attackable_list = std::make_unique<TAIUnitList>();
  props.seen_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  props.heard_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  props.exposure_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  props.transporter_list = std::make_unique<TAIUnitList>();
  props.flags |= kEntityFlagLocallyVisible | kEntityFlagThreat | kEntityFlagTurnsToFire | kEntityFlagAnimates;
  props.flags &= ~(kEntityFlagStopAnimAtCycleEnd | kEntityFlagAttackable | kEntityFlagRestartOnLoop |
                   kEntityFlagRestartOnLoopB);
  SetSelectable(false);
  props.alive = 1;
  props.sight_half_angle = kPi / 3.0f;
  props.sight_cos = 0.5f;
}

Entity::~Entity() {
  // A freed entity must not stay findable by its id.
  theGameServer().ForgetEntity(this);
  DestroyEntityRenderer(this);
  LeaveAIGroups();
  // A beam fixed to a node of this entity would read it after it is gone.
  if (theGrid) theGrid->pin_rays_of(this);
  // The core unlinks an entity from the selection before deleting it; a head still pointing here
  // would be left dangling.
  if (theViewInput().SelectedEntity == this) theViewInput().SelectedEntity = nullptr;
  // The loop list holds raw pointers; the deletions that skip the clean-up (the economy
  // headquarters, mission unload) must not leave one behind either.
  theSoundManager().RemoveEntityLoop(this);
  if (help_tip) {
    theGuiManager().RemoveWindow(help_tip, 1);
    help_tip = nullptr;
  }
}

uint32_t TakeEntityId(int player, uint32_t handed) {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec) return kNoEntityId;
  if (handed == kNoEntityId) return MakeEntityId(player, static_cast<uint32_t>(rec->next_entity_id++));
  // Later ids of the player must not repeat a kept one.
  const int low = static_cast<int>(handed & 0x0FFFFFFFu);
  if (PlayerOfEntityId(handed) == player && low >= rec->next_entity_id) rec->next_entity_id = low + 1;
  return handed;
}

int Entity::Update(float now) {
  DestructionProgress progress;
  UpdateDestruction(now, &progress);
  if (ConstAnim* model = tmpl ? tmpl->FirstModel() : nullptr) {
    EngineServices& services = theEngineServices();
    services.SetEntityModel(this, model);
    services.SetEntityFrame(this, 0);
  }
  if (sending_out && SendAllOutStep()) sending_out = 0;
  return -1;
}

void Entity::OnNameEdited(const char* text) {
  props.SetName(text);
  theHud().refreshRequest = true;
  GameServer& server = theGameServer();
  if (server.NetworkGameActive) server.ChangeEntityString(props.id, 0, props.name.c_str());
}

bool Entity::CanTurnOnOff() { return true; }
void Entity::DoWork(float) {}
int Entity::ReservedOperation() { return 0; }

int Entity::TypeId() const { return tmpl ? tmpl->type_id : 0; }

bool Entity::IsBlocking() const {
  if (!tmpl) return false;
  if (tmpl->kind == 0 || tmpl->kind == 1) return true;
  // A marker is never taken away: as an obstacle its footprint would hold the unit it hangs over
  // in its own cell for the rest of the game.
  return tmpl->kind == 2 && tmpl->type_id != kTypeExplosion && !IsMarker();
}

bool Entity::IsMarker() const { return tmpl && StrCmpNoCase(tmpl->name.c_str(), kMarkerTemplate) == 0; }

