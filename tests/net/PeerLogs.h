#pragma once
// What the tests of several peer processes share: a peer's files and the end of its log, the line
// that tells a client is in, and how long a peer lives at most.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"

namespace peerlogs {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last 3000 characters: enough of a log to see why a check failed.
inline std::string Tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

inline std::string Name(int id) { return "peer" + std::to_string(id); }

// How often a line (or any text) stands in a log.
inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A client's line once the host has taken it in: clients started one after the other, each once the
// one before has said it, get the game ids in that order.
constexpr const char* kJoined = "Net: Receive NETMSG_CONNACK from server";

// The seconds a peer program runs at most ("--limit"): only a test that died leaves one behind, so
// the bound is far above what any test takes on a busy machine.
constexpr int kPeerLimitSeconds = 900;

// How far the peers have got: the lines they said ("PEER: ...") and the game messages they took
// in, read on from where the last look stopped. Resends of a session that hangs add neither.
class PeerProgress {
 public:
  explicit PeerProgress(std::vector<std::string> logs) : logs_(std::move(logs)), read_(logs_.size(), 0) {}
  size_t Count() {
    static const std::string kMarks[] = {"\nPEER: ", "\nNDRV: Receive message"};
    const std::streamoff overlap = std::streamoff(kMarks[1].size()) - 1;
    for (size_t i = 0; i < logs_.size(); ++i) {
      std::ifstream in(logs_[i], std::ios::binary);
      if (!in) continue;
      // A mark cut at the last look's end was not counted: it is read again whole.
      const std::streamoff from = read_[i] > overlap ? read_[i] - overlap : 0;
      in.seekg(from);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const std::string& mark : kMarks)
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
          if (from + std::streamoff(at + mark.size()) > read_[i]) ++count_;
      read_[i] = from + std::streamoff(text.size());
    }
    return count_;
  }

 private:
  std::vector<std::string> logs_;
  std::vector<std::streamoff> read_;
  size_t count_ = 0;
};

// Waits until the log holds the text (times over) for as long as the peers get on: gives up when
// the program has ended, when the peers have got no further for stallMs (a session that hangs), or
// at the peers' own time limit. A loaded machine, or the sanitizers, only make the peers slower.
inline bool WaitForTextWhilePeersGetOn(const pproc::Process& proc, const std::string& log, const std::string& text,
                                       PeerProgress* progress, int stallMs = 180000, int times = 1) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(kPeerLimitSeconds);
  Clock::time_point lastNews = Clock::now();
  size_t got = progress->Count();
  for (;;) {
    if (Count(ReadText(log), text) >= times) return true;
    if (!pproc::IsRunning(proc)) return Count(ReadText(log), text) >= times;
    const Clock::time_point now = Clock::now();
    if (const size_t n = progress->Count(); n != got) {
      got = n;
      lastNews = now;
    }
    if (now - lastNews > std::chrono::milliseconds(stallMs) || now > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace peerlogs
