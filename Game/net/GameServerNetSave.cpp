// The network save: every machine of a running network game writes the same moment of the game
// into "save\network\<mission>". The server leads: it stops the game, waits until no move waits
// for its ends and no bullet flies, then has every machine write, and collects their checksums.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/CallTrace.h"
#include "gui/GuiServices.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "net/NetSaveInfo.h"
#include "objects/Bullet.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/SaveDirs.h"
#include "scenario/SaveGame.h"
#include "screens/ScreenServices.h"

namespace {

// WriteControlFile copies the files of a save from the work folder into the mission's folder below
// the network folder.
constexpr const char* kWork = "save\\work";
constexpr const char* kNetworkDir = "save\\network";
// The transport's time unit while the machines write, and in play.
constexpr int kSavingTimeUnit = 1500, kPlayTimeUnit = 1000;

// A name from another machine stays on its own line of "net_save".
std::string OneLine(const char* text) {
  std::string out = text ? text : "";
  // Control characters, the newline among them, become underscores: "Ann\nBob" gives "Ann_Bob".
  // The unsigned compare keeps bytes from 0x80 up, which a signed char would show as negative.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  return out;
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so one call adds at most 511 characters; anything beyond, a closing
// newline included, is cut.
void Append(std::string* out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
}

void SendShort(GameServer& server, uint8_t type, int destination) {
  const uint8_t m[4] = {type, 0, 0, 0};
  server.SendMessage(m, sizeof m, destination);
}

}  // namespace

// The mission name becomes a path component, so a name that is no plain file name gives an empty
// string. SaveNetGame and WriteControlFile both take that as a failure.
std::string GameServer::NetSaveDir() const {
  if (!IsPlainFileName(missionName, std::strlen(missionName))) return std::string();
  return std::string(kNetworkDir) + "\\" + missionName;
}

// Takes one of three ways: outside a network game it saves at once, the server counts its players
// and begins, and a client asks the server and waits in phase 1. OnSaveMessage also calls it on
// the server for a client's request.
void GameServer::RequestNetSave() {
  CallTrace("GameServer::RequestNetSave");
  if (!NetworkGameActive) {
    KeepTurnTimerSeconds();
    saveInProgress = 1;
    SaveNetGame();
    return;
  }
  if (savePhase != 0) {
    Log("\nGS: Save request refused: a save runs (phase %d)", savePhase);
    return;
  }
  if (IsServer()) {
    // The server and every client it holds now; a player gone before the save is not waited for.
    savePlayerCount = 1;
    // With two connected clients the count is 3: the 1 above stands for the server, which counts
    // itself in SaveNetGame. Computer players send no checksum and are left out.
    for (int p = 0; p < kGameIds; ++p)
      if (p != GetID() && !IsComputerPlayer(p) && IsPlayerConnected(p)) ++savePlayerCount;
    BeginNetSave();
    return;
  }
  SendShort(*this, KVMSG_SaveRequest, kToServer);
  Log("\nGS: Send KVMSG_SaveRequest");
  savePhase = 1;
  saveStartTick = Now();
}

// Enters phase 2, in which the game waits to come to rest. The server runs this from its own
// request, a client when KVMSG_SaveBegin arrives.
void GameServer::BeginNetSave() {
  if (IsServer()) {
    SendShort(*this, KVMSG_SaveBegin, kToOthers);
    Log("\nGS: Send KVMSG_SaveBegin, %d players", savePlayerCount);
  }
  savePhase = 2;
  theGameState = GS_NetworkSave;
  saveInProgress = 1;
  saveStartTick = Now();
  saveChecksumCount = 0;
  saveChecksumFrom = 0;
  // No packed state can be negative, so the first NetSaveStep always logs what it waits for.
  saveWaitState_ = -1;
  KeepTurnTimerSeconds();
}

// Polls the running save. A client only times its unanswered request here; once the server has
// begun, the server's messages move it on. The server watches for rest in phase 2 and for missing
// checksums in phase 4.
void GameServer::NetSaveStep() {
  if (savePhase == 0) return;
  const uint32_t now = Now();
  if (!IsServer()) {
    if (savePhase == 1 && now - saveStartTick > kSaveTimeout) {
      Log("\nGS: The server did not answer the save request; cancelled");
      CloseNetSaveDialog();
    }
    return;
  }
  if (savePhase == 2) {
    const int moves = static_cast<int>(pendingMoves.size());
    const int unacked = Server() && Server()->HasPendingData() ? 1 : 0;
    int bullets = 0;
    for (const BulletList::Node* n = theBulletList().Head(); n; n = n->next) ++bullets;
    // Once per change, not once per frame.
    const int state = moves * 65536 + bullets * 2 + unacked;
    // The three values share one number: 2 moves, 3 bullets and unacknowledged data give 131072 +
    // 6 + 1 = 131079. The parts stay distinct while there are fewer than 32768 bullets.
    if (state != saveWaitState_) {
      saveWaitState_ = state;
      Log("\nsynchrolist.ListSize() = %d, pServer->DataInNackList() = %d , att_interface.bullet_list.bullets = %d", moves,
          unacked, bullets);
    }
    // Moves and bullets must be gone, but unacknowledged data holds the save back only for
    // kSaveAckWait; after that the save starts regardless.
    if (moves == 0 && bullets == 0 && (!unacked || now - saveStartTick > kSaveAckWait)) {
      Log("\n GS:  START NET SAVE !!!");
      // The order goes out before the server's own write, so the clients need not wait for it. The
      // counters are cleared before SaveNetGame too, because that adds the server's own entry.
      SendShort(*this, KVMSG_SaveNow, kToOthers);
      saveChecksumCount = 0;
      saveChecksumFrom = 0;
      saveNowTick = now;
      SetTimeout(kSavingTimeUnit);
      SaveNetGame();
    } else if (now - saveStartTick > kSaveTimeout) {
      Log("\nGS: Network save: the game did not come to rest within %u ms; cancelled", kSaveTimeout);
      CloseNetSaveDialog();
    }
    return;
  }
  // This limit runs from the moment of the write order, so the time spent coming to rest does not
  // count against the checksums.
  if (savePhase == 4 && now - saveNowTick > kSaveTimeout) {
    Log("\nGS: Network save: %d of %d checksums within %u ms; cancelled", saveChecksumCount, savePlayerCount,
        kSaveTimeout);
    CloseNetSaveDialog();
  }
}

// Writes this machine's save in phase 3 and then splits: a game without network finishes here, the
// server goes to phase 4 to collect checksums, and a client sends its own and waits in phase 5.
// Any failure cancels the save.
void GameServer::SaveNetGame() {
  savePhase = 3;
  const std::string dir = NetSaveDir();
  int rc = -1;
  if (dir.empty())
    Log("\nGS: Network save: \"%s\" is no folder name", missionName);
  else if (failNetSave && failNetSave())
    rc = -30;
  else
    rc = SaveGame(dir.c_str(), false, true);
  // The save pumps the network while it copies: a cancel that came meanwhile has ended it.
  if (savePhase != 3) {
    Log("\nGS: Network save: cancelled while it was written");
    return;
  }
  if (rc != 0) {
    Log("\nGS: Network save failed (%d); the save is cancelled", rc);
    // The server answers this by cancelling for everyone. Its cancel then finds this client
    // already closed, and CloseNetSaveDialog returns at once.
    if (NetworkGameActive && !IsServer()) SendShort(*this, KVMSG_SaveCancel, kToServer);
    CloseNetSaveDialog();
    return;
  }
  if (!NetworkGameActive) {
    WriteControlFile();
    saveInProgress = 0;
    savePhase = 0;
    if (theGameState == GS_NetworkSave) theGameState = GS_InGame;
    RestartKeptTurnTimer();
    return;
  }
  if (IsServer()) {
    savePhase = 4;
    saveChecksumFrom |= 1u << GetID();
    // Clients may report while the server still writes. If both clients of a three-player save
    // have done so, this raises the count to 3 and the save ends here; otherwise the last checksum
    // ends it in OnSaveMessage.
    if (++saveChecksumCount >= savePlayerCount) {
      SetTimeout(kPlayTimeUnit);
      // Only the count is cleared: WriteControlFile still needs saveChecksumFrom to know whose
      // checksums to store.
      saveChecksumCount = 0;
      EndNetSave();
      WriteControlFile();
    }
    return;
  }
  const uint32_t sum = MakeCheckSum(missionName, true);
  uint8_t m[8] = {KVMSG_SaveChecksum, 0, 0, 0};
  PutNetU32(m + 4, sum);
  SendMessage(m, sizeof m, kToServer);
  Log("\nSave: -> MakeCheckSum == %x", sum);
  // The client's folder is not replaced yet: WriteControlFile runs only when KVMSG_SaveDone
  // arrives, and a cancel ends the save without it.
  savePhase = 5;
}

void GameServer::EndNetSave() {
  SendShort(*this, KVMSG_SaveDone, kToOthers);
  Log("\nGS: Send KVMSG_SaveDone");
  saveInProgress = 0;
  savePhase = 0;
  if (theGameState == GS_NetworkSave) theGameState = GS_InGame;
  RestartKeptTurnTimer();
  if (saveEndTurnPending) {
    // The flag is cleared before the call, so a turn end kept during the save is carried out once.
    saveEndTurnPending = 0;
    EndTurn(saveEndTurnKind, saveEndTurnPlayer);
  }
}

// Builds the new folder beside the old one and swaps them by renaming. The first failing step sets
// a negative rc, which skips the later steps; 0 means success.
int GameServer::WriteControlFile() {
  const std::string dir = NetSaveDir();
  if (dir.empty()) return -1;
  pfs::MakeDir("save");
  pfs::MakeDir(kNetworkDir);
  // The folder is replaced only by a complete copy: the old save stays until the new one is whole.
  const std::string fresh = dir + ".new", aside = dir + ".old";
  RepairSaveSlot(dir.c_str());
  // A leftover from an earlier attempt must not mix its files into this copy.
  pfs::RemoveDirectory(fresh.c_str());
  int rc = 0;
  copyingSaveFolder_ = true;
  const bool copied = pfs::MakeDir(fresh.c_str()) && CopySaveDir(kWork, fresh.c_str()) == 0;
  copyingSaveFolder_ = false;
  if (!copied) {
    Log("\nGS: Network save: cannot copy %s into %s", kWork, fresh.c_str());
    rc = -2;
  }
  const std::string unitsToMove = fresh + "\\units_to_move";
  if (rc == 0 && pfs::Exists(unitsToMove.c_str())) pfs::Delete(unitsToMove.c_str());
  if (rc == 0 && WriteSaveTitle(fresh.c_str()) != 0) rc = -3;
  if (rc == 0 && NetworkGameActive && IsServer()) {
    const std::string path = fresh + "\\net_save";
    std::vector<uint8_t> text;
    ReadFileToBuffer(path.c_str(), &text);
    for (int p = 0; p < kGameIds; ++p) {
      // The server's own bit is set as well, but only the clients' sums are appended, one per line
      // in order of id.
      if (p == GetID() || !(saveChecksumFrom & (1u << p))) continue;
      char line[24];
      const int n = std::snprintf(line, sizeof line, "%d\n", clientChecksums[p]);
      text.insert(text.end(), line, line + n);
      Log("\nSave: client %d checksum %d", p, clientChecksums[p]);
    }
    if (WriteBufferToFile(path.c_str(), text.data(), text.size()) != 0) rc = -4;
  }
  if (rc == 0 && !pfs::SyncPath(fresh.c_str())) rc = -5;
  if (rc == 0) {
    // The old folder steps aside before the new one takes its name. If the second rename fails,
    // the old folder gets its name back; it is deleted only after both renames have worked.
    if (pfs::IsDirectory(dir.c_str()) && !pfs::RenameDirectory(dir.c_str(), aside.c_str())) rc = -6;
    if (rc == 0 && !pfs::RenameDirectory(fresh.c_str(), dir.c_str())) {
      pfs::RenameDirectory(aside.c_str(), dir.c_str());
      rc = -6;
    }
    if (rc == 0) pfs::RemoveDirectory(aside.c_str());
  }
  if (rc == 0) {
    char line[24];
    const int n = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(MakeCheckSum(missionName, false)));
    const std::string control = dir + "\\control";
    if (WriteBufferToFile(control.c_str(), line, static_cast<size_t>(n)) != 0) rc = -7;
  }
  if (rc != 0) {
    pfs::RemoveDirectory(fresh.c_str());
    Log("\nGS: Network save into %s failed (%d)", dir.c_str(), rc);
    theMessageLines().AddLine("Game not saved", -1.0f, -1.0f, -1, false, false);
  } else {
    Log("\nGS: Network save written into %s", dir.c_str());
    theMessageLines().AddLine("Game saved", -1.0f, -1.0f, -1, false, false);
  }
  // A client leaves the save here, whether the copy worked or not. The server has already done so
  // in EndNetSave, and a game without network does it in SaveNetGame.
  if (NetworkGameActive && !IsServer()) {
    SetTimeout(kPlayTimeUnit);
    saveInProgress = 0;
    savePhase = 0;
    if (theGameState == GS_NetworkSave) theGameState = GS_InGame;
    RestartKeptTurnTimer();
    if (saveEndTurnPending) {
      saveEndTurnPending = 0;
      EndTurn(saveEndTurnKind, saveEndTurnPlayer);
    }
  }
  return rc;
}

