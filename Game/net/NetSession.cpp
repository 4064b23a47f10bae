/*
 * Resets and searches the shared session tables and routes log lines, including those of the
 * network stack, to the session's own sink or the network log channel.
 */
#include "net/NetSession.h"

#include <cstdio>

#include "platform/net/NetStack.h"
#include "services/CLogManager.h"

NetSession::NetSession(pnet::Stack& s) : stack(s) {
  ResetIdTable();
  // The text is passed as an argument, so a percent sign in it is not taken as a format.
  stack.SetLog([this](const char* text) { Log("%s", text); });
}

void NetSession::ResetIdTable() {
  for (int i = 0; i < 8; ++i) netIds[i] = gameIds[i] = -1;
}

void NetSession::ClearPeers() {
  for (NetPeerEntry& p : peers) p = NetPeerEntry();
}

int NetSession::PeerSlotOf(uint32_t ip) const {
  // Address 0 marks an empty entry; without this test it would match the first free slot.
  if (!ip) return -1;
  for (int i = 0; i < kNetClientSlots; ++i)
    if (peers[i].ip == ip) return i;
  return -1;
}

void NetSession::LogV(const char* format, va_list args) {
  if (!log) {
    theLogManager().Write(CLogManager::ChNet, format, args);
    return;
  }
  // Longer lines are cut to 2047 characters.
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  log(text);
}

void NetSession::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

NetSession& theNetSession() {
  static NetSession session(pnet::DefaultStack());
  return session;
}
