#pragma once
// One file over FTP through libcurl's multi interface on the caller's thread: the lookup of the file
// (its size) on an anonymous connection, then the transfer in blocks of up to 1024 bytes into a local
// file. The caller's hooks run after each block and while the transfer waits, so that a window stays
// alive and can cancel between blocks. The system's proxy settings (libcurl's environment) apply,
// never to this machine's own addresses.
#include <cstdint>
#include <functional>
#include <string>

namespace channel {

class FtpTransfer {
 public:
  enum class Result { Ok, NotFtp, ConnectFailed, NotFound, OpenRemoteFailed, LocalFailed, Cancelled };

  // After the lookup, before the local file is made.
  std::function<void()> onFound;
  // After each block (received, total; total 0 when the server gave no size); false cancels.
  std::function<bool(int64_t received, int64_t total)> onBlock;
  // While the transfer waits for data; false cancels.
  std::function<bool()> onWait;

  // Fetches the address (ftp only) into the local file, which it creates new (a file or link of that
  // name already there fails the call, LocalFailed, and stays as it is) and holds locked (flock)
  // until it ends; on any failure the local file is removed. *error holds the reason.
  Result run(const std::string& address, const std::string& local, std::string* error);
  int64_t received() const { return received_; }
  int64_t total() const { return total_; }

  // Fetches a small file (at most maxBytes) whole in one call, through "<local>.part", which it
  // creates new; false on any failure.
  static bool FetchSmall(const std::string& address, const std::string& local, long maxBytes);

 private:
  static size_t OnBlock(char* data, size_t size, size_t count, void* self);
  int fd_ = -1;
  int64_t received_ = 0, total_ = 0;
  bool cancelled_ = false, writeFailed_ = false;
};

}  // namespace channel
