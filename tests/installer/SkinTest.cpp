// The skin in the test's own process (the display of the test run): named resources, the bevel, the
// painters and the options dialog's reading of its fields.
#include <cstdlib>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "InstallerFixture.h"
#include "installer/InstallerState.h"
#include "installer/SetupVariables.h"
#include "installer/Strings.h"
#include "installer/skin/Skin.h"
#include "installer/skin/SkinDialogs.h"

using namespace installer;
using namespace insttest;

namespace skintest {

// The toolkit, once per process; false without a display.
bool WxReady() {
  // The static is initialised by the first call alone, so a failed start is remembered too and
  // later calls return false without trying again.
  static const bool ready = [] {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    // Static, so that the argument count and strings outlive this call while the toolkit runs.
    static int argc = 1;
    static char name[] = "test_installer";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return false;
    wxInitAllImageHandlers();
    return true;
  }();
  return ready;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper and the test would go on.
#define REQUIRE_WX() \
  if (!WxReady()) GTEST_SKIP() << "no display"

wxImage Painted(SkinButton* b) {
  wxBitmap bitmap(b->GetSize().x, b->GetSize().y, 24);
  {
    // The inner block ends the device context before the conversion, so the bitmap is no longer
    // selected into it when its pixels are read.
    wxMemoryDC dc(bitmap);
    b->Paint(dc);
  }
  return bitmap.ConvertToImage();
}

// Packs a pixel with red in the low byte and blue in the third, the order of the skin's colour
// numbers: red 0x00, green 0x33, blue 0x99 gives 0x993300.
uint32_t PixelRef(const wxImage& image, int x, int y) {
  return uint32_t(image.GetRed(x, y)) | uint32_t(image.GetGreen(x, y)) << 8 | uint32_t(image.GetBlue(x, y)) << 16;
}

TEST(SkinResourcesTest, NamesKindsAndErrors) {
  REQUIRE_WX();
  SkinResources skin;
  // Starts as a non-null junk value, so the null check below proves that a failed GetItem clears
  // the out pointer.
  SkinItem* item = reinterpret_cast<SkinItem*>(1);
  EXPECT_EQ(skin.GetItem("never", &item), E_FAIL);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(skin.GetHandle("never"), nullptr);
  // Without an out pointer the font is refused, and the lookup after it shows that nothing was
  // stored under the name.
  EXPECT_EQ(skin.AddFont("font", "Verdana", -10, kFontBold, nullptr), E_INVALIDARG);
  EXPECT_EQ(skin.GetItem("font", &item), E_FAIL);

  SetLanguage(Language::English);
  ASSERT_EQ(skin.AddText("caption", 3, &item), S_OK);
  EXPECT_EQ(item->text, "Harwick Game Channel");
  char own[] = "a text of no table";
  // The same parameter takes either a string number, like the 3 above, or a pointer to text cast
  // to an integer. AddBitmap below is used in both ways too, with 111 and with a file path.
  ASSERT_EQ(skin.AddText("own", reinterpret_cast<uintptr_t>(own), &item), S_OK);
  own[0] = 'X';
  EXPECT_EQ(item->text, "a text of no table");  // copied
  EXPECT_EQ(skin.GetHandle("own"), nullptr);     // a text has no handle

  ASSERT_EQ(skin.AddBitmap("title", 111, &item), S_OK);
  EXPECT_EQ(item->kind, SkinItem::Bitmap);
  EXPECT_EQ(GetBitmapSize(skin.Bitmap("title")), wxSize(180, 28));
  EXPECT_EQ(skin.AddBitmap("unknown", 4242, &item), E_FAIL);
  const std::string missing = "/nonexistent/picture.png";
  EXPECT_EQ(skin.AddBitmap("missing", reinterpret_cast<uintptr_t>(missing.c_str()), &item), E_FAIL);
  char dir[] = "/tmp/korv-skin-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/tile.png";
  // Width and height differ, so swapped dimensions would fail the size check.
  wxImage tile(5, 3);
  ASSERT_TRUE(tile.SaveFile(file, wxBITMAP_TYPE_PNG));
  ASSERT_EQ(skin.AddBitmap("file", reinterpret_cast<uintptr_t>(file.c_str()), &item), S_OK);
  EXPECT_EQ(GetBitmapSize(skin.Bitmap("file")), wxSize(5, 3));
  std::remove(file.c_str());
  rmdir(dir);
  ASSERT_EQ(skin.AddBrush("brush", 0x903000, &item), S_OK);
  EXPECT_EQ(skin.Brush("brush").GetColour(), wxColour(0x00, 0x30, 0x90));

  // The program's resources, by name and kind.
  const auto made = CreateSkinResources();
  const struct {
    const char* name;
    SkinItem::Kind kind;
  } expected[] = {{"blueBrush", SkinItem::Brush},         {"textFont", SkinItem::Font},
                  {"textFontBold", SkinItem::Font},       {"editFont", SkinItem::Font},
                  {"titleFont", SkinItem::Font},          {"bitmapTitle", SkinItem::Bitmap},
                  {"bitmapLogo", SkinItem::Bitmap},       {"bitmapTopLeft", SkinItem::Bitmap},
                  {"bitmapTopRight", SkinItem::Bitmap},   {"bitmapTopLeftFill", SkinItem::Bitmap},
                  {"bitmapTopRightFill", SkinItem::Bitmap}, {"bitmapRight", SkinItem::Bitmap},
                  {"bitmapLeft", SkinItem::Bitmap},       {"bitmapBottomLeft", SkinItem::Bitmap},
                  {"bitmapBottomRight", SkinItem::Bitmap}, {"bitmapBottom", SkinItem::Bitmap}};
  for (const auto& e : expected) {
    SkinItem* found = nullptr;
    ASSERT_EQ(made->GetItem(e.name, &found), S_OK) << e.name;
    EXPECT_EQ(found->kind, e.kind) << e.name;
    EXPECT_NE(made->GetHandle(e.name), nullptr) << e.name;
  }
  EXPECT_TRUE(made->Font("textFontBold").GetWeight() == wxFONTWEIGHT_BOLD);
  EXPECT_EQ(made->Font("editFont").GetPixelSize().y, 12);
}

TEST(BevelTest, RaisedAndSunkenLines) {
  // Worked per byte, light is halfway to 0xFF and dark is two thirds: 0x99 becomes 0xCC or 0x66,
  // 0x33 becomes 0x99 or 0x22, and 0x00 becomes 0x80 (127.5 rounded up) or stays 0.
  EXPECT_EQ(BevelLight(0x993300), 0xCC9980u);
  EXPECT_EQ(BevelDark(0x993300), 0x662200u);
  // A line is a colour, a start point and an end point that is itself not drawn. The box runs from
  // (2,3) to (12,10) with right and bottom excluded, so its outermost pixels are x 11 and y 9. The
  // vectors are compared in order, so the drawing sequence is part of the expectation.
  const uint32_t L = 0xCC9980, D = 0x662200, B = 0;
  const std::vector<BevelLine> raised = {{L, 2, 3, 2, 9}, {L, 2, 3, 11, 3}, {D, 3, 8, 11, 8},
                                         {D, 10, 4, 10, 9}, {B, 11, 3, 11, 9}, {B, 2, 9, 12, 9}};
  const std::vector<BevelLine> sunken = {{L, 11, 3, 11, 10}, {L, 2, 9, 11, 9}, {D, 3, 4, 10, 4},
                                         {D, 3, 4, 3, 8},    {B, 2, 3, 11, 3}, {B, 2, 3, 2, 9}};
  EXPECT_EQ(BevelLines(2, 3, 12, 10, 0x993300, kRaised), raised);
  EXPECT_EQ(BevelLines(2, 3, 12, 10, 0x993300, kSunken), sunken);
}

TEST(BevelTest, DrawnWithoutEndPoints) {
  REQUIRE_WX();
  wxBitmap bitmap(14, 12, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DrawBevel(dc, 2, 3, 12, 10, 0x993300, kRaised);
  }
  const wxImage image = bitmap.ConvertToImage();
  // The picks sit where lines meet or stop. The light top line ends before x 11, so (10,3) is
  // light while (11,3) belongs to the black right edge; (12,9) is the end point of the bottom line
  // and stays white.
  const struct {
    int x, y;
    uint32_t ref;
  } pixels[] = {{2, 3, 0xCC9980}, {2, 8, 0xCC9980}, {10, 3, 0xCC9980}, {11, 3, 0},        {3, 8, 0x662200},
                {10, 7, 0x662200}, {2, 9, 0},       {11, 9, 0},        {12, 9, 0xFFFFFF}, {5, 5, 0xFFFFFF}};
  for (const auto& p : pixels) EXPECT_EQ(PixelRef(image, p.x, p.y), p.ref) << p.x << "," << p.y;
}

class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs, so frame_ may be null
    // there.
    if (!WxReady()) GTEST_SKIP() << "no display";
    skin_ = CreateSkinResources();
    SetSkin(skin_.get());
    frame_ = new wxFrame(nullptr, wxID_ANY, "painters");
    // Collects the ids of the button events that climb from the child buttons to the frame.
    frame_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { commands_.push_back(e.GetId()); });
  }
  void TearDown() override {
    if (frame_) frame_->Destroy();
    // The global skin is cleared here because skin_ is destroyed after TearDown.
    SetSkin(nullptr);
  }
  std::unique_ptr<SkinResources> skin_;
  wxFrame* frame_ = nullptr;
  std::vector<int> commands_;
};

