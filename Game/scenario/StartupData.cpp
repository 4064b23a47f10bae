// The game data that lives for the whole program run: registered at start-up, freed at exit.
#include "scenario/StartupData.h"

#include <string>
#include <utility>
#include <vector>

#include "core/DisplaySettings.h"
#include "core/EngineServices.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/WeaponEffectTable.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTexture.h"
#include "render/ParticleEmitter.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/TextDatabase.h"

namespace {

// One voice list: name is the stem of its two files, and kind is the slot in a unit template's
// voice_lists that it can fill. Several lists may share a kind.
struct VoiceListName {
  const char* name;
  int kind;
};

// In load order; kind 1 has no list.
const VoiceListName kVoiceLists[] = {
    {"boarding01", 0},
    {"enemyheard01", 0},
    {"enemyseen01", 2},
    {"healed01", 3},
    {"healed02", 3},
    {"killedsomeone01", 4},
    {"lowwithenergy01", 5},
    {"moving01", 6},
    {"plane_landing01", 7},
    {"plane_takingoff01", 8},
    {"repaired01", 9},
    {"repaired02", 9},
    {"repaired03", 9},
    {"selection_almostdead01", 12},
    {"selection_almostdead02", 12},
    {"selection_almostdead03", 12},
    {"selection_wounded01", 11},
    {"selection_wounded02", 11},
    {"selection_wounded03", 11},
    {"selection01", 10},
    {"selection02", 10},
    {"upgraded01", 13},
    {"woundedsomeone01", 14},
};

// For a list named x, x.txt holds the entries for files and x_units.txt the names of the unit
// templates that use it.
constexpr const char* kVoiceListDir = "data\\sounds\\units\\lists";
// A list names a few dozen files; anything near this size is no list of ours.
constexpr int kMaxVoiceListFile = 1 << 20;
// Animation directories nest a few levels; a deeper tree is no data set of ours.
constexpr int kMaxAnimationDepth = 16;

// One entry per non-empty line; a missing file leaves the list empty.
void ReadVoiceListFile(const std::string& path, StringList* out) {
  FileLibrary& lib = theFileLibrary();
  if (!lib.FileExists(path.c_str())) return;
  const int size = lib.GetSizeByPath(path.c_str());
  // A negative size is turned away here too, under the same message.
  if (size < 0 || size > kMaxVoiceListFile) {
    LogGeneral("LoadUnitVoiceLists: %s is too large, skipped\n", path.c_str());
    return;
  }
  std::vector<uint8_t> data;
  if (!lib.ReadWholeFile(path.c_str(), &data)) {
    LogGeneral("LoadUnitVoiceLists: cannot read %s\n", path.c_str());
    return;
  }
  int lineNumber = 0;
  size_t start = 0;
  while (start < data.size()) {
    // Finds the end of the line or of the data, so a last line without a newline is still taken.
    // start then moves past the newline and may end one beyond the size, which ends the loop.
    size_t end = start;
    while (end < data.size() && data[end] != '\n') ++end;
    std::string line(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(end));
    start = end + 1;
    // Counted before empty lines are dropped, so the number in the log is the line's place in the
    // file.
    ++lineNumber;
    // Lines that end in CR LF would otherwise keep the CR and fail the name lookup; a line of just
    // CR becomes empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.size() > static_cast<size_t>(kMaxVoiceListLine)) {
      LogGeneral("LoadUnitVoiceLists: %s line %d is longer than %d characters, skipped\n", path.c_str(), lineNumber,
                 kMaxVoiceListLine);
      continue;
    }
    out->Add(line.c_str());
  }
}

// The animation files below dir, each with its directory, in depth-first order.
void FindAnimations(const std::string& dir, int depth, std::vector<std::pair<std::string, std::string>>* out) {
  FileLibrary& lib = theFileLibrary();
  // The directory names are collected first, so the recursion does not run in the middle of this
  // search. Animation files directly in dir are not listed, just those in its subdirectories.
  std::vector<std::string> subdirs;
  FileFindState* state = nullptr;
  while (lib.FindDirs(dir.c_str(), "*", &state)) subdirs.emplace_back(FileLibrary::FindName(state));
  for (const std::string& d : subdirs) {
    const std::string sub = dir + "\\" + d;
    // Back to null so that the file search starts afresh and does not take up the state of the
    // directory search.
    state = nullptr;
    while (lib.FindFiles(sub.c_str(), "*.ani", &state)) out->emplace_back(sub, FileLibrary::FindName(state));
    // The files of sub are in the list by now; at the limit it is what lies further below that is
    // left out.
    if (depth < kMaxAnimationDepth)
      FindAnimations(sub, depth + 1, out);
    else
      LogGeneral("Prepare: %s nests too deep, skipped\n", sub.c_str());
  }
}

