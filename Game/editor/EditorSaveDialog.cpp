/*
 * Turns a click on a save button into file writes. The button's id picks a row of a table, and
 * RunEditorSaveButton calls the writers named by that row's work bits, gathering their results in
 * one flag so that a failure does not stop the writers after it. Player files are written to paths
 * built here, while the economy and goals writers are steered through the output directory held by
 * TubesNet. The map description file is attempted last for any valid button, and its result counts
 * towards the message shown.
 */
#include "editor/EditorSaveDialog.h"

#include <cstdio>
#include <string>

#include "ai/EAIController.h"
#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "editor/EditorDialogs.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiManager.h"
#include "net/MapDescription.h"
#include "platform/app/CodePage.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionRes.h"
#include "scenario/ObjectLoader.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {

// These are bits, so one button can ask for several writers: the "Save all" row holds 1 | 2 | 8 =
// 11, which leaves out kEai.
enum Work : unsigned { kObjects = 1, kTerrain = 2, kEai = 4, kGoals = 8 };

// With work 0 both messages are null; RunEditorSaveButton returns before it would use them.
struct SaveButton {
  const char* text;
  unsigned work;
  const char* saved;     // shown when every write succeeded
  const char* notSaved;  // shown when one failed
  const char* unwritten;  // what the button names but the editor has no writer for, or null
};

// The row number is the button's widget id and the argument of RunEditorSaveButton, so moving a
// row changes what callers that pass a number will save.
const SaveButton kSaveButtons[EditorSaveDialog::kButtons] = {
    {"Save units, buildings, objects", kObjects, "Objects saved!", "Objects not saved!", nullptr},
    {"Save terrain", kTerrain, "Terrain saved!", "Terrain not saved!", nullptr},
    {"Save EAI (use wisely)", kEai, "EAI saved!", "EAI not saved!", nullptr},
    {"Save visual settings", 0, nullptr, nullptr, "the visual settings"},
    {"Save events", 0, nullptr, nullptr, "the events"},
    {"Save sounds", 0, nullptr, nullptr, "the sounds"},
    {"Save briefing", 0, nullptr, nullptr, "the briefing"},
    {"Save goals", kGoals, "Goals saved!", "Goals not saved!", nullptr},
    // The events and sounds have no writer: these two report only what they wrote.
    {"Save objects + events", kObjects, "Objects saved!", "Objects not saved!", "the events"},
    {"Save terrain + sounds", kTerrain, "Terrain saved!", "Terrain not saved!", "the sounds"},
    {"Save all (except EAI)", kObjects | kTerrain | kGoals, "Everything except EAI saved!",
     "Everything except EAI not saved!", nullptr},
};

// Also the bound of the loop in WriteMapDescriptionFile, so a file gets at most ten isle names.
constexpr int kMapDescIsles = 10;  // the player records that name isles in the file

// The economy and goals writers put their files where the output directory points; the editor
// points it at the mission while it saves.
class MissionOutputScope {
 public:
  // The output directory is shared state. The destructor sets it back to null, not to an earlier
  // value, so a scope inside another would leave the outer one without its directory.
  explicit MissionOutputScope(const std::string& dir) { TubesNet::SetOutputDirectory(dir.c_str()); }
  ~MissionOutputScope() { TubesNet::SetOutputDirectory(nullptr); }
  // A copy would reset the directory when it is destroyed, while the original scope is still in
  // use.
  MissionOutputScope(const MissionOutputScope&) = delete;
  MissionOutputScope& operator=(const MissionOutputScope&) = delete;
};

// Writes one file per player, "\player0", "\player1" and so on, below dir. A failed write only
// clears the result, so the remaining players are still saved.
bool SavePlayerFiles(const std::string& dir) {
  PlayerTable& players = thePlayerTable();
  bool ok = true;
  for (int p = 0; p < players.count; ++p) {
    const PlayerRecord* rec = players.get(p);
    char name[32];
    std::snprintf(name, sizeof name, "\\player%d", p);
    const std::string path = dir + name;
    // A player without entities keeps no file, but an old one is emptied.
    if (!rec || (!rec->first_entity && !pfs::Exists(path.c_str()))) continue;
    if (WriteScenarioPlayerFile(p, path.c_str()) != 0) ok = false;
  }
  return ok;
}

// Each economy's OnSave picks its own file name, so the directory has to be set before the loop
// and stay set until the last player is done. Players without a record or an economy are passed
// over and do not count as failures.
bool SaveEconomy(const std::string& dir) {
  MissionOutputScope scope(dir);
  PlayerTable& players = thePlayerTable();
  bool ok = true;
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord* rec = players.get(p);
    if (rec && rec->economy && rec->economy->OnSave() != 0) ok = false;
  }
  return ok;
}

bool SaveGoalsFile(const std::string& dir) {
  MissionOutputScope scope(dir);
  return theMapEditor().SaveGoals(true) == 0;
}

// Appends text as two-byte units, low byte first, and closes it with a zero unit. "AB" becomes 41
// 00 42 00 00 00. Text beyond kMaxUnits is dropped, but the zero is still written, so a reader
// finds the end.
void PutUnits(std::vector<uint8_t>* out, const std::string& text) {
  const size_t limit = MapDescription::kMaxUnits;
  const size_t n = text.size() < limit ? text.size() : limit;
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = papp::FromCodePage(static_cast<uint8_t>(text[i]));
    // What a reader could not convert back becomes a question mark.
    if (papp::ToCodePage(cp) < 0) cp = '?';
    out->push_back(uint8_t(cp));
    out->push_back(uint8_t(cp >> 8));
  }
  out->push_back(0);
  out->push_back(0);
}

