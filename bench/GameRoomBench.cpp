// The game room: one frame of a host's room with eight rows (a chat line and an island change
// handled, then the room's step), and the save checksum of a resumed game against a plain read
// of the same files (MB/s each).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "net/NetSaveInfo.h"
#include "net/NetSession.h"
#include "platform/fs/Fs.h"

namespace {

namespace fs = std::filesystem;

// A program directory with "save\network\bench": eight files of 512 KB and a control file.
const std::string& SaveDir() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "korv-room-bench-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data());
    pfs::SetProgramDir(root);
    pfs::MakeDir("save");
    pfs::MakeDir("save\\network");
    pfs::MakeDir("save\\network\\bench");
    std::vector<uint8_t> bytes(512 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + 7);
    for (int f = 0; f < 8; ++f) {
      const std::string path = "save\\network\\bench\\part" + std::to_string(f) + ".bin";
      pfs::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size());
    }
    pfs::WriteFileAtomic("save\\network\\bench\\control", "1\n", 2);
    return root;
  }();
  return dir;
}

constexpr int64_t kSaveBytes = 8 * 512 * 1024;

void BM_MakeCheckSum(benchmark::State& state) {
  SaveDir();
  for (auto _ : state) benchmark::DoNotOptimize(MakeCheckSum("bench", false));
  state.SetBytesProcessed(state.iterations() * kSaveBytes);
}
BENCHMARK(BM_MakeCheckSum)->Unit(benchmark::kMillisecond);

// The peer: reading the same files whole, without summing.
void BM_ReadSaveFiles(benchmark::State& state) {
  SaveDir();
  std::vector<uint8_t> bytes;
  for (auto _ : state)
    for (const std::string& name : pfs::Enumerate("save\\network\\bench\\*", false)) {
      pfs::ReadFile(("save\\network\\bench\\" + name).c_str(), &bytes);
      benchmark::DoNotOptimize(bytes.data());
    }
  state.SetBytesProcessed(state.iterations() * kSaveBytes);
}
BENCHMARK(BM_ReadSaveFiles)->Unit(benchmark::kMillisecond);

void BM_RoomFrameEightRows(benchmark::State& state) {
  static CNetDriver::Roster roster;
  static std::vector<GameServer::NetMessage> sent;
  GameServer& gs = theGameServer();
  roster.ownId = roster.serverId = 0;
  gs.roster = &roster;
  gs.recordMessages = &sent;
  gs.SetServer(true);
  gs.Session().roomPhase = true;
  MapDescription& map = theMapDescription();
  map.Clear();
  map.mapName = "Skirmish";
  map.playerCount = 8;
  for (std::string& isle : map.islandNames) isle = "isle";
  GameRoom* room = CreateGameRoom(8);
  for (int id = 0; id < 8; ++id) {
    NetPlayerNameRecord r{};
    r.name = "player";
    r.id = id;
    room->OnPlayerName(r);
  }
  const std::vector<uint8_t> chat = {WSMSG_CHAT, 0, 24, 0, 'g', 'o', 'o', 'd', ' ', 'l', 'u', 'c', 'k', ',', ' ', 'h',
                                     'a', 'v', 'e', ' ', 'f', 'u', 'n', ' ', 'a', 'l', 'l', '!'};
  uint8_t island[3] = {WSMSG_CHNG_ISLAND, 0, 0};
  int frame = 0;
  for (auto _ : state) {
    room->HandleMessage(chat.data(), int(chat.size()), 1 + frame % 7);
    island[2] = uint8_t(frame % 8);
    room->HandleMessage(island, 3, 1 + frame % 7);
    room->Step();
    sent.clear();
    ++frame;
  }
  DeleteGameRoom();
  gs.roster = nullptr;
  gs.recordMessages = nullptr;
  gs.SetServer(false);
}
BENCHMARK(BM_RoomFrameEightRows);

}  // namespace
