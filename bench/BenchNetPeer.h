#pragma once
// What the network benchmarks share: a peer's own stack on a loopback address of this process
// (two benchmark runs at once do not meet), and the check that their session formed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "net/NetSession.h"
#include "platform/net/NetStack.h"

struct BenchNetPeer {
  explicit BenchNetPeer(int host) {
    const unsigned pid = unsigned(getpid());
    stack.SetLocalIp(pnet::MakeIp(127, 100 + int((pid >> 8) & 0x7F), int(pid & 0xFF), host));
    stack.SetLoopbackOnly(true);
    session.log = [](const char*) {};
  }
  pnet::Stack stack;
  NetSession session{stack};
};

// False, the benchmark skipped, when the session did not form.
inline bool BenchSessionFormed(benchmark::State& state, bool established) {
  if (!established) state.SkipWithError("the session did not form");
  return established;
}
