#pragma once
// Inner state of FileLibrary, shared by the reader and the builder.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/FileLibrary.h"
#include "services/LzssCodec.h"

namespace pfs { struct File; }

struct FileLibrary::Impl {
  static constexpr int16_t kOverridden = -4;
  // Every reading operation holds it: the music streams read from the sound library's threads.
  std::recursive_mutex mutex;
  std::string mountError;

  struct EntryData {
    uint16_t method = 0;
    uint32_t offset = 0;
    uint32_t stored = 0;
    uint32_t unpacked = 0;
    int16_t archive = 0;
  };
  struct Entry {
    std::string name;
    EntryData data;
  };
  struct Dir {
    std::string name;  // "" for the root
    bool sorted = true;
    std::vector<Entry> entries;
  };
  struct Archive {
    std::string hostPath;
    pfs::File* file = nullptr;
  };
  struct OpenFile {
    int handle = -1;
    uint32_t position = 0;
    int blockSize = 0;  // 0: no block buffer
    int64_t heldBlock = -1;
    std::unique_ptr<uint8_t[]> buffer;
    EntryData entry;
  };

  // Builder lists.
  struct Root {
    std::string dir;
    std::string pattern;
    std::string prefix;
    int flags = 0;
  };
  struct FoundFile {
    std::string name;
    std::string sourcePath;  // host path
    int dirIndex = -1;
    int method = 0;
    int64_t size = 0;
    std::string description;  // of its directory, for messages
  };

  std::vector<Archive> archives;
  std::vector<int> slots;  // archive numbers in most-recently-used order; -1 free
  int freeSlots = 0;
  std::vector<Dir> dirs;
  bool dirsSorted = true;
  std::unordered_map<int, std::unique_ptr<OpenFile>> openFiles;
  int nextHandle = 0;
  std::vector<pfs::File*> diskFiles;  // disk handle = index | bit 31
  bool looseWins = true;
  LzssCodec codec;
  std::vector<uint8_t> scratch;  // compressed bytes of the block being decoded

  std::vector<Root> roots;
  std::vector<std::string> foundDirs;  // index = directory index
  std::vector<FoundFile> foundFiles;
};
