#include "MapDescGen.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TgaWriter.h"
#include "editor/EditorSaveDialog.h"
#include "platform/fs/Fs.h"

int GenerateMapDescriptions() {
  struct Map {
    const char* file;
    const char* name;
    const char* set;
    uint8_t modes;
    std::vector<std::string> isles;
  };
  // The editor's own writer, so the demo files have the layout the editor saves. Every map names a
  // mission of the demo set ("data\\scenarios\\multi\\<map name>") whose isles mkdemo writes: a
  // four-player map for both modes, the four isles of "Demo Isles" and a full eight-player map.
  // Files a player cannot start (no player count, one player, a broken file) belong to the tests
  // that need them, never to the players' program folder.
  const Map maps[] = {
      {"skirmish.def", "Skirmish", "multi", 3, {"North cape", "South", "Lake shore", "East peak"}},
      {"eight.def", "Eight Isles", "multi", 3, {"Aran", "Bree", "Cove", "Dun", "Eyre", "Fell", "Gorse", "Holm"}},
      {"demo.def", "Demo Isles", "multi", 3, {"North reef", "South bay", "East point", "West"}},
  };
  if (!pfs::MakeDir("data\\map_desc")) {
    std::fprintf(stderr, "mkdemo: cannot make data\\map_desc\n");
    return -1;
  }
  int written = 0;
  for (const Map& m : maps) {
    const std::vector<uint8_t> bytes = MakeMapDescriptionFile(m.name, m.set, m.modes, m.isles);
    const std::string path = std::string("data\\map_desc\\") + m.file;
    if (!pfs::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
      return -1;
    }
    ++written;
  }
  // The game room's alliance flags: the first alliance's on the left half, the second's on the
  // right, each a pennant on a pole.
  if (!pfs::MakeDir("data\\layout") ||
      !mkdemo::WriteTga("data\\layout\\flags.tga", 64, 32, 32, [](int x, int y) -> uint32_t {
        const int fx = x % 32;
        if (fx >= 3 && fx <= 4 && y >= 2 && y <= 29) return 0xFFC0C0C0u;  // the pole
        const bool cloth = fx > 4 && fx < 5 + (26 - 2 * std::abs(y - 10)) && y >= 2 && y <= 18;
        if (!cloth) return 0x00000000u;
        return x < 32 ? 0xFF2060E0u : 0xFFE03020u;
      }))
    return -1;
  return written + 1;
}
