#include "ResultWatch.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

using testsupport::MissionLook;

namespace {

ResultWatch* theWatch = nullptr;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

int CountEntities() {
  PlayerTable& players = thePlayerTable();
  int n = 0;
  for (int k = 0; k < players.count; ++k)
    for (const Entity* e = players.records[k].first_entity; e; e = e->next) ++n;
  return n;
}

}  // namespace

void ResultWatch::Install() {
  theWatch = this;
  installed_ = true;
  // The save and load calls name their slots in the trace.
  StubTraceEnable(true);
  StubTraceClear();
  theLogManager().SetDebuggerSink(Sink);
}

ResultWatch::~ResultWatch() {
  if (!installed_) return;
  theLogManager().SetDebuggerSink(nullptr);
  StubTraceEnable(false);
  theWatch = nullptr;
}

void ResultWatch::Sink(const char* text) {
  ResultWatch* w = theWatch;
  if (!w || !text) return;
  std::lock_guard<std::recursive_mutex> lock(w->m_);
  w->partial_ += text;
  for (size_t end; (end = w->partial_.find('\n')) != std::string::npos;) {
    const std::string line = w->partial_.substr(0, end);
    w->partial_.erase(0, end + 1);
    if (!line.empty()) w->Line(line);
  }
}

MissionLook ResultWatch::Look() const {
  MissionLook l;
  if (!theGrid || theMissionLoader().currentMission.empty()) return l;
  l.present = true;
  l.mission = theMissionLoader().currentMission;
  l.entities = CountEntities();
  l.isles = theGrid->get_isle_count();
  std::vector<std::string> dirs;
  PlayerTable& players = thePlayerTable();
  for (int k = 0; k < players.count; ++k)
    if (!players.records[k].isle_directory.empty()) dirs.push_back(Lower(players.records[k].isle_directory));
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  for (const std::string& d : dirs) l.isleDirs += (l.isleDirs.empty() ? "" : ", ") + d;
  return l;
}

// Lines of the game thread, seen as they are written.
void ResultWatch::Line(const std::string& line) {
  judge_.OnLogLine(line);
  if (StartsWith(line, "LoadMission: mission directory ")) {
    missionChanged_ = true;
    fromSave_ = Lower(line.substr(31)) == "save\\work";
    // The slot whose copy is in save\work: the last load call before this mission's.
    const std::vector<std::string>& trace = StubTraceLog();
    for (auto it = trace.rbegin(); it != trace.rend(); ++it)
      if (StartsWith(*it, "LoadGame ")) {
        judge_.OnLoadFrom(it->substr(9));
        break;
      }
  } else if (line == "LoadMission: end") {
    loaded_ = true;
  }
}

void ResultWatch::AfterPass() {
  std::lock_guard<std::recursive_mutex> lock(m_);
  const MissionLook now = Look();
  // A mission is judged once its start is complete: the start makes the headquarters' first drones
  // and the tubes of the tube nets after the load, and one frame has run.
  if (loaded_) {
    loaded_ = false;
    judge_.OnMissionLoaded(now, fromSave_);
    missionStart_ = GetGameClock();
    turnAway_ = 0.0f;
  }
  // The saves formed in this pass. What a save holds is the mission as it stood then: before this
  // pass's frame for a save from the menu or a key, after it for one of the frame. Where the two
  // agree (no entity came or went), that is what the save holds; else only its isle is known.
  for (const std::string& t : StubTraceLog()) {
    if (StartsWith(t, "UnloadMission")) missionChanged_ = true;
    if (!StartsWith(t, "SaveGame ")) continue;
    std::string target, rest;
    const size_t space = t.find(' ', 9);
    target = t.substr(9, space == std::string::npos ? std::string::npos : space - 9);
    const bool network = space != std::string::npos && t.size() >= 2 && t.compare(t.size() - 2, 2, " 1") == 0;
    if (network || Lower(target) == "save\\work") continue;
    MissionLook saved = missionChanged_ ? MissionLook{} : now;
    if (saved.entities != entitiesBefore_) saved.entities = -1;
    judge_.OnSave(target, saved);
  }
  StubTraceClear();
  missionChanged_ = false;
  entitiesBefore_ = now.present ? now.entities : -1;

  const float clock = GetGameClock();
  const bool inGame = theGameState == GS_InGame && now.present && !theGameServer().NetworkGameActive;
  if (inGame) longest_ = std::max(longest_, clock - missionStart_);
  if (inGame && wasInGame_ && theGameStateStruct().TurnAlliance() != thePlayerTable().LocalAlliance()) {
    if (clock > lastClock_) turnAway_ += clock - lastClock_;
    judge_.OnTurnAway(now.mission, turnAway_);
  } else if (inGame) {
    turnAway_ = 0.0f;
  }
  lastClock_ = clock;
  wasInGame_ = inGame;
}

bool ResultWatch::failed() {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return judge_.failed();
}

std::string ResultWatch::wrong() {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return judge_.wrong();
}

int ResultWatch::comparedLoads() {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return judge_.comparedLoads();
}
