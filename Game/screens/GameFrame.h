#pragma once
// The pieces of the in-game frame that input code and tests reach.
#include <string>

#include "scenario/EventManager.h"

struct GuiRect;

class Entity;

// Adds the isle notice of that owner to the info lines unless it was the last one announced.
void AnnounceIsleOwner(int owner);
// The last component of an isle directory, capitalised; the whole text when it has no backslash.
std::string IsleNameForAnnouncement(const std::string& path);
// The network list's isle column: the last component with its first letter upper-cased, "???"
// when the path has no backslash.
std::string IsleNameForList(const std::string& path);
struct PlayerListLayout {
  int left, top, right, bottom;
};
// The network player list's panel: 17 lines wide, 2n + 3 lines tall, centred.
PlayerListLayout NetworkPlayerListBox(int screenW, int screenH, int lineHeight, int players);
// An air marker line end's alpha at that distance from the camera: 16 times the fog visibility
// (0 beyond the fog end).
int AirMarkerAlpha(float distance);
// The energy-net icon under the cursor: 0 none, 1 inside the range, 2 outside.
int EnergyRangeState();
void DrawBuildingSelectionBox(Entity* building);
// The texts the HUD shows at the top left, from the top: the key help, the mission's notice box,
// "Game paused" while paused, the game messages and the status messages. Each keeps its own place
// while nothing above reaches into it; otherwise it starts below the one above. The message lines
// end above the command bar. Sets the message lines' push and height and returns the rows of the
// notice box's top edge and of the pause text (-1 while not paused) for this frame.
struct TopLeftTexts {
  int noticeTop = EventManager::kMissionTextTop;
  int pausedTop = -1;
};
TopLeftTexts StackTopLeftTexts();
// Where the last frame drew the hover entity's tooltip (inclusive); false when it drew none.
bool LastHoverTooltipBox(GuiRect* box);
// The frame's briefing step (the briefing's update and the mission text, its box's top edge
// given) and its fade, which the frame draws over the interface.
void DrawBriefingStep(int missionTextTop = EventManager::kMissionTextTop);
void DrawBriefingFade();
