#pragma once
// Inside the audio layer only: opening an SDL device of 16-bit samples for output or capture.
#include <SDL2/SDL.h>

#include <string>

namespace paudio {

// Starts the audio subsystem and opens the device (null name: the default one) with the format
// asked; have gets what SDL granted. 0, with the error and the subsystem released, when either
// fails.
inline SDL_AudioDeviceID OpenS16Device(const char* name, bool capture, SDL_AudioSpec want, SDL_AudioSpec* have,
                                       std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return 0;
  }
  want.format = AUDIO_S16SYS;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, have, 0);
  if (device == 0) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return device;
}

}  // namespace paudio
