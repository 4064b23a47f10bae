/*
 * Runs the room where the players of a network game gather before it starts: who is in, on which
 * island and in which alliance, under which settings, and when the start may happen. The host owns
 * the roster and sends it out; the clients' messages arrive in HandleMessage, which checks them
 * and changes the same rows that the local controls change. A start goes from PressStart over the
 * start record to the clients' WSMSG_READY answers, and ends in startNow on the host and
 * startReceived on a client. Step must run repeatedly, since it finishes delayed kicks and moves
 * file transfers on.
 */
#include "net/GameRoom.h"

#include <algorithm>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/GameState.h"
#include "net/FileTransfer.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "net/MapDescription.h"
#include "net/NetSaveInfo.h"
#include "net/NetSession.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionRes.h"
#include "scenario/SaveGame.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/TextDatabase.h"

namespace {

// Owns the one room there can be. The pointer that theGameRoom returns is borrowed from here and
// dies with the next CreateGameRoom or DeleteGameRoom.
std::unique_ptr<GameRoom>& Room() {
  static std::unique_ptr<GameRoom> room;
  return room;
}

constexpr uint32_t kOwnChatColour = 0x0CDDFF;
constexpr uint32_t kChatColour = 0xFFFFFF;
constexpr int kChatTextMax = 99;  // the chat buffers hold 100 bytes

bool Drop(const char* what, int length, int sender) {
  LogNet("\nWS: %s (%d bytes) from player %d; dropped", what, length, sender);
  return false;
}

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

std::string IslandPicture(int island) {
  char file[32];
  std::snprintf(file, sizeof file, "player%d.tga", island);
  return file;
}

}  // namespace

void RoomStartRecord::Reset() {
  // 255 marks an entry without a player. BuildStartRecord overwrites only the entries it has rows
  // for, so the rest must hold the mark beforehand.
  std::memset(bytes, 255, sizeof bytes);
  bytes[0] = WSMSG_START;
  bytes[1] = 0;
}

RoomStartRecord& theRoomStartRecord() {
  // Reset runs once on first use, so that a reader who comes before any start finds a record
  // without players instead of zeros, which would look like player 0.
  static RoomStartRecord record = [] {
    RoomStartRecord r;
    r.Reset();
    return r;
  }();
  return record;
}

uint8_t* theRoomLogoFlags() {
  // Indexed by player id, 1 for a player with a custom logo. The array outlives the room, which is
  // why the GameRoom constructor clears it.
  static uint8_t flags[8] = {};
  return flags;
}

std::unique_ptr<NetSaveInfo>& theResumedNetSave() {
  static std::unique_ptr<NetSaveInfo> info;
  return info;
}

std::string& theOwnLogoFile() {
  static std::string file;
  return file;
}

const NetSaveInfo* RoomResumedSave() {
  // A save put into theResumedNetSave wins over the lobby's, and the lobby's counts only in a
  // lobby session. The caller gets a borrowed pointer, or null when nothing is resumed.
  if (const NetSaveInfo* save = theResumedNetSave().get()) return save;
  return theGameServer().IsLobbySession() ? theLobbyLink().resumeInfo.get() : nullptr;
}

std::string LobbyLogoOf(const char* name) {
  const size_t n = name ? std::strlen(name) : 0;
  // An empty name is a prefix of any file name, so without this return it would take the first
  // logo in the list.
  if (n == 0) return {};
  // A logo belongs to a player when its file name begins with the player's name, upper and lower
  // case being equal: "Ann" takes "ann.tga". The first match in the list's order wins.
  for (const std::string& logo : theLobbyLink().logoNames)
    if (logo.size() >= n && strncasecmp(logo.c_str(), name, n) == 0 && IsPlainFileName(logo.data(), logo.size()))
      return logo;
  return {};
}

bool CopyPlayerLogo(const char* name, int player, bool hasCustomLogo, bool own) {
  // The island's default picture is the starting point, and it stays the source when no custom
  // logo can be found below. The copy is written under the player number, so player 2 gets
  // data\temp\player2.tga whatever the source was called.
  std::string source = "data\\logos\\" + IslandPicture(player);
  if (hasCustomLogo && theGameServer().IsLobbySession()) {
    const std::string logo = LobbyLogoOf(name);
    if (!logo.empty()) source = std::string(FileTransfer::kCacheDir) + "\\" + logo;
  } else if (hasCustomLogo) {
    // Outside a lobby the own logo is read from the logo directory, where ChooseLogo took it from,
    // while another player's comes from the transfer cache.
    const std::string cached = FileTransfer::CachedLogoFileName(name);
    if (own && !theOwnLogoFile().empty() && IsPlainFileName(theOwnLogoFile().data(), theOwnLogoFile().size()))
      source = "data\\logos\\" + theOwnLogoFile();
    else if (!own && !cached.empty())
      source = std::string(FileTransfer::kCacheDir) + "\\" + cached;
  }
  const std::string target = "data\\temp\\" + IslandPicture(player);
  // Through the file library: the default logos live in the archive, the cached ones on disk.
  std::vector<uint8_t> bytes;
  if (!theFileLibrary().ReadWholeFile(source.c_str(), &bytes)) {
    LogNet("\nCopyPlayerLogo: cannot read %s", source.c_str());
    return false;
  }
  pfs::MakeDir("data\\temp");
  if (!pfs::WriteFileAtomic(target.c_str(), bytes.data(), bytes.size())) {
    LogNet("\nCopyPlayerLogo: cannot write %s", target.c_str());
    return false;
  }
  return true;
}

GameRoom* theGameRoom() { return Room().get(); }

GameRoom* CreateGameRoom(int expectedPlayers) {
  // The old room goes before the new one is built, so its destructor closes its window first and
  // the new constructor's reset of the logo flags is not mixed up with the old room's state.
  Room().reset();
  Room() = std::make_unique<GameRoom>(expectedPlayers);
  return Room().get();
}

void DeleteGameRoom() { Room().reset(); }

// ---- Creation ----

GameRoom::GameRoom(int expected) : expectedPlayers(expected) {
  const GameServer& server = theGameServer();
  const bool host = server.IsServer();
  maxPlayers = host && theMapDescription().playerCount > 0 ? theMapDescription().playerCount : 8;
  // With expectedPlayers at 4 the host opens positions 1 to 3 as awaiting and closes the others. A
  // client starts with all of them closed, and FreePosition relies on that difference.
  for (int p = 1; p < kPositions; ++p) slotTypes[p] = host && p < expectedPlayers ? kAwaiting : kNotUsed;
  slotTypes[0] = kHuman;
  for (int i = 0; i < 8; ++i) theRoomLogoFlags()[i] = 0;
  // The callback keeps a pointer to this room, so the room must stay at its address for as long as
  // the transfer object exists.
  fileTransfer = std::make_unique<FileTransfer>(FileTransfer::SessionLinks([this](int id) { return RowName(id); }));
}

GameRoom::~GameRoom() {
  // The window exists only after Open, so a room that was created but not opened has nothing to
  // close.
  if (opened) CloseGameRoomWindow(this);
}