int CountTemplates(int kind) {
  int n = 0;
  for (const UnitTemplate* t = theTemplateLists().heads[kind]; t; t = t->next) ++n;
  return n;
}

}  // namespace

// Filled by Prepare, which looks the texts up by name once; before that it holds its initial
// values.
HudTextIndices& theHudTextIndices() {
  static HudTextIndices indices;
  return indices;
}

// Fills the next free entry and returns its index, or -1 for a null name, a kind outside 0 to
// kVoiceKinds - 1 or a full table. Files that are missing or refused do not count as failure: the
// list is then added empty and keeps its index.
int AddUnitVoiceList(const char* name, int kind) {
  UnitVoiceLists& lists = theUnitVoiceLists();
  if (!name || kind < 0 || kind >= kVoiceKinds) return -1;
  if (lists.count >= kMaxUnitVoiceLists) {
    LogGeneral("LoadUnitVoiceLists: no room for %s, %d lists are kept\n", name, kMaxUnitVoiceLists);
    return -1;
  }
  const int index = lists.count;
  UnitVoiceList& entry = lists.entries[index];
  // The slot may still hold lines from an earlier load, and reading appends to what is there.
  entry.files.Clear();
  entry.units.Clear();
  entry.kind = kind;
  const std::string base = std::string(kVoiceListDir) + "\\" + name;
  ReadVoiceListFile(base + ".txt", &entry.files);
  ReadVoiceListFile(base + "_units.txt", &entry.units);
  // Raised after both files are read, so the entries below count are complete.
  lists.count = index + 1;
  return index;
}

// Gives each unit template, for each kind, the index of the first list of that kind that names the
// unit, or -1 when none does. Needs the unit templates and the voice lists to be loaded.
void AssignUnitVoiceLists() {
  const UnitVoiceLists& lists = theUnitVoiceLists();
  for (UnitTemplate* t = theTemplateLists().heads[TEMPLATE_UNIT]; t; t = t->next)
    for (int k = 0; k < kVoiceKinds; ++k) {
      t->voice_lists[k] = -1;
      // Load order decides between lists of one kind: a unit named in both healed01 and healed02,
      // entries 3 and 4 of the table, gets 3.
      for (int i = 0; i < lists.count; ++i)
        if (lists.entries[i].kind == k && lists.entries[i].units.Find(t->name.c_str()) >= 0) {
          t->voice_lists[k] = i;
          break;
        }
    }
}

// Has to run after the unit templates are loaded, since the last step writes into them.
void LoadUnitVoiceLists() {
  theUnitVoiceLists().Clear();
  for (const VoiceListName& v : kVoiceLists)
    if (AddUnitVoiceList(v.name, v.kind) < 0) break;
  AssignUnitVoiceLists();
}

// Requests each animation found below dir and moves the progress display from start across span.
// Returns the number of files, 0 when there are none.
int PreloadAnimations(const char* dir, float start, float span) {
  std::vector<std::pair<std::string, std::string>> files;
  FindAnimations(dir, 0, &files);
  // Also keeps the step below from dividing by 0.
  if (files.empty()) return 0;
  const float step = span / static_cast<float>(files.size());
  float progress = start;
  for (const auto& [sub, file] : files) {
    theEngineServices().GetAnimationSecondary(sub.c_str(), file.c_str());
    // Shown before the step is added: four files from 0.3 over 0.35 show 0.3, 0.3875, 0.475 and
    // 0.5625. The end value 0.65 is left to whoever continues from there.
    ShowPrecachingScreen(progress);
    progress += step;
  }
  return static_cast<int>(files.size());
}

