// The session events of the game message layer: players joining and leaving, the server lost and
// replaced, the connection made or refused; the repair after a server change; the transport's
// notices as HUD lines.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameMessages.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "scenario/GameStateStruct.h"
#include "screens/ScreenServices.h"
#include "services/TextDatabase.h"
#include "sound/VoiceChat.h"

namespace {

// The refusals' values in out.slot.
constexpr uint32_t kRefusedForeignTag = 0xABCABCFFu;
constexpr uint32_t kRefusedJoinCheck = 0xABCABCFEu;

bool ResentType(int type, const int* types, int n) {
  for (int i = 0; i < n; ++i)
    if (types[i] == type) return true;
  return false;
}

}  // namespace

void GameServer::CloseRoom(int messageBox) {
  DeleteGameRoom();
  // The box in front of the menu, where it can be read and closed.
  ShowMainMenu();
  ShowNetMessageBox(messageBox);
  DestroyTransport();
  Lobby().CloseSocket();
  NetworkGameActive = 0;
}

int GameServer::OnSessionEvent(int event, const NetPollOut& out) {
  // Nobody would wait for the lost peer's handshake: the start ends with a message, not in a menu
  // scene without a menu.
  if ((event == NDRV_PLAYER_LEFT || event == NDRV_CONNECTION_LOST || event == NDRV_SERVER_LEFT ||
       event == NDRV_NEW_SERVER) &&
      EndStartWithoutPeer()) {
    notDispatching = 1;
    return 0;
  }
  switch (event) {
    case NDRV_PLAYER_LEFT:
      if (SessionPhase != 3) {
        CloseNetSaveDialog();
        OnPlayerGone(out.slot);
      } else if (IsServer() && ++syncCounter == syncExpected) {
        FinishLoadingWait();
      }
      return -1;
    case NDRV_CONNECTION_LOST:
      if (SessionPhase != 3) CloseNetSaveDialog();
      if (!IsServer()) {
        SessionPhase = 1;
        return -1;
      }
      for (int k = 0; k < MAXPLAYERS && out.lost[k] != -1; ++k) {
        if (SessionPhase != 3)
          OnPlayerGone(out.lost[k]);
        else if (++syncCounter == syncExpected)
          FinishLoadingWait();
      }
      return -1;
    case NDRV_REFUSED: {
      EndSession();
      DestroyTransport();
      if (GameRoomExists()) {
        const uint32_t why = static_cast<uint32_t>(out.slot);
        CloseRoom(why == kRefusedForeignTag ? 12 : why == kRefusedJoinCheck ? 14 : 7);
      }
      // The session is over whether a room was open or not.
      NetworkGameActive = 0;
      notDispatching = 1;
      return 0;
    }
    case NDRV_PLAYER_CONNECTED:
      // A player joining the room finds nothing of an earlier session. A player reconnecting after
      // a server change (the session was established: the shift flag is gone) finds the rings
      // that the repair resends from and drops repeats by, whether the mission runs or loads.
      if (!missionRunning && ShiftFlag()) {
        SentStack().Clear();
        RecvStack().Clear();
        for (int& i : messageIndex) i = -1;
      }
      return -1;
    case NDRV_CONNECT_TIMEOUT:
      if (RoomPhase()) CloseRoom(6);
      return -1;
    case NDRV_SERVER_LEFT:
      SessionPhase = 1;
      if (RoomPhase()) {
        CloseRoom(8);
        return -1;
      }
      CloseNetSaveDialog();
      return 1;
    case NDRV_ESTABLISHED:
      OnConnected();
      return -1;
    case NDRV_NEW_SERVER: {
      if (SessionPhase != 3) {
        SessionPhase = 1;
        CloseNetSaveDialog();
        return 1;
      }
      int present = 0, computers = 0;
      for (const SessionPlayer& p : sessionPlayers) present += p.present ? 1 : 0;
      for (int id : computerPlayers) {
        if (id < 0) break;
        ++computers;
      }
      syncExpected = present - computers;
      syncCounter = loadingDoneSent || eaiInitDoneSent ? 1 : 0;
      if (syncCounter == syncExpected) FinishLoadingWait();
      return -1;
    }
    default:
      return -1;
  }
}

