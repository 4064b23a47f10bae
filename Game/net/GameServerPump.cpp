// The network pump of the game message layer: one session event and every waiting message per
// frame, the local connection, the held message, and the poll of the long searches.
#include <cstring>

#include "core/GameState.h"
#include "core/CallTrace.h"
#include "net/GameMessages.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "services/CLogManager.h"

namespace {

// The requests a client sends the server; the server's answer carries their SafeIDs.
bool IsRequestType(int type) {
  return type == KVMSG_Move || type == KVMSG_CreateEntityRequest || type == KVMSG_AttackRequest ||
         type == KVMSG_SendEntOut || type == KVMSG_GoInside || type == KVMSG_ChangeCarrier;
}

}  // namespace

GameServer::GameServer(NetSession& session) : CNetDriver(session) {
  // The log manager outlives this object: its lines may still be written while the session ends.
  theLogManager();
  for (int& id : computerPlayers) id = -1;
  for (uint32_t& t : defeatTime) t = 0xFFFFFFFFu;
  for (int& id : lostSafeIds) id = -1;
  NetCallbacks& cb = session.callbacks;
  cb.CB_Event = [this](const NetEventRecord& r) { OnSessionNotice(r.code, r.slot); };
  cb.CB_PlayerState = [this](const NetPlayerStateRecord& r) { OnPlayerDropped(r.slot, r.flag); };
  cb.CB_Dummy = [this](const NetDummyRecord& r) { OnServerAddress(r.address); };
  cb.CB_JoinCheck = CheckSaveVersion;
}

GameServer::~GameServer() {
  NetCallbacks& cb = Session().callbacks;
  cb.CB_Event = nullptr;
  cb.CB_PlayerState = nullptr;
  cb.CB_Dummy = nullptr;
  cb.CB_JoinCheck = nullptr;
}

int GameServer::PumpNetwork() {
  CallTrace("GameServer::PumpNetwork");
  const bool outer = pumping_.exchange(true);
  const int result = ProcessFrame();
  pumping_ = outer;
  return result;
}

void GameServer::PollTransport() {
  if (inPump_ || polling_) return;
  polling_ = true;
  const bool outer = pumping_.exchange(true);
  if (onPoll)
    onPoll();
  else if (NetworkGameActive)
    PollQueued();
  pumping_ = outer;
  polling_ = false;
}

bool GameServer::SetBusy(bool on) { return pumping_.exchange(on); }

int GameServer::ProcessFrame() {
  // Every frame and every loading wait comes through here: the logs reach their files at least once
  // a second, so that a hang leaves them whole.
  theLogManager().FlushIfDue();
  // A message handler that loads (a mission, a save) pumps from inside: that pump is a frame of
  // its own, and this one goes on where it was.
  const bool outer = inPump_;
  inPump_ = true;
  const int result = PumpOnce();
  inPump_ = outer;
  return result;
}

int GameServer::PumpOnce() {
  PruneMoveTraces();
  if (IsLeaving()) LingerLoop();
  if (!NetworkGameActive) return 0;
  if (theGameState == GS_InGame) RunVoiceChat();
  if (GameRoomExists()) RunGameRoom();
  if (LobbyLinkActive()) PollLobbyLink();

  char leftName[kNetNameBuffer] = {};
  NetPollOut out;
  out.name = leftName;
  const int event = Update(&out);
  const int handled = lobbyConnect ? LobbyConnectEvent(event) : OnSessionEvent(event, out);
  if (handled >= 0) return handled;
  if (!NetworkGameActive) {
    notDispatching = 1;
    return 0;
  }
  if (CheckGameRoom()) return 0;
  PeriodicUpdate();
  // A network save being written pumps only to keep the connection: a message dispatched now (an
  // end of turn) would change the game halfway through the files, and each machine at another
  // point of its own. The messages wait for the pump after the save. So they do while the save's
  // folder is copied: a server's next save that began meanwhile would find this machine still in
  // the last one and be passed over.
  if (savePhase == 3 || copyingSaveFolder_) return 0;
  MakeDueWrecks();

  uint8_t buffer[kMessageBuffer];
  for (;;) {
    if (!held_.held && localConnection_.empty && !HasMessage()) return 0;
    int sender = -1;
    int length;
    if (held_.held) {
      length = static_cast<int>(held_.bytes.size());
      std::memcpy(buffer, held_.bytes.data(), held_.bytes.size());
      sender = held_.sender;
      receivedSafeId_ = held_.safeId;
      held_.held = false;
      held_.bytes.clear();
    } else {
      length = ReceiveMessage(buffer, &sender);
    }
    if (GameRoomExists()) {
      // The room takes one message a frame, and runs when none came.
      GameRoomMessage(length >= 0 ? buffer : nullptr, length, sender);
      return 0;
    }
    if (length < 0) return 0;
    notDispatching = 0;
    requestSafeId = IsServer() && IsRequestType(buffer[0]) ? receivedSafeId_ : -1;
    requestSentTo_ = 0;
    const int result = DispatchMessage(buffer, length, sender);
    requestSafeId = -1;
    notDispatching = 1;
    if (result == 1) return 1;
    if (held_.held) return 0;
  }
}

