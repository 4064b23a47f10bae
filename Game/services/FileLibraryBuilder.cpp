// The archive writer of FileLibrary: walks directory trees and packs them into one archive.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/app/App.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/FileLibraryImpl.h"

using Impl = FileLibrary::Impl;

namespace {

constexpr const char* kErrorTitle = "Error Creating File Library";

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Measures first, then prints. The first vsnprintf uses up ap, so the second pass needs the copy
// made beforehand. The size + 1 lets the terminator land on the string's own closing null. A
// formatting error (negative n) gives an empty string.
std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

// Folds ASCII letters only, independent of locale; bytes outside A-Z pass through unchanged.
// Directory and duplicate keys in BuildLibrary depend on this folding.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Only s is folded, so tail must be given in lower case: "Art.WORK" matches ".work", but nothing
// matches ".Work".
bool EndsWithNoCase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && Lower(s.substr(s.size() - n)) == tail;
}

std::string TrimBackslashes(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && out.front() == '\\') out.erase(out.begin());
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The highest method wins when several bits are set: flags 4 + 16 give 3. No method bit means 0, a
// plain copy.
int MethodOfFlags(int flags) {
  if (flags & FileLibrary::kRootMethod3) return 3;
  if (flags & FileLibrary::kRootMethod2) return 2;
  if (flags & FileLibrary::kRootMethod1) return 1;
  return 0;
}

// Least significant byte first, whatever the host order: 4096 is written as 00 10 00 00.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A short write counts as failure. Size 0 succeeds without touching the file, which the empty
// block table of an empty source file relies on.
bool WriteAll(pfs::File* f, const void* data, size_t size) { return size == 0 || pfs::Write(f, data, size) == size; }

}  // namespace

void FileLibrary::OnBuildStart(int, uint64_t, int, const char*) {}
bool FileLibrary::OnBuildProgress(const BuildProgress&) { return true; }
void FileLibrary::OnBuildEnd() {}

bool FileLibrary::OnBuildMessage(const char* title, const char* text, bool okCancel) {
  LogGeneral("%s: %s\n", title, text);
  int answer = papp::MessageBox(text, title, okCancel ? papp::MB_OKCANCEL : papp::MB_OK);
  return answer == papp::IDOK;
}

// Roots accumulate and stay listed after a build, until ClearBuildLists. The pattern filters file
// names only; subdirectories are walked whatever they are called. Trailing separators go, but one
// character is kept so that "/" survives.
void FileLibrary::AddRoot(const char* rootDir, int flags, const char* pattern, const char* archivePrefix) {
  Impl::Root root;
  root.dir = rootDir ? rootDir : ".";
  while (root.dir.size() > 1 && (root.dir.back() == '/' || root.dir.back() == '\\')) root.dir.pop_back();
  root.pattern = pattern && *pattern ? pattern : "*";
  root.prefix = TrimBackslashes(archivePrefix);
  root.flags = flags;
  impl_->roots.push_back(root);
}

void FileLibrary::ClearBuildLists() {
  impl_->roots.clear();
  impl_->foundDirs.clear();
  impl_->foundFiles.clear();
}

