#include "support/DemoDevice.h"

#include <string>

#include "render/cr.h"
#include "services/FileLibrary.h"

namespace testsupport {

bool MountDemoArchive() {
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  std::string archive = std::string(KORV_RUN_DIR) + "/data/system.fs";
  return lib.MountHostFile(archive.c_str(), 0) == 1;
}

bool StartHeadlessDevice(int width, int height) {
  if (crInit(nullptr, false) != 0) return false;
  DDDeviceInfo* drv = crGetDeviceList();
  if (!drv || !drv->devices) return false;
  crSelectDevice(drv, drv->devices);
  if (crSetMode(width, height, 32, 24, 8, 0, 1) != 0) return false;
  crSetVertexBufferSize(3000);
  if (crSelectVertexBuffer(crCreateVertexBuffer(0x1C2, 3000)) < 0) return false;
  crDeviceLost = 1;
  return true;
}

}  // namespace testsupport
