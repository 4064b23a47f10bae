/*
 * Builds each message as raw bytes, chosen by type number: a short literal list, or a zeroed
 * buffer from Zeros whose few nonzero fields are then written at fixed offsets. A variable part is
 * either counted into the buffer's size or appended after the fixed part. Move supplies type 2 and
 * also the tail of type 12, so a change to it alters both samples. Nothing is kept between calls.
 */
#include "support/GameMessageSamples.h"

#include <cstring>

#include "net/NetDatagram.h"

namespace testsupport {

namespace {

// The size must be at least 1, because byte 0 takes the type.
std::vector<uint8_t> Zeros(int type, int size) {
  std::vector<uint8_t> m(size_t(size), 0);
  m[0] = uint8_t(type);
  return m;
}

// A move of two step records (a move step, then the end step) and one move step's pair.
std::vector<uint8_t> Move() {
  // 28 + 24 + 4 gives 56 bytes: the records start at 28 and 40, the pair at 52. The second record
  // stays all zero, which makes it the end step.
  std::vector<uint8_t> m = Zeros(2, 28 + 2 * 12 + 4);
  PutNetU32(&m[4], 1);
  PutNetU32(&m[8], 2);
  PutNetU32(&m[20], 0xFFFFFFFFu);
  PutNetU32(&m[24], 1);
  PutNetU32(&m[28], 1);
  return m;
}

}  // namespace

std::vector<uint8_t> SampleGameMessage(int type) {
  switch (type) {
    case 0:
      return {0, 0, 1, 1, 0};
    case 1: {
      std::vector<uint8_t> m = Zeros(1, 8);
      PutNetU32(&m[4], 4);
      // The seven letters go in without their closing zero: 8 + 7 = 15 bytes.
      for (const char* s = "Demom01"; *s; ++s) m.push_back(uint8_t(*s));
      return m;
    }
    case 2:
      return Move();
    case 3: {
      // The last 6 bytes are a 32-bit and a 16-bit value at 55 and 59, so they end exactly at 61.
      std::vector<uint8_t> m = Zeros(3, 55 + 6);
      PutNetU32(&m[4], 1);
      PutNetU32(&m[8], 2);
      m[24] = 255;
      PutNetU16(&m[53], 1);
      PutNetU32(&m[55], 2);
      PutNetU16(&m[59], 10);
      return m;
    }
    case 5:
      return Zeros(5, 68);
    case 6:
      return Zeros(6, 48);
    case 7:
    case 8:
    case 23:
    case 24:
    case 25:
    case 27:
    case 32:
    case 38:
      return Zeros(type, 4);
    case 9:
    case 26:
    case 33:
      return Zeros(type, 8);
    case 11:
    case 13:
    case 14:
    case 37:
      return Zeros(type, 12);
    case 12: {
      std::vector<uint8_t> m = Zeros(12, 12);
      PutNetU32(&m[4], 1);
      m[8] = 1;
      // The whole move follows, its own type byte included: 12 + 56 = 68 bytes.
      const std::vector<uint8_t> move = Move();
      m.insert(m.end(), move.begin(), move.end());
      return m;
    }
    case 15: {
      std::vector<uint8_t> m = Zeros(15, 20);
      PutNetU32(&m[4], 1);
      PutNetU32(&m[8], 0);
      m[12] = 2;
      PutNetU32(&m[16], 1);
      return m;
    }
    case 16: {
      std::vector<uint8_t> m = Zeros(16, 28);
      PutNetU32(&m[16], 1);
      return m;
    }
    case 17:
      return {17, 0, 1};
    case 18:
      return {18, 0, 2, 0, 'h', 'i'};
    case 19:
      return Zeros(19, 32);
    case 20: {
      std::vector<uint8_t> m = Zeros(20, 88 + 12);
      m[84] = 1;
      m[85] = 1;
      return m;
    }
    case 21: {
      std::vector<uint8_t> m = Zeros(21, 8);
      PutNetU32(&m[4], 2);
      return m;
    }
    case 22: {
      std::vector<uint8_t> m = Zeros(22, 20);
      PutNetU32(&m[4], 1);
      m[12] = 2;
      PutNetU32(&m[16], 2);
      return m;
    }
    case 28:
    case 29: {
      // Only the record length differs: 12 + 20 = 32 bytes for type 28, 12 + 24 = 36 for type 29.
      const int record = type == 28 ? 20 : 24;
      std::vector<uint8_t> m = Zeros(type, 12 + record);
      PutNetU32(&m[4], 1u << 16 | 1u);
      PutNetU16(&m[8], 1);
      m[10] = 1;
      return m;
    }
    case 30: {
      std::vector<uint8_t> m = Zeros(30, 12 + 12);
      PutNetU16(&m[2], 1);
      m[4] = 1;
      PutNetU32(&m[8], 1u << 16 | 1u);
      PutNetU32(&m[12], 1);
      return m;
    }
    case 31:
      return {31, 0, 1, 2, 0x0F};
    case 34:
      return Zeros(34, 12);
    case 35:
      return Zeros(35, 16);
    case 36: {
      std::vector<uint8_t> m = Zeros(36, 20);
      PutNetU32(&m[16], 11);
      return m;
    }
    default:
      // Types 4 and 10 end here, as does a number outside 0-38, cut to its low byte (300 becomes
      // 44).
      return Zeros(type & 0xFF, 4);
  }
}

}  // namespace testsupport
