#pragma once
// The map editor's "Save dialog": eleven buttons that write the mission's files (player files,
// terrain clusters, economic AI files, goals) into the mission and its isles, each followed by
// the map description file "map0000.def" of the mission directory and a "Message" box that says
// whether the files were written.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiWindow.h"

class GuiTextButton;

class EditorSaveDialog : public GuiWindow {
 public:
  static constexpr int kButtons = 11;
  static constexpr int kButtonStep = 24;

  EditorSaveDialog();
  // Opens the dialog in front (a dialog already open is closed first).
  static EditorSaveDialog* Open();

  GuiTextButton* buttons[kButtons] = {};
};

// The text of save button n (0-10), or null.
const char* EditorSaveButtonText(int button);
// The work of save button n: its files, then the map description file. The "Message" box opens
// with the button's message when every write succeeded and with "... not saved!" when one
// failed; the text shown is returned. Null, with no box, for the buttons that have nothing to
// write and when the mission has no name (player files) or there is no grid (terrain): then only
// the map description file is written.
const char* RunEditorSaveButton(int button);

// The map description file of the running mission into "<mission dir>\map0000.def", replacing it
// only when the whole file is written: 0, or -1 (logged).
int WriteMapDescriptionFile();
// Its bytes: the mission and set names as UTF-16LE with their zeros (each cut to 127 characters,
// as much as a reader takes), the flag byte, a 0, the count and the isle names.
std::vector<uint8_t> MakeMapDescriptionFile(const std::string& mission, const std::string& set, uint8_t flags,
                                            const std::vector<std::string>& isles);
