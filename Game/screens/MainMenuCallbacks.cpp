// The main menu's callbacks: navigation, leaving the program, the single-player lists, the look
// settings and the options.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/RunFrame.h"
#include "gui/GuiDialog.h"
#include "gui/GuiManager.h"
#include "gui/GuiOptionList.h"
#include "gui/GuiServices.h"
#include "gui/GuiSlider.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "scenario/EndOfGame.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "screens/CursorSet.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

// Keeps the main menu's dialog and its open flag, and supplies the functions the menu's widgets
// run by name. InitMainMenu registers the callback table, builds the dialog and hooks DropMainMenu
// to the window manager's remove-all; ShowMainMenu and HideMainMenu open and close the dialog,
// while enter_main and leave_main keep the flag in step. The single-player lists are filled from
// directory names, and a chosen mission becomes a request in theMissionLoader rather than being
// started inside the callback. Option callbacks such as view_distance pass a widget's value on to
// theGameOptions, the sound manager or the grid.
GuiDialog* theMainMenu = nullptr;
uint8_t theMainMenuOpen = 0;

namespace {

GuiOptionList* List(GuiWidget* w) { return dynamic_cast<GuiOptionList*>(w); }
GuiSlider* Slider(GuiWidget* w) { return dynamic_cast<GuiSlider*>(w); }
// A missing widget or one of another type gives -1, not 0. Callbacks that test for != 0 therefore
// take it as on, and those that test for == 0 take it as off.
int Index(GuiWidget* w) {
  GuiOptionList* l = List(w);
  return l ? l->GetSelection() : -1;
}
float Value(GuiWidget* w) {
  GuiSlider* s = Slider(w);
  return s ? s->GetValue() : 0.0f;
}
// Checks every entry up to n, not just the last, so an array that ends with a null is not read
// past its end. With args[0] null, Arg(args, 1) returns null without looking at args[1].
GuiWidget* Arg(GuiWidget* const* args, int n) {
  for (int i = 0; i <= n; ++i)
    if (!args || !args[i]) return nullptr;
  return args[n];
}

// Items go from the end, so the indices of those still in the list stay valid during the loop. The
// selection is reset by hand to 0; callers that want nothing selected set it again after filling.
void ClearList(GuiOptionList* l) {
  while (l->GetCount() > 0) l->RemoveItem(l->GetCount() - 1);
  l->selection = 0;
}

std::vector<std::string> Dirs(const char* dir) {
  std::vector<std::string> out;
  FileLibrary& lib = theFileLibrary();
  FileFindState* state = nullptr;
  // The search state starts null and is carried from call to call, so the loop must pass the same
  // variable until FindDirs reports no more.
  while (lib.FindDirs(dir, "*", &state)) {
    const char* n = FileLibrary::FindName(state);
    // Drops the two dot entries and names already taken. The comparison is exact, so names that
    // differ only in case are both kept.
    if (n && *n && std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0 &&
        std::find(out.begin(), out.end(), n) == out.end())
      out.emplace_back(n);
  }
  return out;
}

bool NameIs(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Callers sort before adding items, because a list index is later turned back into a name with
// GetItem and must match what the player sees.
void SortNoCase(std::vector<std::string>* v) {
  std::sort(v->begin(), v->end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
}

// The missions of a scenario: every directory but "common", sorted, none selected.
void FillMissions(GuiOptionList* l, const std::string& scenario) {
  ClearList(l);
  std::vector<std::string> dirs = Dirs(("data\\scenarios\\" + scenario).c_str());
  SortNoCase(&dirs);
  for (const std::string& d : dirs)
    if (!NameIs(d, "common")) l->AddItem(d.c_str());
  // An index one past the last item stands for no selection, so the player has to pick a mission
  // before play_dbg or tutor_dbg finds a name.
  l->selection = l->GetCount();
}

// The session ends before its transport is destroyed, so that ending it still has a transport to
// work with.
void EndNetworkSession() {
  theGameServer().EndSession();
  theGameServer().DestroyTransport();
}

// Clears the pointer and the flag together without closing or deleting the dialog; whoever calls
// this has dealt with the window or leaves it to the window manager.
void ForgetMainMenu() {
  theMainMenu = nullptr;
  theMainMenuOpen = 0;
}

// Every window goes (a mission starts, the statistics take the screen): an open menu goes with
// them, a closed one stands in no window list and goes here. The next ShowMainMenu builds it anew.
void DropMainMenu() {
  if (!theMainMenu) return;
  // An open menu belongs to the window manager, which is removing it, so only the volume that
  // enter_main lowered is put back here. A closed menu is deleted only when the manager does not
  // list it, or it would be destroyed twice.
  if (theMainMenuOpen) theSoundManager().ScaleEnvironmentVolume(100);  // as its close would
  else if (!theGuiManager().HasWindow(theMainMenu)) delete theMainMenu;
  ForgetMainMenu();
}

// The slider's value for v: on its steps above the minimum, rounded down, within its range.
void MoveSliderQuietly(GuiSlider* s, float v) {
  if (!s) return;
  float q = v;
  // With minimum 0 and step 5, a v of 55.1 gives floor(11.02) = 11 steps, so 55. A step of zero or
  // less skips the rounding and avoids the division.
  if (s->step > 0.0f) q = s->minimum + std::floor((v - s->minimum) / s->step) * s->step;
  q = std::clamp(q, s->minimum, s->maximum);
  // The change callback is taken off while the value is set and then put back. Without that, the
  // two water mark callbacks could set each other off when one moves the other's slider.
  const GuiCallback saved = s->changeCallback;
  s->changeCallback = nullptr;
  s->SetValue(q);
  s->changeCallback = saved;
}

// Neither argument is used, so InitMainMenu can call this with nulls when no menu could be built.
// The network session, music and volume are dealt with first; then either the exit slideshow takes
// over or the quit flag is raised at once.
int final_exit(GuiWidget*, GuiWidget* const*) {
  EndNetworkSession();
  theSoundManager().FadeOutMusic(2.0f);
  theSoundManager().ScaleEnvironmentVolume(100);
  ForgetMainMenu();
  // The slideshow sets state 11 and presents the one empty frame itself.
  if (!StartExitSlideshow()) theGameView().quit = true;
  return 0;
}

// Runs when the menu opens: lowers the environment sound to 80 and raises the open flag that
// ShowMainMenu and HideMainMenu test. It then shows or hides the second child from the end, so
// that child's place in the menu matters.
int enter_main(GuiWidget* w, GuiWidget* const*) {
  theSoundManager().ScaleEnvironmentVolume(80);
  theMainMenuOpen = 1;
  const int n = w ? w->GetChildCount() : 0;
  if (n < 2) return 0;
  GuiWidget* item = w->GetChild(n - 2);
  // Bit 15 added to both edges moves the item 32768 units to the right, out of view, with its
  // width kept: a left edge of 100 becomes 32868, and clearing the bit gives 100 again. Setting or
  // clearing a bit twice changes nothing more, so repeated openings do not make the item drift.
  if (theGameState == GS_MenuWeather) {
    item->rect.left &= 0x7FFF;
    item->rect.right &= 0x7FFF;
  } else {
    item->rect.left |= 0x8000;
    item->rect.right |= 0x8000;
  }
  return 0;
}

// The counterpart of enter_main. The volume and the flag are put back in every state, but only a
// menu opened in the GS_MenuWeather state goes on to ReturnFromInGameMenu. The flag is already
// down by then, so code run from there sees the menu as closed.
int leave_main(GuiWidget*, GuiWidget* const*) {
  theSoundManager().ScaleEnvironmentVolume(100);
  theMainMenuOpen = 0;
  if (theGameState != GS_MenuWeather) return 0;
  ReturnFromInGameMenu();
  return 0;
}

int submenu_enter(GuiWidget* w, GuiWidget* const* args) {
  auto* dialog = dynamic_cast<GuiDialog*>(Arg(args, 0));
  if (!dialog || !w) return 0;
  // The dialog is opened over the topmost ancestor, not over the button that was pressed.
  // HideMainMenu relies on this when it looks for pages open over theMainMenu.
  GuiWidget* top = w;
  while (top->GetParent()) top = top->GetParent();
  dialog->Open(top);
  return 0;
}

// Only raises a request for the frame loop, so the menu is not torn down while one of its own
// callbacks is running. The table also registers this function as hwgc_cb.
int lobby_cb(GuiWidget*, GuiWidget* const*) {
  theFrameRequests().lobbyHandover = true;
  return 0;
}

int enter_scenario(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* l = List(Arg(args, 0));
  if (!l) return 0;
  ClearList(l);
  std::vector<std::string> dirs = Dirs("data\\scenarios");
  SortNoCase(&dirs);
  // These three names are left out whatever their case. The tutorial has its own list, filled by
  // enter_tutorial.
  for (const std::string& d : dirs)
    if (!NameIs(d, "_Isles_") && !NameIs(d, "Multiplayer") && !NameIs(d, "Tutorial")) l->AddItem(d.c_str());
  const ScenarioInfo* current = theCurrentScenario();
  // Selects the current scenario again when it is in the list. Without one, or when its name is
  // not found, the index past the end leaves nothing selected.
  const int found = current ? l->Find(current->name.c_str()) : -1;
  l->selection = found >= 0 ? found : l->GetCount();
  return 0;
}

// Takes the scenario list as argument 0 and the mission list as argument 1. The mission list may
// be missing, since a scenario that starts by itself does not need it.
int enter_mission(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* scenarios = List(Arg(args, 0));
  GuiOptionList* missions = List(Arg(args, 1));
  if (!scenarios) return 0;
  const char* s = scenarios->GetItem(scenarios->GetSelection());
  if (!s) return 0;
  const std::string name = s;
  // A scenario directory holding a file named def is not a set of missions: its name is left in
  // pendingScenario as a request, and the mission list is not filled.
  if (FileExistsInLibrary(("data\\scenarios\\" + name + "\\def").c_str())) {
    FreshStart();
    EndNetworkSession();
    theMissionLoader().pendingScenario = name;
    return 0;
  }
  if (missions) FillMissions(missions, name);
  return 0;
}

int enter_tutorial(GuiWidget*, GuiWidget* const* args) {
  if (GuiOptionList* l = List(Arg(args, 0))) FillMissions(l, "tutorial");
  return 0;
}

// Shared by play_dbg and tutor_dbg. The names and startRequested are left for the mission loader,
// and saveName is emptied so that a name from an earlier load does not go along with the new
// start. FreshStart then clears what a previous game left, and the network session is ended for
// single-player.
void DirectStart(const char* scenario, const char* mission) {
  MissionLoaderState& ml = theMissionLoader();
  ml.scenario = scenario;
  ml.mission = mission;
  ml.saveName.clear();
  ml.startRequested = true;
  FreshStart();
  EndNetworkSession();
  ForgetMainMenu();
}

int play_dbg(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* scenarios = List(Arg(args, 0));
  GuiOptionList* missions = List(Arg(args, 1));
  if (!scenarios || !missions) return 0;
  const char* s = scenarios->GetItem(scenarios->GetSelection());
  const char* m = missions->GetItem(missions->GetSelection());
  // A list with nothing selected gives no item, so pressing start without a choice does nothing.
  if (!s || !m) return 0;
  DirectStart(s, m);
  return 0;
}

int tutor_dbg(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* missions = List(Arg(args, 0));
  const char* m = missions ? missions->GetItem(missions->GetSelection()) : nullptr;
  if (!m) return 0;
  DirectStart("tutorial", m);
  return 0;
}

// Either list may be null and is then skipped. Filling leaves the selection at 0, the first
// directory found, because ClearList puts it there.
void FillLook(GuiOptionList* cursors, GuiOptionList* skins) {
  if (cursors) {
    ClearList(cursors);
    for (const std::string& d : Dirs("data\\layout\\cursors")) cursors->AddItem(d.c_str());
  }
  if (skins) {
    ClearList(skins);
    for (const std::string& d : Dirs("data\\layout\\skins")) skins->AddItem(d.c_str());
  }
}

int enter_vismenu(GuiWidget*, GuiWidget* const* args) {
  FillLook(List(Arg(args, 0)), List(Arg(args, 1)));
  return 0;
}

// Runs both when the player picks a set and when the list is still empty. In the second case it
// fills the list and binds the configuration file, which brings the stored choice back through
// this same callback; the early return keeps the set from being loaded twice.
int select_cursors(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* cursors = List(Arg(args, 0));
  if (!cursors) return 0;
  if (cursors->GetCount() == 0) {
    // The list fills itself; the stored choice (or the first) then comes back through here.
    FillLook(cursors, List(Arg(args, 1)));
    if (const char* file = cursors->GetConfigFile()) {
      // The path is copied first because the pointer comes from the list that BindConfigFile is
      // about to change.
      const std::string path = file;
      cursors->BindConfigFile(path.c_str());
      return 0;
    }
  }
  const char* name = cursors->GetItem(cursors->GetSelection());
  std::string set = name ? name : "default";
  // A nonzero result means the set did not load. The name is switched to default along with the
  // cursors, so the option records the set that was asked for last, not the one that failed.
  if (LoadCursorSet(("data\\layout\\cursors\\" + set).c_str()) != 0) {
    set = "default";
    LoadCursorSet("data\\layout\\cursors\\default");
  }
  theGameOptions().cursorSet = set;
  cursors->SaveChoice();
  return 0;
}

// Takes the same argument order as select_cursors, with the cursor list first and the skin list
// second, and fills an empty list in the same way. With nothing selected the current skin stays.
int select_skin(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* skins = List(Arg(args, 1));
  if (!skins) return 0;
  if (skins->GetCount() == 0) {
    FillLook(List(Arg(args, 0)), skins);
    if (const char* file = skins->GetConfigFile()) {
      const std::string path = file;
      skins->BindConfigFile(path.c_str());
      return 0;
    }
  }
  if (const char* name = skins->GetItem(skins->GetSelection())) ApplySkin(name);
  return 0;
}

// ---- Options ----
int unitspeed_cb(GuiWidget* w, GuiWidget* const*) {
  SetLocalUnitSpeed(Index(w));
  return 0;
}
int unitsel_cb(GuiWidget* w, GuiWidget* const*) {
  SetUnitSelectionMode(Index(w));
  return 0;
}
// Nothing reads the automatic-move option; whatever is chosen it holds 1.
int uamove_cb(GuiWidget*, GuiWidget* const*) {
  theGameOptions().autoMove = 1;
  return 0;
}
int autopause_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().autoPause = Index(w) != 0;
  return 0;
}
int unitrange_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().show_unit_ranges = Index(w) != 0;
  return 0;
}
int bdelay_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().buildDelay = Value(w);
  return 0;
}
int sound_fx(GuiWidget* w, GuiWidget* const*) {
  theSoundManager().SetEffectVolume(static_cast<int>(Value(w)));
  return 0;
}
int sound_env(GuiWidget* w, GuiWidget* const*) {
  theSoundManager().SetEnvironmentVolume(static_cast<int>(Value(w)));
  return 0;
}
int music_vol(GuiWidget* w, GuiWidget* const*) {
  theSoundManager().SetMusicVolume(static_cast<int>(Value(w)));
  return 0;
}
int uniticons_cb(GuiWidget* w, GuiWidget* const*) {
  SetUnitIconDistance(Value(w));
  return 0;
}
int view_distance(GuiWidget* w, GuiWidget* const*) {
  // The choices are steps of 512 counted from one: index 0 gives 512 and index 3 gives 2048. The
  // grid is told at once only if there is one; otherwise just the option holds the value.
  theGameOptions().view_distance = (Index(w) + 1) * 512;
  if (theGrid) theGrid->set_view_distance(static_cast<unsigned>(theGameOptions().view_distance));
  return 0;
}
int wquality_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().water_quality = Index(w);
  return 0;
}
int camera_fx(GuiWidget* w, GuiWidget* const*) {
  // The first entry means on here, the reverse of callbacks such as mouse_yax, so the order of the
  // entries in the layout must not be swapped.
  theGameOptions().camera_fx = Index(w) == 0;
  return 0;
}
int cam_dyn(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().cam_dyn = Value(w);
  return 0;
}
int texture_filter(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().texture_filter = Index(w);
  if (theGrid) theGrid->set_texture_filter(Index(w));
  return 0;
}
int mouse_sensitivity(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().mouse_sensitivity = Value(w);
  return 0;
}
int mouse_yax(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().mouse_yax = Index(w) != 0;
  return 0;
}
int cam_center(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().cam_center = Index(w) != 0;
  return 0;
}
int stratcam_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().stratcam = Index(w) == 0;
  return 0;
}
int cammode_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().cammode = Index(w) != 0;
  return 0;
}
int turn_time_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().turnTimePreset = Index(w);
  return 0;
}
int video_size_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().video_size = Index(w) == 0;
  return 0;
}
int invertx_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().invertx = Index(w) != 0;
  return 0;
}
int inverty_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().inverty = Index(w) != 0;
  return 0;
}
int mover_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().mover = Index(w);
  return 0;
}
int unitmsgs_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().unitMessages = Index(w) == 0;
  return 0;
}
int wheelup_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().wheelup = Index(w) == 0;
  return 0;
}
int diff_cb(GuiWidget* w, GuiWidget* const*) {
  // Maps the list's order to the stored difficulty: entry 0 stores 1, entry 1 stores 0 and entry 2
  // stores 2. Any other index, including the -1 of a missing list, leaves the option as it was.
  static constexpr int kDifficulty[3] = {1, 0, 2};
  const int i = Index(w);
  if (i >= 0 && i < 3) theGameOptions().difficulty = kDifficulty[i];
  return 0;
}
int airmark_cb(GuiWidget* w, GuiWidget* const*) {
  theGameOptions().airmark = Index(w);
  return 0;
}
// Keeps the low mark at least 5 below the high one by pushing the high one up. The moved slider is
// argument 0 and its partner argument 1; hwaterm_cb takes them the other way round.
int lwaterm_cb(GuiWidget*, GuiWidget* const* args) {
  GuiSlider* low = Slider(Arg(args, 0));
  GuiSlider* high = Slider(Arg(args, 1));
  if (!low) return 0;
  GameOptions& o = theGameOptions();
  const float v = low->GetValue();
  // Above 95 there would be no room for the gap below 100. The slider is put back and this pass
  // stores nothing.
  if (v > 95.0f) {
    low->SetValue(95.0f);
    return 0;
  }
  o.lowWaterMark = v;
  if (o.highWaterMark < v + 5.0f) {
    // The extra 0.1 covers the rounding down in MoveSliderQuietly. With low at 50 and high at 52,
    // high becomes 55.1, which a slider with steps of 1 from 0 shows as 55, not 54.
    o.highWaterMark = v + 5.1f;
    MoveSliderQuietly(high, o.highWaterMark);
  }
  return 0;
}
// Mirrors lwaterm_cb: a high mark under 5 is put back to 5, and otherwise the low mark is pushed
// down to keep the gap. With high at 40 and low at 38, low becomes 34.9.
int hwaterm_cb(GuiWidget*, GuiWidget* const* args) {
  GuiSlider* high = Slider(Arg(args, 0));
  GuiSlider* low = Slider(Arg(args, 1));
  if (!high) return 0;
  GameOptions& o = theGameOptions();
  const float v = high->GetValue();
  if (v < 5.0f) {
    high->SetValue(5.0f);
    return 0;
  }
  o.highWaterMark = v;
  if (o.lowWaterMark > v - 5.0f) {
    o.lowWaterMark = v - 5.1f;
    MoveSliderQuietly(low, o.lowWaterMark);
  }
  return 0;
}

