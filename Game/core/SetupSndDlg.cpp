/*
 * Fills the sound page from the enumerated devices and the registry, keeps its controls consistent
 * while the user works, and writes them back on OK. The constructor fills the fixed quality and
 * channel lists, OnInitDialog adds the cards and preselects stored values, and OnCommand reacts to
 * the two controls that affect others. A card's position in the combo box equals its position in
 * the linked device list; the selection, the information text and the stored reference all rely on
 * that. The free functions at the end read single settings without a dialog.
 */
#include "core/SetupSndDlg.h"

#include <cstdio>
#include <cstdlib>

#include "core/RegistryKey.h"

namespace {

using pui::ControlKind;

// Dialog 129, 258 x 172 dialog units.
const DialogItem kSoundsDialog[] = {
    {-1, ControlKind::GroupBox, 7, 4, 244, 162, "Sound options", true, true, 0},
    {IDC_SND_CARD_LABEL, ControlKind::Static, 14, 18, 76, 10, "Sound card", true, true, 0},
    {IDC_SND_CARD, ControlKind::ComboBox, 92, 16, 152, 80, nullptr, true, true, 0},
    {IDC_SND_QUALITY_LABEL, ControlKind::Static, 14, 33, 76, 10, "Sound quality", true, true, 0},
    {IDC_SND_QUALITY, ControlKind::ComboBox, 92, 31, 100, 60, nullptr, true, true, 0},
    {IDC_SND_CHANNELS_LABEL, ControlKind::Static, 14, 48, 76, 10, "Number of channels", true, true, 0},
    {IDC_SND_CHANNELS, ControlKind::ComboBox, 92, 46, 40, 60, nullptr, true, true, 0},
    {IDC_SND_INFO, ControlKind::EditBox, 14, 64, 230, 64, nullptr, true, false, 0},
    {IDC_SND_REVERSE, ControlKind::CheckBox, 14, 134, 100, 10, "Reverse stereo", true, true, 0},
    {IDC_SND_DISABLE, ControlKind::CheckBox, 14, 148, 100, 10, "disable sounds", true, true, 0},
};

// A value counts only if it is exactly four bytes long and typed REG_DWORD. A key that does not
// open, an absent value and a value of another type or size all give the default.
uint32_t ReadSetting(const char* name, uint32_t defaultValue, bool* found = nullptr) {
  RegistryKey key;
  uint32_t v = 0, type = 0;
  bool ok = key.Open(RegRoot::CurrentUser, kSettingsKey) && key.ReadValue(name, &v, sizeof v, &type) == 4 &&
            type == REG_DWORD;
  if (found) *found = ok;
  return ok ? v : defaultValue;
}

// Works on a key the caller has already opened. It returns 0 for an absent value too, so a caller
// that must tell that from a stored 0 has to test *found.
uint32_t Dword(RegistryKey& key, const char* name, bool* found) {
  uint32_t v = 0, type = 0;
  *found = key.ReadValue(name, &v, sizeof v, &type) == 4 && type == REG_DWORD;
  return *found ? v : 0;
}

void WriteDword(RegistryKey& key, const char* name, uint32_t v) { key.WriteDword(name, &v); }

// Joins the names of the set bits in table order: flags holding b8, b16 and stereo give
// "8/16/stereo", and flags holding none of the four give an empty string.
std::string Formats(uint32_t flags, uint32_t b8, uint32_t b16, uint32_t mono, uint32_t stereo) {
  std::string s;
  const struct {
    uint32_t bit;
    const char* text;
  } parts[] = {{b8, "8"}, {b16, "16"}, {mono, "mono"}, {stereo, "stereo"}};
  for (const auto& p : parts) {
    if (!(flags & p.bit)) continue;
    if (!s.empty()) s += "/";
    s += p.text;
  }
  return s;
}

}  // namespace

SetupSndDlg::SetupSndDlg()
    : controls_("Sounds", 258, 172, kSoundsDialog, static_cast<int>(sizeof kSoundsDialog / sizeof kSoundsDialog[0])),
      devices_(std::make_unique<SoundDeviceList>()) {
  // The two lists are stored differently. For quality the position itself is the stored value, 0
  // to 2, so reordering the entries would change what existing settings mean. For channels the
  // number travels as item data: "12" sits at position 1 but is stored as 12.
  for (const char* s : {"Low (11025 Hz)", "Normal (22050 Hz)", "High (44100 Hz)"}) controls_.AddString(IDC_SND_QUALITY, s, 0);
  for (const char* s : {"8", "12", "16"}) controls_.AddString(IDC_SND_CHANNELS, s, std::atoi(s));
}

