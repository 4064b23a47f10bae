/*
 * Builds an invisible dialog whose single button ends the automatic move. The constructor loads
 * the textures, adds the title when its text exists and places the button at the bottom centre. A
 * click runs CancelAutoMove, which clears the two automatic-move requests and the HUD's pointer,
 * while the button's close flag deals with the window.
 */
#include "gui/GuiAutoMoveDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/RunFrame.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/HudTextKeys.h"
#include "render/CrFont.h"
#include "services/TextDatabase.h"

namespace {
constexpr int kButtonSize = 32;
// 0x20000BA - 0x20000A0 = 0x1A, so the button takes entry 26 of the icon texts.
constexpr int kIconTextIndex = GuiAutoMoveDialog::kCancelId - 0x20000A0;
}  // namespace

GuiAutoMoveDialog::GuiAutoMoveDialog(const GuiRect& r) : GuiWidget(r) {
  SetStyle(3);
  GuiManager& gui = theGuiManager();
  // Must come before the button is set up, which takes its texture from iconSheets. Called in the
  // constructor, the virtual loaders run this class's own versions.
  LoadIcons(gui.GetSkinDir(), "icons");
  LoadBackground(gui.GetSkinDir(), "gamemap_bg_3");
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  TextDatabase& texts = theTextDatabase();
  if (texts.HasKey("uamove_dialog")) {
    const char* title = texts.GetText("uamove_dialog");
    // The font is selected before measuring, since the measured width decides the centring.
    crFontSelect(1);
    const int w = GuiTextWidth(title), h = GuiTextHeight(title);
    const int left = (width - w) / 2;
    caption = new GuiCaption(GuiRect{left, 12, left + w, 12 + h}, title, false, 1);
    AddChild(caption);
  }
  const int left = (width - kButtonSize) / 2;
  cancelButton = new GuiHudButton(GuiRect{left, height - 48, left + kButtonSize, height - 16});
  cancelButton->SetId(kCancelId);
  if (const char* tip = HudText(kHudIconTexts, kIconTextIndex, false)) cancelButton->SetTooltip(tip);
  if (const char* help = HudText(kHudIconTexts, kIconTextIndex, true)) cancelButton->SetHelpText(help);
  // Clamped to 0 to 4, so the lookup stays inside iconSheets whatever sheet the id gives.
  const int sheet = std::clamp(cancelButton->GetIconSheet(kCancelId), 0, kIconSheets - 1);
  cancelButton->SetIconTexture(iconSheets[sheet]);
  cancelButton->state |= GuiButton::kCloseRoot;
  cancelButton->SetClickCallback(CancelAutoMove, this);
  AddChild(cancelButton);
}

// Nothing shows; the rectangle still takes its input.
int GuiAutoMoveDialog::Draw(const GuiPoint*) { return 0; }

void GuiAutoMoveDialog::LoadIcons(const char* dir, const char* base) {
  char name[64];
  for (int n = 0; n < kIconSheets; ++n) {
    std::snprintf(name, sizeof name, "%s%d", base ? base : "", n);
    iconSheets[n] = LoadGuiTexture(dir, name, 0);
  }
}

void GuiAutoMoveDialog::LoadBackground(const char* dir, const char* name) {
  // With no name, both slots keep their -1.
  if (!name || !*name) return;
  background[0] = LoadGuiTexture(dir, name, 0);
  char next[64];
  std::snprintf(next, sizeof next, "%s", name);
  const size_t len = std::strlen(next);
  if (len > 0) ++next[len - 1];
  background[1] = LoadGuiTexture(dir, next, 0);
}

int CancelAutoMove(GuiWidget*, void*) {
  FrameRequests& req = theFrameRequests();
  req.autoMove = false;
  req.autoMoveDialogOpen = false;
  theHud().autoMoveDialog = nullptr;
  return 1;
}
