#pragma once
// The 127.x.y.0/24 block of this process: x and y from the process id, so that the sockets of test
// processes running side by side in one network never share an address. Header only: the peer
// programs the tests start use it too.
#include <unistd.h>

#include <cstdint>

#include "platform/net/NetAddress.h"

namespace testsupport {

inline uint32_t BlockIp(int host) {
  const unsigned pid = unsigned(getpid());
  int x = int((pid >> 8) & 0xFF), y = int(pid & 0xFF);
  // 127.0.0.x and 127.0.1.x belong to the machine.
  if (x == 0 && y < 2) x = 200;
  return pnet::MakeIp(127, x, y, host);
}

}  // namespace testsupport
