/*
 * Moves saved-game files between directories and cuts their text into lines and words. CopySaveDir
 * empties the target, has SaveFileSkipReason judge each name and gives the accepted ones to
 * CopyFileToDisk. Copies and whole-file reads go through the file library; copies and packed files
 * are built under a temporary name, so a failure half way leaves the old target in place. The
 * functions keep no state between calls.
 */
#include "scenario/SaveDirs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/LzssCodec.h"

namespace {

constexpr int kCopyBlock = 65536;

std::string Join(const char* dir, const std::string& name) { return std::string(dir) + "\\" + name; }

}  // namespace

int DeleteFilesInDir(const char* dir) {
  int result = 0;
  const std::string pattern = std::string(dir) + "\\*";
  for (const std::string& name : pfs::Enumerate(pattern.c_str(), false)) {
    const std::string path = Join(dir, name);
    if (!pfs::Delete(path.c_str())) {
      LogGeneral("DeleteFilesInDir: cannot delete %s\n", path.c_str());
      // The loop goes on after a failure, so one file that cannot be deleted does not keep the
      // rest.
      result = -1;
    }
  }
  return result;
}

int CopyFileToDisk(const char* src, const char* dst) {
  FileLibrary& lib = theFileLibrary();
  const int in = lib.Open(src);
  if (in == -1) return -1;
  const std::string temp = std::string(dst) + ".tmp";
  pfs::File* out = pfs::Open(temp.c_str(), pfs::Mode::Write);
  if (!out) {
    lib.Close(in);
    LogGeneral("CopyFileToDisk: cannot create %s\n", dst);
    return -2;
  }
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  bool ok = true;
  for (;;) {
    const int got = lib.Read(in, block.get(), kCopyBlock);
    // A file of 131072 bytes fills two blocks exactly, so only a third read tells that it has
    // ended; other negative values are failures.
    if (got == -2) break;  // the end
    if (got < 0) {
      ok = false;
      break;
    }
    if (pfs::Write(out, block.get(), static_cast<size_t>(got)) != static_cast<size_t>(got)) {
      ok = false;
      break;
    }
    // A short block is the last: 70000 bytes arrive as 65536 and 4464, and no further read is
    // made.
    if (got < kCopyBlock) break;
  }
  lib.Close(in);
  if (!ok) {
    pfs::Close(out);
    pfs::Delete(temp.c_str());
    LogGeneral("CopyFileToDisk: copying %s to %s failed\n", src, dst);
    return -2;
  }
  if (!pfs::Commit(out, temp.c_str(), dst)) {
    LogGeneral("CopyFileToDisk: cannot write %s\n", dst);
    return -2;
  }
  return 0;
}

