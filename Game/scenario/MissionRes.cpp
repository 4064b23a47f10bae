#include "scenario/MissionRes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/AITSettings.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/ObjectTextBlock.h"
#include "platform/fs/Fs.h"
#include "render/MapEnvironment.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/ScenarioEvent.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/LoadingScreen.h"
#include "services/GameConstants.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/StrFormat.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr const char* kGeneratedHeader = "#\n# File generated with fast script technology. Do not edit.\n#\n\n";

enum Keyword {
  kEnvSound = 0, kDayTime, kSunTex, kSkyTex, kCloudTex, kSunColorSunset, kSunColorSunrise, kSunColorDay,
  kSurfaceAmbient, kSurfaceDiffuse, kSunRot, kSunShift, kSunLightDay, kSunLightNight, kSunLightSunrise,
  kSunLightSunset, kObjectAmbientScale, kNightAmbientDelta, kTimes, kNightBlue, kRndSound, kAddIsle, kTileset,
  kFarColor, kCloudLayer, kShadowIntensity, kIsleAtmosphere, kStartResources, kMusic, kGameTime,
  kResourcesCur, kResourcesStats, kWeatherData, kWeatherStartTime, kAllianceTurn, kBriefingCmnd, kAddGoal,
  kTurn, kEventFlags, kEventActcondFlags, kEventStcondFlags, kPlayerControl, kTechLevelLimit,
  kEraseInfrastructure, kEraseUnits, kEraseEhq, kEraseResearch, kEraseAll, kInitGameData, kRefillMines,
  kAddPlayerIcon, kLimitBorder, kMoveIslandUnits, kMultiplayerFlag, kSetTaiFlag, kTaiSetting, kEnableHqSave,
  kSpeedUpTime, kTurnTimeLimit, kMissionName, kUndestroyableEhq, kSetAverageLevel, kSetAverageUpgrade, kMoons,
  kEventCondCount = 67,
};

std::string Join(const char* dir, const char* name) {
  std::string p = dir ? dir : "";
  if (!p.empty() && p.back() != '\\') p += '\\';
  return p + name;
}

// Parameter readers; the grammar has checked the kinds of the fixed parameters.
float Num(const DefItem* c, int i) {
  const DefToken* t = c->Param(i);
  return t ? t->Float() : 0.0f;
}
int Int(const DefItem* c, int i) {
  const DefToken* t = c->Param(i);
  return t ? t->Trunc() : 0;
}
uint32_t Raw(const DefItem* c, int i) {
  const DefToken* t = c->Param(i);
  return t ? t->Int() : 0;
}
const char* Str(const DefItem* c, int i) {
  const DefToken* t = c->Param(i);
  return t ? t->Text() : "";
}
// "-" names none.
const char* Name(const DefItem* c, int i) {
  const char* s = Str(c, i);
  return std::strcmp(s, "-") == 0 ? nullptr : s;
}
bool IEquals(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The player record of a file's index, or null (logged) outside 0-12.
PlayerRecord* FilePlayer(const char* file, const DefItem* c, int index) {
  PlayerRecord* p = index >= 0 && index < PlayerTable::kPlayers ? thePlayerTable().get(index) : nullptr;
  if (!p) LogGeneral("%s: %s: player %d refused\n", file, c->Name(), index);
  return p;
}

void Color(const DefItem* c, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = Num(c, i) / 255.0f;
}

// One parse of a mission resource file; the block of its commands, or null.
const DefBlock* ParseResource(DefFileParser& parser, const std::string& path, int* blockCount) {
  parser.UseMissionResourceGrammar();
  *blockCount = -1;
  if (parser.Load(path.c_str()) != 0 || parser.CheckStructure() != 0) return nullptr;
  *blockCount = parser.GetBlockCount();
  return *blockCount == 1 ? parser.GetBlock(0) : nullptr;
}

// Replaces the file through a temporary one: 0, or -1 (logged) when it cannot be written.
int WriteWhole(const std::string& path, const std::string& text) {
  if (pfs::WriteFileAtomic(path.c_str(), text.data(), text.size())) return 0;
  LogGeneral("Cannot write %s\n", path.c_str());
  return -1;
}

const char* Keyword(DefFileParser& parser, int k) { return parser.GetCommandName(k); }

}  // namespace

bool IsPlainFileName(const char* s) {
  if (!*s || std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) return false;
  for (; *s; ++s) {
    const unsigned char ch = static_cast<unsigned char>(*s);
    if (ch < 0x20 || ch == 0x7F || ch == '\\' || ch == '/' || ch == ':') return false;
  }
  return true;
}

