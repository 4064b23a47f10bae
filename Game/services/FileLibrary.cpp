/*
 * Gives one view of files that lie packed in mounted archives or loose on disk. A mount checks an
 * archive's directory and merges it into sorted lists of directories and entries; Lookup then
 * decides per path whether an entry or the disk answers. Open turns that into a handle whose sign
 * tells Read, Seek and Close which side it belongs to. Archived reads go through ReadArchived,
 * LoadBlock and ArchiveFile, which keeps a limited number of archives open. The mutex is recursive
 * because ReadWholeFile calls Open, Read and Close while holding it.
 */
#include "services/FileLibrary.h"
#include "services/StrDup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/FileLibraryImpl.h"

using Impl = FileLibrary::Impl;

// State of one search, kept by the caller between calls. The archive side is walked first through
// next; diskPhase turns true once, when diskNames is filled, and diskNext then walks that list.
struct FileFindState {
  std::string name;
  std::string directory;
  std::string pattern;
  size_t next = 0;  // next archive entry (FindFiles) or directory record (FindDirs) to look at
  bool diskPhase = false;
  std::vector<std::string> diskNames;
  size_t diskNext = 0;
};

namespace {

constexpr int kMaxPath = 260;
constexpr uint32_t kDiskBit = 0x80000000u;

inline int FoldChar(unsigned char c) { return FoldAsciiCase(c); }
int CompareNoCase(const char* a, const char* b) { return StrCmpNoCase(a, b); }
bool EqualNoCaseN(const char* a, const char* b, size_t n) { return StrNCmpNoCase(a, b, n) == 0; }

// Key form for the mount's hash of new names. It has to equate the same names as CompareNoCase
// does, or one file would get two entries.
std::string Folded(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
  return out;
}

// Returns a pointer into the vector, or null; adding or sorting items makes it stale. The binary
// search needs CompareNoCase order, so a list that has been appended to must have its sorted flag
// cleared.
template <class T>
T* FindByName(std::vector<T>& items, bool sorted, const char* name) {
  if (sorted) {
    auto it = std::lower_bound(items.begin(), items.end(), name,
                               [](const T& item, const char* n) { return CompareNoCase(item.name.c_str(), n) < 0; });
    if (it != items.end() && CompareNoCase(it->name.c_str(), name) == 0) return &*it;
    return nullptr;
  }
  for (T& item : items)
    if (CompareNoCase(item.name.c_str(), name) == 0) return &item;
  return nullptr;
}

Impl::Dir* FindDir(Impl* im, const char* name) { return FindByName(im->dirs, im->dirsSorted, name); }

Impl::Entry* FindEntry(Impl::Dir* dir, const char* name) { return FindByName(dir->entries, dir->sorted, name); }

std::string JoinGamePath(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "\\" + name;
}

// Little-endian whatever the host, and without alignment: bytes 10 27 00 00 give 0x2710, which is
// 10000.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Splits a region of NUL-terminated names; false unless it holds exactly count names.
bool SplitNames(const uint8_t* p, uint32_t bytes, uint32_t count, std::vector<std::string>* out) {
  out->clear();
  if (bytes == 0) return count == 0;
  if (p[bytes - 1] != 0) return false;
  const uint8_t* end = p + bytes;
  while (p < end) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    out->emplace_back(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
    if (out->size() > count) return false;
    p = nul + 1;
  }
  return out->size() == count;
}

int BlockSizeOf(unsigned method) { return method == 2 ? 4096 : method == 3 ? 16384 : 0; }

uint32_t ReadLength(const Impl::EntryData& e) {
  // A method-1 entry is delivered decoded, so it reads as its unpacked size.
  return e.method == 0 ? e.stored : e.unpacked;
}

// Restores the order that FindByName needs after a mount. Positions in dirs and entries change
// here, so indexes and pointers taken earlier no longer fit.
void SortAll(Impl* im) {
  auto byName = [](const auto& a, const auto& b) { return CompareNoCase(a.name.c_str(), b.name.c_str()) < 0; };
  if (!im->dirsSorted) {
    std::sort(im->dirs.begin(), im->dirs.end(), byName);
    im->dirsSorted = true;
  }
  for (Impl::Dir& d : im->dirs) {
    if (!d.sorted) {
      std::sort(d.entries.begin(), d.entries.end(), byName);
      d.sorted = true;
    }
  }
}

// Gives the OS handle of archive a through the handle slots, reopening it when needed.
pfs::File* ArchiveFile(Impl* im, int a) {
  // slots lists archive indexes with the most recently used first and -1 for free places, so the
  // last one is the candidate to close.
  if (a < 0 || a >= static_cast<int>(im->archives.size())) return nullptr;
  // Rotates one slot to the front and moves those before it back by one: [3,1,7,2] with idx 2
  // becomes [7,3,1,2].
  auto toFront = [im](size_t idx) { std::rotate(im->slots.begin(), im->slots.begin() + idx, im->slots.begin() + idx + 1); };
  Impl::Archive& ar = im->archives[a];
  if (ar.file) {
    for (size_t i = 0; i < im->slots.size(); ++i)
      if (im->slots[i] == a) toFront(i);
    return ar.file;
  }
  pfs::File* f = pfs::OpenHost(ar.hostPath, pfs::Mode::Read);
  if (!f) {
    LogGeneral("FileLibrary: cannot reopen archive \"%s\"\n", ar.hostPath.c_str());
    return nullptr;
  }
  // The new file is open by now, so a failed open has cost no other archive its handle. With no
  // free slot the least recently used archive is closed; its null file makes the next access
  // reopen it.
  size_t idx;
  if (im->freeSlots > 0) {
    idx = static_cast<size_t>(std::find(im->slots.begin(), im->slots.end(), -1) - im->slots.begin());
    --im->freeSlots;
  } else {
    idx = im->slots.size() - 1;
    Impl::Archive& old = im->archives[im->slots[idx]];
    pfs::Close(old.file);
    old.file = nullptr;
  }
  im->slots[idx] = a;
  toFront(idx);
  ar.file = f;
  return f;
}

Impl::OpenFile* FindOpen(Impl* im, int handle) {
  auto it = im->openFiles.find(handle);
  return it == im->openFiles.end() ? nullptr : it->second.get();
}

// Null for a closed or unknown handle. -1 has bit 31 set too, but its index 0x7FFFFFFF lies far
// beyond the list.
pfs::File* DiskFile(Impl* im, int handle) {
  uint32_t idx = static_cast<uint32_t>(handle) & ~kDiskBit;
  return idx < im->diskFiles.size() ? im->diskFiles[idx] : nullptr;
}

// Reuses the first closed place before growing: place 2 gives 0x80000002. A number can thus come
// back for another file after Close.
int AddDiskHandle(Impl* im, pfs::File* f) {
  for (size_t i = 0; i < im->diskFiles.size(); ++i) {
    if (!im->diskFiles[i]) {
      im->diskFiles[i] = f;
      return static_cast<int>(static_cast<uint32_t>(i) | kDiskBit);
    }
  }
  im->diskFiles.push_back(f);
  return static_cast<int>(static_cast<uint32_t>(im->diskFiles.size() - 1) | kDiskBit);
}

inline bool IsDiskHandle(int handle) { return handle < 0; }  // bit 31 set

// Decodes (or copies) block j of an open file into dest, which holds the block size. Returns
// the bytes of the block, or -1.
int LoadBlock(Impl* im, Impl::OpenFile* of, int64_t j, uint8_t* dest) {
  const Impl::EntryData& e = of->entry;
  pfs::File* f = ArchiveFile(im, e.archive);
  if (!f) return -1;
  uint32_t length = ReadLength(e);
  int64_t B = of->blockSize;
  int64_t start = j * B;
  if (start >= length) return -1;
  // The last block may be short: 10000 bytes in blocks of 4096 leave 10000 - 8192 = 1808 for block
  // 2.
  int want = static_cast<int>(std::min<int64_t>(B, length - start));
  if (e.method == 0) {
    if (pfs::ReadAt(f, static_cast<int64_t>(e.offset) + start, dest, static_cast<size_t>(want)) != static_cast<size_t>(want))
      return -1;
    return want;
  }
  // Method 1 is one stream over the whole entry. The other packed methods begin with a table of
  // 8-byte records, offset and length, with offsets counted from the start of the entry.
  uint32_t compOffset = 0, compLength = e.stored;
  if (e.method != 1) {
    uint8_t rec[8];
    if (pfs::ReadAt(f, static_cast<int64_t>(e.offset) + 8 * j, rec, 8) != 8) return -1;
    compOffset = LoadU32(rec);
    compLength = LoadU32(rec + 4);
    // A block's data must lie behind the table and inside the entry, and the length limit bounds
    // the scratch buffer. The sum is taken in 64 bits, since two 32-bit values could wrap.
    uint64_t tableBytes = 8 * ((static_cast<uint64_t>(length) + B - 1) / B);
    if (compOffset < tableBytes || static_cast<uint64_t>(compOffset) + compLength > e.stored ||
        compLength > static_cast<uint32_t>(LzssCodec::MaxEncodedSize(static_cast<int>(B)))) {
      LogGeneral("FileLibrary: block %lld of an archived file has a bad table record\n", static_cast<long long>(j));
      return -1;
    }
  }
  if (im->scratch.size() < compLength) im->scratch.resize(compLength);
  if (pfs::ReadAt(f, static_cast<int64_t>(e.offset) + compOffset, im->scratch.data(), compLength) != compLength) return -1;
  int got = im->codec.DecodeBuffer(dest, im->scratch.data(), static_cast<int>(compLength), want);
  if (got != want) {
    LogGeneral("FileLibrary: a packed block decodes to %d bytes, not %d\n", got, want);
    return -1;
  }
  return want;
}

// Returns the bytes copied, -2 when nothing is left or count is 0, and -1 on failure. After a
// failure the position is unchanged, but part of out may have been written.
int ReadArchived(Impl* im, Impl::OpenFile* of, uint8_t* out, int count) {
  if (count < 0) return -1;
  const Impl::EntryData& e = of->entry;
  uint32_t length = ReadLength(e);
  uint32_t pos = of->position;
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), pos < length ? length - pos : 0);
  if (n == 0) return -2;
  if (of->blockSize == 0) {
    pfs::File* f = ArchiveFile(im, e.archive);
    if (!f || pfs::ReadAt(f, static_cast<int64_t>(e.offset) + pos, out, n) != n) return -1;
    of->position = pos + n;
    return static_cast<int>(n);
  }
  const uint32_t B = static_cast<uint32_t>(of->blockSize);
  // Invalidate first: a failed load may leave the buffer half filled, and heldBlock must not name
  // it.
  auto loadHeld = [&](int64_t j) -> bool {
    if (!of->buffer) of->buffer.reset(new uint8_t[B]);
    of->heldBlock = -1;
    if (LoadBlock(im, of, j, of->buffer.get()) < 0) return false;
    of->heldBlock = j;
    return true;
  };
  // Example with blocks of 4096, position 5000 and count 10000: block 1 is held and gives 8192 -
  // 5000 = 3192 bytes, block 2 goes straight into out, and block 3 is held and gives the last
  // 2712, ending at 15000.
  uint32_t cur = pos, rem = n;
  int64_t g = cur / B;
  // An aligned start skips the buffer unless it already holds the block, so large sequential reads
  // avoid the extra copy.
  if (g != of->heldBlock && cur % B != 0 && !loadHeld(g)) return -1;
  if (g == of->heldBlock) {
    uint32_t off = cur - static_cast<uint32_t>(g) * B;
    uint32_t take = std::min(rem, B - off);
    std::memcpy(out, of->buffer.get() + off, take);
    out += take;
    cur += take;
    rem -= take;
  }
  while (rem >= B) {
    // Whole blocks go straight into the caller's buffer.
    if (LoadBlock(im, of, cur / B, out) != static_cast<int>(B)) return -1;
    out += B;
    cur += B;
    rem -= B;
  }
  if (rem > 0) {
    if (!loadHeld(cur / B)) return -1;
    std::memcpy(out, of->buffer.get(), rem);
    cur += rem;
  }
  of->position = cur;
  return static_cast<int>(n);
}

