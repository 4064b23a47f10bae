#pragma once
// The display settings a started game finds stored: windowed on the GL device at a given size, as
// a player's first setup leaves them. Into the registry that preg points at.
#include <string>

#include "platform/registry/Registry.h"

namespace testsupport {

inline bool StoreWindowedSettings(int width, int height) {
  const char* key = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";
  if (!preg::CreateKey(preg::Root::CurrentUser, key)) return false;
  preg::SetDword(preg::Root::CurrentUser, key, "RunWindowed", 1);
  preg::SetString(preg::Root::CurrentUser, key, "DirectDrawDevice", "display (Primary Display Driver)");
  preg::SetString(preg::Root::CurrentUser, key, "Direct3DDevice", "Direct3D HAL");
  preg::SetString(preg::Root::CurrentUser, key, "GraphicsMode",
                  (std::to_string(width) + "x" + std::to_string(height)).c_str());
  preg::SetDword(preg::Root::CurrentUser, key, "ZBuffer", 0);
  preg::SetDword(preg::Root::CurrentUser, key, "RenderDepth", 0);
  preg::SetDword(preg::Root::CurrentUser, key, "Refresh", 0);
  return true;
}

}  // namespace testsupport