namespace {

// ---- res ----

void ApplyRes(const DefItem* c, const char* dir, bool* sunSet) {
  MapEnvironment& env = theMapEnvironment();
  MissionResState& st = theMissionRes();
  switch (c->KeywordIndex()) {
    case kDayTime:
      env.day_length = Num(c, 0);
      env.day_start = Num(c, 1);
      return;
    case kSunTex: {
      const std::string name = Str(c, 0);
      env.sun_texture = theEngineServices().GetTexture(dir, name.c_str());
      env.sun_m_texture = theEngineServices().GetTexture(dir, (name + "m").c_str());
      *sunSet = true;
      return;
    }
    case kSkyTex: {
      static const char* const kSuffix[6] = {"_top_n", "_top_sr", "_top_d", "_top_ss", "_nsr", "_dss"};
      for (int i = 0; i < 6; ++i)
        env.sky_textures[i] = theEngineServices().GetTexture(dir, (std::string(Str(c, 0)) + kSuffix[i]).c_str());
      return;
    }
    case kSunColorSunset: Color(c, env.sun_color_sunset, 3); return;
    case kSunColorSunrise: Color(c, env.sun_color_sunrise, 3); return;
    case kSunColorDay: Color(c, env.sun_color_day, 3); return;
    case kSurfaceAmbient:
      for (int i = 0; i < 3; ++i) env.surface_ambient[i] = std::fmin(Num(c, i) + 24.0f, 255.0f) / 255.0f;
      return;
    case kSurfaceDiffuse: Color(c, env.surface_diffuse, 3); return;
    case kSunRot: env.sun_rot = Num(c, 0) * kPi / 360.0f; return;
    case kSunShift: env.sun_shift = Num(c, 0) * kPi / 360.0f; return;
    case kSunLightDay: Color(c, env.sun_light_day, 3); return;
    case kSunLightNight: Color(c, env.sun_light_night, 3); return;
    case kSunLightSunrise: Color(c, env.sun_light_sunrise, 3); return;
    case kSunLightSunset: Color(c, env.sun_light_sunset, 3); return;
    case kObjectAmbientScale:
      env.object_ambient_scale[0] = Num(c, 0);
      env.object_ambient_scale[1] = Num(c, 1);
      return;
    case kNightAmbientDelta: env.night_ambient_delta = Num(c, 0); return;
    case kTimes:
      for (int i = 0; i < 4; ++i) env.times[i] = Num(c, i);
      return;
    case kNightBlue: env.night_blue = Num(c, 0) / 255.0f; return;
    case kFarColor: Color(c, &env.far_color[0][0], 12); return;
    case kMoons: {
      float* const fields[11] = {&env.moon_phase_a, &env.moon_speed_a, &env.moon_phase_b, &env.moon_speed_b,
                                 &env.moon_distance, &env.moon_offset_a, &env.moon_offset_b, &env.moon_display[0],
                                 &env.moon_display[1], &env.moon_display[2], &env.moon_display[3]};
      for (int i = 0; i < 11; ++i) *fields[i] = Num(c, i);
      return;
    }
    case kAddIsle:
      if (PlayerRecord* p = FilePlayer("res", c, Int(c, 1))) p->isle_directory = Str(c, 0);
      return;
    case kTileset: st.tileset = Str(c, 0); return;
    case kCloudLayer: {
      if (env.layer_count < 0 || env.layer_count >= MapEnvironment::kMaxLayers) return;
      CloudLayer& l = env.cloud_layers[env.layer_count];
      l.texture = theEngineServices().GetTexture(dir, Str(c, 3));
      l.a = Num(c, 0);
      l.b = Num(c, 1);
      l.c = Num(c, 2);
      l.d = Num(c, 4);
      l.e = Num(c, 5);
      l.height = Num(c, 6);
      // A layer whose fade edges coincide is a placeholder: the next layer takes its place.
      if (std::fabs(l.d - l.e) > 0.01f) ++env.layer_count;
      return;
    }
    case kShadowIntensity: {
      auto byte = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      env.shadow_intensity[0] = byte(Int(c, 0));
      env.shadow_intensity[1] = byte(Int(c, 1));
      env.shadow_fade_shift = Int(c, 2);
      return;
    }
    case kStartResources: {
      // The file's order: energy, aldinium, steel, special steel, water, iron.
      static const int kOrder[RES_COUNT] = {RES_ENERGY, RES_ALDINIUM, RES_STEEL, RES_SPECIAL_STEEL, RES_WATER, RES_IRON};
      PlayerRecord* p = thePlayerTable().get(thePlayerTable().local_player);
      if (!p) return;
      for (int i = 0; i < RES_COUNT && i < c->ParamCount(); ++i) p->resources[kOrder[i]] = Num(c, i);
      return;
    }
    case kMusic: st.music = Str(c, 0); return;
    case kRefillMines:
      if (theMissionLoader().continuation) theRefillMines() = true;
      return;
    default:
      return;
  }
}

}  // namespace

MissionResState& theMissionRes() {
  static MissionResState s;
  return s;
}

bool& theRefillMines() {
  static bool refill = false;
  return refill;
}

