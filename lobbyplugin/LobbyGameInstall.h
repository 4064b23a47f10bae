#pragma once
// The installed game, as the registry of the machine names it.
#include <cstdint>
#include <string>

namespace lobby {

struct GameInstall {
  std::string path;     // the game's folder (a host path)
  std::string program;  // the program's file name in it
  uint32_t version = 0;
};

// The first of the edition keys under HKEY_LOCAL_MACHINE ("Software\Harwick\Korvane-TVC-Full", then
// "...\Korvane-TVC", then "...\Korvane-TVC-VARiza") whose "Path" and "Program" are set (each shorter
// than 260 bytes) and name an existing file; empty texts and version 0 when none does.
GameInstall FindGameInstall();

}  // namespace lobby
