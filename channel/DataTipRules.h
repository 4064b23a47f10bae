#pragma once
// The data tip's rules without a window: its lines, its size and place, and when it shows and goes.
#include <functional>
#include <string>
#include <vector>

namespace channel {

// The width of a text in pixels.
using TextWidth = std::function<int(const std::string&)>;

// Lines at each LF; a line that gets wider than maxWidth breaks at its last space so far (a line
// without a space stays whole).
std::vector<std::string> BreakTipLines(const std::string& text, const TextWidth& width, int maxWidth = 300);

struct TipPoint {
  int x = 0, y = 0;
  bool operator==(const TipPoint&) const = default;
};

class DataTipState {
 public:
  static constexpr int kDelayMs = 500;
  static constexpr int kHover = 2;
  static constexpr TipPoint kOffset{10, 5};

  bool Enabled() const { return enabled_; }
  void Enable(bool on) { enabled_ = on; }
  bool Shown() const { return shown_; }
  const std::string& Text() const { return text_; }
  TipPoint Anchor() const { return anchor_; }

  // A point in screen coordinates, inside the owner or not. True when the timer is to be
  // (re)started with kDelayMs: not while disabled, outside the owner or at the same anchor.
  bool SetTip(TipPoint screen, bool insideOwner, const std::string& text);
  // The timer ran out with the cursor there: true when the tip is to show (the cursor on the anchor).
  bool TimerFired(TipPoint cursor);
  // While shown: false when the move leaves the hover rectangle (anchor ± 2), which hides the tip.
  bool MouseMoved(TipPoint screen);
  void Hide() { shown_ = false; }

 private:
  bool enabled_ = true, shown_ = false, hasAnchor_ = false;
  std::string text_;
  TipPoint anchor_;
};

}  // namespace channel
