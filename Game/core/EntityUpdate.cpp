#include "core/EntityUpdate.h"

#include <algorithm>
#include <cstdint>

#include "ai/EAIController.h"
#include "ai/TAIUnitList.h"
#include "buildings/BuildingBase.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "render/ParticleServices.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/Screenshot.h"
#include "scenario/UnitTemplate.h"
#include "screens/EntityRendering.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {

constexpr int kTypeEconomyHQ = 62;
constexpr int kTypeRocket = 45;
constexpr int kTypeExplosion = 76;
constexpr int kCellsPerSide = 2048;

enum class Deleted { Other, Real, NotInList };

// Deletes one dead entity of the player's list being walked, with every clean-up a deletion needs.
Deleted DeleteEntity(Entity* e, PlayerRecord& list, int player) {
  LogGeneral("%s:%d: Deleting entity %8x\n", "EntityUpdate.cpp", __LINE__,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(e)));
  Entity* selected = theViewInput().SelectedEntity;
  if (selected && selected->props.attackable_list) selected->props.attackable_list->NullEntry(e);
  int type = e->TypeId();
  if (type == kTypeEconomyHQ) theGameServer().OnPlayerLost(e);
  if (e->help_tip) {
    theGuiManager().RemoveWindow(e->help_tip, 1);
    e->help_tip = nullptr;
  }
  theBulletList().RemoveTarget(e);
  PickResults& pick = thePickResults();
  if (pick.HoverEntity == e) pick.HoverEntity = nullptr;
  if (pick.TargetEntity == e) pick.TargetEntity = nullptr;
  // The hover remembers the last object too; a freed one would reach HideCommandMenu.
  if (pick.lastHovered == e) pick.lastHovered = nullptr;
  ViewInput& in = theViewInput();
  if (in.PopupEntity == e) in.PopupEntity = nullptr;
  if (in.helpTipEntity == e) in.helpTipEntity = nullptr;
  UnlinkFromSelection(e);
  ClearScreenBoxesOf(e);
  ClearPickAnchorsOf(e);
  // Out of the list being walked, not the owner's: an owner changed without moving the entity (or
  // one outside the table from a damaged save) would leave it linked here once freed.
  if (!list.UnlinkEntity(e)) {
    LogGeneral("%s:%d: entity %8x left the list of player %d during its deletion, not deleted\n",
               "EntityUpdate.cpp", __LINE__, static_cast<unsigned>(reinterpret_cast<uintptr_t>(e)), player);
    return Deleted::NotInList;
  }
  RemoveFromCarrierList(e);
  // Dying took a building out of its owner's nets; one that never died (dead in a saved game) or
  // that another player's net still holds goes here, before it is freed.
  ForgetBuildingInEconomies(e);
  Deleted result = Deleted::Other;
  if (type != kTypeExplosion && type != kTypeRocket) {
    theGameServer().CheckPlayerEliminated(e);
    result = Deleted::Real;
  }
  if (type != kTypeEconomyHQ) {
    OnEntityDeleted(e);
  } else {
    // The headquarters skips the general clean-up (it would report the loss again), but it must
    // not stay in the grid's cells to be drawn and picked, nor leak.
    if (theGrid) theGrid->remove_object(e);
    delete e;
  }
  return result;
}

bool HeldBack(const Entity* e) {
  if (!e->tmpl || e->tmpl->kind != 0) return false;
  int state = e->IsBuilding() ? static_cast<const BuildingBase*>(e)->state : 0;
  return state != 4 || e->props.work_state == 0;
}

void RestartAndPlace(Entity* e, float gameTime, bool holdBackBuildings) {
  EntityProps& p = e->props;
  if (!p.node_effects.empty()) {
    bool held = holdBackBuildings && HeldBack(e);
    if ((p.flags & kEntityFlagAnimLooped) && !held && (p.flags & (kEntityFlagRestartOnLoop | kEntityFlagRestartOnLoopB))) {
      p.flags &= ~kEntityFlagAnimLooped;
      StopEntityEmitters(e, false);
      StartEntityEmitters(e, gameTime);
    }
  }
  PlaceEntityEmitters(e);
}

}  // namespace

