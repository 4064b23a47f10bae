/*
 * Runs the whole setup sheet through DoModal with a scripted view in place of a window. Each inner
 * list in a script is handed over as the events of one frame, and the sheet applies them to its
 * pages before it asks for the next frame. The view records the pages it was last given and a log
 * of opening and closing, while the effects of OK or Cancel show up in the fake renderer and the
 * registry. The last test uses no scripted view and relies on there being no display.
 */
#include <gtest/gtest.h>

#include <deque>

#include "SetupFixture.h"
#include "core/SetupMainSheet.h"
#include "core/SetupSheet.h"
#include "platform/app/App.h"

namespace {

// A view that plays back one list of user actions per frame and notes what it was asked to do.
class ScriptedView : public pui::SheetView {
 public:
  explicit ScriptedView(std::vector<std::string>* log) : log_(log) {}
  std::deque<std::vector<pui::Event>> frames;
  bool opens = true;
  std::vector<pui::Page> lastPages;
  int lastActive = -1;

  // Logs the attempt even when it is set to fail, and keeps a copy of the pages so that tests can
  // inspect them after the sheet has closed.
  bool Open(papp::Window*, const char* caption, const std::vector<pui::Page>& pages) override {
    log_->push_back(std::string("Open ") + caption);
    lastPages = pages;
    return opens;
  }
  bool Frame(const std::vector<pui::Page>& pages, int active, std::vector<pui::Event>* events) override {
    lastPages = pages;
    lastActive = active;
    if (frames.empty()) {
      // Ends the modal loop when a script lacks its own ending, so such a test gets IDCANCEL
      // instead of running forever.
      events->push_back({pui::EventType::Cancel, 0, -1, 0});  // the script ran out
      return true;
    }
    *events = frames.front();
    frames.pop_front();
    return true;
  }
  void Close() override { log_->push_back("Close"); }