void GameRoom::Open() {
  opened = true;
  const NetSaveInfo* save = RoomResumedSave();
  // A resumed game takes its settings from the save instead of the options chosen on this machine.
  // The flag alone is not enough, as the values can only come from a save that is there.
  if (resumed && save) {
    GameServer& server = theGameServer();
    if (!FindMapDescription(server.missionName, &theMapDescription()))
      LogNet("\nWS: the saved game's map \"%s\" has no description", server.missionName);
    server.lobbyTurnMinutes = SavedTurnMinutes(save->turnTime);
    server.techLevel = save->techLevel;
    server.combatMode = save->combatMode;
    theGameOptions().mpGameSpeed = save->gameSpeed;
    if (IsHost() && theMapDescription().playerCount > 0) maxPlayers = theMapDescription().playerCount;
  } else if (IsHost() && theGameServer().IsLobbySession()) {
    // The lobby names the map; its description gives the islands and the room's size.
    const char* map = theGameServer().missionName;
    if (!FindMapDescription(map, &theMapDescription())) {
      LogNet("\nWS: the lobby's map \"%s\" has no description", map);
      // Clear removes what an earlier map left in the shared description, so that only the name of
      // the unknown map stands in it. With no player count known, maxPlayers keeps the
      // constructor's value.
      theMapDescription().Clear();
      theMapDescription().mapName = map;
    }
    if (theMapDescription().playerCount > 0) maxPlayers = theMapDescription().playerCount;
  }
  OpenGameRoomWindow(this);
  Redraw();
}

void GameRoom::RegisterHostPlayer() {
  hostRegistered = true;
  theGameServer().RegisterHostPlayer();
}

// ---- Helpers ----

bool GameRoom::IsHost() const { return theGameServer().IsServer(); }

// The transport reports the host's own player as id 0, a client's as its slot + 1.
int GameRoom::OwnId() const { return IsHost() ? 0 : theGameServer().GetID(); }

int GameRoom::Send(const uint8_t* message, int length, int destination) {
  return theGameServer().SendMessage(message, length, destination);
}

void GameRoom::Redraw() {
  if (opened) RedrawGameRoomWindow(this);
}

bool GameRoom::TransferRunning() const { return fileTransfer && fileTransfer->Busy(); }

void GameRoom::DropTransfersOf(int id) {
  if (fileTransfer) fileTransfer->DropPeer(id);
}

void GameRoom::HandleFileMessage(const uint8_t* message, int length, int sender) {
  if (!fileTransfer) return;
  if (message[0] == WSMSG_FILE_ACK) {
    fileTransfer->HandleFileAck(message, length, sender);
    return;
  }
  // A negative result means there is nothing to store yet or at all. Otherwise the slot number is
  // also the id of the player whose logo arrived, which is why FindRow takes it below.
  const int slot = fileTransfer->HandleFileChunk(message, length, sender);
  if (slot < 0) return;
  const std::vector<uint8_t>& data = fileTransfer->SlotData(slot);
  std::string file;
  if (!fileTransfer->StoreLogo(slot, data.data(), static_cast<int>(data.size()), &file)) return;
  const int row = FindRow(slot);
  // The player may have left while the file was under way; the logo is then stored but no row
  // shows it.
  if (row >= 0) ShowCachedLogo(row);
  Redraw();
}

const char* GameRoom::RowName(int id) const {
  const int row = FindRow(id);
  // The text belongs to the row and is valid only until the row is changed or cleared. Null stands
  // for an id without a row.
  return row >= 0 ? rows[row].name.c_str() : nullptr;
}

void GameRoom::ShowCachedLogo(int row) {
  const std::string file = FileTransfer::CachedLogoFileName(rows[row].name.c_str());
  if (file.empty()) return;
  rows[row].logoDir = FileTransfer::kCacheDir;
  rows[row].logoFile = file;
}

// WSMSG_LOGO_OFFER: a player's custom logo, taken from the cache when it holds it, else fetched.
void GameRoom::TakeLogoOffer(const uint8_t* m, int length, int sender) {
  const int player = m[2];
  // Only the host may offer a logo for someone else, because it passes the earlier offers on to a
  // newcomer in OnPlayerName. HandleMessage has already checked the length and that the id is
  // below 8.
  if (sender != 0 && sender != player) {
    Drop("WSMSG_LOGO_OFFER for another player", length, sender);
    return;
  }
  if (player == OwnId()) return;
  const int32_t size = static_cast<int32_t>(GetNetU32(m + 4));
  const uint8_t checksum = m[8];
  // Checksum and flag are kept even when the player has no row yet; the WSMSG_NEW_PLAYER case
  // reads both to pick the logo for the new row.
  logoChecksum[player] = checksum;
  theRoomLogoFlags()[player] = 1;
  const int row = FindRow(player);
  if (row >= 0 && FileTransfer::HasCachedLogo(rows[row].name.c_str(), checksum, size)) {
    ShowCachedLogo(row);
    // The host loads a cached logo into the player's slot, since it never received the file in
    // this session and newcomers are offered it by the size known there.
    if (IsHost() && fileTransfer) {
      const std::string path = std::string(FileTransfer::kCacheDir) + "\\" + rows[row].logoFile;
      fileTransfer->LoadSlotFile(player, path.c_str());
    }
    Redraw();
    return;
  }
  if (fileTransfer && fileTransfer->RequestFile(player, size) < 0)
    LogNet("\nWS: The logo of player %d (%d bytes) is not fetched", player, static_cast<int>(size));
}

int GameRoom::FindRow(int id) const {
  // A row marked as left still counts as found here. The result is an index into rows, which is
  // neither the player id nor the position.
  for (int r = 0; r < kRows; ++r)
    if (rows[r].valid && rows[r].id == id) return r;
  return -1;
}

int GameRoom::OccupiedRows() const {
  int n = 0;
  for (const Row& row : rows) n += row.valid && !row.left ? 1 : 0;
  return n;
}

int GameRoom::OccupiedHumanRows() const {
  int n = 0;
  for (const Row& row : rows) n += row.valid && !row.left && !row.computer ? 1 : 0;
  return n;
}

int GameRoom::PlayerCount() const {
  int n = 0;
  // The host counts places, not people: itself, one client, one computer and one awaited player
  // make 4. A client takes the first source it has, in the order of the host's announced number,
  // the save and the lobby.
  if (IsHost()) {
    for (int p = 0; p < kPositions; ++p) n += p == 0 || slotTypes[p] != kNotUsed ? 1 : 0;
  } else if (announcedPlayers > 0) {
    n = announcedPlayers;
  } else if (const NetSaveInfo* save = RoomResumedSave()) {
    n = save->playerCount;
  } else if (theGameServer().IsLobbySession()) {
    n = theLobbyLink().numberOfPlayers;
  }
  // A client outside those knows only who is in.
  if (n <= 0) n = OccupiedRows();
  return std::clamp(n, 1, kRows);
}

int GameRoom::HumanRows() const {
  // Unlike OccupiedHumanRows this does not look at the left mark. The WSMSG_READY case compares
  // its answers with this number.
  int n = 0;
  for (const Row& row : rows) n += row.valid && !row.computer ? 1 : 0;
  return n;
}

