// The screen-edge unit lists: each frame every own unit near the view but off the screen goes to
// the list of the edge it lies beyond.
#include <algorithm>

#include "core/PlayerTable.h"
#include "editor/MapEditor.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiTextPopup.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "render/CrTransform.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/ScreenServices.h"
#include "screens/SmallRoutines.h"
#include "screens/ViewInput.h"
#include "services/Plane.h"

namespace {

// Units of these types get no icon at the edges.
constexpr int kTypeUnitCreator = 10, kTypeUnitRocket = 45, kTypeUnitScrap = 46;

}  // namespace

float EdgeListRange2() { return theGameOptions().unitIconDistance2; }
// Sets the distance and its square together. The lists compare squared distances, so changing one
// without the other would have no effect on them.
void SetUnitIconDistance(float distance) {
  theGameOptions().unitIconDistance = distance;
  theGameOptions().unitIconDistance2 = distance * distance;
}

void UpdateScreenEdgeLists() {
  if (theMapEditorActive) return;
  HudWindows& hud = theHud();
  GuiManager& gui = theGuiManager();
  // The lists are rebuilt from nothing each frame, so no unit stays in one after it comes into
  // view.
  for (GuiEdgeList* list : hud.edgeLists)
    if (list) {
      gui.SendToBack(list);
      list->Clear();
    }

  Vec3 corner, span1, span2, up, right, forward;
  crGetViewPlane(&corner, &span1, &span2);
  crGetCameraAxes(&up, &right, &forward);
  // The middle of the view plane, seen from above; distances are measured from here and not from
  // the camera.
  const float cx = corner.x + span1.x / 2 - span2.x / 2, cz = corner.z + span1.z / 2 - span2.z / 2;
  // The top and bottom planes of the last camera update, the ones that decided what is on screen.
  const Plane& topPlane = Frustum[4];
  const Plane& bottomPlane = Frustum[5];

  PlayerTable& players = thePlayerTable();
  const PlayerRecord* local = players.get(players.local_player);
  const float range2 = EdgeListRange2();
  for (Entity* e = local ? local->first_entity : nullptr; e; e = e->next) {
    if (!e->tmpl || e->tmpl->kind != TEMPLATE_UNIT) continue;
    if (e->props.flags & kEntityFlagHighlight) continue;  // drawn this frame
    if (e->props.transp_id != -1) continue;
    const int type = e->TypeId();
    if (type == kTypeUnitCreator || type == kTypeUnitRocket || type == kTypeUnitScrap) continue;
    // The entity's y is the world's z; its height is the world's y.
    const float dx = static_cast<float>(e->props.x) - cx, dz = static_cast<float>(e->props.y) - cz;
    const float d2 = dx * dx + dz * dz;
    if (d2 >= range2) continue;
    // Positive to the left of the view direction. Looking along +z, a unit at dx = -100 has side
    // 100, and across becomes 344; the clamp keeps it within 0 to 888.
    const float side = forward.x * dz - forward.z * dx;
    const int across = std::clamp(static_cast<int>(444.0f - side), 0, 888);
    const int depth = static_cast<int>(forward.x * dx + forward.z * dz);
    const float size = e->tmpl->projection ? static_cast<float>(e->tmpl->projection->extent) : 0.0f;
    const Vec3 p{static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
    GuiEdgeList* list = nullptr;
    int value = depth;
    // Bottom and top are tested before the sides, so a unit beyond a corner goes to one of these
    // two. It must lie outside the plane by more than its own size; the rest go left or right.
    if (-bottomPlane.NormalizedDistance(&p) > size) {
      list = hud.edgeLists[GuiEdgeList::kBottom];
      value = across;
    } else if (-topPlane.NormalizedDistance(&p) > size) {
      list = hud.edgeLists[GuiEdgeList::kTop];
      value = across;
    } else {
      list = hud.edgeLists[side > 0 ? GuiEdgeList::kLeft : GuiEdgeList::kRight];
    }
    if (list) list->AddObject(e, value, d2);
  }
  static constexpr int kLayoutOrder[4] = {GuiEdgeList::kBottom, GuiEdgeList::kLeft, GuiEdgeList::kRight,
                                          GuiEdgeList::kTop};
  for (int edge : kLayoutOrder)
    if (hud.edgeLists[edge]) hud.edgeLists[edge]->Layout();
  // The icons lie behind the HUD windows, the help windows and the popups.
  const Entity* tipOwner = theViewInput().helpTipEntity;
  GuiWidget* front[] = {hud.objectPanel, hud.quickIconBar, hud.notifyBar, KeyHelpPopup(),
                        tipOwner ? tipOwner->help_tip : nullptr};
  // Each window raised goes above the one before it, so the order of the array is the order of the
  // layers, with the popups on top of them.
  for (GuiWidget* w : front)
    if (w && gui.HasWindow(w)) gui.BringToFront(w);
  gui.BringPopupsToFront();
}
