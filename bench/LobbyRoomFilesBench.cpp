// What the New Game dialog reads when it opens: the map descriptions of the installed game (a
// folder of 100 "*.def" files) and the saved network games (50 folders with their savegame.ini).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lobbyplugin/LobbyMapEntry.h"
#include "lobbyplugin/LobbySavedGames.h"
#include "editor/EditorSaveDialog.h"

namespace {

namespace fs = std::filesystem;

// A fake installation in a temporary folder, made once.
const std::string& Install() {
  static const std::string path = [] {
    // A writable array, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/korv-lobby-bench-XXXXXX";
    const std::string root = mkdtemp(name);
    fs::create_directories(root + "/data/map_desc");
    for (int i = 0; i < 100; ++i) {
      // The titles "Map 0" to "Map 99" and the set "multi" are repeated by the saved games below,
      // so war7 refers to the map described in map7.def. Change both places together.
      const std::vector<uint8_t> bytes = MakeMapDescriptionFile(
          "Map " + std::to_string(i), "multi", 3, {"North", "South", "East", "West", "Aran", "Bree"});
      std::ofstream(root + "/data/map_desc/map" + std::to_string(i) + ".def", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    for (int i = 0; i < 50; ++i) {
      const std::string dir = root + "/save/network/war" + std::to_string(i);
      fs::create_directories(dir);
      std::ofstream(dir + "/savegame.ini", std::ios::binary)
          << "[KORVC]\nsetName=multi\nmapName=Map " << i
          << "\ncombatMode=1\ntechLevel=1\nmaxPlayers=3\ngameSpeed=2\nunitLimit=80\nturnTime=6\n";
    }
    std::atexit([] { fs::remove_all(Install()); });
    return root;
  }();
  return path;
}

void BM_MapEntryScan(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lobby::ReadMapEntries(Install()));
  // One pass covers the 100 description files, so the reported rate is files per second; the
  // factor must follow the count in Install().
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MapEntryScan)->Unit(benchmark::kMillisecond);

void BM_SavedGameListing(benchmark::State& state) {
  // Read once before the timed loop, so that reading the map descriptions does not count towards
  // the saved games.
  const std::vector<lobby::LobbyMapEntry> maps = lobby::ReadMapEntries(Install());
  for (auto _ : state) {
    // Listing the folders is part of the timed work, as is reading each game found. Every game
    // gets fresh settings, so no values carry over from the one before.
    for (const std::string& name : lobby::ListSavedNetworkGames(Install())) {
      lobby::LobbyRoomSettings s;
      benchmark::DoNotOptimize(lobby::ReadSavedNetworkGame(Install(), name, maps, &s));
    }
  }
  // 50 is the number of war folders that Install() makes.
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_SavedGameListing)->Unit(benchmark::kMillisecond);

}  // namespace