void LoadMissionRes(const char* mission_dir, const char* mission_name, std::string* tileset_out,
                    float progress_span) {
  MissionResState& st = theMissionRes();
  MapEnvironment& env = theMapEnvironment();
  st.tileset = "default";
  env.set_defaults();
  theEventManager().Clear();
  SoundManager& sm = theSoundManager();
  sm.EnableEnvSources();
  sm.EnableRandomSounds();
  sm.InitLoopSlots();
  sm.ResetAtmosphereTable();
  st.music.clear();
  theRefillMines() = false;

  bool sunSet = false;
  DefFileParser parser;
  int blocks = 0;
  const DefBlock* block = ParseResource(parser, Join(mission_dir, "res"), &blocks);
  if (!block) {
    LogGeneral("Map %s has invalid res file\n", mission_name ? mission_name : "");
    if (blocks < 0)
      LogGeneral("Parser exited with syntax error: %s\n", parser.GetErrorText());
    else
      LogGeneral("res file has invalid block count: %d\n", blocks);
  } else {
    const int n = block->GetItemCount();
    for (int i = 0; i < n; ++i) {
      const DefItem* c = block->GetItem(i);
      AddLoadingProgress(progress_span / static_cast<float>(n));
      if (c && !c->IsBlock()) ApplyRes(c, mission_dir, &sunSet);
    }
  }
  if (!sunSet) {
    env.sun_texture = theEngineServices().GetTexture(mission_dir, "sun");
    env.sun_m_texture = theEngineServices().GetTexture(mission_dir, "sunm");
  }
  env.times_to_seconds();
  env.sort_layers();
  if (tileset_out) *tileset_out = st.tileset;
}

std::string MissingMissionFiles(const char* mission_dir) {
  DefFileParser parser;
  int blocks = 0;
  const std::string res = Join(mission_dir, "res");
  const DefBlock* block = ParseResource(parser, res, &blocks);
  if (!block) return res;
  FileLibrary& lib = theFileLibrary();
  std::string isles;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* c = block->GetItem(i);
    if (!c || c->IsBlock() || c->KeywordIndex() != kAddIsle) continue;
    FileFindState* state = nullptr;
    if (lib.FindFiles(Str(c, 0), "xcl*", &state)) {
      FileLibrary::FindClose(&state);
      return "";
    }
    isles += isles.empty() ? Str(c, 0) : std::string(", ") + Str(c, 0);
  }
  return isles.empty() ? "an isle in " + res : "the terrain of " + isles;
}

// ---- sounds ----

namespace {

int SoundFlags(const char* f) {
  int flags = 0;
  if (std::strchr(f, 'M')) flags += 2;
  if (std::strchr(f, 'P')) flags += 1;
  return flags;
}

void ApplySound(const DefItem* c) {
  SoundManager& sm = theSoundManager();
  switch (c->KeywordIndex()) {
    case kEnvSound: {
      const int x = Int(c, 0), z = Int(c, 1), r1 = Int(c, 2), r2 = Int(c, 3);
      // The source table keeps positions and radii as 16-bit values.
      if (x < 0 || x > 0xFFFF || z < 0 || z > 0xFFFF || r1 < 0 || r1 > 0xFFFF || r2 < 0 || r2 > 0xFFFF) {
        LogGeneral("Sounds: env_sound at %d %d radius %d %d refused\n", x, z, r1, r2);
        return;
      }
      const char* names[4] = {Name(c, 5), Name(c, 6), Name(c, 7), Name(c, 8)};
      sm.AddEnvSource(names, x, z, SoundFlags(Str(c, 4)), r1, r2, !theGameOptions().soundCache);
      return;
    }
    case kRndSound: {
      const char* names[4] = {Name(c, 3), Name(c, 4), Name(c, 5), Name(c, 6)};
      sm.AddRandomSound(names, Int(c, 0), Int(c, 1), SoundFlags(Str(c, 2)));
      return;
    }
    case kIsleAtmosphere: {
      static const char* const kVariants[SoundManager::kAtmosphereVariants] = {"Sunny", "Cloudy", "BeforeRain",
                                                                               "Rainy", "Snowy"};
      const int isle = std::atoi(Str(c, 0));
      if (isle < 0 || isle >= SoundManager::kAtmosphereIsles) {
        LogGeneral("Sounds: isle_atmosphere of isle %d refused\n", isle);
        return;
      }
      int variant = 0;
      for (int v = 0; v < SoundManager::kAtmosphereVariants; ++v)
        if (IEquals(Str(c, 1), kVariants[v])) variant = v;
      if (c->ParamCount() > 2 && Name(c, 2)) sm.SetAtmosphereLoop(isle, variant, Str(c, 2));
      for (int i = 3; i < c->ParamCount(); ++i) sm.AddAtmosphereSound(isle, variant, Str(c, i));
      return;
    }
    default:
      return;
  }
}

bool HexByte(const char* s, int* out) {
  int v = 0;
  for (int i = 0; i < 2; ++i) {
    const char ch = s[i];
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return false;
    v = v * 16 + d;
  }
  *out = v;
  return true;
}

}  // namespace

void LoadMissionSounds(const char* dir) {
  DefFileParser parser;
  int blocks = 0;
  const std::string path = Join(dir, "sounds");
  const DefBlock* block = ParseResource(parser, path, &blocks);
  if (!block) {
    // A directory without a sounds file is normal; only a broken one is worth a line.
    if (blocks < 0 && theFileLibrary().FileExists(path.c_str()))
      LogGeneral("Sounds: Parser exited with lexical error: %s\n", parser.GetErrorText());
    return;
  }
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* c = block->GetItem(i);
    if (!c || c->IsBlock()) continue;
    DrawLoadingScreen();
    ApplySound(c);
  }
}

