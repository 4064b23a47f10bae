// The network layer's environment readers: fault rules (KORVANE_NET_FAULTS) and addresses
// (KORVANE_NET_ADDRESS, KORVANE_NET_SCAN). Any text is read or refused; the rules read then pick
// datagrams without reading past them.
#include <cstdlib>
#include <string>

#include "platform/net/FaultShim.h"
#include "platform/net/NetAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t ip = 0;
  if (pnet::ParseIp(text.c_str(), &ip) && pnet::IpText(ip).size() > 15) std::abort();
  pnet::Address a;
  pnet::ParseAddress(text.c_str(), &a);
  pnet::FaultShim shim;
  std::string bad;
  if (!shim.Parse(text, &bad) && bad.size() > text.size()) std::abort();
  for (int i = 0; i < 16; ++i) {
    const uint8_t datagram[8] = {uint8_t(i % 18), 0, 0, 0, 1, 2, 3, 4};
    const pnet::FaultShim::Decision d = shim.Outgoing(datagram, i % 9, pnet::MakeIp(127, 0, 0, i));
    if (d.copies < 0 || d.copies > 2 || d.delayMs > 600000) std::abort();
    shim.DropIncoming(pnet::MakeIp(127, 0, 0, i));
  }
  return 0;
}