int GameRoom::FreePosition() const {
  // On the host a newcomer may take only a place held open for a player. A client's places start
  // out as not used, so there that is what free means.
  const int wanted = IsHost() ? kAwaiting : kNotUsed;
  for (int p = 1; p < kPositions; ++p)
    if (slotTypes[p] == wanted) return p;
  return -1;
}

void GameRoom::RefuseWhenFull() {
  if (!IsHost()) return;
  bool awaiting = false;
  for (int p = 1; p < kPositions; ++p) awaiting = awaiting || slotTypes[p] == kAwaiting;
  // One awaited place is enough to let connections in; with none left the transport turns them
  // away. Each change of slotTypes should be followed by this call.
  theGameServer().SetRefuseConnections(!awaiting);
}

void GameRoom::SetDefaultLogo(int row) {
  Row& r = rows[row];
  r.logoDir = "data\\logos";
  r.logoFile = IslandPicture(r.island);
}

void GameRoom::SetRowIsland(int row, int island) {
  Row& r = rows[row];
  r.island = island;
  // A player with a custom logo keeps it when the island changes; anyone else's picture follows
  // the island number. Ids outside 0-7 have no flag and count as having the default.
  const bool custom = r.id >= 0 && r.id < 8 && theRoomLogoFlags()[r.id];
  if (!custom) SetDefaultLogo(row);
}

// ---- Rows ----

void GameRoom::OnPlayerName(const NetPlayerNameRecord& record) {
  const int id = record.id;
  // The transport lost the kicked player, or its slot has a new one.
  if (id > 0 && id < 8 && IsHost()) kickPending[id] = false;
  // The row goes first, then KickPlayer tells the others if this is the host, and drops the
  // connection.
  if (record.remove) {
    const int row = FindRow(id);
    if (row >= 0) RemoveRow(row);
    KickPlayer(id);
    return;
  }
  const char* name = record.name ? record.name : "";
  // Both the transport and a WSMSG_NEW_PLAYER can report the same player, so a second report
  // changes nothing here.
  if (FindRow(id) >= 0) {
    LogNet("\nWS: player %d has a row already", id);
    return;
  }
  const int row = AddRow(name, id);
  if (row < 0 || !IsHost()) return;
  // The host introduces the new player and the others to each other.
  for (int r = 0; r < kRows; ++r) {
    const Row& other = rows[r];
    if (r == row || !other.valid || other.computer) continue;
    if (other.id != OwnId()) AnnounceNewPlayer(row, other.id);
    if (id != OwnId()) {
      AnnounceNewPlayer(r, id);
      LogNet("\nWS: Send to %d: Set alliance == %d to %s", id, other.alliance, other.name.c_str());
    }
  }
  // The offers follow the roster on purpose: TakeLogoOffer looks in its cache under the name in
  // the player's row, so the newcomer needs that row first.
  if (id != OwnId() && !theGameServer().IsLobbySession()) {
    for (int p = 0; p < 8; ++p) {
      if (!theRoomLogoFlags()[p] || p == id) continue;
      // The host's own logo lies in OwnData, the others' sizes are known from their offers or
      // loaded slots.
      const size_t size = p == OwnId() ? fileTransfer->OwnData().size() : size_t(fileTransfer->ExpectedSize(p));
      if (size == 0) continue;  // nothing here to pass on
      uint8_t m[kRoomLogoOfferSize] = {WSMSG_LOGO_OFFER, 0, static_cast<uint8_t>(p)};
      PutNetU32(m + 4, static_cast<uint32_t>(size));
      m[8] = logoChecksum[p];
      Send(m, sizeof m, id);
    }
  }
  if (id != OwnId() && ownRow >= 0) {
    const uint8_t m[kRoomAllianceSize] = {WSMSG_CHNG_ALLIANCE, 0, static_cast<uint8_t>(rows[ownRow].alliance),
                                          static_cast<uint8_t>(OwnId())};
    Send(m, sizeof m, id);
    LogNet("\nWS: Send change alliance to = %d , alliance == %d", id, rows[ownRow].alliance);
  }
}

void GameRoom::AnnounceNewPlayer(int row, int to) {
  const Row& r = rows[row];
  // The length travels in one byte, so a longer name is cut to 255 bytes. Bytes 4 to 7 stay zero.
  const size_t n = std::min<size_t>(r.name.size(), 255);
  uint8_t m[kRoomNewPlayerHeader + 255] = {WSMSG_NEW_PLAYER, 0, static_cast<uint8_t>(r.id), static_cast<uint8_t>(n)};
  m[8] = static_cast<uint8_t>(r.alliance);
  m[9] = static_cast<uint8_t>(r.island);
  std::memcpy(m + kRoomNewPlayerHeader, r.name.data(), n);
  Send(m, kRoomNewPlayerHeader + static_cast<int>(n), to);
}

int GameRoom::AddRow(const char* name, int id, int position) {
  if (FindRow(id) >= 0) {
    LogNet("\nWS: player %d has a row already", id);
    return FindRow(id);
  }
  // Id 0 is the host and takes position 0 without a search. A player who finds no place is
  // disconnected, so a caller must be ready for -1.
  if (id != 0 && position < 0) {
    position = FreePosition();
    if (position < 0) {
      LogNet("\nWS: no free place for player %d (%s); dropped", id, name);
      theGameServer().DropPlayer(id);
      return -1;
    }
  }
  if (position < 0) position = 0;
  int row = -1;
  for (int r = 0; r < kRows && row < 0; ++r)
    if (!rows[r].valid) row = r;
  if (row < 0) {
    LogNet("\nWS: every row is taken; player %d (%s) dropped", id, name);
    theGameServer().DropPlayer(id);
    return -1;
  }
  if (id != 0) slotTypes[position] = id >= kFirstComputerId ? kComputer : kHuman;
  Row& r = rows[row];
  // Assigning a fresh Row wipes what the previous occupant left, such as its left mark, before the
  // new fields are set.
  r = Row();
  r.valid = true;
  r.name = name ? name : "";
  r.id = id;
  r.position = position;
  r.computer = id >= kFirstComputerId;
  r.logoDir = "data\\logos";
  r.logoFile = "player0.tga";
  const bool lobby = theGameServer().IsLobbySession();
  if (lobby && !r.computer) {
    const std::string logo = LobbyLogoOf(r.name.c_str());
    if (!logo.empty()) {
      r.logoDir = FileTransfer::kCacheDir;
      r.logoFile = logo;
      if (id >= 0 && id < 8) theRoomLogoFlags()[id] = 1;
    }
  }

  const bool own = !r.computer && id == OwnId();
  // The own row takes over the alliance held in ownAlliance, which lives outside the rows and so
  // survives the row being cleared.
  if (own) {
    ownRow = row;
    r.alliance = ownAlliance;
    if (lobby && IsHost() && theLobbyLink().ownIsland >= 0 && theLobbyLink().ownIsland < maxPlayers) {
      ownIsland = theLobbyLink().ownIsland;
      SetRowIsland(row, ownIsland);
      SendOwnIsland();
    }
    const NetSaveInfo* save = RoomResumedSave();
    if (IsHost() && resumed && save) {
      // This leads back into AddRow once per saved computer, through SetSlotType and
      // AddComputerRow. ownRow is already set by then, and computer rows take neither this branch
      // nor the one below.
      ResumeComputerRows();
      ownIsland = save->ownId;
      SetRowIsland(row, ownIsland);
      SendOwnIsland();
    }
    // The islands of a resumed game are fixed by the save, so ChooseIsland refuses from here on.
    if (resumed) islandsLocked = true;
  } else if (!r.computer && ownRow >= 0) {
    if (IsHost()) {
      // The settings go out first because the client checks islands against maxPlayers, which it
      // derives from the map named there. A computer on an island past that limit would be dropped
      // as malformed.
      SendSettings(id);
      SendComputerRows(id);
    } else {
      const uint8_t m[kRoomAllianceSize] = {WSMSG_CHNG_ALLIANCE, 0, static_cast<uint8_t>(rows[ownRow].alliance),
                                            static_cast<uint8_t>(OwnId())};
      Send(m, sizeof m, id);
    }
  }
  RefuseWhenFull();
  Redraw();
  return row;
}

