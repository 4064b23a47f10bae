#pragma once
// The machine's sound output devices, standing in for the DirectSound device enumeration.
#include <cstdint>
#include <string>
#include <vector>

namespace paudio {

// What the audio system reports of one output device.
struct OutputDevice {
  std::string name;
  bool hasFormat = false;  // the values below are known
  int frequency = 0;     // Hz
  int channels = 0;
  int bits = 0;          // bits per sample of the device's own format
  bool isFloat = false;
};

// The output devices in the order the audio system lists them, and the system's default device
// (present whenever there is any device at all).
struct DeviceTable {
  std::string driver;  // the audio system's driver ("pulseaudio", "alsa", "dummy", ...)
  std::vector<OutputDevice> devices;
  bool hasDefault = false;
  OutputDevice defaultDevice;
};

DeviceTable EnumerateOutputDevices();

// A stable non-zero number for a device name; 0 stays the default device.
uint32_t DeviceReference(const std::string& name);

// The name of the output device with that reference, for opening it; empty for 0 and for a
// device that is gone (both mean the default device).
std::string DeviceNameForReference(uint32_t reference);

// Tests put a fixed table in place; null restores the machine's.
void SetDeviceTableForTests(const DeviceTable* table);

}  // namespace paudio
