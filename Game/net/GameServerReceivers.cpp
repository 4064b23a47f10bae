// What a peer does with each received game message: every message is checked against its type's
// layout first, and only then does its receiver read it.
#include <string>

#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/EndOfGame.h"

namespace {

// Entity parameter 28 blows the entity up.
constexpr int kParamSelfDestruct = 28;

}  // namespace

// The receiver's result goes straight back to PumpOnce: 1 ends the pump for this frame, as when
// the last loading report is in, and 0 lets it take the next waiting message. A dropped message
// returns 0 too, so one bad message does not hold up those behind it. The layout check has to come
// first, because many receivers leave the length unused and read at fixed offsets.
int GameServer::DispatchMessage(const uint8_t* m, int length, int sender) {
  const char* why = "";
  const GameMessageCheck check = CheckGameMessage(m, length, &why);
  if (check == GameMessageCheck::Ignored) {
    Log("\nGS: Message type %d (%d bytes) from player %d ignored", m[0], length, sender);
    return 0;
  }
  if (check == GameMessageCheck::Bad) {
    // An empty message can end up here, so the type byte is read only when length is above 0;
    // otherwise the log shows type -1 and "none".
    Log("\nGS: Message type %d (%s, %d bytes) from player %d dropped: %s", length > 0 ? m[0] : -1,
        length > 0 ? GameMessageName(m[0]) : "none", length, sender, why);
    return 0;
  }
  // Receivers use the sender as an array index (hasVoice) and as a shift count (syncFrom), so it
  // must lie in 0 to kGameIds - 1 before any of them runs.
  if (sender < 0 || sender >= kGameIds) {
    Log("\nGS: Message type %d from player %d dropped: no such player", m[0], sender);
    return 0;
  }
  // The hook sees only messages that passed both checks, and sees them before the receiver changes
  // any state.
  if (onDispatch) onDispatch(m, length, sender);
  switch (m[0]) {
    case KVMSG_PlayerInfo:
      return OnPlayerInfo(m, length, sender);
    case KVMSG_ChangeEntParam:
      return OnChangeEntParam(m, length, sender);
    case KVMSG_ChatText:
      return OnChatText(m, length, sender);
    case KVMSG_DestroyEntity:
      return OnDestroyEntity(m, length, sender);
    case KVMSG_PlayerCommand:
      return OnPlayerCommand(m, length, sender);
    case KVMSG_VoiceRoute:
      return OnVoiceRoute(m, length, sender);
    case KVMSG_MissionName:
      return OnMissionName(m, length, sender);
    case KVMSG_LoadMission:
      return OnLoadMission(m, length, sender);
    case KVMSG_LoadingDone:
      return OnLoadingDone(m, length, sender);
    case KVMSG_StartMission:
      return OnStartMission(m, length, sender);
    case KVMSG_EAIInitDone:
      return OnEAIInitDone(m, length, sender);
    case KVMSG_ShowMission:
      return OnShowMission(m, length, sender);
    case KVMSG_ChangeWeather:
      return OnChangeWeather(m, length, sender);
    case KVMSG_EndTurn:
      return OnEndTurn(m, length, sender);
    case KVMSG_PlayerStatistics:
      return OnPlayerStatistics(m, length, sender);
    case KVMSG_Move:
      return OnMove(m, length, sender);
    case KVMSG_CreateEntity:
      return OnCreateEntity(m, length, sender);
    case KVMSG_ServiceOrder:
      return OnServiceOrder(m, length, sender);
    case KVMSG_CreateEntityRequest:
      return OnCreateEntityRequest(m, length, sender);
    case KVMSG_Attack:
      return OnAttack(m, length, sender);
    case KVMSG_MoveRejected:
      return OnMoveRejected(m, length, sender);
    case KVMSG_ModifiedPath:
      return OnModifiedPath(m, length, sender);
    case KVMSG_EndMove:
      return OnEndMove(m, length, sender);
    case KVMSG_AttackRequest:
      return OnAttackRequest(m, length, sender);
    case KVMSG_RejectAttack:
      return OnRejectAttack(m, length, sender);
    case KVMSG_SendEntOut:
      return OnSendEntOut(m, length, sender);
    case KVMSG_TubeRequest:
      return OnTubeRequest(m, length, sender);
    case KVMSG_CreateNewTube:
      return OnCreateNewTube(m, length, sender);
    case KVMSG_ParamList:
      return OnParamList(m, length, sender);
    case KVMSG_GoInside:
      return OnGoInside(m, length, sender);
    case KVMSG_ChangeCarrier:
      return OnChangeCarrier(m, length, sender);
    // The six save messages share one receiver; the type byte is still at m[0] to tell them apart.
    case KVMSG_SaveBegin:
    case KVMSG_SaveDone:
    case KVMSG_SaveNow:
    case KVMSG_SaveChecksum:
    case KVMSG_SaveRequest:
    case KVMSG_SaveCancel:
      return OnSaveMessage(m, length, sender);
    default:
      return OnUnknownMessage(m, length, sender);
  }
}

