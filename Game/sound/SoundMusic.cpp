// The music of the sound manager: one stream at a time from "data\music", faded in and out by a
// state machine that the sound library's timer thread runs every 100 ms, with random tracks after
// pauses and the duck of briefings. One lock guards the music fields and every stream call, since
// the game thread and the timer thread both use them.
#include <chrono>
#include <string>

#include "core/GameState.h"
#include "core/CallTrace.h"
#include "net/GameServer.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"
#include "sound/VoiceChat.h"

const float kMusicDuckRate = (1.0f - 0.04f) / 4.0f;

namespace {

int Trunc(float v) { return static_cast<int>(v); }
int Limit(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

}  // namespace

void SoundTimerCallback(uint32_t) {
  GameServer& server = theGameServer();
  if (server.NetworkGameActive && theGameState == GS_InGame) VoiceChat::UpdateFromTimer();
  theSoundManager().OnTimer();
}

float SoundManager::MusicNow() const {
  if (musicClock_) return musicClock_();
  // Seconds since the program started (plus one, so that the first tick is never 0): a float of
  // the machine's uptime would lose the tenths after some days.
  static const auto start = std::chrono::steady_clock::now();
  return 1.0f + std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

int SoundManager::MusicRand() { return korv::rand_from(musicRandState_); }

void SoundManager::SetMusicStreamVolume(int percent) {
  if (!stream_) return;
  theSoundLib().SetStreamVolume(stream_, percent);
  streamVolume_ = percent;
}

void SoundManager::CloseMusicStream() {
  if (!stream_) return;
  theSoundLib().CloseStream(stream_);
  stream_ = 0;
  streamVolume_ = -1;
}

void SoundManager::OnTimer() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  if (Off()) return;
  const float now = MusicNow();
  const float delta = lastTick_ > 0.0f ? now - lastTick_ : 0.0f;
  lastTick_ = now;
  const bool ducking = duckActive_;
  UpdateMusicDuckLocked(delta);
  if (trackLeft_ > 0.0f) trackLeft_ -= delta;
  if (musicState_ == 4) {
    if (stream_) {
      const float e = now - fadeStart_;
      if (e > fadeDuration_)
        CloseMusicStream();
      else
        SetMusicStreamVolume(Limit(musicVolume_ - Trunc(e * static_cast<float>(musicVolume_) / fadeDuration_), musicVolume_));
    } else if (pauseLeft_ <= 0.0f) {
      PlayRandomMusicLocked();
    }
    pauseLeft_ -= delta;
  }
  if (!stream_) return;
  switch (musicState_) {
    case 0: {
      const float e = now - fadeStart_;
      if (e > fadeDuration_) {
        CloseMusicStream();
        musicState_ = 5;
        break;
      }
      int v = Limit(musicVolume_ - Trunc(e * static_cast<float>(musicVolume_) / fadeDuration_), musicVolume_);
      if (duckActive_) v = Trunc(static_cast<float>(v) * duckLevel_);
      SetMusicStreamVolume(v);
      break;
    }
    case 1: {
      const float e = now - fadeStart_;
      int v;
      if (e > fadeDuration_) {
        v = musicVolume_;
        musicState_ = 2;
      } else {
        v = Limit(Trunc(e * static_cast<float>(musicVolume_) / fadeDuration_), musicVolume_);
        if (duckActive_) v = Trunc(static_cast<float>(v) * duckLevel_);
      }
      SetMusicStreamVolume(v);
      break;
    }
    case 2:
      if (!musicLoop_ && trackLeft_ <= 0.0f) {
        musicState_ = 4;
        fadeStart_ = now;
        fadeDuration_ = 4.0f;
        pauseLeft_ = static_cast<float>(MusicRand() % 44 + 22);
      }
      // The tick that ends a duck sets the full volume too; without it the music would stay at
      // the last raised step.
      if (duckActive_ || ducking) SetMusicStreamVolume(Trunc(static_cast<float>(musicVolume_) * duckLevel_));
      break;
    default:
      break;
  }
}

void SoundManager::PlayMusic(const char* name, float fadeInSeconds, bool loop) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  PlayMusicLocked(name, fadeInSeconds, loop);
}

