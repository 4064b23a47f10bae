// The multiplayer pages of the main menu.
#include "screens/MultiplayerMenus.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/GameState.h"
#include "gui/GuiDialog.h"
#include "gui/GuiManager.h"
#include "gui/GuiOptionList.h"
#include "gui/GuiSlider.h"
#include "gui/GuiTextInput.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/NetSaveInfo.h"
#include "net/PlayerNameFile.h"
#include "platform/fs/Fs.h"
#include "platform/net/NetAddress.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"

namespace {

// A scan takes about 200 ms: 20 pumps with a sleep of 10 ms after each. scanforservers blocks its
// caller for that long, and these two numbers bound the time servers have to answer.
constexpr int kScanPumps = 20;
constexpr int kScanPumpMs = 10;
constexpr size_t kNameBuffer = 64;

// The link in use while none has been set; built on first use.
MultiplayerLink& ProgramLink() {
  static MultiplayerLink link;
  return link;
}
// Null stands for the program's own link. A link set here is only pointed to, not owned, so
// whoever sets it must keep it alive until it is replaced.
MultiplayerLink* theLink = nullptr;

// Walks the null-terminated list from its front, so an index past the end gives null instead of
// reading beyond the terminator. With {a, null} and n = 1 the loop stops at i = 1.
GuiWidget* Arg(GuiWidget* const* args, int n) {
  for (int i = 0; i <= n; ++i)
    if (!args || !args[i]) return nullptr;
  return args[n];
}
// Null both for a missing argument and for a widget of another type, so the callbacks need one
// test for either case.
GuiOptionList* ListArg(GuiWidget* const* args, int n) { return dynamic_cast<GuiOptionList*>(Arg(args, n)); }
GuiTextInput* InputArg(GuiWidget* const* args, int n) { return dynamic_cast<GuiTextInput*>(Arg(args, n)); }

// Takes the index afresh from the count on each round, then puts the selection back to 0 for the
// next fill. The list must not be null; the callers test it first.
void ClearList(GuiOptionList* l) {
  while (l->GetCount() > 0) l->RemoveItem(l->GetCount() - 1);
  l->selection = 0;
}

// Null when there is no list; the callers treat a null item as nothing chosen.
const char* SelectedItem(GuiOptionList* l) { return l ? l->GetItem(l->GetSelection()) : nullptr; }

// The text of the input with its change callback run, as if typed.
void PutText(GuiTextInput* input, const char* text) {
  if (!input) return;
  input->SetText(text);
  if (input->callback) input->callback(input, input->callbackData);
}

// Goes through the link, so a link set in place of the program's gets the messages too.
void ShowMessage(int index) { theMultiplayerLink().ShowMessage(index); }

// Closes the open pages down to the main menu, which is shown.
void ReturnToMainMenu() {
  GuiManager& gui = theGuiManager();
  // The front window is asked for again after each Close, and 16 rounds bound the loop should a
  // page stay in front. It ends at the menu itself, at a hidden page or at a window that is no
  // dialog. Unlike LeaveMenuForRoom it leaves the close callbacks in place.
  for (int guard = 0; guard < 16; ++guard) {
    auto* page = dynamic_cast<GuiDialog*>(gui.FrontWindow());
    if (!page || page == theMainMenu || !page->IsShown()) break;
    page->Close();
  }
  ShowMainMenu();
}

// Takes any widget of a page and climbs to its topmost parent. Null, or a page that is already
// closed, is left alone, so it may follow ReturnToMainMenu.
void ClosePage(GuiWidget* w) {
  while (w && w->GetParent()) w = w->GetParent();
  if (auto* page = dynamic_cast<GuiDialog*>(w); page && page->IsShown()) page->Close();
}

// The menu's open page: the window whose chain of previous pages leads to the menu.
GuiDialog* OpenMenuPage() {
  GuiManager& gui = theGuiManager();
  for (int i = 0; i < gui.WindowCount(); ++i) {
    auto* page = dynamic_cast<GuiDialog*>(gui.GetWindow(i));
    // The menu's own window matches too, as a chain of length zero. While theMainMenu is null
    // nothing matches and the result is null.
    for (GuiDialog* d = page; d; d = dynamic_cast<GuiDialog*>(d->GetPreviousWindow()))
      if (d == theMainMenu) return page;
  }
  return nullptr;
}

// The room takes the screen: the open pages and the menu close, without their leave callbacks
// (they would end the session just set up, or return to a mission). The menu then stands in no
// window list and no page holds it: the room's end opens it again, a mission start deletes it
// (DropMainMenu). Nothing is deleted here: a button of the open page is still running this callback.
void LeaveMenuForRoom() {
  for (GuiDialog* page = OpenMenuPage(); page;) {
    // Read before Close, so the walk does not depend on what closing does to the link.
    auto* previous = dynamic_cast<GuiDialog*>(page->GetPreviousWindow());
    const GuiCallback leave = page->closeCallback;
    page->closeCallback = nullptr;
    page->Close();
    // Put back once the page is closed, so its next ordinary close runs the callback again.
    page->closeCallback = leave;
    page = previous;
  }
  if (theMainMenuOpen) theSoundManager().ScaleEnvironmentVolume(100);  // as the menu's close would
  theMainMenuOpen = 0;
}

// The name of the input when it is a valid player name (message 15 otherwise), stored for next time.
bool TakePlayerName(GuiTextInput* input, std::string* name) {
  *name = input ? input->Text() : std::string();
  // A rejected name still stands in *name, but it is not written to the file, and the callers stop
  // on false.
  if (!IsValidPlayerName(name->c_str())) {
    ShowMessage(15);
    return false;
  }
  WritePlayerName(name->c_str());
  return true;
}

// The saved player name, else the machine's host name.
std::string DefaultPlayerName() {
  char name[kNameBuffer];
  if (ReadPlayerName(name, sizeof name)) return name;
  return theMultiplayerLink().HostName();
}

// Both ways of hosting, create_cb and ResumeAsHost, come through here after OpenSession has
// succeeded and before they make the room. The player count set here is 8 whatever the page or the
// save says; their own number goes to CreateGameRoom.
void StartHosting(const char* playerName) {
  MultiplayerLink& link = theMultiplayerLink();
  link.ResetIdTable();
  link.StartListening();
  link.SetPlayerCount(8);
  link.SetPlayerName(playerName);
}

// The reference to an array of 260 makes the compiler refuse any other buffer, so sizeof is its
// real size. A longer name is cut to 259 characters and still terminated.
void CopyName(char (&to)[260], const std::string& from) {
  std::snprintf(to, sizeof to, "%s", from.c_str());
}

// Every page that opens or joins a session would end the network game behind the in-game menu at
// once, its player declared the loser: such a page closes again while one runs (as the save page
// does) and says why; the game is left only through its own ways out.
bool ClosedForRunningGame(GuiWidget* page) {
  // True tells the enter callback to return at once. enter_cr_mission, enter_loadmp_cb and
  // enter_connect ask before they change any state, because opening a session would replace the
  // running one.
  if (!theGameServer().NetworkGameActive || theGameState != GS_MenuWeather) return false;
  LogGeneral("Multiplayer pages: a network game runs; the page closes\n");
  while (page && page->GetParent()) page = page->GetParent();
  if (auto* dialog = dynamic_cast<GuiDialog*>(page); dialog && dialog->IsShown()) {
    // Not through its leave callback: the join pages' one destroys the running game's transport.
    const GuiCallback leave = dialog->closeCallback;
    dialog->closeCallback = nullptr;
    dialog->Close();
    // Restored for the page's later, ordinary closes.
    dialog->closeCallback = leave;
  }
  ShowMessage(kNetMessageGameRuns);
  return true;
}

}  // namespace

