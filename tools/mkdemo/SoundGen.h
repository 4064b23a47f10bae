#pragma once
// The sounds the demo data names, made here: effects, voices, footsteps and ambience as WAV files
// under data\sounds in every format the game plays, and the music tracks of data\music.
#include <cstdint>
#include <string>
#include <vector>

#include "WavWriter.h"

// The number of files written, -1 on failure.
int GenerateSounds();

// What a generated sound is like; the name varies pitch and timing, so no two files are alike.
enum class SoundKind { kClick, kChime, kFanfare, kBuzz, kShot, kExplosion, kVoice, kStep, kEngine, kWind, kBird, kSurf, kMurmur };

struct SoundStyle {
  SoundKind kind;
  int rate = 22050;
  int channels = 1;
  mkdemo::WavFormat format = mkdemo::WavFormat::kPcm16;
  int ground = 0;  // footsteps: grass, mud, road, sand, snow
  float gain = 1.0f;  // a soft bed under the rest (the isle atmospheres)
};

// The bytes of one generated WAV file.
std::vector<uint8_t> DemoSound(const SoundStyle& style, const std::string& name);

// Writes it into the game path (parents made); false after telling why on stderr.
bool WriteDemoSound(const char* path, const SoundStyle& style);
