/*
 * Works on message-box numbers alone: a style word selects the button list, which in turn limits
 * the default answer, and one name table serves both directions.
 */
#include "platform/wxui/BoxRules.h"

#include <strings.h>

namespace wxui {
namespace {
// Indexed by Answer value, so the order must match that enum.
const char* const kNames[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
}

std::vector<int> BoxButtons(unsigned style) {
  switch (style & 0xF) {
    case kOkCancel: return {kIdOk, kIdCancel};
    case kAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case kYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kYesNo: return {kIdYes, kIdNo};
    case kRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

int DefaultAnswer(unsigned style) {
  const std::vector<int> buttons = BoxButtons(style);
  // kYesNo with kDefaultButton3 gives index 2 of 2 buttons, so kIdYes is returned.
  const size_t index = (style & kDefaultButton3) ? 2 : (style & kDefaultButton2) ? 1 : 0;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

int AnswerFromName(const std::string& name) {
  for (int i = 1; i < 8; ++i)
    if (strcasecmp(name.c_str(), kNames[i]) == 0) return i;
  return 0;
}

const char* AnswerName(int answer) { return answer >= 1 && answer < 8 ? kNames[answer] : "?"; }

}  // namespace wxui
