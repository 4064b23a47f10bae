/*
 * Prepares the global GUI state, renders frames that hold only the manager's windows, and reduces
 * a frame to a pixel count. Counting against the colour the frame was cleared to tells how much
 * the windows changed.
 */
#include "support/GuiFrame.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "gui/GuiManager.h"
#include "render/CrFrame.h"
#include "render/StartupFonts.h"
#include "render/cr.h"
#include "services/TextDatabase.h"
#include "support/DemoDevice.h"

namespace testsupport {

bool LoadHudTextsAndFonts() {
  if (LoadLanguageTexts(0) <= 0) {
    ADD_FAILURE() << "the demo texts cannot be loaded";
    return false;
  }
  theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
  ClearFontSlots();
  // The chain stops at the first font that fails, leaving the later slots unloaded.
  const bool fonts = LoadStartupFont(0, "normal1") && LoadStartupFont(1, "normal") && LoadStartupFont(3, "normal") &&
                     LoadStartupFont(4, "normal_b");
  if (!fonts) ADD_FAILURE() << "a HUD font cannot be loaded";
  return fonts;
}

std::vector<uint32_t> DrawGuiFrame(int width, int height, uint32_t clearRgb) {
  crSetClearColor(clearRgb);
  // A failed expectation does not stop the function, so the read-back still runs.
  EXPECT_EQ(crBeginFrame(), 0);
  theGuiManager().Draw();
  EXPECT_EQ(crEndFrame(false), 0);
  return ReadBackBuffer(width, height);
}

int CountNotRgb(const std::vector<uint32_t>& px, int width, int height, const GuiRect& r, uint32_t rgb) {
  int n = 0;
  // Right and bottom are exclusive, and the masks ignore alpha: left -5, right 10 covers x 0 to 9.
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
      n += (px[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu) != (rgb & 0xFFFFFFu);
  return n;
}

}  // namespace testsupport
