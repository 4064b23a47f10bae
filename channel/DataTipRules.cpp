/*
 * Breaks a tip's text into lines that fit a width, and decides from points and timer events when
 * the tip shows or goes, leaving the timer and the window to the caller.
 */
#include "channel/DataTipRules.h"

#include <cstdlib>

namespace channel {

std::vector<std::string> BreakTipLines(const std::string& text, const TextWidth& width, int maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string rest = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Grow the line a byte at a time; past the limit, cut at the last space so far.
    size_t taken = 0;
    while (taken < rest.size()) {
      ++taken;
      if (width(rest.substr(0, taken)) <= maxWidth) continue;
      // With one pixel a byte and a limit of 7, "one two three" passes it at its eighth byte, the
      // second space: "one two" becomes a line, the space is dropped and "three" is measured
      // afresh.
      const size_t space = rest.rfind(' ', taken - 1);
      if (space == std::string::npos || space == 0) continue;
      lines.push_back(rest.substr(0, space));
      rest.erase(0, space + 1);
      taken = 0;
    }
    lines.push_back(rest);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool DataTipState::SetTip(TipPoint screen, bool insideOwner, const std::string& text) {
  if (!enabled_ || !insideOwner) return false;
  // Hide() keeps the anchor, so a tip that has gone does not come back, nor its text change, until
  // another point is set.
  if (hasAnchor_ && screen == anchor_) return false;
  text_ = text;
  anchor_ = screen;
  hasAnchor_ = true;
  return true;
}

bool DataTipState::TimerFired(TipPoint cursor) {
  shown_ = hasAnchor_ && cursor == anchor_;
  return shown_;
}

bool DataTipState::MouseMoved(TipPoint screen) {
  if (!shown_) return false;
  if (std::abs(screen.x - anchor_.x) <= kHover && std::abs(screen.y - anchor_.y) <= kHover) return true;
  shown_ = false;
  return false;
}

}  // namespace channel