// Disk means only that the disk is to be tried, not that the file is there.
enum class Found { None, Archived, Disk };

// Looks a path up: an archived entry, or the disk path to try.
Found Lookup(Impl* im, const char* path, Impl::EntryData* entry, std::string* diskPath) {
  char dir[kMaxPath], name[kMaxPath];
  if (!path || !FileLibrary::SplitPath(path, dir, name)) return Found::None;
  // A path without a directory record or entry falls through to the disk exactly as the caller
  // gave it.
  if (Impl::Dir* d = FindDir(im, dir)) {
    if (Impl::Entry* e = FindEntry(d, name)) {
      if (e->data.archive != Impl::kOverridden) {
        *entry = e->data;
        return Found::Archived;
      }
      // The loose file that overrides it, under the name the mount probed.
      *diskPath = JoinGamePath(d->name, e->name);
      return Found::Disk;
    }
  }
  *diskPath = path;
  return Found::Disk;
}

}  // namespace

FileLibrary::FileLibrary(int slotCount) : impl_(new Impl) {
  if (slotCount < 2) slotCount = 4;
  impl_->slots.assign(static_cast<size_t>(slotCount), -1);
  impl_->freeSlots = slotCount;
}

FileLibrary::~FileLibrary() {
  ClearBuildLists();
  UnmountAll();
  delete impl_;
}