// Ties the name a callback is known by to its function; kind is handed unchanged to
// RegisterMenuCallback.
struct Registration {
  const char* name;
  MenuCallbackFn fn;
  int kind;
};

// The strings are the keys under which the functions are registered, so renaming a function must
// leave its string alone. Several entries, such as the save and network callbacks, are defined
// outside this namespace.
const Registration kCallbacks[] = {
    {"final_exit", final_exit, 0},         {"airmark_cb", airmark_cb, 1},
    {"enter_main", enter_main, 0},         {"leave_main", leave_main, 0},
    {"enter_scenario", enter_scenario, 1}, {"enter_mission", enter_mission, 2},
    {"enter_tutorial", enter_tutorial, 1}, {"play_dbg", play_dbg, 2},
    {"savedmp_sel_cb", savedmp_sel_cb, 1}, {"tutor_dbg", tutor_dbg, 1},
    {"submenu_enter", submenu_enter, 1},   {"leave_loadmp_cb", leave_loadmp_cb, 0},
    {"lwaterm_cb", lwaterm_cb, 2},         {"hwaterm_cb", hwaterm_cb, 2},
    {"autopause_cb", autopause_cb, 1},     {"leave_netmenu", leave_netmenu, 0},
    {"sound_fx", sound_fx, 1},             {"sound_env", sound_env, 1},
    {"music_vol", music_vol, 1},           {"uniticons_cb", uniticons_cb, 1},
    {"view_distance", view_distance, 1},   {"wquality_cb", wquality_cb, 1},
    {"camera_fx", camera_fx, 1},           {"unitspeed_cb", unitspeed_cb, 1},
    {"wheelup_cb", wheelup_cb, 1},         {"uamove_cb", uamove_cb, 1},
    {"unitsel_cb", unitsel_cb, 1},         {"enter_vismenu", enter_vismenu, 2},
    {"select_cursors", select_cursors, 2}, {"select_skin", select_skin, 2},
    {"enter_connect", enter_connect, 3},   {"leave_connect", leave_connect, 0},
    {"connect_cb", connect_cb, 2},         {"scanforservers", scanforservers, 1},
    {"selectserver", selectserver, 2},     {"enter_cr_mission", enter_cr_mission, 1},
    {"enter_loadmp_cb", enter_loadmp_cb, 1}, {"create_cb", create_cb, 6},
    {"lobby_cb", lobby_cb, 0},             {"cam_dyn", cam_dyn, 1},
    {"texture_filter", texture_filter, 1}, {"mouse_sensitivity", mouse_sensitivity, 1},
    {"mouse_yax", mouse_yax, 1},           {"cam_center", cam_center, 1},
    {"bdelay_cb", bdelay_cb, 1},           {"unitrange_cb", unitrange_cb, 1},
    {"stratcam_cb", stratcam_cb, 1},       {"enter_create", enter_create, 4},
    {"PlayersCount", PlayersCount, 1},     {"cammode_cb", cammode_cb, 1},
    {"turn_time_cb", turn_time_cb, 1},     {"video_size_cb", video_size_cb, 1},
    {"invertx_cb", invertx_cb, 1},         {"inverty_cb", inverty_cb, 1},
    {"mover_cb", mover_cb, 1},             {"hwgc_cb", lobby_cb, 0},
    {"credits_cb", credits_cb, 0},         {"unitmsgs_cb", unitmsgs_cb, 1},
    {"diff_cb", diff_cb, 1},               {"cb_OpenLoad", cb_OpenLoad, 1},
    {"cb_OpenSave", cb_OpenSave, 1},       {"cb_LoadGame", cb_LoadGame, 1},
    {"cb_SaveGame", cb_SaveGame, 2},       {"cb_ForcedSave", cb_ForcedSave, 1},
    {"MPGameSpeed_cb", MPGameSpeed_cb, 1}, {"MPUnitLimit_cb", MPUnitLimit_cb, 1},
};
// Adding or removing an entry stops the build until this count is changed too, which catches a row
// lost by accident.
static_assert(sizeof(kCallbacks) / sizeof(kCallbacks[0]) == 66);

}  // namespace