// ---- The program's link ----

MultiplayerLink::~MultiplayerLink() = default;
int MultiplayerLink::OpenSession(int a, int b, int lobbySession) {
  return theGameServer().OpenSession(a, b, lobbySession);
}
void MultiplayerLink::PumpNetwork() { theGameServer().PumpNetwork(); }
void MultiplayerLink::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
int MultiplayerLink::ScanForServers() { return theGameServer().ScanForServers(); }
const NetFoundServer* MultiplayerLink::NextFoundServer() { return theGameServer().NextFoundServer(); }
void MultiplayerLink::ResetIdTable() { theGameServer().ResetIdTable(); }
int MultiplayerLink::StartListening() { return theGameServer().StartListening(); }
void MultiplayerLink::SetPlayerCount(int count) { theGameServer().SetPlayerCount(count); }
void MultiplayerLink::SetPlayerName(const char* name) { theGameServer().SetPlayerName(name); }
// enter_connect compares this with the tag in a save and refuses the save with message 17 when
// they differ.
uint8_t MultiplayerLink::SessionTag() { return kNetSessionTag; }
int MultiplayerLink::ConnectToServer(const char* address) { return theGameServer().ConnectToServer(address); }
void MultiplayerLink::SetJoinCredentials(uint32_t a, uint32_t b, uint32_t c) {
  theGameServer().SetJoinCredentials(a, b, c);
}
void MultiplayerLink::DestroyTransport() { theGameServer().DestroyTransport(); }
int MultiplayerLink::ReadNetSaveInfo(const char* netSavePath, const char* controlPath, NetSaveInfo* out) {
  // The leading :: picks the free function. Without it the name would find this member, which
  // would call itself for ever; the same holds for CreateGameRoom below.
  return ::ReadNetSaveInfo(netSavePath, controlPath, out);
}
uint32_t MultiplayerLink::MakeCheckSum(const char* saveName) { return ::MakeCheckSum(saveName, false); }
GameRoom* MultiplayerLink::CreateGameRoom(int expectedPlayers) { return ::CreateGameRoom(expectedPlayers); }
void MultiplayerLink::ShowMessage(int index) { ShowNetMessageBox(index); }
std::string MultiplayerLink::HostName() { return pnet::HostName(); }

