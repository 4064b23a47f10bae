// The lobby's parameter file "netgame.ini": any bytes give a refused read or values within their
// bounds: at most 12 player ids, addresses and logo names, plain logo, scenario and mission names, a
// terminated nickname, an alliance of 0 or 1.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "platform/net/MemoryNet.h"
#include "platform/net/NetStack.h"

namespace {

bool Plain(const char* name, bool mayBeEmpty) {
  const size_t n = strnlen(name, LobbyLink::kNameSize);
  if (n >= LobbyLink::kNameSize) return false;
  return n == 0 ? mayBeEmpty : IsPlainFileName(name, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  static pnet::MemoryNet net;
  static pnet::Stack stack(&net);
  stack.SetLocalIp(pnet::MakeIp(127, 0, 77, 2));
  fuzz::WriteFile("netgame.ini", data, size);
  LobbyLink link;
  link.UseStack(&stack);
  if (!link.ReadParameterFile("netgame.ini")) {
    if (link.numberOfPlayers != 0 || !link.playerIds.empty() || link.missionName[0]) std::abort();
    return 0;
  }
  if (link.playerIds.size() > LobbyLink::kMaxEntries || link.playerAddresses.size() > LobbyLink::kMaxEntries ||
      link.logoNames.size() > LobbyLink::kMaxEntries)
    std::abort();
  if (link.numberOfPlayers < 0) std::abort();
  for (const std::string& logo : link.logoNames)
    if (!logo.empty() && !IsPlainFileName(logo.data(), logo.size())) std::abort();
  if (!Plain(link.scenarioName, true) || !Plain(link.missionName, true)) std::abort();
  if (strnlen(link.nickname, sizeof link.nickname) >= sizeof link.nickname) std::abort();
  if (link.ownAlliance != 0 && link.ownAlliance != 1) std::abort();
  if (link.turnTime == 0 || link.combatMode < 1 || link.combatMode > 2 || link.techLevel < 0 || link.techLevel > 2)
    std::abort();
  return 0;
}
