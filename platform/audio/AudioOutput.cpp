#include "platform/audio/AudioOutput.h"

#include <SDL2/SDL.h>

#include "platform/audio/Mixer.h"
#include "platform/audio/SdlAudioDevice.h"

namespace paudio {

namespace {

void Feed(void* user, Uint8* stream, int len) {
  static_cast<Mixer*>(user)->Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

}  // namespace

bool AudioOutput::Open(const std::string& device, int rate, Mixer* mixer, std::string* error) {
  Close();
  SDL_AudioSpec want{};
  want.freq = rate;
  want.channels = 2;
  want.samples = rate > 22050 ? 2048 : 1024;
  want.callback = Feed;
  want.userdata = mixer;
  SDL_AudioSpec have{};
  // No changes allowed: the device takes the mixer's format and SDL converts where it must.
  device_ = OpenS16Device(device.empty() ? nullptr : device.c_str(), false, want, &have, error);
  if (device_ == 0) return false;
  deviceRate_ = have.freq;
  mixer_ = mixer;
  mixer_->StartDecoder();
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOutput::Close() {
  if (device_ == 0) return;
  // Closing waits for the audio thread, so the mixer is not read after this.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (mixer_) mixer_->StopDecoder();
  mixer_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string AudioOutput::DriverName() const {
  const char* d = SDL_GetCurrentAudioDriver();
  return d ? d : "";
}

}  // namespace paudio
