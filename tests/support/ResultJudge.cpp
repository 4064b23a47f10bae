#include "support/ResultJudge.h"

#include <algorithm>
#include <cctype>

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

}  // namespace

void ResultJudge::Fail(const std::string& what, const std::string& details) {
  if (wrong_.empty()) wrong_ = what + ": " + details;
}

void ResultJudge::OnLogLine(const std::string& text) {
  const std::string line = Trimmed(text);
  if (line.find("FATAL") != std::string::npos) Fail("a FATAL line in the log", line);
  if (line.find("invalid res file") != std::string::npos) Fail("an invalid res file in the log", line);
  // A save that did not reach its slot left the slot's last save there, which this judge did not see.
  static const std::string kNotSaved = "SaveGame: game not saved into ";
  if (line.compare(0, kNotSaved.size(), kNotSaved) == 0) saved_.erase(Lower(line.substr(kNotSaved.size())));
}

void ResultJudge::OnSave(const std::string& slot, const MissionLook& look) {
  if (look.present)
    saved_[Lower(slot)] = look;
  else
    saved_.erase(Lower(slot));
}

void ResultJudge::OnLoadFrom(const std::string& slot) { loadingFrom_ = Lower(slot); }

void ResultJudge::OnMissionLoaded(const MissionLook& look, bool fromSave) {
  const std::string from = loadingFrom_;
  loadingFrom_.clear();
  if (!look.present || look.isles == 0 || look.isleDirs.empty()) {
    Fail("a mission started without its isle", Shown(look) + (fromSave ? " loaded from " + from : ""));
    return;
  }
  if (!fromSave || from.empty()) return;
  const auto it = saved_.find(from);
  if (it == saved_.end()) return;
  const MissionLook& was = it->second;
  ++compared_;
  if (was.mission != look.mission || was.isleDirs != look.isleDirs ||
      (was.entities >= 0 && look.entities >= 0 && was.entities != look.entities))
    Fail("a load differs from its save", from + " was saved as " + Shown(was) + ", loaded as " + Shown(look));
}

void ResultJudge::OnTurnAway(const std::string& mission, float gameSeconds) {
  if (gameSeconds > kTurnAwayLimit)
    Fail("the turn did not come back", "the other side has had it for " + std::to_string(static_cast<int>(gameSeconds)) +
                                           " s of game time in " + mission);
}

}  // namespace testsupport
