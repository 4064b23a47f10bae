// Echo replies come from any host: any bytes as a received datagram, the first byte choosing the
// raw socket (IP header length from the datagram) or the datagram socket (no header). A lag or
// none, and never a read past the bytes (the copy is exactly as long as the datagram).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/net/IcmpEcho.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int header = (data[0] & 1) ? -1 : 0;
  std::vector<uint8_t> datagram(data + 1, data + size);
  int32_t lag = -12345;
  const bool counts = pnet::CheckEchoReply(datagram.data(), datagram.size(), header, 0x4242, 1000, &lag);
  if (!counts && lag != -12345) std::abort();  // a datagram that does not count leaves the lag alone
  if (counts && datagram.size() < (header < 0 ? 32u : 12u)) std::abort();
  return 0;
}
