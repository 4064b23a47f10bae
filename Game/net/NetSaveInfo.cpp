/*
 * Reads the text files of a saved network game and computes the checksum over a save directory.
 * ReadNetSaveInfo loads each file whole with ReadSmallFile, takes it apart line by line with
 * LineReader, and hands the record over only after both files have parsed. MakeCheckSum works on
 * its own from the files on disk; comparing its result with the stored sums is left to the caller.
 */
#include "net/NetSaveInfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"

namespace {

// Far above any real net_save (a dozen short lines); a bigger file is not one.
constexpr int64_t kMaxNetSaveBytes = 64 * 1024;
constexpr size_t kMaxNameLength = 255;

// Keeps a reference, so the byte vector must outlive the reader. Each call uses up a line, even
// when the line turns out not to be a valid number or name.
struct LineReader {
  const std::vector<uint8_t>& bytes;
  size_t pos = 0;
  // The next line without its end ("\n" or "\r\n"); false at the end of the file.
  bool Next(std::string* line) {
    if (pos >= bytes.size()) return false;
    size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    line->assign(reinterpret_cast<const char*>(bytes.data()) + pos, end - pos);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    // Without a final newline this lands one past the size, which the >= test above still takes as
    // the end. A newline at the very end yields no extra empty line.
    pos = end + 1;
    return true;
  }
  // The whole line must be a decimal number: "12" passes, "12a" fails because strtol stops before
  // the end.
  bool Number(int* out) {
    std::string line;
    if (!Next(&line) || line.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(line.c_str(), &end, 10);
    // The range test matters where long is wider than int: 3000000000 then converts without an
    // error but does not fit.
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
  }
  bool Name(std::string* out) { return Next(out) && out->size() <= kMaxNameLength; }
};

// The size is asked first, so an oversized file is never loaded into memory.
bool ReadSmallFile(const char* path, std::vector<uint8_t>* out) {
  const int64_t size = pfs::FileSize(path);
  if (size < 0) {
    LogNet("\nReadNetSaveInfo: cannot open %s", path);
    return false;
  }
  if (size > kMaxNetSaveBytes) {
    LogNet("\nReadNetSaveInfo: %s is %lld bytes, too big for a network save", path, static_cast<long long>(size));
    return false;
  }
  if (!pfs::ReadFile(path, out)) {
    LogNet("\nReadNetSaveInfo: cannot read %s", path);
    return false;
  }
  return true;
}

// Returns 0, the failure result of ReadNetSaveInfo, so that a caller can log and leave in one
// statement.
int Broken(const char* path, const char* what) {
  LogNet("\nReadNetSaveInfo: %s is broken (%s)", path, what);
  return 0;
}

}  // namespace

int ReadNetSaveInfo(const char* netSavePath, const char* controlPath, NetSaveInfo* info) {
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(netSavePath, &bytes)) return 0;
  NetSaveInfo in;
  LineReader r{bytes};
  if (!r.Number(&in.sessionTag)) return Broken(netSavePath, "session tag");
  // With another tag neither the remaining lines nor the control file are read, yet the result is
  // 1. The caller has to look at sessionTag before it relies on any other field.
  if (in.sessionTag != kNetSessionTag) {
    info->sessionTag = in.sessionTag;
    return 1;
  }
  std::string line;
  if (!r.Number(&in.serverFlag) || !r.Number(&in.playerCount)) return Broken(netSavePath, "players");
  if (in.playerCount < 1 || in.playerCount > NetSaveInfo::kMaxPlayers) return Broken(netSavePath, "player count");
  if (!r.Next(&line)) return Broken(netSavePath, "combat mode");
  in.combatMode = line == "Combat" ? 2 : 1;
  // Each "Computer" line is followed by an id and an alliance. The first line that says something
  // else ends the list and is already the own name, which is why it is kept in line after the
  // loop.
  for (;;) {
    if (!r.Name(&line)) return Broken(netSavePath, "own name");
    if (line != "Computer") break;
    if (in.computerCount >= NetSaveInfo::kMaxPlayers) return Broken(netSavePath, "computer players");
    NetSaveInfo::Computer& c = in.computers[in.computerCount++];
    if (!r.Number(&c.id) || !r.Number(&c.alliance)) return Broken(netSavePath, "computer player");
  }
  in.ownName = line;
  if (!r.Number(&in.ownId) || !r.Number(&in.ownAlliance)) return Broken(netSavePath, "own player");
  // The own player is the 1: four players with one computer leave two other names. Two players
  // with two computers give -1 and are refused below.
  in.otherCount = in.playerCount - in.computerCount - 1;
  if (in.otherCount < 0) return Broken(netSavePath, "more computer players than players");
  for (int i = 0; i < in.otherCount; ++i)
    if (!r.Name(&in.otherNames[i])) return Broken(netSavePath, "player names");
  if (!r.Number(&in.turnTime) || !r.Number(&in.techLevel) || !r.Number(&in.gameSpeed))
    return Broken(netSavePath, "settings");
  if (in.serverFlag) {
    // The host appended one sum per client once they all reported; a save cut short has fewer.
    int sum = 0;
    // The end of the file or a line that is no number ends the list without an error.
    while (in.clientChecksumCount < NetSaveInfo::kMaxPlayers && r.Number(&sum))
      in.clientChecksums[in.clientChecksumCount++] = sum;
  }
  std::vector<uint8_t> control;
  if (!ReadSmallFile(controlPath, &control)) return 0;
  LineReader c{control};
  if (!c.Number(&in.controlChecksum)) return Broken(controlPath, "checksum");
  // The name is in neither file; it is carried over so that the move does not wipe what the caller
  // had set.
  in.saveName = info->saveName;
  *info = std::move(in);
  return 1;
}

