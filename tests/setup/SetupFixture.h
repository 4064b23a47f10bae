#pragma once
// A program directory with its own registry, the fake renderer and a few device lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CoreTestSupport.h"
#include "core/DisplaySettings.h"
#include "platform/audio/AudioDevices.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

constexpr const char* kSettings = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";

// The primary display driver: "RGB Emulation" (bump mapping, three textures) and "Direct3D HAL"
// (modes below 640x480, 640x480 with four rates, 800x600; z formats 24/8, 16/0, 32/0); then a
// second card with one "Direct3D HAL" of its own modes; then a driver without devices.
std::vector<DriverView> TwoCardDevices();
D3DDeviceView MakeDevice(const std::string& name, std::vector<DisplayModeView> modes,
                         std::vector<ZFormatView> zFormats, bool bump);

// Two output devices; the second reports nothing of itself.
paudio::DeviceTable TwoSoundDevices();

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void StoreDword(const char* name, uint32_t v) { preg::SetDword(preg::Root::CurrentUser, kSettings, name, v); }
  void StoreString(const char* name, const char* v) { preg::SetString(preg::Root::CurrentUser, kSettings, name, v); }
  bool Stored(const char* name, uint32_t* v) { return preg::GetDword(preg::Root::CurrentUser, kSettings, name, v); }
  bool StoredText(const char* name, std::string* v) {
    return preg::GetString(preg::Root::CurrentUser, kSettings, name, v);
  }
  size_t StoredCount() { return preg::ValueNames(preg::Root::CurrentUser, kSettings).size(); }
  // The Settings key cannot be opened (or created) any more.
  void BreakRegistry() { preg::SetRegistryDir("/proc/korvane-no-registry"); }

  testsupport::TempProgramDir dir_;
  FakeCoreRenderer renderer;
  paudio::DeviceTable sound_;
};