// Works in two phases. The scan fills foundDirs and foundFiles from the roots; the write phase
// then stores the comment, the file data in foundFiles order, and last the directory block, whose
// offsets are known only once the data is written.
int FileLibrary::BuildLibrary(const char* archivePath, int userValue, const char* comment, int commentFlags, int chunkSize) {
  Impl* im = impl_;
  if (im->roots.empty()) return kBuildNoRoots;
  if (!archivePath || !*archivePath) return kBuildNotCreated;
  im->foundDirs.clear();
  im->foundFiles.clear();
  std::unordered_map<std::string, int> dirIndexOf;      // folded archive directory name
  std::unordered_map<std::string, size_t> fileOf;       // directory index '\' folded name
  bool duplicates = false;

  for (const Impl::Root& root : im->roots) {
    int method = MethodOfFlags(root.flags);
    // Breadth first: the empty string stands for the root directory itself, and subdirectories
    // join the end of the queue. "ui\icons" below root "res" is read from "res/ui/icons".
    std::deque<std::string> pending{""};  // paths below the root, '\' separated
    while (!pending.empty()) {
      std::string below = pending.front();
      pending.pop_front();
      std::string hostDir = root.dir;
      if (!below.empty()) {
        std::string rel = below;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        hostDir += "/" + rel;
      }
      if (!(root.flags & kRootNoSubdirs)) {
        for (const std::string& sub : pfs::EnumerateHost(hostDir, "*", true)) {
          // Directories ending in ".work" are left out with their whole subtree, whatever the
          // root's flags say.
          if (EndsWithNoCase(sub, ".work")) continue;
          if ((root.flags & kRootSkipBang) && sub[0] == '!') continue;
          pending.push_back(below.empty() ? sub : below + "\\" + sub);
        }
      }
      std::string archiveDir = root.prefix.empty() ? below
                               : below.empty()     ? root.prefix
                                                   : root.prefix + "\\" + below;
      std::string description =
          below.empty() ? Format("Root: \"%s\"\n  Directory: \"\\%s\\\"", root.dir.c_str(), root.prefix.c_str())
                        : Format("Root: \"%s\"\n  Directory: \"\\%s\\%s\"", root.dir.c_str(), root.prefix.c_str(), below.c_str());
      int dirIndex = -1;
      if (!archiveDir.empty()) {
        // The map value is the index the directory would get if it is new. If the folded name is
        // already known, the older index and first spelling stay, so "UI" from one root and "ui"
        // from another fill the same archive directory.
        auto [it, inserted] = dirIndexOf.emplace(Lower(archiveDir), static_cast<int>(im->foundDirs.size()));
        if (inserted) im->foundDirs.push_back(archiveDir);
        dirIndex = it->second;
        // Keeps the index within a positive 16-bit value: the file record has 16 bits for it, and
        // 0xFFFF there means the archive root (-1).
        if (dirIndex > 0x7FFF - 1) {
          OnBuildMessage(kErrorTitle, "Too many directories for one file library.", false);
          return kBuildNotCreated;
        }
      }
      for (const std::string& name : pfs::EnumerateHost(hostDir, root.pattern.c_str(), false)) {
        if ((root.flags & kRootSkipBang) && name[0] == '!') continue;
        // The directory index is part of the key, so equal names clash only within one archive
        // directory: "3\a.txt" and "4\a.txt" can coexist, while "A.TXT" and "a.txt" in directory 3
        // cannot.
        std::string key = std::to_string(dirIndex) + "\\" + Lower(name);
        auto found = fileOf.find(key);
        if (found != fileOf.end()) {
          const Impl::FoundFile& first = im->foundFiles[found->second];
          std::string text = Format("The same file names were found:\n\n%s\n  File: \"%s\"\n\n%s\n  File: \"%s\"\n",
                                    first.description.c_str(), first.name.c_str(), description.c_str(), name.c_str());
          if (!OnBuildMessage(kErrorTitle, text.c_str(), true)) return kBuildCancelled;
          // Answering OK only continues the scan so that further clashes are shown too; the build
          // still ends with kBuildDuplicates.
          duplicates = true;
          continue;
        }
        Impl::FoundFile ff;
        ff.name = name;
        ff.sourcePath = hostDir + "/" + name;
        ff.dirIndex = dirIndex;
        ff.method = method;
        ff.size = pfs::HostFileSize(ff.sourcePath);
        ff.description = description;
        fileOf.emplace(key, im->foundFiles.size());
        im->foundFiles.push_back(std::move(ff));
      }
    }
  }
  // Nothing has been written up to here, so an existing archive stays untouched.
  if (duplicates) return kBuildDuplicates;

  // Written beside the target and renamed over it only when complete.
  std::string target = archivePath;
  std::string temp = target + ".tmp";
  pfs::File* f = pfs::OpenHost(temp, pfs::Mode::Write);
  if (!f) {
    OnBuildMessage(kErrorTitle, Format("Error Creating File Library file: \"%s\"", archivePath).c_str(), false);
    return kBuildNotCreated;
  }
  // Common exit for failures while the temp file is open: it closes the file before deleting it
  // and passes the code through.
  auto abandon = [&](int code) {
    pfs::Close(f);
    pfs::DeleteHost(temp);
    if (code == kBuildDiskFull)
      OnBuildMessage(kErrorTitle, "Error copying file data into a file library.\nThere is not enough space on the disk !!!!", false);
    return code;
  };

  std::string commentText = comment ? comment : "";
  if ((commentFlags & 1) && comment) {
    commentText.clear();
    if (pfs::File* cf = pfs::OpenHost(comment, pfs::Mode::Read)) {
      char buf[4095];
      size_t n = pfs::Read(cf, buf, sizeof buf);
      commentText.assign(buf, n);
      pfs::Close(cf);
    } else {
      // A missing comment file does not stop the build; this text is stored in its place.
      commentText = "\n\nComment File Not Found !!!!\n\n";
    }
  }
  // The terminating null is written too, so even an empty comment takes one byte and the first
  // file then starts at offset 1.
  if (!WriteAll(f, commentText.c_str(), commentText.size() + 1)) return abandon(kBuildDiskFull);

  uint64_t totalBytes = 0;
  // A negative size counts as 0. This total only feeds OnBuildStart; AddFile takes the size again
  // from the opened file.
  for (const Impl::FoundFile& ff : im->foundFiles) totalBytes += static_cast<uint64_t>(std::max<int64_t>(ff.size, 0));
  OnBuildStart(static_cast<int>(im->foundFiles.size()), totalBytes, userValue, archivePath);

  struct Written {
    uint32_t offset, stored, unpacked;
  };
  std::vector<Written> written;
  written.reserve(im->foundFiles.size());
  BuildProgress progress;
  for (const Impl::FoundFile& ff : im->foundFiles) {
    // Must be taken before AddFile, which appends at the current position and leaves the archive
    // positioned at its end for the next file.
    int64_t offset = pfs::Tell(f);
    int rc = AddFile(ff.sourcePath.c_str(), f, chunkSize, ff.method, &progress);
    if (rc != kBuildOk) {
      if (rc == kBuildSourceUnreadable) LogGeneral("FileLibrary: cannot read \"%s\"\n", ff.sourcePath.c_str());
      return abandon(rc);
    }
    if (offset < 0 || offset + progress.storedSize > UINT32_MAX) {
      LogGeneral("FileLibrary: \"%s\" would pass the 4 GB limit of a file library\n", archivePath);
      return abandon(kBuildDiskFull);
    }
    written.push_back(Written{static_cast<uint32_t>(offset), progress.storedSize, progress.fileRead});
  }
  OnBuildEnd();

  std::vector<uint8_t> dirBlock;
  uint32_t dirNameBytes = 0, fileNameBytes = 0;
  for (const std::string& d : im->foundDirs) dirNameBytes += static_cast<uint32_t>(d.size() + 1);
  for (const Impl::FoundFile& ff : im->foundFiles) fileNameBytes += static_cast<uint32_t>(ff.name.size() + 1);
  uint32_t fileCount = static_cast<uint32_t>(im->foundFiles.size());
  // The size covers six header words (24 bytes), both name lists with their nulls and 20 bytes per
  // file, but not the offset appended at the end. One directory "a" and one file "b.txt" give 24 +
  // 2 + 6 + 20 = 52.
  PutU32(&dirBlock, 24 + dirNameBytes + fileNameBytes + 20 * fileCount);
  PutU32(&dirBlock, kArchiveVersion);
  PutU32(&dirBlock, dirNameBytes);
  PutU32(&dirBlock, static_cast<uint32_t>(im->foundDirs.size()));
  PutU32(&dirBlock, fileNameBytes);
  PutU32(&dirBlock, fileCount);
  for (const std::string& d : im->foundDirs) dirBlock.insert(dirBlock.end(), d.c_str(), d.c_str() + d.size() + 1);
  for (const Impl::FoundFile& ff : im->foundFiles)
    dirBlock.insert(dirBlock.end(), ff.name.c_str(), ff.name.c_str() + ff.name.size() + 1);
  // written[i] and foundFiles[i] describe the same file, because both lists grow in the same order
  // and a failed file ends the build.
  for (size_t i = 0; i < written.size(); ++i) {
    PutU32(&dirBlock, written[i].offset);
    PutU32(&dirBlock, written[i].stored);
    PutU32(&dirBlock, written[i].unpacked);
    // The low half holds the directory index, the high half is all ones: index 3 gives 0xFFFF0003,
    // and the root's -1 gives 0xFFFFFFFF.
    PutU32(&dirBlock, 0xFFFF0000u | (static_cast<uint32_t>(im->foundFiles[i].dirIndex) & 0xFFFFu));
    PutU32(&dirBlock, static_cast<uint32_t>(im->foundFiles[i].method));
  }
  int64_t dirOffset = pfs::Tell(f);
  if (dirOffset < 0 || dirOffset > UINT32_MAX) return abandon(kBuildDiskFull);
  // The last four bytes of the archive tell where the directory block starts.
  PutU32(&dirBlock, static_cast<uint32_t>(dirOffset));
  if (!WriteAll(f, dirBlock.data(), dirBlock.size()) || !pfs::Flush(f)) return abandon(kBuildDiskFull);
  if (!pfs::CommitHost(f, temp, target)) {
    OnBuildMessage(kErrorTitle, Format("Error Creating File Library file: \"%s\"", archivePath).c_str(), false);
    return kBuildNotCreated;
  }
  return kBuildOk;
}

