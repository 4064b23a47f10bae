// Unit voice lists of the start-up data: the first byte picks the file list or the unit list.
#include "FuzzSupport.h"
#include "scenario/StartupData.h"
#include "scenario/UnitTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const bool units = in.Byte() & 1;
  fuzz::WriteFile(units ? "data/sounds/units/lists/l_units.txt" : "data/sounds/units/lists/l.txt", in.data, in.size);
  theUnitVoiceLists().Clear();
  AddUnitVoiceList("l", 1);
  AssignUnitVoiceLists();
  theUnitVoiceLists().Clear();
  return 0;
}
