// Map descriptions as the lobby plug-in reads them: any bytes as a "*.def" file. Either refused or
// an entry with at most 8 island names of at most 127 characters.
#include <cstdint>
#include <cstdlib>

#include "lobbyplugin/LobbyMapEntry.h"
#include "lobbyplugin/LobbySetupMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lobby::LobbyMapEntry e;
  if (!lobby::ReadMapEntry(data, size, &e)) return 0;
  if (e.islandNames.size() > lobby::LobbyMapEntry::kMaxIslands) std::abort();
  if (e.name.size() > 127 || e.mapSetName.size() > 127 || !lobby::IsSafeName(e.name)) std::abort();
  for (const std::string& island : e.islandNames)
    if (island.size() > 127 || !lobby::IsCleanText(island)) std::abort();
  return 0;
}
