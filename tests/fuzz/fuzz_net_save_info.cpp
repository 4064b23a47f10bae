// A saved network game's "net_save", "control" and "name" files: any bytes give a record or 0, never more
// than 8 computers, names or sums, and the folder's checksum never reads outside its files.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "net/NetSaveInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  // The first byte splits the input between the two files.
  const size_t cut = size ? std::min<size_t>(data[0], size - 1) : 0;
  const uint8_t* rest = size ? data + 1 : data;
  const size_t restSize = size ? size - 1 : 0;
  fuzz::WriteFile("save/network/fz/net_save", rest + cut, restSize - cut);
  fuzz::WriteFile("save/network/fz/control", rest, cut);
  // The save's title file, which the checksum leaves out like the control file.
  fuzz::WriteFile("save/network/fz/name", rest, cut);
  NetSaveInfo info;
  info.saveName = "fz";
  const int r = ReadNetSaveInfo("save\\network\\fz\\net_save", "save\\network\\fz\\control", &info);
  if (r != 0 && r != 1) std::abort();
  if (r == 1 && info.sessionTag == kNetSessionTag) {
    if (info.computerCount < 0 || info.computerCount > NetSaveInfo::kMaxPlayers) std::abort();
    if (info.otherCount < 0 || info.otherCount > NetSaveInfo::kMaxPlayers) std::abort();
    if (info.clientChecksumCount < 0 || info.clientChecksumCount > NetSaveInfo::kMaxPlayers) std::abort();
    if (info.playerCount != info.computerCount + info.otherCount + 1) std::abort();
    if (info.saveName != "fz") std::abort();
  }
  MakeCheckSum("fz", false);
  return 0;
}
