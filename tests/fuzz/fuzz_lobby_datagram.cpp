// One datagram into the lobby link's socket, then one Poll: only a datagram of at least 24 bytes
// from the lobby endpoint is answered, with at most an acknowledgement and a probe answer of 24
// bytes each; a stranger's gets nothing, to it or to the lobby.
// Input: a selector byte (bit 0: the lobby endpoint sends it, else a stranger), then the datagram.
#include <cstdlib>
#include <string>

#include "net/LobbyLink.h"
#include "platform/net/MemoryNet.h"
#include "platform/net/NetStack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  pnet::MemoryNet net;
  pnet::Stack lobbyStack(&net), gameStack(&net);
  const uint32_t lobbyIp = pnet::MakeIp(127, 0, 77, 1);
  lobbyStack.SetLocalIp(lobbyIp);
  gameStack.SetLocalIp(pnet::MakeIp(127, 0, 77, 2));
  const int lobbySocket = lobbyStack.Open(3000);
  if (lobbySocket < 0) std::abort();
  LobbyLink link;
  link.UseStack(&gameStack);
  if (!link.SetServerAddress("127.0.77.1:3000") || !link.OpenSocket()) std::abort();
  link.Activate();
  pnet::Address gameAt;
  if (!gameStack.BoundAddress(link.Socket(), &gameAt)) std::abort();

  const bool fromLobby = data[0] & 1;
  const pnet::Address from = fromLobby ? pnet::Address{lobbyIp, 3000} : pnet::Address{pnet::MakeIp(127, 0, 77, 9), 3000};
  net.Inject(from, gameAt, data + 1, int(size - 1));
  link.Poll();

  int answers = 0;
  uint8_t buffer[256];
  pnet::Address sender;
  for (int n; (n = lobbyStack.RecvFrom(lobbySocket, buffer, sizeof buffer, &sender)) != pnet::kRecvNone; ++answers)
    if (n != LobbyLink::kDatagramSize || !(sender == gameAt)) std::abort();
  if (answers > 2) std::abort();
  if (answers > 0 && (!fromLobby || size - 1 < size_t(LobbyLink::kDatagramSize))) std::abort();
  if (net.Queued() != 0) std::abort();
  link.CloseSocket();
  lobbyStack.Close(lobbySocket);
  return 0;
}