void SetupSndDlg::ApplyDisableRule() {
  // Reads the check box, so a caller that changes the box must do so before calling. The box
  // itself is not in the list, which lets the user switch sounds on again.
  bool on = !controls_.IsDlgButtonChecked(IDC_SND_DISABLE);
  for (int id : {IDC_SND_CARD, IDC_SND_CARD_LABEL, IDC_SND_QUALITY, IDC_SND_QUALITY_LABEL, IDC_SND_CHANNELS,
                 IDC_SND_CHANNELS_LABEL, IDC_SND_REVERSE})
    controls_.EnableWindow(id, on);
}

std::string SetupSndDlg::BuildDeviceInfo() const {
  DSCAPS caps;
  int card = controls_.GetCurSel(IDC_SND_CARD);
  // The selected position is passed straight to GetCaps as the device index, which holds because
  // OnInitDialog adds the cards in list order.
  if (devices_->GetHead() && card >= 0 && devices_->GetCaps(card, &caps)) {
    char line[96];
    std::string s = " Primary buffer: ";
    s += Formats(caps.dwFlags, DSCAPS_PRIMARY8BIT, DSCAPS_PRIMARY16BIT, DSCAPS_PRIMARYMONO, DSCAPS_PRIMARYSTEREO);
    s += "\r\n Second. buffers: ";
    s += Formats(caps.dwFlags, DSCAPS_SECONDARY8BIT, DSCAPS_SECONDARY16BIT, DSCAPS_SECONDARYMONO,
                 DSCAPS_SECONDARYSTEREO);
    std::snprintf(line, sizeof line, "\r\n Hardware memory: %d", static_cast<int>(caps.dwTotalHwMemBytes));
    s += line;
    s += "\r\n Driver: ";
    s += (caps.dwFlags & DSCAPS_CERTIFIED) ? "certified" : "not certified";
    if (caps.dwFlags & DSCAPS_EMULDRIVER) s += ", emulated";
    std::snprintf(line, sizeof line, "\r\n Minimum sample rate: %d", static_cast<int>(caps.dwMinSecondarySampleRate));
    s += line;
    std::snprintf(line, sizeof line, "\r\n Maximum sample rate: %d", static_cast<int>(caps.dwMaxSecondarySampleRate));
    s += line;
    return s;
  }
  // Reached with devices present when no card is selected or its capabilities could not be read.
  if (devices_->GetHead()) return " Cannot detect device's capabilities !\r\n Please, exit all sound programs.";
  return " No sound card selected.";
}

void SetupSndDlg::UpdateDeviceInfo() {
  selectedCard_ = controls_.GetCurSel(IDC_SND_CARD);
  controls_.SetWindowText(IDC_SND_INFO, BuildDeviceInfo());
}

