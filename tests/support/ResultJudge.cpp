#include "support/ResultJudge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t\r\n") - from + 1);
}

std::string Shown(const MissionLook& l) {
  return l.mission + " (" + std::to_string(l.entities) + " entities, " + std::to_string(l.isles) + " isles, player isles: " +
         (l.isleDirs.empty() ? "none" : l.isleDirs) + ")";
}

// What one look has more or less of than the other, as "+2 0 Drone, -1 1 Tank".
std::string KindsDiffer(const MissionLook& was, const MissionLook& now) {
  std::map<std::string, int> d = now.byKind;
  for (const auto& [k, n] : was.byKind) d[k] -= n;
  std::string out;
  for (const auto& [k, n] : d)
    if (n) out += (out.empty() ? "" : ", ") + std::string(n > 0 ? "+" : "") + std::to_string(n) + " " + k;
  return out;
}

std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

std::string Shown(const ObjectLook& o) {
  return o.kind + " at " + std::to_string(o.x) + " " + std::to_string(o.y) + ", health " + std::to_string(o.health);
}

std::string Shown(const std::vector<float>& stocks) {
  std::string out;
  for (float v : stocks) out += (out.empty() ? "" : " ") + std::to_string(std::lround(v));
  return out;
}

// What a player sees differ between a save and its load: its objects (their kind, place and
// health), stocks and the turn, as "object 1000012a: 1 BHQ at 100 200, health 1000, loaded as ...";
// empty when nothing known differs. Objects are paired by id, the rest by their look: a load reads
// the isle's own helpers (its player 10's) again from the isle, under new ids. An object whose
// destruction had begun on either side may be gone; stocks a player reads as whole numbers.
std::string SeenDiffer(const MissionLook& was, const MissionLook& now) {
  std::vector<std::string> out;
  if (was.objectsKnown && now.objectsKnown) {
    auto counted = [](const MissionLook& l, uint32_t id, const ObjectLook** o) {
      const auto it = l.objects.find(id);
      *o = it == l.objects.end() ? nullptr : &it->second;
      return !l.unsure.count(id) && !(*o && (*o)->dying);
    };
    std::map<std::string, int> unpaired;  // looks of the objects without a partner of their id: + loaded, - saved
    std::set<uint32_t> ids;
    for (const auto& [id, o] : was.objects) ids.insert(id);
    for (const auto& [id, o] : now.objects) ids.insert(id);
    for (uint32_t id : ids) {
      const ObjectLook *a = nullptr, *b = nullptr;
      if (!counted(was, id, &a) || !counted(now, id, &b)) continue;
      if (a && b) {
        if (!(*a == *b)) out.push_back("object " + Hex(id) + ": " + Shown(*a) + ", loaded as " + Shown(*b));
        continue;
      }
      if (a) --unpaired[Shown(*a)];
      if (b) ++unpaired[Shown(*b)];
    }
    for (const auto& [look, n] : unpaired)
      if (n) out.push_back(std::to_string(n < 0 ? -n : n) + " x " + look + (n < 0 ? " lost" : " more"));
  }
  for (const auto& [player, stocks] : was.stocks) {
    const auto it = now.stocks.find(player);
    if (it == now.stocks.end()) continue;
    bool same = stocks.size() == it->second.size();
    for (size_t i = 0; same && i < stocks.size(); ++i) same = std::fabs(stocks[i] - it->second[i]) < 0.5f;
    if (!same)
      out.push_back("player " + std::to_string(player) + "'s stocks " + Shown(stocks) + ", loaded as " + Shown(it->second));
  }
  if (was.turn >= 0 && now.turn >= 0 && (was.turn != now.turn || was.turnAlliance != now.turnAlliance))
    out.push_back("turn " + std::to_string(was.turn) + " of alliance " + std::to_string(was.turnAlliance) +
                  ", loaded as turn " + std::to_string(now.turn) + " of alliance " + std::to_string(now.turnAlliance));
  // The first few: a load that is wrong everywhere says so in a line a person can read.
  constexpr size_t kShown = 4;
  std::string text;
  for (size_t i = 0; i < out.size() && i < kShown; ++i) text += (text.empty() ? "" : "; ") + out[i];
  if (out.size() > kShown) text += "; and " + std::to_string(out.size() - kShown) + " more";
  return text;
}

// The plain files of a host directory by name, with their bytes.
std::map<std::string, std::string> FilesOf(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// The slot of a load the game refused ("LoadGame: ... SLOT ..., nothing loaded"), lower case;
// empty for every other line.
std::string RefusedLoad(const std::string& line) {
  static const std::string kHead = "LoadGame: ", kTail = ", nothing loaded";
  if (line.rfind(kHead, 0) != 0 || line.size() < kTail.size() ||
      line.compare(line.size() - kTail.size(), kTail.size(), kTail) != 0)
    return "";
  std::string rest = line.substr(kHead.size());
  for (const std::string lead : {"the mission of ", "cannot copy "})
    if (rest.rfind(lead, 0) == 0) rest.erase(0, lead.size());
  return Lower(rest.substr(0, rest.find(' ')));
}

}  // namespace

std::vector<std::string> SlotsHoldingWork(const std::string& saveDir, const std::vector<std::string>& slots) {
  const std::filesystem::path root(saveDir);
  const std::map<std::string, std::string> work = FilesOf(root / "work");
  std::vector<std::string> out;
  if (work.empty()) return out;
  for (const std::string& slot : slots) {
    const std::map<std::string, std::string> held = FilesOf(root / slot);
    const bool same = std::all_of(work.begin(), work.end(), [&](const auto& file) {
      const auto it = held.find(file.first);
      return it != held.end() && it->second == file.second;
    });
    if (same) out.push_back(slot);
  }
  return out;
}

