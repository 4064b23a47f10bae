/*
 * Builds the display and sound device lists that the setup tests share, and puts the registry,
 * options, renderer and sound table into a known state around each test. The lists are
 * deliberately uneven, so that choosing a default, falling back and finding nothing each have a
 * case. Expected indexes and strings in the tests follow the order of entries here.
 */
#include "SetupFixture.h"

D3DDeviceView MakeDevice(const std::string& name, std::vector<DisplayModeView> modes,
                         std::vector<ZFormatView> zFormats, bool bump) {
  D3DDeviceView d;
  d.name = name;
  d.description = name;
  d.modes = std::move(modes);
  d.zFormats = std::move(zFormats);
  // One flag drives three capabilities: with bump the device has both EMBM bits and 3 textures,
  // without it neither bit and 2 textures.
  d.embm = d.embmLuminance = bump;
  d.maxSimultaneousTextures = bump ? 3 : 2;
  return d;
}

std::vector<DriverView> TwoCardDevices() {
  DriverView primary;
  primary.name = "display";
  primary.description = "Primary Display Driver";
  primary.devices = {
      MakeDevice("RGB Emulation", {{640, 480, {16}, {60}}}, {{16, 0}}, true),
      MakeDevice("Direct3D HAL",
                 {{320, 200, {16}, {60}},
                  {640, 400, {16}, {60}},
                  {640, 480, {8, 16, 32}, {60, 70, 72, 85}},
                  {800, 600, {32, 16}, {75}}},
                 {{24, 8}, {16, 0}, {32, 0}}, false),
  };
  DriverView second;
  second.name = "card2";
  // Has no 640x480 mode and lists its 32-bit z format first, so defaults that suit the primary
  // card must be searched for again here.
  second.description = "3D Accelerator";
  second.devices = {MakeDevice("Direct3D HAL", {{1024, 768, {32}, {60, 100}}, {800, 600, {16, 32}, {72}}},
                               {{32, 0}, {16, 0}}, false)};
  DriverView empty;
  empty.name = "tv";
  empty.description = "Television Out";
  return {primary, second, empty};
}

paudio::DeviceTable TwoSoundDevices() {
  paudio::DeviceTable t;
  t.driver = "pulseaudio";
  paudio::OutputDevice speakers;
  speakers.name = "Built-in Audio Analog Stereo";
  speakers.hasFormat = true;
  speakers.frequency = 48000;
  speakers.channels = 2;
  speakers.bits = 32;
  speakers.isFloat = true;
  paudio::OutputDevice headset;
  headset.name = "USB Headset Mono";
  t.devices = {speakers, headset};
  t.hasDefault = true;
  t.defaultDevice = speakers;
  return t;
}

void SetupTest::SetUp() {
  // Must come before CreateKey, which would otherwise work on whatever registry directory was set
  // before.
  preg::SetRegistryDir(dir_.path() + "/registry");
  ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, kSettings));
  theDisplayOptions() = DisplayOptions();
  renderer.devices = TwoCardDevices();
  sound_ = TwoSoundDevices();
  // Receives the address of a fixture member, so TearDown passes null before the fixture is
  // destroyed.
  paudio::SetDeviceTableForTests(&sound_);
}

void SetupTest::TearDown() {
  paudio::SetDeviceTableForTests(nullptr);
  preg::SetRegistryDir("");
  theDisplayOptions() = DisplayOptions();
}
