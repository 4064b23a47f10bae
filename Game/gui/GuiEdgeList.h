#pragma once
// Icons of the local player's units that lie off the screen beyond one of its edges: the 20
// nearest, nearest first, fading with distance, each with its info text and three small bars; a
// click selects the unit. The list lets the mouse through to the world between its icons.
#include <cstdint>

#include "gui/GuiWidget.h"

class Entity;
class GuiHudButton;

class GuiEdgeList : public GuiWidget {
 public:
  static constexpr int kMaxEntries = 20;
  static constexpr int kIconSheets = 5;
  static constexpr int kPitch = 33, kLine = 32;
  enum Edge { kRight = 0, kLeft = 1, kBottom = 2, kTop = 3 };

  struct Entry {
    int32_t id = 0;
    float distance = 0.0f;
    int32_t value = 0;
    GuiHudButton* button = nullptr;
  };

  // Edge 0-3 (others are taken as the top edge); the rectangle and capacity of the current screen.
  explicit GuiEdgeList(int edge);

  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;
  // Clicks reach the icons through the widget tree.
  int OnMouseButton(int button, int down, int x, int y) override;

  // Hides every icon.
  void Clear();
  // Keeps the 20 nearest: a full list drops its farthest entry for a nearer (or as near) unit.
  void AddObject(Entity* entity, int value, float distance);
  // Nearest first, along the edge; a line holds capacity - 1 icons before the next one starts.
  void Layout();
  // The icon's click: selects its unit when it still exists.
  static int SelectEntry(GuiWidget* button, void* list);

  int GetCount() const { return count_; }
  const Entry& GetEntry(int i) const { return entries_[i]; }
  int GetEdge() const { return edge_; }
  int GetCapacity() const { return capacity_; }

 private:
  void SetEntry(Entity* entity, int value, float distance, int index);

  Entry entries_[kMaxEntries];
  int count_ = 0;
  int edge_ = 0;
  int capacity_ = 0;
  TextureSlot sheets_[kIconSheets] = {-1, -1, -1, -1, -1};
};
