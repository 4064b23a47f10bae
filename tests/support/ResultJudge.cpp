#include "support/ResultJudge.h"

#include <algorithm>
#include <cctype>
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
    if (was.mission == look.mission && was.isleDirs == look.isleDirs &&
        (was.entities < 0 || look.entities < 0 || was.entities == look.entities) && sameKinds) {
      ++compared_;
      return;
    }
    if (unlike.empty()) {
      unlike = slot + " was saved as " + Shown(was) + ", loaded as " + Shown(look);
      const std::string kinds = was.byKind.empty() || look.byKind.empty() ? "" : KindsDiffer(was, look);
      if (!kinds.empty()) unlike += "; the load has " + kinds;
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
