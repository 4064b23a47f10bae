#pragma once
// The "Sounds" page of the setup sheet: sound device, quality, channels, reverse stereo, disable.
#include <cstdint>
#include <memory>
#include <string>

#include "core/DialogControls.h"
#include "sound/SoundDeviceList.h"

enum {
  IDC_SND_CARD = 1046, IDC_SND_CARD_LABEL = 1047, IDC_SND_QUALITY = 1048, IDC_SND_QUALITY_LABEL = 1049,
  IDC_SND_CHANNELS = 1050, IDC_SND_CHANNELS_LABEL = 1053, IDC_SND_INFO = 1061, IDC_SND_REVERSE = 1062,
  IDC_SND_DISABLE = 1030,
};

class SetupSndDlg {
 public:
  // Enumerates the sound devices; the list lives as long as the page.
  SetupSndDlg();

  void OnInitDialog();
  void OnCommand(int id, int code);
  // Stores the values.
  void OnOK();

  DialogControls& Controls() { return controls_; }
  const DialogControls& Controls() const { return controls_; }
  const SoundDeviceList& Devices() const { return *devices_; }
  int SelectedCard() const { return selectedCard_; }

  // The text of the device information box for the selected card.
  std::string BuildDeviceInfo() const;

 private:
  void ApplyDisableRule();
  void UpdateDeviceInfo();

  DialogControls controls_;
  std::unique_ptr<SoundDeviceList> devices_;
  int selectedCard_ = -1;
  bool disabled_ = false;
  bool reverseStereo_ = false;
};

// Single sound settings of the Settings key, each with its default.
uint32_t ReadDisabledSoundsSetting();   // 1 when the machine has no sound device at all
uint32_t ReadReverseStereoSetting();    // 0
uint32_t ReadSoundDeviceSetting();      // 0, the primary sound driver
uint32_t ReadNumberOfChannelsSetting(); // 16
