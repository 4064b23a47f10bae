// Map description files: any bytes give a record or -1, never more than 8 island names or a name
// past 127 characters, and a record that is read comes back the same through the editor's writer.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "editor/EditorSaveDialog.h"
#include "net/MapDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  fuzz::WriteFile("data/map_desc/fuzz.def", data, size);
  MapDescription d;
  d.mapName = "untouched";
  const int n = ReadMapDescription("data\\map_desc\\fuzz.def", &d);
  if (n < 0) {
    if (d.mapName != "untouched") std::abort();
    return 0;
  }
  if (n > MapDescription::kMaxPlayers || n != d.playerCount) std::abort();
  std::vector<std::string> isles;
  for (int i = 0; i < n; ++i) {
    if (!d.IslandName(i) || d.islandNames[size_t(i)].size() > size_t(MapDescription::kMaxUnits)) std::abort();
    isles.push_back(d.islandNames[size_t(i)]);
  }
  if (d.IslandName(n) || d.mapName.size() > size_t(MapDescription::kMaxUnits)) std::abort();
  const std::vector<uint8_t> back = MakeMapDescriptionFile(d.mapName, d.setName, d.modes, isles);
  fuzz::WriteFile("data/map_desc/back.def", back.data(), back.size());
  MapDescription again;
  if (ReadMapDescription("data\\map_desc\\back.def", &again) != n) std::abort();
  if (again.mapName != d.mapName || again.setName != d.setName || again.modes != d.modes) std::abort();
  for (int i = 0; i < n; ++i)
    if (again.islandNames[size_t(i)] != d.islandNames[size_t(i)]) std::abort();
  return 0;
}
