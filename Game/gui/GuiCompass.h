#pragma once
// The radar in the top right corner: isles and objects around the camera turned so that the view
// points up, a compass rose over them and the camera's position in kilometres. A tab folds it
// into the corner; a click anywhere else on it opens the in-game menu.
#include <cstdint>

#include "gui/GuiWidget.h"

class Entity;

class GuiCompass : public GuiWidget {
 public:
  static constexpr uint32_t kFolded = 0x1;

  GuiCompass();
  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float) override { return 1; }

  void SetExtent(int extent) { this->extent = extent; }
  bool IsFolded() const { return (state & kFolded) != 0; }
  GuiRect OpenRect() const;
  GuiRect FoldedRect() const;
  // Whether the radar shows the entity (buildings never), and its colour for the local player.
  static bool ShowsEntity(const Entity* e);
  static uint32_t PlayerColour(int player);

  // Heading the radar turns by, from the camera's axes: the forward axis, or when it points
  // straight down or up, the up axis.
  static float ViewHeading(float fx, float fy, float fz, float ux, float uz);

  TextureSlot frame = -1;  // "compass"
  TextureSlot rose = -1;   // "compass2_eng" or "compass2_ger" by language
  int extent = 2048;       // world units across the radar
  uint32_t state = 0;
  int scale = 1;  // 2 from 1280 pixels of screen width
};
