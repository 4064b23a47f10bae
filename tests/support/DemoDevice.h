#pragma once
// Shared set-up of the picture tests: the demo archive of `make build` and a headless device.
namespace testsupport {

// Unmounts everything and mounts build/run/data/system.fs; false when it is missing.
bool MountDemoArchive();

// With the headless GL system in use: crInit, the first device, a windowed 32-bit mode of
// width x height with a 24/8 depth buffer, and a selected StdVertex buffer of 3000 vertices.
// The surfaces are checked on the first frame, as start-up asks.
bool StartHeadlessDevice(int width, int height);

}  // namespace testsupport
