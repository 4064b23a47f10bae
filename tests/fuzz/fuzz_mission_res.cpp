// Mission resource files: the first byte picks the reader (res, sounds, briefing.def, mission.def,
// game_data.def, event_flags.def, a snd_cache file); the rest is the file. The briefing also
// plays its steps.
#include <memory>

#include "FuzzSupport.h"
#include "core/PlayerTable.h"
#include "render/MapEnvironment.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionRes.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramDir();
  thePlayerTable().Create();
  static std::unique_ptr<Grid> grid = std::make_unique<Grid>("m", "m", "default");
  theGrid = grid.get();
  grid->ensure_cluster(0x12, 0x34);
  // Sound on a mixer without a device: registration is refused while sound is off.
  SoundLib::Testing().renderOnDemand = true;
  SoundLib::Testing().manualTimers = true;
  theSoundManager().Init(nullptr, 0, SoundRequest(), 0);
  theSoundManager().SetChannelSplit(4, 4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kFiles[] = {"res", "sounds", "briefing.def", "mission.def", "game_data.def",
                                       "event_flags.def", "snd_cache/snd1234"};
  fuzz::Input in{data, size};
  const int which = in.Byte() % 7;
  fuzz::WriteFile(std::string("m/") + kFiles[which], in.data, in.size);
  theGameStateStruct() = GameStateStruct();
  theGameStateStruct().CreateKeyTable(5);
  SoundManager& sm = theSoundManager();
  sm.ClearEnvSources();
  sm.ClearRandomSounds();
  sm.ClearAtmospheres();
  sm.EnableEnvSources();
  sm.EnableRandomSounds();
  switch (which) {
    case 0: LoadMissionRes("m", "m", nullptr, 0.1f); break;
    case 1: {
      // What the file registered is sorted, chosen and heard from inside the cluster.
      LoadMissionSounds("m");
      sm.LoadOceanSound();
      sm.SortRandomSounds();
      sm.SelectAmbience(1);
      const float x = 0x12 * 512.0f + 100.0f, z = 0x34 * 512.0f + 100.0f;
      sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
      int sample = -1;
      sm.FindRandomSound(x, z, &sample);
      break;
    }
    case 2:
      // The steps also play: slot numbers, anchors, texts and camera values come from the file.
      LoadBriefing("m");
      BriefingPlayer::Start();
      for (int i = 0; i < 6; ++i) BriefingPlayer::Update(0.5f * float(i));
      BriefingPlayer::Stop();
      break;
    case 3: LoadMissionDefFile("m"); break;
    case 4: LoadEngineAndGameData("m"); break;
    case 5: LoadEventsFlags("m"); break;
    default: {
      const char* names[4] = {"surf", nullptr, nullptr, nullptr};
      sm.AddEnvSource(names, 1, 1, 0, 1, 2, false);
      LoadSoundCacheFile("m\\snd_cache\\snd1234", "snd1234");
      break;
    }
  }
  return 0;
}
