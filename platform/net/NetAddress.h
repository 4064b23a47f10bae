#pragma once
// IPv4 addresses as the session code keeps them: the 32-bit value in network byte order (as the
// socket library stores it), a port in host order.
#include <cstdint>
#include <string>

namespace pnet {

struct Address {
  uint32_t ip = 0;  // network byte order
  uint16_t port = 0;
  bool operator==(const Address&) const = default;
};

// a.b.c.d in network byte order.
uint32_t MakeIp(int a, int b, int c, int d);
// "%d.%d.%d.%d".
std::string IpText(uint32_t ip);
// Four dotted numbers 0-255 and nothing else; false leaves *out alone.
bool ParseIp(const char* text, uint32_t* out);
// "a.b.c.d" or "a.b.c.d:port" (port 1-65535); the port stays as given when there is none.
bool ParseAddress(const char* text, Address* out);
// 127.0.0.0/8.
bool IsLoopback(uint32_t ip);
uint32_t HostToNet(uint32_t hostOrder);
uint32_t NetToHost(uint32_t netOrder);

// The first IPv4 address of the machine's interfaces that is not a loopback one; 0 when none.
uint32_t FirstInterfaceAddress();
// The machine's host name (at most 255 bytes); empty when it cannot be read.
std::string HostName();

}  // namespace pnet
