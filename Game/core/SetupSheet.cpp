/*
 * Settles how the setup question gets answered: the environment variable is looked at first, then
 * whether there is a display, and only after both is a view created and the sheet run modally.
 */
#include "core/SetupSheet.h"

#include <cstdlib>
#include <cstring>

#include "core/CGameApp.h"
#include "core/SetupMainSheet.h"
#include "platform/app/App.h"
#include "platform/ui/SheetUi.h"
#include "services/CLogManager.h"

int ShowSetupSheet(CoreRenderer& renderer, SetupReason reason) {
  SetupMainSheet sheet("Setup", renderer);
  const char* env = std::getenv("KORVANE_SETUP_DEFAULTS");
  if (env && std::strcmp(env, "1") == 0) {
    // Once only: a device that refuses the defaults would bring the sheet back for ever.
    static bool answered = false;
    if (answered) {
      LogGeneral("Setup: the default settings were not accepted; cancelled\n");
      FailStartup("the default display settings were not accepted");
      return papp::IDCANCEL;
    }
    answered = true;
    LogGeneral("Setup: answered with the default settings (reason %d)\n", static_cast<int>(reason));
    return sheet.AnswerWithDefaults();
  }
  // Tested after the variable, so a headless run with KORVANE_SETUP_DEFAULTS set to 1 still gets
  // its one default answer instead of a cancel.
  if (papp::IsHeadless()) {
    LogGeneral("Setup: no display to show the setup sheet on; cancelled\n");
    FailStartup("no display to show the setup sheet on");
    return papp::IDCANCEL;
  }
  std::unique_ptr<pui::SheetView> view = pui::CreateSheetView();
  return sheet.DoModal(view.get());
}
