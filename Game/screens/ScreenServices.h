#pragma once
// Screens of the game states, start-up screens and layouts, and the in-game view steps the frame
// driver calls.
#include <cstdint>
#include <string>

class Entity;

// 0 on success.
int GraphInit();
void InitMainMenu();
void ShowMainMenu();
void BuildMainMenuHidden();
void LoadStartupLogos();
// progress: a fraction 0..1.
void ShowPrecachingScreen(float progress);

void DrawMenuBackground();
void RestartMenuBackground();
void UpdateSoundListener();
// One step of the cutscene video; its end lets the campaign script go on.
void DrawCutsceneScreen();
// The GUI skin "data\layout\skins\<name>".
void ApplySkin(const char* name);
// The skin directory stored among the game options; empty when none is stored.
std::string StoredSkinDirectory();
// Closes the game's object help window when one is open.
void HideObjectHelpWindow();
// Redraws the user paths' display after units left their orders.
void RefreshPathDisplay();
void DrawStatisticsScreen();
void DrawConnectingScreen();
void DrawLoadingMissionScreen();
void DrawWaitingForPlayersScreen();
void DrawLobbyConnectScreen();
void DrawCreditsScreen();
void RenderGameFrame();
void ClearScreenBoxes();
// A drawn object's box on the screen (at most 256 a frame).
struct ScreenBox {
  int16_t x = 0, y = 0, width = 0, height = 0;
  uint8_t hidden = 0;
  Entity* object = nullptr;
};
// Null beyond the boxes of this frame.
const ScreenBox* GetScreenBox(int index);
int GetScreenBoxCount();
// The view's object pass adds the boxes as it draws.
void AddScreenBox(const ScreenBox& box);
void ClearPickAnchors();
int GetPickAnchorCount();
// A pick anchor the view set over an object this frame: its screen position and the object.
struct PickAnchor {
  int16_t x = 0, y = 0;
  Entity* entity = nullptr;
};
bool GetPickAnchor(int index, PickAnchor* out);
void AddPickAnchor(int x, int y, Entity* entity);
// Forget a deleted entity in every pick anchor and screen box.
void ClearPickAnchorsOf(const Entity* entity);
void ClearScreenBoxesOf(const Entity* entity);

void CameraRecorderStep();
// Aims the camera at the unit; follow keeps it on the unit.
void CenterCameraOnUnit(Entity* unit, int follow);
void CameraController(float realDelta);
bool CameraFXIsActive();
// The four screen-edge icon lists of the HUD, once per in-game frame after the computer players
// (ScreenEdgeLists.cpp).
void UpdateScreenEdgeLists();
// The squared distance from the view within which off-screen units get edge icons; the icons fade
// over it.
float EdgeListRange2();
void SetUnitIconDistance(float distance);
void UserPathStep(float camX, float camY, float camZ);
// Opens the in-game menu window, or closes it when it is open.
void ToggleGameMenu();
// Deletes the in-game menu window when it exists but is not open, and forgets it.
void DeleteClosedGameMenu();
