#pragma once
// A socket made by class key: kTcpKey gives a TCP socket. Client::open and Server::start take it
// over; until then its creator owns it.
#include <cstdint>
#include <string>

#include "platform/tessera/UniqueNumber.h"

namespace Tessera {

class Socket {
 public:
  static constexpr uint64_t kTcpKey = 0x37417F98BB2BD31Aull;
  // A connect that gets no answer gives up after this long.
  static constexpr int kConnectTimeoutMs = 10000;
  // A send that the peer does not take for this long ends the connection.
  static constexpr int kSendTimeoutMs = 10000;

  static Socket* create(ClassKey key);
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  // Connects to an IPv4 address or a host name. When KORVANE_NET_ADDRESS names a local address, the
  // socket is bound to it first (each channel client of a test has its own loopback address).
  bool connect(const char* host, int port);
  // The local address that listen() binds to (an IPv4 address or a host name); without it listen()
  // takes every local address. False when the name does not resolve.
  bool setListenAddress(const char* host);
  // Listens; port 0 takes a free one (see localPort). On failure errno tells why.
  bool listen(int port, int backlog);
  int localPort() const;
  // Gives the descriptor to the caller; the socket is empty afterwards.
  int release();

  // The dotted address of a connected descriptor's peer, or of its own end.
  static std::string peerAddress(int fd);
  static std::string localAddress(int fd);
  // Their ports; -1 when the descriptor is not connected.
  static int peerPortOf(int fd);
  static int localPortOf(int fd);
  // Low delay and a bounded send on a connected descriptor.
  static void tune(int fd);

 private:
  Socket() = default;
  int fd_ = -1;
  uint32_t listenAddress_ = 0;  // network order; 0: every address
};

}  // namespace Tessera