// Writes the session's description as plain lines whose order is the format: a change here needs
// the same change in the reader.
int GameServer::WriteNetSave(const char* dir) {
  if (!dir || !*dir) return -1;
  std::vector<int> computers;
  for (int id : computerPlayers) {
    // The first negative id ends the list.
    if (id < 0) break;
    computers.push_back(id);
  }
  // The names are gathered first because their number is written ahead of them. Two computers,
  // this machine and one other player give 4, from which the reader gets 4 - 2 - 1 = 1 name.
  std::vector<std::string> others;
  const int own = GetID();
  for (int p = 0; p < kGameIds; ++p)
    if (p != own && !IsComputerPlayer(p) && IsPlayerConnected(p)) others.push_back(OneLine(GetPlayerName(p)));
  std::string text;
  Append(&text, "%d\n", Transport() ? Transport()->SessionTag() : kNetSessionTag);
  Append(&text, "%d\n", IsServer() ? 1 : 0);
  // The reader takes this many minus the computers and itself as the other players' names.
  Append(&text, "%d\n", static_cast<int>(computers.size() + 1 + others.size()));
  text += combatMode == 2 ? "Combat\n" : "Normal\n";
  for (int id : computers) {
    const int alliance = id >= 0 && id < 8 ? sessionPlayers[id].alliance : 0;
    Append(&text, "Computer\n%d\n%d\n", id, alliance);
  }
  Append(&text, "%s\n%d\n%d\n", OneLine(GetPlayerName(-1)).c_str(), own, ownAlliance);
  for (const std::string& name : others) Append(&text, "%s\n", name.c_str());
  // Minutes are stored as seconds, so 3 becomes 180; with no positive limit the line holds -1.
  Append(&text, "%d\n", lobbyTurnMinutes > 0 ? lobbyTurnMinutes * 60 : -1);
  Append(&text, "%d\n", techLevel);
  Append(&text, "%d\n", theGameOptions().unitSpeed);
  const std::string path = std::string(dir) + "\\net_save";
  return WriteBufferToFile(path.c_str(), text.data(), text.size()) == 0 ? 0 : -1;
}

