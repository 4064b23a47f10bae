// Tubes-net files of a saved game: whatever the file holds, the net is either refused empty or
// loaded, and what it writes back loads again to the same bytes.
#include <cstdlib>

#include "FuzzSupport.h"
#include "buildings/TubesNet.h"

namespace {

std::vector<uint8_t> SavedAndRead(TubesNet& net) {
  fuzz::WriteFile("save/work/eaipaths0", std::string());
  if (net.SavePaths(0) != 0) std::abort();
  return fuzz::ReadFile("save/work/eaipaths0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  fuzz::WriteFile("save/work/eaipaths0", data, size);
  TubesNet net(nullptr);
  net.LoadPaths(0);
  if (!net.main_groups) return 0;
  net.LookWhoIsWithHQ();
  int gx, gy;
  net.FindNearestConn(3, 3, &gx, &gy);
  const std::vector<uint8_t> first = SavedAndRead(net);
  TubesNet again(nullptr);
  again.LoadPaths(0);
  if (SavedAndRead(again) != first) std::abort();
  // Laying over whatever was loaded keeps working.
  again.LaySegment(0, 0, 12, 5, nullptr, nullptr);
  return 0;
}
