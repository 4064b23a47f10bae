// The load page and the in-game save page.
#include "screens/SlotMenus.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/GameState.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiDialog.h"
#include "gui/GuiOptionList.h"
#include "gui/GuiServices.h"
#include "gui/GuiManager.h"
#include "gui/GuiTurnTimer.h"
#include "gui/MessageLines.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "scenario/GameStateStruct.h"
#include "scenario/SaveGame.h"
#include "screens/GameView.h"
#include "screens/MenuCallbacks.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/TextDatabase.h"

namespace {

constexpr int kMaxTitle = 255;

// The key itself when the text database has none.
const char* SlotText(const char* key) {
  TextDatabase& db = theTextDatabase();
  return db.HasKey(key) ? db.GetText(key) : key;
}

GuiOptionList* List(GuiWidget* const* args) { return args ? dynamic_cast<GuiOptionList*>(args[0]) : nullptr; }

GuiWidget* TopWindow(GuiWidget* w) {
  while (w && w->GetParent()) w = w->GetParent();
  return w;
}

// The directory of the selected slot, empty when none is selected.
std::string SelectedSlotDir(GuiOptionList* list) {
  const char* name = list ? SaveSlotName(list->GetSelection()) : nullptr;
  return name ? std::string("save\\") + name : std::string();
}

bool ReadTitleFile(const std::string& path, char* out, int outSize) {
  pfs::File* f = pfs::Open(path.c_str(), pfs::Mode::Read);
  if (!f) return false;
  char buf[kMaxTitle + 1];
  const size_t got = pfs::Read(f, buf, kMaxTitle);
  pfs::Close(f);
  size_t n = 0;
  while (n < got && buf[n] != '\r' && buf[n] != '\n' && buf[n] != '\0') ++n;
  const size_t keep = n < static_cast<size_t>(outSize - 1) ? n : static_cast<size_t>(outSize - 1);
  std::memcpy(out, buf, keep);
  out[keep] = 0;
  return true;
}

}  // namespace

const char* SaveSlotName(int slot) {
  static const char* const kNames[kSaveSlots] = {"quicksave", "autosave1", "save0001", "save0002",
                                                  "save0003",  "save0004",  "save0005", "save0006",
                                                  "save0007",  "save0008",  "save0009", "save0010"};
  return slot >= 0 && slot < kSaveSlots ? kNames[slot] : nullptr;
}

bool ReadSlotTitle(const char* slotDir, char* out, int outSize) {
  if (!slotDir || !out || outSize < 1) return false;
  out[0] = 0;
  const std::string dir = slotDir;
  if (ReadTitleFile(dir + "\\name", out, outSize)) return true;
  // A save stopped between its two renames left the slot set aside; the next load restores it.
  if (pfs::IsDirectory((dir + ".old").c_str()) && !pfs::Exists((dir + "\\name").c_str()))
    return ReadTitleFile(dir + ".old\\name", out, outSize);
  return false;
}

void FillSlotList(GuiOptionList* list) {
  if (!list) return;
  while (list->GetCount() > 0) list->RemoveItem(list->GetCount() - 1);
  for (int slot = 0; slot < kSaveSlots; ++slot) {
    char title[kMaxTitle + 1];
    const std::string dir = std::string("save\\") + SaveSlotName(slot);
    const bool used = ReadSlotTitle(dir.c_str(), title, sizeof title);
    if (slot >= 2) {
      list->AddItem(used ? title : SlotText("menu_empty"));
      continue;
    }
    // The quick save and the autosave keep their names, and tell what they hold as the others do.
    std::string entry = SlotText(slot == 0 ? "menu_quicksave" : "menu_autosave1");
    if (used && title[0]) entry += std::string(": ") + title;
    list->AddItem(entry.c_str());
  }
}

int SaveIntoSlot(const char* dir) {
  const bool hold = !theGameServer().NetworkGameActive && !theGameStateStruct().paused;
  HudWindows& hud = theHud();
  GuiTurnTimer* timer = hud.bottomBar ? hud.bottomBar->GetTurnTimer() : nullptr;
  int seconds = 0;
  if (hold) {
    seconds = timer ? timer->GetRemainingSeconds() : 0;
    SetGameClockSpeed(0.0f);
  }
  const int rc = SaveGame(dir, false, false);
  if (hold) {
    if (timer) timer->Start(seconds);
    SetGameClockSpeed(1.0f);
  }
  return rc;
}

int cb_OpenLoad(GuiWidget*, GuiWidget* const* args) {
  FillSlotList(List(args));
  return 0;
}

int cb_OpenSave(GuiWidget* w, GuiWidget* const* args) {
  // Only a single-player mission behind the in-game menu can be saved from here.
  if (theGameState != GS_MenuWeather || theGameServer().NetworkGameActive) {
    if (auto* page = dynamic_cast<GuiDialog*>(w)) page->Close();
    return 0;
  }
  FillSlotList(List(args));
  return 0;
}

int cb_LoadGame(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* list = List(args);
  const std::string dir = SelectedSlotDir(list);
  if (dir.empty()) return 0;
  // A save that cannot be loaded leaves the running game and its session alone (the load says why).
  if (MissingSavedGameFiles(dir.c_str()).empty()) theGameServer().EndSession();
  LoadGame(dir.c_str());
  return 0;
}

void ShowMissionFilesMissing() {
  const char* text = NetMessageText(kNetMessageMissionFiles);
  if (theGameState == GS_InGame) {
    theMessageLines().AddLine(text, -1.0f, -1.0f, -1, false, false);
    return;
  }
  // The in-game menu keeps its mission behind it; every other state has none to go back to.
  if (theGameState != GS_MenuWeather) {
    theGameState = GS_MainMenu;
    RestartMenuBackground();
  }
  ShowMainMenu();
  theGuiManager().ShowCursor(true);
  ShowNetMessageBox(kNetMessageMissionFiles);
}

int cb_SaveGame(GuiWidget* w, GuiWidget* const* args) {
  GuiOptionList* list = List(args);
  const std::string dir = SelectedSlotDir(list);
  if (dir.empty()) return 0;
  // A save titled exactly like the empty slot's text counts as empty and is replaced unasked.
  const char* entry = list->GetItem(list->GetSelection());
  if (entry && std::strcmp(entry, SlotText("menu_empty")) != 0) {
    auto* confirm = args[1] ? dynamic_cast<GuiDialog*>(args[1]) : nullptr;
    if (confirm) {
      confirm->Open(TopWindow(w));
      return 0;
    }
  }
  SaveIntoSlot(dir.c_str());
  FillSlotList(list);
  return 0;
}

int cb_ForcedSave(GuiWidget* w, GuiWidget* const* args) {
  GuiOptionList* list = List(args);
  const std::string dir = SelectedSlotDir(list);
  if (!dir.empty()) {
    SaveIntoSlot(dir.c_str());
    FillSlotList(list);
  }
  if (auto* confirm = dynamic_cast<GuiDialog*>(TopWindow(w))) confirm->Close();
  return 0;
}