void ResultJudge::Fail(const std::string& what, const std::string& details) {
  if (wrong_.empty()) wrong_ = what + ": " + details;
}

void ResultJudge::OnLogLine(const std::string& text) {
  const std::string line = Trimmed(text);
  if (line.find("FATAL") != std::string::npos) Fail("a FATAL line in the log", line);
  if (line.find("invalid res file") != std::string::npos) Fail("an invalid res file in the log", line);
  // The game shows its marker for the text in place of the text.
  if (line.find("Missing key") != std::string::npos) Fail("a missing text", line);
  const std::string refused = RefusedLoad(line);
  if (!refused.empty() && written_.count(refused)) Fail("a save of this run does not load", line);
}

void ResultJudge::OnSave(const std::string& slot, const MissionLook& look) {
  written_.insert(Lower(slot));
  if (look.present)
    saved_[Lower(slot)] = look;
  else
    saved_.erase(Lower(slot));
}

void ResultJudge::OnSlotEmptied(const std::string& slot) {
  written_.erase(Lower(slot));
  saved_.erase(Lower(slot));
}

void ResultJudge::OnMenuClick(const std::string& what, bool reacted) {
  // Each button on its own: another button's answer says nothing of this one.
  int& unanswered = unanswered_[what];
  unanswered = reacted ? 0 : unanswered + 1;
  if (unanswered >= kStuckMenuClicks)
    Fail("a stuck menu", std::to_string(unanswered) + " clicks in a row brought nothing about: " + what);
}

void ResultJudge::OnResumeKey(const std::string& mission, bool resumed) {
  unresumed_ = resumed ? 0 : unresumed_ + 1;
  if (unresumed_ >= kStuckResumeKeys)
    Fail("the game stays paused", std::to_string(unresumed_) + " presses in a row of the pause key did not resume " + mission);
}

void ResultJudge::OnMissionPass(const std::string& mission, bool running, float gameClock, int tickMs,
                                const uint64_t* picture) {
  if (!running) {
    running_ = pictureKnown_ = false;
    stillClockMs_ = stillPictureMs_ = 0;
    return;
  }
  stillClockMs_ = running_ && gameClock <= lastClock_ ? stillClockMs_ + tickMs : 0;
  stillPictureMs_ += tickMs;
  if (picture) {
    if (!pictureKnown_ || *picture != picture_) stillPictureMs_ = 0;
    pictureKnown_ = true;
    picture_ = *picture;
  }
  running_ = true;
  lastClock_ = gameClock;
  if (pictureKnown_) longestStillPictureMs_ = std::max(longestStillPictureMs_, stillPictureMs_);
  char at[32];
  std::snprintf(at, sizeof at, "%.1f", gameClock);
  if (stillClockMs_ > kStillClockMs)
    Fail("the game clock stopped", "it stood at " + std::string(at) + " s for " + std::to_string(stillClockMs_ / 1000) +
                                       " s of play in " + mission + ", which ran unpaused");
  if (pictureKnown_ && stillPictureMs_ > kStillPictureMs)
    Fail("the picture stood still", "the same frame for " + std::to_string(stillPictureMs_ / 1000) + " s of play in " +
                                        mission + ", which ran unpaused (game time " + at + " s)");
}

void ResultJudge::OnLoadFrom(const std::vector<std::string>& slots) {
  loadingFrom_.clear();
  for (const std::string& s : slots) loadingFrom_.push_back(Lower(s));
}

void ResultJudge::OnMissionLoaded(const MissionLook& look, bool fromSave) {
  const std::vector<std::string> from = fromSave ? loadingFrom_ : std::vector<std::string>{};
  loadingFrom_.clear();
  if (!look.present || look.isles == 0 || look.isleDirs.empty()) {
    Fail("a mission started without its isle", Shown(look) + (from.empty() ? "" : " loaded from " + from.front()));
    return;
  }
  // Slots that hold the same save hold the same game: the load is right when it matches one of them.
  std::string unlike;
  bool compared = false;
  for (const std::string& slot : from) {
    const auto it = saved_.find(slot);
    if (it == saved_.end()) continue;
    const MissionLook& was = it->second;
    compared = true;
    // By kind where both are known: a save whose object comes back as another kind keeps its total.
    const bool sameKinds = was.byKind.empty() || look.byKind.empty() || was.byKind == look.byKind;
    const std::string seen = SeenDiffer(was, look);
    if (was.mission == look.mission && was.isleDirs == look.isleDirs &&
        (was.entities < 0 || look.entities < 0 || was.entities == look.entities) && sameKinds && seen.empty()) {
      ++compared_;
      return;
    }
    if (unlike.empty()) {
      unlike = slot + " was saved as " + Shown(was) + ", loaded as " + Shown(look);
      const std::string kinds = was.byKind.empty() || look.byKind.empty() ? "" : KindsDiffer(was, look);
      if (!kinds.empty()) unlike += "; the load has " + kinds;
      if (!seen.empty()) unlike += "; " + seen;
    }
  }
  if (!compared) return;
  ++compared_;
  Fail("a load differs from its save", unlike);
}

void ResultJudge::OnTurnAway(const std::string& mission, float gameSeconds) {
  if (gameSeconds > kTurnAwayLimit)
    Fail("the turn did not come back", "the other side has had it for " + std::to_string(static_cast<int>(gameSeconds)) +
                                           " s of game time in " + mission);
}

}  // namespace testsupport
