/*
 * Brings up a 640 x 480 device, the fog values and an open frame, in that order; ok turns true
 * only at the end, so check it before drawing.
 */
#pragma once
// The render layer on the recording device in a temporary program directory, for benchmarks.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/cr.h"
#include "tests/support/DemoDevice.h"

struct BenchCrSession {
  d3d7::RecordingSystem fake;
  std::string dir;
  bool ok = false;
  BenchCrSession() {
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    pfs::SetProgramDir(dir);
    d3d7::SetSystem(&fake);
    if (testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234)) < 0) return;
    crBuildFogTable(4.0f);
    crFadeRange = 4096.0f;
    crFadeScale = 256.0f / 4096.0f;
    ok = crBeginFrame() == 0;
  }
  ~BenchCrSession() {
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    // The system is a member of this object, so the global pointer to it must be dropped before it
    // is destroyed.
    d3d7::SetSystem(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