void SoundManager::PlayMusicLocked(const char* name, float fadeInSeconds, bool loop) {
  musicState_ = 5;
  if (Off() || !name) return;
  CloseMusicStream();
  SoundLib& lib = theSoundLib();
  stream_ = lib.OpenStream((std::string("data\\music\\") + name).c_str());
  if (!stream_) return;
  const float now = MusicNow();
  musicLoop_ = loop;
  trackLeft_ = lib.GetStreamLength(stream_) - 4.0f;
  lastTick_ = now;
  if (fadeInSeconds > 0.0f) {
    musicState_ = 1;
    fadeDuration_ = fadeInSeconds;
    fadeStart_ = now;
    // Silent before it starts, so that the fade begins from nothing.
    SetMusicStreamVolume(0);
  } else {
    // The library's own stream volume holds until the volume or a duck sets one.
    musicState_ = 2;
  }
  lib.StartStream(stream_, loop ? 0 : 1);
}

void SoundManager::PlayRandomMusic() {
  CallTrace("SoundManager::PlayRandomMusic");
  std::lock_guard<std::mutex> lock(musicMutex_);
  PlayRandomMusicLocked();
}

void SoundManager::PlayRandomMusicLocked() {
  if (Off()) return;
  const int n = musicList_.GetCount();
  if (n == 0) return;
  int i = MusicRand() % n;
  if (i == lastRandomTrack_ && n > 1) i = (i + 1) % n;
  lastRandomTrack_ = i;
  PlayMusicLocked(musicList_.Get(i), 4.0f, false);
}

void SoundManager::ScanMusic() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  if (Off()) return;
  musicList_.Clear();
  FileFindState* state = nullptr;
  while (theFileLibrary().FindFiles("data\\music", "music*", &state)) musicList_.Add(FileLibrary::FindName(state));
  lastRandomTrack_ = -1;
}

void SoundManager::FadeOutMusic(float seconds) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  if (!stream_) return;
  if (seconds > 0.0f) {
    musicState_ = 0;
    fadeDuration_ = seconds;
    fadeStart_ = MusicNow();
  } else {
    CloseMusicStream();
    musicState_ = 5;
  }
}

void SoundManager::SetMusicVolume(int percent) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  musicVolume_ = Limit(percent, 100);
  SetMusicStreamVolume(musicVolume_);
}

float SoundManager::GetMusicLength() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return stream_ ? theSoundLib().GetStreamLength(stream_) : 0.0f;
}

void SoundManager::DuckMusic(bool down) {
  CallTrace("SoundManager::DuckMusic %d", down ? 1 : 0);
  std::lock_guard<std::mutex> lock(musicMutex_);
  if (Off()) return;
  duckActive_ = true;
  duckDown_ = down;
}

void SoundManager::UpdateMusicDuck(float elapsedSeconds) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  UpdateMusicDuckLocked(elapsedSeconds);
}

void SoundManager::UpdateMusicDuckLocked(float elapsedSeconds) {
  if (!duckActive_) return;
  const float step = kMusicDuckRate * elapsedSeconds;
  if (duckDown_) {
    duckLevel_ -= step;
    if (duckLevel_ < 0.04f) duckLevel_ = 0.04f;  // held there while the briefing runs
  } else {
    duckLevel_ += step;
    if (duckLevel_ > 1.0f) {
      duckLevel_ = 1.0f;
      duckActive_ = false;
    }
  }
}

SoundManager::MusicStatus SoundManager::Music() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return MusicStatus{stream_, musicState_, streamVolume_, duckLevel_, duckActive_, trackLeft_, pauseLeft_,
                     lastRandomTrack_};
}
