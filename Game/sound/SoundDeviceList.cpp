#include "sound/SoundDeviceList.h"

#include <cstring>

#include "platform/audio/AudioDevices.h"
#include "services/CLogManager.h"
#include "services/StrDup.h"

namespace {

// The record a DirectSound driver would give for what the audio system says of the device. The
// audio system converts every format and rate for the buffers the game creates, so the secondary
// formats are all there; the primary ones are the device's own. Nothing is mixed in hardware.
void CapsFromDevice(const paudio::OutputDevice& d, const std::string& driver, DSCAPS* c) {
  std::memset(c, 0, sizeof *c);
  c->dwSize = sizeof(DSCAPS);
  uint32_t f = DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO;
  f |= d.bits > 8 ? DSCAPS_PRIMARY16BIT : DSCAPS_PRIMARY8BIT;
  f |= d.channels >= 2 ? DSCAPS_PRIMARYSTEREO : DSCAPS_PRIMARYMONO;
  // A driver with no sound behind it plays the part of DirectSound's emulation.
  if (driver == "dummy" || driver == "disk") f |= DSCAPS_EMULDRIVER;
  c->dwFlags = f;
  c->dwMinSecondarySampleRate = static_cast<uint32_t>(d.frequency);
  c->dwMaxSecondarySampleRate = static_cast<uint32_t>(d.frequency);
  c->dwPrimaryBuffers = 1;
}

}  // namespace

SoundDeviceList::SoundDeviceList() {
  paudio::DeviceTable table = paudio::EnumerateOutputDevices();
  if (!table.hasDefault) {
    LogGeneral("SoundDeviceList: no sound output device\n");
    return;
  }
  caps_ = new DeviceCaps[table.devices.size() + 1];
  DeviceCaps c{};
  c.known = table.defaultDevice.hasFormat;
  if (c.known) CapsFromDevice(table.defaultDevice, table.driver, &c.caps);
  Append(0, "Primary Sound Driver", "", c);
  for (const paudio::OutputDevice& d : table.devices) {
    c = DeviceCaps{};
    c.known = d.hasFormat;
    if (c.known) CapsFromDevice(d, table.driver, &c.caps);
    Append(paudio::DeviceReference(d.name), d.name.c_str(), d.name.c_str(), c);
  }
}

SoundDeviceList::~SoundDeviceList() {
  while (head_) {
    SoundDeviceNode* next = head_->next;
    delete[] head_->description;
    delete[] head_->deviceName;
    delete head_;
    head_ = next;
  }
  delete[] caps_;
}

void SoundDeviceList::Append(uint32_t reference, const char* description, const char* deviceName,
                             const DeviceCaps& caps) {
  SoundDeviceNode* node = new SoundDeviceNode{reference, StrDup(description), StrDup(deviceName), nullptr};
  SoundDeviceNode** tail = &head_;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  caps_[count_++] = caps;
}

int SoundDeviceList::GetCaps(int index, DSCAPS* caps) const {
  if (index < 0 || index >= count_ || !caps_[index].known || !caps) return 0;
  *caps = caps_[index].caps;
  return 1;
}
