#pragma once
// Shared set-up of the drawing tests: the demo archive of `make build`, the device, the back buffer.
#include <cstdint>
#include <vector>

#include "platform/d3d7/D3d7.h"

namespace testsupport {

// Unmounts everything and mounts build/run/data/system.fs; false when it is missing.
bool MountDemoArchive();

// With a device system in use (headless GL or the recording fake): crInit on the window, the
// first device, a windowed 32-bit mode of width x height with a 24/8 depth buffer, and a selected
// StdVertex buffer of 3000 vertices, whose slot it returns (-1 on failure). The surfaces are
// checked on the first frame, as start-up asks.
int StartDevice(int width, int height, d3d7::WindowHandle window = nullptr);

// The back buffer's width x height pixels, rows top-down, alpha forced opaque for pictures;
// all black (and a line on stderr) when it cannot be locked or is not 32-bit.
std::vector<uint32_t> ReadBackBuffer(int width, int height);

}  // namespace testsupport