int LoadSoundCacheFile(const char* path, const char* name) {
  // "snd" and the cluster's x and y as two hex bytes: "sndXXYY", an extension allowed.
  int cx = 0, cy = 0;
  if (std::strlen(name) < 7 || !HexByte(name + 3, &cx) || !HexByte(name + 5, &cy) ||
      (name[7] != '\0' && name[7] != '.')) {
    LogGeneral("Sound cache: %s refused, the name does not give a cluster\n", path);
    return -1;
  }
  std::vector<uint8_t> data;
  if (!theFileLibrary().ReadWholeFile(path, &data) || data.size() < 2) {
    LogGeneral("Sound cache: %s cannot be read\n", path);
    return -2;
  }
  const size_t n = static_cast<size_t>(data[0] | (data[1] << 8));
  constexpr size_t kRecord = 16, kMap = 1024;
  if (n > static_cast<size_t>(GridCluster::kMaxSoundLists) || data.size() != 2 + n * kRecord + kMap) {
    LogGeneral("Sound cache: %s refused: %zu lists in %zu bytes\n", path, n, data.size());
    return -3;
  }
  std::vector<int16_t> lists(static_cast<size_t>(GridCluster::kMaxSoundLists) * 8, -1);
  const int sources = theSoundManager().GetEnvSourceCount();
  for (size_t i = 0; i < n * 8; ++i) {
    const uint8_t* p = &data[2 + i * 2];
    const int16_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
    if (v < -1 || v >= sources) {
      LogGeneral("Sound cache: %s refused: source %d of %d\n", path, v, sources);
      return -4;
    }
    lists[i] = v;
  }
  const uint8_t* map = &data[2 + n * kRecord];
  for (size_t i = 0; i < kMap; ++i)
    if (map[i] != 255 && map[i] >= n) {
      LogGeneral("Sound cache: %s refused: tile %zu names list %d of %zu\n", path, i, map[i], n);
      return -4;
    }
  GridCluster* cluster = theGrid ? theGrid->get_cluster_at(cx, cy) : nullptr;
  if (!cluster) return 0;  // no such cluster in this mission
  if (!cluster->sound_lists) cluster->sound_lists = new int16_t[static_cast<size_t>(GridCluster::kMaxSoundLists) * 8];
  if (!cluster->sound_map) cluster->sound_map = new uint8_t[kMap];
  std::memcpy(cluster->sound_lists, lists.data(), lists.size() * sizeof(int16_t));
  std::memcpy(cluster->sound_map, map, kMap);
  cluster->sound_list_count = static_cast<int>(n);
  return 0;
}

void LoadSoundCache(const char* mission_dir) {
  if (!theGameOptions().soundCache) return;
  const std::string dir = Join(mission_dir, "snd_cache");
  FileFindState* state = nullptr;
  while (theFileLibrary().FindFiles(dir.c_str(), "snd*", &state)) {
    const char* name = FileLibrary::FindName(state);
    LoadSoundCacheFile(Join(dir.c_str(), name).c_str(), name);
  }
}

// ---- briefing.def ----

void LoadBriefing(const char* mission_dir) {
  BriefingPlayer::ClearSteps();
  DefFileParser parser;
  int blocks = 0;
  const DefBlock* block = ParseResource(parser, Join(mission_dir, "briefing.def"), &blocks);
  if (!block) return;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* c = block->GetItem(i);
    if (!c || c->IsBlock() || c->KeywordIndex() != kBriefingCmnd) continue;
    DrawLoadingScreen();
    // Every value is kept as the 32 bits of its token: the kind, C, D and E are written in
    // hexadecimal, the others in decimal.
    const Vec3 pos{Num(c, 1), Num(c, 2), Num(c, 3)};
    BriefingPlayer::AddStep(static_cast<int>(Raw(c, 0)), pos, Num(c, 4), Num(c, 5), Raw(c, 6),
                            static_cast<int>(Raw(c, 7)), static_cast<int>(Raw(c, 8)), Name(c, 9));
  }
}

// ---- game_data.def ----