void SetMultiplayerLink(MultiplayerLink* link) { theLink = link; }
// Asked on each call, so a newly set link counts from the next call on. Callbacks such as
// create_cb keep the reference while they run, so the link must not be swapped in the middle of
// one.
MultiplayerLink& theMultiplayerLink() { return theLink ? *theLink : ProgramLink(); }

// saveInfo is a reference to the pointer theResumedNetSave returns, not a pointer of its own: a
// reset or a move into it here changes what its other users see.
MultiplayerMenuState::MultiplayerMenuState() : saveInfo(theResumedNetSave()) {}
MultiplayerMenuState::~MultiplayerMenuState() = default;
MultiplayerMenuState& theMultiplayerMenus() {
  static MultiplayerMenuState state;
  return state;
}

bool IsValidPlayerName(const char* name) {
  if (!name) return false;
  // The cast is needed because isalpha takes no negative value but EOF. "1234567A" passes with its
  // letter in the eighth place, "12345678A" does not.
  for (int i = 0; i < 8 && name[i]; ++i)
    if (std::isalpha(static_cast<unsigned char>(name[i]))) return true;
  return false;
}

// Adds the null test; the rule itself is IsPlainSaveName's, shared with the other saves.
bool IsPlainNetSaveName(const char* name) { return name && IsPlainSaveName(name); }

// ---- Creating a game ----

int enter_cr_mission(GuiWidget* page, GuiWidget* const* args) {
  if (ClosedForRunningGame(page)) return 0;
  // A new game drops the save of an earlier resume, which would otherwise stay in the shared
  // pointer.
  theMultiplayerMenus().saveInfo.reset();
  GuiOptionList* maps = ListArg(args, 0);
  if (!maps) return 0;
  ClearList(maps);
  FileLibrary& lib = theFileLibrary();
  FileFindState* state = nullptr;
  // The condition itself moves on to the next file through state, which starts as null, so each
  // continue below skips just one file.
  while (lib.FindFiles("data\\map_desc", "*.def", &state)) {
    const char* file = FileLibrary::FindName(state);
    if (!file || !*file) continue;
    MapDescription map;
    const std::string path = std::string("data\\map_desc\\") + file;
    if (ReadMapDescription(path.c_str(), &map) < 0) continue;
    // Several files may carry the same map name; it is listed once, because enter_create looks the
    // map up by this name and not by its file.
    if (maps->Find(map.mapName.c_str()) < 0) maps->AddItem(map.mapName.c_str());
  }
  maps->SortItems();
  return 0;
}

