#pragma once
// What the tests of several peer processes share: a peer's files and the end of its log, the line
// that tells a client is in, and how long a peer lives at most.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A client's line once the host has taken it in: clients started one after the other, each once the
// one before has said it, get the game ids in that order.
constexpr const char* kJoined = "Net: Receive NETMSG_CONNACK from server";

// The seconds a peer program runs at most ("--limit"): only a test that died leaves one behind, so
// the bound is far above what any test takes on a busy machine.
constexpr int kPeerLimitSeconds = 900;

}  // namespace peerlogs