namespace {

float RawFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A saved key i: the saved keys replace the table from i on; they pass the same checks as the
// keys of weather.def.
void ReadWeatherKey(const DefItem* c) {
  GameStateStruct& gs = theGameStateStruct();
  const int i = static_cast<int>(Raw(c, 0));
  if (i < 0 || i >= gs.key_capacity || i > gs.key_count) {
    LogGeneral("LoadEngineAndGameData: weather key %d refused (%d keys, capacity %d)\n", i, gs.key_count,
               gs.key_capacity);
    return;
  }
  WeatherKey k;
  k.windStrength = RawFloat(Raw(c, 1));
  k.windDirection = RawFloat(Raw(c, 2));
  k.temperature = RawFloat(Raw(c, 3));
  k.type = static_cast<int32_t>(Raw(c, 4));
  k.startTime = RawFloat(Raw(c, 5));
  k.netValue = RawFloat(Raw(c, 6));
  k.netInts[0] = static_cast<int32_t>(Raw(c, 7));
  k.netInts[1] = static_cast<int32_t>(Raw(c, 8));
  for (const float v : {k.windStrength, k.windDirection, k.temperature, k.netValue})
    if (!std::isfinite(v)) {
      LogGeneral("LoadEngineAndGameData: weather key %d refused: a value is no finite number\n", i);
      return;
    }
  const int keep = gs.key_count;
  gs.key_count = i;
  if (gs.AddWeatherKey(k) != 0) {
    gs.key_count = keep;
    return;
  }
  gs.randomize_weather_key(i, GameStateStruct::weather_key_factor(i));
}

// Values n from first are finite numbers; a line with a NaN or an infinity is logged and skipped
// (a hexadecimal number read as a float can be either).
bool FiniteValues(const DefItem* c, int first, int n) {
  for (int i = first; i < first + n; ++i)
    if (!std::isfinite(Num(c, i))) {
      LogGeneral("LoadEngineAndGameData: %s refused: value %d is no finite number\n", c->Name(), i + 1);
      return false;
    }
  return true;
}

// Clock values (seconds) from -1 (the game clock's start) to a million seconds, eleven days of
// play. The file format sets no bound; this one is ours: beyond it the clocks' float steps pass a
// tenth of a second, and a clock of 1e30 turns the camera's and the overlay's numbers into NaN. A
// line with a value outside is logged and skipped.
constexpr float kClockMin = -1.0f, kClockMax = 1.0e6f;

bool ClockValues(const DefItem* c, int n) {
  if (!FiniteValues(c, 0, n)) return false;
  for (int i = 0; i < n; ++i)
    if (Num(c, i) < kClockMin || Num(c, i) > kClockMax) {
      LogGeneral("LoadEngineAndGameData: %s refused: value %d is out of range\n", c->Name(), i + 1);
      return false;
    }
  return true;
}

void ApplyGameData(const DefItem* c, bool continuation) {
  MissionResState& st = theMissionRes();
  GameStateStruct& gs = theGameStateStruct();
  PlayerRecord* local = thePlayerTable().get(thePlayerTable().local_player);
  const int k = c->KeywordIndex();
  if ((k == kGameTime && !ClockValues(c, 2)) || (k == kWeatherStartTime && !ClockValues(c, 1)) ||
      ((k == kResourcesCur || k == kResourcesStats) && !FiniteValues(c, 0, RES_COUNT)))
    return;
  switch (k) {
    case kGameTime:
      st.realClockBase = Num(c, 0);
      st.gameClockBase = Num(c, 1);
      return;
    case kResourcesCur:
      if (local)
        for (int i = 0; i < RES_COUNT; ++i) local->resources[i] = Num(c, i);
      return;
    case kResourcesStats:
      if (local && !continuation)
        for (int i = 0; i < RES_COUNT; ++i) local->statistics[i] = Num(c, i);
      return;
    case kWeatherData: ReadWeatherKey(c); return;
    case kWeatherStartTime:
      if (!continuation) gs.key_start = Num(c, 0);
      return;
    case kAllianceTurn: {
      if (continuation) return;
      const int a = static_cast<int>(Raw(c, 0));
      if (a < 0 || a >= static_cast<int>(sizeof gs.alliances / sizeof gs.alliances[0])) {
        LogGeneral("LoadEngineAndGameData: alliance %d refused\n", a);
        return;
      }
      st.pendingAlliance = a;
      st.pendingTurnTimer = static_cast<int>(Raw(c, 1));
      return;
    }
    case kTurn:
      if (!continuation) gs.turnCounter = static_cast<int>(Raw(c, 0));
      return;
    default:
      return;
  }
}

}  // namespace

int LoadEngineAndGameData(const char* dir) {
  static const char* const kWorkFile = "save\\work\\game_data.def";
  const std::string path = theFileLibrary().FileExists(kWorkFile) ? kWorkFile : Join(dir, "game_data.def");
  LogGeneral("LoadEngineAndGameData: %s\n", path.c_str());
  MissionResState& st = theMissionRes();
  st.realClockBase = 0.0f;
  st.gameClockBase = -1.0f;
  st.pendingTurnTimer = 4;
  st.pendingAlliance = 0;
  DefFileParser parser;
  int blocks = 0;
  if (const DefBlock* block = ParseResource(parser, path, &blocks)) {
    const bool continuation = theMissionLoader().continuation;
    for (int i = 0; i < block->GetItemCount(); ++i) {
      const DefItem* c = block->GetItem(i);
      if (!c || c->IsBlock()) continue;
      DrawLoadingScreen();
      ApplyGameData(c, continuation);
    }
  } else {
    LogGeneral("LoadEngineAndGameData: Parser exited with lexical error: %s\n", parser.GetErrorText());
  }
  LogGeneral("LoadEngineAndGameData: Done\n\n");
  ResetRealClock(st.realClockBase);
  ResetGameClock(st.gameClockBase);
  SetGameClockSpeed(0.0f);
  return 0;
}

