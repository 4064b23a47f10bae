// Spawn point files: whatever a file holds, an accepted record stays within the bounds the waves
// rely on, and the file the writer makes of it reads back to the same text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/PlayerTable.h"
#include "scenario/SpawnPoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpawnPoint p;
  p.name = "fuzz";
  if (!ParseSpawnPoint(reinterpret_cast<const char*>(data), size, &p)) return 0;
  if (p.owner < 0 || p.owner >= PlayerTable::kPlayers) std::abort();
  if (p.count_base < 0 || p.count_base > kSpawnMaxUnitsPerWave || p.count_limit < 0 ||
      p.count_limit > kSpawnMaxUnitsPerWave || p.units.size() > kSpawnMaxTemplates)
    std::abort();
  for (float v : {p.interval_base, p.interval_range, p.remaining})
    if (!std::isfinite(v) || std::fabs(v) > kSpawnMaxInterval) std::abort();
  const std::string first = FormatSpawnPoint(p);
  SpawnPoint back;
  back.name = "fuzz";
  if (!ParseSpawnPoint(first.data(), first.size(), &back)) std::abort();
  // "%f" keeps six decimals: the text settles after one pass.
  const std::string second = FormatSpawnPoint(back);
  SpawnPoint again;
  if (!ParseSpawnPoint(second.data(), second.size(), &again) || FormatSpawnPoint(again) != second) std::abort();
  if (back.units != p.units || back.owner != p.owner || back.ground != p.ground) std::abort();
  return 0;
}
