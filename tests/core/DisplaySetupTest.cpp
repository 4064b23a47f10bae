/*
 * Checks the way from stored display settings to an open device, and some smaller start-up rules.
 * The match tests feed settings straight to MatchDisplaySettings; the SetupLoop tests store them
 * in a registry below a temporary folder and call StartDisplay with a scripted sheet in place of
 * the dialog. That sheet takes its answers from one shared queue and records the reason for each
 * showing, so a test fills the queue first and counts the reasons afterwards. The last tests cover
 * sound channels, music volume, font names and save folders.
 */
#include <gtest/gtest.h>

#include <deque>

#include "CoreTestSupport.h"
#include "core/CGameApp.h"
#include "core/DisplaySettings.h"
#include "core/RegistryKey.h"
#include "core/SetupSheet.h"
#include "platform/app/App.h"
#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// `z`, `depth` and `refresh` are indexes into the device's and mode's lists, not bits or rates.
// Every has-flag is set, so a test that wants a missing value clears that one flag.
StoredDisplaySettings Stored(const char* driver, const char* device, const char* mode, uint32_t z, uint32_t depth,
                             uint32_t refresh) {
  StoredDisplaySettings s;
  s.hasDriver = s.hasDevice = s.hasMode = s.hasZBuffer = s.hasRenderDepth = s.hasRefresh = true;
  s.driver = driver;
  s.device = device;
  s.mode = mode;
  s.zBuffer = z;
  s.renderDepth = depth;
  s.refresh = refresh;
  return s;
}

// The driver text is the name with the description in brackets, and texts match without regard to
// case. In the first row index 1 picks Z format {24, 8}, depth 32 and rate 75. Z index 2 is past
// the two formats, and depth index 1 is past the single depth of 800x600; both make the match
// incomplete, unlike a bad refresh index.
TEST(DisplayMatch, Table) {
  auto devices = StandardDevices();
  struct Row {
    StoredDisplaySettings s;
    bool complete;
    int bpp, zBits, stencil, refresh;
  } rows[] = {
      {Stored("display (Primary Display Driver)", "Direct3D HAL", "640x480", 1, 1, 1), true, 32, 24, 8, 75},
      {Stored("DISPLAY (primary display driver)", "direct3d hal", "640X480", 0, 0, 0), true, 16, 16, 0, 60},
      // A refresh index past the end still opens the device, at rate 0.
      {Stored("display (Primary Display Driver)", "Direct3D HAL", "800x600", 0, 0, 5), true, 32, 16, 0, 0},
      {Stored("display (Other)", "Direct3D HAL", "640x480", 0, 0, 0), false, 0, 0, 0, 0},
      {Stored("display (Primary Display Driver)", "Gone", "640x480", 0, 0, 0), false, 0, 0, 0, 0},
      {Stored("display (Primary Display Driver)", "Direct3D HAL", "1024x768", 0, 0, 0), false, 0, 0, 0, 0},
      {Stored("display (Primary Display Driver)", "Direct3D HAL", "640x480", 2, 0, 0), false, 0, 0, 0, 0},
      {Stored("display (Primary Display Driver)", "Direct3D HAL", "800x600", 0, 1, 0), false, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    DisplayMatch m = MatchDisplaySettings(devices, r.s);
    SCOPED_TRACE(r.s.driver + " " + r.s.device + " " + r.s.mode);
    EXPECT_EQ(m.complete, r.complete);
    if (!r.complete) continue;
    EXPECT_EQ(m.bpp, r.bpp);
    EXPECT_EQ(m.zBits, r.zBits);
    EXPECT_EQ(m.stencilBits, r.stencil);
    EXPECT_EQ(m.refresh, r.refresh);
  }
  StoredDisplaySettings missing = Stored("display (Primary Display Driver)", "Direct3D HAL", "640x480", 0, 0, 0);
  // The value itself is still the valid index 0; the cleared flag alone makes the settings
  // incomplete.
  missing.hasRenderDepth = false;
  EXPECT_FALSE(MatchDisplaySettings(devices, missing).complete);
}

// Only mode 2 depends on the device: it falls to 0 when one condition is missing, while 1 and 3
// come back unchanged.
TEST(DisplayMatch, DetailModeTwoNeedsBumpMappingAndThreeTextures) {
  D3DDeviceView dev;
  dev.embm = dev.embmLuminance = true;
  dev.maxSimultaneousTextures = 3;
  EXPECT_EQ(ResolveDetailTextures(2, dev), 2u);
  EXPECT_EQ(ResolveDetailTextures(1, dev), 1u);
  dev.maxSimultaneousTextures = 2;
  EXPECT_EQ(ResolveDetailTextures(2, dev), 0u);
  // Enough textures again, so the missing luminance is the only cause of the next 0.
  dev.maxSimultaneousTextures = 4;
  dev.embmLuminance = false;
  EXPECT_EQ(ResolveDetailTextures(2, dev), 0u);
  EXPECT_EQ(ResolveDetailTextures(3, dev), 3u);
}

// The sheet of the tests: each call takes the next answer; "ok" opens a device, "bad" answers OK
// without one.
std::deque<std::string>& Answers() {
  static std::deque<std::string> a;
  return a;
}
std::vector<SetupReason>& Reasons() {
  static std::vector<SetupReason> r;
  return r;
}
// An empty queue answers "cancel", so a start-up loop that asks more often than the test expected
// still ends, and the count of reasons shows the extra showing.
int ScriptedSheet(CoreRenderer& renderer, SetupReason reason) {
  Reasons().push_back(reason);
  std::string a = Answers().empty() ? "cancel" : Answers().front();
  if (!Answers().empty()) Answers().pop_front();
  if (a == "cancel") return papp::IDCANCEL;
  // Holds only while the tests pass the fixture's fake renderer.
  auto& fake = static_cast<FakeCoreRenderer&>(renderer);
  // The setting stays in force after the sheet closes and decides later SetMode calls too.
  fake.deviceOpens = a == "ok";
  renderer.SetMode(640, 480, 16, 16, 0, 0, true);
  return papp::IDOK;
}

// Each test gets its own registry folder and empty queues. The base SetUp runs first, as it
// installs the renderer that is then given the standard devices.
class SetupLoop : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    preg::SetRegistryDir(dir.path() + "/registry");
    renderer.devices = StandardDevices();
    Answers().clear();
    Reasons().clear();
  }
  void TearDown() override {
    preg::SetRegistryDir("");
    CoreTest::TearDown();
  }
  // Stores a complete set that matches the standard device at index 0 throughout: 640x480, 16
  // bits, 60 Hz, windowed. Another `device` name makes it a card that is gone. A failed ASSERT
  // leaves only this helper, not the calling test.
  void StoreSettings(const char* device, uint32_t detail = 0) {
    RegistryKey key;
    ASSERT_EQ(key.Open(RegRoot::CurrentUser, kSettingsKey), 1);
    uint32_t zero = 0, one = 1;
    key.WriteDword("RunWindowed", &one);
    key.WriteString("DirectDrawDevice", "display (Primary Display Driver)");
    key.WriteString("Direct3DDevice", device);
    key.WriteString("GraphicsMode", "640x480");
    key.WriteDword("ZBuffer", &zero);
    key.WriteDword("RenderDepth", &zero);
    key.WriteDword("Refresh", &zero);
    key.WriteDword("DetailTextures", &detail);
    key.WriteDword("TexQuality", &one);
  }
  testsupport::TempProgramDir dir;
};