int SaveEngineAndGameData(const char* dir, bool deleteFile, bool continuation) {
  const std::string path = Join(dir, "game_data.def");
  if (deleteFile) {
    if (pfs::Exists(path.c_str()) && !pfs::Delete(path.c_str())) {
      LogGeneral("Cannot delete %s\n", path.c_str());
      return -2;
    }
    return 0;
  }
  DefFileParser names;
  names.UseMissionResourceGrammar();
  std::string out = kGeneratedHeader;
  out += "resource {\n";
  const PlayerRecord* local = thePlayerTable().get(thePlayerTable().local_player);
  float amounts[RES_COUNT] = {}, stats[RES_COUNT] = {};
  if (local)
    for (int i = 0; i < RES_COUNT; ++i) {
      amounts[i] = local->resources[i];
      stats[i] = local->statistics[i];
    }
  if (!continuation)
    StrAppendFormat(&out, "\t%s %f %f;\n", Keyword(names, kGameTime), SavedFloat(GetRealClock()),
                    SavedFloat(GetGameClock()));
  if (!continuation || !local || !(local->mission_flags[0] & MF_ERASE_INFRASTRUCTURE))
    StrAppendFormat(&out, "\t%s %f %f %f %f %f %f;\n", Keyword(names, kResourcesCur), SavedFloat(amounts[0]),
                    SavedFloat(amounts[1]), SavedFloat(amounts[2]), SavedFloat(amounts[3]), SavedFloat(amounts[4]),
                    SavedFloat(amounts[5]));
  StrAppendFormat(&out, "\t%s %f %f %f %f %f %f;\n", Keyword(names, kResourcesStats), SavedFloat(stats[0]),
                  SavedFloat(stats[1]), SavedFloat(stats[2]), SavedFloat(stats[3]), SavedFloat(stats[4]),
                  SavedFloat(stats[5]));
  if (!continuation) {
    const GameStateStruct& gs = theGameStateStruct();
    for (int i = 0; i < gs.key_count; ++i) {
      const WeatherKey& k = gs.keys[static_cast<size_t>(i)];
      StrAppendFormat(&out, "\t%s 0x%x %f %f %f 0x%02x %f %f 0x%08x 0x%08x;\n", Keyword(names, kWeatherData),
              static_cast<unsigned>(i), SavedFloat(k.windStrength), SavedFloat(k.windDirection),
              SavedFloat(k.temperature), static_cast<unsigned>(k.type), SavedFloat(k.startTime), SavedFloat(k.netValue),
              static_cast<unsigned>(k.netInts[0]), static_cast<unsigned>(k.netInts[1]));
    }
    StrAppendFormat(&out, "\t%s %f;\n", Keyword(names, kWeatherStartTime), SavedFloat(gs.key_start));
    GuiBottomBar* bar = theHud().bottomBar;
    const unsigned timer = bar ? static_cast<unsigned>(bar->GetTurnTimer()->GetRemainingSeconds()) : 4u;
    StrAppendFormat(&out, "\t%s 0x%02x 0x%08x;\n", Keyword(names, kAllianceTurn), gs.turnWord & 0xFFFFu, timer);
    StrAppendFormat(&out, "\t%s 0x%08x;\n", Keyword(names, kTurn), static_cast<unsigned>(gs.turnCounter));
  }
  out += "}\n";
  return WriteWhole(path, out);
}

// ---- mission.def ----