void GameRoom::ResumeComputerRows() {
  const NetSaveInfo* save = RoomResumedSave();
  if (!save) return;
  for (int i = 0; i < save->computerCount && i < NetSaveInfo::kMaxPlayers; ++i) {
    int position = -1;
    // Only an awaited or closed place will do; SetSlotType would refuse one taken by a human and
    // do nothing for one that is a computer already.
    for (int p = 1; p < kPositions && position < 0; ++p)
      if (slotTypes[p] == kAwaiting || slotTypes[p] == kNotUsed) position = p;
    if (position < 0) break;
    SetSlotType(position, kComputer);
    // AddComputerRow has just used this id and moved the counter on, so counter minus one finds
    // the new row. If no row could be added, the search fails and the entry is skipped.
    const int row = FindRow(nextComputerId - 1);
    if (row < 0) continue;
    // The id stored in the save serves as the island number here, as it does for the own player.
    SetRowIsland(row, save->computers[i].id);
    SendChangePlayer(row, CNetDriver::kToOthers);
    // Toggling flips the current value, so this counts on a new computer row starting in alliance
    // 0.
    if (save->computers[i].alliance == 1) ToggleAlliance(row);
  }
}

void GameRoom::RemoveRow(int index) {
  if (index < 0 || index >= kRows || !rows[index].valid) return;
  Row& r = rows[index];
  // r refers to the row itself, so these values must be copied before the row is cleared.
  const int id = r.id;
  const int position = r.position;
  const bool computer = r.computer;
  r = Row();
  if (index == ownRow) ownRow = -1;
  if (startPressed && IsHost()) {
    // The start waits for this player's answer no more; the host starts again by hand.
    if (const int result = CanStart()) ShowNetMessageBox(result);
  }
  // On the host a human's place opens again for the next player, while a computer's place closes.
  // A client always marks it not used, which is where its FreePosition looks.
  if (position > 0) slotTypes[position] = IsHost() ? (computer ? kNotUsed : kAwaiting) : kNotUsed;
  startPressed = 0;
  // The count starts at 1 for the host itself, which sends no WSMSG_READY.
  startAcks = 1;
  if (id >= 0 && id < 8) {
    theRoomLogoFlags()[id] = 0;
    DropTransfersOf(id);
  }
  if (IsHost()) theGameServer().SetRefuseConnections(false);
  RefuseWhenFull();
  Redraw();
}

int GameRoom::KickPlayer(int id) {
  GameServer& server = theGameServer();
  if (IsHost()) {
    uint8_t m[kRoomPlayerLeftSize] = {WSMSG_PLAYER_LEFT, 0};
    PutNetU32(m + 4, static_cast<uint32_t>(id));
    Send(m, sizeof m, CNetDriver::kToOthers);
    // Dropped at once, the player would lose the message with the slot's resends and hear of
    // its kick only as a lost connection.
    if (id > 0 && id < 8 && server.AwaitingAcknowledgement(id) > 0)
      kickPending[id] = true;
    else
      server.DropPlayer(id);
    return 1;
  }
  // A client cannot drop itself this way; the caller sees the 0 and has to leave by other means,
  // as the WSMSG_PLAYER_LEFT case does.
  if (id == OwnId()) return 0;
  server.DropPlayer(id);
  return 1;
}

int GameRoom::CanStart() {
  // Returns 0 when the game may start, otherwise the index of a text in NetMessageText. The first
  // obstacle found wins: a running transfer hides an awaited place (3), which hides an empty
  // alliance (1 or 2) and two players on one island (4).
  if (TransferRunning()) return 11;
  for (int p = 1; p < kPositions; ++p)
    if (slotTypes[p] == kAwaiting) return 3;
  bool inZero = false, inOne = false;
  for (const Row& r : rows) {
    if (!r.valid) continue;
    inZero = inZero || r.alliance == 0;
    inOne = inOne || r.alliance == 1;
  }
  if (!inZero) return 1;
  if (!inOne) return 2;
  bool same = false;
  for (int a = 0; a < kRows; ++a) {
    if (!rows[a].valid) continue;
    LogNet("\n WS check: Player %d has island %d alliance == %d", rows[a].id, rows[a].island, rows[a].alliance);
    // Starting at a + 1 compares each pair once and keeps a row from being compared with itself.
    for (int b = a + 1; b < kRows; ++b)
      if (rows[b].valid && rows[b].island == rows[a].island) same = true;
  }
  if (same) return 4;
  // A mission without its files would start every peer in an empty world.
  if (const std::string missing = MissingStartFiles(); !missing.empty()) {
    LogNet("\nWS: the game cannot start: %s is missing", missing.c_str());
    return kNetMessageMissionFiles;
  }
  return 0;
}

std::string GameRoom::MissingStartFiles() const {
  // An empty result means that nothing is missing; otherwise the text names the obstacle for the
  // log. The names are tested as plain file names before they become part of a path, because a
  // client has them from the host's message.
  if (const NetSaveInfo* save = RoomResumedSave(); save && resumed) {
    if (!IsPlainSaveName(save->saveName)) return "save\\network\\" + save->saveName;
    return MissingSavedGameFiles(("save\\network\\" + save->saveName).c_str());
  }
  // A client knows the map from the settings; the host named its session after it.
  const MapDescription& map = theMapDescription();
  const GameServer& server = theGameServer();
  const std::string scenario = !IsHost() && !map.setName.empty() ? map.setName : server.scenarioName;
  const std::string mission = !IsHost() && !map.mapName.empty() ? map.mapName : server.missionName;
  if (!IsPlainFileName(scenario.c_str(), scenario.size()) || !IsPlainFileName(mission.c_str(), mission.size()))
    return "the mission \"" + mission + "\" of \"" + scenario + "\"";
  char dir[512];
  MissionDirectoryOf(scenario.c_str(), mission.c_str(), dir, sizeof dir);
  return MissingMissionFiles(dir);
}

// ---- Controls ----

