// Session datagrams: one datagram handed to a live server or client transport object through the
// in-memory net, in one of the session's states: forming (connecting, in the room, waiting for
// READY, refused), established, or after the client lost its server (probing, waiting for a new
// server, taking over). Nothing may crash, read outside the datagram or let the queues grow past
// their bounds, and the pair must keep polling.
// Input: a selector byte, a state byte, then the datagram. Selector bits 0-1: the receiver (server
// game socket, server discovery socket, client game socket, client scan socket); bits 2-3: the
// sender (a stranger, the server's address, the client's address, a stranger at the discovery
// port); bit 4: set the header's length to the data that follows; bit 5: set the checksum to
// match; bit 6: carry back the value that the receiver sent out (a scan's, or the server's for
// the sender's address: the datagram goes once more with it after the server's answer). The state
// byte, modulo the number of states, is a NetFuzzPair::State.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NetFuzzPair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t selector = data[0];
  const int state = data[1] % fuzz::NetFuzzPair::kStates;
  std::vector<uint8_t> bytes(data + 2, data + size);
  if ((selector & 0x10) && bytes.size() >= size_t(kNetHeaderSize))
    PutNetU16(&bytes[16], uint16_t(bytes.size() - kNetHeaderSize > 0xFFFF ? 0xFFFF : bytes.size() - kNetHeaderSize));
  if ((selector & 0x20) && bytes.size() >= size_t(kNetHeaderSize)) {
    const size_t length = GetNetU16(&bytes[16]);
    if (kNetHeaderSize + length <= bytes.size())
      PutNetU16(&bytes[20], NetChecksum(length ? &bytes[kNetHeaderSize] : nullptr, int(length)));
  }

  fuzz::NetFuzzPair pair;
  if (!pair.Reach(state)) std::abort();
  const pnet::Address to[] = {{fuzz::NetFuzzPair::ServerIp(), kNetGamePort},
                              {fuzz::NetFuzzPair::ServerIp(), kNetDiscoveryPort},
                              pair.client->GameAddress(),
                              {fuzz::NetFuzzPair::ClientIp(), kNetDiscoveryPort}};
  const pnet::Address from[] = {{fuzz::NetFuzzPair::StrangerIp(), 41000},
                                {fuzz::NetFuzzPair::ServerIp(), kNetGamePort},
                                pair.client->GameAddress(),
                                {fuzz::NetFuzzPair::StrangerIp(), kNetDiscoveryPort}};
  const pnet::Address& sender = from[(selector >> 2) & 3];
  const pnet::Address& receiver = to[selector & 3];
  const bool valueBack = (selector & 0x40) && bytes.size() >= size_t(kNetHeaderSize + kNetConnectSize);
  // Only the data changes, so the checksum (when the selector matched it) is made again.
  auto carry = [&](const uint8_t* value) {
    std::memcpy(&bytes[kNetHeaderSize + kNetEchoAt], value, kNetEchoSize);
    const size_t length = GetNetU16(&bytes[16]);
    if ((selector & 0x20) && kNetHeaderSize + length <= bytes.size())
      PutNetU16(&bytes[20], NetChecksum(length ? &bytes[kNetHeaderSize] : nullptr, int(length)));
  };
  if (valueBack) carry(pair.scanValue);
  pair.net.Inject(sender, receiver, bytes.data(), int(bytes.size()));
  if (valueBack) {
    pair.Step();
    if (pair.asked == sender) {
      carry(pair.addressValue);
      pair.net.Inject(sender, receiver, bytes.data(), int(bytes.size()));
    }
  }
  for (int i = 0; i < 30; ++i) pair.Step();
  // Long enough for the resends and the liveness checks to run.
  pair.clock += 2500;
  pair.Step();
  if (pair.server->ReceiveQueueSize() > 4096 || pair.client->ReceiveQueueSize() > 4096) std::abort();
  if (pair.server->ConnectedCount() < 0 || pair.server->ConnectedCount() > kNetClientSlots) std::abort();
  return 0;
}
