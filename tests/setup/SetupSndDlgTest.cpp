/*
 * Checks the sound page of the setup dialog and the device list behind it, first on the fixture's
 * device table and settings store, then on SDL's own drivers. A page test puts settings in the
 * store if it needs them, runs OnInitDialog to fill the controls, acts as the user through the
 * controls, and calls OnOK to write the choices back. Changing a control does not tell the page,
 * so each user action that the page must react to is followed by the matching OnCommand. What was
 * written is then read both raw, with Stored, and through the Read functions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "SetupFixture.h"
#include "core/SetupSndDlg.h"
#include "sound/SoundDeviceList.h"

namespace {

using SoundsPage = SetupTest;

// The controls that go grey together when sounds are disabled. The disable box itself is left out
// because it has to stay usable to turn sounds on again; only a machine without a device greys it
// too.
const int kDisableRuleIds[] = {IDC_SND_CARD,     IDC_SND_CARD_LABEL,     IDC_SND_QUALITY, IDC_SND_QUALITY_LABEL,
                               IDC_SND_CHANNELS, IDC_SND_CHANNELS_LABEL, IDC_SND_REVERSE};

std::string SelText(const DialogControls& c, int id) { return c.GetLBText(id, c.GetCurSel(id)); }

TEST_F(SoundsPage, DeviceListPutsThePrimaryDriverFirst) {
  SoundDeviceList list;
  ASSERT_EQ(list.GetCount(), 3);
  SoundDeviceNode* n = list.GetHead();
  EXPECT_EQ(n->reference, 0u);
  EXPECT_STREQ(n->description, "Primary Sound Driver");
  n = n->next;
  EXPECT_STREQ(n->description, "Built-in Audio Analog Stereo");
  EXPECT_EQ(n->reference, paudio::DeviceReference("Built-in Audio Analog Stereo"));
  EXPECT_NE(n->reference, 0u);
  n = n->next;
  EXPECT_STREQ(n->description, "USB Headset Mono");
  EXPECT_EQ(n->next, nullptr);
  // The reference is a function of the name alone, so a stored choice survives a restart.
  EXPECT_EQ(n->reference, paudio::DeviceReference(std::string("USB Headset ") + "Mono"));
  EXPECT_EQ(paudio::DeviceReference("a"), 0xe40c292cu);  // FNV-1a: fixed across runs and builds
  // The sound start-up turns a stored reference back into the device to open.
  EXPECT_EQ(paudio::DeviceNameForReference(n->reference), "USB Headset Mono");
  // Reference 0 is the primary driver and names no particular device. An unknown reference gives
  // the same answer, so the name alone cannot tell a vanished device from the default choice.
  EXPECT_EQ(paudio::DeviceNameForReference(0), "");
  EXPECT_EQ(paudio::DeviceNameForReference(12345), "");

  DSCAPS caps;
  // GetCaps takes a position in the list, not a reference, and returns 1 or 0. With three entries,
  // 0 to 2 are valid, so 3 and -1 below test both ends.
  ASSERT_EQ(list.GetCaps(0, &caps), 1);
  EXPECT_EQ(caps.dwSize, 96u);
  EXPECT_EQ(caps.dwMaxSecondarySampleRate, 48000u);
  EXPECT_EQ(list.GetCaps(2, &caps), 0);  // nothing known of the headset
  EXPECT_EQ(list.GetCaps(3, &caps), 0);
  EXPECT_EQ(list.GetCaps(-1, &caps), 0);
}

TEST_F(SoundsPage, DefaultsAndDeviceInformation) {
  SetupSndDlg page;
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  EXPECT_EQ(c.Items(IDC_SND_CARD),
            (std::vector<std::string>{"Primary Sound Driver", "Built-in Audio Analog Stereo", "USB Headset Mono"}));
  EXPECT_EQ(c.GetCurSel(IDC_SND_CARD), 0);
  EXPECT_EQ(SelText(c, IDC_SND_CHANNELS), "8");
  EXPECT_EQ(SelText(c, IDC_SND_QUALITY), "Normal (22050 Hz)");
  EXPECT_FALSE(c.IsWindowEnabled(IDC_SND_INFO));
  EXPECT_EQ(c.GetWindowText(IDC_SND_INFO),
            " Primary buffer: 16/stereo\r\n Second. buffers: 8/16/mono/stereo\r\n Hardware memory: 0"
            "\r\n Driver: not certified\r\n Minimum sample rate: 48000\r\n Maximum sample rate: 48000");
  ASSERT_TRUE(c.UserSelect(IDC_SND_CARD, 2));
  // UserSelect only moves the selection; the information text is rebuilt when the page gets this
  // notification.
  page.OnCommand(IDC_SND_CARD, CBN_SELCHANGE);
  EXPECT_EQ(c.GetWindowText(IDC_SND_INFO),
            " Cannot detect device's capabilities !\r\n Please, exit all sound programs.");

  // A driver with nothing behind it reads as an emulated one.
  sound_.driver = "dummy";
  // One channel and 8 bits turn "16/stereo" into "8/mono" in the primary buffer line only. The
  // secondary buffer line and the sample rates stay as they were.
  sound_.defaultDevice.channels = 1;
  sound_.defaultDevice.bits = 8;
  SetupSndDlg dummy;
  dummy.OnInitDialog();
  EXPECT_EQ(dummy.Controls().GetWindowText(IDC_SND_INFO),
            " Primary buffer: 8/mono\r\n Second. buffers: 8/16/mono/stereo\r\n Hardware memory: 0"
            "\r\n Driver: not certified, emulated\r\n Minimum sample rate: 48000\r\n Maximum sample rate: 48000");
}

TEST_F(SoundsPage, NoSoundDevice) {
  paudio::DeviceTable none;
  paudio::SetDeviceTableForTests(&none);
  // Sounds are stored as enabled, so the 1 read back further down can only come from the missing
  // device.
  StoreDword("DisabledSounds", 0);
  SetupSndDlg page;
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  EXPECT_EQ(c.Items(IDC_SND_CARD), (std::vector<std::string>{"No sound card available"}));
  EXPECT_EQ(c.GetCurSel(IDC_SND_CARD), 0);
  EXPECT_TRUE(c.IsDlgButtonChecked(IDC_SND_DISABLE));
  EXPECT_FALSE(c.IsWindowEnabled(IDC_SND_DISABLE));
  for (int id : kDisableRuleIds) EXPECT_FALSE(c.IsWindowEnabled(id)) << id;
  EXPECT_EQ(c.GetWindowText(IDC_SND_INFO), " No sound card selected.");
  EXPECT_EQ(ReadDisabledSoundsSetting(), 1u);  // whatever is stored
  page.OnOK();
  uint32_t v = 0;
  ASSERT_TRUE(Stored("DisabledSounds", &v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(Stored("ReverseStereo", &v));
  EXPECT_EQ(v, 0u);
  // With no device to choose from, OK writes the two check boxes but no device, channel count or
  // quality.
  EXPECT_FALSE(Stored("SoundDevice", &v));
  EXPECT_FALSE(Stored("NumberOfChannels", &v));
  EXPECT_FALSE(Stored("SoundQuality", &v));
}

TEST_F(SoundsPage, DisableRule) {
  SetupSndDlg page;
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  for (int id : kDisableRuleIds) EXPECT_TRUE(c.IsWindowEnabled(id)) << id;
  ASSERT_TRUE(c.UserClick(IDC_SND_DISABLE));
  page.OnCommand(IDC_SND_DISABLE, BN_CLICKED);
  for (int id : kDisableRuleIds) EXPECT_FALSE(c.IsWindowEnabled(id)) << id;
  EXPECT_TRUE(c.IsWindowEnabled(IDC_SND_DISABLE));
  EXPECT_FALSE(c.UserSelect(IDC_SND_CHANNELS, 2));  // a disabled list takes no choice
  ASSERT_TRUE(c.UserClick(IDC_SND_DISABLE));
  page.OnCommand(IDC_SND_DISABLE, BN_CLICKED);
  for (int id : kDisableRuleIds) EXPECT_TRUE(c.IsWindowEnabled(id)) << id;
}

TEST_F(SoundsPage, PreselectionAndOkStoreChannelsAndQuality) {
  uint32_t headset = paudio::DeviceReference("USB Headset Mono");
  // Each stored value differs from the page's default, so a control that ignored the store would
  // show up.
  StoreDword("DisabledSounds", 1);
  StoreDword("ReverseStereo", 1);
  StoreDword("SoundDevice", headset);
  StoreDword("NumberOfChannels", 16);
  StoreDword("SoundQuality", 2);
  SetupSndDlg page;
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  EXPECT_TRUE(c.IsDlgButtonChecked(IDC_SND_DISABLE));
  EXPECT_TRUE(c.IsDlgButtonChecked(IDC_SND_REVERSE));
  EXPECT_FALSE(c.IsWindowEnabled(IDC_SND_CARD));
  // Greying the list does not lose the stored choice: the headset is still selected at position 2.
  EXPECT_EQ(c.GetCurSel(IDC_SND_CARD), 2);
  EXPECT_EQ(SelText(c, IDC_SND_CHANNELS), "16");
  EXPECT_EQ(SelText(c, IDC_SND_QUALITY), "High (44100 Hz)");

  // The user turns sounds on, picks 12 channels and "Low (11025 Hz)", and the speakers.
  c.UserClick(IDC_SND_DISABLE);
  // This must come before the selections below, since a list refuses a choice while it is
  // disabled.
  page.OnCommand(IDC_SND_DISABLE, BN_CLICKED);
  c.UserSelect(IDC_SND_CHANNELS, 1);
  c.UserSelect(IDC_SND_QUALITY, 0);
  c.UserSelect(IDC_SND_CARD, 1);
  page.OnCommand(IDC_SND_CARD, CBN_SELCHANGE);
  page.OnOK();
  // The three lists are stored in different ways: the device as its reference, the channels as the
  // number shown (position 1 gives 12), and the quality as its position (0 for "Low").
  const struct {
    const char* name;
    uint32_t value;
  } rows[] = {{"DisabledSounds", 0},
              {"ReverseStereo", 1},
              {"SoundDevice", paudio::DeviceReference("Built-in Audio Analog Stereo")},
              {"NumberOfChannels", 12},
              {"SoundQuality", 0}};  // start-up runs "Low" at 22050 Hz
  for (const auto& r : rows) {
    uint32_t v = 99;
    EXPECT_TRUE(Stored(r.name, &v)) << r.name;
    EXPECT_EQ(v, r.value) << r.name;
  }
  EXPECT_EQ(ReadDisabledSoundsSetting(), 0u);
  EXPECT_EQ(ReadReverseStereoSetting(), 1u);
  EXPECT_EQ(ReadNumberOfChannelsSetting(), 12u);
}

TEST_F(SoundsPage, StoredDeviceThatIsGoneKeepsThePrimaryDriverAndReadersHaveDefaults) {
  // Neither value matches an entry: no device has this reference, and 5 channels are not offered.
  StoreDword("SoundDevice", 12345);
  StoreDword("NumberOfChannels", 5);
  SetupSndDlg page;
  page.OnInitDialog();
  EXPECT_EQ(page.Controls().GetCurSel(IDC_SND_CARD), 0);
  EXPECT_EQ(SelText(page.Controls(), IDC_SND_CHANNELS), "8");
  page.OnOK();
  uint32_t v = 99;
  ASSERT_TRUE(Stored("SoundDevice", &v));
  // OK replaces the stale reference with the primary driver's 0.
  EXPECT_EQ(v, 0u);
  preg::DeleteValue(preg::Root::CurrentUser, kSettings, "SoundDevice");
  preg::DeleteValue(preg::Root::CurrentUser, kSettings, "NumberOfChannels");
  preg::DeleteValue(preg::Root::CurrentUser, kSettings, "ReverseStereo");
  preg::DeleteValue(preg::Root::CurrentUser, kSettings, "DisabledSounds");
  EXPECT_EQ(ReadSoundDeviceSetting(), 0u);
  // The reader falls back to 16 channels, while the page preselects 8 when it has no usable value.
  // The two defaults are separate.
  EXPECT_EQ(ReadNumberOfChannelsSetting(), 16u);
  EXPECT_EQ(ReadReverseStereoSetting(), 0u);
  EXPECT_EQ(ReadDisabledSoundsSetting(), 0u);
}

TEST_F(SoundsPage, SettingsKeyThatCannotBeOpened) {
  StoreDword("DisabledSounds", 1);
  BreakRegistry();
  SetupSndDlg page;
  page.OnInitDialog();
  EXPECT_FALSE(page.Controls().IsDlgButtonChecked(IDC_SND_DISABLE));
  EXPECT_EQ(SelText(page.Controls(), IDC_SND_CHANNELS), "8");
  page.OnOK();
  // The store must be readable again before counting. The one value left is the one stored at the
  // start, so OnOK added nothing and did not fail.
  preg::SetRegistryDir(dir_.path() + "/registry");
  EXPECT_EQ(StoredCount(), 1u);
}

// The machine's own audio system: SDL's dummy driver has one output, an unknown driver none.
TEST(SoundDeviceListOnSdl, DummyAndMissingDrivers) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    SoundDeviceList list;
    // The checks are skipped where SDL offers no dummy output. Otherwise the list holds the
    // primary entry plus at least one real device, hence two or more.
    if (list.GetHead()) {
      EXPECT_EQ(list.GetHead()->reference, 0u);
      EXPECT_STREQ(list.GetHead()->description, "Primary Sound Driver");
      EXPECT_GE(list.GetCount(), 2);
    }
  }
  setenv("SDL_AUDIODRIVER", "korvane-no-such-driver", 1);
  {
    SoundDeviceList list;
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    DSCAPS caps;
    EXPECT_EQ(list.GetCaps(0, &caps), 0);
  }
  // The environment is shared by the whole process, so later tests need the earlier driver choice
  // back.
  if (saved.empty()) unsetenv("SDL_AUDIODRIVER");
  else setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

}  // namespace
