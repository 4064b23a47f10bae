// The command ids scenario events make blink on the HUD.
#include <algorithm>

#include "gui/GuiManager.h"
#include "gui/GuiWidget.h"

// Ids may repeat in the list: one added twice needs two removals. An added -1 matches every id in
// IsButtonHighlighted.
int GuiManager::SetButtonHighlight(int id, bool add) {
  if (add) {
    highlights_.push_back(id);
    return GetHighlightCount();
  }
  if (id == -1) {
    highlights_.clear();
    // HUD buttons latch the blinking state when drawn, so emptying the list alone would leave them
    // blinking.
    for (GuiWidget* w : windows_) {
      w->SetHighlight(-1, 0);
      for (int c = 0; c < w->GetChildCount(); ++c) w->GetChild(c)->SetHighlight(-1, 0);
    }
    return 0;
  }
  auto it = std::find(highlights_.begin(), highlights_.end(), id);
  if (it != highlights_.end()) highlights_.erase(it);
  return GetHighlightCount();
}

bool GuiManager::IsButtonHighlighted(int id) const {
  for (int h : highlights_)
    if (h == -1 || h == id) return true;
  return false;
}
