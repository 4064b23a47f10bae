/*
 * Judges a received message by its type byte, its length and a few of its fields, and turns type
 * numbers into printable names. The type picks an entry of the size table: -1 ends as Ignored, a
 * positive size must equal the length, and 0 leaves the length to the type's case in the switch.
 * There Checker reads the counts in the header and compares the length they imply with the real
 * one. Nothing is kept between calls, and the reasons handed out are string literals, so a caller
 * may hold on to them.
 */
#include "net/GameMessages.h"

#include "net/NetDatagram.h"

namespace {

// The exact sizes of the types that have only one; 0: a size by formula, -1: not a message.
constexpr int kFixedSize[39] = {
    5, 0, 0, 0, -1, 68, 48, 4, 4, 8, -1, 12, 0, 12, 12, 0,  28, 3,  0,  32,  // 0-19
    0, 8, 0, 4, 4,  4,  8,  4, 0, 0, 0,  5,  4, 8,  12, 16, 20, 12, 4,       // 20-38
};

const char* const kNames[39] = {
    "KVMSG_PlayerInfo",    "KVMSG_MissionName",     "KVMSG_Move",         "KVMSG_Attack",
    "unknown",             "KVMSG_CreateEntity",    "KVMSG_CreateEntityRequest", "KVMSG_LoadMission",
    "KVMSG_LoadingDone",   "KVMSG_StartMission",    "unknown",            "KVMSG_MoveRejected",
    "KVMSG_ModifiedPath",  "KVMSG_EndMove",         "KVMSG_AttackRequest", "KVMSG_ChangeEntParam",
    "KVMSG_ChangeWeather", "KVMSG_EndTurn",         "KVMSG_ChatText",     "KVMSG_SendEntOut",
    "KVMSG_PlayerStatistics", "KVMSG_DestroyEntity", "KVMSG_PlayerCommand", "KVMSG_SaveBegin",
    "KVMSG_SaveDone",      "KVMSG_SaveNow",         "KVMSG_SaveChecksum", "KVMSG_SaveRequest",
    "KVMSG_TubeRequest",   "KVMSG_CreateNewTube",   "KVMSG_ParamList",    "KVMSG_VoiceRoute",
    "KVMSG_EAIInitDone",   "KVMSG_ShowMission",     "KVMSG_GoInside",     "KVMSG_ChangeCarrier",
    "KVMSG_ServiceOrder",  "KVMSG_RejectAttack",    "KVMSG_SaveCancel",
};

struct Checker {
  const uint8_t* m;
  int length;
  const char** why;

  // Writes the reason only when the caller gave a place for it, and returns Bad so that a check
  // can end in a single return.
  GameMessageCheck Fail(const char* text) const {
    if (why) *why = text;
    return GameMessageCheck::Bad;
  }
  // `size` bytes (a header) must be there before its fields are read.
  bool Has(int size) const { return length >= size; }
  // The message ends where its counts say: head + n records of `record` bytes, n at most `most`.
  GameMessageCheck Records(int head, uint32_t n, uint32_t most, int record) const {
    // The limit has to come before the multiplication: n is read from the message, and a huge one
    // could overflow int. With a head of 12 bytes, 3 records of 20 bytes must make a length of
    // exactly 72.
    if (n > most) return Fail("record count past its limit");
    if (length != head + int(n) * record) return Fail("length does not match its record count");
    return GameMessageCheck::Ok;
  }
  // A batch word (count << 16 | number): numbers run from 1 to the count.
  bool Batch(uint32_t word) const {
    // 0x00030002 is number 2 of 3. A count of zero fails with any number, since none is both at
    // least 1 and at most 0.
    const uint32_t count = word >> 16, number = word & 0xFFFFu;
    return number >= 1 && number <= count;
  }
};

GameMessageCheck CheckMove(const Checker& c) {
  if (!c.Has(28)) return c.Fail("shorter than a move's header");
  const uint32_t n = GetNetU32(c.m + 8), moves = GetNetU32(c.m + 24);
  // Both counts are held to 200 before they enter the sum, which keeps it within int. With n = 3
  // and moves = 2 the length must be 28 + 36 + 8 = 72.
  if (n > uint32_t(kMaxMoveSteps) || moves > uint32_t(kMaxMoveSteps)) return c.Fail("step count past a path's steps");
  if (c.length != 28 + int(n) * 12 + int(moves) * 4) return c.Fail("length does not match its step counts");
  return GameMessageCheck::Ok;
}

}  // namespace

const char* GameMessageName(int type) { return type >= 0 && type <= 38 ? kNames[type] : "unknown"; }

