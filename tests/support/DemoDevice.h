#pragma once
// Shared set-up of the picture tests: the demo archive of `make build` and a headless device.
#include <cstdint>
#include <vector>

namespace testsupport {

// Unmounts everything and mounts build/run/data/system.fs; false when it is missing.
bool MountDemoArchive();

// With the headless GL system in use: crInit, the first device, a windowed 32-bit mode of
// width x height with a 24/8 depth buffer, and a selected StdVertex buffer of 3000 vertices,
// whose slot it returns (-1 on failure). The surfaces are checked on the first frame, as
// start-up asks.
int StartHeadlessDevice(int width, int height);

// The back buffer's width x height pixels, rows top-down, alpha forced opaque for pictures;
// all black (and a line on stderr) when it cannot be locked or is not 32-bit.
std::vector<uint32_t> ReadBackBuffer(int width, int height);

}  // namespace testsupport
