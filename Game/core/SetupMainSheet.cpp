#include "core/SetupMainSheet.h"

#include "platform/app/App.h"
#include "services/CLogManager.h"

SetupMainSheet::SetupMainSheet(const char* caption, CoreRenderer& renderer) : caption_(caption), gfx_(renderer) {}

void SetupMainSheet::InitPage(int page) {
  if (initialised_[page]) return;
  initialised_[page] = true;
  if (page == 0) gfx_.OnInitDialog();
  else snd_.OnInitDialog();
}

void SetupMainSheet::Activate(int page) {
  if (page < 0 || page > 1) return;
  active_ = page;
  // A page is created, and its controls filled, when it is first shown.
  InitPage(page);
}

void SetupMainSheet::RunOk() {
  // A page never looked at is filled as it would have been shown, so that OK stores what it holds:
  // without a sound card, "disable sounds" is set even where the Sounds tab was never opened.
  InitPage(0);
  InitPage(1);
  gfx_.OnOK();
  snd_.OnOK();
}

bool SetupMainSheet::Dispatch(const pui::Event& e, int* result) {
  switch (e.type) {
    case pui::EventType::Ok:
      RunOk();
      *result = papp::IDOK;
      return true;
    case pui::EventType::Cancel:
      *result = papp::IDCANCEL;
      return true;
    case pui::EventType::PageChanged:
      Activate(e.page);
      return false;
    case pui::EventType::Clicked:
      if (Page(active_).UserClick(e.id)) {
        if (active_ == 0) gfx_.OnCommand(e.id, BN_CLICKED);
        else snd_.OnCommand(e.id, BN_CLICKED);
      }
      return false;
    case pui::EventType::SelChange:
      if (Page(active_).UserSelect(e.id, e.value)) {
        if (active_ == 0) gfx_.OnCommand(e.id, CBN_SELCHANGE);
        else snd_.OnCommand(e.id, CBN_SELCHANGE);
      }
      return false;
  }
  return false;
}

int SetupMainSheet::AnswerWithDefaults() {
  Activate(0);
  gfx_.Controls().CheckDlgButton(IDC_GFX_WINDOWED, true);
  RunOk();
  return papp::IDOK;
}

int SetupMainSheet::DoModal(pui::SheetView* view) {
  Activate(0);
  std::vector<pui::Page> pages = {gfx_.Controls().ToPage(), snd_.Controls().ToPage()};
  if (!view || !view->Open(papp::MainWindow(), caption_, pages)) {
    LogGeneral("SetupMainSheet::DoModal: the sheet cannot be shown\n");
    return papp::IDCANCEL;
  }
  std::vector<pui::Event> events;
  for (;;) {
    pages = {gfx_.Controls().ToPage(), snd_.Controls().ToPage()};
    events.clear();
    if (!view->Frame(pages, active_, &events)) {
      LogGeneral("SetupMainSheet::DoModal: drawing failed\n");
      view->Close();
      return papp::IDCANCEL;
    }
    for (const pui::Event& e : events) {
      if (e.type == pui::EventType::Ok) {
        // The device opens in the window the sheet was drawn in, so the sheet lets go first.
        view->Close();
        RunOk();
        return papp::IDOK;
      }
      int result = papp::IDCANCEL;
      if (Dispatch(e, &result)) {
        view->Close();
        return result;
      }
    }
  }
}
