/*
 * Stores messages in a fixed ring where Push overwrites the slot at the cursor. Time comes from
 * the caller as a millisecond tick, and both Expire and Find judge an entry's age by it. Expire
 * only marks entries unused, while Clear also releases their buffers.
 */
#include "net/NetMsgStack.h"

#include <cstring>

#include "net/NetDatagram.h"

NetMsgStack::NetMsgStack(int expiryMode) : entries_(kSize), lifetime_(expiryMode ? 30000u : 20000u) {}

const uint8_t* NetMsgStack::Push(const uint8_t* message, int length, uint32_t safeId, int destination, int ownId,
                                 uint32_t now) {
  if (length < 0) length = 0;
  Entry& e = entries_[static_cast<size_t>(cursor_)];
  // assign keeps the entry's capacity: a ring that has gone round once allocates no more.
  e.data.assign(message, message + length);
  e.data.resize(static_cast<size_t>(length) + 4);
  PutNetU32(e.data.data() + length, safeId);
  e.safeId = safeId;
  e.destination = destination;
  e.length = static_cast<uint16_t>(length + 4);
  e.toSelf = destination == ownId ? 1 : 0;
  e.tick = now;
  e.used = true;
  cursor_ = (cursor_ + 1) % kSize;
  // Points into the slot itself, so it holds only until the slot is pushed over or cleared.
  return e.data.data();
}

void NetMsgStack::Expire(uint32_t now) {
  // The unsigned difference survives a wrap of the tick: from 0xFFFFFFF0 to 0x10 is 32.
  for (Entry& e : entries_)
    if (e.used && now - e.tick >= lifetime_) e.used = false;
}

void NetMsgStack::Clear() {
  for (Entry& e : entries_) {
    e.used = false;
    std::vector<uint8_t>().swap(e.data);
  }
  cursor_ = 0;
}

int NetMsgStack::Find(uint32_t safeId, uint32_t now) const {
  for (int i = 0; i < kSize; ++i) {
    const Entry& e = entries_[static_cast<size_t>(i)];
    if (e.safeId == safeId && Live(e, now)) return i;
  }
  return -1;
}
