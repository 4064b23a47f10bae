/*
 * Fetches a signed file list, works out which local files differ from it, and stages those in a
 * folder of their own. open() waits for the list and then starts run() on a worker thread, which
 * calls fetch() for each file it needs; onReceive() writes the arriving bytes, and endFile() wakes
 * the waiting fetch(). transferMutex_ guards the transfer and figuresMutex_ the numbers shown to
 * callers, and the two are never held together. A fetched file gets its staged name only after its
 * length and digest match the list.
 */
#include "platform/tessera/MirrorClient.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/tessera/FileError.h"
#include "platform/tessera/Socket.h"

namespace Tessera {
namespace {

constexpr int kAnswerMs = 15000;
// A file's data may pause this long between two blocks (a slow mirror) before the client gives up.
constexpr int kFileMs = 60000;

crypto_generichash_state* State(std::vector<uint8_t>& bytes) {
  return reinterpret_cast<crypto_generichash_state*>(bytes.data());
}

bool MakeParents(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return !ec;
}

}  // namespace

MirrorClient::MirrorClient() { hashState_.resize(crypto_generichash_statebytes() + 64); }

MirrorClient::~MirrorClient() {
  close();
  finish();
}

MirrorClient::Figures MirrorClient::figures() const {
  std::lock_guard<std::mutex> hold(figuresMutex_);
  return figures_;
}

std::vector<std::string> MirrorClient::staged() const {
  std::lock_guard<std::mutex> hold(figuresMutex_);
  return staged_;
}

// The order matters: the flag tells the worker to stop, closing the connection ends the traffic,
// and endFile() wakes a fetch() that waits for data. Only then can the join end soon.
void MirrorClient::stopWorker() {
  cancelled_ = true;
  Client::close();
  {
    std::lock_guard<std::mutex> hold(transferMutex_);
    endFile(2);
  }
  // The worker cannot join itself, as when a handler it runs calls close(). transferMutex_ is free
  // here because fetch() needs it to finish.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
  std::lock_guard<std::mutex> hold(transferMutex_);
  if (fd_ >= 0) ::close(fd_), fd_ = -1;
}

void MirrorClient::close() { stopWorker(); }

void MirrorClient::fail(const std::string& text) {
  // The handler runs before the lock is taken, so it may call figures() or staged().
  onError(String(text));
  std::lock_guard<std::mutex> hold(figuresMutex_);
  figures_.failed = true;
}

bool MirrorClient::open(const char* localDirectory, const char* host, int port, const char* text) {
  // The earlier worker has to be gone before cancelled_ is cleared, or it would carry on with the
  // new run's state.
  stopWorker();
  cancelled_ = false;
  connected_ = false;
  local_ = localDirectory && *localDirectory ? localDirectory : ".";
  {
    std::lock_guard<std::mutex> hold(figuresMutex_);
    figures_ = Figures();
    staged_.clear();
  }
  if (text && *text) onStatus(String(text));
  if (!StartSignatures()) return false;
  if (!Client::open(Socket::create(ClassKey(Socket::kTcpKey)), host, port)) return false;
  connected_ = true;
  onStatus(String::printf("Connected to %s : %d", host, port));

  uint32_t job;
  {
    std::lock_guard<std::mutex> hold(transferMutex_);
    // The job is made before the request goes out, so even a very quick answer finds it.
    job = job_ = createJob();
    manifest_.clear();
    serverError_.clear();
  }
  send(mirror::kGetManifest).release();
  const bool answered = waitJob(job, kAnswerMs);
  std::string manifestText, error;
  {
    std::lock_guard<std::mutex> hold(transferMutex_);
    // Taken out under the lock, since onReceive() writes the same string.
    manifestText.swap(manifest_);
    error = serverError_;
  }
  std::vector<ManifestEntry> entries;
  // A time-out, an error message and a lost connection all end here; the server's own text is
  // shown when there is one.
  if (!answered) {
    fail(error.empty() ? "The mirror server sent no file list." : error);
  } else if (!ReadSignedManifest(manifestText, key_, &entries, &error)) {
    fail("The mirror's file list was refused: " + error + ".");
  } else {
    onStatus(String("Checking files..."));
    // open() returns true once the list is accepted. How the files fared comes later, through the
    // callbacks and figures().
    worker_ = std::thread([this, entries = std::move(entries), manifestText = std::move(manifestText)]() mutable {
      run(std::move(entries), std::move(manifestText));
    });
    return true;
  }
  Client::close();
  return false;
}

// Compares, fetches what differs, and stages the list last. Files in the local folder are only
// read here; the new ones go below the staging folder.
void MirrorClient::run(std::vector<ManifestEntry> entries, std::string manifestText) {
  const std::string staging = local_ + "/" + kStagingFolder;
  std::error_code ec;
  // A list staged by an earlier run goes: only what this run checks is handed on.
  std::filesystem::remove(staging + "/" + kStagedManifest, ec);
  std::vector<ManifestEntry> wanted;
  int64_t total = 0;
  for (const ManifestEntry& e : entries) {
    Digest digest;
    int64_t size = -1;
    // A file counts as current only when both size and digest agree; one that cannot be read is
    // fetched.
    if (DigestFile(local_ + "/" + e.name, &digest, &size) && size == e.size && digest == e.digest) continue;
    wanted.push_back(e);
    total += e.size;
  }
  {
    std::lock_guard<std::mutex> hold(figuresMutex_);
    figures_.total = total;
  }
  onProgress(total, 0);
  bool ok = true;
  for (const ManifestEntry& e : wanted) {
    // A cancelled run ends quietly: onDone() is not called and figures_.done stays false.
    if (cancelled_) return;
    const std::string target = staging + "/" + e.name;
    Digest digest;
    int64_t size = -1;
    // Staged by an earlier run and not yet put in place.
    if (!(DigestFile(target, &digest, &size) && size == e.size && digest == e.digest)) {
      onStatus(String::printf("Getting '%s'", e.name.c_str()));
      std::string error;
      if (!fetch(e, &error)) {
        if (cancelled_) return;
        fail(error);
        ok = false;
        break;
      }
    }
    std::lock_guard<std::mutex> hold(figuresMutex_);
    staged_.push_back(e.name);
    // Recounted from whole files, because onReceive() adds blocks as they come and files staged
    // earlier send none. With files of 100 and 50, the first already staged, this gives 100 and
    // then 150.
    figures_.received = 0;
    for (const ManifestEntry& s : wanted)
      for (const std::string& name : staged_)
        if (s.name == name) figures_.received += s.size;
  }
  if (ok && !wanted.empty()) {
    std::string error;
    // Written after the last wanted file, so a staged list means that the files it needs were all
    // staged. The old list was removed at the start for the same reason.
    if (!WriteFileAtomic(staging + "/" + kStagedManifest, manifestText, 0644, &error)) {
      fail("The file list could not be staged: " + error);
      ok = false;
    }
  }
  if (ok) onStatus(String(wanted.empty() ? "All files are current." : "Files staged."));
  Client::close();
  {
    std::lock_guard<std::mutex> hold(figuresMutex_);
    // Set after a failure as well: done says that the run is over, and failed says how it went.
    figures_.done = true;
  }
  onDone();
}

bool MirrorClient::fetch(const ManifestEntry& entry, std::string* error) {
  // The data goes to a ".part" name first, so a transfer that breaks off never leaves a half file
  // under the staged name.
  const std::string target = local_ + "/" + kStagingFolder + "/" + entry.name, part = target + ".part";
  if (!MakeParents(target)) return *error = "Cannot create the folder of '" + entry.name + "'.", false;
  {
    std::lock_guard<std::mutex> hold(transferMutex_);
    // The descriptor, counters, hash and state are all set before the request is sent, so the
    // first block finds them ready.
    fd_ = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return *error = "Cannot write '" + part + "': " + std::strerror(errno), false;
    fileReceived_ = 0;
    expected_ = entry.size;
    serverError_.clear();
    crypto_generichash_init(State(hashState_), nullptr, 0, entry.digest.size());
    fileState_ = 0;
  }
  {
    std::lock_guard<std::mutex> hold(figuresMutex_);
    figures_.file = entry.name;
    figures_.fileSize = entry.size;
    figures_.fileReceived = 0;
  }
  onFileProgress(String(entry.name), entry.size, 0);
  {
    OutMessage out = send(mirror::kGetFile);
    out << String(entry.name);
  }
  // Wait while the data keeps coming.
  bool answered = false;
  int64_t seen = -1;
  int idleMs = 0;
  for (;;) {
    int64_t now;
    {
      std::unique_lock<std::mutex> hold(transferMutex_);
      fileEnded_.wait_for(hold, std::chrono::seconds(1), [&] { return fileState_ != 0; });
      answered = fileState_ == 1;
      if (fileState_ != 0) break;
      now = fileReceived_;
    }
    // Looked at once a second, so a lost connection or a cancel ends the wait even without an end
    // message.
    if (cancelled_ || !isOpen()) break;
    // seen starts at -1, so the first pass gives 0. Each later pass without new bytes adds 1000,
    // and the sixtieth in a row reaches kFileMs; new bytes start the count again.
    idleMs = now == seen ? idleMs + 1000 : 0;
    if (idleMs >= kFileMs) break;
    seen = now;
  }
  Digest digest;
  int64_t received;
  std::string serverError;
  {
    std::lock_guard<std::mutex> hold(transferMutex_);
    // With fd_ at -1, onReceive() drops blocks that still arrive, so none is added to the hash
    // once it is finished.
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    crypto_generichash_final(State(hashState_), digest.data(), digest.size());
    received = fileReceived_;
    serverError = serverError_;
  }
  std::error_code ec;
  // The end message alone is not enough: a file of the right length with one changed byte fails on
  // the digest.
  if (!answered || received != entry.size || digest != entry.digest) {
    std::filesystem::remove(part, ec);
    if (!serverError.empty()) *error = serverError;
    else if (!answered) *error = "The transfer of '" + entry.name + "' broke off.";
    else *error = "'" + entry.name + "' does not match the publisher's file list.";
    return false;
  }
  std::filesystem::rename(part, target, ec);
  if (ec) return *error = "Cannot stage '" + entry.name + "': " + ec.message(), false;
  return true;
}

// Runs with transferMutex_ held, apart from the progress callbacks. Sizes are checked against both
// a fixed bound and the bytes left before memory is set aside, and a bad one throws.
void MirrorClient::onReceive(uint8_t messageId, InStream& in) {
  std::unique_lock<std::mutex> hold(transferMutex_);
  switch (messageId) {
    case mirror::kManifest: {
      const uint32_t size = in.streamIn<uint32_t>();
      if (size > kMaxManifestBytes + 256 || size > in.left()) throw FileError("a manifest past its bound");
      manifest_.resize(size);
      in.streamInRaw(manifest_.data(), size);
      signalJob(job_, true);
      break;
    }
    case mirror::kFileData: {
      const uint32_t size = in.streamIn<uint32_t>();
      if (size > mirror::kMaxChunk || size > in.left()) throw FileError("a block past its bound");
      std::vector<uint8_t> block(size);
      in.streamInRaw(block.data(), size);
      if (fd_ < 0) break;
      // Checked before the write: with 100 expected and 90 received, a block of 20 is refused
      // whole.
      if (fileReceived_ + size > expected_) {
        serverError_ = "The mirror sent more than the file list says.";
        endFile(2);
        break;
      }
      for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd_, block.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          serverError_ = std::string("A staged file could not be written: ") + std::strerror(errno);
          endFile(2);
          return;
        }
        done += size_t(n);
      }
      crypto_generichash_update(State(hashState_), block.data(), size);
      fileReceived_ += size;
      const int64_t now = fileReceived_;
      // Released before figuresMutex_ is taken and the handlers run, so a handler may call
      // close(), which needs this lock.
      hold.unlock();
      Figures f;
      {
        std::lock_guard<std::mutex> figures(figuresMutex_);
        figures_.fileReceived = now;
        figures_.received += size;
        f = figures_;
      }
      onFileProgress(String(f.file), f.fileSize, now);
      onProgress(f.total, f.received);
      break;
    }
    case mirror::kFileEnd:
      endFile(1);
      break;
    case mirror::kError: {
      String text;
      in >> text;
      serverError_ = "The mirror server: " + text.str();
      // The message does not say which request it answers, so both the wait for the list and the
      // wait for a file are ended.
      signalJob(job_, false);
      endFile(2);
      break;
    }
    default:
      throw FileError("an unknown mirror message");
  }
}

// The state is 0 while a file is awaited, 1 when the server ended it and 2 when it broke off. The
// first outcome stands, so a disconnect right after the end message does not spoil a finished
// file. Callers hold transferMutex_.
void MirrorClient::endFile(int state) {
  if (fileState_ == 0) fileState_ = state;
  fileEnded_.notify_all();
}

void MirrorClient::onDisconnect() {
  std::lock_guard<std::mutex> hold(transferMutex_);
  // Ends both waits at once, so neither open() nor fetch() sits out its time limit on a dead
  // connection.
  signalJob(job_, false);
  endFile(2);
}

}  // namespace Tessera