 private:
  std::vector<std::string>* log_;
};

// The fields are event type, page, control id and list entry; these helpers fill the ones that an
// event does not use with 0 or -1.
pui::Event Click(int id) { return {pui::EventType::Clicked, 0, id, 0}; }
pui::Event Select(int id, int entry) { return {pui::EventType::SelChange, 0, id, entry}; }
pui::Event Tab(int page) { return {pui::EventType::PageChanged, page, -1, 0}; }
pui::Event Ok() { return {pui::EventType::Ok, 0, 1, 0}; }
pui::Event Cancel() { return {pui::EventType::Cancel, 0, 2, 0}; }

// Returns a pointer into the given page, valid only while that page's control list is unchanged;
// null when no control has the id.
const pui::Control* FindControl(const pui::Page& p, int id) {
  for (const pui::Control& c : p.controls)
    if (c.id == id) return &c;
  return nullptr;
}

using SetupSheet = SetupTest;

TEST_F(SetupSheet, PagesTabsAndOkInPageOrder) {
  std::vector<std::string> log;
  ScriptedView view(&log);
  // Entry 1 is 800x600, because the modes below 640x480 are left out of the list. The checks on
  // lastSetMode depend on this.
  view.frames = {{Select(IDC_GFX_MODE, 1), Click(IDC_GFX_WINDOWED)},
                 {Tab(1)},
                 {Click(IDC_SND_REVERSE), Select(IDC_SND_CHANNELS, 1)},
                 {Ok()}};
  SetupMainSheet sheet("Setup", renderer);
  EXPECT_EQ(sheet.DoModal(&view), papp::IDOK);
  EXPECT_EQ(log, (std::vector<std::string>{"Open Setup", "Close"}));
  ASSERT_EQ(view.lastPages.size(), 2u);
  EXPECT_EQ(view.lastPages[0].caption, "Graphics");
  EXPECT_EQ(view.lastPages[1].caption, "Sounds");
  EXPECT_EQ(view.lastActive, 1);
  // The device opened after the sheet let go of the window.
  ASSERT_EQ(renderer.calls.size(), 2u);
  EXPECT_EQ(renderer.lastSetMode[0], 800);
  EXPECT_EQ(renderer.lastSetMode[6], 1);
  uint32_t v = 0;
  ASSERT_TRUE(Stored("RunWindowed", &v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(Stored("NumberOfChannels", &v));
  // The channel count itself is stored, 12, and not the selected list entry 1.
  EXPECT_EQ(v, 12u);
  ASSERT_TRUE(Stored("ReverseStereo", &v));
  EXPECT_EQ(v, 1u);
}

// OK stores what the Sounds tab would show, opened or not: without a sound card start-up must go on
// silent instead of failing to attach a device.
TEST_F(SetupSheet, OkStoresWhatTheSoundsPageWouldShowOpenedOrNot) {
  paudio::DeviceTable none;
  const struct {
    const char* name;
    paudio::DeviceTable* devices;
    bool openTab;
    uint32_t disabled;
  } rows[] = {
      {"no card, tab never opened", &none, false, 1},
      {"no card, tab opened", &none, true, 1},
      {"two cards, tab never opened", &sound_, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with an empty key, so that values stored by the previous row's OK can
    // neither steer the page nor satisfy the checks.
    preg::DeleteKey(preg::Root::CurrentUser, kSettings);
    ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, kSettings));
    paudio::SetDeviceTableForTests(row.devices);
    std::vector<std::string> log;
    ScriptedView view(&log);
    // The tab change gets a frame of its own before OK; without it the Sounds page is never shown,
    // and OK still has to store its values.
    if (row.openTab) view.frames.push_back({Tab(1)});
    view.frames.push_back({Ok()});
    SetupMainSheet sheet("Setup", renderer);
    EXPECT_EQ(sheet.DoModal(&view), papp::IDOK);
    uint32_t v = 9;
    EXPECT_TRUE(Stored("ZBuffer", &v));
    ASSERT_TRUE(Stored("DisabledSounds", &v));
    EXPECT_EQ(v, row.disabled);
    // Only the row with sound devices has defaults to compare: 8 channels, quality 1 and device 0.
    if (row.devices == &sound_) {
      ASSERT_TRUE(Stored("NumberOfChannels", &v));
      EXPECT_EQ(v, 8u);
      ASSERT_TRUE(Stored("SoundQuality", &v));
      EXPECT_EQ(v, 1u);
      ASSERT_TRUE(Stored("SoundDevice", &v));
      EXPECT_EQ(v, 0u);
    }
  }
}

TEST_F(SetupSheet, CancelWritesNothingAndOpensNothing) {
  std::vector<std::string> log;
  ScriptedView view(&log);
  // Cancel and OK arrive in the same frame; the first one decides and the later OK must have no
  // effect.
  view.frames = {{Click(IDC_GFX_WINDOWED), Tab(1)}, {Click(IDC_SND_DISABLE)}, {Cancel(), Ok()}};
  SetupMainSheet sheet("Setup", renderer);
  EXPECT_EQ(sheet.DoModal(&view), papp::IDCANCEL);
  EXPECT_EQ(log.back(), "Close");
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_EQ(StoredCount(), 0u);
}

TEST_F(SetupSheet, HiddenAndDisabledControlsTakeNoAction) {
  std::vector<std::string> log;
  ScriptedView view(&log);
  // EMBM is enabled by the first device; DOT3BM is hidden and "Language" disabled.
  renderer.devices[0].devices[0].embm = false;
  // Scripted events can name controls that a real user could not reach, so the sheet itself must
  // refuse them.
  view.frames = {{Click(IDC_GFX_DETAIL_EMBM), Click(IDC_GFX_DETAIL_DOT3), Select(IDC_GFX_LANGUAGE, 1)}, {Ok()}};
  SetupMainSheet sheet("Setup", renderer);
  EXPECT_EQ(sheet.DoModal(&view), papp::IDOK);
  const pui::Control* embm = FindControl(view.lastPages[0], IDC_GFX_DETAIL_EMBM);
  ASSERT_NE(embm, nullptr);
  EXPECT_FALSE(embm->enabled);
  EXPECT_FALSE(FindControl(view.lastPages[0], IDC_GFX_DETAIL_DOT3)->visible);
  uint32_t v = 9;
  ASSERT_TRUE(Stored("DetailTextures", &v));
  // Stays at 0, the "none" mode, which shows that neither refused click changed the selection.
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(Stored("Language", &v));
  EXPECT_EQ(v, 0u);
}

TEST_F(SetupSheet, ViewThatCannotOpenIsCancel) {
  std::vector<std::string> log;
  ScriptedView view(&log);
  view.opens = false;
  SetupMainSheet sheet("Setup", renderer);
  EXPECT_EQ(sheet.DoModal(&view), papp::IDCANCEL);
  // A null view is treated like one that cannot open.
  EXPECT_EQ(sheet.DoModal(nullptr), papp::IDCANCEL);
  EXPECT_EQ(StoredCount(), 0u);
}

// Without a display (tests run without papp started) no one can answer: Cancel at once.
TEST_F(SetupSheet, UnseenSheetIsCancelled) {
  // A value left in the environment could have the sheet answered with its defaults, which would
  // hide the cancel expected here.
  unsetenv("KORVANE_SETUP_DEFAULTS");
  ASSERT_TRUE(papp::IsHeadless());
  EXPECT_EQ(ShowSetupSheet(renderer, SetupReason::Missing), papp::IDCANCEL);
  EXPECT_TRUE(renderer.calls.empty());
}

}  // namespace
