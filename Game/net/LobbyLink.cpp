#include "net/LobbyLink.h"

#include <cstdlib>

#include "platform/fs/Fs.h"

LobbyLink& theLobbyLink() {
  static LobbyLink link;
  return link;
}

// STUB: the parameter file reader of the multiplayer networking subsystem replaces this; until
// then a file that exists is taken as read.
bool LobbyLink::ReadParameterFile(const char* fileName) {
  if (!fileName || !*fileName || !pfs::Exists(fileName)) return false;
  parameterFile_ = fileName;
  return true;
}

bool LobbyLink::SetServerAddress(const char* text) {
  if (!text) return false;
  const char* p = text;
  uint32_t ip = 0;
  for (int part = 0; part < 4; ++part) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p++ - '0');
      if (++digits > 3) return false;
    }
    if (v > 255) return false;
    ip = (ip << 8) | static_cast<uint32_t>(v);
    if (part < 3 && *p++ != '.') return false;
  }
  if (*p++ != ':') return false;
  if (*p < '0' || *p > '9') return false;
  long port = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    port = port * 10 + (*p++ - '0');
    if (++digits > 5) return false;
  }
  if (*p != 0 || port < 1 || port > 65535) return false;
  ip_ = ip;
  port_ = static_cast<int>(port);
  return true;
}