bool IsPlainSaveFileName(const std::string& name) {
  // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

std::string SaveFileSkipReason(const char* dir, const std::string& name) {
  char why[512];
  if (!IsPlainSaveFileName(name)) {
    std::snprintf(why, sizeof why, "CopySaveDir: skipped \"%s\" in %s: not a plain file name\n", name.c_str(), dir);
    return why;
  }
  const std::string from = Join(dir, name);
  std::string host;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a regular file is refused too; a failed
  // query goes into ec and also counts as not regular.
  if (!pfs::Resolve(from.c_str(), &host) || !std::filesystem::is_regular_file(std::filesystem::symlink_status(host, ec))) {
    std::snprintf(why, sizeof why, "CopySaveDir: skipped %s: not a regular file\n", from.c_str());
    return why;
  }
  const int64_t size = pfs::FileSize(from.c_str());
  if (size < 0 || size > kMaxSaveFileSize) {
    std::snprintf(why, sizeof why, "CopySaveDir: skipped %s: size %lld\n", from.c_str(), static_cast<long long>(size));
    return why;
  }
  return std::string();
}

int CopySaveDir(const char* src, const char* dst) {
  // src and dst must differ, because dst is emptied before src is listed.
  DeleteFilesInDir(dst);
  pfs::MakeDir(dst);
  int result = 0;
  const std::string pattern = std::string(src) + "\\*";
  for (const std::string& name : pfs::Enumerate(pattern.c_str(), false)) {
    if (const std::string why = SaveFileSkipReason(src, name); !why.empty()) {
      LogGeneral("%s", why.c_str());
      continue;
    }
    const std::string from = Join(src, name);
    if (CopyFileToDisk(from.c_str(), Join(dst, name).c_str()) != 0) result = -1;
    // A network session stays alive through a long copy.
    if (theGameServer().NetworkGameActive) theGameServer().PumpNetwork();
  }
  return result;
}

size_t ReadFileToBuffer(const char* path, std::vector<uint8_t>* out, size_t maxSize) {
  out->clear();
  FileLibrary& lib = theFileLibrary();
  const int size = lib.GetSizeByPath(path);
  if (size <= 0) return 0;
  if (static_cast<size_t>(size) > maxSize) {
    LogGeneral("ReadFileToBuffer: %s is too large (%d bytes)\n", path, size);
    return 0;
  }
  // The length must match the size measured above, or a partial read would pass for the whole
  // file.
  if (!lib.ReadWholeFile(path, out) || out->size() != static_cast<size_t>(size)) {
    LogGeneral("ReadFileToBuffer: cannot read %s\n", path);
    out->clear();
    return 0;
  }
  return out->size();
}

int WriteBufferToFile(const char* path, const void* data, size_t size) {
  if (pfs::WriteFileAtomic(path, data, size)) return 0;
  LogGeneral("WriteBufferToFile: cannot write %s (%s)\n", path, std::strerror(errno));
  return -1;
}

const char* CopyTextLine(char* dst, const char* src, size_t dstSize) {
  if (dstSize > 0) dst[0] = '\0';
  if (!src || !*src) return nullptr;
  size_t n = 0;
  const char* p = src;
  // The scan runs to the line end even when dst is full: with dstSize 4, "abcdef" gives "abc" and
  // the result still points past the line.
  for (; *p && *p != '\r' && *p != '\n'; ++p)
    if (n + 1 < dstSize) dst[n++] = *p;
  if (dstSize > 0) dst[n] = '\0';
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  // After the last line the result points at the closing NUL, and the next call returns null,
  // which ends a reading loop.
  return p;
}

const char* CopyWord(char* dst, const char* text, size_t dstSize) {
  if (dstSize > 0) dst[0] = '\0';
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t') ++text;
  size_t n = 0;
  // A line end stops the word and is not skipped on the next call, so at the end of a line dst
  // comes back empty and the position does not move.
  for (; static_cast<unsigned char>(*text) >= '!'; ++text)
    if (n + 1 < dstSize) dst[n++] = *text;
  if (dstSize > 0) dst[n] = '\0';
  return text;
}

int PackDirectory(const char* dir) {
  int packed = 0;
  const std::string pattern = std::string(dir) + "\\*";
  for (const std::string& name : pfs::Enumerate(pattern.c_str(), false)) {
    if (!IsPlainSaveFileName(name) || pfs::MatchPattern("checksums", name.c_str()) ||
        pfs::MatchPattern("*.pk", name.c_str()))
      continue;
    const std::string from = Join(dir, name), to = from + ".pk", temp = to + ".tmp";
    pfs::File* in = pfs::Open(from.c_str(), pfs::Mode::Read);
    pfs::File* out = in ? pfs::Open(temp.c_str(), pfs::Mode::Write) : nullptr;
    bool ok = out != nullptr;
    if (ok) {
      auto codec = std::make_unique<LzssCodec>();
      ok = codec->EncodeFile(out, in) >= 0;
    }
    if (in) pfs::Close(in);
    if (ok) {
      ok = pfs::Commit(out, temp.c_str(), to.c_str());
    } else if (out) {
      pfs::Close(out);
      pfs::Delete(temp.c_str());
    }
    if (!ok) {
      LogGeneral("PackDirectory: cannot pack %s\n", from.c_str());
      // The first failure ends the pass; copies packed before it stay on disk.
      return -1;
    }
    ++packed;
  }
  return packed;
}