// Works on later mounts only, because loose files are looked for while a mount adds its entries.
void FileLibrary::SetPreferArchive(bool prefer) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  impl_->looseWins = !prefer;
}

// Returns 1 on success, 7 for a wrong archive version and 6 for other refusals, with the reason in
// MountError.
int FileLibrary::Mount(const char* archivePath, int flags) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  std::string host;
  if (!archivePath || !pfs::Resolve(archivePath, &host)) {
    LogGeneral("FileLibrary: archive \"%s\" not found\n", archivePath ? archivePath : "");
    impl_->mountError = "not found";
    return 6;
  }
  return MountResolved(host, flags);
}

int FileLibrary::MountHostFile(const char* hostPath, int flags) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  if (!hostPath) {
    impl_->mountError = "not found";
    return 6;
  }
  return MountResolved(hostPath, flags);
}

const std::string& FileLibrary::MountError() const { return impl_->mountError; }

// Expects the mutex to be held, as Mount and MountHostFile do. The archive's directory is checked
// completely before the lists change, so a refused archive leaves them as they were; only then are
// its entries merged and the lists sorted.
int FileLibrary::MountResolved(const std::string& hostPath, int flags) {
  Impl* im = impl_;
  const char* shown = hostPath.c_str();
  im->mountError.clear();
  pfs::File* f = pfs::OpenHost(hostPath, pfs::Mode::Read);
  if (!f) {
    im->mountError = std::string("cannot be opened: ") + std::strerror(errno);
    LogGeneral("FileLibrary: cannot open archive \"%s\"\n", shown);
    return 6;
  }
  auto fail = [&](int code, const char* why) {
    im->mountError = why;
    LogGeneral("FileLibrary: archive \"%s\" refused: %s\n", shown, why);
    pfs::Close(f);
    return code;
  };
  if (im->archives.size() >= 0x7FFF) return fail(6, "too many archives mounted");
  int64_t fileSize = pfs::Size(f);
  uint8_t u32[4], header[24];
  // The last 4 bytes give the offset of a 24-byte header; 28 is the least size that holds both,
  // and the test also catches a negative size.
  if (fileSize < 28 || pfs::ReadAt(f, fileSize - 4, u32, 4) != 4) return fail(6, "too short for a trailer");
  uint64_t dirOffset = LoadU32(u32);
  if (dirOffset + 24 > static_cast<uint64_t>(fileSize - 4) || pfs::ReadAt(f, static_cast<int64_t>(dirOffset), header, 24) != 24)
    return fail(6, "trailer points outside the file");
  if (LoadU32(header + 4) != kArchiveVersion) return fail(7, "wrong version");
  // The 32-bit fields are widened to 64 bits so that the sums cannot wrap. Directory names of 12
  // bytes in all and three file names of 30 bytes in all make 12 + 30 + 3 * 20 = 102 bytes after
  // the header.
  uint64_t dirNameBytes = LoadU32(header + 8), dirCount = LoadU32(header + 12);
  uint64_t fileNameBytes = LoadU32(header + 16), fileCount = LoadU32(header + 20);
  uint64_t blockBytes = dirNameBytes + fileNameBytes + 20 * fileCount;
  // Checked before the vector is sized, so header fields cannot ask for more memory than the file
  // has bytes.
  if (dirOffset + 24 + blockBytes > static_cast<uint64_t>(fileSize - 4)) return fail(6, "directory runs past the end");
  if (dirCount > 0x7FFF) return fail(6, "too many directories");
  std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
  if (blockBytes && pfs::ReadAt(f, static_cast<int64_t>(dirOffset) + 24, block.data(), block.size()) != block.size())
    return fail(6, "directory read failed");
  std::vector<std::string> dirNames, fileNames;
  if (!SplitNames(block.data(), static_cast<uint32_t>(dirNameBytes), static_cast<uint32_t>(dirCount), &dirNames))
    return fail(6, "directory names do not match their count");
  if (!SplitNames(block.data() + dirNameBytes, static_cast<uint32_t>(fileNameBytes), static_cast<uint32_t>(fileCount), &fileNames))
    return fail(6, "file names do not match their count");

  struct Raw {
    Impl::EntryData data;
    int dirIndex;
  };
  std::vector<Raw> raws(static_cast<size_t>(fileCount));
  const uint8_t* ep = block.data() + dirNameBytes + fileNameBytes;
  // Records are 20 bytes, five 32-bit fields; of the last two only the low 16 bits are used, and
  // 0xFFFF as directory becomes -1, the root.
  for (size_t i = 0; i < raws.size(); ++i, ep += 20) {
    Raw& r = raws[i];
    r.data.offset = LoadU32(ep);
    r.data.stored = LoadU32(ep + 4);
    r.data.unpacked = LoadU32(ep + 8);
    r.dirIndex = static_cast<int16_t>(LoadU32(ep + 12) & 0xFFFF);
    r.data.method = static_cast<uint16_t>(LoadU32(ep + 16) & 0xFFFF);
    r.data.archive = static_cast<int16_t>(im->archives.size());
    const Impl::EntryData& d = r.data;
    // Every blob must lie between the comment and the directory, and its sizes must agree.
    bool ok = static_cast<uint64_t>(d.offset) + d.stored <= dirOffset && d.stored <= INT_MAX && d.unpacked <= INT_MAX &&
              r.dirIndex >= -1 && r.dirIndex < static_cast<int>(dirCount) && d.method <= 3;
    if (ok && d.method == 0) ok = d.stored == d.unpacked;
    // LZSS gives at most 144 bytes for 17, so no honest packed entry grows more than ninefold;
    // blocks sharing one packed run could otherwise claim 2048 times their size.
    if (ok && d.method >= 1) ok = d.unpacked <= static_cast<uint64_t>(d.stored) * 9;
    // The block table must fit into the stored bytes: 10000 bytes in blocks of 4096 need 3
    // records, or 24 bytes.
    if (ok && d.method >= 2) {
      uint64_t B = static_cast<uint64_t>(BlockSizeOf(d.method));
      ok = 8 * ((d.unpacked + B - 1) / B) <= d.stored;
    }
    if (!ok) {
      im->mountError = "bad entry \"" + fileNames[i] + "\"";
      LogGeneral("FileLibrary: archive \"%s\" refused: bad entry %zu \"%s\"\n", shown, i, fileNames[i].c_str());
      pfs::Close(f);
      return 6;
    }
  }
  pfs::Close(f);

  // The file stays null until ArchiveFile opens it for the first read.
  im->archives.push_back(Impl::Archive{hostPath, nullptr});

  // Records from earlier mounts are sorted; entries this mount appends are found through a hash
  // until the final sort, so that a large directory does not cost a scan per name.
  std::vector<size_t> sortedPrefix;
  for (const Impl::Dir& d : im->dirs) sortedPrefix.push_back(d.sorted ? d.entries.size() : 0);
  // Gives an index rather than a pointer, since push_back may move the array. A new record makes
  // dirs unsorted, so later lookups in this mount scan it until SortAll runs.
  auto dirIndexFor = [&](const std::string& name) -> size_t {
    if (Impl::Dir* d = FindDir(im, name.c_str())) return static_cast<size_t>(d - im->dirs.data());
    im->dirs.push_back(Impl::Dir{name, true, {}});
    im->dirsSorted = false;
    sortedPrefix.push_back(0);
    return im->dirs.size() - 1;
  };
  // Directory records by archive index + 1 (0 is the root). All are made before any entry is
  // added, so references into the array stay valid below.
  std::vector<size_t> recordOf(dirNames.size() + 1);
  recordOf[0] = dirIndexFor("");
  for (size_t i = 0; i < dirNames.size(); ++i) recordOf[i + 1] = dirIndexFor(dirNames[i]);

  // Maps directory index, backslash and folded name to the position in that directory's entries.
  // Positions stay right while entries are only appended.
  std::unordered_map<std::string, size_t> added;
  // Most archived files have no loose file beside them: the disk's directories are listed once
  // rather than searched for every name.
  pfs::DiskListing loose;
  auto addTo = [&](size_t dirIdx, const std::string& name, const Impl::EntryData& data) {
    Impl::Dir& d = im->dirs[dirIdx];
    std::string key = std::to_string(dirIdx) + '\\' + Folded(name);
    Impl::Entry* e = nullptr;
    auto it = added.find(key);
    if (it != added.end()) {
      e = &d.entries[it->second];
    } else {
      auto end = d.entries.begin() + static_cast<ptrdiff_t>(sortedPrefix[dirIdx]);
      auto pos = std::lower_bound(d.entries.begin(), end, name.c_str(), [](const Impl::Entry& x, const char* n) {
        return CompareNoCase(x.name.c_str(), n) < 0;
      });
      if (pos != end && CompareNoCase(pos->name.c_str(), name.c_str()) == 0) e = &*pos;
    }
    // A name already known is replaced by the later archive unless bit 0 of flags is set, which
    // keeps the first. This also holds for a name that occurs twice in one archive.
    if (!e) {
      d.entries.push_back(Impl::Entry{name, {}});
      d.sorted = false;
      added[key] = d.entries.size() - 1;
      e = &d.entries.back();
    } else if (flags & 1) {
      return;
    }
    e->data = data;
    // MayExist only filters; the entry is marked as overridden only if the open succeeds. It stays
    // in the list, so searches still report its name.
    if (im->looseWins) {
      const std::string path = JoinGamePath(d.name, name);
      if (pfs::File* probe = loose.MayExist(path.c_str()) ? pfs::Open(path.c_str(), pfs::Mode::Read) : nullptr) {
        e->data.archive = Impl::kOverridden;
        pfs::Close(probe);
      }
    }
  };
  // Root entries first, then directory by directory, each in entry order.
  std::vector<size_t> order(raws.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return raws[x].dirIndex < raws[y].dirIndex; });
  // dirIndex + 1 turns the root's -1 into place 0 of recordOf. SortAll has to come last, because
  // recordOf, sortedPrefix and added hold positions from before the sort.
  for (size_t i : order) addTo(recordOf[static_cast<size_t>(raws[i].dirIndex + 1)], fileNames[i], raws[i].data);
  SortAll(im);
  return 1;
}

