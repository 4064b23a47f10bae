#pragma once
// Screens of the game states, start-up screens and layouts, and the in-game view steps the frame
// driver calls.
#include <cstdint>
#include <string>

#include "services/Vec3.h"

class Entity;

// 0 on success.
int GraphInit();
void InitMainMenu();
void ShowMainMenu();
void LoadStartupLogos();
// progress: a fraction 0..1.
void ShowPrecachingScreen(float progress);

void DrawMenuBackground();
void RestartMenuBackground();
// The camera's ground point and horizontal view direction to the sound manager.
void UpdateSoundListener();
// One step of the cutscene video; its end lets the campaign script go on.
void DrawCutsceneScreen();
// The GUI skin "data\layout\skins\<name>".
void ApplySkin(const char* name);
// The skin directory stored among the game options; empty when none is stored.
std::string StoredSkinDirectory();
// Closes the game's object help window when one is open.
void HideObjectHelpWindow();
// Marks the local player's units that follow a user path (their labels show it) and unmarks the
// others.
void MarkUnitsInGroupOrders();
// The user path overlay's texture slots, as the mission loads them: a point on a building, a point
// on open ground, the dashes between points and the return mark.
void SetUserPathTextures(int point, int freePoint, int dash, int returnMark);
void DrawStatisticsScreen();
void DrawConnectingScreen();
void DrawLoadingMissionScreen();
// The loading screen of a mission being loaded, with its bar.
void DrawLoadingScreen();
// Sets the loading bar and its caption (null keeps the caption) and draws the loading screen.
void SetLoadingProgress(float value, const char* captionKey);
void DrawWaitingForPlayersScreen();
void DrawLobbyConnectScreen();
void DrawCreditsScreen();
// One in-game frame: 1 when presented, 0 when the frame could not begin.
int RenderGameFrame();
// The pause of a frame that could not begin; tests replace it (null: the real sleep).
using FrameSleepFn = void (*)(int milliseconds);
void SetFrameSleep(FrameSleepFn sleep);
// The owner of the isle last announced; a mission load forgets it (-1).
void ResetIsleAnnouncement();

void ClearScreenBoxes();
// Every pointer of the view into the mission's entities (the selection, the popup's and help tip's
// entity, the cursor's picks, the pick anchors and screen boxes, the camera effect's pair) is
// forgotten: the mission ends and its entities go.
void ForgetMissionEntities();
// A screen rectangle of this frame: an entity's bar area (kind 0) or a tooltip icon (kinds 1-12).
struct ScreenBox {
  int16_t x = 0, y = 0, width = 0, height = 0;
  uint32_t kind = 0;
  Entity* object = nullptr;
};
constexpr int kScreenBoxes = 256;
// Null for an index beyond the boxes of this frame.
const ScreenBox* GetScreenBox(int index);
int GetScreenBoxCount();
// The new entry, or null when the table is full.
ScreenBox* AddScreenBox(const ScreenBox& box);
ScreenBox* AddScreenBox(int x, int y, int width, int height, uint32_t kind, Entity* entity);
void ClearPickAnchors();
// The entries written this frame, at most 256.
int GetPickAnchorCount();
// An entity's middle on the screen and the squared screen distance to its top.
struct PickAnchor {
  int16_t x = 0, y = 0;
  uint16_t squaredRadius = 0;
  Entity* entity = nullptr;
};
constexpr int kPickAnchors = 256;
// False for a negative index or an empty ring; an index of 256 or more gives entry 0.
bool GetPickAnchor(int index, PickAnchor* out);
// A ring: after entry 255 the write index wraps to 0.
void AddPickAnchor(int x, int y, Entity* entity, int squaredRadius = 0);
// Takes the world camera's view and projection for the overlays (the frame does it before its 2D
// block, where both are plain).
void CaptureOverlayProjection();
// A world point through the captured camera to screen pixels and depth; false behind the camera.
bool ProjectToScreen(const Vec3& p, float* sx, float* sy, float* depth);
// The overlay of an entity in view, inside the frame's 2D block: its pick anchor and bar box, its
// name when labels are on, its bars from the "unitbar" sheet and its icons from "buildbar".
void DrawEntityOverlay(Entity* entity);
// A piece of the bar sheet into the open indexed batch: the texels (sx, sy) .. (sx + width,
// sy + height) on the screen at (x + sx, y + sy); *indexBase grows by the 4 vertices written.
void DrawBarPiece(int x, int y, int sx, int sy, int width, int height, uint32_t colour, int* indexBase);
// An icon of the bound sheet (a quarter cell at u, v) of size pixels at (x, y): colour1 for state 1,
// else colour2; a screen box of the kind unless 13. The advance to the next icon, 0 for state 0.
int DrawIconQuad(int state, uint32_t colour1, uint32_t colour2, int x, int y, int size, float u, float v, int kind);
// Forget a deleted entity in every pick anchor and screen box.
void ClearPickAnchorsOf(const Entity* entity);
void ClearScreenBoxesOf(const Entity* entity);

// The camera recording's frame step (off unless a mode is set).
void UpdateCameraRecording();
// Aims the camera at the unit; follow frames it from the template's camera height.
void CenterCameraOnUnit(Entity* unit, int follow);
void CameraController(float realDelta);
// The four screen-edge icon lists of the HUD, once per in-game frame after the computer players
// (ScreenEdgeLists.cpp).
void UpdateScreenEdgeLists();
// The squared distance from the view within which off-screen units get edge icons; the icons fade
// over it.
float EdgeListRange2();
void SetUnitIconDistance(float distance);
// The network save on the screen: the turn timer stands still while every machine writes (its
// seconds are kept at the start and run on at the end), the wait box of the save key goes, and a
// cancelled save says so in a box of its own.
void KeepTurnTimerSeconds();
void RestartKeptTurnTimer();
void CloseNetSaveWindow();
void ShowNetSaveCancelled();
// The in-game menu: the game pauses (single play), the HUD hides and the main menu opens over the
// mission (state 1); closing it returns to the mission as it was.
void OpenInGameMenu();
void CloseInGameMenu();
// The menu's close in state 1: shows the HUD again and lets the clock run when the menu stopped it.
void ReturnFromInGameMenu();
// A mission start or a load refused because the mission's files are missing, told to the player:
// in a running mission as a game message (the mission goes on), otherwise over the main menu,
// which is shown.
void ShowMissionFilesMissing();
// Writes the save slot's title into <dir>\name: 0, or -1 (logged).
int WriteSaveTitle(const char* dir);
// The text WriteSaveTitle writes, as of now.
std::string CurrentSaveTitle();
// The next frame starts the statistics scene from its first frame.
void RestartStatisticsScene();

// The game room's window (GameRoomWindow.cpp); the room in net/ calls these.
class GameRoom;
void OpenGameRoomWindow(GameRoom* room);
void CloseGameRoomWindow(GameRoom* room);
// The rows, lists and chat lines show the room's state again.
void RedrawGameRoomWindow(GameRoom* room);
// The chat's width in pixels and a text's width in its font (font 3, scale 1).
int GameRoomChatWidth();
int GameRoomTextWidth(const std::string& text);
// The menu background behind an open room page: the room's boxes.
bool GameRoomPageOpen();
void DrawGameRoomBoxes();
// A logo picture as a mission texture, loaded into video memory at once; -1 when it cannot be.
int LoadLogoTexture(const char* directory, const char* file);