// Clears what an earlier game left before a new one starts: the save work is emptied, the loader
// is told the start is fresh, and the experience pool goes back to zero. Both DirectStart and
// enter_mission call it.
void FreshStart() {
  EmptySaveWork();
  theMissionLoader().freshStart = true;
  theMissionLoader().experiencePool = 0.0f;
}

void RegisterMainMenuCallbacks() {
  for (const Registration& r : kCallbacks) RegisterMenuCallback(r.name, r.fn, r.kind);
}

// Does nothing while a menu exists, so it can be called before each opening. The callbacks are
// registered before BuildMainMenu so that their names are known when the widgets are made.
void InitMainMenu() {
  if (theMainMenu) return;
  RegisterMainMenuCallbacks();
  theMainMenu = BuildMainMenu();
  if (!theMainMenu) {
    LogGeneral("main menu:no main menu created ");
    // Without a menu the player could not leave the program, so a failed build takes the normal
    // way out.
    final_exit(nullptr, nullptr);
    return;
  }
  theMainMenu->escapeCloses = false;
  theGuiManager().AddRemoveAllListener(DropMainMenu);
}

void ShowMainMenu() {
  // A mission's help mode would turn every click on the menu into a help text.
  EndHelpMode();
  if (theMainMenuOpen) return;
  InitMainMenu();
  // Tested again because a failed InitMainMenu leaves the pointer null.
  if (theMainMenu) theMainMenu->Open(nullptr);
}