void GameServer::OnConnected() {
  const bool fresh = ShiftFlag();
  tube_request_pending = false;
  if (fresh) {
    if (!ApplyRoomSlots()) {
      // Nobody could tell who plays which player: the session cannot go on.
      EndSession();
      CloseRoom(12);
      theGameState = GS_MainMenu;
      return;
    }
    for (uint8_t& v : hasVoice) v = 0;
  } else if (IsServer()) {
    // The whole table from record 0: a new server has run on alone while the others reconnected
    // (its table moved on, and the records it made then reached nobody), so the clients' first
    // records are not its own any more.
    DistributeWeather(0);
  } else {
    // The new server's table replaces this one whole; its records come in order after this.
    theGameStateStruct().key_count = 0;
  }
  if (SessionPhase == 3) {
    if (IsServer()) {
      for (uint8_t dropped : droppedDuringLoading) syncCounter += dropped ? 1 : 0;
      if (syncCounter == syncExpected) FinishLoadingWait();
    } else if (eaiInitDoneSent) {
      const uint8_t m[4] = {KVMSG_EAIInitDone, 0, 0, 0};
      SendMessage(m, sizeof m, kToServer);
    } else if (loadingDoneSent) {
      const uint8_t m[4] = {KVMSG_LoadingDone, 0, 0, 0};
      SendMessage(m, sizeof m, kToServer);
    }
  }
  for (int& state : voiceState) state = 0;
  if (VoiceChatInitialised() && ownVoiceState != 0 && !fresh) {
    const int own = GetID();
    const uint8_t m[5] = {KVMSG_VoiceRoute, 0, static_cast<uint8_t>(own), static_cast<uint8_t>(ownVoiceState),
                          ownVoiceMask};
    if (own >= 0 && own < kGameIds) SendMessage(m, sizeof m, kToOthers);
  }
  if (SessionPhase != 3) {
    if (IsServer()) syncExpected = GetConnectedCount();
    SessionPhase = 2;
  }
  // The old server's player went with it: nobody waits for its ends of turn and moves any more
  // (every survivor, so that a later server change starts from the same players).
  const int oldServer = PreviousServerGameId();
  if (!fresh && oldServer >= 0 && oldServer < kGameIds && oldServer != GetID() && !IsPlayerConnected(oldServer) &&
      sessionPlayers[oldServer].present)
    OnPlayerGone(oldServer);
  // The own requests the old server took with it; a client keeps the move requests it sends again.
  if (!fresh) FindLostRequests();
  FreeClientRequests();
  if (IsServer()) {
    FreePendingRequests();
    AllocMovingUnitLists();
    if (missionRunning) {
      BuildTurnManager();
      if (!fresh) TakeOverComputerPlayers();
    }
    savePlayerCount = GetPlayerCount();
    if (fresh && GetConnectedCount() == 0 && computerPlayers[0] >= 0) ConnectComputerPlayerLocally();
    SetShiftFlag(false);
    if (voiceOff == 0 && VoiceChatInitialised()) OpenVoiceChannels();
    Log("\nCall SendAllSavedMsg()");
    SendAllSavedMsg();
    // An end of turn that came while there was no turn manager follows the old server's ends sent
    // again: a client that missed those takes them first, and then this one, as this machine did.
    if (missionRunning && endTurnPending) {
      endTurnPending = 0;
      EndTurn(endTurnPendingKind, endTurnPendingPlayer);
    }
    Log("\nCall ProcessMessagesForServer()");
    ProcessMessagesForServer();
    Log("\nEnd of posible lost data resending");
    if (breakTurnRequested) {
      breakTurnRequested = 0;
      EndTurn(1, -1);
    }
    return;
  }
  if (!missionRunning && SessionPhase != 3) SendOwnPlayerInfo();
  const int alliance = theGameStateStruct().TurnAlliance();
  if (alliance == ownAlliance && ownTurnEnded && SessionPhase != 3) {
    const uint8_t m[3] = {KVMSG_EndTurn, 0, static_cast<uint8_t>(alliance)};
    SendMessage(m, sizeof m, kToServer);
  }
  // What this client sent to everybody may have died with the old server before it was passed
  // on: it goes out again with its SafeIDs, and whoever has it already drops it.
  if (!fresh) ResendOwnChanges();
  SetShiftFlag(false);
}

void GameServer::ConnectComputerPlayerLocally() {
  SetLocalConnection(computerPlayers[0]);
  const uint8_t m[5] = {KVMSG_PlayerInfo, 0, 0, 0, 0};
  SendMessage(m, sizeof m, GetID());
}