// `result` says whether the game goes on, so setup-only rows expect false even after an OK that
// opened a device. In "missing + bad, ok" the first OK leaves no device, so the sheet comes a
// second time with the same reason.
TEST_F(SetupLoop, DecisionTable) {
  struct Row {
    const char* name;
    bool setupOnly;
    const char* stored;  // null: nothing stored
    std::vector<std::string> answers;
    bool result;
    int sheets;
    SetupReason reason;
  } rows[] = {
      {"stored works", false, "Direct3D HAL", {}, true, 0, SetupReason::Missing},
      {"missing + ok", false, nullptr, {"ok"}, true, 1, SetupReason::Missing},
      {"missing + cancel", false, nullptr, {"cancel"}, false, 1, SetupReason::Missing},
      {"missing + bad, ok", false, nullptr, {"bad", "ok"}, true, 2, SetupReason::Missing},
      {"device gone + ok", false, "Old Card", {"ok"}, true, 1, SetupReason::Missing},
      {"setup only + ok", true, "Direct3D HAL", {"ok"}, false, 1, SetupReason::SetupOnly},
      {"setup only + cancel", true, nullptr, {"cancel"}, false, 1, SetupReason::SetupOnly},
      {"rejected + bad, cancel", false, "Direct3D HAL", {"bad", "cancel"}, false, 2, SetupReason::Rejected},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Rows share one registry folder; without this a row with nothing stored would find the
    // settings of the row before.
    preg::DeleteKey(preg::Root::CurrentUser, kSettingsKey);
    if (r.stored) StoreSettings(r.stored);
    Answers().assign(r.answers.begin(), r.answers.end());
    Reasons().clear();
    // An earlier row may have left a device open, which would hide that this one opened none.
    renderer.hasDevice = false;
    // "rejected": complete stored settings the device refuses.
    renderer.deviceOpens = std::string(r.name) != "rejected + bad, cancel";
    EXPECT_EQ(StartDisplay(renderer, r.setupOnly, ScriptedSheet), r.result);
    EXPECT_EQ(static_cast<int>(Reasons().size()), r.sheets);
    for (SetupReason reason : Reasons()) EXPECT_EQ(reason, r.reason);
  }
}

