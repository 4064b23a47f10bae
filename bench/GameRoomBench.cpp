// The game room: one frame of a host's room with eight rows (a chat line and an island change
// handled, then the room's step), the same frame with a custom logo in flight (a chunk of it
// arriving from its owner and the step passing it on to the six other clients), and the save
// checksum of a resumed game against a plain read of the same files (MB/s each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/FileTransfer.h"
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

std::vector<GameServer::NetMessage>& Sent() {
  static std::vector<GameServer::NetMessage> sent;
  return sent;
}

// A host's room with eight human rows.
GameRoom* EightRowRoom() {
  static CNetDriver::Roster roster;
  std::vector<GameServer::NetMessage>& sent = Sent();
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
  return room;
}

void CloseRoom() {
  DeleteGameRoom();
  GameServer& gs = theGameServer();
  gs.roster = nullptr;
  gs.recordMessages = nullptr;
  gs.SetServer(false);
}

const std::vector<uint8_t> kChat = {WSMSG_CHAT, 0, 24, 0, 'g', 'o', 'o', 'd', ' ', 'l', 'u', 'c', 'k', ',', ' ', 'h',
                                    'a', 'v', 'e', ' ', 'f', 'u', 'n', ' ', 'a', 'l', 'l', '!'};

void BM_RoomFrameEightRows(benchmark::State& state) {
  GameRoom* room = EightRowRoom();
  std::vector<GameServer::NetMessage>& sent = Sent();
  const std::vector<uint8_t>& chat = kChat;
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
  CloseRoom();
}
BENCHMARK(BM_RoomFrameEightRows);

// The same frame while player 1's logo of 64 KB arrives at the host (a chunk a frame, on a clock
// of 40 ms a frame) and the host passes it on to players 2-7 as it comes; a finished logo goes
// into the cache and is fetched again.
void BM_RoomFrameLogoInFlight(benchmark::State& state) {
  SaveDir();
  GameRoom* room = EightRowRoom();
  std::vector<GameServer::NetMessage>& sent = Sent();
  static uint32_t clock = 0;
  clock = 100000;
  FileTransfer::Links links = FileTransfer::SessionLinks([room](int id) { return room->RowName(id); });
  links.now = [] { return clock; };
  links.callbacks = nullptr;
  room->fileTransfer = std::make_unique<FileTransfer>(links);
  FileTransfer& transfer = *room->fileTransfer;
  constexpr int kLogo = 64 * 1024;
  std::vector<uint8_t> logo(kLogo);
  for (int i = 0; i < kLogo; ++i) logo[size_t(i)] = uint8_t(i * 17 + 3);
  int offset = 0;
  auto fetch = [&] {
    transfer.RequestFile(1, kLogo);
    for (int q = 2; q < 8; ++q) {
      uint8_t ack[FileAckRecord::kSize];
      WriteFileAck(ack, 1, NextTransferSequence());
      room->HandleMessage(ack, FileAckRecord::kSize, q);
    }
    offset = 0;
  };
  fetch();
  uint8_t chunk[FileChunkRecord::kHeader + FileChunkRecord::kMaxData];
  uint8_t island[3] = {WSMSG_CHNG_ISLAND, 0, 0};
  int frame = 0;
  int64_t chunksOut = 0;
  for (auto _ : state) {
    clock += 40;
    room->HandleMessage(kChat.data(), int(kChat.size()), 1 + frame % 7);
    island[2] = uint8_t(frame % 8);
    room->HandleMessage(island, 3, 1 + frame % 7);
    const int length = std::min(FileChunkRecord::kMaxData, kLogo - offset);
    const int n = WriteFileChunk(chunk, 1, transfer.sequences[0][1], logo.data() + offset, length);
    room->HandleMessage(chunk, n, 1);
    offset += length;
    room->Step();
    for (const GameServer::NetMessage& m : sent) chunksOut += m.bytes[0] == WSMSG_FILE_CHUNK;
    sent.clear();
    if (offset >= kLogo) fetch();
    ++frame;
  }
  state.counters["chunks_out_per_frame"] = double(chunksOut) / double(std::max(frame, 1));
  CloseRoom();
}
BENCHMARK(BM_RoomFrameLogoInFlight);

}  // namespace