void GameServer::SendAllSavedMsg() {
  static const int kSentTypes[] = {KVMSG_ChangeEntParam, KVMSG_DestroyEntity, KVMSG_PlayerCommand};
  static const int kReceivedTypes[] = {KVMSG_Move, KVMSG_CreateEntity, KVMSG_SendEntOut, KVMSG_GoInside,
                                       KVMSG_ChangeCarrier};
  SetPresetSafeID(-1);
  SetAppendSafeID(false);
  for (int& i : messageIndex) i = -1;
  const uint32_t now = Now();
  int noted = 0;
  NetMsgStack& sent = SentStack();
  for (int k = 0; k < NetMsgStack::kSize; ++k) {
    const int i = (sent.Cursor() + k) % NetMsgStack::kSize;
    NetMsgStack::Entry& e = sent.At(i);
    if (!sent.Live(e, now) || e.length < 5) continue;
    const int destination = e.toSelf ? ServerGameId() : e.destination;
    // This machine's own end of turn went to the old server, which may have left before it took
    // it: this machine is the server now, and the turn would wait for its limit.
    const bool ownEndToOldServer = IsServer() && e.data[0] == KVMSG_EndTurn && destination == PreviousServerGameId() &&
                                   destination != GetID();
    if (IsServer() && (destination == GetID() || ownEndToOldServer)) {
      if (noted < kIndexTable) messageIndex[noted++] = i;
      continue;
    }
    e.data[1] = 1;
    if (ResentType(e.data[0], kSentTypes, 3) && (destination == kToOthers || IsPlayerConnected(destination))) {
      Send(e.data.data(), e.length, kToOthers);
      Log("\nSendAllSavedMsg: Resend sent message with SafeID == %d", int(e.safeId));
    }
  }
  NetMsgStack& received = RecvStack();
  // The old server's last two ends of turn go out again, in their order: a client that missed them
  // would stay one or two turns behind (it ended its own alliance's turn and missed that end and
  // the next), and one that had them drops them by their SafeIDs, or has left the turn and passes
  // it over.
  int lastEnds[2] = {-1, -1};
  for (int k = 0; k < NetMsgStack::kSize; ++k) {
    const int i = (received.Cursor() + k) % NetMsgStack::kSize;
    const NetMsgStack::Entry& e = received.At(i);
    if (received.Live(e, now) && e.length >= 5 && e.data[0] == KVMSG_EndTurn && e.destination == PreviousServerGameId()) {
      lastEnds[0] = lastEnds[1];
      lastEnds[1] = i;
    }
  }
  for (int k = 0; k < NetMsgStack::kSize; ++k) {
    const int i = (received.Cursor() + k) % NetMsgStack::kSize;
    NetMsgStack::Entry& e = received.At(i);
    if (!received.Live(e, now) || e.length < 5) continue;
    if (i == lastEnds[0] || i == lastEnds[1]) {
      e.data[1] = 1;
      Send(e.data.data(), e.length, kToOthers);
      Log("\nResend the old server's end of turn with SafeID == %d", int(e.safeId));
      continue;
    }
    e.data[1] = 1;
    // The old server's broadcasts too: some peers may have missed them when it went.
    if (ResentType(e.data[0], kReceivedTypes, 5) &&
        (e.destination == kToOthers || IsPlayerConnected(e.destination) || e.destination == PreviousServerGameId())) {
      Send(e.data.data(), e.length, kToOthers);
      Log("\nResend received message with SafeID == %d", int(e.safeId));
    }
  }
  SetAppendSafeID(true);
}

void GameServer::ResendOwnChanges() {
  static const int kTypes[] = {KVMSG_ChangeEntParam, KVMSG_DestroyEntity, KVMSG_PlayerCommand};
  SetPresetSafeID(-1);
  SetAppendSafeID(false);
  const uint32_t now = Now();
  NetMsgStack& sent = SentStack();
  for (int k = 0; k < NetMsgStack::kSize; ++k) {
    NetMsgStack::Entry& e = sent.At((sent.Cursor() + k) % NetMsgStack::kSize);
    if (!sent.Live(e, now) || e.length < 5 || e.destination != kToOthers || !ResentType(e.data[0], kTypes, 3)) continue;
    e.data[1] = 1;
    Send(e.data.data(), e.length, kToOthers);
    Log("\nGS: Resend own message with SafeID == %d", int(e.safeId));
  }
  SetAppendSafeID(true);
}