// Unlike after missing settings, an OK that opens a device does not let start-up go on once the
// stored settings were rejected: the result is false after one showing.
TEST_F(SetupLoop, RejectedSettingsEndAfterOk) {
  StoreSettings("Direct3D HAL");
  renderer.deviceOpens = false;
  Answers() = {"ok"};
  EXPECT_FALSE(StartDisplay(renderer, false, ScriptedSheet));
  ASSERT_EQ(Reasons().size(), 1u);
  EXPECT_EQ(Reasons()[0], SetupReason::Rejected);
}

TEST_F(SetupLoop, UnopenableKeyCountsAsRejected) {
  // A registry directory below a plain file cannot hold the key.
  dir.WriteFile("plain", "x");
  // TearDown sets the directory back to empty, so this path does not reach the next test.
  preg::SetRegistryDir(dir.path() + "/plain/registry");
  Answers() = {"ok"};
  EXPECT_FALSE(StartDisplay(renderer, false, ScriptedSheet));
  ASSERT_EQ(Reasons().size(), 1u);
  EXPECT_EQ(Reasons()[0], SetupReason::Rejected);
}

// The sheet's OK stores the settings; when they cannot be stored (a full disk) start-up fails with
// the file named, instead of ending as if the player had only changed the settings.
TEST_F(SetupLoop, SettingsThatCannotBeStoredFailTheStartup) {
  dir.WriteFile("plain", "x");
  const std::string regDir = dir.path() + "/plain/registry";
  preg::SetRegistryDir(regDir);
  Answers() = {"ok"};
  // The failure is kept outside the fixture, so it is cleared before the test and again after it.
  ClearStartupFailure();
  testing::internal::CaptureStderr();
  // Stands in for a sheet that stores on OK: the write cannot succeed below a plain file, yet the
  // sheet answers OK with a device open, so the false result comes from the failed write.
  EXPECT_FALSE(StartDisplay(renderer, false, [](CoreRenderer& r, SetupReason reason) {
    RegistryKey key;
    key.Open(RegRoot::CurrentUser, kSettingsKey);
    uint32_t one = 1;
    key.WriteDword("RunWindowed", &one);
    return ScriptedSheet(r, reason);
  }));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(StartupExitCode(), 1);
  EXPECT_NE(err.find(": start-up failed: the settings cannot be stored: cannot write " + regDir +
                     "/HKCU.reg: Not a directory\n"),
            std::string::npos)
      << err;
  ClearStartupFailure();
}

// With no device to choose, a sheet could offer nothing: the start fails with exit code 1 and no
// reason is recorded.
TEST_F(SetupLoop, NoThreeDDeviceEndsWithoutSheet) {
  renderer.devices.clear();
  ClearStartupFailure();
  EXPECT_FALSE(StartDisplay(renderer, false, ScriptedSheet));
  EXPECT_TRUE(Reasons().empty());
  EXPECT_EQ(StartupExitCode(), 1);
  ClearStartupFailure();
}

TEST_F(SetupLoop, StoredDetailModeAndTextureDepth) {
  StoreSettings("Direct3D HAL", 2);
  EXPECT_TRUE(StartDisplay(renderer, false, ScriptedSheet));
  // The standard device has no bump mapping: mode 2 falls back to 0.
  EXPECT_EQ(theDisplayOptions().detailTextures, 0u);
  EXPECT_FALSE(renderer.detailCaps);
  // The stored render depth index 0 means 16 bits, so the texture depth of 32 does not come from
  // the display mode.
  EXPECT_EQ(renderer.textureDepth, 32);
  renderer.devices[0].devices[0].embm = renderer.devices[0].devices[0].embmLuminance = true;
  renderer.devices[0].devices[0].maxSimultaneousTextures = 3;
  // Makes the second start open the device anew, now with the capabilities that mode 2 needs.
  renderer.hasDevice = false;
  EXPECT_TRUE(StartDisplay(renderer, false, ScriptedSheet));
  EXPECT_EQ(theDisplayOptions().detailTextures, 2u);
  EXPECT_TRUE(renderer.detailCaps);
  EXPECT_EQ(renderer.lastSetMode[6], 1);  // windowed
}