TEST_F(PainterTest, CheckBoxFillAndDisabledCaption) {
  // Created with new and never deleted here: the frame owns its child windows and destroys them
  // with itself.
  auto* box = new SkinButton(frame_, 1019, "WWW", wxPoint(0, 0), wxSize(120, 20), true);
  EXPECT_EQ(PixelRef(Painted(box), 8, 8), 0u);  // unchecked: black inside
  box->SetChecked(true);
  const wxImage checked = Painted(box);
  // The fill reaches x 12 and y 11, while x 13 is already outside it.
  EXPECT_EQ(PixelRef(checked, 4, 4), skin::kLight);
  EXPECT_EQ(PixelRef(checked, 12, 11), skin::kLight);
  EXPECT_NE(PixelRef(checked, 13, 8), skin::kLight);  // inset 4 on the right

  // Disabled: the caption light, then grey 2 pixels right and down. The glyphs' far edges show it:
  // the grey one ends 2 pixels beyond where the light one ends.
  const auto extent = [](const wxImage& image, uint32_t ref, int* maxX, int* maxY) {
    *maxX = *maxY = -1;
    // Columns below 20 hold the check box, so the scan starts right of it and sees the caption
    // alone. Without a match both results stay -1, which the assertion on lightX catches.
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 20; x < image.GetWidth(); ++x) {
        const uint32_t p = PixelRef(image, x, y);
        // A pixel counts when each of its three channels lies within 12 of the reference, so
        // slightly blended glyph edges are still found.
        bool near = true;
        for (int shift : {0, 8, 16})
          if (std::abs(int((p >> shift) & 0xFF) - int((ref >> shift) & 0xFF)) > 12) near = false;
        if (near) *maxX = std::max(*maxX, x), *maxY = std::max(*maxY, y);
      }
  };
  int lightX, lightY, greyX, greyY, stillLightX, stillLightY;
  extent(Painted(box), skin::kText, &lightX, &lightY);
  box->Disable();
  const wxImage disabled = Painted(box);
  extent(disabled, skin::kShadowText, &greyX, &greyY);
  extent(disabled, skin::kText, &stillLightX, &stillLightY);
  ASSERT_GE(lightX, 0);
  // The grey copy covers the light one in part, yet some light pixels must remain.
  EXPECT_GE(stillLightX, 0);
  EXPECT_EQ(greyX - lightX, 2);
  EXPECT_EQ(greyY - lightY, 2);
}