int enter_create(GuiWidget*, GuiWidget* const* args) {
  GuiTextInput* name = InputArg(args, 0);
  GuiOptionList* players = ListArg(args, 1);
  GuiOptionList* maps = ListArg(args, 2);
  GuiOptionList* modes = ListArg(args, 3);
  MapDescription& map = theMapDescription();
  const char* chosen = SelectedItem(maps);
  // This fills the program-wide description, from which create_cb later takes the scenario and
  // mission names, so this page has to be entered before that callback runs. Without a known map
  // it is cleared, and nothing of an earlier choice stays.
  if (!chosen || !FindMapDescription(chosen, &map)) map.Clear();
  if (players) {
    ClearList(players);
    // Entry 0 stands for two players. A map for 4 gives "2", "3" and "4" at the indexes 0 to 2,
    // with the last one selected; create_cb adds the 2 again.
    for (int n = 2; n <= map.playerCount; ++n) players->AddItem(std::to_string(n).c_str());
    if (players->GetCount() > 0) players->SetSelection(players->GetCount() - 1);
  }
  if (modes) {
    ClearList(modes);
    // create_cb tells the mode by comparing the selected label with the same database text, so
    // both places must use the same keys.
    if (map.modes & MapDescription::kModeNormal) modes->AddItem(theTextDatabase().GetText("mode_normal"));
    if (map.modes & MapDescription::kModeCombat) modes->AddItem(theTextDatabase().GetText("mode_combat"));
  }
  // Goes through PutText so that the input's own callback sees the name as well.
  PutText(name, DefaultPlayerName().c_str());
  return 0;
}

// Nothing to do on a change: create_cb reads the number from the list itself.
int PlayersCount(GuiWidget*, GuiWidget* const*) { return 0; }

int create_cb(GuiWidget*, GuiWidget* const* args) {
  GuiTextInput* nameInput = InputArg(args, 0);
  GuiOptionList* players = ListArg(args, 1);
  GuiOptionList* modes = ListArg(args, 2);
  GuiOptionList* limit = ListArg(args, 3);
  auto* turnTime = dynamic_cast<GuiSlider*>(Arg(args, 4));
  GuiOptionList* tech = ListArg(args, 5);
  MultiplayerLink& link = theMultiplayerLink();
  GameServer& server = theGameServer();

  // Raised before the attempt, so it is set after a failure too; from then on leave_netmenu opens
  // the menu anew.
  theMultiplayerMenus().netMenu = 1;
  if (!link.OpenSession(0, 1, 0)) {
    // The pages are closed first and the message is shown last, so it opens over the menu.
    ReturnToMainMenu();
    ShowMessage(10);
    return 0;
  }
  std::string name;
  // With a bad name the page stays open, and the player can correct it and try again.
  if (!TakePlayerName(nameInput, &name)) return 0;

  const char* mode = SelectedItem(modes);
  // 2 for the combat label; 1 for the other one, and also when no mode is selected.
  server.combatMode = mode && std::strcmp(mode, theTextDatabase().GetText("mode_combat")) == 0 ? 2 : 1;
  // The session keeps its turn time in minutes, as the page's slider counts it.
  const bool limited = limit && limit->GetSelection() == 0 && turnTime;
  // Only entry 0 of the limit list makes the slider count. Another entry, or a missing widget,
  // gives -1.
  server.lobbyTurnMinutes = limited ? static_cast<int>(turnTime->GetValue()) : -1;
  server.techLevel = tech ? tech->GetSelection() : 0;
  // A negative selection counts as level 0.
  if (server.techLevel < 0) server.techLevel = 0;
  server.ownAlliance = 0;
  StartHosting(name.c_str());
  const MapDescription& map = theMapDescription();
  CopyName(server.scenarioName, map.setName);
  CopyName(server.missionName, map.mapName);
  LogNet("\nMenu: creating a game of %d players on \"%s\" (%s), combat mode %d, turn time %d, tech level %d",
         (players ? players->GetSelection() : 0) + 2, server.missionName, server.scenarioName, server.combatMode,
         server.lobbyTurnMinutes, server.techLevel);

  LeaveMenuForRoom();
  FreshStart();
  // The list is still read after its page was closed, which works because LeaveMenuForRoom deletes
  // nothing. Entry 2 asks for 4 players; without a list it is 2.
  GameRoom* room = link.CreateGameRoom((players ? players->GetSelection() : 0) + 2);
  if (!room) return 0;
  room->Open();
  // The alliance must be in the room before the host's player is registered in it.
  room->ownAlliance = server.ownAlliance;
  room->RegisterHostPlayer();
  return 0;
}

