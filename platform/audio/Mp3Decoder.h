#pragma once
// MPEG audio decoded with mpg123 into interleaved 16-bit stereo, from any byte source: a file of
// the game's file library for music streams, a file image in memory for named sample files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct mpg123_handle_struct mpg123_handle;

namespace paudio {

// Where the coded bytes come from. Read: bytes delivered, 0 at the end, -1 on error. Seek: the
// new position (whence 0 set, 1 current, 2 end), -1 on error.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual long Read(void* buffer, size_t count) = 0;
  virtual long Seek(long offset, int whence) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  long Read(void* buffer, size_t count) override;
  long Seek(long offset, int whence) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Mp3Decoder {
 public:
  Mp3Decoder() = default;
  ~Mp3Decoder();
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  // Takes the source, finds the first frame and counts the frames for the length. False (and the
  // reason) when no MPEG audio is found.
  bool Open(std::unique_ptr<ByteSource> source, std::string* error);
  int Rate() const { return rate_; }
  // The whole length in frames (at Rate()), 0 when unknown.
  int64_t LengthFrames() const { return lengthFrames_; }
  // Up to maxFrames stereo frames; 0 at the end (or after an error that ends the stream).
  int Read(int16_t* out, int maxFrames);
  // Back to the first frame; false when the source cannot seek.
  bool Rewind();

  // A whole file image decoded at once, at most maxFrames long; false when it holds no audio.
  static bool DecodeImage(const uint8_t* data, size_t size, int64_t maxFrames, std::vector<int16_t>* out,
                          int* rate, std::string* error);

 private:
  mpg123_handle* mh_ = nullptr;
  std::unique_ptr<ByteSource> source_;
  int rate_ = 0;
  int channels_ = 2;
  int64_t lengthFrames_ = 0;
  bool ended_ = false;
  std::vector<int16_t> mono_;
};

}  // namespace paudio