// Where no one can see it the sheet answers Cancel, or OK on its defaults when asked to (once).
TEST_F(SetupLoop, UnseenSheetCancelsOrStoresDefaults) {
  // Removed first, so a value from the outer environment cannot turn the expected Cancel into OK.
  unsetenv("KORVANE_SETUP_DEFAULTS");
  EXPECT_EQ(ShowSetupSheet(renderer, SetupReason::Missing), papp::IDCANCEL);
  setenv("KORVANE_SETUP_DEFAULTS", "1", 1);
  EXPECT_EQ(ShowSetupSheet(renderer, SetupReason::Missing), papp::IDOK);
  unsetenv("KORVANE_SETUP_DEFAULTS");
  EXPECT_TRUE(renderer.hasDevice);
  StoredDisplaySettings s;
  ASSERT_TRUE(ReadDisplaySettings(&s));
  // Matching the stored settings against the same device list shows that the sheet wrote indexes
  // that can be read back; the defaults are the first entries, 640 wide, 16 bits, 60 Hz.
  DisplayMatch m = MatchDisplaySettings(renderer.devices, s);
  EXPECT_TRUE(m.complete);
  EXPECT_EQ(m.width, 640);
  EXPECT_EQ(m.bpp, 16);
  EXPECT_EQ(m.refresh, 60);
}

// The three parts add up to the channel count for 8, 12 and 16. Other counts tested, even 5 and 0,
// get the split of 16.
TEST(StartupRules, ChannelSplit) {
  struct {
    uint32_t n;
    int fx, env, ent;
  } rows[] = {{8, 3, 3, 2}, {12, 4, 4, 4}, {16, 6, 5, 5}, {5, 6, 5, 5}, {0, 6, 5, 5}};
  for (auto& r : rows) {
    ChannelSplit s = SoundChannelSplit(r.n);
    EXPECT_EQ(s.effects, r.fx) << r.n;
    EXPECT_EQ(s.environmentLoops, r.env) << r.n;
    EXPECT_EQ(s.entityLoops, r.ent) << r.n;
  }
}

// The volume is truncated to int: values that make that undefined keep the default (with a line)
// or are held to 0-100.
TEST(StartupRules, MusicVolume) {
  // The number is read as a float: 1e30 fits and is held to 100, while 1e39 is beyond the float
  // range and counts as no volume.
  testsupport::TempProgramDir dir;
  LogCapture log;
  EXPECT_EQ(ReadMusicVolume(), 70.0f);  // no file
  struct {
    const char* text;
    int volume;
    bool logged;
  } rows[] = {{"55.9", 55, false}, {"0", 0, false},      {"-3", 0, false},     {"1e30", 100, false},
              {"100.5", 100, false}, {"nan", 70, true},  {"inf", 70, true},    {"-inf", 70, true},
              {"1e39", 70, true},    {"loud", 70, true}, {"", 70, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Each row counts only its own log lines.
    log.Reset();
    dir.WriteFile("save/config/music_volume", r.text);
    EXPECT_EQ(static_cast<int>(ReadMusicVolume()), r.volume);
    EXPECT_EQ(log.Count("save\\config\\music_volume holds no volume, 70 is used\n"), r.logged ? 1 : 0);
  }
}

// The names change between 640 and 800 and again between 1024 and 1280; 800 and 1024 share the
// "normal1" family.
TEST(StartupRules, FontNamesByWidth) {
  const char *n = nullptr, *b = nullptr;
  StartupFontNames(640, &n, &b);
  EXPECT_STREQ(n, "normal");
  EXPECT_STREQ(b, "normal_b");
  StartupFontNames(800, &n, &b);
  EXPECT_STREQ(n, "normal1");
  StartupFontNames(1024, &n, &b);
  EXPECT_STREQ(b, "normal1_b");
  StartupFontNames(1280, &n, &b);
  EXPECT_STREQ(n, "normal2");
}

TEST(StartupRules, SaveDirectories) {
  testsupport::TempProgramDir dir;
  // Made beforehand, because data\temp is expected inside it.
  pfs::MakeDir("data");
  CreateSaveDirectories();
  for (const char* d : {"save\\quicksave", "save\\autosave1", "save\\work", "save\\config", "save\\network",
                        "data\\temp", "save\\save0001", "save\\save0010"})
    EXPECT_TRUE(pfs::IsDirectory(d)) << d;
  // The numbered save folders stop at 10.
  EXPECT_FALSE(pfs::IsDirectory("save\\save0011"));
}

}  // namespace
