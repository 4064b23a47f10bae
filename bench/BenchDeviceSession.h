#pragma once
// A program directory of its own under /tmp, a device of the given system at a size, and the demo
// archive mounted; all of it undone at the end. `why` says what failed when ok is false.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/BenchRunDir.h"
#include "platform/d3d7/D3d7.h"
#include "platform/fs/Fs.h"
#include "render/cr.h"
#include "services/FileLibrary.h"
#include "tests/support/DemoDevice.h"

namespace benchsupport {

struct DeviceSession {
  bool ok = false;
  const char* why = "no temporary directory";
  std::string dir;
  int buffer = -1;
  DeviceSession(d3d7::System* system, int width, int height) {
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    pfs::SetProgramDir(dir);
    d3d7::SetSystem(system);
    buffer = testsupport::StartDevice(width, height, reinterpret_cast<d3d7::WindowHandle>(0x1234));
    const std::string archive = RunDir() + "/data/system.fs";
    if (buffer < 0)
      why = "no device";
    else if (theFileLibrary().MountHostFile(archive.c_str(), 0) != 1)
      why = "the demo archive is missing: run `make build` first";
    else
      ok = true;
  }
  ~DeviceSession() {
    theFileLibrary().UnmountAll();
    if (buffer >= 0) crFreeVertexBuffer(buffer);
    crShutdown();
    d3d7::SetSystem(nullptr);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;
};

}  // namespace benchsupport