int GameRoom::AddComputerRow(int position) {
  // The counter moves on even if AddRow then fails, so a failed attempt leaves a gap in the ids.
  const int id = nextComputerId++;
  const int row = AddRow(Text("lm_computer"), id, position);
  if (row >= 0) SetDefaultLogo(row);
  return row;
}

void GameRoom::SetSlotType(int position, int type) {
  if (startPressed || !IsHost() || position < 1 || position >= kPositions) return;
  if (type < kAwaiting || type > kNotUsed) return;
  const int old = slotTypes[position];
  // A human's place cannot be changed here; the host has to remove the player with KickRow, which
  // reopens it.
  if (old == kHuman || old == type) return;
  const int players = PlayerCount();
  if (old == kComputer) {
    for (int r = 0; r < kRows; ++r)
      if (rows[r].valid && rows[r].computer && rows[r].position == position) {
        const int id = rows[r].id;
        // The row is cleared directly instead of through RemoveRow, since the place gets its new
        // type just below and no start can be pending. The id is saved first because the others
        // are told by id.
        rows[r] = Row();
        SendPlayerState(id, false);
      }
  }
  slotTypes[position] = type;
  if (type == kComputer) {
    const int row = AddComputerRow(position);
    if (row >= 0) SendPlayerState(rows[row].id, true);
  }
  RefuseWhenFull();
  // The clients show the game's number of players from the settings.
  if (PlayerCount() != players)
    for (int r = 0; r < kRows; ++r)
      if (rows[r].valid && !rows[r].computer && r != ownRow) SendSettings(rows[r].id);
  Redraw();
}

void GameRoom::SendPlayerState(int id, bool present) {
  uint8_t m[kRoomPlayerStateSize] = {WSMSG_PLAYER_STATE, 0};
  PutNetU32(m + 4, static_cast<uint32_t>(id));
  m[8] = present ? 1 : 0;
  Send(m, sizeof m, CNetDriver::kToOthers);
}

void GameRoom::SendChangePlayer(int row, int to) {
  const Row& r = rows[row];
  uint8_t m[kRoomChangePlayerSize] = {WSMSG_CHNG_PLAYER, 0, static_cast<uint8_t>(r.alliance),
                                      static_cast<uint8_t>(r.island)};
  PutNetU32(m + 4, static_cast<uint32_t>(r.id));
  Send(m, sizeof m, to);
}

void GameRoom::SendComputerRows(int to) {
  for (int r = 0; r < kRows; ++r) {
    if (!rows[r].valid || !rows[r].computer) continue;
    uint8_t m[kRoomPlayerStateSize] = {WSMSG_PLAYER_STATE, 0};
    PutNetU32(m + 4, static_cast<uint32_t>(rows[r].id));
    m[8] = 1;
    Send(m, sizeof m, to);
    // The change must follow the state message: a client ignores WSMSG_CHNG_PLAYER for an id
    // without a row, and the state message is what creates the row.
    SendChangePlayer(r, to);
  }
}

void GameRoom::SendSettings(int to) {
  const GameServer& server = theGameServer();
  const std::string& map = theMapDescription().mapName.empty() ? std::string(server.missionName)
                                                                : theMapDescription().mapName;
  const size_t n = std::min<size_t>(map.size(), 255);
  // The layout has to agree with ApplySettings: name length in byte 2, combat mode in 3, turn
  // minutes from 4, tech level in 8, game speed in 9. The name follows the header without a
  // closing zero.
  uint8_t m[kRoomSettingsHeader + 255] = {WSMSG_SETTINGS, 0, static_cast<uint8_t>(n),
                                          static_cast<uint8_t>(server.combatMode)};
  PutNetU32(m + 4, static_cast<uint32_t>(server.lobbyTurnMinutes));
  m[8] = static_cast<uint8_t>(server.techLevel);
  m[9] = static_cast<uint8_t>(theGameOptions().mpGameSpeed);
  m[10] = resumed ? 1 : 0;
  // The spare byte: the game's number of players, which the clients' settings panel shows too.
  m[11] = static_cast<uint8_t>(PlayerCount());
  PutNetU32(m + 12, static_cast<uint32_t>(theGameOptions().MPUnitLimit));
  std::memcpy(m + kRoomSettingsHeader, map.data(), n);
  Send(m, kRoomSettingsHeader + static_cast<int>(n), to);
}

void GameRoom::SendOwnIsland() {
  // The message carries no player id; receivers apply it to the player it came from.
  const uint8_t m[kRoomIslandSize] = {WSMSG_CHNG_ISLAND, 0, static_cast<uint8_t>(ownIsland)};
  Send(m, sizeof m, CNetDriver::kToOthers);
}

void GameRoom::KickRow(int row) {
  if (startPressed || !IsHost() || row < 0 || row >= kRows) return;
  const Row& r = rows[row];
  if (!r.valid || r.computer || row == ownRow) return;
  // The id is copied because RemoveRow clears the row that r refers to.
  const int id = r.id;
  RemoveRow(row);
  KickPlayer(id);
}

void GameRoom::BuildStartRecord(RoomStartRecord* out) const {
  out->Reset();
  int i = 0;
  for (const Row& r : rows) {
    if (!r.valid || r.left || i >= 8) continue;
    // Three columns of eight bytes hold ids, alliances and islands. The second row, with id 3,
    // alliance 1 and island 5, sets bytes 3, 11 and 19. Skipped rows leave no gap, as i moves only
    // with a written entry.
    out->bytes[2 + i] = static_cast<uint8_t>(r.id);
    out->bytes[10 + i] = static_cast<uint8_t>(r.alliance);
    out->bytes[18 + i] = static_cast<uint8_t>(r.island);
    ++i;
  }
}

void GameRoom::PressStart() {
  if (startPressed || !IsHost()) return;
  if (const int result = CanStart()) {
    ShowNetMessageBox(result);
    return;
  }
  // From here the roster must not change: new connections are refused and delayed kicks are
  // carried out before the record is built from the rows.
  theGameServer().SetRefuseConnections(true);
  DropKickedPlayers(true);  // the session starts without them
  BuildStartRecord(&theRoomStartRecord());
  bool others = false;
  for (int r = 0; r < kRows; ++r) others = others || (rows[r].valid && !rows[r].computer && r != ownRow);
  startPressed = 1;
  if (others) {
    Send(theRoomStartRecord().bytes, kStartRecordSize, CNetDriver::kToOthers);
  } else {
    // With only computers besides the host no WSMSG_READY will come, so the start has to be given
    // here.
    startNow = 1;
  }
}

void GameRoom::PressBack() {
  if (IsHost()) {
    // The host closes the room by kicking each client. A client instead asks the host to take it
    // out, and the host then tells the others.
    for (int r = 0; r < kRows; ++r)
      if (rows[r].valid && !rows[r].computer && r != ownRow) KickPlayer(rows[r].id);
  } else {
    uint8_t m[kRoomRemoveSize] = {WSMSG_REMOVE_PLAYER, 0};
    PutNetU32(m + 4, static_cast<uint32_t>(OwnId()));
    Send(m, sizeof m, CNetDriver::kToServer);
  }
  leaveRequested = 1;
}