void HideMainMenu() {
  if (!theMainMenuOpen || !theMainMenu) return;
  // A page open over the menu stands in for it in the window list. The pages close first, each
  // giving back the window it stood in for: a menu closed behind an open page came back under it
  // on the next opening, held by the page and by the window list at once, and was destroyed twice
  // with the mission's windows.
  for (int i = 0; i < 64; ++i) {
    // Each pass closes one page until none is left over the menu. The limit of 64 keeps a page
    // that does not go away from hanging the program.
    GuiDialog* page = GuiDialog::OpenOver(theMainMenu);
    if (!page) break;
    page->Close();
  }
  // Both conditions are read again in case closing a page has already closed or dropped the menu.
  if (theMainMenuOpen && theMainMenu) theMainMenu->Close();
}

// The file's existence is the whole message, so it is written with no bytes. Asking for absence
// when there is no file does nothing.
void SetMarkerFile(const char* path, bool present) {
  if (!path) return;
  if (present) {
    if (!pfs::WriteFileAtomic(path, "", 0)) LogGeneral("SetMarkerFile: cannot write %s\n", path);
  } else if (pfs::Exists(path)) {
    pfs::Delete(path);
  }
}

// Looks in the library first and then on the file system. The library test reads the whole file
// and throws the bytes away, so it costs as much as loading it.
bool FileExistsInLibrary(const char* path) {
  std::vector<uint8_t> bytes;
  return path && (theFileLibrary().ReadWholeFile(path, &bytes) || pfs::Exists(path));
}