// Brings the program to the main menu state and loads the shared data in order of need: weapons,
// then templates, then the links between them, then voice lists and animations. The progress
// values rise from 0.1 to 1.0 along the way. The result is 0 on every path.
int Prepare() {
  LogGeneral("Prepare: start\n");
  theFrameDriver() = FrameDriverState();
  thePlayerTable().Create();
  RestartMenuBackground();
  theGameState = GS_MainMenu;
  theGameView().quit = false;
  theScriptRunning() = false;

  LogGeneral("\n* Loading scenarios\n");
  LoadScenarioList("data\\scenarios");
  LogGeneral("*\n\n");

  // Templates look their weapons up by name as they load.
  LogGeneral("\n* Loading weapon definitions:\n");
  LoadWeaponDefinitions();
  ShowPrecachingScreen(0.1f);

  LogGeneral("\n* Loading object definitions:\n");
  LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
  LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
  LoadObjectDefinition("data\\technologies", TEMPLATE_TECHNOLOGY, true);
  ShowPrecachingScreen(0.15f);
  LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
  LoadObjectDefinition("data\\editor\\helpers", TEMPLATE_HELPER, true);
  ShowPrecachingScreen(0.2f);
  LogGeneral("*\n\n");

  LoadTemplateList(TEMPLATE_UNIT);
  LoadTemplateList(TEMPLATE_BUILDING);
  LoadTemplateList(TEMPLATE_TECHNOLOGY);
  ShowPrecachingScreen(0.3f);
  // Run after the definitions of all five kinds and the three template lists have been loaded, so
  // that links can reach across kinds.
  LinkTemplates();
  LogGeneral("Prepare: %d buildings, %d units, %d objects, %d editor helpers, %d technologies\n",
             CountTemplates(TEMPLATE_BUILDING), CountTemplates(TEMPLATE_UNIT), CountTemplates(TEMPLATE_OBJECT),
             CountTemplates(TEMPLATE_HELPER), CountTemplates(TEMPLATE_TECHNOLOGY));

  SetParticleDir("data\\particles");
  // Matches the lists against unit names and so has to follow the unit definitions above.
  LoadUnitVoiceLists();
  ConstMesh::set_detail_dir("data\\textures\\detail");
  ConstMesh::set_envmap_dir("data\\textures\\envmap");

  const TextDatabase& texts = theTextDatabase();
  HudTextIndices& hud = theHudTextIndices();
  hud.bm_energy = texts.GetIndex("bm_energy");
  hud.bm_water = texts.GetIndex("bm_water");
  hud.bm_steel = texts.GetIndex("bm_steel");
  hud.par_ap = texts.GetIndex("par_ap");
  hud.par_energy = texts.GetIndex("par_energy");
  hud.par_shots = texts.GetIndex("par_shots");

  const uint32_t detail = theDisplayOptions().objTexScale;
  // In force while the two preloads run, then set back to -1 below. An option of 0 gives -1;
  // another value is taken as it is, so 2 gives 2.
  crTSizeShift = detail == 0 ? -1 : static_cast<int>(detail);
  PreloadAnimations("data\\units", 0.3f, 0.35f);
  // Starts at 0.65, where the units' share of 0.3 plus 0.35 ends, and fills the rest up to 1.0.
  PreloadAnimations("data\\buildings", 0.65f, 0.35f);
  ShowPrecachingScreen(1.0f);
  crTSizeShift = -1;

  FileLibrary& lib = theFileLibrary();
  // The mere presence of the file is the setting; its content is not read. unit_bars is written
  // either way, while sec_camera below is switched on if its file exists and otherwise keeps its
  // value.
  theGameOptions().unit_bars = lib.FileExists("save\\config\\unit_bars") ? 2 : 0;
  if (lib.FileExists("save\\config\\sec_camera")) theGameOptions().sec_camera = true;

  LogGeneral("Prepare: done\n");
  return 0;
}

// Frees what Prepare loaded, users before the things they use. The emitters and the mission go
// first.
void ReleaseGameData() {
  DestroyAllParticleEmitters();
  UnloadMission(1);
  // The weapons point into the sound registry.
  theWeaponEffectTable().Clear();
  theUnitVoiceLists().Clear();
  theEngineServices().FreeSoundRegistry();
  ConstAnim::release_permanent();
  crTFreeGroup(0x80000001u);
  ConstMesh::release_permanent();
  thePlayerTable().Destroy();
  FreeScenarioList();
  // Comes last because entities point at their templates, and the mission and the player table
  // have been taken down by now.
  FreeTemplates();
}
