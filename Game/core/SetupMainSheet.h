#pragma once
// The "Setup" property sheet: the pages "Graphics" and "Sounds", run modally in the main window.
#include <memory>

#include "core/CoreRenderer.h"
#include "core/SetupGfxDlg.h"
#include "core/SetupSndDlg.h"
#include "platform/ui/SheetUi.h"

class SetupMainSheet {
 public:
  SetupMainSheet(const char* caption, CoreRenderer& renderer);

  // Shows the sheet until OK or Cancel; OK runs the OK handler of every page in page order, a page
  // never shown filled first as it would show. IDOK or IDCANCEL. The view draws it; without a view
  // the sheet cannot be shown.
  int DoModal(pui::SheetView* view);
  // OK pressed at once on the first page's preselections ("run windowed" checked), for runs where
  // no one can see the sheet.
  int AnswerWithDefaults();

  SetupGfxDlg& Graphics() { return gfx_; }
  SetupSndDlg& Sounds() { return snd_; }
  int ActivePage() const { return active_; }

  // Applies one user action; true when it ends the sheet, with the answer in *result.
  bool Dispatch(const pui::Event& e, int* result);
  void Activate(int page);

 private:
  DialogControls& Page(int page) { return page == 0 ? gfx_.Controls() : snd_.Controls(); }
  void InitPage(int page);
  void RunOk();

  const char* caption_;
  // Held by value, the Sounds page first as the class has them; the Graphics tab comes first.
  SetupSndDlg snd_;
  SetupGfxDlg gfx_;
  bool initialised_[2] = {false, false};
  int active_ = 0;
};
