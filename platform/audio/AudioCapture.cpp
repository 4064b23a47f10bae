/*
 * Records mono 16-bit sound from an SDL device or a substitute source and hands it on in blocks of
 * a fixed size. Both routes end in Deliver, which runs on the device's or the source's thread, so
 * the callback does too. Open sets everything up, SetActive starts and stops the flow, and Close
 * ends it.
 */
#include "platform/audio/AudioCapture.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/audio/SdlAudioDevice.h"

namespace paudio {

namespace {

CaptureSource*& TestSource() {
  static CaptureSource* s = nullptr;
  return s;
}

void FromDevice(void* user, Uint8* stream, int len) {
  if (len > 0) static_cast<AudioCapture*>(user)->Deliver(stream, static_cast<size_t>(len));
}

}  // namespace

void SetCaptureSourceForTests(CaptureSource* source) { TestSource() = source; }

bool AudioCapture::Open(int rate, int blockBytes, Callback callback, void* user, std::string* error) {
  // An earlier thread or device must be gone before the members it uses are replaced.
  Close();
  if (rate <= 0 || blockBytes <= 0 || !callback) {
    if (error) *error = "bad capture parameters";
    return false;
  }
  rate_ = rate;
  callback_ = callback;
  user_ = user;
  block_.assign(static_cast<size_t>(blockBytes), 0);
  fill_ = 0;
  active_ = false;
  if (CaptureSource* s = TestSource()) {
    if (!s->Open(rate, error)) return false;
    source_ = s;
    run_ = true;
    // The source is read in 20 ms steps, as a device would deliver it.
    sourceThread_ = std::thread([this] {
      // One 20 ms step of samples: a rate of 22050 gives 441.
      std::vector<int16_t> buf(static_cast<size_t>(rate_ / 50 > 0 ? rate_ / 50 : 1));
      auto next = std::chrono::steady_clock::now();
      while (run_) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        // Held through the callback, so SetActive called from inside it would deadlock on this
        // route.
        std::lock_guard<std::mutex> lock(delivering_);
        if (!active_) continue;
        const int n = source_->Read(buf.data(), static_cast<int>(buf.size()));
        if (n > 0) Deliver(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(n) * 2);
      }
    });
    return true;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.channels = 1;
  want.samples = 256;
  want.callback = FromDevice;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = OpenS16Device(nullptr, true, want, &have, error);
  return device_ != 0;
}

void AudioCapture::SetActive(bool on) {
  {
    // A delivery under way ends first, as SDL's pause waits for the device's callback.
    std::lock_guard<std::mutex> lock(delivering_);
    active_ = on;
  }
  if (device_) SDL_PauseAudioDevice(device_, on ? 0 : 1);
}

void AudioCapture::Deliver(const uint8_t* data, size_t bytes) {
  while (bytes > 0) {
    // With 640-byte blocks and 500 bytes waiting, a delivery of 400 completes one block with 140
    // and leaves 260 for the next call.
    const size_t n = std::min(bytes, block_.size() - fill_);
    std::memcpy(block_.data() + fill_, data, n);
    fill_ += n;
    data += n;
    bytes -= n;
    if (fill_ == block_.size()) {
      callback_(block_.data(), static_cast<int>(block_.size()), user_);
      fill_ = 0;
    }
  }
}

void AudioCapture::Close() {
  if (sourceThread_.joinable()) {
    // Cleared before the join, or the loop would never end.
    run_ = false;
    sourceThread_.join();
  }
  source_ = nullptr;
  if (device_) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  active_ = false;
}

}  // namespace paudio