void SetupSndDlg::OnInitDialog() {
  controls_.ResetContent(IDC_SND_CARD);
  // With no device the stored settings are not read. The disable box is checked and locked, so
  // OnOK stores DisabledSounds as 1, and quality and channels are left without a selection of
  // their own.
  if (!devices_->GetHead()) {
    controls_.AddString(IDC_SND_CARD, "No sound card available", 0);
    controls_.SetCurSel(IDC_SND_CARD, 0);
    controls_.CheckDlgButton(IDC_SND_DISABLE, true);
    disabled_ = true;
    controls_.EnableWindow(IDC_SND_DISABLE, false);
    ApplyDisableRule();
    // The box would keep its empty text; say why instead of leaving it blank.
    controls_.SetWindowText(IDC_SND_INFO, BuildDeviceInfo());
    return;
  }
  // Preselections come before the registry is read, so a missing or unusable stored value leaves
  // them standing: 8 channels, normal quality and the first card.
  controls_.SetCurSel(IDC_SND_CHANNELS, 0);
  controls_.SetCurSel(IDC_SND_QUALITY, 1);
  int index = 0;
  for (SoundDeviceNode* n = devices_->GetHead(); n; n = n->next, ++index)
    controls_.AddString(IDC_SND_CARD, n->description, index);
  controls_.SetCurSel(IDC_SND_CARD, 0);

  RegistryKey key;
  if (key.Open(RegRoot::CurrentUser, kSettingsKey)) {
    bool found = false;
    uint32_t v = Dword(key, "DisabledSounds", &found);
    if (v) {
      controls_.CheckDlgButton(IDC_SND_DISABLE, true);
      disabled_ = true;
    }
    if (found) ApplyDisableRule();
    v = Dword(key, "ReverseStereo", &found);
    if (v) {
      controls_.CheckDlgButton(IDC_SND_REVERSE, true);
      reverseStereo_ = true;
    }
    if (found) ApplyDisableRule();
    v = Dword(key, "SoundDevice", &found);
    if (found) {
      // The stored value is the device's reference, not its position, so the choice survives a
      // change in device order. If no device matches, the first card stays selected.
      index = 0;
      for (SoundDeviceNode* n = devices_->GetHead(); n; n = n->next, ++index)
        if (n->reference == v) {
          controls_.SetCurSel(IDC_SND_CARD, index);
          break;
        }
    }
    v = Dword(key, "NumberOfChannels", &found);
    if (found) {
      char text[16];
      // Matched by text: a stored 12 becomes "12" and selects the second entry, while a stored 10
      // matches nothing and leaves the preselection.
      std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
      for (int i = 0; i < controls_.GetCount(IDC_SND_CHANNELS); ++i)
        if (controls_.GetLBText(IDC_SND_CHANNELS, i) == text) controls_.SetCurSel(IDC_SND_CHANNELS, i);
    }
    v = Dword(key, "SoundQuality", &found);
    // The unsigned comparison also rejects huge values before the cast to int; with three entries
    // only 0 to 2 pass.
    if (found && v < static_cast<uint32_t>(controls_.GetCount(IDC_SND_QUALITY)))
      controls_.SetCurSel(IDC_SND_QUALITY, static_cast<int>(v));
    key.Close();
  }
  // Runs last, so the text describes the card finally selected.
  UpdateDeviceInfo();
}

void SetupSndDlg::OnCommand(int id, int code) {
  if (id == IDC_SND_DISABLE && code == BN_CLICKED) ApplyDisableRule();
  else if (id == IDC_SND_CARD && code == CBN_SELCHANGE) UpdateDeviceInfo();
}

void SetupSndDlg::OnOK() {
  disabled_ = controls_.IsDlgButtonChecked(IDC_SND_DISABLE);
  reverseStereo_ = controls_.IsDlgButtonChecked(IDC_SND_REVERSE);
  selectedCard_ = controls_.GetCurSel(IDC_SND_CARD);
  RegistryKey key;
  // If the key cannot be opened, the members already hold the new choices but nothing is stored.
  if (!key.Open(RegRoot::CurrentUser, kSettingsKey)) return;
  WriteDword(key, "DisabledSounds", disabled_ ? 1 : 0);
  WriteDword(key, "ReverseStereo", reverseStereo_ ? 1 : 0);
  if (SoundDeviceNode* n = devices_->GetHead()) {
    // Position 1 takes one step to the second node. The test of n->next stops at the last node,
    // and a selection of -1 takes no step and stores the first device.
    for (int i = 0; n->next && i < selectedCard_; ++i) n = n->next;
    WriteDword(key, "SoundDevice", n->reference);
  }
  // Without a sound device the two lists show nothing, and nothing is stored for them.
  int channels = controls_.GetItemData(IDC_SND_CHANNELS, controls_.GetCurSel(IDC_SND_CHANNELS));
  if (channels != CB_ERR) WriteDword(key, "NumberOfChannels", static_cast<uint32_t>(channels));
  int quality = controls_.GetCurSel(IDC_SND_QUALITY);
  if (quality != CB_ERR) WriteDword(key, "SoundQuality", static_cast<uint32_t>(quality));
  key.Close();
}

uint32_t ReadDisabledSoundsSetting() {
  SoundDeviceList devices;
  // Checked before the registry, so a stored 0 from a time when a device was present cannot switch
  // sounds on without one.
  if (!devices.GetHead()) return 1;
  return ReadSetting("DisabledSounds", 0);
}

uint32_t ReadReverseStereoSetting() { return ReadSetting("ReverseStereo", 0); }
uint32_t ReadSoundDeviceSetting() { return ReadSetting("SoundDevice", 0); }
uint32_t ReadNumberOfChannelsSetting() { return ReadSetting("NumberOfChannels", 16); }
