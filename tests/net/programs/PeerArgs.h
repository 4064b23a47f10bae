#pragma once
// What the peer programs of the multi-process tests share: their "--key value" command lines and
// the short sleep between two turns of their loops.
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/net/NetAddress.h"

namespace peerargs {

inline void Sleep(int ms) {
  struct timespec ts = {0, long(ms) * 1000000L};
  nanosleep(&ts, nullptr);
}

// One option: exactly one of the targets is set (a number, a text or a dotted address).
struct Flag {
  const char* key;
  int* number = nullptr;
  std::string* text = nullptr;
  uint32_t* address = nullptr;
};

// False on an unknown key or an address that does not parse; a key without a value is ignored.
inline bool Parse(int argc, char** argv, std::initializer_list<Flag> flags) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    const Flag* found = nullptr;
    for (const Flag& f : flags)
      if (key == f.key) found = &f;
    if (!found) return false;
    if (found->number) *found->number = std::atoi(value);
    else if (found->text) *found->text = value;
    else if (!pnet::ParseIp(value, found->address)) return false;
  }
  return true;
}

}  // namespace peerargs