// ---- Saved network games ----

int enter_loadmp_cb(GuiWidget* page, GuiWidget* const* args) {
  if (ClosedForRunningGame(page)) return 0;
  // Set only once the page may really open. enter_connect takes its third argument for a list of
  // saves while this is set; leave_loadmp_cb and connect_cb clear it.
  theMultiplayerMenus().netLoadMode = 1;
  GuiOptionList* saves = ListArg(args, 0);
  if (!saves) return 0;
  ClearList(saves);
  for (const std::string& dir : pfs::Enumerate("save\\network\\*", true)) {
    // enter_connect builds paths from the chosen entry, so a name that could lead out of the
    // folder is not offered.
    if (!IsPlainNetSaveName(dir.c_str())) {
      LogGeneral("Saved network games: \"%s\" is no plain folder name; left out\n", dir.c_str());
      continue;
    }
    saves->AddItem(dir.c_str());
  }
  saves->SortItems();
  return 0;
}

int leave_loadmp_cb(GuiWidget*, GuiWidget* const*) {
  theMultiplayerMenus().netLoadMode = 0;
  return 0;
}

// Nothing to note on a selection: enter_connect asks the list itself when it runs.
int savedmp_sel_cb(GuiWidget*, GuiWidget* const*) { return 0; }

// ---- Joining ----

int scanforservers(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* servers = ListArg(args, 0);
  if (!servers) return 0;
  MultiplayerLink& link = theMultiplayerLink();
  std::vector<uint32_t>& addresses = theMultiplayerMenus().serverAddresses;
  // The list and the addresses are emptied together and grow together: entry i belongs to
  // serverAddresses[i], and selectserver relies on it. For that reason this list, unlike those of
  // maps and saves, must not be sorted.
  ClearList(servers);
  addresses.clear();
  // The replies are read only after the pumps, so a server that answers later is not in this
  // scan's list.
  link.ScanForServers();
  for (int i = 0; i < kScanPumps; ++i) {
    link.PumpNetwork();
    link.Sleep(kScanPumpMs);
  }
  while (const NetFoundServer* found = link.NextFoundServer()) {
    // The name came from the network: only what fits its field.
    const std::string name(found->name, strnlen(found->name, sizeof found->name));
    // Should AddItem add nothing, the address is left out as well; otherwise the later entries
    // would point at the wrong servers.
    const int before = servers->GetCount();
    servers->AddItem(name.c_str());
    if (servers->GetCount() > before) addresses.push_back(found->ip);
  }
  if (servers->GetCount() > 0) servers->Select(0);
  return 0;
}

int selectserver(GuiWidget*, GuiWidget* const* args) {
  GuiOptionList* servers = ListArg(args, 0);
  GuiTextInput* address = InputArg(args, 1);
  const std::vector<uint32_t>& addresses = theMultiplayerMenus().serverAddresses;
  const int i = servers ? servers->GetSelection() : -1;
  // Covers a missing list, no selection, an empty scan and a missing input; the address typed so
  // far then stays.
  if (i < 0 || i >= static_cast<int>(addresses.size()) || !address) return 0;
  const uint32_t ip = addresses[static_cast<size_t>(i)];
  uint8_t b[4];
  // The bytes are taken as they lie in memory, so the result does not depend on the machine's byte
  // order. The text needs at most 15 characters and the terminator.
  std::memcpy(b, &ip, sizeof b);  // network byte order: the first number first
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  PutText(address, text);
  return 0;
}