void UnlinkFromSelection(Entity* e) {
  for (Entity** link = &theViewInput().SelectedEntity; *link; link = &(*link)->next_selected)
    if (*link == e) {
      if (GuiSidebar* panel = theHud().objectPanel) panel->Show(false);
      *link = e->next_selected;
      e->next_selected = nullptr;
      return;
    }
}


void UpdateEntities(float gameTime) {
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* local = players.get(players.local_player);
  uint32_t localMask = local ? static_cast<uint32_t>(local->visibility_mask) : 0u;
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    for (Entity* e = rec.first_entity; e; e = e->next) {
      uint32_t frame = e->props.frame;
      if (theGameState != GS_NetworkSave) e->ProcessActions(gameTime);
      e->Update(gameTime);
      if (e->props.frame < frame) e->props.flags |= kEntityFlagAnimLooped;
      bool visible = IsDetectedBy(e, localMask);
      if (visible != ((e->props.flags & kEntityFlagLocallyVisible) != 0)) {
        if (visible)
          e->props.flags |= kEntityFlagLocallyVisible;
        else
          e->props.flags &= ~kEntityFlagLocallyVisible;
        e->SetNodeEffectsVisible(visible);
        if (visible) EventManager::OnObjectVisible(e);
      }
    }
    bool lostReal = false;
    // Every deletion changes the list: start again from its head.
    Entity* e = rec.first_entity;
    while (e) {
      if (e->props.is_dead == 0.0f) {
        e = e->next;
        continue;
      }
      Deleted d = DeleteEntity(e, rec, p);
      if (d == Deleted::NotInList) break;  // the list changed under the pass: leave it for the next frame
      if (d == Deleted::Real) lostReal = true;
      e = rec.first_entity;
    }
    Entity* sel = theViewInput().SelectedEntity;
    if (lostReal && sel && sel->IsUnit()) theGameStateStruct().refreshBits |= 1u;
  }
}

void UpdateEntityEmitters() {
  Grid* grid = theGrid;
  if (grid) {
    float gameTime = theFrameClock().gameTime;
    const Vec3& cam = theGameView().CameraPoint();
    int gx = 0, gy = 0;
    grid->world_to_grid_round(cam.x, cam.z, &gx, &gy);
    int cx = gx / 8, cy = gy / 8;
    int r = (grid->get_view_distance() + 4 * 64) / 64;
    // The square stays inside the 2048 x 2048 cells of the world.
    int x0 = std::max(cx - r, 0), x1 = std::min(cx + r + 1, kCellsPerSide);
    int y0 = std::max(cy - r, 0), y1 = std::min(cy + r + 1, kCellsPerSide);
    auto forEachObject = [&](auto f) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          GridCluster* c = grid->get_cluster_at(x / 8, y / 8);
          GridCell* cell = c ? c->cell(x % 8, y % 8) : nullptr;
          if (!cell) continue;
          for (Entity* e : cell->objects) f(e);
        }
    };
    forEachObject([](Entity* e) { e->props.flags &= ~kEntityFlagEmittersPlaced; });
    forEachObject([gameTime](Entity* e) {
      if (e->props.flags & kEntityFlagEmittersPlaced) return;
      RestartAndPlace(e, gameTime, true);
      e->props.flags |= kEntityFlagEmittersPlaced;
    });
    for (Entity* e : grid->moving_objects()) RestartAndPlace(e, gameTime, false);
  }
  MoveParticlesWithEmitters();
}

void CaptureFrameStep() {
  GameView& view = theGameView();
  if (view.recordMode != 2 && view.recordMode != 4) return;
  if (theGrid) theGrid->update_visible_set();
  RenderGameFrame();
  RenderGameFrame();
  SaveScreenshot(view.recorderFrame);
  ++view.recorderFrame;
}
