#pragma once
// The cutscene video library: a clip in any container and codec FFmpeg recognises by its content,
// read through a reader of our own, decoded frame by frame, timed against a clock, and copied into
// locked surface memory in the surface's pixel format; its sound goes to a sink (a queued voice of
// the game's mixer, or an SDL device of its own). No FFmpeg or SDL type shows here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace paudio { class Mixer; }

namespace pvideo {

// The bytes of a clip, with seeking.
class ClipReader {
 public:
  virtual ~ClipReader() = default;
  // Bytes read; 0 at the end, -1 on an error.
  virtual int Read(uint8_t* buffer, int count) = 0;
  // whence 0 from the start, 1 from here, 2 from the end; the new position or -1.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
  // The size in bytes, -1 when unknown.
  virtual int64_t Size() = 0;
};
// Over bytes the caller keeps alive while the clip is open.
std::unique_ptr<ClipReader> MemoryReader(const uint8_t* data, size_t size);
// A host file; null when it cannot be opened.
std::unique_ptr<ClipReader> HostFileReader(const std::string& path);

// The pixel formats a frame can be copied in: the surface types.
enum class SurfaceType { kX8R8G8B8, kR5G6B5 };
// The surface type of a pixel format (bit count and colour masks); false when there is none.
bool SurfaceTypeOf(uint32_t bitCount, uint32_t rMask, uint32_t gMask, uint32_t bMask, SurfaceType* out);
int BytesPerPixel(SurfaceType type);

// Where a clip's sound goes: interleaved 16-bit stereo at the sink's rate.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual int Rate() const = 0;
  virtual void Queue(const int16_t* frames, int count) = 0;
  // Hands what waits to the output; called often (every game frame).
  virtual void Pump() = 0;
};
// A queued-buffer voice of the mixer; null when no voice is free.
std::unique_ptr<SoundSink> MixerSink(paudio::Mixer* mixer);
// An SDL audio device of its own; null (with the reason) when it cannot be opened.
std::unique_ptr<SoundSink> DeviceSink(std::string* error);

class VideoClip {
 public:
  static constexpr int kMaxSide = 4096;

  // Null with the reason when the bytes are not a clip with a decodable video stream, or its
  // sizes or frame rate are out of bounds (checked before any frame buffer is made). The clip's
  // sound goes to the sink (null: silent).
  static std::unique_ptr<VideoClip> Open(std::unique_ptr<ClipReader> reader, std::unique_ptr<SoundSink> sound,
                                         std::string* error);
  ~VideoClip();
  VideoClip(const VideoClip&) = delete;
  VideoClip& operator=(const VideoClip&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  double FrameRate() const { return frameRate_; }
  // 1 for the first frame; 0 once NextFrame went past the last one.
  int FrameNumber() const { return frameNumber_; }
  bool HasSound() const;

  // True while the current frame is not due yet; the first frame is due at once. Feeds the sound.
  bool Wait();
  // Makes the current frame ready to copy; false when there is none.
  bool DoFrame();
  // The current frame at (x, y) in a buffer of destWidth x destHeight pixels with that pitch,
  // converted to the type; what falls outside the buffer is left out.
  void CopyToBuffer(void* dest, int pitch, int destWidth, int destHeight, int x, int y, SurfaceType type);
  // On to the next frame, decoding it; past the last one the number becomes 0.
  void NextFrame();

  // The clock in seconds that frames are timed against; null returns to the system tick.
  static void SetClockForTests(double (*clock)());

  struct Impl;

 private:
  VideoClip();
  bool DecodeNext();
  std::unique_ptr<Impl> impl_;
  int width_ = 0, height_ = 0;
  double frameRate_ = 0;
  int frameNumber_ = 0;
  double start_ = -1;
};

// Where the layer's lines go (a clip that cannot be opened, FFmpeg's own errors); stderr when none
// is set.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

// Test and demo clips: frames of width x height drawn by a callback (RGB rows, top-down), MPEG-4
// video in an AVI container, with 16-bit PCM sound from a second callback when audioRate > 0.
struct ClipSpec {
  int width = 320, height = 240;
  int framesPerSecond = 15;
  int frames = 15;
  int audioRate = 0;
  void (*drawFrame)(int frame, int width, int height, uint8_t* rgb, void* user) = nullptr;
  // count mono samples from sample index first.
  void (*makeSound)(int64_t first, int count, int rate, int16_t* out, void* user) = nullptr;
  void* user = nullptr;
};
bool EncodeClip(const ClipSpec& spec, std::vector<uint8_t>* out, std::string* error);

}  // namespace pvideo
