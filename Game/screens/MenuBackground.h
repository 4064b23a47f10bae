#pragma once
// The layout scenes of the full-screen screens and the main menu's background.
#include <cstdint>

class ConstAnim;

// The frame of a layout scene t seconds after its screen started: 25 frames a second, the intro
// once, then the frames after it in a loop.
int SceneFrame(float seconds, int frameCount, int intro);
// The vertex colour of a scene mesh: ambient, plus d times diffuse when d > 0, each channel held
// to 255; alpha 255.
uint32_t SceneVertexColour(uint32_t ambient, uint32_t diffuse, float d);
void DrawSceneNodeTree(const ConstAnim* scene, int node, int frame);
// The view from the scene's "camera" node to its "camera_target", the light from its "light"
// node, the 80-degree projection; a missing scene keeps the view and the light.
void SetupSceneCamera(const ConstAnim* scene, int frame);
// The set-up, then the scene drawn with the model axes swapped (the files are Z-up).
void DrawLayoutScene(const ConstAnim* scene, int frame);
// The left edge of light bar i (0..3) at that real time.
float LightBarLeft(float realTime, int bar, int screenW);
void DrawMenuLightBars();

struct MenuRect {
  int left, top, right, bottom;
};
MenuRect MenuLogoRect(int screenW, int screenH);
MenuRect MenuLegalRect(int screenW, int screenH, int textureW, int textureH);
// A box of the 1024 x 768 page tables on the screen.
MenuRect ScalePageBox(const MenuRect& box, int screenW, int screenH);
// The game room page's boxes in the 1024 x 768 space: the rows, the settings (with the logo list
// and the buttons) and the chat. The room's window places its widgets inside them.
constexpr MenuRect kGameRoomBoxes[3] = {{28, 85, 587, 427}, {601, 85, 993, 671}, {28, 444, 587, 651}};
// The server browser page's frame, then its five buttons, in the 1024 x 768 space.
constexpr MenuRect kServerBrowserBoxes[6] = {{403, 71, 831, 652},  {403, 668, 608, 698}, {180, 668, 385, 698},
                                             {626, 668, 831, 698}, {180, 107, 385, 137}, {180, 622, 385, 652}};
// Draws them while the menus' connect page shows the servers.
void DrawServerBrowserBoxes(int screenW, int screenH);
