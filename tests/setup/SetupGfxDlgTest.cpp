/*
 * Drives the graphics page without a window: a test fills the registry and the fake renderer's
 * device list, calls OnInitDialog, plays user actions on the controls, and may finish with OnOK.
 * The results are then read from the controls, the renderer's recorded calls, the global display
 * options and the registry. A user action changes only the control, so where other controls depend
 * on it the test must also send the matching OnCommand. Several lists depend on one another, from
 * driver to device to mode to depth and refresh rate, and many expected values follow from that
 * chain.
 */
#include <gtest/gtest.h>

#include "SetupFixture.h"
#include "core/SetupGfxDlg.h"

namespace {

using GraphicsPage = SetupTest;

// Needs a current selection; lists that may be empty are checked through GetCurSel and CB_ERR
// instead.
std::string SelText(const DialogControls& c, int id) { return c.GetLBText(id, c.GetCurSel(id)); }

TEST_F(GraphicsPage, RefillDefaults) {
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  const DialogControls& c = page.Controls();
  EXPECT_EQ(c.Items(IDC_GFX_DDDEVICE),
            (std::vector<std::string>{"display (Primary Display Driver)", "card2 (3D Accelerator)", "tv (Television Out)"}));
  EXPECT_EQ(SelText(c, IDC_GFX_DDDEVICE), "display (Primary Display Driver)");
  EXPECT_EQ(c.Items(IDC_GFX_D3DDEVICE), (std::vector<std::string>{"RGB Emulation", "Direct3D HAL"}));
  // The HAL device is preselected although it stands second in the driver's list.
  EXPECT_EQ(SelText(c, IDC_GFX_D3DDEVICE), "Direct3D HAL");
  // Modes below 640x480 are not offered.
  EXPECT_EQ(c.Items(IDC_GFX_MODE), (std::vector<std::string>{"640x480", "800x600"}));
  EXPECT_EQ(SelText(c, IDC_GFX_MODE), "640x480");
  // Index 1 is the {16, 0} entry in the HAL device's list of {24, 8}, {16, 0}, {32, 0}.
  EXPECT_EQ(c.GetCurSel(IDC_GFX_ZBUFFER), 1);  // 16 z bits, no stencil
  EXPECT_EQ(SelText(c, IDC_GFX_DEPTH), "16");
  EXPECT_EQ(c.Items(IDC_GFX_REFRESH), (std::vector<std::string>{"60", "70", "72", "85"}));
  EXPECT_EQ(SelText(c, IDC_GFX_REFRESH), "70");  // the last rate of at most 70
  EXPECT_EQ(SelText(c, IDC_GFX_LANDSHADOWS), "Fast");
  EXPECT_EQ(SelText(c, IDC_GFX_OBJTEXSCALE), "Normal size");
  EXPECT_EQ(SelText(c, IDC_GFX_TEXQUALITY), "16-bit");
  EXPECT_TRUE(c.IsDlgButtonChecked(IDC_GFX_DETAIL_NONE));
  EXPECT_FALSE(c.IsWindowVisible(IDC_GFX_LANDSHADOWS));
  EXPECT_FALSE(c.IsWindowVisible(IDC_GFX_ADVANCED));
  EXPECT_FALSE(c.IsWindowVisible(IDC_GFX_DETAIL_DOT3));
  EXPECT_FALSE(c.IsWindowEnabled(IDC_GFX_LANGUAGE));
  EXPECT_EQ(SelText(c, IDC_GFX_LANGUAGE), "English");
  // Three drivers and nothing stored: no hardware cursor, so no colour cursor either.
  EXPECT_FALSE(c.IsDlgButtonChecked(IDC_GFX_HWCURSOR));
  EXPECT_FALSE(c.IsWindowEnabled(IDC_GFX_COLORCURSOR));
}

TEST_F(GraphicsPage, EmbmFollowsTheFirstDeviceOfTheDriverAndStaysEnabled) {
  // Only the texture count drops to 2; both EMBM bits stay set, so this alone has to disable the
  // button.
  renderer.devices[0].devices[0].maxSimultaneousTextures = 2;
  {
    SetupGfxDlg page(renderer);
    page.OnInitDialog();
    EXPECT_FALSE(page.Controls().IsWindowEnabled(IDC_GFX_DETAIL_EMBM));
  }
  // Restores the full list, as the change above would otherwise carry over to the second page.
  renderer.devices = TwoCardDevices();
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  EXPECT_TRUE(c.IsWindowEnabled(IDC_GFX_DETAIL_EMBM));
  // The second card's device has no bump mapping; the button stays enabled all the same.
  ASSERT_TRUE(c.UserSelect(IDC_GFX_DDDEVICE, 1));
  // Selecting does not notify the page by itself; this call makes it refill the lists that depend
  // on the driver.
  page.OnCommand(IDC_GFX_DDDEVICE, CBN_SELCHANGE);
  EXPECT_TRUE(c.IsWindowEnabled(IDC_GFX_DETAIL_EMBM));
  EXPECT_EQ(c.Items(IDC_GFX_MODE), (std::vector<std::string>{"1024x768", "800x600"}));
  EXPECT_EQ(SelText(c, IDC_GFX_MODE), "1024x768");  // no 640x480: the first
  EXPECT_EQ(c.GetCurSel(IDC_GFX_ZBUFFER), 1);
  // The mode offers 60 and 100, so the last rate of at most 70 is 60.
  EXPECT_EQ(SelText(c, IDC_GFX_REFRESH), "60");
  // "Set defaults" goes back to the primary driver.
  page.OnCommand(IDC_GFX_DEFAULTS, BN_CLICKED);
  EXPECT_EQ(c.GetCurSel(IDC_GFX_DDDEVICE), 0);
  EXPECT_EQ(SelText(c, IDC_GFX_MODE), "640x480");
}

TEST_F(GraphicsPage, PreselectionRefillsTheDependentLists) {
  // Differs in case from the list entry "card2 (3D Accelerator)", which must still be found.
  StoreString("DirectDrawDevice", "CARD2 (3D Accelerator)");
  StoreString("Direct3DDevice", "Direct3D HAL");
  StoreString("GraphicsMode", "800x600");
  StoreDword("ZBuffer", 0);
  // Depth and refresh are stored as list positions, not values. On the second card 800x600 has
  // depths {16, 32} and rates {72}, so depth 1 means 32 bits and refresh 0 means 72.
  StoreDword("RenderDepth", 1);
  StoreDword("Refresh", 0);
  StoreDword("RunWindowed", 1);
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  const DialogControls& c = page.Controls();
  EXPECT_EQ(c.GetCurSel(IDC_GFX_DDDEVICE), 1);
  EXPECT_EQ(c.Items(IDC_GFX_D3DDEVICE), (std::vector<std::string>{"Direct3D HAL"}));
  EXPECT_EQ(SelText(c, IDC_GFX_MODE), "800x600");
  EXPECT_EQ(c.Items(IDC_GFX_ZBUFFER), (std::vector<std::string>{"32/32", "16/16"}));
  EXPECT_EQ(c.GetCurSel(IDC_GFX_ZBUFFER), 0);
  EXPECT_EQ(SelText(c, IDC_GFX_DEPTH), "32");
  EXPECT_EQ(SelText(c, IDC_GFX_REFRESH), "72");
  EXPECT_TRUE(c.IsDlgButtonChecked(IDC_GFX_WINDOWED));
  page.OnOK();
  // The device of the stored driver opens, not a device of the primary driver.
  ASSERT_EQ(renderer.calls, (std::vector<std::string>{"SelectDevice 1 0", "SetMode"}));
  // The seven values are width, height, colour depth, z bits, stencil bits, refresh rate and the
  // windowed flag. Z entry 0 of this card is {32, 0}, which gives the 32 and 0 in the middle.
  EXPECT_EQ(std::vector<int>(renderer.lastSetMode, renderer.lastSetMode + 7),
            (std::vector<int>{800, 600, 32, 32, 0, 72, 1}));
}

TEST_F(GraphicsPage, StoredModeBelow640x480AndIndexesPastTheLists) {
  StoreString("GraphicsMode", "320x200");
  // Position 9 lies past the end of the depth list, so the page falls back to its default of 16
  // instead of leaving the list without a selection.
  StoreDword("RenderDepth", 9);
  StoreDword("LandShadows", 3);
  StoreDword("TexQuality", 1);
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  const DialogControls& c = page.Controls();
  EXPECT_EQ(SelText(c, IDC_GFX_MODE), "640x480");
  EXPECT_EQ(SelText(c, IDC_GFX_DEPTH), "16");
  EXPECT_EQ(SelText(c, IDC_GFX_LANDSHADOWS), "High");
  EXPECT_EQ(SelText(c, IDC_GFX_TEXQUALITY), "32-bit");
}

TEST_F(GraphicsPage, DetailTexturesPreselection) {
  // Value 2 without EMBM and value 3 leave every button unchecked, as those modes cannot be
  // chosen, while 7 names no mode at all and falls back to "none".
  struct Row {
    int stored;  // -1: nothing stored
    bool embmCaps;
    int checked;  // 0: no button
  } rows[] = {
      {-1, true, IDC_GFX_DETAIL_NONE},   {0, true, IDC_GFX_DETAIL_NONE},  {1, true, IDC_GFX_DETAIL_NORMAL},
      {2, true, IDC_GFX_DETAIL_EMBM},    {2, false, 0},                    {3, true, 0},
      {7, true, IDC_GFX_DETAIL_NONE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.stored << " " << r.embmCaps);
    // Removes the previous row's value; without this the rows with -1 would not test an absent
    // value.
    preg::DeleteValue(preg::Root::CurrentUser, kSettings, "DetailTextures");
    if (r.stored >= 0) StoreDword("DetailTextures", static_cast<uint32_t>(r.stored));
    // Starts from fresh devices, since an earlier row may have cleared the EMBM bit.
    renderer.devices = TwoCardDevices();
    renderer.devices[0].devices[0].embm = r.embmCaps;
    SetupGfxDlg page(renderer);
    page.OnInitDialog();
    // Relies on the button ids being consecutive from NONE to DOT3. A row with checked 0 matches
    // no id, so it expects each button to be off.
    for (int id = IDC_GFX_DETAIL_NONE; id <= IDC_GFX_DETAIL_DOT3; ++id)
      EXPECT_EQ(page.Controls().IsDlgButtonChecked(id), id == r.checked) << id;
  }
}

TEST_F(GraphicsPage, CursorChecks) {
  // Nothing stored and a single driver: hardware cursor on, colour cursor enabled.
  renderer.devices.resize(1);
  {
    SetupGfxDlg page(renderer);
    page.OnInitDialog();
    EXPECT_TRUE(page.Controls().IsDlgButtonChecked(IDC_GFX_HWCURSOR));
    EXPECT_TRUE(page.Controls().IsWindowEnabled(IDC_GFX_COLORCURSOR));
  }
  StoreDword("UseHwCursor", 0);
  StoreDword("UseColorCursor", 1);
  // A new page is needed because the stored values are read when the dialog is initialised.
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  EXPECT_FALSE(c.IsDlgButtonChecked(IDC_GFX_HWCURSOR));
  EXPECT_TRUE(c.IsDlgButtonChecked(IDC_GFX_COLORCURSOR));
  // Check and enabled state are independent: the colour cursor box keeps its stored check while
  // the hardware cursor is off.
  EXPECT_FALSE(c.IsWindowEnabled(IDC_GFX_COLORCURSOR));
  EXPECT_FALSE(c.UserClick(IDC_GFX_COLORCURSOR));  // a disabled box takes no click
  ASSERT_TRUE(c.UserClick(IDC_GFX_HWCURSOR));
  page.OnCommand(IDC_GFX_HWCURSOR, BN_CLICKED);
  EXPECT_TRUE(c.IsWindowEnabled(IDC_GFX_COLORCURSOR));
  ASSERT_TRUE(c.UserClick(IDC_GFX_HWCURSOR));
  // The second click switches the hardware cursor off again, so the box is disabled when OK is
  // pressed below.
  page.OnCommand(IDC_GFX_HWCURSOR, BN_CLICKED);
  EXPECT_FALSE(c.IsWindowEnabled(IDC_GFX_COLORCURSOR));
  // The disabled box's check is what it shows, and that is what OK stores.
  page.OnOK();
  uint32_t v = 0;
  EXPECT_TRUE(Stored("UseColorCursor", &v));
  EXPECT_EQ(v, 1u);
}

TEST_F(GraphicsPage, OkSetsOptionsOpensTheDeviceAndStoresEveryValue) {
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  c.UserSelect(IDC_GFX_OBJTEXSCALE, 2);
  c.UserSelect(IDC_GFX_TEXQUALITY, 1);
  c.UserClick(IDC_GFX_DETAIL_NORMAL);
  c.UserClick(IDC_GFX_HWCURSOR);
  // Has to come before the colour cursor click. With three drivers the hardware cursor starts off,
  // and the colour box refuses clicks until this notification enables it.
  page.OnCommand(IDC_GFX_HWCURSOR, BN_CLICKED);
  c.UserClick(IDC_GFX_COLORCURSOR);
  c.UserClick(IDC_GFX_WINDOWED);
  page.OnOK();
  // The numbers are driver and device positions: driver 0, device 1, the primary card's HAL
  // device.
  ASSERT_EQ(renderer.calls, (std::vector<std::string>{"SelectDevice 0 1", "SetMode"}));
  EXPECT_EQ(std::vector<int>(renderer.lastSetMode, renderer.lastSetMode + 7),
            (std::vector<int>{640, 480, 16, 16, 0, 70, 1}));
  // Texture quality entry 1 is "32-bit", and it reaches the renderer as a depth in bits.
  EXPECT_EQ(renderer.textureDepth, 32);
  const DisplayOptions& o = theDisplayOptions();
  EXPECT_EQ(o.detailTextures, 1u);
  EXPECT_EQ(o.landShadows, 1u);
  EXPECT_EQ(o.objTexScale, 2u);
  EXPECT_EQ(o.texQuality, 1u);
  EXPECT_TRUE(o.useHwCursor);
  EXPECT_TRUE(o.useColorCursor);

  std::string text;
  ASSERT_TRUE(StoredText("DirectDrawDevice", &text));
  EXPECT_EQ(text, "display (Primary Display Driver)");
  ASSERT_TRUE(StoredText("Direct3DDevice", &text));
  EXPECT_EQ(text, "Direct3D HAL");
  ASSERT_TRUE(StoredText("GraphicsMode", &text));
  EXPECT_EQ(text, "640x480");
  const struct {
    const char* name;
    uint32_t value;
  } dwords[] = {{"RunWindowed", 1}, {"ZBuffer", 1},     {"RenderDepth", 1}, {"DetailTextures", 1},
                {"Refresh", 1},     {"LandShadows", 1}, {"ObjTexScale", 2}, {"TexQuality", 1},
                {"Language", 0},    {"UseHwCursor", 1}, {"UseColorCursor", 1}};
  for (const auto& d : dwords) {
    // 99 matches none of the expected values, so a value that was not read cannot pass by chance.
    uint32_t v = 99;
    EXPECT_TRUE(Stored(d.name, &v)) << d.name;
    EXPECT_EQ(v, d.value) << d.name;
  }
  // Three strings and the eleven numbers above; a newly stored setting must be added to this sum.
  EXPECT_EQ(StoredCount(), 14u);
  // What start-up reads back matches the device that was opened.
  StoredDisplaySettings s;
  // The registry holds texts and list positions, and start-up must turn them back into the same
  // device. Refresh position 1 in {60, 70, 72, 85} gives 70, and depth position 1 in {8, 16, 32}
  // gives 16.
  ASSERT_TRUE(ReadDisplaySettings(&s));
  DisplayMatch m = MatchDisplaySettings(renderer.devices, s);
  ASSERT_TRUE(m.complete);
  EXPECT_EQ(m.device, 1);
  EXPECT_EQ(m.bpp, 16);
  EXPECT_EQ(m.zBits, 16);
  EXPECT_EQ(m.refresh, 70);
}

TEST_F(GraphicsPage, EmbmIsDowngradedWhenTheChosenDeviceLacksIt) {
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  ASSERT_TRUE(c.UserClick(IDC_GFX_DETAIL_EMBM));  // enabled by the driver's first device
  page.OnOK();                                    // ... but the HAL device is chosen
  uint32_t v = 9;
  ASSERT_TRUE(Stored("DetailTextures", &v));
  // OK replaces the chosen mode 2 with 0 in the registry as well as in the options, so both agree
  // with the device that was opened.
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(theDisplayOptions().detailTextures, 0u);
  EXPECT_FALSE(renderer.detailCaps);

  // Choosing the device that has it keeps mode 2.
  renderer.calls.clear();
  c.UserSelect(IDC_GFX_D3DDEVICE, 0);
  page.OnCommand(IDC_GFX_D3DDEVICE, CBN_SELCHANGE);
  c.UserClick(IDC_GFX_DETAIL_EMBM);
  page.OnOK();
  ASSERT_TRUE(Stored("DetailTextures", &v));
  EXPECT_EQ(v, 2u);
  EXPECT_TRUE(renderer.detailCaps);
  EXPECT_EQ(renderer.calls.front(), "SelectDevice 0 0");
}

TEST_F(GraphicsPage, DriverWithoutDevicesLeavesListsEmptyAndOpensNothing) {
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  DialogControls& c = page.Controls();
  ASSERT_TRUE(c.UserSelect(IDC_GFX_DDDEVICE, 2));
  page.OnCommand(IDC_GFX_DDDEVICE, CBN_SELCHANGE);
  for (int id : {IDC_GFX_D3DDEVICE, IDC_GFX_MODE, IDC_GFX_ZBUFFER, IDC_GFX_DEPTH, IDC_GFX_REFRESH}) {
    EXPECT_EQ(c.GetCount(id), 0) << id;
    // An empty list has no selection at all, which OnOK must cope with.
    EXPECT_EQ(c.GetCurSel(id), CB_ERR) << id;
  }
  page.OnOK();
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_FALSE(renderer.HasD3DDevice());
  // What was stored does not make complete settings, so start-up shows the sheet again.
  StoredDisplaySettings s;
  ASSERT_TRUE(ReadDisplaySettings(&s));
  EXPECT_FALSE(MatchDisplaySettings(renderer.devices, s).complete);
}

TEST_F(GraphicsPage, SettingsKeyThatCannotBeOpened) {
  StoreDword("RunWindowed", 1);
  StoreDword("DetailTextures", 1);
  // Comes after the two stores, so real values exist but cannot be reached, and the page has to
  // show its defaults instead of them.
  BreakRegistry();
  SetupGfxDlg page(renderer);
  page.OnInitDialog();
  const DialogControls& c = page.Controls();
  EXPECT_FALSE(c.IsDlgButtonChecked(IDC_GFX_WINDOWED));
  EXPECT_TRUE(c.IsDlgButtonChecked(IDC_GFX_DETAIL_NONE));
  EXPECT_EQ(SelText(c, IDC_GFX_MODE), "640x480");
  page.OnOK();
  // The device still opens; nothing is written.
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"SelectDevice 0 1", "SetMode"}));
  // Points back at the intact registry to look for writes; the 2 values counted below are the ones
  // stored at the start.
  preg::SetRegistryDir(dir_.path() + "/registry");
  uint32_t v = 0;
  EXPECT_FALSE(Stored("ZBuffer", &v));
  EXPECT_EQ(StoredCount(), 2u);
}

}  // namespace
