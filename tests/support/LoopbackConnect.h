#pragma once
// A raw TCP connection to a port on 127.0.0.1 and the frames of the class library, for tests that
// speak to a server byte by byte.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/tessera/FrameReader.h"

namespace testsupport {

// The connected descriptor, or -1. A receive buffer of a few KiB (set before the connection, so
// that the window stays small) makes a peer that reads nothing fill up soon.
inline int LoopbackConnect(int port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One message as the class library frames it, for a raw peer to send.
inline std::vector<uint8_t> RawFrame(uint8_t messageId, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame(5 + payload.size());
  Tessera::FrameReader::header(messageId, payload.size(), frame.data());
  std::copy(payload.begin(), payload.end(), frame.begin() + 5);
  return frame;
}

}  // namespace testsupport