// A saved network game made on this machine as the host comes back as a room of its own.
static void ResumeAsHost(const NetSaveInfo& info) {
  MultiplayerLink& link = theMultiplayerLink();
  GameServer& server = theGameServer();
  // The settings come from the save instead of the page's widgets and are in place before
  // StartHosting begins to listen.
  server.combatMode = info.combatMode;
  server.lobbyTurnMinutes = SavedTurnMinutes(info.turnTime);
  server.techLevel = info.techLevel;
  theGameOptions().mpGameSpeed = info.gameSpeed;
  server.ownAlliance = info.ownAlliance;
  // The clients learn from these names that the save, not a map, is loaded.
  CopyName(server.scenarioName, "Saved Game");
  CopyName(server.missionName, info.saveName);
  StartHosting(info.ownName.c_str());
  // create_cb and connect_cb call FreshStart after this step. Here it is not called, because it
  // marks the next mission as a fresh start, and this one continues a save.
  LeaveMenuForRoom();
  GameRoom* room = link.CreateGameRoom(info.playerCount);
  if (!room) return;
  // Set before Open, so the room knows from the start that it continues a save.
  room->resumed = true;
  room->Open();
  room->ownAlliance = server.ownAlliance;
  room->RegisterHostPlayer();
}

int enter_connect(GuiWidget* page, GuiWidget* const* args) {
  MultiplayerMenuState& state = theMultiplayerMenus();
  MultiplayerLink& link = theMultiplayerLink();
  GuiTextInput* nameInput = InputArg(args, 0);
  GuiOptionList* servers = ListArg(args, 1);
  // Asked before the reset below, so a running game keeps its saved data and its session.
  if (ClosedForRunningGame(page)) return 0;
  state.saveInfo.reset();

  // Only from the page of saved games does the third argument name a save; from elsewhere this is
  // a plain join.
  const char* saved = state.netLoadMode ? SelectedItem(ListArg(args, 2)) : nullptr;
  // Tested again here, since the name now goes into paths. A refused name falls through to a plain
  // join.
  if (saved && !IsPlainNetSaveName(saved)) {
    LogGeneral("Saved network games: \"%s\" is no plain folder name; not resumed\n", saved);
    saved = nullptr;
  }
  if (saved) {
    const std::string name = saved;
    const std::string netSave = "save\\network\\" + name + "\\net_save";
    const std::string control = "save\\network\\" + name + "\\control";
    state.netMenu = 1;
    if (!link.OpenSession(0, 1, 0)) {
      ReturnToMainMenu();
      ShowMessage(10);
      // Closes the page being entered, should ReturnToMainMenu have left it shown.
      ClosePage(page);
      return 0;
    }
    auto info = std::make_unique<NetSaveInfo>();
    // Three tests stand before the save is accepted: its files can be read (else message 16), its
    // session tag is this program's (17), and the checksum made now equals the stored one (16).
    // Until then info stays local, so a failed resume leaves saveInfo null.
    if (!link.ReadNetSaveInfo(netSave.c_str(), control.c_str(), info.get())) {
      ShowMessage(16);
      ClosePage(page);
      return 0;
    }
    // The folder's name is kept with the data: ResumeAsHost shows it as the mission name, and
    // connect_cb sends a checksum of it.
    info->saveName = name;
    if (info->sessionTag != link.SessionTag()) {
      ShowMessage(17);
      ClosePage(page);
      return 0;
    }
    if (link.MakeCheckSum(name.c_str()) != static_cast<uint32_t>(info->controlChecksum)) {
      ShowMessage(16);
      ClosePage(page);
      return 0;
    }
    state.saveInfo = std::move(info);
    // The host's way ends here without a scan, as the room takes the place of the page.
    if (state.saveInfo->serverFlag) {
      ResumeAsHost(*state.saveInfo);
      return 0;
    }
    // A client's save goes on as a join.
  }

  // Stays set while the join page is up; connect_cb and leave_connect clear it.
  state.netBackground = 1;
  state.netMenu = 1;
  // The second argument is 0 for joining and 1 for hosting. A client's save has already opened a
  // session with 1 above, so this call opens it again for the join.
  if (!link.OpenSession(0, 0, 0)) {
    ReturnToMainMenu();
    ShowMessage(10);
    return 0;
  }
  // Ended with null, because Arg reads the list up to its terminator.
  GuiWidget* scanArgs[] = {servers, nullptr};
  if (servers) scanforservers(page, scanArgs);
  // A resumed client is offered the name it had in the save, not the stored default.
  PutText(nameInput, state.saveInfo ? state.saveInfo->ownName.c_str() : DefaultPlayerName().c_str());
  return 0;
}

