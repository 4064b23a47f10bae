#pragma once
// The microphone: SDL2 capture of 16-bit mono at a given rate, cut into blocks of a fixed size for
// the input callback, which runs on the capture thread. Opened paused; SetActive switches it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace paudio {

// What tests put in place of the capture device.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // False (with a reason) makes opening the input fail.
  virtual bool Open(int rate, std::string* error) = 0;
  // Fills up to frames samples; the count delivered.
  virtual int Read(int16_t* out, int frames) = 0;
};
// Null restores the device.
void SetCaptureSourceForTests(CaptureSource* source);

class AudioCapture {
 public:
  using Callback = void (*)(const void* data, int bytes, void* user);
  AudioCapture() = default;
  ~AudioCapture() { Close(); }
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  bool Open(int rate, int blockBytes, Callback callback, void* user, std::string* error);
  // Switched off, no delivery runs any more once it returns (a device's callback included).
  void SetActive(bool on);
  void Close();
  bool IsOpen() const { return device_ != 0 || source_ != nullptr; }

  // The capture thread's data: the full blocks go to the callback.
  void Deliver(const uint8_t* data, size_t bytes);

 private:
  uint32_t device_ = 0;
  CaptureSource* source_ = nullptr;
  int rate_ = 0;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
  std::vector<uint8_t> block_;
  size_t fill_ = 0;
  std::atomic<bool> active_{false};
  std::atomic<bool> run_{false};
  // Held by the test source's thread while it delivers.
  std::mutex delivering_;
  std::thread sourceThread_;
};

}  // namespace paudio
