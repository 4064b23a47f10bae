#include "scenario/PlayerStocksFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "objects/ObjectTextBlock.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/LibraryFileReader.h"

namespace {

constexpr const char* kHeader = "#\n# File generated with fast script technology. Do not edit.\n#\n\n";

std::string StocksPath(const char* dir) {
  std::string p = dir ? dir : "";
  if (!p.empty() && p.back() != '\\') p += '\\';
  return p + kPlayerStocksFile;
}

// A player whose stocks the file carries: not the local one, not passive.
bool CarriesStocks(const PlayerTable& players, int p) {
  return p != players.local_player && players.records[p].control != PLAYER_PASSIVE;
}

// from_chars keeps the C locale whatever the process's locale says.
template <class T>
bool ParseToken(const char* begin, const char* end, T* out) {
  if (begin != end && *begin == '+') ++begin;
  if (begin == end) return false;
  const auto r = std::from_chars(begin, end, *out);
  return r.ec == std::errc() && r.ptr == end;
}

// One line without its end; false (logged) when it is skipped.
bool TakeLine(const char* begin, const char* end, int lineNo) {
  constexpr int kNumbers = 1 + RES_COUNT;
  const char* tokens[kNumbers + 1][2];
  int count = 0;
  for (const char* p = begin; p < end;) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    const char* start = p;
    while (p < end && *p != ' ' && *p != '\t') ++p;
    if (count <= kNumbers) {
      tokens[count][0] = start;
      tokens[count][1] = p;
    }
    ++count;
  }
  if (count != kNumbers) {
    LogGeneral("player_stocks.def: line %d skipped: %d numbers instead of %d\n", lineNo, count, kNumbers);
    return false;
  }
  int player = -1;
  if (!ParseToken(tokens[0][0], tokens[0][1], &player)) {
    LogGeneral("player_stocks.def: line %d skipped: the player is not a whole number\n", lineNo);
    return false;
  }
  PlayerTable& players = thePlayerTable();
  if (player < 0 || player >= PlayerTable::kPlayers || !players.get(player)) {
    LogGeneral("player_stocks.def: line %d skipped: player %d is outside 0-12\n", lineNo, player);
    return false;
  }
  if (player == players.local_player) {
    LogGeneral("player_stocks.def: line %d skipped: player %d is the local player\n", lineNo, player);
    return false;
  }
  if (players.records[player].control == PLAYER_PASSIVE) {
    LogGeneral("player_stocks.def: line %d skipped: player %d is passive\n", lineNo, player);
    return false;
  }
  float stocks[RES_COUNT];
  for (int r = 0; r < RES_COUNT; ++r) {
    const char* b = tokens[1 + r][0];
    const char* e = tokens[1 + r][1];
    if (!ParseToken(b, e, &stocks[r]) || !std::isfinite(stocks[r]) || stocks[r] < 0.0f) {
      LogGeneral("player_stocks.def: line %d skipped: stock %d \"%.*s\" is not a number of 0 or more\n", lineNo,
                 r + 1, static_cast<int>(e - b > 32 ? 32 : e - b), b);
      return false;
    }
  }
  for (int r = 0; r < RES_COUNT; ++r) players.records[player].resources[r] = stocks[r];
  return true;
}

}  // namespace

int SavePlayerStocks(const char* dir, bool continuation) {
  const std::string path = StocksPath(dir);
  if (continuation) {
    // The next mission starts its computer players afresh: an older file must not come back.
    if (!pfs::Exists(path.c_str()) || pfs::Delete(path.c_str())) return 0;
    LogGeneral("SavePlayerStocks: cannot remove the old %s\n", path.c_str());
    return -1;
  }
  std::string out = kHeader;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count && p < PlayerTable::kPlayers; ++p) {
    if (!CarriesStocks(players, p)) continue;
    const float* s = players.records[p].resources;
    char line[512];
    std::snprintf(line, sizeof line, "%d %f %f %f %f %f %f\n", p, SavedFloat(s[0]), SavedFloat(s[1]),
                  SavedFloat(s[2]), SavedFloat(s[3]), SavedFloat(s[4]), SavedFloat(s[5]));
    out += line;
  }
  if (pfs::WriteFileAtomic(path.c_str(), out.data(), out.size())) return 0;
  LogGeneral("SavePlayerStocks: cannot write %s (%s)\n", path.c_str(), std::strerror(errno));
  return -1;
}

int ParsePlayerStocks(const char* text, size_t size) {
  int taken = 0, lineNo = 0;
  for (size_t start = 0; start < size;) {
    size_t end = start;
    while (end < size && text[end] != '\n') ++end;
    const size_t next = end < size ? end + 1 : end;
    ++lineNo;
    if (end > start && text[end - 1] == '\r') --end;
    const char* b = text + start;
    const size_t length = end - start;
    start = next;
    size_t first = 0;
    while (first < length && (b[first] == ' ' || b[first] == '\t')) ++first;
    if (first == length || b[first] == '#') continue;
    if (length > kPlayerStocksMaxLine) {
      LogGeneral("player_stocks.def: line %d skipped: %zu characters\n", lineNo, length);
      continue;
    }
    if (std::memchr(b, '\0', length)) {
      LogGeneral("player_stocks.def: line %d skipped: it holds a NUL\n", lineNo);
      continue;
    }
    if (TakeLine(b, b + length, lineNo)) ++taken;
  }
  return taken;
}

int LoadPlayerStocks(const char* dir) {
  const std::string path = StocksPath(dir);
  std::vector<char> text;
  size_t size = 0;
  const int r = ReadLibraryFile(path.c_str(), kPlayerStocksMaxSize, &text, &size);
  if (r == kLibraryReadMissing) return -1;
  if (r == kLibraryReadEmpty) return 0;
  if (r != kLibraryReadOk) {
    LogGeneral("LoadPlayerStocks: %s refused\n", path.c_str());
    return -2;
  }
  const int taken = ParsePlayerStocks(text.data(), size);
  LogGeneral("LoadPlayerStocks: %s: %d players\n", path.c_str(), taken);
  return taken;
}