// A client asks the server to cancel and, once the save has begun, stays in it until the server's
// cancel comes back. The server, or a game without network, closes the save directly.
void GameServer::CancelNetSave() {
  if (NetworkGameActive && !IsServer()) {
    SendShort(*this, KVMSG_SaveCancel, kToServer);
    Log("\nGS: Send KVMSG_SaveCancel");
    // Before the server began, nothing else would bring this machine back.
    if (savePhase <= 1) CloseNetSaveDialog();
  } else if (savePhase != 0 || saveInProgress) {
    CloseNetSaveDialog();
  }
  if (savePhase == 0 && theGameState == GS_NetworkSave) theGameState = GS_InGame;
}

void GameServer::CloseNetSaveDialog() {
  // With nothing running this returns, so a repeated cancel neither restarts the turn timer nor
  // sends another message.
  if (savePhase == 0 && !saveInProgress) return;
  Log("\nGS: Network save cancelled (phase %d)", savePhase);
  if (NetworkGameActive && IsServer()) SendShort(*this, KVMSG_SaveCancel, kToOthers);
  CloseNetSaveWindow();
  ShowNetSaveCancelled();
  theMessageLines().AddLine("Game not saved", -1.0f, -1.0f, -1, false, false);
  saveInProgress = 0;
  savePhase = 0;
  saveChecksumCount = 0;
  saveChecksumFrom = 0;
  SetTimeout(kPlayTimeUnit);
  if (theGameState == GS_NetworkSave) theGameState = GS_InGame;
  RestartKeptTurnTimer();
  if (saveEndTurnPending) {
    saveEndTurnPending = 0;
    EndTurn(saveEndTurnKind, saveEndTurnPlayer);
  }
}