TEST_F(PainterTest, CommandOnlyForPressAndReleaseInside) {
  auto* button = new SkinButton(frame_, 7, "No", wxPoint(0, 0), wxSize(60, 20));
  const wxPoint inside(10, 10), outside(100, 10);
  // The button is 60 wide, so x 100 is outside it. A release without a press, or one outside after
  // a press, sends no command.
  const struct {
    bool press;
    wxPoint release;
    size_t commands;
  } cases[] = {{false, inside, 0}, {true, inside, 1}, {true, outside, 0}};
  for (const auto& c : cases) {
    commands_.clear();
    if (c.press) button->Press(inside);
    button->Release(c.release);
    EXPECT_EQ(commands_.size(), c.commands) << c.press << " " << c.release.x;
    EXPECT_FALSE(button->IsPressed());
  }
  // The pressed look only while the cursor is inside.
  button->Press(inside);
  button->Move(outside);
  EXPECT_FALSE(button->IsPressed());
  button->Move(inside);
  EXPECT_TRUE(button->IsPressed());
  button->Release(outside);
  // A check box toggles on its release.
  auto* box = new SkinButton(frame_, 1020, "box", wxPoint(0, 30), wxSize(60, 20), true);
  // Drops what the loop collected, so the comparison below sees the check box's event alone.
  commands_.clear();
  box->Press(inside);
  box->Release(inside);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(commands_, std::vector<int>{1020});
}

