// The weather table of a mission: single play and the server draw its records, the server sends
// each one to the clients, which mirror the table. A record is current from its start time until
// the next record's.
#include <cmath>
#include <cstring>

#include "core/EngineServices.h"
#include "core/CallTrace.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"
#include "services/CLogManager.h"

namespace {

// A key's forecast draws, the same on every peer: a generator state made from its record.
unsigned RecordSeed(const WeatherKey& k) {
  const float values[4] = {k.windStrength, k.windDirection, k.temperature, k.startTime};
  uint32_t h = 2166136261u ^ static_cast<uint32_t>(k.type);
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    h = (h ^ bits) * 16777619u;
  }
  return h;
}

// Single play draws the forecast from the game's sequence; a network game from the record.
void RandomizeKey(GameStateStruct& gs, int i, bool network) {
  const float factor = GameStateStruct::weather_key_factor(i);
  if (!network || i < 0 || i >= gs.key_count) return gs.randomize_weather_key(i, factor);
  unsigned state = RecordSeed(gs.keys[static_cast<size_t>(i)]);
  gs.randomize_weather_key(i, factor, &state);
}

void LogWeatherTable() {
  const GameStateStruct& gs = theGameStateStruct();
  LogNet("\n\tWeathers: (count is %d)\n\n", gs.key_count);
  for (int i = 0; i < gs.key_count; ++i) {
    const WeatherKey& k = gs.keys[static_cast<size_t>(i)];
    LogNet("\n\n\tTemperature %f", k.temperature);
    LogNet("\n\tTime %f", k.startTime);
    LogNet("\n\tType %d", k.type);
    LogNet("\n\tWind direction %f", k.windDirection);
    LogNet("\n\tWind strength  %f", k.windStrength);
  }
}

}  // namespace

// Draws the records from the count up to the capacity; each begins when the one before has run
// its duration. 0 when the table is full.
void GameServer::FillWeatherRecords() {
  GameStateStruct& gs = theGameStateStruct();
  if (IsNetworkClient() || !(gs.time >= 1.0f)) return;
  const float now = theEngineServices().GetGameTime();
  const bool network = NetworkGameActive != 0;
  while (gs.key_count < gs.key_capacity) {
    const int n = gs.key_count;
    // Drawn in its slot, so that the wind turns on from the record before it.
    WeatherKey* slot = &gs.keys[static_cast<size_t>(n)];
    if (gs.generate_weather_record(slot, n > 0 ? slot[-1].type : kWeatherTypeNone) != 0) break;
    WeatherKey k = *slot;
    k.startTime = n > 0 ? slot[-1].startTime + k.startTime : now;
    if (gs.AddWeatherKey(k) != 0) break;
    RandomizeKey(gs, n, network);
  }
  gs.key_start = now;
}

void GameServer::GenerWeatherFrame() {
  GameStateStruct& gs = theGameStateStruct();
  gs.key_start = theEngineServices().GetGameTime();
  if (gs.key_count == 0) return;
  gs.ShiftKeys();
  if (IsNetworkClient()) return;
  const int from = gs.key_count;
  FillWeatherRecords();
  for (int i = from; i < gs.key_count; ++i)
    LogGeneral("GameServer::GenerWeatherFrame: generated weather, time = %5.1f\n", gs.keys[static_cast<size_t>(i)].startTime);
}

void GameServer::SendWeatherRecord(int i) {
  const GameStateStruct& gs = theGameStateStruct();
  if (i < 0 || i >= gs.key_count) return;
  const WeatherKey& k = gs.keys[static_cast<size_t>(i)];
  uint8_t m[28] = {KVMSG_ChangeWeather, 0};
  auto putFloat = [&m](int at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutNetU32(m + at, bits);
  };
  putFloat(4, k.windStrength);
  putFloat(8, k.windDirection);
  putFloat(12, k.temperature);
  PutNetU32(m + 16, static_cast<uint32_t>(k.type));
  putFloat(20, k.startTime);
  m[24] = static_cast<uint8_t>(i);
  SendMessage(m, sizeof m, kToOthers);
}

