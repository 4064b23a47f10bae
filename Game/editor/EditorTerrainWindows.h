#pragma once
// The map editor's terrain tool windows: colouring, tile detail, detail textures, the water
// question and the resource deposits. Each opens through theMapEditor().OpenToolWindow, which
// sets the mode it edits; the tools themselves are operations of theMapEditor().
#include "gui/GuiWindow.h"

class GuiColorButton;
class GuiLabel;
class GuiSlider;
class GuiStringList;
class GuiTextButton;
class GuiTextField;
class GuiTileChooseDialog;

// Where the colouring window remembers its place.
constexpr const char* kEditorRegistryKey = "Software\\Ormlight\\Korvane 4\\Editor";

class EditorColoringWindow : public GuiWindow {
 public:
  static constexpr int kWidth = 280, kHeight = 236;
  EditorColoringWindow(int x, int y);
  // Stores the position and forgets itself in the editor.
  ~EditorColoringWindow() override;
  // The widgets from the editor's colour, radius, falloff and templates.
  void Refresh();

  GuiColorButton* swatch = nullptr;
  GuiSlider* radius = nullptr;
  GuiSlider* falloff = nullptr;
  GuiLabel* radiusValue = nullptr;
  GuiLabel* falloffValue = nullptr;
  GuiTextField* channels[3] = {};
  GuiStringList* templates = nullptr;
  GuiTextField* templateName = nullptr;
  GuiTextButton* loadButton = nullptr;
  GuiTextButton* saveButton = nullptr;
  GuiTextButton* cancelButton = nullptr;

 private:
  bool refreshing_ = false;
};

class EditorTileDetailWindow : public GuiWindow {
 public:
  EditorTileDetailWindow();
  ~EditorTileDetailWindow() override;
  // The read-out of the tile under the cursor.
  void ShowTile(int tx, int ty);

  GuiLabel* help = nullptr;
  GuiLabel* current = nullptr;
};

class EditorResourceWindow : public GuiWindow {
 public:
  EditorResourceWindow();
  ~EditorResourceWindow() override;
  // Selects the cell holding grid point (gx, gy) and shows its deposits.
  void ShowCell(unsigned gx, unsigned gy);
  void Refresh();

  GuiSlider* sliders[2] = {};  // iron, aldinium: the initial deposits in hundreds
  GuiLabel* values[2] = {};    // the slider values x100
  GuiLabel* readout = nullptr;

 private:
  bool refreshing_ = false;
};

// Mode 6: the colouring window at its remembered place.
EditorColoringWindow* OpenColoringWindow();
// Mode 9.
EditorTileDetailWindow* OpenTileDetailWindow();
// Mode 11: the tile chooser over the detail textures; a choice becomes the editor's detail texture.
GuiTileChooseDialog* OpenDetailTexturesWindow();
// Mode 10: the "Confirmation dialog" whose yes levels the water of the whole mission.
GuiWindow* OpenWaterQuestion();
// Mode 13 (iron) or 14 (aldinium).
EditorResourceWindow* OpenResourceWindow(int mode);
// Mode 12: no window.
void SelectCopyMode();