namespace {

constexpr const char* kMissionDef = "LoadMissionDefFile";

void SetPlayerFlag(const DefItem* c, uint8_t bits) {
  if (PlayerRecord* p = FilePlayer(kMissionDef, c, Int(c, 0))) p->mission_flags[0] |= bits;
}

void PlayerControl(const DefItem* c) {
  PlayerRecord* p = FilePlayer(kMissionDef, c, Int(c, 1));
  if (!p) return;
  GameStateStruct& gs = theGameStateStruct();
  const int a = Int(c, 2);
  constexpr int kAlliances = static_cast<int>(sizeof gs.alliances / sizeof gs.alliances[0]);
  if (a < 0 || a >= kAlliances || gs.alliances[a].count >= AllianceMembers::kMax) {
    LogGeneral("%s: %s: alliance %d refused\n", kMissionDef, c->Name(), a);
    return;
  }
  const int index = Int(c, 1);
  p->control = PLAYER_PASSIVE;
  if (IEquals(Str(c, 0), "Human")) {
    p->control = PLAYER_HUMAN;
    thePlayerTable().local_player = index;
  } else if (IEquals(Str(c, 0), "Computer")) {
    p->control = PLAYER_COMPUTER;
  }
  p->alliance = a;
  gs.alliances[a].members[gs.alliances[a].count++] = index;
}

void AddPlayerIcon(const DefItem* c) {
  const int index = Int(c, 0);
  if (!FilePlayer(kMissionDef, c, index)) return;
  const char* name = Str(c, 1);
  if (!IsPlainFileName(name)) {
    LogGeneral("%s: %s: logo name %s refused\n", kMissionDef, c->Name(), name);
    return;
  }
  const std::string from = std::string("data\\textures\\logos\\") + name;
  std::vector<uint8_t> data;
  if (!theFileLibrary().ReadWholeFile(from.c_str(), &data)) {
    LogGeneral("%s: cannot read %s\n", kMissionDef, from.c_str());
    return;
  }
  char to[64];
  std::snprintf(to, sizeof to, "data\\temp\\player%d.tga", index);
  pfs::MakeDir("data");
  pfs::MakeDir("data\\temp");
  WriteWhole(to, std::string(data.begin(), data.end()));
}

void ApplyMissionDef(const DefItem* c) {
  MissionResState& st = theMissionRes();
  AITSettings& tai = theAITSettings();
  switch (c->KeywordIndex()) {
    case kPlayerControl: PlayerControl(c); return;
    case kTechLevelLimit:
      st.techLimit = std::string("data\\game\\") + Str(c, 0);
      st.techLimitComputer = std::string("data\\game\\c_") + Str(c, 0);
      return;
    case kEraseInfrastructure: SetPlayerFlag(c, MF_ERASE_INFRASTRUCTURE); return;
    case kEraseUnits: SetPlayerFlag(c, MF_ERASE_UNITS); return;
    case kEraseEhq: SetPlayerFlag(c, MF_ERASE_EHQ); return;
    case kEraseResearch: SetPlayerFlag(c, MF_ERASE_RESEARCH); return;
    case kEraseAll: SetPlayerFlag(c, MF_ERASE_UNITS | MF_ERASE_INFRASTRUCTURE | MF_ERASE_RESEARCH); return;
    case kInitGameData: SetPlayerFlag(c, MF_INIT_GAME_DATA); return;
    case kMoveIslandUnits: SetPlayerFlag(c, MF_MOVE_ISLAND_UNITS); return;
    case kEnableHqSave: SetPlayerFlag(c, MF_HQ_SAVE); return;
    case kUndestroyableEhq: SetPlayerFlag(c, MF_UNDESTROYABLE_EHQ); return;
    case kAddPlayerIcon: AddPlayerIcon(c); return;
    case kLimitBorder: {
      static const char* const kEdges[4] = {"X_LEFT", "X_RIGHT", "Y_TOP", "Y_BOTTOM"};
      for (int e = 0; e < 4; ++e)
        if (IEquals(Str(c, 0), kEdges[e]) && theGrid) theGrid->limit_border[e] = Int(c, 1);
      return;
    }
    case kMultiplayerFlag:
      if (std::strcmp(Str(c, 0), "fast_fight") == 0) st.computerMode |= 0x02;
      if (std::strcmp(Str(c, 0), "no_regular") == 0) st.computerMode &= ~0x01;
      return;
    case kSetTaiFlag:
      if (std::strcmp(Str(c, 0), "no_eisle_attack") == 0) tai.enemyIsleAttackAllowed = false;
      if (std::strcmp(Str(c, 0), "water_attack_military_hq") == 0) tai.waterAttackMilitaryHq = true;
      return;
    case kTaiSetting: {
      static const char* const kColumns[AITSettings::kSettings] = {"tai_max_unit_count", "tai_min_eisle_unit_count",
                                                                  "tai_max_eisle_unit_count",
                                                                  "tai_max_attack_group_size"};
      const int row = Int(c, 1);
      if (row < 0 || row >= AITSettings::kSettablePlayers) return;
      for (int k = 0; k < AITSettings::kSettings; ++k)
        if (std::strcmp(Str(c, 0), kColumns[k]) == 0) tai.values[row][k] = Int(c, 2);
      return;
    }
    case kSpeedUpTime: theMissionLoader().speedUpTime = Int(c, 0); return;
    case kTurnTimeLimit:
      if (PlayerRecord* p = FilePlayer(kMissionDef, c, Int(c, 0))) {
        p->min_turn_time = static_cast<unsigned>(std::max(0, Int(c, 1)));
        p->max_turn_time = static_cast<unsigned>(std::max(0, Int(c, 2)));
      }
      return;
    case kMissionName: st.title = Str(c, 0); return;
    case kSetAverageLevel:
      if (PlayerRecord* p = FilePlayer(kMissionDef, c, Int(c, 0))) {
        p->average_level_set = 1;
        p->average_level = Int(c, 1);
      }
      return;
    case kSetAverageUpgrade:
      if (PlayerRecord* p = FilePlayer(kMissionDef, c, Int(c, 0))) {
        p->average_upgrade_set = 1;
        p->average_upgrade = Int(c, 1);
      }
      return;
    default:
      return;
  }
}

}  // namespace

int LoadMissionDefFile(const char* mission_dir) {
  const std::string path = Join(mission_dir, "mission.def");
  LogGeneral("LoadMissionDefFile: %s\n", path.c_str());
  MissionResState& st = theMissionRes();
  st.techLimit.clear();
  st.techLimitComputer.clear();
  for (int i = 0; i < PlayerTable::kPlayers; ++i)
    if (PlayerRecord* p = thePlayerTable().get(i)) {
      // A mission without its own turn-time limits plays with the game's.
      p->min_turn_time = static_cast<unsigned>(std::max(0, MinimumTurnTime));
      p->max_turn_time = static_cast<unsigned>(std::max(0, MaximumTurnTime));
      p->mission_flags[0] = 0;
      p->average_level_set = p->average_upgrade_set = 0;
      p->average_level = p->average_upgrade = 0;
    }
  st.title.clear();
  theMissionLoader().speedUpTime = 0;
  st.computerMode = 1;
  theAITSettings().Reset();
  // Players and alliances of a network game come from the session.
  if (theGameServer().NetworkGameActive) return 0;

  thePlayerTable().local_player = 0;
  for (AllianceMembers& a : theGameStateStruct().alliances) a.count = 0;
  DefFileParser parser;
  int blocks = 0;
  if (const DefBlock* block = ParseResource(parser, path, &blocks)) {
    for (int i = 0; i < block->GetItemCount(); ++i) {
      const DefItem* c = block->GetItem(i);
      if (!c || c->IsBlock()) continue;
      DrawLoadingScreen();
      ApplyMissionDef(c);
    }
  } else {
    LogGeneral("LoadMissionDefFile: Parser exited with lexical error: %s\n", parser.GetErrorText());
  }
  LogGeneral("LoadMissionDefFile: Done\n\n");
  return 0;
}

