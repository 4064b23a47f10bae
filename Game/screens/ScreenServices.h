#pragma once
// Screens of the game states, start-up screens and layouts, and the in-game view steps the frame
// driver calls.

// 0 on success.
int GraphInit();
void InitMainMenu();
void ShowMainMenu();
void BuildMainMenuHidden();
void LoadStartupLogos();
void ShowPrecachingScreen(int n);

void DrawMenuBackground();
void RestartMenuBackground();
void UpdateSoundListener();
void DrawCutsceneScreen();
void DrawStatisticsScreen();
void DrawConnectingScreen();
void DrawLoadingMissionScreen();
void DrawWaitingForPlayersScreen();
void DrawLobbyConnectScreen();
void DrawCreditsScreen();
void RenderGameFrame();
void ClearScreenBoxes();
void ClearMapMarkers();
int GetMapMarkerCount();

void CameraRecorderStep();
void CameraController(float realDelta);
bool CameraFXIsActive();
void RefreshHudPanels();
void UserPathStep(float camX, float camY, float camZ);