// Archived handles become invalid and numbering restarts at 0, so an old number may later mean
// another file. Handles of loose files are left open.
void FileLibrary::UnmountAll() {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl* im = impl_;
  for (Impl::Archive& a : im->archives) pfs::Close(a.file);
  im->archives.clear();
  im->dirs.clear();
  im->dirsSorted = true;
  im->openFiles.clear();
  std::fill(im->slots.begin(), im->slots.end(), -1);
  im->freeSlots = static_cast<int>(im->slots.size());
  im->nextHandle = 0;
}

int FileLibrary::Open(const char* path, int cacheSize) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl* im = impl_;
  Impl::EntryData entry;
  std::string diskPath;
  Found found = Lookup(im, path, &entry, &diskPath);
  if (found == Found::None) return -1;
  if (found == Found::Disk) {
    pfs::File* f = pfs::Open(diskPath.c_str(), pfs::Mode::Read);
    return f ? AddDiskHandle(im, f) : -1;
  }
  int handle;
  do {
    handle = im->nextHandle;
    // Wrap before bit 31, which marks disk handles.
    im->nextHandle = handle == INT_MAX ? 0 : handle + 1;
  } while (im->openFiles.count(handle));
  auto of = std::make_unique<Impl::OpenFile>();
  of->handle = handle;
  // A copy, so that later mounts, which may replace or move the entry, do not disturb an open
  // file.
  of->entry = entry;
  // Packed entries take their block size from the method or the entry. For stored ones it comes
  // from cacheSize, capped at 1 MiB.
  if (entry.method >= 2) {
    of->blockSize = BlockSizeOf(entry.method);
  } else if (entry.method == 1) {
    of->blockSize = std::max<int>(1, static_cast<int>(entry.unpacked));  // the whole stream is one block
  } else if (cacheSize > 0) {
    of->blockSize = std::min(cacheSize, 1 << 20);
  }
  im->openFiles.emplace(handle, std::move(of));
  return handle;
}