// Appends one source file to the archive. BuildLibrary takes the results from progress: storedSize
// and fileRead become the record's stored and unpacked sizes. The per-file fields restart here,
// while the totals and filesDone run on over the whole build.
int FileLibrary::AddFile(const char* sourcePath, pfs::File* archive, int chunkSize, int method, BuildProgress* progress) {
  pfs::File* src = pfs::OpenHost(sourcePath, pfs::Mode::Read);
  if (!src) return kBuildSourceUnreadable;
  int64_t size = pfs::Size(src);
  if (size < 0 || size > INT_MAX) {
    pfs::Close(src);
    return kBuildSourceUnreadable;
  }
  progress->fileRead = 0;
  progress->fileStored = 0;
  progress->method = method;
  progress->storedSize = 0;
  auto step = [&](uint32_t read, uint32_t stored) {
    progress->fileRead += read;
    progress->fileStored += stored;
    progress->totalRead += read;
    progress->totalStored += stored;
    return OnBuildProgress(*progress);
  };
  int rc = kBuildOk;
  if (method == 0) {
    std::vector<uint8_t> buf(static_cast<size_t>(std::max(chunkSize, 16384)));
    // The buffer has at least 16384 bytes, but a smaller positive chunkSize still sets the read
    // size: 1000 reads 1000 at a time, 0 reads 16384.
    size_t chunk = chunkSize > 0 ? static_cast<size_t>(chunkSize) : buf.size();
    for (;;) {
      size_t n = pfs::Read(src, buf.data(), chunk);
      if (n == 0) break;
      if (!WriteAll(archive, buf.data(), n)) {
        rc = kBuildDiskFull;
        break;
      }
      if (!step(static_cast<uint32_t>(n), static_cast<uint32_t>(n))) {
        rc = kBuildCancelled;
        break;
      }
    }
    progress->storedSize = progress->fileStored;
  } else if (method == 1) {
    int64_t n = impl_->codec.EncodeFile(archive, src);
    if (n == -1) {
      rc = kBuildDiskFull;
    } else if (n < 0) {
      rc = kBuildSourceUnreadable;
    } else {
      progress->storedSize = static_cast<uint32_t>(n);
      // Progress is reported once, after the whole file is encoded, so a cancel takes effect only
      // then.
      if (!step(static_cast<uint32_t>(size), static_cast<uint32_t>(n))) rc = kBuildCancelled;
    }
  } else {
    const int B = method == 2 ? 4096 : 16384;
    // Rounds up: 10000 bytes in 4096-byte blocks give 3 blocks, the last holding 1808. An empty
    // file has no blocks and stores nothing.
    const size_t blocks = static_cast<size_t>((size + B - 1) / B);
    std::vector<uint8_t> table(8 * blocks, 0);
    int64_t tableAt = pfs::Tell(archive);
    std::vector<uint8_t> in(static_cast<size_t>(B)), out(static_cast<size_t>(2 * B));
    // Offsets count from the start of the table, so the first block begins right after it. With 3
    // blocks that is 24; if the first block packs to 3000 bytes, the second begins at 3024.
    uint32_t blobOffset = static_cast<uint32_t>(table.size());
    // Zeros reserve the table's place, since the packed lengths are not known yet.
    if (!WriteAll(archive, table.data(), table.size())) rc = kBuildDiskFull;
    for (size_t j = 0; j < blocks && rc == kBuildOk; ++j) {
      size_t want = static_cast<size_t>(std::min<int64_t>(B, size - static_cast<int64_t>(j) * B));
      if (pfs::Read(src, in.data(), want) != want) {
        rc = kBuildSourceUnreadable;
        break;
      }
      int n = impl_->codec.EncodeBuffer(out.data(), in.data(), static_cast<int>(want));
      if (!WriteAll(archive, out.data(), static_cast<size_t>(n))) {
        rc = kBuildDiskFull;
        break;
      }
      for (int k = 0; k < 4; ++k) {
        table[8 * j + k] = static_cast<uint8_t>(blobOffset >> (8 * k));
        table[8 * j + 4 + k] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * k));
      }
      blobOffset += static_cast<uint32_t>(n);
      if (!step(static_cast<uint32_t>(want), static_cast<uint32_t>(n))) rc = kBuildCancelled;
    }
    if (rc == kBuildOk && blocks) {
      // Goes back to fill in the real table, then returns to the end; without that last seek the
      // next file would overwrite this one's blocks.
      if (pfs::Seek(archive, tableAt, 0) != tableAt || !WriteAll(archive, table.data(), table.size()) ||
          pfs::Seek(archive, 0, 2) < 0)
        rc = kBuildDiskFull;
    }
    // Includes the table, unlike fileStored, which step sums from the packed blocks alone.
    progress->storedSize = blobOffset;
    progress->fileRead = static_cast<uint32_t>(size);
  }
  if (method == 1) progress->fileRead = static_cast<uint32_t>(size);
  // Raised after the last progress call, so OnBuildProgress sees the number of files finished
  // before the current one.
  if (rc == kBuildOk) ++progress->filesDone;
  pfs::Close(src);
  return rc;
}
