#pragma once
// The game messages that peers exchange: their type numbers and the check every received one
// passes before its receiver reads it. Byte 0 is the type, byte 1 the resend mark, the rest a
// fixed little-endian record per type; the session driver's SafeID is gone by then.
#include <cstdint>

enum KvMessageType : uint8_t {
  KVMSG_PlayerInfo = 0,
  KVMSG_MissionName = 1,
  KVMSG_Move = 2,
  KVMSG_Attack = 3,
  KVMSG_CreateEntity = 5,
  KVMSG_CreateEntityRequest = 6,
  KVMSG_LoadMission = 7,
  KVMSG_LoadingDone = 8,
  KVMSG_StartMission = 9,
  KVMSG_MoveRejected = 11,
  KVMSG_ModifiedPath = 12,
  KVMSG_EndMove = 13,
  KVMSG_AttackRequest = 14,
  KVMSG_ChangeEntParam = 15,
  KVMSG_ChangeWeather = 16,
  KVMSG_EndTurn = 17,
  KVMSG_ChatText = 18,
  KVMSG_SendEntOut = 19,
  KVMSG_PlayerStatistics = 20,
  KVMSG_DestroyEntity = 21,
  KVMSG_PlayerCommand = 22,
  KVMSG_SaveBegin = 23,
  KVMSG_SaveDone = 24,
  KVMSG_SaveNow = 25,
  KVMSG_SaveChecksum = 26,
  KVMSG_SaveRequest = 27,
  KVMSG_TubeRequest = 28,
  KVMSG_CreateNewTube = 29,
  KVMSG_ParamList = 30,
  KVMSG_VoiceRoute = 31,
  KVMSG_EAIInitDone = 32,
  KVMSG_ShowMission = 33,
  KVMSG_GoInside = 34,
  KVMSG_ChangeCarrier = 35,
  KVMSG_ServiceOrder = 36,
  KVMSG_RejectAttack = 37,
  KVMSG_SaveCancel = 38,
};

// A message stays within this many bytes, so that it fits one datagram with its SafeID.
constexpr int kMaxGameMessage = 1284;
// The data a KVMSG_ChangeEntParam can carry behind its 20-byte record.
constexpr int kMaxEntParamData = kMaxGameMessage - 20;
// The step records of a KVMSG_Move (a UnitPath's steps).
constexpr int kMaxMoveSteps = 200;
constexpr int kMaxMineRecords = 100;
constexpr int kMaxTubeRequestRecords = 63;
constexpr int kMaxNewTubeRecords = 53;
constexpr int kMaxParamListRecords = 106;
constexpr int kMaxScenarioName = 259;

enum class GameMessageCheck {
  Ok,
  Ignored,  // types 4, 10 and above 38: nobody sends them, nobody reads them
  Bad,      // a length, count, player id, alliance or kind that the type does not allow
};

// Checks a received message of `length` bytes; *why names the fault of a Bad one.
GameMessageCheck CheckGameMessage(const uint8_t* message, int length, const char** why);
// "KVMSG_ChatText" and so on; "unknown" for a type without a name.
const char* GameMessageName(int type);