// At the end an archived file gives -2, while a loose file gives what pfs::Read returned.
int FileLibrary::Read(int handle, void* buffer, int count) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl* im = impl_;
  if (IsDiskHandle(handle)) {
    pfs::File* f = DiskFile(im, handle);
    if (!f || count < 0) return -1;
    return static_cast<int>(pfs::Read(f, buffer, static_cast<size_t>(count)));
  }
  Impl::OpenFile* of = FindOpen(im, handle);
  if (!of) return -1;
  return ReadArchived(im, of, static_cast<uint8_t*>(buffer), count);
}

// Archived positions are limited to the range from 0 to the length, and the new one is returned:
// 20 past the end of a 100-byte file gives 100. The held block stays, so moving back into it needs
// no decoding.
int FileLibrary::Seek(int handle, int offset, int origin) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl* im = impl_;
  if (IsDiskHandle(handle)) {
    pfs::File* f = DiskFile(im, handle);
    if (!f) return -1;
    int64_t r = pfs::Seek(f, offset, origin == 1 ? 1 : origin == 2 ? 2 : 0);
    return r > INT_MAX ? -1 : static_cast<int>(r);
  }
  Impl::OpenFile* of = FindOpen(im, handle);
  if (!of) return -1;
  int64_t length = ReadLength(of->entry);
  int64_t pos = of->position;
  switch (origin) {
    case 0: pos = offset; break;
    case 1: pos += offset; break;
    case 2: pos = length + offset; break;
    default: break;
  }
  pos = std::clamp<int64_t>(pos, 0, length);
  of->position = static_cast<uint32_t>(pos);
  return static_cast<int>(pos);
}

