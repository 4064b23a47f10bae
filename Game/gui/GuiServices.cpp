/*
 * Holds the one shared HudWindows record, created on first use.
 */
#include "gui/GuiServices.h"

HudWindows& theHud() {
  static HudWindows h;
  return h;
}
