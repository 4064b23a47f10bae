#pragma once
// The map editor's visual settings (mode 18: the sky set, the sun texture and the time-of-day
// preview), the colour layers of the map environment, and the briefing window (mode 26: start,
// stop and saving of the briefing).
#include <vector>

#include "gui/GuiWindow.h"

class GuiLabel;
class GuiStringList;
class GuiTextButton;
class GuiTextField;

class EditorVisualWindow : public GuiWindow {
 public:
  EditorVisualWindow();
  // The choosers list the editor's two texture name lists: sky sets and sun textures.
  GuiStringList* SkyList() const { return sky_; }
  GuiStringList* SunList() const { return sun_; }
  // "No preview", then the four presets.
  GuiStringList* PreviewList() const { return preview_; }

 private:
  GuiStringList *sky_, *sun_, *preview_;
};

class EditorLayersWindow : public GuiWindow {
 public:
  EditorLayersWindow();
  // Adds a layer and selects it; false when all 32 exist.
  bool AddLayer();
  // The list entries "Layer %d" in height order, the selected layer's caption and height field.
  void Refresh();
  int SelectedLayer() const { return selected_; }
  void SelectLayer(int layer);

  GuiStringList* LayerList() const { return list_; }
  GuiTextField* HeightField() const { return height_; }
  GuiLabel* Caption() const { return caption_; }

 private:
  GuiStringList* list_;
  GuiTextField* height_;
  GuiLabel* caption_;
  std::vector<int> shown_;  // the layer of each list entry
  int selected_ = -1;
};

class EditorBriefingWindow : public GuiWindow {
 public:
  EditorBriefingWindow();
  GuiTextButton* StartButton() const { return start_; }
  GuiTextButton* StopButton() const { return stop_; }
  GuiTextButton* SaveButton() const { return save_; }

 private:
  GuiTextButton *start_, *stop_, *save_;
};

EditorVisualWindow* OpenEditorVisualWindow();
// The layers belong to the visual settings: the window keeps mode 18.
EditorLayersWindow* OpenEditorLayersWindow();
EditorBriefingWindow* OpenEditorBriefingWindow();
