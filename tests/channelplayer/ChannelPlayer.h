#pragma once
// The random player of the channel client: what input can reach (the client's "windows" list) and
// the next random but plausible input for it, as lines of the client's UI script.
#include <cstdint>
#include <string>
#include <vector>

namespace channelplayer {

// A small generator of our own: the same seed gives the same inputs with every library.
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // 0 .. n-1 (0 when n <= 0).
  int below(int n);
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

struct Control {
  int id = 0;
  std::string kind;  // button, check, text, textro, combo, choice, listctrl, listbox, static, window
  int width = 0, height = 0;
  int rows = 0;
  std::string className, label;
};

struct Listing {
  std::string modal;  // the modal dialog's title; empty when none is up
  std::vector<std::string> tops;
  std::vector<std::pair<int, std::string>> menus, tools;
  std::vector<Control> controls;
};

// False when the text is no whole list (its "end" line is missing).
bool ParseListing(const std::string& text, Listing* out);

// Commands that leave the random path: the exit, and the native file dialogs that no script reaches.
bool IsOffLimits(int command);

// The next input for what the listing shows: one or more script lines. Until the main window has
// shown its chat (loggedIn), the dialogs before the login are left to run: a Cancel there could
// land on the login dialog, whose Cancel ends the program.
std::vector<std::string> NextInput(const Listing& listing, Draw& draw, bool loggedIn = true);
// True once the listing shows the main window's chat line.
bool ShowsChat(const Listing& listing);

}  // namespace channelplayer