// Exactly one trailing slash or backslash is dropped, so "/a//" becomes "/a/", while a lone "/"
// stays. Longer input is cut to 259 characters.
TEST(OptionsTest, StoredDestination) {
  const struct {
    std::string typed, stored;
  } cases[] = {{"/home/u/Harwick/HWGC/", "/home/u/Harwick/HWGC"}, {"/opt/hwgc", "/opt/hwgc"}, {"/", "/"},
               {"/a//", "/a/"}, {"C:\\Harwick\\", "C:\\Harwick"}, {std::string(300, 'x'), std::string(259, 'x')}};
  for (const auto& c : cases) EXPECT_EQ(StoredDestination(c.typed), c.stored) << c.typed;
}

class OptionsDialogTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    if (!WxReady()) GTEST_SKIP() << "no display";
    skin_ = CreateSkinResources();
    SetSkin(skin_.get());
    // HOME has to be set before InitVariables, because the default destination checked below lies
    // under it.
    setenv("HOME", (root_ + "/home").c_str(), 1);
    InitVariables();
  }
  void TearDown() override {
    SetSkin(nullptr);
    InstallerTest::TearDown();
  }
  std::unique_ptr<SkinResources> skin_;
};

TEST_F(OptionsDialogTest, DestinationOptionsAndBrowse) {
  auto* dialog = new OptionsDialog;
  auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(1014));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(std::string(edit->GetValue().utf8_str()), root_ + "/home/Harwick/HWGC/");
  std::vector<std::string> titles;
  // Stands in for the folder picker, so no modal window opens; returning true accepts the folder.
  dialog->browse = [&](const std::string& title, std::string* folder) {
    titles.push_back(title);
    *folder = "/srv/chosen";
    return true;
  };
  dialog->OnCommand(1016);
  EXPECT_EQ(titles, std::vector<std::string>{"Select destination folder:"});
  EXPECT_EQ(edit->GetValue(), "/srv/chosen");
  // Typed with a trailing slash, to show that command 1 stores the destination without it.
  edit->SetValue("/srv/games/");
  dialog->OnCommand(1);
  const InstallerState& s = theInstaller();
  EXPECT_EQ(s.destFolder, "/srv/games");
  EXPECT_FALSE(s.installNetscapePlugin);  // no Netscape here, and its box is never shown
  EXPECT_TRUE(s.installIEControl);
  EXPECT_FALSE(dialog->FindWindow(1019)->IsShown());
  EXPECT_TRUE(ui_.messages.empty());
  dialog->Destroy();
}

TEST(AboutTest, VersionOfTheProgram) {
  // The version is read from the file at the given path; one that does not exist gives 0.0.0.0.
  EXPECT_NE(AboutText(STUB).find("Version " KORV_CHANNEL_VERSION_DOTS "\n"), std::string::npos) << AboutText(STUB);
  EXPECT_NE(AboutText("/nonexistent").find("Version 0.0.0.0"), std::string::npos);
}

}  // namespace skintest
