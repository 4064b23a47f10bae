/*
 * Sends the manifest of one folder, and the files it names, to the connections of a Tessera
 * server. A file request passes the name check and listed(); then sendFile() stores a Transfer and
 * pump() sends its first blocks. Once the window is full, pump() returns, and onDrained() runs it
 * again until the file or the connection ends. transfers_ holds at most one file per connection
 * and is guarded by transfersMutex_.
 */
#include "MirrorService.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "RequestLog.h"
#include "platform/tessera/Manifest.h"
#include "platform/tessera/MirrorClient.h"
#include "platform/tessera/Socket.h"

namespace {

// Reads at most limit + 1 bytes, so a file past the limit comes back longer than the limit. A
// missing file gives an empty text, as gcount() is then 0.
std::string Slurp(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string text(limit + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  return text;
}

}  // namespace

bool MirrorService::start(const std::string& address, int port, const std::string& folder, std::string* error) {
  stop();
  folder_ = folder;
  Tessera::Socket* socket = Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey));
  if (!socket->setListenAddress(address.c_str())) {
    // The socket still belongs to this function here; once Server::start() has been given it, it
    // is not touched again.
    delete socket;
    *error = "mirror port " + std::to_string(port) + " on " + address + ": the address does not resolve";
    return false;
  }
  if (!Tessera::Server::start(socket, port, 16)) {
    *error = "mirror port " + std::to_string(port) + " on " + address + ": " + std::strerror(errno);
    return false;
  }
  log_.line("listening: mirror %s:%d", address.c_str(), this->port());
  return true;
}

void MirrorService::onConnect(uint32_t id) {
  {
    std::lock_guard<std::mutex> hold(transfersMutex_);
    transfers_.erase(id);  // of an earlier session's connection with this id
  }
  log_.line("mirror %u connected from %s", id, clientAddress(id).c_str());
}

bool MirrorService::listed(const std::string& name) const {
  // The manifest is read anew for each request, so a changed list counts without a restart. The
  // text after its first line end is parsed, and a list that does not parse refuses every file.
  const std::string text = Slurp(folder_ + "/" + Tessera::kManifestFile, Tessera::kMaxManifestBytes + 256);
  const size_t body = text.find('\n');
  std::vector<Tessera::ManifestEntry> entries;
  std::string error;
  if (body == std::string::npos || !Tessera::ParseManifestBody(text.substr(body + 1), &entries, &error)) return false;
  for (const Tessera::ManifestEntry& e : entries)
    if (e.name == name) return true;
  return false;
}

void MirrorService::refuse(uint32_t id, const std::string& text) {
  Tessera::OutMessage out = send(id, Tessera::mirror::kError);
  out << Tessera::String(text);
}

void MirrorService::onReceive(uint32_t id, uint8_t messageId, Tessera::InStream& in) {
  if (messageId == Tessera::mirror::kGetManifest) {
    const std::string text = Slurp(folder_ + "/" + Tessera::kManifestFile, Tessera::kMaxManifestBytes + 256);
    log_.line("mirror %u manifest: %zu bytes", id, text.size());
    if (text.empty()) return refuse(id, "no file list");
    Tessera::OutMessage out = send(id, Tessera::mirror::kManifest);
    out.streamOut(uint32_t(text.size()));
    out.streamOutRaw(text.data(), text.size());
    return;
  }
  if (messageId != Tessera::mirror::kGetFile) throw Tessera::FileError("an unknown mirror request");
  Tessera::String name;
  in >> name;
  // The form of the name is checked first, which spares reading the manifest for a bad one.
  if (!Tessera::PlainRelativeName(name.str()) || !listed(name.str())) {
    log_.line("mirror %u file %s: refused", id, RequestLog::clean(name.str()).c_str());
    return refuse(id, "no such file");
  }
  sendFile(id, name.str());
}

void MirrorService::sendFile(uint32_t id, const std::string& name) {
  Transfer t;
  t.in.open(folder_ + "/" + name, std::ios::binary);
  if (!t.in) return refuse(id, "the file cannot be read");
  t.name = name;
  t.throttle = throttle_;
  // About a tenth of a second's bytes: 50000 gives 5001, unless kMaxChunk is less. The + 1 keeps a
  // throttle under 10 from giving an empty block, which pump() would take for the end of the file.
  t.block = t.throttle > 0 ? uint32_t(std::min<long>(t.throttle / 10 + 1, Tessera::mirror::kMaxChunk)) : Tessera::mirror::kMaxChunk;
  t.start = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> hold(transfersMutex_);
    transfers_[id] = std::move(t);
  }
  // Called after the lock is released: pump() takes the same mutex, which is not recursive.
  pump(id);
}

void MirrorService::pump(uint32_t id) {
  // About four blocks may wait for the peer; onDrained sends the next ones, so that a client that
  // reads slowly (or not at all) holds nobody else up.
  constexpr size_t kWindow = 4 * Tessera::mirror::kMaxChunk;
  std::lock_guard<std::mutex> hold(transfersMutex_);
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  Transfer& t = it->second;
  std::vector<char> data(t.block);
  while (pendingBytes(id) < kWindow) {
    t.in.read(data.data(), std::streamsize(data.size()));
    const size_t n = size_t(t.in.gcount());
    if (n == 0) {
      // An empty file gets kFileEnd alone. The log line comes before the erase, which destroys t.
      send(id, Tessera::mirror::kFileEnd).release();
      log_.line("mirror %u file %s: %zu bytes", id, t.name.c_str(), t.sent);
      transfers_.erase(it);
      return;
    }
    Tessera::OutMessage out = send(id, Tessera::mirror::kFileData);
    out.streamOut(uint32_t(n));
    out.streamOutRaw(data.data(), n);
    if (!out.release()) {
      log_.line("mirror %u file %s: the client went away", id, t.name.c_str());
      transfers_.erase(it);
      return;
    }
    t.sent += n;
    // The throttle is for tests that watch a slow transfer; it holds this service's thread.
    if (t.throttle > 0)
      std::this_thread::sleep_until(t.start + std::chrono::milliseconds(int64_t(t.sent) * 1000 / t.throttle));
  }
}

void MirrorService::onDrained(uint32_t id) { pump(id); }

void MirrorService::onDisconnect(uint32_t id) {
  std::lock_guard<std::mutex> hold(transfersMutex_);
  auto it = transfers_.find(id);
  // pump() has already removed a finished transfer, so the log line below is for files cut off.
  if (it == transfers_.end()) return;
  log_.line("mirror %u file %s: the client went away", id, it->second.name.c_str());
  transfers_.erase(it);
}
