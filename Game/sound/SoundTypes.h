#pragma once
// The records that pass between the game, the sound manager and the sound library wrapper.
#include <cstdint>

// A PCM or IMA ADPCM wave format as WAV files store it (WAVEFORMATEX).
struct WaveFormat {
  uint16_t formatTag = 1;  // 1 PCM, 0x11 IMA ADPCM
  uint16_t channels = 2;
  uint32_t samplesPerSec = 22050;
  uint32_t avgBytesPerSec = 22050 * 4;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
};

// What start-up asks of the sound output: the device's format and the "NumberOfChannels" value.
struct SoundRequest {
  int kind = 3;
  WaveFormat format;
  int channels = 8;
};

// The parameters of a sample; only the members whose mask bit is set apply.
struct SoundParams {
  enum Mask : uint32_t { kVolume = 1, kPan = 2, kRate = 4, kFilter = 8 };
  int volume = 0;        // 0..127
  int pan = 64;          // 0 left, 64 centre, 127 right
  int rate = 0;          // samples per second
  int filterPreset = 0;  // index of the filter preset table
  uint32_t mask = 0;
};

// The placement of a positional sound in sound space (world x and z shifted by half the world
// size): source, listener and the camera's horizontal unit direction.
struct SoundPosition {
  enum Flags : uint32_t { kWorldSound = 1, kNoPan = 2 };
  float sourceX = 0, sourceZ = 0, listenerX = 0, listenerZ = 0, forwardX = 0, forwardZ = 0;
  uint32_t flags = 0;  // kWorldSound: environment volume, briefing damping and camera height apply
};
