/*
 * Converts IPv4 addresses between text and the network-order value, and asks the system for the
 * machine's own address and name. The parsers share a cursor that Number and DottedQuad move along
 * the text; ParseIp and ParseAddress then demand that it stands at the end and write their result
 * only after that check.
 */
#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pnet {

uint32_t HostToNet(uint32_t hostOrder) { return htonl(hostOrder); }
uint32_t NetToHost(uint32_t netOrder) { return ntohl(netOrder); }

uint32_t MakeIp(int a, int b, int c, int d) {
  return htonl((uint32_t(a & 255) << 24) | (uint32_t(b & 255) << 16) | (uint32_t(c & 255) << 8) | uint32_t(d & 255));
}

std::string IpText(uint32_t ip) {
  const uint32_t h = ntohl(ip);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(h >> 24), int((h >> 16) & 255), int((h >> 8) & 255),
                int(h & 255));
  return text;
}

namespace {
// One number 0..max of 1 to maxDigits digits; advances *p.
bool Number(const char** p, long max, int maxDigits, long* out) {
  const char* s = *p;
  long v = 0;
  int digits = 0;
  // The loop may read one digit more than allowed, which is how a long number is noticed: "1234"
  // with maxDigits 3 ends at digits 4 and is refused. The bound also keeps v from overflowing.
  // Leading zeros pass, so "007" is 7.
  while (*s >= '0' && *s <= '9' && digits <= maxDigits) {
    v = v * 10 + (*s - '0');
    ++s;
    ++digits;
  }
  if (digits == 0 || digits > maxDigits || v > max) return false;
  *p = s;
  *out = v;
  return true;
}

bool DottedQuad(const char** p, uint32_t* out) {
  long part[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (**p != '.') return false;
      ++*p;
    }
    if (!Number(p, 255, 3, &part[i])) return false;
  }
  *out = MakeIp(int(part[0]), int(part[1]), int(part[2]), int(part[3]));
  return true;
}
}  // namespace

bool ParseIp(const char* text, uint32_t* out) {
  if (!text) return false;
  uint32_t ip;
  if (!DottedQuad(&text, &ip) || *text) return false;
  *out = ip;
  return true;
}

bool ParseAddress(const char* text, Address* out) {
  if (!text) return false;
  // Starting from the caller's value keeps its port when the text names none, and working on a
  // copy leaves *out alone on failure.
  Address a = *out;
  if (!DottedQuad(&text, &a.ip)) return false;
  if (*text == ':') {
    ++text;
    long port;
    if (!Number(&text, 65535, 5, &port) || port == 0) return false;
    a.port = uint16_t(port);
  }
  if (*text) return false;
  *out = a;
  return true;
}

bool IsLoopback(uint32_t ip) { return (ntohl(ip) >> 24) == 127; }

uint32_t FirstInterfaceAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  uint32_t found = 0;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    // An interface can be listed without an address, so the pointer is checked before its family
    // is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t ip = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    if (ip != 0 && !IsLoopback(ip)) found = ip;
  }
  freeifaddrs(list);
  return found;
}

std::string HostName() {
  char name[257] = {};
  if (gethostname(name, 256) != 0) return std::string();
  name[256] = 0;
  return name;
}

}  // namespace pnet
