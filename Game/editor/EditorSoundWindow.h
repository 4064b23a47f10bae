#pragma once
// The map editor's environment and random sound window (modes 19 and 20): the sound chooser of
// "data\sounds\_environment" or "data\sounds\_random", two flag toggles and the near and far
// distances of the selected source. It remembers its screen position in the registry.
#include <string>

#include "gui/GuiChooseDialogs.h"

class GuiTextField;

constexpr char kEditorRegistryKey[] = "Software\\Ormlight\\Korvane 4\\Editor";

class EditorSoundWindow : public GuiSoundChooseDialog {
 public:
  // kind 0 environment sounds, 1 random sounds.
  explicit EditorSoundWindow(int kind);
  ~EditorSoundWindow() override;

  // The chosen file as a sample name: its path below the window's root without ".wav"; empty
  // without a choice.
  std::string ChosenSample() const;
  // A source of the chosen sample at the world point; its index or -1.
  int AddAt(float x, float z);
  // The toggles and fields from the editor's values.
  void Refresh();

  int Kind() const { return kind_; }
  GuiTextButton* FlagButton(int bit) const { return flags_[bit]; }
  GuiTextField* NearField() const { return near_; }
  GuiTextField* FarField() const { return far_; }

 private:
  int kind_;
  std::string root_;
  GuiTextButton* flags_[2] = {nullptr, nullptr};
  GuiTextField* near_ = nullptr;
  GuiTextField* far_ = nullptr;
};

// Opens the window as the editor's tool window (mode 19 or 20) and shows the kind's markers.
EditorSoundWindow* OpenEditorSoundWindow(int kind);
