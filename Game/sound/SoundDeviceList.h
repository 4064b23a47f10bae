#pragma once
// The sound output devices of the machine for the "Sounds" page of the setup sheet: the primary
// sound driver first, then every device in the order the audio system lists them.
#include <cstdint>

// The capability record of a device, laid out as DirectSound's (96 bytes).
struct DSCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMinSecondarySampleRate;
  uint32_t dwMaxSecondarySampleRate;
  uint32_t dwPrimaryBuffers;
  uint32_t dwMaxHwMixingAllBuffers;
  uint32_t dwMaxHwMixingStaticBuffers;
  uint32_t dwMaxHwMixingStreamingBuffers;
  uint32_t dwFreeHwMixingAllBuffers;
  uint32_t dwFreeHwMixingStaticBuffers;
  uint32_t dwFreeHwMixingStreamingBuffers;
  uint32_t dwMaxHw3DAllBuffers;
  uint32_t dwMaxHw3DStaticBuffers;
  uint32_t dwMaxHw3DStreamingBuffers;
  uint32_t dwFreeHw3DAllBuffers;
  uint32_t dwFreeHw3DStaticBuffers;
  uint32_t dwFreeHw3DStreamingBuffers;
  uint32_t dwTotalHwMemBytes;
  uint32_t dwFreeHwMemBytes;
  uint32_t dwMaxContigFreeHwMemBytes;
  uint32_t dwUnlockTransferRateHwBuffers;
  uint32_t dwPlayCpuOverheadSwBuffers;
  uint32_t dwReserved1;
  uint32_t dwReserved2;
};
static_assert(sizeof(DSCAPS) == 96, "DSCAPS is 96 bytes");

enum : uint32_t {
  DSCAPS_PRIMARYMONO = 0x1,
  DSCAPS_PRIMARYSTEREO = 0x2,
  DSCAPS_PRIMARY8BIT = 0x4,
  DSCAPS_PRIMARY16BIT = 0x8,
  DSCAPS_CONTINUOUSRATE = 0x10,
  DSCAPS_EMULDRIVER = 0x20,
  DSCAPS_CERTIFIED = 0x40,
  DSCAPS_SECONDARYMONO = 0x100,
  DSCAPS_SECONDARYSTEREO = 0x200,
  DSCAPS_SECONDARY8BIT = 0x400,
  DSCAPS_SECONDARY16BIT = 0x800,
};

struct SoundDeviceNode {
  // Stands for the device's GUID: 0 for the primary sound driver, else a number that stays the
  // same for the same device name in every run (the "SoundDevice" setting stores it).
  uint32_t reference;
  char* description;  // owned copy
  char* deviceName;   // the audio system's name; empty for the primary sound driver
  SoundDeviceNode* next;
};

class SoundDeviceList {
 public:
  // Enumerates the output devices and appends one node per device.
  SoundDeviceList();
  virtual ~SoundDeviceList();
  SoundDeviceList(const SoundDeviceList&) = delete;
  SoundDeviceList& operator=(const SoundDeviceList&) = delete;

  SoundDeviceNode* GetHead() const { return head_; }
  int GetCount() const { return count_; }
  // 1 after filling caps from what the audio system reports of the device at that list index;
  // 0 when nothing is known of it (or the index is outside the list).
  int GetCaps(int index, DSCAPS* caps) const;

 private:
  struct DeviceCaps {
    bool known;
    DSCAPS caps;
  };
  void Append(uint32_t reference, const char* description, const char* deviceName, const DeviceCaps& caps);

  SoundDeviceNode* head_ = nullptr;
  int count_ = 0;
  DeviceCaps* caps_ = nullptr;  // one per list index
};
