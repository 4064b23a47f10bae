/*
 * Gives the game file access by its own relative, case-blind paths on a case-sensitive POSIX disk.
 * A path is split by NormalizePath, matched part by part against real directory entries under the
 * program directory, and then handed to stdio or system calls. A thread may set a capture for one
 * directory: files directly in it are then opened, written, renamed and deleted in memory, laid
 * over what the disk holds, so most calls ask CapturedName before they resolve a host path. Atomic
 * writes go to a temporary file that is synced and then renamed over the target. A shared counter
 * lets tests make a chosen write or close fail.
 */
#include "platform/fs/Fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace pfs {

namespace {
// Folds ASCII letters only. Other bytes keep their value, so the bytes of a UTF-8 name pass
// through unchanged.
int FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : static_cast<unsigned char>(c); }
}  // namespace

// An open file of either sort. The functions below branch on fp: with a stream, mem and pos are
// unused; without one, pos is the read and write position in mem and may lie past its end.
struct File {
  FILE* fp;  // null for a captured file, which lives in mem
  bool writing;
  std::string captured = {};  // the name in the thread's capture; empty for a disk file
  std::vector<uint8_t> mem = {};
  size_t pos = 0;
};

namespace {

// A save's writer thread writes while the game thread may count too.
std::atomic<int> failAt{0}, writeOps{0};

// Not owned: the capture set by SetCapture must outlive its use on this thread. Other threads do
// not see it and work on the disk.
thread_local Capture* tCapture = nullptr;
thread_local std::vector<std::string> tCaptureParts;  // the captured directory, lower case
// The captured directory's entries on the disk, folded, listed at the first need. The capture
// takes every write there while it is set, so the listing stays true; without it each lookup of a
// name the disk lacks would read the whole directory.
thread_local bool tCaptureListed = false;
thread_local std::unordered_map<std::string, std::string> tCaptureDisk;

// The key form for every case-blind map here. Both the stored name and the looked-up name must
// pass through it, or they will not meet.
std::string Folded(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(FoldCase(c));
  return out;
}

// The entry names of a host directory ("." and ".." left out) by their folded form.
std::unordered_map<std::string, std::string> FoldedEntries(const std::string& dir) {
  // When two entries differ only in case, emplace keeps the one readdir gave first. A directory
  // that cannot be opened gives an empty map.
  std::unordered_map<std::string, std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace(Folded(e->d_name), e->d_name);
  ::closedir(d);
  return out;
}

// The file name when gamePath names a file of the captured directory.
bool CapturedName(const char* gamePath, std::string* name) {
  if (!tCapture) return false;
  std::vector<std::string> parts;
  // Only direct children count. With "Save" captured, "save\A.sav" gives the name "A.sav", while
  // "Save\sub\a.sav" has one part too many and goes to the disk.
  if (!NormalizePath(gamePath, &parts) || parts.size() != tCaptureParts.size() + 1) return false;
  for (size_t i = 0; i < tCaptureParts.size(); ++i)
    if (Folded(parts[i]) != tCaptureParts[i]) return false;
  *name = parts.back();
  return true;
}

bool ResolveParts(const std::vector<std::string>& parts, size_t mustExist, std::string* host);

// Whether the captured directory has an entry of that name on the disk.
bool OnCapturedDisk(const std::string& name) {
  if (!tCaptureListed) {
    // Set before the listing, so a captured directory that is missing on the disk is looked for
    // once and then stays an empty list.
    tCaptureListed = true;
    tCaptureDisk.clear();
    std::string host;
    if (ResolveParts(tCaptureParts, tCaptureParts.size(), &host)) tCaptureDisk = FoldedEntries(host);
  }
  return tCaptureDisk.count(Folded(name)) > 0;
}

// The reference points into the capture's file list, so use it before another entry is added or
// removed.
CapturedFile& CaptureEntry(const std::string& name) {
  if (CapturedFile* f = tCapture->Find(name)) return *f;
  return tCapture->Add(name);
}

// True when the test hook makes this write or close fail.
bool InjectedFailure() {
  // Each caller takes its own number from the atomic increment, so two threads cannot both be the
  // failing operation. The count advances even when no failure is set, which is what WriteCount
  // reports.
  const int op = ++writeOps;
  if (failAt == 0 || op != failAt) return false;
  errno = EIO;
  return true;
}

std::string& ProgramDirStorage() {
  static std::string dir = ".";
  return dir;
}

bool IsDirHost(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds the entry of dir whose name equals name without case; exact match first.
bool MatchComponent(const std::string& dir, const std::string& name, std::string* found) {
  std::string exact = dir + "/" + name;
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is missing still counts as found.
  if (::lstat(exact.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (struct dirent* e = ::readdir(d)) {
    // The first match in directory order wins when several entries differ only in case, and it is
    // the spelling on the disk that is returned.
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

// Parts before index mustExist have to be on the disk; later ones may be missing and are then
// appended as written. For {"save", "new.dat"} with mustExist 1 and a directory "Save", the result
// ends in "/Save/new.dat"; without that directory it fails. The host string is set only on
// success.
bool ResolveParts(const std::vector<std::string>& parts, size_t mustExist, std::string* host) {
  std::string cur = ProgramDirStorage();
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string found;
    if (MatchComponent(cur, parts[i], &found)) {
      cur += "/" + found;
    } else if (i >= mustExist) {
      cur += "/" + parts[i];
    } else {
      return false;
    }
  }
  *host = cur;
  return true;
}

}  // namespace

void SetProgramDir(const std::string& hostDir) { ProgramDirStorage() = hostDir.empty() ? "." : hostDir; }
const std::string& ProgramDir() { return ProgramDirStorage(); }

// Splits on both slashes, drops empty and "." parts and lets ".." remove the part before it:
// "Save\..\Data\.\a.dat" becomes {"Data", "a.dat"}. Rooted paths, drive letters and a ".." that
// would climb above the program directory are refused. Success with no parts, as for ".", means
// the program directory itself, so callers that create or delete test for that. On failure, parts
// may hold a partial result.
bool NormalizePath(const char* gamePath, std::vector<std::string>* parts) {
  parts->clear();
  if (!gamePath || !*gamePath) return false;
  if (gamePath[0] == '\\' || gamePath[0] == '/') return false;
  if (std::strlen(gamePath) >= 2 && gamePath[1] == ':') return false;  // drive letter
  std::string cur;
  auto flush = [&]() -> bool {
    if (cur.empty() || cur == ".") {
    } else if (cur == "..") {
      if (parts->empty()) return false;
      parts->pop_back();
    } else {
      parts->push_back(cur);
    }
    cur.clear();
    return true;
  };
  for (const char* p = gamePath; *p; ++p) {
    if (*p == '\\' || *p == '/') {
      if (!flush()) return false;
    } else {
      cur += *p;
    }
  }
  return flush();
}

// Every part has to exist. The result may be a file or a directory, so callers that care which
// must ask.
bool Resolve(const char* gamePath, std::string* hostPath) {
  std::vector<std::string> parts;
  if (!NormalizePath(gamePath, &parts)) return false;
  return ResolveParts(parts, parts.size(), hostPath);
}

// Only the last part may be missing. When it exists in another case, the existing spelling is
// used, so a write replaces that file instead of making a second one beside it.
bool ResolveForCreate(const char* gamePath, std::string* hostPath) {
  std::vector<std::string> parts;
  if (!NormalizePath(gamePath, &parts) || parts.empty()) return false;
  std::string host;
  if (!ResolveParts(parts, parts.size() - 1, &host)) return false;
  *hostPath = host;
  return true;
}

namespace {

// The content a captured file starts from: the capture's, else the disk's. False when neither has it.
bool CapturedContent(const char* gamePath, const std::string& name, std::vector<uint8_t>* out) {
  out->clear();
  if (const CapturedFile* f = tCapture->Find(name)) {
    // An entry marked as not present records a deletion, and it must hide a file of that name
    // still on the disk.
    if (f->present) *out = f->data;
    return f->present;
  }
  if (!OnCapturedDisk(name)) return false;
  const Capture* keep = tCapture;
  // ReadFile goes through Open, which would lead straight back here while the capture is set. It
  // is put back right after the read, whether that worked or not.
  tCapture = nullptr;  // the disk's own file
  const bool ok = ReadFile(gamePath, out);
  tCapture = const_cast<Capture*>(keep);
  return ok;
}

File* OpenCaptured(const char* gamePath, const std::string& name, Mode mode) {
  std::vector<uint8_t> content;
  // A new file needs nothing of an old one.
  const bool have = mode != Mode::Write && CapturedContent(gamePath, name, &content);
  // Read and ReadWrite need existing content. Append starts empty when there is none, and
  // otherwise begins at the end of it.
  if (!have && (mode == Mode::Read || mode == Mode::ReadWrite)) return nullptr;
  const size_t pos = mode == Mode::Append ? content.size() : 0;
  // The file works on its own copy of the bytes. The capture does not change until Close or Commit
  // hands them back, so two open files of one name do not see each other's writes.
  return new File{nullptr, mode != Mode::Read, name, std::move(content), pos};
}

// Closes a captured file and gives its bytes; false when the close failed (the test hook).
bool TakeCaptured(File* f, std::vector<uint8_t>* data) {
  const bool injected = f->writing && InjectedFailure();
  *data = std::move(f->mem);
  // f is gone after this call, whether it succeeds or fails, so callers copy the captured name
  // first.
  delete f;
  if (injected) errno = EIO;
  return !injected;
}

}  // namespace

// The pointer may go stale once an entry is added or removed, since both can move the list's
// elements.
CapturedFile* Capture::Find(const std::string& name) {
  const auto it = index.find(Folded(name));
  return it == index.end() ? nullptr : &files[it->second];
}

const CapturedFile* Capture::Find(const std::string& name) const {
  const auto it = index.find(Folded(name));
  return it == index.end() ? nullptr : &files[it->second];
}

// Call only when Find gives null: a second entry for the same name would take over the index and
// leave the old one in files. The new entry starts as not present, and the caller fills it in.
CapturedFile& Capture::Add(const std::string& name) {
  index[Folded(name)] = files.size();
  files.push_back(CapturedFile{name, false, {}});
  return files.back();
}

void Capture::Remove(const std::string& name) {
  const auto it = index.find(Folded(name));
  if (it == index.end()) return;
  files.erase(files.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Erasing shifts each later file down by one place, so the stored positions are rebuilt. Remove
  // forgets the name altogether, unlike an entry marked not present, which keeps hiding the disk
  // file.
  index.clear();
  for (size_t i = 0; i < files.size(); ++i) index[Folded(files[i].name)] = i;
}

// Replaces the calling thread's capture and drops the old directory listing, which belonged to the
// old directory. Null, or a directory path that NormalizePath refuses, leaves no capture set.
void SetCapture(Capture* capture) {
  tCapture = nullptr;
  tCaptureParts.clear();
  tCaptureListed = false;
  tCaptureDisk.clear();
  if (!capture || !NormalizePath(capture->dir.c_str(), &tCaptureParts)) return;
  for (std::string& part : tCaptureParts) part = Folded(part);
  tCapture = capture;
}

const DiskListing::Dir& DiskListing::Listed(const std::string& hostDir) {
  auto it = dirs_.find(hostDir);
  if (it != dirs_.end()) return it->second;
  // The entry is made before the directory is opened, so a missing directory, or a file used as
  // one, is remembered as empty and not tried again.
  Dir& d = dirs_[hostDir];
  if (DIR* dir = ::opendir(hostDir.c_str())) {
    while (struct dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      d.exact.insert(e->d_name);
      d.folded.emplace(Folded(e->d_name), e->d_name);
    }
    ::closedir(dir);
  }
  return d;
}

// Walks the path through the cached listings, exact spelling first. A directory is read once and
// not refreshed, so the answer reflects the disk as it was when each directory was first listed.
// The capture is not consulted.
bool DiskListing::MayExist(const char* gamePath) {
  std::vector<std::string> parts;
  if (!NormalizePath(gamePath, &parts) || parts.empty()) return false;
  std::string cur = ProgramDirStorage();
  for (const std::string& part : parts) {
    const Dir& d = Listed(cur);
    if (d.exact.count(part)) {
      cur += "/" + part;
      continue;
    }
    const auto it = d.folded.find(Folded(part));
    if (it == d.folded.end()) return false;
    cur += "/" + it->second;
  }
  return true;
}

File* Open(const char* gamePath, Mode mode) {
  std::string name;
  if (CapturedName(gamePath, &name)) return OpenCaptured(gamePath, name, mode);
  std::string host;
  // Write and Append may create the file, so just its directory has to exist; Read and ReadWrite
  // need the file itself.
  bool ok = (mode == Mode::Read || mode == Mode::ReadWrite) ? Resolve(gamePath, &host)
                                                           : ResolveForCreate(gamePath, &host);
  if (!ok) return nullptr;
  return OpenHost(host, mode);
}

File* OpenHost(const std::string& host, Mode mode) {
  // fopen can open a directory for reading on Linux, so directories are turned away first.
  if (IsDirHost(host)) return nullptr;
  const char* m = "rb";
  switch (mode) {
    case Mode::Read: m = "rb"; break;
    case Mode::Write: m = "wb"; break;
    case Mode::ReadWrite: m = "r+b"; break;
    case Mode::Append: m = "ab"; break;
  }
  FILE* fp = std::fopen(host.c_str(), m);
  if (!fp) return nullptr;
  return new File{fp, mode != Mode::Read};
}

// Frees f on every path, even when it returns false. A captured file becomes visible to other
// calls only here: its bytes replace the entry once the close has succeeded, and a failed close
// leaves the previous entry as it was.
bool Close(File* f) {
  if (!f) return true;
  if (!f->captured.empty() && tCapture) {
    const std::string name = f->captured;
    std::vector<uint8_t> data;
    // A file opened for reading has nothing to hand back, so no entry is made and the disk file
    // stays uncovered.
    if (!f->writing) {
      delete f;
      return true;
    }
    if (!TakeCaptured(f, &data)) return false;
    CapturedFile& entry = CaptureEntry(name);
    entry.present = true;
    entry.data = std::move(data);
    return true;
  }
  if (!f->fp) {
    // A captured file whose capture has ended: nothing to keep.
    const bool injected = f->writing && InjectedFailure();
    delete f;
    return !injected;
  }
  const bool injected = f->writing && InjectedFailure();
  bool ok = std::fclose(f->fp) == 0 && !injected;
  // fclose may have changed errno, so the injected code is set again after it.
  if (injected) errno = EIO;
  delete f;
  return ok;
}

size_t Read(File* f, void* buf, size_t size) {
  if (!f || !size) return 0;
  if (!f->fp) {
    // A position at or past the end reads nothing. Testing it first also keeps the unsigned
    // subtraction from wrapping.
    const size_t n = f->pos < f->mem.size() ? std::min(size, f->mem.size() - f->pos) : 0;
    if (n) std::memcpy(buf, f->mem.data() + f->pos, n);
    f->pos += n;
    return n;
  }
  return std::fread(buf, 1, size, f->fp);
}
size_t Write(File* f, const void* buf, size_t size) {
  if (!f || !size) return 0;
  if (InjectedFailure()) return 0;
  if (!f->fp) {
    if (!f->writing) return 0;
    // Writing past the end grows the buffer, and a gap left by Seek is filled with zero bytes: 4
    // bytes written at position 10 of a 6-byte file give 14 bytes, with 6 to 9 zero.
    if (f->pos + size > f->mem.size()) f->mem.resize(f->pos + size);
    std::memcpy(f->mem.data() + f->pos, buf, size);
    f->pos += size;
    return size;
  }
  return std::fwrite(buf, 1, size, f->fp);
}

// Restarts the count, so n is relative to this call: with 3, the third counted write or close from
// now on fails, and later ones work again. Zero or less turns failures off.
void FailNthWrite(int n) {
  failAt = n > 0 ? n : 0;
  writeOps = 0;
}

int WriteCount() { return writeOps; }

int64_t Seek(File* f, int64_t offset, int whence) {
  if (!f) return -1;
  if (!f->fp) {
    // whence 0 counts from the start, 1 from the current position, anything else from the end. A
    // target before the start is refused and the position stays.
    const int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(f->pos) : static_cast<int64_t>(f->mem.size());
    if (base + offset < 0) return -1;
    f->pos = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(f->pos);
  }
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  if (fseeko(f->fp, offset, w) != 0) return -1;
  return ftello(f->fp);
}

int64_t Tell(File* f) { return !f ? -1 : f->fp ? ftello(f->fp) : static_cast<int64_t>(f->pos); }

int64_t Size(File* f) {
  if (!f) return -1;
  if (!f->fp) return static_cast<int64_t>(f->mem.size());
  // Bytes still in the stdio buffer are not part of the size fstat reports, so they are pushed out
  // first.
  std::fflush(f->fp);
  struct stat st;
  if (::fstat(fileno(f->fp), &st) != 0) return -1;
  return st.st_size;
}

bool Flush(File* f) { return f && (!f->fp || std::fflush(f->fp) == 0); }

bool Exists(const char* gamePath) {
  std::string name;
  if (CapturedName(gamePath, &name)) {
    // The capture's word is final, present or deleted. The disk is asked only for names the
    // capture has no entry for.
    if (const CapturedFile* f = tCapture->Find(name)) return f->present;
    if (!OnCapturedDisk(name)) return false;
  }
  std::string host;
  return Resolve(gamePath, &host);
}

bool IsDirectory(const char* gamePath) {
  std::string name;
  // A capture holds files only, so a name it knows is not a directory. A subdirectory on the disk
  // still gets through to the check below.
  if (CapturedName(gamePath, &name) && (tCapture->Find(name) || !OnCapturedDisk(name))) return false;
  std::string host;
  return Resolve(gamePath, &host) && IsDirHost(host);
}

int64_t FileSize(const char* gamePath) {
  std::string name;
  if (CapturedName(gamePath, &name)) {
    if (const CapturedFile* f = tCapture->Find(name)) return f->present ? static_cast<int64_t>(f->data.size()) : -1;
    if (!OnCapturedDisk(name)) return -1;
  }
  std::string host;
  struct stat st;
  if (!Resolve(gamePath, &host) || ::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

bool Delete(const char* gamePath) {
  std::string name;
  if (CapturedName(gamePath, &name)) {
    if (!Exists(gamePath) || IsDirectory(gamePath)) return false;
    CapturedFile& entry = CaptureEntry(name);
    // The entry stays as a mark of the deletion, so a disk file of the same name remains hidden;
    // the disk itself is not touched.
    entry.present = false;
    entry.data.clear();
    return true;
  }
  std::string host;
  return Resolve(gamePath, &host) && !IsDirHost(host) && ::unlink(host.c_str()) == 0;
}

// Creates each missing directory along the path, reusing existing ones whatever their case. A file
// in the way fails the call, and directories made before a failure stay.
bool MakeDir(const char* gamePath) {
  std::vector<std::string> parts;
  if (!NormalizePath(gamePath, &parts) || parts.empty()) return false;
  std::string cur = ProgramDirStorage();
  for (const std::string& part : parts) {
    std::string found;
    if (MatchComponent(cur, part, &found)) {
      cur += "/" + found;
      if (!IsDirHost(cur)) return false;
    } else {
      cur += "/" + part;
      // A failed mkdir is accepted when the directory is there after all, as when something else
      // created it in between.
      if (::mkdir(cur.c_str(), 0755) != 0 && !IsDirHost(cur)) return false;
    }
  }
  return true;
}

bool Rename(const char* fromGamePath, const char* toGamePath) {
  std::string fromName, toName;
  const bool fromCaptured = CapturedName(fromGamePath, &fromName), toCaptured = CapturedName(toGamePath, &toName);
  if (fromCaptured || toCaptured) {
    std::vector<uint8_t> data;
    // A move across the captured directory's edge has no disk file to take or to give.
    if (!fromCaptured || !toCaptured || !CapturedContent(fromGamePath, fromName, &data)) {
      errno = fromCaptured && toCaptured ? ENOENT : EXDEV;
      return false;
    }
    // The order matters when both names differ only in case. They share one entry then: Delete
    // marks it as gone and the lines below make it present again. Deleting last would lose the
    // file.
    Delete(fromGamePath);
    CapturedFile& entry = CaptureEntry(toName);
    entry.present = true;
    entry.data = std::move(data);
    return true;
  }
  std::string from, to;
  if (!Resolve(fromGamePath, &from) || !ResolveForCreate(toGamePath, &to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameDirectory(const char* fromGamePath, const char* toGamePath) {
  std::string from, to;
  // A target that already resolves is refused, because rename can replace an empty directory. The
  // lookup ignores case, so changing only the case of a name is refused too.
  if (!Resolve(fromGamePath, &from) || !IsDirHost(from) || Resolve(toGamePath, &to) ||
      !ResolveForCreate(toGamePath, &to))
    return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveDirectory(const char* gamePath) {
  // Never the program directory itself.
  std::vector<std::string> parts;
  if (!NormalizePath(gamePath, &parts) || parts.empty()) return false;
  std::string host;
  // A directory that is already absent counts as removed.
  if (!ResolveParts(parts, parts.size(), &host)) return true;
  if (!IsDirHost(host)) return false;
  std::error_code ec;
  std::filesystem::remove_all(host, ec);  // links are removed, not followed
  return !ec;
}

bool SyncPath(const char* gamePath) {
  std::string name;
  // Captured files live in memory and have nothing to sync, so it is enough that the file exists.
  if (CapturedName(gamePath, &name)) return Exists(gamePath);
  std::string host;
  if (!Resolve(gamePath, &host)) return false;
  const int fd = ::open(host.c_str(), O_RDONLY | (IsDirHost(host) ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  // EINVAL: nothing that can be synchronised (not a disk file); nothing to wait for.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

bool MatchPattern(const char* pattern, const char* name, bool questionMark) {
  // Iterative wildcard match with single backtrack point for '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    // The star first matches nothing. On a mismatch it takes one more character and the rest is
    // tried again: "*.sav" on "a.b.sav" fails at "b" after the first dot, moves on, and matches
    // from the second dot. Only the latest star needs remembering, since an earlier one could gain
    // nothing by taking more.
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if ((questionMark && *pattern == '?') || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

std::vector<std::string> EnumerateHost(const std::string& hostDir, const char* pattern, bool directories) {
  std::vector<std::string> out;
  DIR* d = ::opendir(hostDir.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!MatchPattern(pattern, e->d_name)) continue;
    bool isDir;
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_REG) {
      isDir = false;
    } else {
      // Links and file systems that report no type need a stat, which follows links, so a link to
      // a directory is listed as a directory.
      isDir = IsDirHost(hostDir + "/" + e->d_name);
    }
    if (isDir != directories) continue;
    out.push_back(e->d_name);
  }
  ::closedir(d);
  // readdir promises no order, so the names are sorted without case to keep the order steady for
  // callers.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return out;
}

std::vector<std::string> Enumerate(const char* gamePattern, bool directories) {
  std::vector<std::string> out;
  if (!gamePattern) return out;
  std::string pat = gamePattern;
  // Only the last part may hold wildcards: "Save\*.sav" looks in "Save" for "*.sav". Without a
  // slash the program directory is searched, which needs its own branch because Resolve refuses an
  // empty path.
  size_t cut = pat.find_last_of("\\/");
  std::string dirPart = cut == std::string::npos ? "" : pat.substr(0, cut);
  std::string namePat = cut == std::string::npos ? pat : pat.substr(cut + 1);
  std::string hostDir;
  if (dirPart.empty()) {
    hostDir = ProgramDirStorage();
  } else if (!Resolve(dirPart.c_str(), &hostDir) || !IsDirHost(hostDir)) {
    hostDir.clear();
  }
  if (!hostDir.empty()) out = EnumerateHost(hostDir, namePat.c_str(), directories);
  std::string probe;
  if (directories || !CapturedName((dirPart + "\\x").c_str(), &probe)) return out;
  // The capture over the disk: its deletions go, its files come.
  for (const CapturedFile& f : tCapture->files) {
    auto same = [&f](const std::string& n) { return strcasecmp(n.c_str(), f.name.c_str()) == 0; };
    // The disk's name goes even when the captured file is present, so an overwritten file is
    // listed once, in the capture's spelling.
    out.erase(std::remove_if(out.begin(), out.end(), same), out.end());
    if (f.present && MatchPattern(namePat.c_str(), f.name.c_str())) out.push_back(f.name);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return out;
}

bool ReadFile(const char* gamePath, std::vector<uint8_t>* out) {
  File* f = Open(gamePath, Mode::Read);
  if (!f) return false;
  int64_t size = Size(f);
  bool ok = size >= 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    // A short read counts as failure, and out may then hold partial data. An empty file succeeds
    // with an empty vector.
    ok = Read(f, out->data(), out->size()) == out->size();
  }
  Close(f);
  return ok;
}

bool WriteHostFileAtomic(const std::string& host, const void* data, size_t size) {
  // The temporary file sits beside the target, so the final rename stays within one directory and
  // can replace the target in one step.
  std::string tmp = host + ".tmp";
  File* f = OpenHost(tmp, Mode::Write);
  if (!f) return false;
  if (size > 0 && Write(f, data, size) != size) {
    // Close and unlink may change errno, so the cause of the failed write is kept across them.
    int err = errno;
    Close(f);
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  }
  return CommitHost(f, tmp, host);
}

namespace {

// Files of one WriteFiles batch held open between their write and their sync: a save's few dozen
// at once, and never near the process's limit.
constexpr size_t kOpenAtOnce = 64;

bool WriteAllTo(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may take only part of the data or be interrupted by a signal, so the loop goes on from
    // where it stopped. A result of 0 sets no errno, hence the EIO.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Works in batches of 64 files, so 150 files go as 64, 64 and 22. Within a batch all files are
// written first, then each is synced, closed and, with ViaTemp, renamed. The set as a whole is not
// atomic: files finished before a failure stay in place. On failure, failed names the file at
// fault and errno holds the cause.
bool WriteFiles(const char* gameDir, const std::vector<FileBytes>& files, Replace how, std::string* failed) {
  std::string dir;
  if (!Resolve(gameDir, &dir) || !IsDirHost(dir)) {
    if (failed) *failed = gameDir ? gameDir : "";
    errno = ENOENT;
    return false;
  }
  const std::unordered_map<std::string, std::string> entries = FoldedEntries(dir);
  struct Open {
    int fd;
    std::string path, target;
  };
  for (size_t first = 0; first < files.size(); first += kOpenAtOnce) {
    const size_t last = std::min(files.size(), first + kOpenAtOnce);
    std::vector<Open> open;
    int err = 0;
    size_t at = first;
    // Each file is written and its write-back started; the syncs below then mostly wait for
    // writes already under way rather than start them one by one.
    for (; at < last; ++at) {
      const FileBytes& f = files[at];
      std::string target = dir + "/" + f.name;
      // The exact spelling is tried first; otherwise the listing taken at the start gives the
      // existing file's spelling, without reading the directory again for each file.
      if (::access(target.c_str(), F_OK) != 0) {
        const auto it = entries.find(Folded(f.name));
        if (it != entries.end()) target = dir + "/" + it->second;
      }
      const std::string path = how == Replace::ViaTemp ? target + ".tmp" : target;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) {
        err = errno;
        break;
      }
      open.push_back(Open{fd, path, target});
      if (f.size > 0 && (InjectedFailure() || !WriteAllTo(fd, f.data, f.size))) {
        err = errno;
        break;
      }
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // After an error in the write loop this stays 0, so the sync loop is skipped and the cleanup
    // covers every file opened in the batch.
    size_t done = 0;
    for (; err == 0 && done < open.size(); ++done) {
      Open& o = open[done];
      // EINVAL: a file that cannot be synchronised (not a disk file); nothing to wait for.
      if (::fsync(o.fd) != 0 && errno != EINVAL) err = errno;
      if (::close(o.fd) != 0 && err == 0) err = errno;
      // Marks the descriptor as closed, so that the cleanup does not close a number that may have
      // been reused since.
      o.fd = -1;
      if (err == 0 && InjectedFailure()) err = EIO;
      if (err == 0 && how == Replace::ViaTemp && std::rename(o.path.c_str(), o.target.c_str()) != 0) err = errno;
      if (err != 0) {
        // Translates the place in the batch back to the place in files: the fourth file of the
        // second batch is 64 + 3 = 67.
        at = first + done;
        break;
      }
    }
    if (err != 0) {
      // The failed file and those not yet on the disk go; the targets of temp files stay as they were.
      if (failed) *failed = files[at].name;
      for (size_t i = done; i < open.size(); ++i) {
        if (open[i].fd >= 0) ::close(open[i].fd);
        ::unlink(open[i].path.c_str());
      }
      errno = err;
      return false;
    }
  }
  return true;
}

// Takes over f and closes it on every path. The order is flush, sync, close, rename: renaming
// before the data is on the disk could leave the target name on incomplete content after a crash.
// Any failure up to the rename removes the temporary file, leaves the old target alone and reports
// the first error.
bool CommitHost(File* f, const std::string& tempHost, const std::string& targetHost) {
  if (!f) return false;
  if (!f->fp) {
    // A captured file has no disk file to rename, so it is closed and the commit is refused.
    Close(f);
    errno = EXDEV;
    return false;
  }
  int err = 0;
  if (std::fflush(f->fp) != 0) err = errno;
  // EINVAL: a file that cannot be synchronised (not a disk file); nothing to wait for.
  if (err == 0 && ::fsync(fileno(f->fp)) != 0 && errno != EINVAL) err = errno;
  if (!Close(f) && err == 0) err = errno;
  if (err == 0 && std::rename(tempHost.c_str(), targetHost.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tempHost.c_str());
    errno = err;
    return false;
  }
  // The rename lasts only once the directory is on the disk too.
  size_t cut = targetHost.find_last_of('/');
  std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : targetHost.substr(0, cut);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

// Like CommitHost but with game paths, and it also consumes f. With a capture, the bytes move
// straight to the target's entry, provided the target lies in the captured directory too.
bool Commit(File* f, const char* tempGamePath, const char* targetGamePath) {
  if (f && !f->captured.empty() && tCapture) {
    std::string target;
    std::vector<uint8_t> data;
    if (!CapturedName(targetGamePath, &target)) {
      Close(f);
      Delete(tempGamePath);
      errno = EXDEV;
      return false;
    }
    const std::string temp = f->captured;
    if (!TakeCaptured(f, &data)) return false;
    // The temporary file never reached the disk; only a capture of it is to go.
    tCapture->Remove(temp);
    CapturedFile& entry = CaptureEntry(target);
    entry.present = true;
    entry.data = std::move(data);
    return true;
  }
  std::string temp, target;
  if (!Resolve(tempGamePath, &temp) || !ResolveForCreate(targetGamePath, &target)) {
    // Saved before Close and unlink can overwrite it. A path refused by NormalizePath may set no
    // errno at all, so ENOENT stands in for 0.
    int err = errno;
    Close(f);
    if (!temp.empty()) ::unlink(temp.c_str());
    errno = err ? err : ENOENT;
    return false;
  }
  return CommitHost(f, temp, target);
}

// Leaves the file's own position alone, for memory files and disk files alike. Fewer bytes than
// asked for means the end of the file or a read error.
size_t ReadAt(File* f, int64_t offset, void* buf, size_t size) {
  if (!f || size == 0 || offset < 0) return 0;
  if (!f->fp) {
    const size_t at = static_cast<size_t>(offset);
    const size_t n = at < f->mem.size() ? std::min(size, f->mem.size() - at) : 0;
    if (n) std::memcpy(buf, f->mem.data() + at, n);
    return n;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fileno(f->fp), static_cast<char*>(buf) + done, size - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool IsHostDirectory(const std::string& hostPath) { return IsDirHost(hostPath); }

int64_t HostFileSize(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

bool RenameHost(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool DeleteHost(const std::string& hostPath) { return ::unlink(hostPath.c_str()) == 0; }

// Turns a Windows-style host path into a POSIX one, not tied to the program directory. Leading
// ".." parts of a relative path are kept: "Data\..\..\Saves" becomes "../Saves", while "\..\x"
// becomes "/x". Existing parts take the disk's spelling, and from the first missing one on they
// stay as written.
std::string MapWindowsPath(const std::string& windowsPath) {
  const bool absolute = !windowsPath.empty() && (windowsPath[0] == '\\' || windowsPath[0] == '/');
  const bool trailing = !windowsPath.empty() && (windowsPath.back() == '\\' || windowsPath.back() == '/');
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&] {
    if (cur == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(cur);  // above the working directory: kept as written
    } else if (!cur.empty() && cur != ".") {
      parts.push_back(cur);
    }
    cur.clear();
  };
  for (char c : windowsPath) {
    if (c == '\\' || c == '/')
      flush();
    else
      cur += c;
  }
  flush();
  // Lookups go through base, the host path built so far; matching stops at the first missing part.
  std::string out = absolute ? "/" : "";
  // base differs from out only at the front: a relative path is looked up from "." but returned
  // without a "./" prefix.
  std::string base = absolute ? "" : ".";
  bool matching = true;
  for (const std::string& part : parts) {
    std::string found = part;
    if (matching && part != "..") matching = MatchComponent(base.empty() ? "/" : base, part, &found);  // found stays part when missing
    base += "/" + found;
    if (!out.empty() && out.back() != '/') out += '/';
    out += found;
  }
  if (out.empty()) out = ".";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

bool WriteFileAtomic(const char* gamePath, const void* data, size_t size) {
  std::string name;
  if (CapturedName(gamePath, &name)) {
    // The same writes and close as on the disk, so that the test hook counts them alike.
    if ((size > 0 && InjectedFailure()) || InjectedFailure()) return false;
    // Reached only after both simulated steps pass, so an injected failure leaves the earlier
    // content in the capture.
    CapturedFile& entry = CaptureEntry(name);
    entry.present = true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    entry.data.assign(bytes, bytes + size);
    return true;
  }
  std::string host;
  if (!ResolveForCreate(gamePath, &host) || IsDirHost(host)) return false;
  return WriteHostFileAtomic(host, data, size);
}

}  // namespace pfs