// Closing an archived file drops its buffer and state but not the archive's OS handle, which stays
// in the slots. A second Close of the same number does nothing unless the number has been given
// out again.
void FileLibrary::Close(int handle) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl* im = impl_;
  if (IsDiskHandle(handle)) {
    uint32_t idx = static_cast<uint32_t>(handle) & ~kDiskBit;
    if (idx < im->diskFiles.size() && im->diskFiles[idx]) {
      pfs::Close(im->diskFiles[idx]);
      im->diskFiles[idx] = nullptr;
    }
    return;
  }
  im->openFiles.erase(handle);
}

int FileLibrary::GetSize(int handle) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl* im = impl_;
  if (IsDiskHandle(handle)) {
    pfs::File* f = DiskFile(im, handle);
    if (!f) return -1;
    int64_t size = pfs::Size(f);
    return size > INT_MAX ? -1 : static_cast<int>(size);
  }
  Impl::OpenFile* of = FindOpen(im, handle);
  return of ? static_cast<int>(of->entry.unpacked) : -1;
}

int FileLibrary::GetSizeByPath(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl::EntryData entry;
  std::string diskPath;
  Found found = Lookup(impl_, path, &entry, &diskPath);
  if (found == Found::Archived) return static_cast<int>(entry.unpacked);
  if (found == Found::None) return -1;
  int64_t size = pfs::FileSize(diskPath.c_str());
  return size > INT_MAX ? -1 : static_cast<int>(size);
}