void GameRoom::ToggleAlliance(int row) {
  if (startPressed || row < 0 || row >= kRows || !rows[row].valid) return;
  Row& r = rows[row];
  if (row == ownRow) {
    // ownAlliance and the row are changed together, because AddRow copies ownAlliance into a new
    // own row and ApplySettings copies it back in a lobby session.
    ownAlliance = ownAlliance ? 0 : 1;
    r.alliance = ownAlliance;
    const uint8_t m[kRoomAllianceSize] = {WSMSG_CHNG_ALLIANCE, 0, static_cast<uint8_t>(ownAlliance),
                                          static_cast<uint8_t>(OwnId())};
    Send(m, sizeof m, CNetDriver::kToOthers);
  } else if (IsHost() && r.computer) {
    r.alliance = r.alliance ? 0 : 1;
    SendChangePlayer(row, CNetDriver::kToOthers);
  } else {
    // Another human's alliance is not ours to change, on the host either; it arrives by
    // WSMSG_CHNG_ALLIANCE.
    return;
  }
  Redraw();
}

void GameRoom::ChooseIsland(int island) {
  // Islands run from 0 to maxPlayers - 1, so a map for 4 players allows 0 to 3. Peers make the
  // same test on arrival and drop a number outside it.
  if (startPressed || islandsLocked || ownRow < 0 || island < 0 || island >= maxPlayers) return;
  ownIsland = island;
  SetRowIsland(ownRow, island);
  SendOwnIsland();
  Redraw();
}

void GameRoom::ChooseComputerIsland(int row, int island) {
  if (startPressed || !IsHost() || row < 0 || row >= kRows || !rows[row].computer || island < 0 ||
      island >= maxPlayers)
    return;
  rows[row].island = island;
  SetDefaultLogo(row);
  SendChangePlayer(row, CNetDriver::kToOthers);
  Redraw();
}

void GameRoom::ChooseLogo(const char* file) {
  if (!file || !*file || ownRow < 0) return;
  const int own = OwnId();
  const std::string path = std::string("data\\logos\\") + file;
  // Loading comes last in the test and before any change, so a file that fails to load leaves the
  // previous logo and its offer as they were.
  if (own < 0 || own >= 8 || !IsPlainFileName(file, std::strlen(file)) || !fileTransfer ||
      !fileTransfer->LoadOwnFile(path.c_str())) {
    LogNet("\nWS: The logo %s cannot be offered", file);
    return;
  }
  ownLogoFile = file;
  theOwnLogoFile() = file;
  rows[ownRow].logoDir = "data\\logos";
  rows[ownRow].logoFile = file;
  theRoomLogoFlags()[own] = 1;
  logoChecksum[own] = fileTransfer->OwnChecksum();
  // Only size and checksum go out here. A peer that has the file in its cache needs no more, and
  // another one requests the bytes in TakeLogoOffer.
  uint8_t m[kRoomLogoOfferSize] = {WSMSG_LOGO_OFFER, 0, static_cast<uint8_t>(own)};
  PutNetU32(m + 4, static_cast<uint32_t>(fileTransfer->OwnData().size()));
  m[8] = logoChecksum[own];
  Send(m, sizeof m, CNetDriver::kToOthers);
  Redraw();
}

// ---- Chat ----

void GameRoom::SendChat(const char* text) {
  if (!text || !*text) return;
  const bool host = IsHost();
  if (!host && !theGameServer().IsConnected()) return;
  const size_t n = std::min<size_t>(std::strlen(text), kChatTextMax);
  uint8_t m[kRoomChatHeader + kChatTextMax] = {WSMSG_CHAT, 0};
  PutNetU16(m + 2, static_cast<uint16_t>(n));
  std::memcpy(m + kRoomChatHeader, text, n);
  Send(m, kRoomChatHeader + static_cast<int>(n), CNetDriver::kToOthers);
  // The message goes to the others only, so the sender's own copy is shown here, cut to the same
  // 99 bytes.
  ShowChatLine(std::string(text, n).c_str(), host ? 0 : OwnId());
}

void GameRoom::ShowChatLine(const char* text, int sender) {
  std::string line;
  // Sender -1 stands for a line from the room itself, without a name in front and in the common
  // colour.
  if (sender == -1) {
    line = text;
  } else {
    const int row = FindRow(sender);
    line = "[" + (row >= 0 ? rows[row].name : std::string()) + "] " + text;
  }
  LogGeneral("Chat: Whole -> %s\n", line.c_str());
  const uint32_t colour = sender != -1 && sender == OwnId() ? kOwnChatColour : kChatColour;
  for (const std::string& piece : WrapChatText(line, GameRoomChatWidth(), &GameRoomTextWidth)) {
    chat.push_back({piece, colour});
    // The limit counts wrapped pieces, not messages, so one long message can push out several old
    // lines.
    if (chat.size() > kChatLines) chat.erase(chat.begin());
  }
  Redraw();
}