// The name is checked before it becomes part of a path; with work set it is ignored and may be
// null. A refused name gives 0.
uint32_t MakeCheckSum(const char* saveName, bool work) {
  LogNet("\n\n$$$$$$$$$$$ Make save checksum:");
  std::string dir = "save\\work";
  if (!work) {
    if (!IsPlainSaveName(saveName ? saveName : "")) {
      LogNet("\nMakeCheckSum: \"%s\" is no save name", saveName ? saveName : "");
      return 0;
    }
    dir = std::string("save\\network\\") + saveName;
  }
  uint32_t sum = 0;
  uint8_t word[4] = {0, 0, 0, 0};  // kept across reads and files, as the peers' sums expect
  std::vector<uint8_t> chunk(64 * 1024);
  for (const std::string& name : pfs::Enumerate((dir + "\\*").c_str(), false)) {
    if (pfs::MatchPattern("control", name.c_str()) || pfs::MatchPattern("name", name.c_str())) continue;
    const std::string path = dir + "\\" + name;
    pfs::File* f = pfs::Open(path.c_str(), pfs::Mode::Read);
    if (!f) {
      LogNet("\nMakeCheckSum: cannot open %s", path.c_str());
      continue;
    }
    size_t got = 0;
    while ((got = pfs::Read(f, chunk.data(), chunk.size())) > 0) {
      size_t i = 0;
      for (; i + 4 <= got; i += 4) {
        std::memcpy(word, chunk.data() + i, 4);
        sum ^= uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
      }
      // The leftover bytes overwrite only the front of the last word. A file "ABCDE" adds "ABCD"
      // and then "EBCD"; if it is the only file, the sum is 'A' ^ 'E' = 4.
      if (i < got) {
        // Only a file's end is short: a chunk is a multiple of 4.
        std::memcpy(word, chunk.data() + i, got - i);
        sum ^= uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
      }
    }
    pfs::Close(f);
  }
  LogNet("\nFinal checksum: %x", sum);
  return sum;
}

// The order of the bytes does not affect the result, and an empty text gives 0.
uint8_t XorChecksum8(const char* text, size_t length) {
  uint8_t x = 0;
  for (size_t i = 0; i < length; ++i) x ^= static_cast<uint8_t>(text[i]);
  return x;
}

bool IsPlainSaveName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos) return false;
  // As unsigned char, bytes from 0x80 up do not turn negative and so pass the test for control
  // characters.
  for (unsigned char ch : name)
    if (ch < 0x20 || ch == 0x7F || ch == '/' || ch == '\\' || ch == ':') return false;
  return true;
}
