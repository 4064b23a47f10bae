// The two places a clip's sound can go: a queued-buffer voice of the game's mixer, or (when game
// sound does not run) an SDL audio device of the clip's own.
#include <SDL2/SDL.h>

#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/WavImage.h"
#include "platform/video/VideoClip.h"

namespace pvideo {

namespace {

// What waits goes into whichever of the voice's two buffers is free; a buffer plays out whole
// before the other starts.
class MixerSoundSink : public SoundSink {
 public:
  MixerSoundSink(paudio::Mixer* mixer, paudio::Handle voice) : mixer_(mixer), voice_(voice) {}
  ~MixerSoundSink() override {
    mixer_->StopSample(voice_);
    mixer_->ReleaseSample(voice_);
  }
  int Rate() const override { return mixer_->OutputRate(); }
  void Queue(const int16_t* frames, int count) override {
    if (count <= 0) return;
    // Stop taking sound when nothing plays it out (a clip far longer than it lasts in frames).
    if (waiting_.size() > size_t(Rate()) * 2 * 10) return;
    waiting_.insert(waiting_.end(), frames, frames + size_t(count) * 2);
    Pump();
  }
  void Pump() override {
    if (waiting_.empty()) return;
    const int index = mixer_->SampleBufferReady(voice_);
    if (index < 0) return;
    mixer_->LoadSampleBuffer(voice_, index, waiting_.data(), waiting_.size() * sizeof(int16_t));
    waiting_.clear();
  }

 private:
  paudio::Mixer* mixer_;
  paudio::Handle voice_;
  std::vector<int16_t> waiting_;
};

class DeviceSoundSink : public SoundSink {
 public:
  DeviceSoundSink(SDL_AudioDeviceID device, int rate) : device_(device), rate_(rate) {}
  ~DeviceSoundSink() override {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  int Rate() const override { return rate_; }
  void Queue(const int16_t* frames, int count) override {
    if (count <= 0) return;
    // SDL converts from what was asked; ten seconds queued is plenty.
    if (SDL_GetQueuedAudioSize(device_) > Uint32(rate_) * 4 * 10) return;
    SDL_QueueAudio(device_, frames, Uint32(count) * 4);
  }
  void Pump() override {}

 private:
  SDL_AudioDeviceID device_;
  int rate_;
};

}  // namespace

std::unique_ptr<SoundSink> MixerSink(paudio::Mixer* mixer) {
  if (!mixer) return nullptr;
  const paudio::Handle voice = mixer->AllocateSample();
  if (!voice) return nullptr;
  mixer->InitSample(voice);
  mixer->SetSampleType(voice, paudio::kStereo16, 0);
  mixer->SetSampleRate(voice, mixer->OutputRate());
  mixer->SetSampleVolume(voice, 127);
  mixer->SetSampleLoopCount(voice, 1);
  return std::make_unique<MixerSoundSink>(mixer, voice);
}

std::unique_ptr<SoundSink> DeviceSink(std::string* error) {
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.channels = 2;
  want.samples = 2048;
  want.callback = nullptr;  // queued: the clip pushes its sound
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = paudio::OpenS16Device(nullptr, false, want, &have, error);
  if (!device) return nullptr;
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<DeviceSoundSink>(device, want.freq);
}

}  // namespace pvideo
