#pragma once
// A recording stand-in for the whole layer, for unit tests of the render layer. It reports the
// standard drivers, formats and modes (editable before use), keeps the states it is given, backs
// surfaces, textures and vertex buffers with memory so locks work, and logs every call with its
// numeric arguments (draw calls also with the vertex bytes and indices drawn). Failures can be
// injected per method, and the device can be lost and restored.
//
//   d3d7::RecordingSystem fake;
//   d3d7::ScopedSystem use(&fake);
//   ... run the code under test ...
//   EXPECT_EQ(fake.Count("Device::SetRenderState"), 1u);
//   fake.FailNext("Surface::Lock");            // the next lock is refused
//   fake.LoseDevice();                         // draws fail until RestoreAllSurfaces
//
// Method names are "Class::Method" with Class one of System, DirectDraw, Direct3D, Device,
// Surface, VertexBuffer, Clipper.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d7/D3d7.h"
#include "platform/d3d7/D3d7Standard.h"

namespace d3d7 {

struct Call {
  std::string method;         // "Device::SetRenderState"
  std::vector<int64_t> args;  // numeric arguments in order (pointers as object ids, 0 = null)
  std::string text;           // "Device::SetRenderState(27, 1) = 0"
  HResult result = kOk;
  uint32_t object = 0;              // id of the object called (0 for System)
  std::vector<uint8_t> vertices;    // draws: the vertices drawn (bytes)
  std::vector<uint16_t> indices;    // indexed draws
  std::vector<float> floats;        // transforms, clip planes, viewport depth, clear z
};

class RecordingSystem : public System {
 public:
  struct Driver {
    bool hasGuid = false;  // false: the primary display driver (null GUID)
    Guid guid;
    std::string name = standard::kDriverName;
    std::string description = standard::kDriverDescription;
    DeviceIdentifier identifier;
  };
  struct Device3D {
    std::string name = standard::kDeviceName;
    std::string description = standard::kDeviceDescription;
    DeviceDesc7 desc = standard::HalDeviceDesc(4);
  };

  RecordingSystem();
  ~RecordingSystem() override;

  // What enumeration reports; every driver has the same devices, formats and modes.
  std::vector<Driver> drivers;
  std::vector<Device3D> devices;
  std::vector<PixelFormat> zBufferFormats;
  std::vector<PixelFormat> textureFormats;
  std::vector<standard::DisplayMode> displayModes;

  // The call log.
  const std::vector<Call>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  size_t Count(const std::string& method) const;
  std::vector<const Call*> Find(const std::string& method) const;
  const Call* Last(const std::string& method) const;  // null when never called
  std::string Dump() const;                            // one text line per call

  // The next `count` calls of `method` fail with `code` (count -1: every call until cleared).
  void FailNext(const std::string& method, HResult code = kErrGeneric, int count = 1);
  void ClearFailures() { failures_.clear(); }
  // The device is lost: scene, clear, present, blits, locks and draws fail with kErrSurfaceLost
  // until RestoreAllSurfaces succeeds; TestCooperativeLevel fails while restoring is not allowed.
  void LoseDevice(bool canRestore = true);
  void AllowRestore(bool on) { canRestore_ = on; }
  bool lost() const { return lost_; }

  // Off: every call still works on the fake's objects (states, locks, failures, loss) but none
  // is logged and indices are not scanned, so that a benchmark measures its caller alone (see
  // NullSystem).
  void SetRecording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  // Off: blits and fills leave the pixels as they were (a present costs nothing).
  void SetDrawing(bool on) { drawing_ = on; }
  bool drawing() const { return drawing_; }

  // Live objects (leak checks in tests).
  int liveObjects() const { return live_; }

  // System
  HResult EnumerateDrivers(EnumDriverCallback callback, void* context, uint32_t flags) override;
  HResult CreateDirectDraw(const Guid* driver, DirectDraw** out) override;

  // Used by the fake's objects.
  HResult Enter(const char* method, uint32_t object, bool lossAffects);
  Call& Record(const std::string& method, uint32_t object, std::vector<int64_t> args,
               HResult result);
  uint32_t NewObjectId() { return ++nextId_; }
  void ObjectCreated() { ++live_; }
  void ObjectDestroyed() { --live_; }
  HResult Restore();
  bool canRestore() const { return canRestore_; }

 private:
  struct Failure {
    std::string method;
    HResult code;
    int count;
  };
  std::vector<Call> calls_;
  std::vector<Failure> failures_;
  bool recording_ = true;
  bool drawing_ = true;
  bool lost_ = false;
  bool canRestore_ = true;
  uint32_t nextId_ = 0;
  int live_ = 0;
};

// Makes a system current for a scope and restores the previous one.
class ScopedSystem {
 public:
  explicit ScopedSystem(System* system);
  ~ScopedSystem();
  ScopedSystem(const ScopedSystem&) = delete;
  ScopedSystem& operator=(const ScopedSystem&) = delete;

 private:
  System* previous_;
};

// The fake with its log off: takes every call, draws and records nothing. Benchmarks measure the
// game's own cost of a frame on it.
class NullSystem : public RecordingSystem {
 public:
  NullSystem() {
    SetRecording(false);
    SetDrawing(false);
  }
};

// Object id of a fake object (0 for null or an object of another system).
uint32_t RecordingId(const Object* object);

}  // namespace d3d7
