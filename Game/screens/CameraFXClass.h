#pragma once
// STUB: camera effects; the screens subsystem replaces it with the effect player.
class CameraFXClass {
 public:
  static bool IsActive() { return false; }
};