// Fills lines word by word, then cuts what is still too wide. With 10 pixels per character and a
// width of 104, "hello big world" becomes "hello big " (exactly 100, which still fits) and
// "world". The separators stay on their words, so the lines joined together give the text back.
std::vector<std::string> WrapChatText(const std::string& text, int width, int (*measure)(const std::string&)) {
  // Words with their separators at the end.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    word += c;
    if (c == ' ' || c == ',' || c == ';' || c == ':') {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& w : words) {
    // An empty line takes its word whatever the width, so a word that is too long gets through
    // here and is left to the second pass.
    if (!line.empty() && measure(line + w) > width - 4) {
      lines.push_back(line);
      line.clear();
    }
    line += w;
  }
  if (!line.empty()) lines.push_back(line);
  // A line still too wide is cut character by character.
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (measure(l) <= width - 4) {
      out.push_back(l);
      continue;
    }
    std::string piece;
    for (char c : l) {
      // With the same numbers the limit is 92, so a word of 12 characters splits into 9 and 3. An
      // empty piece accepts its character in any case, which keeps the loop from producing empty
      // pieces when the width is tiny.
      if (!piece.empty() && measure(piece + c) >= width - 12) {
        out.push_back(piece);
        piece.clear();
      }
      piece += c;
    }
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

// ---- Messages ----

void GameRoom::ApplySettings(const uint8_t* m, int length) {
  GameServer& server = theGameServer();
  // HandleMessage has checked that the header and these n name bytes are within the message; a
  // direct caller would have to do the same.
  const int n = m[2];
  server.combatMode = m[3];
  server.lobbyTurnMinutes = static_cast<int32_t>(GetNetU32(m + 4));
  server.techLevel = m[8];
  theGameOptions().mpGameSpeed = m[9];
  theGameOptions().MPUnitLimit = static_cast<int32_t>(GetNetU32(m + 12));
  // The byte comes from the host and may exceed the table, so it is capped at the number of rows.
  announcedPlayers = std::min<int>(m[11], kRows);
  const std::string map(reinterpret_cast<const char*>(m + kRoomSettingsHeader), static_cast<size_t>(n));
  (void)length;
  if (!FindMapDescription(map.c_str(), &theMapDescription())) {
    LogNet("\nWS: no description of the map \"%s\"", map.c_str());
    theMapDescription().Clear();
    theMapDescription().mapName = map;
  }
  maxPlayers = theMapDescription().playerCount > 0 ? theMapDescription().playerCount : 8;
  const NetSaveInfo* save = RoomResumedSave();
  // A client learns here that the host resumes a save: the join check let it in with its own.
  if (m[10] && save) resumed = true;
  if (resumed && save && ownRow >= 0) {
    islandsLocked = false;
    ownIsland = save->ownId;
    SetRowIsland(ownRow, ownIsland);
    SendOwnIsland();
    islandsLocked = true;
    // The settings can arrive several times, for instance when the number of players changes.
    // Testing the row's alliance first keeps a second message from toggling it back.
    if (save->ownAlliance == 1 && rows[ownRow].alliance != 1 && !server.IsLobbySession()) ToggleAlliance(ownRow);
  }
  const LobbyLink& link = theLobbyLink();
  if (server.IsLobbySession() && ownRow >= 0) {
    if (link.ownIsland >= 0 && link.ownIsland < maxPlayers) {
      const bool locked = islandsLocked;
      // ChooseIsland refuses while the islands are locked, so the lock is lifted for the lobby's
      // island and then put back as it was.
      islandsLocked = false;
      ChooseIsland(link.ownIsland);
      islandsLocked = locked;
    }
    rows[ownRow].alliance = ownAlliance;
  }
  Redraw();
  // This machine could not start the host's game: the player learns it here, in the room (once).
  if (const std::string missing = MissingStartFiles(); !missing.empty() && !missingTold) {
    missingTold = true;
    LogNet("\nWS: the host's game cannot start here: %s is missing", missing.c_str());
    ShowNetMessageBox(kNetMessageMissionFiles);
  }
}

void GameRoom::HandleMessage(const uint8_t* m, int length, int sender) {
  if (!m || length < 2) return;
  const int type = m[0];
  // What only the host may say: the roster, the settings, the start and the computers.
  // In the room the host is player 0 on every peer.
  const bool fromHost = sender == 0;
  const bool hostOnly = type == WSMSG_PLAYER_LEFT || type == WSMSG_SETTINGS || type == WSMSG_START ||
                        type == WSMSG_PLAYER_STATE || type == WSMSG_CHNG_PLAYER || type == WSMSG_NEW_PLAYER;
  // The host drops these types from anyone, because it is their only source; a client accepts them
  // from player 0 alone.
  if (hostOnly && (IsHost() || !fromHost)) {
    Drop("host's message from another player", length, sender);
    return;
  }
  if (sender > 0 && sender < 8 && kickPending[sender]) {
    Drop("message from a kicked player", length, sender);
    return;
  }
  switch (type) {
    case WSMSG_PLAYER_LEFT: {
      if (length < kRoomPlayerLeftSize) {
        Drop("WSMSG_PLAYER_LEFT too short", length, sender);
        return;
      }
      const uint32_t id = GetNetU32(m + 4);
      if (id >= 8) {
        Drop("WSMSG_PLAYER_LEFT of no player", length, sender);
        return;
      }
      KickPlayer(static_cast<int>(id));
      if (static_cast<int>(id) == OwnId()) {
        leaveRequested = 1;
        kicked = 1;
      } else {
        // FindRow may return -1 for a player this machine has not seen; RemoveRow ignores that
        // index.
        RemoveRow(FindRow(static_cast<int>(id)));
      }
      return;
    }
    case WSMSG_CHNG_ALLIANCE: {
      if (length < kRoomAllianceSize || m[2] > 1) {
        Drop("WSMSG_CHNG_ALLIANCE malformed", length, sender);
        return;
      }
      // A client speaks for itself only.
      if (!fromHost && m[3] != sender) {
        Drop("WSMSG_CHNG_ALLIANCE for another player", length, sender);
        return;
      }
      // After Start is pressed the record is already built, so a late change would leave the
      // host's rows different from what the clients were sent.
      if (startPressed) return;
      LogNet("\nWS: Receive WSMSG_CHNG_ALLIANCE from == %d , alliance = %d", m[3], m[2]);
      const int row = FindRow(m[3]);
      if (row < 0) return;
      rows[row].alliance = m[2];
      Redraw();
      return;
    }
    case WSMSG_CHNG_ISLAND: {
      if (length < kRoomIslandSize || m[2] >= maxPlayers) {
        Drop("WSMSG_CHNG_ISLAND malformed", length, sender);
        return;
      }
      if (startPressed) return;
      const int row = FindRow(sender);
      if (row < 0) return;
      SetRowIsland(row, m[2]);
      LogNet("\nNNN Change island for player == %d", sender);
      Redraw();
      return;
    }
    case WSMSG_CHAT: {
      // The stated text length must fit in what really arrived. Only then is it cut to 99 bytes,
      // so an overlong text is shortened, not dropped.
      if (length < kRoomChatHeader || GetNetU16(m + 2) > length - kRoomChatHeader) {
        Drop("WSMSG_CHAT longer than its message", length, sender);
        return;
      }
      const size_t n = std::min<size_t>(GetNetU16(m + 2), kChatTextMax);
      std::string text(reinterpret_cast<const char*>(m + kRoomChatHeader), n);
      text = text.c_str();  // up to a zero inside
      ShowChatLine(text.c_str(), sender);
      return;
    }
    case WSMSG_SETTINGS:
      if (length < kRoomSettingsHeader || m[2] > length - kRoomSettingsHeader) {
        Drop("WSMSG_SETTINGS malformed", length, sender);
        return;
      }
      ApplySettings(m, length);
      return;
    case WSMSG_REMOVE_PLAYER: {
      if (length < kRoomRemoveSize) {
        Drop("WSMSG_REMOVE_PLAYER too short", length, sender);
        return;
      }
      const uint32_t id = GetNetU32(m + 4);
      // A client takes only itself out.
      if (!IsHost() || id >= 8 || static_cast<int>(id) != sender) {
        Drop("WSMSG_REMOVE_PLAYER of another player", length, sender);
        return;
      }
      const int row = FindRow(static_cast<int>(id));
      KickPlayer(static_cast<int>(id));
      RemoveRow(row);
      return;
    }
    case WSMSG_READY:
      if (!IsHost() || !startPressed) return;
      // With three humans the count goes from 1 over 2 to 3 as the two clients answer, and the
      // second answer gives the start.
      if (++startAcks == HumanRows()) startNow = 1;
      return;
    case WSMSG_START:
      if (length < kStartRecordSize) {
        Drop("WSMSG_START too short", length, sender);
        return;
      }
      // Without the mission's files this machine leaves rather than start in an empty world; the
      // host's start waits for the others again.
      if (const std::string missing = MissingStartFiles(); !missing.empty()) {
        LogNet("\nWS: the start is refused here: %s is missing", missing.c_str());
        // On a client this asks the host to remove it. The host's RemoveRow then clears
        // startPressed and sets startAcks back to 1.
        PressBack();
        leaveMessage = kNetMessageMissionFiles;
        return;
      }
      // The record is stored before the answer goes out, so a client that has said it is ready
      // already holds what it starts from.
      std::memcpy(theRoomStartRecord().bytes, m, kStartRecordSize);
      {
        const uint8_t ready[kRoomReadySize] = {WSMSG_READY, 0};
        Send(ready, sizeof ready, CNetDriver::kToServer);
      }
      startReceived = 1;
      return;
    case WSMSG_PLAYER_STATE: {
      // The id is read only if the message is long enough; the 0 stands in otherwise, and the test
      // below drops the message.
      const uint32_t id = length >= kRoomPlayerStateSize ? GetNetU32(m + 4) : 0;
      if (length < kRoomPlayerStateSize || id < kFirstComputerId || id > 254) {
        Drop("WSMSG_PLAYER_STATE malformed", length, sender);
        return;
      }
      const int row = FindRow(static_cast<int>(id));
      if (m[8]) {
        // A repeated message for a computer that is already here adds no second row.
        if (row < 0) {
          const int added = AddRow(Text("lm_computer"), static_cast<int>(id));
          if (added >= 0) SetDefaultLogo(added);
        }
      } else if (row >= 0) {
        RemoveRow(row);
      }
      Redraw();
      return;
    }
    case WSMSG_CHNG_PLAYER: {
      if (length < kRoomChangePlayerSize || m[2] > 1 || m[3] >= maxPlayers) {
        Drop("WSMSG_CHNG_PLAYER malformed", length, sender);
        return;
      }
      const int row = FindRow(static_cast<int>(GetNetU32(m + 4)));
      if (row < 0) return;
      rows[row].alliance = m[2];
      rows[row].island = m[3];
      SetDefaultLogo(row);
      Redraw();
      return;
    }
    case WSMSG_NEW_PLAYER: {
      if (length < kRoomNewPlayerHeader || m[2] >= 8 || m[3] > length - kRoomNewPlayerHeader || m[8] > 1 ||
          m[9] >= 8) {
        Drop("WSMSG_NEW_PLAYER malformed", length, sender);
        return;
      }
      const std::string name(reinterpret_cast<const char*>(m + kRoomNewPlayerHeader), m[3]);
      NetPlayerNameRecord record{};
      // The name ends at the first zero byte. The record only borrows the text, so plain has to
      // live until OnPlayerName returns.
      const std::string plain = name.c_str();
      record.name = plain.c_str();
      record.id = m[2];
      OnPlayerName(record);
      const int row = FindRow(m[2]);
      if (row < 0) return;
      // These are set even if the player already had a row and OnPlayerName did nothing, so the
      // host's values replace older ones.
      rows[row].alliance = m[8];
      rows[row].island = m[9];
      LogNet("\nWS: Set alliance == %d to %s", m[8], rows[row].name.c_str());
      if (theRoomLogoFlags()[m[2]] && FileTransfer::HasCachedLogo(rows[row].name.c_str(), logoChecksum[m[2]]))
        ShowCachedLogo(row);
      else if (!theGameServer().IsLobbySession() || rows[row].logoDir != FileTransfer::kCacheDir)
        SetDefaultLogo(row);
      Redraw();
      return;
    }
    case WSMSG_LOGO_OFFER:
      if (length < kRoomLogoOfferSize || m[2] >= 8) {
        Drop("WSMSG_LOGO_OFFER malformed", length, sender);
        return;
      }
      TakeLogoOffer(m, length, sender);
      return;
    case WSMSG_FILE_ACK:
    case WSMSG_FILE_CHUNK:
      HandleFileMessage(m, length, sender);
      return;
    default:
      return;
  }
}

void GameRoom::DropKickedPlayers(bool now) {
  GameServer& server = theGameServer();
  for (int id = 1; id < 8; ++id) {
    if (!kickPending[id]) continue;
    // A positive number means the kicked player has not confirmed everything yet, and only now =
    // true overrides the wait. A negative one just clears the mark without a drop.
    const int waiting = server.AwaitingAcknowledgement(id);
    if (waiting > 0 && !now) continue;
    kickPending[id] = false;
    if (waiting >= 0) server.DropPlayer(id);
  }
}

void GameRoom::Step() {
  if (IsHost()) DropKickedPlayers(false);
  if (fileTransfer) fileTransfer->Step();
}

// ---- Message boxes and the join check ----

const char* NetMessageText(int index) {
  static const char* const keys[] = {nullptr,
                                     "lm_NoInAll0",
                                     "lm_NoInAll1",
                                     "lm_SomeAwaiting",
                                     "lm_SameIsland",
                                     nullptr,
                                     "lm_UnableReach",
                                     "lm_ConRef",
                                     "lm_ConLostWS",
                                     "lm_Kicked",
                                     "lm_UnableInit",
                                     "lm_dwnldinprogress",
                                     "lm_badversion",
                                     "lm_nosavefound",
                                     "lm_savebadversion",
                                     "lb_badname",
                                     "lm_savefilecorupt",
                                     "lm_savebadver",
                                     "lm_missionfiles",
                                     "lm_startlost",
                                     "lm_gameruns"};
  if (index == 5) return "Computer not allowed in multiplayer yet";
  // The numbers returned by CanStart are positions in this list, so entries may be added at the
  // end but not moved. An index outside it, or 0, gives an empty text.
  if (index < 1 || index >= static_cast<int>(std::size(keys))) return "";
  // The join check refuses a player without a save only when the host resumes one: that player
  // came through the wrong page, not with the wrong save.
  if (index == 14 && !RoomResumedSave()) return theTextDatabase().GetText("lm_joinresumed");
  return theTextDatabase().GetText(keys[index]);
}

int CheckSaveVersion(uint32_t a, uint32_t b, uint32_t c, const char* name) {
  const NetSaveInfo* save = RoomResumedSave();
  LogNet("\nCheckSaveVersion:");
  LogNet("\n\tTest1: resume flag %u, saved game %s", c, save ? "resumed" : "none");
  // Returns 1 to accept and 0 to refuse. Resume flag and save must agree: a joiner without the
  // flag is let in only if the host resumes nothing, and one with it only if there is a save.
  if (!c) return save ? 0 : 1;
  if (!save) return 0;
  const std::string joiner = name ? name : "";
  for (int i = 0; i < save->otherCount && i < NetSaveInfo::kMaxPlayers; ++i) {
    LogNet("\n\tTest2: name %s against %s", joiner.c_str(), save->otherNames[i].c_str());
    if (save->otherNames[i] != joiner) continue;
    // Names and checksums are parallel lists, so the third name goes with clientChecksums[2]. The
    // name must match exactly, and the first match decides; later entries are not tried.
    const uint32_t stored = i < save->clientChecksumCount ? static_cast<uint32_t>(save->clientChecksums[i]) : 0;
    LogNet("\n\tTest3: checksum %x against %x", a, stored);
    if (i >= save->clientChecksumCount || a != stored) return 0;
    const uint32_t hash = XorChecksum8(save->saveName.data(), save->saveName.size());
    LogNet("\n\tTest4: save name hash %x against %x", b, hash);
    // Only the low byte of b counts: 0x1234 is compared as 0x34.
    if ((b & 0xFF) != hash) return 0;
    LogNet("\n\tTest5: accepted");
    return 1;
  }
  return 0;
}
