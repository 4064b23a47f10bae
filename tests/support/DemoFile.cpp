// The demo archive's files for the corrupt-input sweeps (CorruptInput.h); apart from the sweep itself,
// which needs no game.
#include "services/FileLibrary.h"
#include "support/CorruptInput.h"
#include "support/DemoDevice.h"

namespace testsupport {

std::vector<uint8_t> DemoFile(const char* gamePath) {
  std::vector<uint8_t> bytes;
  if (MountDemoArchive()) theFileLibrary().ReadWholeFile(gamePath, &bytes);
  theFileLibrary().UnmountAll();
  return bytes;
}

}  // namespace testsupport