void ApplySkin(const char* name) {
  // The name must be a single directory name: separators, a colon or two dots would lead out of
  // the skins directory. StoredSkinDirectory applies the same rule when reading the name back.
  if (!name || !*name || std::strpbrk(name, "\\/:") || std::strstr(name, "..")) return;
  theGuiManager().SetSkinDir((std::string("data\\layout\\skins\\") + name).c_str());
  theGameOptions().skin = name;
  // A running mission's HUD takes the new skin's pictures, keeping what is shown.
  HudWindows& hud = theHud();
  // The skin directory is set before this loop, since LoadGraphics has to find the new pictures.
  // Outside a mission the windows may be null and are skipped.
  GuiWidget* windows[] = {hud.bottomBar, hud.objectPanel, hud.minimap, hud.compass, hud.forecast, hud.quickIconBar,
                          hud.notifyBar, hud.chatBar, hud.voiceChatBar};
  for (GuiWidget* w : windows)
    if (w) w->LoadGraphics();
  // The file is replaced whole, so a failed write leaves the last choice.
  if (!pfs::WriteFileAtomic("save\\config\\skins", name, std::strlen(name)))
    LogGeneral("ApplySkin: cannot write save\\config\\skins\n");
}

std::string StoredSkinDirectory() {
  std::vector<uint8_t> bytes;
  // An unreadable file, an empty one or one over 64 bytes gives an empty string, which callers
  // must take as no stored skin.
  if (!pfs::ReadFile("save\\config\\skins", &bytes) || bytes.empty() || bytes.size() > 64) return std::string();
  std::string name(bytes.begin(), bytes.end());
  // Only the first line counts, so a file edited by hand may end in a line break: blue followed by
  // a break gives data\layout\skins\blue.
  const size_t end = name.find_first_of("\r\n");
  if (end != std::string::npos) name.resize(end);
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos)
    return std::string();
  return "data\\layout\\skins\\" + name;
}