// ---- event_flags.def ----

namespace {

int ConditionCount(const ScenarioEvent* ev, bool activation) {
  return activation ? ev->GetActivationConditionCount() : ev->GetStartConditionCount();
}
EventCommand* Condition(const ScenarioEvent* ev, bool activation, int i) {
  return activation ? ev->GetActivationCondition(i) : ev->GetStartCondition(i);
}

// The list field of the event_cond_count line.
constexpr uint32_t kCountListActivation = 0, kCountListStart = 1;

// An objects_created condition counts down its float 1 with each matching creation; the count left
// is kept beside the met words, so that a half-done count goes on after a load. A file without the
// line (an older save) leaves the event file's count: the condition starts again.
void ReadConditionCount(const DefItem* c, ScenarioEvent* ev) {
  const uint32_t list = Raw(c, 1);
  if (list != kCountListActivation && list != kCountListStart) return;
  EventCommand* cond = Condition(ev, list == kCountListActivation, static_cast<int>(Raw(c, 2)));
  const float count = Num(c, 3);
  if (!cond || cond->kind != EC_OBJECTS_CREATED) return;
  if (!std::isfinite(count)) {
    LogGeneral("LoadEventsFlags: count of event %u refused\n", Raw(c, 0));
    return;
  }
  cond->SetFloat(1, count);
}

}  // namespace

int LoadEventsFlags(const char* dir) {
  const std::string path = Join(dir, "event_flags.def");
  LogGeneral("LoadEventsFlags: %s\n", path.c_str());
  DefFileParser parser;
  int blocks = 0;
  if (const DefBlock* block = ParseResource(parser, path, &blocks)) {
    EventList& events = theEventList();
    for (int i = 0; i < block->GetItemCount(); ++i) {
      const DefItem* c = block->GetItem(i);
      if (!c || c->IsBlock()) continue;
      DrawLoadingScreen();
      const int k = c->KeywordIndex();
      if (k != kEventFlags && k != kEventActcondFlags && k != kEventStcondFlags && k != kEventCondCount) continue;
      ScenarioEvent* ev = events.Get(static_cast<int>(Raw(c, 0)));
      if (!ev) continue;
      if (k == kEventFlags) {
        ev->SetFlags(Raw(c, 1));
        continue;
      }
      if (k == kEventCondCount) {
        ReadConditionCount(c, ev);
        continue;
      }
      const bool activation = k == kEventActcondFlags;
      const int n = ConditionCount(ev, activation);
      for (int m = 0; m < n && m + 1 < c->ParamCount(); ++m) Condition(ev, activation, m)->SetMet(Raw(c, m + 1));
    }
  } else {
    LogGeneral("LoadEventsFlags: Parser exited with lexical error: %s\n", parser.GetErrorText());
  }
  LogGeneral("LoadEventsFlags: Done\n\n");
  return 0;
}

int SaveEventsFlags(const char* dir) {
  DefFileParser names;
  names.UseMissionResourceGrammar();
  std::string out = kGeneratedHeader;
  out += "resource {\n";
  const EventList& events = theEventList();
  for (int e = 0; e < events.GetCount(); ++e) {
    const ScenarioEvent* ev = events.Get(e);
    StrAppendFormat(&out, "\t%s 0x%02x 0x%08x;\n", Keyword(names, kEventFlags), static_cast<unsigned>(e), ev->GetFlags());
    for (const bool activation : {true, false}) {
      const int n = ConditionCount(ev, activation);
      if (n <= 0) continue;
      StrAppendFormat(&out, "\t%s 0x%02x", Keyword(names, activation ? kEventActcondFlags : kEventStcondFlags),
              static_cast<unsigned>(e));
      for (int m = 0; m < n; ++m) StrAppendFormat(&out, " 0x%08x", Condition(ev, activation, m)->met);
      out += ";\n";
    }
    for (const bool activation : {true, false})
      for (int m = 0; m < ConditionCount(ev, activation); ++m)
        if (const EventCommand* cond = Condition(ev, activation, m); cond->kind == EC_OBJECTS_CREATED)
          StrAppendFormat(&out, "\t%s 0x%02x 0x%02x 0x%02x %f;\n", Keyword(names, kEventCondCount),
                          static_cast<unsigned>(e), activation ? kCountListActivation : kCountListStart,
                          static_cast<unsigned>(m), SavedFloat(cond->GetFloat(1)));
    out += "\n";
  }
  out += "}\n";
  return WriteWhole(Join(dir, "event_flags.def"), out);
}