int GameServer::OnSaveMessage(const uint8_t* m, int, int sender) {
  const int type = m[0];
  // True only on a client, so the server ignores begin, write and done messages, and a client
  // ignores those sent by other clients.
  const bool fromServer = !IsServer() && sender == ServerGameId();
  switch (type) {
    case KVMSG_SaveRequest:
      Log("\nGS: Receive KVMSG_SaveRequest from player %d", sender);
      if (IsServer()) RequestNetSave();
      return 0;
    case KVMSG_SaveBegin:
      Log("\nGS: Receive KVMSG_SaveBegin");
      // Phase 0 is a client that did not ask for the save, phase 1 the one that did.
      if (fromServer && savePhase <= 1) BeginNetSave();
      return 0;
    case KVMSG_SaveNow:
      Log("\nGS: Receive KVMSG_SaveNow");
      if (!fromServer || savePhase != 2) return 0;
      saveChecksumCount = 0;
      SetTimeout(kSavingTimeUnit);
      SaveNetGame();
      return 0;
    case KVMSG_SaveChecksum: {
      // Phase 2 or later lets in checksums that arrive while the server still writes. The sender's
      // bit stops a second one from counting twice: player 2 sets bit value 4.
      if (!IsServer() || savePhase < 2 || sender == GetID() || (saveChecksumFrom & (1u << sender))) return 0;
      const int32_t sum = static_cast<int32_t>(GetNetU32(m + 4));
      clientChecksums[sender] = sum;
      saveChecksumFrom |= 1u << sender;
      Log("\n####### Receive client (id == %d) checksum == %d", sender, sum);
      // In phase 3 the server's own write is unfinished, so even a full count waits for
      // SaveNetGame to end the save.
      if (++saveChecksumCount >= savePlayerCount && savePhase == 4) {
        SetTimeout(kPlayTimeUnit);
        saveChecksumCount = 0;
        EndNetSave();
        WriteControlFile();
      }
      return 0;
    }
    case KVMSG_SaveDone:
      Log("\nGS: Receive KVMSG_SaveDone");
      if (fromServer && savePhase == 5) WriteControlFile();
      return 0;
    case KVMSG_SaveCancel:
      Log("\nGS: Receive KVMSG_SaveCancel from player %d", sender);
      if (IsServer())
        CancelNetSave();
      else if (fromServer)
        CloseNetSaveDialog();
      return 0;
    default:
      return 0;
  }
}
