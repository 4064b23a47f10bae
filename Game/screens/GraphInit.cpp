// Start-up loading of the screens' fonts, layout scenes and main-menu pictures.
#include "core/CGameApp.h"
#include "core/EngineServices.h"
#include "gui/GuiManager.h"
#include "render/ConstAnim.h"
#include "render/CrFrame.h"
#include "render/CrText.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "screens/LayoutResources.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"

// Fills one shared set of layout scenes and texture handles at start-up, which the waiting screens
// later read as they draw. Fonts come first, then the scenes under a limit of one mip level, then
// the two menu pictures. A failed load is not reported: GraphInit returns 0 regardless, so readers
// have to test each scene for null.
LayoutResources& theLayouts() {
  static LayoutResources l;
  return l;
}

namespace {
// An animation that is not loaded or has no nodes counts as missing, so a non-null result has
// something to draw.
ConstAnim* LoadScene(const char* dir, const char* file) {
  ConstAnim* a = theEngineServices().GetAnimationSecondary(dir, file);
  return a && a->is_loaded() && a->node_count() > 0 ? a : nullptr;
}
}  // namespace

int GraphInit() {
  LogGeneral("GraphInit: start\n");
  crTextLoadFont(0, "data\\layout\\font8x12");
  crTextLoadFont(1, "data\\layout\\font10");
  crTextLoadFont(2, "data\\layout\\font33");
  crTextInit();
  // The layout scenes' textures are made without mip levels.
  crTMaxMipLevels = 1;
  LayoutResources& l = theLayouts();
  l.menuScene = LoadScene("data\\layout\\mainmenu", "menu.ani");
  l.statisticsScene = LoadScene("data\\layout\\statistics", "stats.ani");
  l.loadingBackScene = LoadScene("data\\layout\\loading", "loading_b.ani");
  l.loadingProgressScene = LoadScene("data\\layout\\loading", "loading_f.ani");
  l.connectingScene = LoadScene("data\\layout\\connecting", "connect.ani");
  // Set back before the logo and the legal strip are fetched, which keeps the one-level limit to
  // the scenes above.
  crTMaxMipLevels = -1;
  l.logoTexture = crTGet("data\\layout\\mainmenu", GetLanguageIndex() == 1 ? "hw_logo_ger" : "hw_logo_eng",
                         CR_TGROUP_PERMANENT);
  l.legalTexture = crTGet("data\\layout\\mainmenu", "legalstrip", CR_TGROUP_PERMANENT);
  crSetClearColor(0xFFFFFFFFu);
  theGuiManager().RequestTooltipRefresh();
  LogGeneral("GraphInit: done\n");
  return 0;
}