// "data\isles\demo" -> "demo".
std::string LastComponent(std::string dir) {
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  // Trailing separators are already gone; otherwise the last one would be found here and the
  // result would be empty. A path without a separator is returned whole.
  const size_t cut = dir.find_last_of("\\/");
  return cut == std::string::npos ? dir : dir.substr(cut + 1);
}

int OnSaveButton(GuiWidget* w, void*) {
  RunEditorSaveButton(w->GetId());
  return 1;
}

}  // namespace

// The strings have no length field: a reader finds the flag byte only by walking past the zeros of
// the two names, so the order of these pushes is the file format.
std::vector<uint8_t> MakeMapDescriptionFile(const std::string& mission, const std::string& set, uint8_t flags,
                                            const std::vector<std::string>& isles) {
  std::vector<uint8_t> out;
  PutUnits(&out, mission);
  PutUnits(&out, set);
  out.push_back(flags);
  out.push_back(0);
  // The count is stored in one byte, so names after the 255th are left out to keep it equal to the
  // number of names that follow.
  const size_t n = isles.size() < 255 ? isles.size() : 255;
  out.push_back(uint8_t(n));
  for (size_t i = 0; i < n; ++i) PutUnits(&out, isles[i]);
  return out;
}

int WriteMapDescriptionFile() {
  MapEditor& editor = theMapEditor();
  const std::string dir = editor.MissionDirectory();
  if (dir.empty()) {
    LogGeneral("Save dialog: no mission, map0000.def not written\n");
    return -1;
  }
  std::vector<std::string> isles;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < kMapDescIsles; ++p) {
    const PlayerRecord* rec = players.get(p);
    // The first player without an isle ends the list, so isle n in the file is player n's.
    // Skipping the gap instead would shift the later names to the wrong players.
    if (!rec || rec->isle_directory.empty()) break;
    isles.push_back(LastComponent(rec->isle_directory));
  }
  const std::vector<uint8_t> bytes = MakeMapDescriptionFile(
      editor.MissionName(), editor.MissionSetName(), static_cast<uint8_t>(theMissionRes().computerMode), isles);
  const std::string path = dir + "\\map0000.def";
  if (pfs::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size())) return 0;
  LogGeneral("Save dialog: cannot write %s\n", path.c_str());
  return -1;
}

const char* EditorSaveButtonText(int button) {
  return button >= 0 && button < EditorSaveDialog::kButtons ? kSaveButtons[button].text : nullptr;
}

// Checks what the chosen work needs before anything is written. One missing need skips the whole
// button: "Save all" without a grid writes neither player files nor goals.
const char* RunEditorSaveButton(int button) {
  if (button < 0 || button >= EditorSaveDialog::kButtons) return nullptr;
  const SaveButton& b = kSaveButtons[button];
  MapEditor& editor = theMapEditor();
  const std::string dir = editor.MissionDirectory();
  if (b.unwritten) LogGeneral("Save dialog: \"%s\": %s are not written, the editor has no writer for them\n", b.text,
                              b.unwritten);
  bool ok = true, skipped = b.work == 0;
  // Without a mission the writers would fall back to their own directories (save\work).
  if (b.work && dir.empty()) {
    LogGeneral("Save dialog: \"%s\": no mission, nothing written\n", b.text);
    skipped = true;
  }
  if ((b.work & kObjects) && editor.MissionName().empty()) {
    LogGeneral("Save dialog: \"%s\": the mission has no name, no player files written\n", b.text);
    skipped = true;
  }
  if ((b.work & kTerrain) && !theGrid) {
    LogGeneral("Save dialog: \"%s\": no terrain to write\n", b.text);
    skipped = true;
  }
  if (!skipped) {
    if ((b.work & kObjects) && !SavePlayerFiles(dir)) ok = false;
    // A null theGrid has set skipped above, so the pointer can be used here.
    if ((b.work & kTerrain) && theGrid->save_clusters() < 0) ok = false;
    if ((b.work & kEai) && !SaveEconomy(dir)) ok = false;
    if ((b.work & kGoals) && !SaveGoalsFile(dir)) ok = false;
  }
  // Runs for skipped buttons too. A failure here turns the message of a button that did its work
  // into the "not saved" one.
  if (WriteMapDescriptionFile() != 0) ok = false;
  if (skipped) return nullptr;
  const char* text = ok ? b.saved : b.notSaved;
  if (!ok) LogGeneral("Save dialog: \"%s\": %s\n", b.text, text);
  OpenEditorMessage(text);
  return text;
}

EditorSaveDialog::EditorSaveDialog() : GuiWindow(GuiRect{16, 100, 236, 376}, "Save dialog") {
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  for (int i = 0; i < kButtons; ++i) {
    // Buttons are 19 pixels high with a gap of 5: button 2 runs from y 56 to 75, and the last one
    // from 248 to 267.
    const int y = 8 + i * kButtonStep;
    buttons[i] = new GuiTextButton(GuiRect{8, y, w - 9, y + kButtonStep - 5}, kSaveButtons[i].text, 1);
    // OnSaveButton reads this id back as the table row.
    buttons[i]->SetId(i);
    buttons[i]->SetClickCallback(OnSaveButton, nullptr);
    AddChild(buttons[i]);
  }
}

EditorSaveDialog* EditorSaveDialog::Open() {
  MapEditor& editor = theMapEditor();
  GuiManager& gui = theGuiManager();
  gui.AddRemoveAllListener(ForgetMapEditorWindows);
  // The stored pointer may outlive its window, so the manager is asked whether it still has it
  // before it is removed.
  if (editor.saveDialog && gui.HasWindow(editor.saveDialog)) gui.RemoveWindow(editor.saveDialog, 1);
  auto* dialog = new EditorSaveDialog;
  editor.saveDialog = dialog;
  gui.AddWindow(dialog);
  gui.BringToFront(dialog);
  return dialog;
}
