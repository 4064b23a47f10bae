#pragma once
// Building a playable mission from its directory (or a saved game's), and tearing it down again.

// The mission of the current scenario (or the scenario named as the mission when none is
// selected); saveDir is the folder of a loaded game, or null. Always 0: a missing or broken file
// is logged and skipped (the starts check first that the mission has its world: MissingMissionFiles).
int LoadMission(const char* missionName, const char* saveDir);
// Frees everything a mission owns; the scenario and the campaign position stay.
int UnloadMission(bool removeWindows);
int UnloadMissionAll();
// The resource part of UnloadMission: editor, emitters, mission textures and templates.
void ReleaseMissionResources();
// The mission is won (8) or lost (9).
void MissionEnd(int state);
// The frame driver's end screen is done: back to the campaign script or the main menu.
void MissionEndHandOver(int state);
// Frees the user-path orders; with showStatistics the statistics screen follows.
void EndMissionSession(bool showStatistics);
// Deletes the local player's user paths, the orders that follow them and the view's pending
// orders, and resets the path tool: they name the mission's units (a mission is dropped, the
// program ends).
void DropUserPathsAndOrders();

// The mission directory: "data\scenarios\<scenario or mission>\<mission>".
void MissionDirectoryOf(const char* scenario, const char* mission, char* out, int size);
// Sets up the four message-line instances for a mission at that screen height.
void ConfigureMissionMessageLines(int screenHeight);
// The get-in pass after the player files: every unit whose "transp_id" names a carrier enters it
// (GoInside refuses what would put a unit in two carriers or in one it holds).
void PutCarriedUnitsInside();
// The carried-over units of every player after the player files: timers, sight, isle flags,
// experience shares, average levels and upgrades.
void SettleMissionEntities(float gameTime);