void GameServer::ProcessMessagesForServer() {
  const uint32_t now = Now();
  NetMsgStack& sent = SentStack();
  for (int k = 0; k < kIndexTable && messageIndex[k] != -1; ++k) {
    const NetMsgStack::Entry& e = sent.At(messageIndex[k]);
    if (!sent.Live(e, now) || e.length < 5) continue;
    if (e.data[0] == KVMSG_EndTurn && theGameStateStruct().TurnAlliance() == ownAlliance && ownTurnEnded)
      EndOwnTurnOnServer();
  }
  // This machine's requests that died with the old server: carried out here now, as any request
  // is, and sent on with their SafeIDs, so that a peer that had them already drops them.
  SetAppendSafeID(true);
  for (size_t k = 0; k < lostRequests_.size() && k < size_t(kIndexTable) && lostSafeIds[k] != -1; ++k) {
    const std::vector<uint8_t>& m = lostRequests_[k];
    Log("\nGS: Carry out lost request type %d with SafeID == %d", m[0], lostSafeIds[k]);
    notDispatching = 0;
    requestSafeId = lostSafeIds[k];
    requestSentTo_ = 0;
    DispatchMessage(m.data(), static_cast<int>(m.size()) - 4, GetID());
    requestSafeId = -1;
    notDispatching = 1;
    // A request that has to wait (an attacker still shooting) is dropped: the game went on.
    if (HasHeldMessage()) DropHeldMessage();
  }
  lostRequests_.clear();
  for (int& id : lostSafeIds) id = -1;
  SetPresetSafeID(-1);
  SetAppendSafeID(true);
}

void GameServer::FindLostRequests() {
  for (int& id : lostSafeIds) id = -1;
  lostMoveUnits_.clear();
  // The server carries its own out at once.
  if (IsServer()) clientRequests.clear();
  lostRequests_.clear();
  const int oldServer = PreviousServerGameId();
  if (oldServer < 0 || oldServer == GetID()) return;
  int lost = 0;
  std::vector<OwnRequest> kept;
  for (OwnRequest& r : ownRequests_) {
    if (r.server != oldServer || r.bytes.size() < 9) {
      kept.push_back(std::move(r));
      continue;
    }
    const uint8_t type = r.bytes[0];
    Log("\nGS: Request type %d with SafeID == %d was lost with the server", type, r.safeId);
    if (IsServer()) {
      if (lost < kIndexTable) lostSafeIds[lost++] = r.safeId;
      lostRequests_.push_back(std::move(r.bytes));
      continue;
    }
    // To the new server with its SafeID: a server that had it already drops it. It waits there
    // for its answer as before.
    if (type == KVMSG_Move) lostMoveUnits_.push_back(GetNetU32(r.bytes.data() + 4));
    r.bytes[1] = 1;
    SetAppendSafeID(false);
    Send(r.bytes.data(), static_cast<int>(r.bytes.size()), kToServer);
    SetAppendSafeID(true);
    r.server = ServerGameId();
    kept.push_back(std::move(r));
  }
  ownRequests_ = std::move(kept);
}

void GameServer::OnSessionNotice(int notice, int slot) {
  if (theGameState != GS_InGame) return;
  TextDatabase& texts = theTextDatabase();
  // Names come from other machines: shown as they stand, never read as markup.
  auto nameOf = [this](int player) {
    const char* name = player >= 0 ? GetPlayerName(player) : nullptr;
    return HudLiteralText(name ? name : "");
  };
  std::string text;
  switch (notice) {
    case 0: {
      const int player = GameIdOfNet(slot < 0 ? kNetServerSlot : slot);
      PlayerTable& players = thePlayerTable();
      const PlayerRecord* rec = players.get(player);
      const PlayerRecord* own = players.get(players.local_player);
      if (player < 0 || player >= kGameIds || (rec && rec->lost) || (own && own->lost)) return;
      text = texts.GetText("nt_BadConn");
      if (IsServer()) text += " (" + nameOf(player) + ")";
      if (VoiceChatInitialised()) {
        if (IsServer()) {
          if (voiceState[player] == 2) SendVoiceTarget(0, player);
          UpdateVoiceChatPlayers();
        } else {
          VoiceChat::StopRecording();
        }
      }
      break;
    }
    case 1:
      text = texts.GetText("nt_CreateNewServer");
      break;
    case 2:
      text = std::string(texts.GetText("nt_ConTo")) + " " + nameOf(GameIdOfNet(slot));
      break;
    case 3:
      text = nameOf(GameIdOfNet(slot)) + " " + texts.GetText("nt_connected");
      break;
    case 4:
    case 5:
    case 6: {
      const int player = GameIdOfNet(slot);
      OnConnectionLost(nameOf(player).c_str(), player);
      return;
    }
    default:
      return;
  }
  theMessageLines().AddLine(text.c_str(), 10.0f, -1.0f, -1, false, false);
  Log("GS: Says : %s", text.c_str());
}