// An entry in the list is enough for an archived file; its archive is not opened. Otherwise the
// file counts as existing only if it can be opened for reading.
bool FileLibrary::FileExists(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl::EntryData entry;
  std::string diskPath;
  Found found = Lookup(impl_, path, &entry, &diskPath);
  if (found != Found::Disk) return found == Found::Archived;
  pfs::File* f = pfs::Open(diskPath.c_str(), pfs::Mode::Read);
  pfs::Close(f);
  return f != nullptr;
}

// False for an entry that a loose file overrides, as Lookup then answers Disk.
bool FileLibrary::IsArchived(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl::EntryData entry;
  std::string diskPath;
  return Lookup(impl_, path, &entry, &diskPath) == Found::Archived;
}

// buffer has to hold the size that GetSizeByPath gives. Returns the bytes written, or -1 if the
// whole file could not be read. Bit 0 of flags asks for a method-1 entry as its stored stream, and
// the result is then the stored size.
int FileLibrary::ReadWholeFile(const char* path, void* buffer, int flags) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl* im = impl_;
  Impl::EntryData entry;
  std::string diskPath;
  Found found = Lookup(im, path, &entry, &diskPath);
  if (found == Found::None) return -1;
  if (found == Found::Disk) {
    pfs::File* f = pfs::Open(diskPath.c_str(), pfs::Mode::Read);
    if (!f) return -1;
    int64_t size = pfs::Size(f);
    int got = -1;
    if (size >= 0 && size <= INT_MAX && pfs::Read(f, buffer, static_cast<size_t>(size)) == static_cast<size_t>(size))
      got = static_cast<int>(size);
    pfs::Close(f);
    return got;
  }
  if (entry.method == 0 || (entry.method == 1 && (flags & 1))) {
    // The caller's buffer holds the unpacked size; a stored stream longer than that is refused.
    if (entry.stored > entry.unpacked) return -1;
    pfs::File* f = ArchiveFile(im, entry.archive);
    if (!f || pfs::ReadAt(f, entry.offset, buffer, entry.stored) != entry.stored) return -1;
    return static_cast<int>(entry.stored);
  }
  // Packed entries are delivered decoded, block by block.
  int h = Open(path);
  if (h < 0) return -1;
  // Read would answer -2 for an empty entry, so that case is set to 0 here. Open has found the
  // same entry again, because the mutex is held throughout.
  int got = entry.unpacked ? Read(h, buffer, static_cast<int>(entry.unpacked)) : 0;
  Close(h);
  return got == static_cast<int>(entry.unpacked) ? got : -1;
}

// On failure out is empty; true with an empty out means an empty file.
bool FileLibrary::ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  out->clear();
  int size = GetSizeByPath(path);
  if (size < 0) return false;
  out->resize(static_cast<size_t>(size));
  int got = ReadWholeFile(path, out->data(), 0);
  if (got != size) {
    out->clear();
    return false;
  }
  return true;
}

bool FileLibrary::MatchWildcard(const char* pattern, const char* name) {
  // '*' is the only special character here; the disk side also knows '?'.
  return pattern && name && pfs::MatchPattern(pattern, name, false);
}

// Splits at the last backslash; dir is empty for a file in the root. Both buffers need 260 bytes.
// An empty or overlong path, or one that ends in a backslash, gives false.
bool FileLibrary::SplitPath(const char* path, char* dir, char* name) {
  if (!path) return false;
  if (*path == '\\') ++path;
  size_t len = std::strlen(path);
  if (len == 0 || len >= kMaxPath || path[len - 1] == '\\') return false;
  const char* slash = std::strrchr(path, '\\');
  if (!slash) {
    std::memcpy(name, path, len + 1);
    dir[0] = 0;
    return true;
  }
  std::strcpy(name, slash + 1);
  size_t out = 0;
  for (const char* p = path; p < slash;) {
    // A \.. removes the last part of dir: a\b\..\c gives dir a and name c. In a\..\b\c the a
    // disappears, and the backslash before b is dropped because dir is empty.
    if (p[0] == '\\' && p + 2 < slash && p[1] == '.' && p[2] == '.') {
      while (out > 0 && dir[out - 1] != '\\') --out;
      if (out > 0) --out;
      p += 3;
      continue;
    }
    if (!(*p == '\\' && out == 0)) dir[out++] = *p;
    ++p;
  }
  dir[out] = 0;
  return true;
}

