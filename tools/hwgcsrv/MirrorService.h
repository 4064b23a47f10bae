#pragma once
// The mirror: the files of one folder and its signed manifest (made with `hwsign manifest`) to
// mirror clients. Only files that the manifest lists are sent.
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "platform/tessera/Server.h"

class RequestLog;

class MirrorService : public Tessera::Server {
 public:
  static constexpr int kDefaultPort = 9009;
  explicit MirrorService(RequestLog& log) : log_(log) {}
  ~MirrorService() override { finish(); }
  // Listens on the address (port 0: a free one); false with *error.
  bool start(const std::string& address, int port, const std::string& folder, std::string* error);
  // At most this many bytes per second of file data (0: no bound); tests watch a slow transfer.
  void setThrottle(long bytesPerSecond) { throttle_ = bytesPerSecond; }

 protected:
  void onConnect(uint32_t id) override;
  void onReceive(uint32_t id, uint8_t messageId, Tessera::InStream& in) override;
  void onDrained(uint32_t id) override;
  void onDisconnect(uint32_t id) override;

 private:
  // A file on its way to a connection, sent a window at a time as the peer takes it.
  struct Transfer {
    std::ifstream in;
    std::string name;
    size_t sent = 0;
    uint32_t block = 0;
    long throttle = 0;
    std::chrono::steady_clock::time_point start;
  };
  bool listed(const std::string& name) const;
  void sendFile(uint32_t id, const std::string& name);
  void pump(uint32_t id);
  void refuse(uint32_t id, const std::string& text);

  RequestLog& log_;
  std::string folder_;
  std::atomic<long> throttle_{0};
  // The network thread's; the lock is for a restart, while the ended session's thread runs out.
  std::mutex transfersMutex_;
  std::map<uint32_t, Transfer> transfers_;
};
