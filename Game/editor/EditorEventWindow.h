#pragma once
// The map editor's event window: the mission's events by index with "New", "Delete" and the name
// field, and for the edited event its activation conditions, start conditions and actions, each
// with add, remove, its kind and its arguments. It edits theEventManager through the editor
// object and refreshes its lists whenever the editor's event dirty flag is set.
#include "editor/MapEditor.h"
#include "gui/GuiWindow.h"

class GuiListBox;
class GuiStringList;
class GuiTextButton;
class GuiTextField;

class EditorEventWindow : public GuiWindow {
 public:
  static constexpr int kStringFields = 2, kFloatFields = 6, kIntFields = 2;

  EditorEventWindow();

  // Shows the window in place of the editor's open tool window, in mode 23 "Event scripts".
  static EditorEventWindow* Open();

  // Refills every list and field from the event manager and the editor's selection.
  void Refresh();
  int Draw(const GuiPoint* offset) override;

  // What each of the three columns holds.
  struct Column {
    GuiListBox* commands = nullptr;
    GuiTextButton* add = nullptr;
    GuiTextButton* remove = nullptr;
    GuiStringList* kind = nullptr;
    GuiTextField* strings[kStringFields] = {};
    GuiTextField* floats[kFloatFields] = {};
    GuiTextField* ints[kIntFields] = {};
    // Turn comparisons (float 0), filters or event names (string 0), by the command's kind.
    GuiStringList* choice = nullptr;
    int choiceKind = -1;  // what the choice list was filled for
  };

  GuiListBox* events = nullptr;
  GuiTextButton* newButton = nullptr;
  GuiTextButton* deleteButton = nullptr;
  GuiTextField* name = nullptr;
  Column columns[MapEditor::kEventListCount];

 private:
  void RefreshColumn(int list);
  void FillChoice(int list, int kind);
};

// The keyword of a condition (list 0, 1) or action (list 2) kind; "" outside the table.
const char* EventKindKeyword(int list, int kind);
int EventKindCount(int list);
