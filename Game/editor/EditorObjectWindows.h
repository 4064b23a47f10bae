#pragma once
// The map editor's object tools: the placement window over the object chooser with its rotation
// toggle, and the properties window of the selected objects. Each opens as the editor's tool
// window and sets its mode.
#include "gui/GuiChooseDialogs.h"

class Entity;
class GuiLabel;
class GuiStringList;
class GuiTextField;

// The widgets the editor's tool windows are made of, placed in client pixels.
namespace editorui {
GuiLabel* AddLabel(GuiWidget* parent, int x, int y, int w, const char* text);
GuiTextButton* AddButton(GuiWidget* parent, int x, int y, int w, const char* text, GuiCallback click, void* data);
GuiTextField* AddField(GuiWidget* parent, int x, int y, int w, const char* text, GuiCallback done, void* data);
GuiStringList* AddList(GuiWidget* parent, int x, int y, int w, GuiCallback changed, void* data);
}  // namespace editorui

// Modes 15 "Units", 16 "Buildings", 17 "Objects": the chooser of that kind of template, the
// owner of new objects and the rotation toggle.
class EditorPlacementWindow : public GuiObjectChooseDialog {
 public:
  explicit EditorPlacementWindow(int mode);
  // Clicks the toggle: "Rotation enabled" / "Rotation disabled".
  void ToggleRotation();
  // The chosen template at the world point for the chosen owner; null without a choice.
  Entity* PlaceAt(float x, float z, int direction);

  GuiTextButton* RotationButton() const { return rotation_; }
  GuiStringList* OwnerList() const { return owner_; }

 private:
  void ShowRotation();
  GuiTextButton* rotation_ = nullptr;
  GuiStringList* owner_ = nullptr;
};

// The properties of the selected objects: custom name, AI script, owner, health in percent of the
// maximum, level, upgrade and direction. Every edit applies to all of them.
class EditorPropertiesWindow : public GuiWindow {
 public:
  EditorPropertiesWindow();
  // The fields from the first selected object.
  void Refresh();

  GuiTextField* NameField() const { return name_; }
  GuiTextField* ScriptField() const { return script_; }
  GuiTextField* HealthField() const { return health_; }
  GuiStringList* OwnerList() const { return owner_; }
  GuiStringList* LevelList() const { return level_; }
  GuiStringList* UpgradeList() const { return upgrade_; }
  GuiStringList* DirectionList() const { return direction_; }

 private:
  GuiTextField *name_, *script_, *health_;
  GuiStringList *owner_, *level_, *upgrade_, *direction_;
};

EditorPlacementWindow* OpenEditorPlacementWindow(int mode);
EditorPropertiesWindow* OpenEditorPropertiesWindow();