// The server may change any entity, another sender only its own. With server 0 and computer player
// 3, an entity of player 3 can be changed by sender 0 but not by sender 3. A null entity gives
// false.
bool GameServer::MayChange(const Entity* e, int sender) const {
  if (!e) return false;
  if (sender == ServerGameId()) return true;
  return e->props.owner == sender && !IsComputerPlayer(sender);
}

// Stricter than MayChange: the server speaks for computer players and itself, not for another
// human. With server 0, human 1 and computer 2, the pairs (player, sender) 1,1 and 2,0 pass, while
// 1,0 and 2,2 fail.
bool GameServer::ActsFor(int player, int sender) const {
  if (sender == ServerGameId() && IsComputerPlayer(player)) return true;
  return player == sender && !IsComputerPlayer(player);
}

// The byte at 12 picks the kind of change. For kinds 1 and 2 the number at 16 is the new value;
// for kinds 3 and 4 it is the count of bytes that start at 20. An entity that no longer exists
// here is passed over without a log line.
int GameServer::OnChangeEntParam(const uint8_t* m, int, int sender) {
  const uint32_t id = GetNetU32(m + 4);
  const int parameter = static_cast<int>(GetNetU32(m + 8));
  const uint32_t value = GetNetU32(m + 16);
  Entity* e = FindEntityById(id);
  if (!e) return 0;
  if (!MayChange(e, sender)) {
    // Only the wording of the log depends on the parameter; the refusal is the same for every
    // kind.
    Log("\nGS: %s of entity %x (player %d) from player %d refused",
        m[12] == 2 && parameter == kParamSelfDestruct ? "Self-destruct" : "Parameter change", id, e->props.owner,
        sender);
    return 0;
  }
  switch (m[12]) {
    case 1:
      e->ApplyNetValue(parameter, static_cast<int>(value));
      return 0;
    case 2:
      e->ApplyNetCommand(parameter, static_cast<int>(value));
      return 0;
    case 3: {
      // The text is cut by its count, not by a terminator; the copy supplies the ending zero that
      // c_str needs.
      const std::string text(reinterpret_cast<const char*>(m + 20), value);
      e->ApplyNetName(parameter, text.c_str());
      return 0;
    }
    case 4:
      // This pointer leads into the caller's buffer, which PumpOnce fills again with the next
      // message, so the bytes hold only during the call.
      e->ApplyNetData(parameter, m + 20, static_cast<int>(value));
      return 0;
    default:
      return 0;
  }
}

int GameServer::OnChatText(const uint8_t* m, int, int sender) {
  const std::string text(reinterpret_cast<const char*>(m + 4), GetNetU16(m + 2));
  ShowChatText(text.c_str(), sender);
  return 0;
}

// The permission check needs the entity's owner, so the lookup comes first; an id already gone
// counts as done. The entity pointer must not be used after DestroyEntityLocal.
int GameServer::OnDestroyEntity(const uint8_t* m, int, int sender) {
  const uint32_t id = GetNetU32(m + 4);
  Entity* e = FindEntityById(id);
  if (!e) return 0;
  if (!MayChange(e, sender)) {
    Log("\nGS: Destruction of entity %x (player %d) from player %d refused", id, e->props.owner, sender);
    return 0;
  }
  DestroyEntityLocal(id);
  return 0;
}

int GameServer::OnPlayerCommand(const uint8_t* m, int, int sender) {
  const int player = static_cast<int>(GetNetU32(m + 4));
  if (!ActsFor(player, sender)) {
    Log("\nGS: Player command %d for player %d from player %d refused", m[12], player, sender);
    return 0;
  }
  // Kind 2 carries two numbers, at 8 and 16; every other kind is taken as a tube change and uses
  // only the player.
  if (m[12] == 2)
    ApplyPlayerUnitSpeed(player, static_cast<int>(GetNetU32(m + 8)), static_cast<int>(GetNetU32(m + 16)));
  else
    ApplyPlayerTubeChange(player);
  return 0;
}

int GameServer::OnVoiceRoute(const uint8_t* m, int, int sender) {
  const int player = m[2];
  // The server also silences a player whose link went bad.
  if (!ActsFor(player, sender) && !(sender == ServerGameId() && m[3] == 0)) {
    Log("\nGS: Voice route for player %d from player %d refused", player, sender);
    return 0;
  }
  // The mask is stored whatever the state is, so a silencing message from the server replaces the
  // player's mask as well.
  voiceState[player] = m[3];
  voiceMask[player] = m[4];
  Log("\nGS: Voice routes: %02x %02x %02x %02x %02x %02x %02x %02x", voiceMask[0], voiceMask[1], voiceMask[2],
      voiceMask[3], voiceMask[4], voiceMask[5], voiceMask[6], voiceMask[7]);
  UpdateVoiceChatPlayers();
  return 0;
}