void GameServer::DistributeWeather(int fromIndex2) {
  GameStateStruct& gs = theGameStateStruct();
  if (!NetworkGameActive) {
    FillWeatherRecords();
  } else if (IsServer()) {
    FillWeatherRecords();
    // The mission's own records got their keys from the shared sequence: drawn again as every
    // client draws them from the record.
    for (int i = fromIndex2 ? 2 : 0; i < gs.key_count; ++i) {
      RandomizeKey(gs, i, true);
      SendWeatherRecord(i);
    }
  }
  gs.apply_weather_key();
  if (NetworkGameActive) LogWeatherTable();
}

void GameServer::WeatherStep() {
  CallTrace("GameServer::WeatherStep");
  GameStateStruct& gs = theGameStateStruct();
  if (gs.key_count == 0 || !(gs.time >= 1.0f)) return;
  const WeatherKey& cur = *gs.get_weather_key();
  const float end = gs.key_count > 1 ? gs.get_next_weather_key()->startTime : cur.startTime + gs.time;
  const float now = theEngineServices().GetGameTime();
  if (!(now >= end)) return;
  if (!NetworkGameActive) {
    GenerWeatherFrame();
  } else if (IsServer()) {
    GenerWeatherFrame();
    Log("\n\nGenerated new weather ! Time = %d , game time = %5.1f, maxcount = %d", int(Now()), now, gs.key_capacity);
    SendWeatherRecord(gs.key_capacity - 1);
  }
  // A client keeps its table until the server's record comes.
  gs.apply_weather_key();
}

int GameServer::OnChangeWeather(const uint8_t* m, int, int sender) {
  GameStateStruct& gs = theGameStateStruct();
  const int k = m[24];
  if (IsServer() || sender != ServerGameId()) {
    Log("\nGS: KVMSG_ChangeWeather from player %d, who is not the server; ignored", sender);
    return 0;
  }
  // An index past the table would write beyond it.
  if (k >= gs.key_capacity) {
    Log("\nGS: KVMSG_ChangeWeather: record index %d past the table of %d; ignored", k, gs.key_capacity);
    return 0;
  }
  WeatherKey rec;
  auto getFloat = [m](int at) {
    const uint32_t bits = GetNetU32(m + at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  };
  rec.windStrength = getFloat(4);
  rec.windDirection = getFloat(8);
  rec.temperature = getFloat(12);
  rec.type = static_cast<int32_t>(GetNetU32(m + 16));
  rec.startTime = getFloat(20);
  if (!std::isfinite(rec.windStrength) || !std::isfinite(rec.windDirection) || !std::isfinite(rec.temperature) ||
      !std::isfinite(rec.startTime)) {
    Log("\nGS: KVMSG_ChangeWeather: record %d holds no finite numbers; ignored", k);
    return 0;
  }
  gs.key_start = theEngineServices().GetGameTime();
  // A newly generated record comes alone at the last index and pushes the oldest out of a full
  // table, as it did on the server. A table sent again (a mission's or a resumed game's start, a
  // new server) comes in order from a lower index and ends with its own last record, which pushes
  // nothing out: the server did not shift its table to send it.
  const bool last = k == gs.key_capacity - 1;
  if (!last) weatherTableResent = true;
  if (last && gs.key_count == gs.key_capacity && !weatherTableResent) gs.ShiftKeys();
  if (last) weatherTableResent = false;
  if (k >= gs.key_count) gs.key_count = k + 1;
  gs.keys[static_cast<size_t>(k)] = rec;
  // The server drew this key's forecast at the same index, from the same record.
  RandomizeKey(gs, k, true);
  Log("\n Received KVMSG_ChangeWeather: weather rec index %d, time %d, game time = %f\n", k, int(Now()), rec.startTime);
  return 0;
}