int connect_cb(GuiWidget*, GuiWidget* const* args) {
  MultiplayerMenuState& state = theMultiplayerMenus();
  MultiplayerLink& link = theMultiplayerLink();
  GameServer& server = theGameServer();
  std::string name;
  if (!TakePlayerName(InputArg(args, 0), &name)) return 0;
  GuiTextInput* addressInput = InputArg(args, 1);
  const std::string address = addressInput ? addressInput->Text() : std::string();
  // Without an address nothing has changed yet but the stored name, and the page stays open.
  if (address.empty()) return 0;

  state.netBackground = 0;
  link.SetPlayerName(name.c_str());
  link.ResetIdTable();
  // For a resumed save the credentials are its control checksum, a checksum of its name, and 1; a
  // plain join sends three zeros.
  if (const NetSaveInfo* info = state.saveInfo.get())
    link.SetJoinCredentials(static_cast<uint32_t>(info->controlChecksum),
                            XorChecksum8(info->saveName.data(), info->saveName.size()), 1);
  else
    link.SetJoinCredentials(0, 0, 0);
  link.ConnectToServer(address.c_str());
  // Cleared right after the attempt, so a later connection does not carry this save's credentials.
  link.SetJoinCredentials(0, 0, 0);

  LeaveMenuForRoom();
  FreshStart();
  // A client passes 0; only the hosting paths give a number of players.
  GameRoom* room = link.CreateGameRoom(0);
  // LeaveMenuForRoom closes the pages without their leave callbacks, so what leave_loadmp_cb would
  // clear is cleared here.
  state.netLoadMode = 0;
  if (!room) return 0;
  room->ownAlliance = server.ownAlliance;
  room->Open();
  return 0;
}

int leave_connect(GuiWidget*, GuiWidget* const*) {
  // Backing out of the join page ends its session altogether. Any code that closes the page but
  // wants to keep the session must take this callback off first.
  theMultiplayerLink().DestroyTransport();
  GameServer& server = theGameServer();
  server.NetworkGameActive = 0;
  server.lobbyConnect = 0;
  theMultiplayerMenus().netBackground = 0;
  return 0;
}

int leave_netmenu(GuiWidget*, GuiWidget* const*) {
  // Behind the in-game menu a mission runs: the page's Back only goes back to that menu.
  if (!theMultiplayerMenus().netMenu || theGameState == GS_MenuWeather) return 0;
  HideMainMenu();
  // Set between hiding and showing, so that the menu opens again under the main menu's state.
  theGameState = GS_MainMenu;
  ShowMainMenu();
  return 0;
}

int MPGameSpeed_cb(GuiWidget* w, GuiWidget* const*) {
  auto* l = dynamic_cast<GuiOptionList*>(w);
  // The entry's index is the speed itself; a widget that is no list gives 0.
  theGameOptions().mpGameSpeed = l ? l->GetSelection() : 0;
  return 0;
}

int MPUnitLimit_cb(GuiWidget* w, GuiWidget* const*) {
  // Indexed by the list's entry: entry 3 gives 80. Entry 0 and anything outside 1 to 5 give -1.
  static constexpr int kLimits[6] = {-1, 40, 50, 80, 100, 150};
  auto* l = dynamic_cast<GuiOptionList*>(w);
  const int i = l ? l->GetSelection() : -1;
  theGameOptions().MPUnitLimit = i >= 1 && i <= 5 ? kLimits[i] : -1;
  return 0;
}
