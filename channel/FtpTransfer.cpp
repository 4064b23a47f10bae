/*
 * Downloads files over anonymous FTP with libcurl. run() looks the file up first, then creates the
 * local file and drives the transfer through a multi handle, so that the caller's hooks run
 * between steps. OnBlock and the loop in run() share the byte counters and the cancelled_ and
 * writeFailed_ flags, from which run() picks its Result at the end. FetchSmall has no hooks: it
 * blocks until a temporary file is complete and then renames it.
 */
#include "channel/FtpTransfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/UpdateRules.h"

namespace channel {
namespace {

// The static is set on the first call only, so a failed start of libcurl stays failed for the life
// of the process.
bool CurlStarted() {
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return started;
}

// Anonymous FTP in binary, passive mode; the environment's proxy, but never for this machine.
void Common(CURL* curl, const std::string& address) {
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// write() may take fewer bytes than offered: if 600 of 1024 go out, the next round offers 424 from
// offset 600. An interrupted call is repeated.
bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A file that this call makes: never one that is there already, nor through a link.
int CreateNew(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); }

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// A return other than the offered size makes libcurl end the transfer with an error.
size_t ToFile(char* data, size_t size, size_t count, void* fd) {
  return WriteAll(*static_cast<int*>(fd), data, size * count) ? size * count : 0;
}

}  // namespace

size_t FtpTransfer::OnBlock(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<FtpTransfer*>(self);
  const size_t bytes = size * count;
  if (t->cancelled_) return 0;
  if (!WriteAll(t->fd_, data, bytes)) {
    // libcurl sees the same short return for a full disk and for a cancel; this flag lets run()
    // tell them apart.
    t->writeFailed_ = true;
    return 0;
  }
  t->received_ += int64_t(bytes);
  // The hook runs after the block is written and counted, so its numbers include this block.
  if (t->onBlock && !t->onBlock(t->received_, t->total_)) t->cancelled_ = true;
  return t->cancelled_ ? 0 : bytes;
}

FtpTransfer::Result FtpTransfer::run(const std::string& address, const std::string& local, std::string* error) {
  received_ = total_ = 0;
  cancelled_ = writeFailed_ = false;
  FtpAddress where;
  if (!ParseFtpAddress(address, &where) || !CurlStarted()) return Result::NotFtp;
  CURL* curl = curl_easy_init();
  Common(curl, address);
  // The connection and the lookup of the file, before anything is written here.
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    curl_easy_cleanup(curl);
    *error = curl_easy_strerror(rc);
    return rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE || rc == CURLE_REMOTE_ACCESS_DENIED
               ? Result::NotFound
               : Result::ConnectFailed;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // libcurl gives -1 for an unknown length. Zero stands for unknown from here on and turns off the
  // size check at the end.
  total_ = length > 0 ? int64_t(length) : 0;
  if (onFound) onFound();
  fd_ = CreateNew(local);
  if (fd_ < 0) {
    *error = "cannot create " + local + ": " + std::strerror(errno);
    curl_easy_cleanup(curl);
    return Result::LocalFailed;
  }
  // Held while the transfer runs: a client that clears partial files left by killed downloads
  // passes this one by. Where the file system takes no locks, it goes on without.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 1024L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FtpTransfer::OnBlock);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, curl);
  int running = 1;
  while (running && !cancelled_) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running) {
      if (onWait && !onWait()) cancelled_ = true;
      // Waits at most 20 ms for traffic, so onWait gets its turn even when the server is silent.
      if (!cancelled_) curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
  }
  rc = cancelled_ ? CURLE_ABORTED_BY_CALLBACK : CURLE_OK;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left))
    if (m->msg == CURLMSG_DONE && !cancelled_) rc = m->data.result;
  curl_multi_remove_handle(multi, curl);
  curl_easy_cleanup(curl);
  curl_multi_cleanup(multi);
  // close() can report a late write error, so its result counts. It also gives up the lock.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  // A known size must match exactly: 1000 bytes of an announced 1024 are a failure, and the
  // partial file is removed.
  if (!cancelled_ && rc == CURLE_OK && closed && (total_ == 0 || received_ == total_)) return Result::Ok;
  ::unlink(local.c_str());
  *error = curl_easy_strerror(rc);
  if (cancelled_) return Result::Cancelled;
  if (writeFailed_ || !closed) return Result::LocalFailed;
  return received_ == 0 ? Result::OpenRemoteFailed : Result::ConnectFailed;
}

bool FtpTransfer::FetchSmall(const std::string& address, const std::string& local, long maxBytes) {
  FtpAddress where;
  if (!ParseFtpAddress(address, &where) || !CurlStarted()) return false;
  const std::string temp = local + ".part";
  int fd = CreateNew(temp);
  if (fd < 0) return false;
  CURL* curl = curl_easy_init();
  Common(curl, address);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
  // Bounds the whole transfer, whereas the 20 seconds in Common bound only the connecting.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // The order matters: the rename comes only after a clean close and a complete transfer, so local
  // keeps its former content on failure.
  const bool ok = ::close(fd) == 0 && rc == CURLE_OK && ::rename(temp.c_str(), local.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace channel
