#include "ChannelPlayer.h"

#include <algorithm>
#include <sstream>

namespace channelplayer {
namespace {

// The client's numbers that the player needs: the login dialog's fields and the chat line.
constexpr int kUserId = 1012, kPassword = 1004, kRemember = 1005, kNewLogin = 1003, kChatLine = 1006;
// The lobby's tab window: its tabs (Home, News, Games, ...) lie along its top edge.
constexpr int kLobbyTabs = 1032;
// The game list's tools under their menu ids: Refresh Games, Join Game, Create Game.
constexpr int kFirstGameTool = 32779 - 0x8000, kLastGameTool = 32781 - 0x8000;

const char* const kUsers[] = {"alice", "bob", "carol"};

const char* const kChatLines[] = {
    "hello", "anyone up for a game?", "/?", "/who", "/me waves", "/away", "/join 2", "/join 1", "/msg bob hi",
    "/whisper alice psst", "/nick", "/", "///", "a line that goes on and on and on and on and on and on and on and on and on and on",
    "Grüße aus Köln", "%s %n %x", "<b>bold</b> & <i>", "\t tab", "/ignore carol", "/friend bob", "/mute", "/op bob",
};

const char* const kTexts[] = {"", "x", "Room of the random player", "alice", "12345", "../../etc", "Ümlaut", "     "};

std::string Pick(Draw& draw, const char* const* list, int n) { return list[draw.below(n)]; }

bool IsLogin(const std::string& title) { return title.find("Login") != std::string::npos || title.find("Anmeldung") != std::string::npos; }

std::vector<const Control*> OfKind(const Listing& l, std::initializer_list<const char*> kinds, bool withRows = false) {
  std::vector<const Control*> out;
  for (const Control& c : l.controls)
    for (const char* k : kinds)
      if (c.kind == k && (!withRows || c.rows > 0) && c.width > 0 && c.height > 0) out.push_back(&c);
  return out;
}

std::string Id(int id) { return std::to_string(id); }

// An input on one control of the listing; empty when there is none of the kind.
std::vector<std::string> OnControl(const Listing& l, Draw& draw, bool inDialog) {
  const int what = draw.below(100);
  if (what < 30) {
    auto buttons = OfKind(l, {"button"});
    if (!buttons.empty()) return {"command " + Id(buttons[size_t(draw.below(int(buttons.size())))]->id)};
  }
  if (what < 55) {
    auto lists = OfKind(l, {"listctrl", "listbox", "choice", "combo"}, true);
    if (!lists.empty()) {
      const Control& c = *lists[size_t(draw.below(int(lists.size())))];
      const std::string row = Id(draw.below(c.rows));
      const bool activate = (c.kind == "listctrl" || c.kind == "listbox") && draw.chance(40);
      return {std::string(activate ? "activate " : "select ") + Id(c.id) + " " + row};
    }
  }
  if (what < 70) {
    auto fields = OfKind(l, {"text", "combo"});
    if (!fields.empty()) {
      const Control& c = *fields[size_t(draw.below(int(fields.size())))];
      std::vector<std::string> lines = {"set " + Id(c.id) + " " + Pick(draw, kTexts, int(std::size(kTexts)))};
      if (c.kind == "text" && !inDialog && draw.chance(50)) lines.push_back("enter " + Id(c.id));
      return lines;
    }
  }
  if (what < 80) {
    auto checks = OfKind(l, {"check"});
    if (!checks.empty()) return {"set " + Id(checks[size_t(draw.below(int(checks.size())))]->id) + " " + Id(draw.below(2))};
  }
  // A click somewhere on a window of its own drawing (tabs, the chat's panes, the splitter).
  auto windows = OfKind(l, {"window", "listctrl", "listbox"});
  if (!windows.empty()) {
    const Control& c = *windows[size_t(draw.below(int(windows.size())))];
    // Tab rows and headers sit along a window's top edge: most clicks there hit something.
    if (draw.chance(40)) return {"click " + Id(c.id) + " " + Id(draw.below(std::min(c.width, 400))) + " " + Id(draw.below(std::min(c.height, 20)))};
    return {"click " + Id(c.id) + " " + Id(draw.below(c.width)) + " " + Id(draw.below(c.height))};
  }
  return {};
}

}  // namespace

uint64_t Draw::next() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Draw::below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }

bool ParseListing(const std::string& text, Listing* out) {
  *out = Listing();
  std::istringstream in(text);
  std::string line;
  bool ended = false;
  while (std::getline(in, line)) {
    const size_t bar = line.find(" | ");
    const std::string label = bar == std::string::npos ? "" : line.substr(bar + 3);
    std::istringstream words(line.substr(0, bar));
    std::string word;
    words >> word;
    if (word == "end") {
      ended = true;
    } else if (word == "modal") {
      out->modal = line.size() > 6 ? line.substr(6) : "?";
    } else if (word == "top") {
      out->tops.push_back(label);
    } else if (word == "menu" || word == "tool") {
      int id = 0;
      if (words >> id) (word == "menu" ? out->menus : out->tools).emplace_back(id, label);
    } else if (word == "control") {
      Control c;
      if (words >> c.id >> c.kind >> c.width >> c.height >> c.rows >> c.className) {
        c.label = label;
        out->controls.push_back(c);
      }
    }
  }
  return ended;
}

bool IsOffLimits(int command) {
  // Exit, File Open, Submit News: under their command numbers and their menu ids.
  for (int id : {57665, 57601, 32827})
    if (command == id || command == id - 0x8000) return true;
  return false;
}

bool ShowsChat(const Listing& l) {
  if (!l.modal.empty()) return false;
  for (const Control& c : l.controls)
    if (c.id == kChatLine && c.kind == "text") return true;
  return false;
}

std::vector<std::string> NextInput(const Listing& l, Draw& draw, bool loggedIn) {
  if (!l.modal.empty()) {
    if (IsLogin(l.modal)) {
      // The demo logins mostly, now and then a wrong password, an unknown user or New Login.
      const int how = draw.below(100);
      if (how < 10) return {"command " + Id(kNewLogin)};
      const std::string user = how < 20 ? "nobody" + Id(draw.below(100)) : Pick(draw, kUsers, 3);
      const std::string password = how < 35 ? "wrong" : user + "-demo";
      std::vector<std::string> lines = {"set " + Id(kUserId) + " " + user, "set " + Id(kPassword) + " " + password};
      if (draw.chance(20)) lines.push_back("set " + Id(kRemember) + " " + Id(draw.below(2)));
      lines.push_back("end ok");
      return lines;
    }
    if (!loggedIn) return {"sleep 200"};
    const int how = draw.below(100);
    if (how < 25) return {"end ok"};
    if (how < 40) return {"end cancel"};
    std::vector<std::string> lines = OnControl(l, draw, true);
    return lines.empty() ? std::vector<std::string>{"end cancel"} : lines;
  }
  const int how = draw.below(100);
  if (how < 5) return {"sleep " + Id(500 + draw.below(2500))};  // time for the timers (update check, pings)
  if (how < 15) {
    std::vector<int> menus;
    for (const auto& [id, label] : l.menus)
      if (!IsOffLimits(id)) menus.push_back(id);
    if (!menus.empty()) return {"command " + Id(menus[size_t(draw.below(int(menus.size())))])};
  }
  if (how < 25 && !l.tools.empty()) {
    // The game list's tools (refresh, join, create) show only on its tab: they go first when there.
    std::vector<int> games;
    for (const auto& [id, label] : l.tools)
      if (id >= kFirstGameTool && id <= kLastGameTool) games.push_back(id);
    if (!games.empty() && draw.chance(70)) return {"command " + Id(games[size_t(draw.below(int(games.size())))])};
    return {"command " + Id(l.tools[size_t(draw.below(int(l.tools.size())))].first)};
  }
  if (how < 37)
    for (const Control& c : l.controls)
      if (c.id == kLobbyTabs && c.width > 0 && c.height > 0)
        return {"click " + Id(c.id) + " " + Id(draw.below(std::min(c.width, 320))) + " " + Id(draw.below(std::min(c.height, 18)))};
  if (how < 55) {
    for (const Control& c : l.controls)
      if (c.id == kChatLine && c.kind == "text") {
        std::vector<std::string> lines = {"set " + Id(kChatLine) + " " + Pick(draw, kChatLines, int(std::size(kChatLines)))};
        lines.push_back(draw.chance(70) ? "enter " + Id(kChatLine) : "command 1003");  // Enter or Send
        return lines;
      }
  }
  std::vector<std::string> lines = OnControl(l, draw, false);
  if (lines.empty()) lines.push_back("sleep 100");
  return lines;
}

}  // namespace channelplayer