const char* FileLibrary::FindName(const FileFindState* state) { return state ? state->name.c_str() : ""; }

// Needed when a caller stops early; a search that runs out calls it itself. The state becomes
// null, so closing again does nothing and the next Find call begins a new search.
void FileLibrary::FindClose(FileFindState** state) {
  if (!state) return;
  delete *state;
  *state = nullptr;
}

namespace {
// The search state of the first call of a search; later calls continue it.
FileFindState* BeginFind(const char* directory, const char* pattern, FileFindState** state) {
  // Directory and pattern are read only when *state is null, which marks the first call; later
  // calls use the stored ones. Null arguments stand for the root and for "*".
  if (!*state) {
    *state = new FileFindState;
    (*state)->directory = directory ? directory : "";
    (*state)->pattern = pattern ? pattern : "*";
  }
  return *state;
}
}  // namespace

// One match per call. Archived entries come first, then disk names the archives do not have:
// entries a.txt and b.txt with b.txt and c.txt on disk give a.txt, b.txt, c.txt. next is an index
// into the sorted entries, so it keeps its meaning only while no mount happens between calls.
bool FileLibrary::FindFiles(const char* directory, const char* pattern, FileFindState** state) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  if (!state) return false;
  Impl* im = impl_;
  FileFindState* st = BeginFind(directory, pattern, state);
  Impl::Dir* d = FindDir(im, st->directory.c_str());
  if (!st->diskPhase) {
    if (d) {
      while (st->next < d->entries.size()) {
        const Impl::Entry& e = d->entries[st->next++];
        if (MatchWildcard(st->pattern.c_str(), e.name.c_str())) {
          st->name = e.name;
          return true;
        }
      }
    }
    st->diskPhase = true;
    st->diskNames = pfs::Enumerate(JoinGamePath(st->directory, st->pattern).c_str(), false);
  }
  while (st->diskNext < st->diskNames.size()) {
    const std::string& n = st->diskNames[st->diskNext++];
    if (d && FindEntry(d, n.c_str())) continue;
    st->name = n;
    return true;
  }
  FindClose(state);
  return false;
}

bool FileLibrary::FindDirs(const char* directory, const char* pattern, FileFindState** state) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  if (!state) return false;
  Impl* im = impl_;
  FileFindState* st = BeginFind(directory, pattern, state);
  const std::string& base = st->directory;
  if (!st->diskPhase) {
    while (st->next < im->dirs.size()) {
      const std::string& n = im->dirs[st->next++].name;
      // The root's subdirectories are the names without any '\'.
      const char* last;
      if (base.empty()) {
        if (n.empty()) continue;
        last = n.c_str();
      } else {
        // For base data, data\maps yields maps. database fails the backslash test, and
        // data\maps\old is dropped below because maps\old still holds a backslash. Only
        // directories with a record of their own are found, so a parent is not derived from a
        // deeper name.
        if (n.size() <= base.size() + 1 || n[base.size()] != '\\' || !EqualNoCaseN(n.c_str(), base.c_str(), base.size()))
          continue;
        last = n.c_str() + base.size() + 1;
      }
      if (std::strchr(last, '\\') || !MatchWildcard(st->pattern.c_str(), last)) continue;
      st->name = last;
      return true;
    }
    st->diskPhase = true;
    st->diskNames = pfs::Enumerate(JoinGamePath(base, st->pattern).c_str(), true);
  }
  while (st->diskNext < st->diskNames.size()) {
    const std::string& n = st->diskNames[st->diskNext++];
    // Names that have a record were handled in the archive phase.
    if (FindDir(im, JoinGamePath(base, n).c_str())) continue;
    st->name = n;
    return true;
  }
  FindClose(state);
  return false;
}

// Overridden entries are included, with kOverridden as their archive.
std::vector<FileLibrary::EntryInfo> FileLibrary::ListEntries() const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  std::vector<EntryInfo> out;
  for (const Impl::Dir& d : impl_->dirs)
    for (const Impl::Entry& e : d.entries)
      out.push_back(EntryInfo{JoinGamePath(d.name, e.name), e.data.method, e.data.stored, e.data.unpacked, e.data.archive});
  return out;
}

// Negative starts are raised to 0, since bit 31 is reserved for loose files. Open skips numbers
// still in use.
void FileLibrary::SetNextHandle(int next) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  impl_->nextHandle = next < 0 ? 0 : next;
}

// Built on the first call and shared from then on; its 4 slots keep up to four archives open
// between reads.
FileLibrary& theFileLibrary() {
  static FileLibrary library(4);
  return library;
}