GameMessageCheck CheckGameMessage(const uint8_t* m, int length, const char** why) {
  if (why) *why = "";
  const Checker c{m, length, why};
  // Byte 0 may be read only after this test.
  if (!m || length < 1) return c.Fail("empty");
  const int type = m[0];
  if (type > 38 || kFixedSize[type] < 0) return GameMessageCheck::Ignored;
  const int fixed = kFixedSize[type];
  // Past this line a fixed-size type has its full length, so its case below reads fields without
  // asking Has. A type with a 0 in the table must call Has first.
  if (fixed > 0 && length != fixed) return c.Fail(length < fixed ? "shorter than its type" : "longer than its type");
  switch (type) {
    case KVMSG_PlayerInfo:
      if (m[2] >= 8) return c.Fail("player id past 7");
      if (m[3] > 1) return c.Fail("alliance other than 0 or 1");
      return GameMessageCheck::Ok;
    case KVMSG_MissionName: {
      if (!c.Has(8)) return c.Fail("shorter than its header");
      const uint32_t scenario = GetNetU32(m + 4);
      if (scenario > uint32_t(kMaxScenarioName)) return c.Fail("scenario name longer than 259");
      if (length < 8 + int(scenario)) return c.Fail("scenario name runs past the message");
      // The mission name has no length field; it is whatever follows the scenario name. In a
      // message of 20 bytes with a scenario name of 5, it has 20 - 8 - 5 = 7 bytes.
      if (length - 8 - int(scenario) > kMaxScenarioName) return c.Fail("mission name longer than 259");
      return GameMessageCheck::Ok;
    }
    case KVMSG_Move:
      return CheckMove(c);
    case KVMSG_Attack:
      if (!c.Has(55)) return c.Fail("shorter than an attack's header");
      // A 16-bit count cannot pass this limit, so the length comparison alone decides.
      return c.Records(55, GetNetU16(m + 53), 0xFFFF, 6);
    case KVMSG_ModifiedPath: {
      if (!c.Has(12)) return c.Fail("shorter than its type");
      if (m[8] > 1) return c.Fail("cut flag other than 0 or 1");
      if (length == 12) return GameMessageCheck::Ok;
      if (m[12] != KVMSG_Move) return c.Fail("what follows is not a move");
      // The embedded move is checked as a message of its own, starting at byte 12 with the
      // remaining length. The shortest one, with no steps, makes 12 + 28 = 40 bytes in all.
      const Checker move{m + 12, length - 12, why};
      return CheckMove(move);
    }
    case KVMSG_ChangeEntParam: {
      if (!c.Has(20)) return c.Fail("shorter than its record");
      const int kind = m[12];
      if (kind < 1 || kind > 4) return c.Fail("kind other than 1-4");
      // Kinds 1 and 2 are the bare record; kinds 3 and 4 carry as many data bytes as the count at
      // byte 16 says.
      if (kind <= 2) return length == 20 ? GameMessageCheck::Ok : c.Fail("longer than its type");
      return c.Records(20, GetNetU32(m + 16), uint32_t(kMaxEntParamData), 1);
    }
    case KVMSG_ChangeWeather: {
      const uint32_t weather = GetNetU32(m + 16);
      return weather <= 3 ? GameMessageCheck::Ok : c.Fail("weather type other than 0-3");
    }
    case KVMSG_EndTurn:
      return m[2] <= 1 ? GameMessageCheck::Ok : c.Fail("alliance other than 0 or 1");
    case KVMSG_ChatText:
      if (!c.Has(4)) return c.Fail("shorter than its header");
      return c.Records(4, GetNetU16(m + 2), 0xFFFF, 1);
    case KVMSG_PlayerStatistics:
      if (!c.Has(88)) return c.Fail("shorter than its record");
      if (m[84] >= 8) return c.Fail("player id past 7");
      return c.Records(88, m[85], kMaxMineRecords, 12);
    case KVMSG_PlayerCommand: {
      if (!c.Has(20)) return c.Fail("shorter than its record");
      if (GetNetU32(m + 4) >= 8) return c.Fail("player id past 7");
      const int kind = m[12];
      if (kind != 2 && kind != 4) return c.Fail("command other than 2 or 4");
      if (kind == 2) return length == 20 ? GameMessageCheck::Ok : c.Fail("longer than its type");
      return c.Records(20, GetNetU32(m + 16), uint32_t(kMaxGameMessage - 20), 1);
    }
    case KVMSG_TubeRequest:
    case KVMSG_CreateNewTube: {
      if (!c.Has(12)) return c.Fail("shorter than its header");
      if (!c.Batch(GetNetU32(m + 4))) return c.Fail("batch number outside 1 to its count");
      if (m[10] >= 8) return c.Fail("player id past 7");
      const bool request = type == KVMSG_TubeRequest;
      // The two types share a header but differ in record size, hence the two limits: 12 + 63 * 20
      // = 1272 and 12 + 53 * 24 = 1284 bytes, both within kMaxGameMessage.
      return c.Records(12, GetNetU16(m + 8), request ? kMaxTubeRequestRecords : kMaxNewTubeRecords, request ? 20 : 24);
    }
    case KVMSG_ParamList:
      if (!c.Has(12)) return c.Fail("shorter than its header");
      if (m[4] >= 8) return c.Fail("player id past 7");
      if (!c.Batch(GetNetU32(m + 8))) return c.Fail("batch number outside 1 to its count");
      return c.Records(12, GetNetU16(m + 2), kMaxParamListRecords, 12);
    case KVMSG_VoiceRoute:
      if (m[2] >= 8) return c.Fail("player id past 7");
      if (m[3] != 0 && m[3] != 2) return c.Fail("voice state other than 0 or 2");
      return GameMessageCheck::Ok;
    case KVMSG_ServiceOrder: {
      const uint32_t kind = GetNetU32(m + 16);
      return kind >= 11 && kind <= 14 ? GameMessageCheck::Ok : c.Fail("service kind other than 11-14");
    }
    default:
      return GameMessageCheck::Ok;
  }
}