int GameServer::SendMessage(const uint8_t* message, int length, int destination) {
  if (!message || length < 1) return -1;
  if (recordMessages) recordMessages->push_back({destination, std::vector<uint8_t>(message, message + length), PresetSafeID()});
  LocalConnectionBuffer& lc = localConnection_;
  if (lc.sender == -1) {
    const int result = Send(message, length, destination);
    // A request is kept until its SafeID comes back in the server's answer.
    if (result >= 0 && destination == kToServer && !IsServer() && AppendSafeID() && IsRequestType(message[0])) {
      const NetMsgStack::Entry& e = SentStack().At((SentStack().Cursor() + NetMsgStack::kSize - 1) % NetMsgStack::kSize);
      const uint32_t now = Now();
      std::erase_if(ownRequests_, [now](const OwnRequest& r) { return now - r.tick > kOwnRequestLife; });
      if (ownRequests_.size() < kOwnRequests) ownRequests_.push_back({int(e.safeId), e.destination, now, e.data});
    }
    return result;
  }
  if (length > LocalConnectionBuffer::kSlotBytes) {
    Log("\nGS: Local connection: message type %d of %d bytes does not fit; not sent", message[0], length);
    return -1;
  }
  if (!lc.slots) {
    lc.slots = std::make_unique<LocalConnectionBuffer::Slot[]>(LocalConnectionBuffer::kSlots);
    Log("\nGS: Creating extended L.C. buffer");
  }
  LocalConnectionBuffer::Slot& slot = lc.slots[static_cast<size_t>(lc.next)];
  if (slot.full) {
    Log("\nGS: Local connection: all %d slots are full; message type %d not sent", LocalConnectionBuffer::kSlots,
        message[0]);
    return -1;
  }
  std::memcpy(slot.bytes, message, static_cast<size_t>(length));
  slot.full = 1;
  slot.length = static_cast<uint16_t>(length);
  slot.sender = lc.sender;
  lc.empty = false;
  lc.next = (lc.next + 1) % LocalConnectionBuffer::kSlots;
  lc.sender = -1;
  return length;
}

int GameServer::ReceiveMessage(uint8_t* buffer, int* sender) {
  LocalConnectionBuffer& lc = localConnection_;
  receivedSafeId_ = -1;
  if (lc.empty || !lc.slots) {
    const int length = Receive(buffer, sender);
    if (length >= 0) AnswerCame(LastReceivedSafeID());
    return length;
  }
  for (int i = 0; i < LocalConnectionBuffer::kSlots; ++i) {
    LocalConnectionBuffer::Slot& slot = lc.slots[static_cast<size_t>(i)];
    if (!slot.full) continue;
    const int length = slot.length;
    std::memcpy(buffer, slot.bytes, static_cast<size_t>(length));
    if (sender) *sender = slot.sender;
    slot.full = 0;
    if (!lc.slots[static_cast<size_t>((i + 1) % LocalConnectionBuffer::kSlots)].full) {
      lc.empty = true;
      lc.next = 0;
    }
    return length;
  }
  lc.empty = true;
  lc.next = 0;
  const int length = Receive(buffer, sender);
  if (length >= 0) AnswerCame(LastReceivedSafeID());
  return length;
}

void GameServer::AnswerCame(int safeId) {
  receivedSafeId_ = safeId;
  if (!ownRequests_.empty())
    std::erase_if(ownRequests_, [safeId](const OwnRequest& r) { return r.safeId == safeId; });
}

int GameServer::SendForRequest(const uint8_t* message, int length, int destination) {
  const uint32_t bit = destination == kToOthers ? 0x80000000u : destination >= 0 && destination < 31 ? 1u << destination : 0;
  // No destination gets two messages with one SafeID: it would drop the second as a repeat.
  const bool used = destination == kToOthers ? requestSentTo_ != 0 : (requestSentTo_ & (bit | 0x80000000u)) != 0;
  if (requestSafeId == -1 || notDispatching || !bit || used) return SendMessage(message, length, destination);
  requestSentTo_ |= bit;
  SetPresetSafeID(requestSafeId);
  const int result = SendMessage(message, length, destination);
  SetPresetSafeID(-1);
  return result;
}

void GameServer::HoldMessage(const uint8_t* message, int length, int sender) {
  held_.held = true;
  held_.bytes.assign(message, message + length);
  held_.sender = sender;
  held_.safeId = receivedSafeId_;
}
