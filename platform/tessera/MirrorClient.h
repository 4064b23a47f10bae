#pragma once
// The mirror's client: makes a local folder match the publisher's file set on a mirror server. The
// server sends its signed manifest; the client checks the signature with the publisher's key, then
// fetches every listed file whose size or digest differs from the local one into the staging
// folder inside the local folder (kStagingFolder), checks each file's digest, and stages the
// manifest beside them for the update program, which puts them in place. Nothing is deleted.
//
// open() connects and checks the manifest on the caller's thread; the files come on a thread of
// the client's own, which reports through the callbacks (on that thread) and keeps the figures
// readable at any time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tessera/Client.h"
#include "platform/tessera/Manifest.h"
#include "platform/tessera/String.h"

namespace Tessera {

namespace mirror {
// Messages (client to server, then server to client).
constexpr uint8_t kGetManifest = 1;  // -
constexpr uint8_t kGetFile = 3;      // String name
constexpr uint8_t kManifest = 2;     // u32 length, bytes
constexpr uint8_t kFileData = 4;     // u32 length, bytes (at most kMaxChunk)
constexpr uint8_t kFileEnd = 5;      // -
constexpr uint8_t kError = 6;        // String text
constexpr uint32_t kMaxChunk = 64 * 1024;
constexpr int kDefaultPort = 9009;
}  // namespace mirror

class MirrorClient : public Client {
 public:
  struct Figures {
    int64_t total = -1;  // bytes to fetch; -1 until known
    int64_t received = 0;
    std::string file;       // the current file
    int64_t fileSize = -1;  // -1 while none
    int64_t fileReceived = 0;
    bool done = false;
    bool failed = false;  // done after an error
  };

  MirrorClient();
  ~MirrorClient() override;

  void setPublisherKey(const PublicKey& key) { key_ = key; }
  // Connects to host:port and checks the manifest; the files follow on the client's thread. text, if
  // not empty, is the first status text. False when it cannot connect or the manifest is refused
  // (connected() tells the two apart).
  bool open(const char* localDirectory, const char* host, int port, const char* text);
  // Stops the transfer (a partly fetched file is removed) and the connection.
  void close();
  bool connected() const { return connected_; }
  Figures figures() const;
  // The files that were staged by the last run.
  std::vector<std::string> staged() const;

  void onReceive(uint8_t messageId, InStream& in) override;

 protected:
  virtual void onStatus(const String&) {}
  virtual void onError(const String&) {}
  virtual void onProgress(int64_t /*total*/, int64_t /*received*/) {}
  virtual void onFileProgress(const String& /*name*/, int64_t /*size*/, int64_t /*received*/) {}
  virtual void onDone() {}
  void onDisconnect() override;

 private:
  struct Transfer;
  void run(std::vector<ManifestEntry> wanted, std::string manifestText);
  bool fetch(const ManifestEntry& entry, std::string* error);
  void stopWorker();
  void fail(const std::string& text);
  void endFile(int state);  // under transferMutex_

  PublicKey key_{};
  std::string local_;
  std::atomic<bool> connected_{false}, cancelled_{false};
  std::thread worker_;
  mutable std::mutex figuresMutex_;
  Figures figures_;
  std::vector<std::string> staged_;
  // The pending answer: under transferMutex_.
  std::mutex transferMutex_;
  std::condition_variable fileEnded_;
  int fileState_ = 0;  // 0 while a file comes, 1 complete, 2 failed
  uint32_t job_ = 0;
  std::string manifest_;
  int fd_ = -1;
  int64_t fileReceived_ = 0, expected_ = 0;
  std::vector<uint8_t> hashState_;
  std::string serverError_;
};

}  // namespace Tessera
