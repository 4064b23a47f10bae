#pragma once
// Microsoft cabinets read with libmspack through an mspack_system of ours: the cabinet is a range
// of bytes inside a bigger file (the installer carries it behind its program), and every read and
// seek is checked against that range. Files are extracted one by one, in cabinet order, into an
// Output that the caller supplies (a file being installed, a memory sink).
#include <cstdint>
#include <string>
#include <vector>

namespace pcab {

// Where the bytes of an extracted file go. Write returns the count written, or -1 to stop (the
// extraction then fails and the caller abandons the file).
class Output {
 public:
  virtual ~Output() = default;
  virtual int Write(const void* data, int count) = 0;
};

struct FileEntry {
  std::string name;
  uint32_t size = 0;
  uint16_t dosDate = 0;
  uint16_t dosTime = 0;
  uint16_t attributes = 0;
  int folder = 0;  // index in the cabinet's folder list
};

// Where the layer's lines go (a refused cabinet, a failed extraction); stderr when none is set.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

class Cabinet {
 public:
  Cabinet();
  ~Cabinet();
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;

  // False when libmspack's decompressor cannot be made.
  bool Valid() const { return decomp_ != nullptr; }

  // Opens the cabinet held by path's bytes [begin, end) and reads its file list. False (and a log
  // line) when the file cannot be opened, the range lies outside it or the bytes are no cabinet.
  bool Open(const std::string& path, uint64_t begin, uint64_t end);
  void Close();
  bool IsOpen() const { return cab_ != nullptr; }

  const std::vector<FileEntry>& Files() const { return files_; }
  int FolderCount() const { return folderCount_; }

  // Extracts files_[index] into out. False when the cabinet's data is damaged, a read left the
  // cabinet's bytes or the output stopped; lastError() then tells libmspack's code.
  bool Extract(size_t index, Output* out);
  int LastError() const { return lastError_; }

  // The reads that were refused because they would have left the cabinet's bytes (fuzzing checks
  // that none ever gets through; this counts the attempts).
  uint64_t RefusedReads() const;

 // The mspack_system of one cabinet with its bounds and current output (opaque to callers).
  struct System;

 private:
  System* sys_ = nullptr;
  void* decomp_ = nullptr;
  void* cab_ = nullptr;
  std::vector<FileEntry> files_;
  std::vector<void*> fileRecords_;
  int folderCount_ = 0;
  int lastError_ = 0;
};

// DOS date and time of a cabinet entry from libmspack's broken-down fields.
uint16_t DosDate(int year, int month, int day);
uint16_t DosTime(int hour, int minute, int second);

}  // namespace pcab
