#include "ResultWatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "buildings/BTubeCenter.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/SlotMenus.h"
#include "support/GameHarness.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

using testsupport::MissionLook;

namespace {

ResultWatch* theWatch = nullptr;
// The player clicks again 60 passes after its click: longer than that is no answer.
constexpr int kMenuClickPasses = 80;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The entities a save keeps. Tube centres are not among them: they are the tubes nets' pieces,
// which a load builds again from the nets, and one that stands off a net is gone after a load
// (as the skirmish isle's, which the network tests use, is in a game of one player).
int CountEntities(std::map<std::string, int>* byKind) {
  PlayerTable& players = thePlayerTable();
  int n = 0;
  for (int k = 0; k < players.count; ++k)
    for (const Entity* e = players.records[k].first_entity; e; e = e->next) {
      if (e->tmpl && e->tmpl->type_id == kTypeTubeCenterId) continue;
      ++n;
      ++(*byKind)[std::to_string(k) + " " + (e->tmpl ? e->tmpl->name : "?")];
    }
  return n;
}

}  // namespace

void ResultWatch::Install(const testsupport::GameHarness& game) {
  game_ = &game;
  root_ = game.root();
  theWatch = this;
  installed_ = true;
  for (int i = 0; i < kSaveSlots; ++i) stamps_[SaveSlotName(i)] = StampOf(SaveSlotName(i));
  theLogManager().SetDebuggerSink(Sink);
}

ResultWatch::~ResultWatch() {
  if (!installed_) return;
  theLogManager().SetDebuggerSink(nullptr);
  theWatch = nullptr;
}

// A save replaces its slot's files whole, so a new one is a new file.
ResultWatch::Stamp ResultWatch::StampOf(const std::string& slot) const {
  Stamp s;
  struct stat st {};
  if (::stat((root_ + "/save/" + slot + "/generic_data").c_str(), &st) != 0) return s;
  s.present = true;
  s.inode = st.st_ino;
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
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
  l.entities = CountEntities(&l.byKind);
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
  // A load may follow its save within one pass (a save still being written is the one loaded).
  if (StartsWith(line, "LoadGame: ")) LookAtSlots(nullptr);
  judge_.OnLogLine(line);
  if (StartsWith(line, "LoadMission: mission directory ")) {
    missionChanged_ = true;
    fromSave_ = Lower(line.substr(31)) == "save\\work";
    if (!fromSave_) return;
    // A load copies its slot into save\work: the slots that hold the same files are where it came from.
    std::vector<std::string> slots;
    for (int i = 0; i < kSaveSlots; ++i) slots.push_back(SaveSlotName(i));
    std::vector<std::string> from;
    for (const std::string& slot : testsupport::SlotsHoldingWork(root_ + "/save", slots)) from.push_back("save\\" + slot);
    judge_.OnLoadFrom(from);
  } else if (line == "LoadMission: end") {
    // The loader's own thread, with every saved entity in place and no frame run yet: the computer
    // players may build in the first frame after a load as they may in any other.
    loaded_ = true;
    atLoadEnd_ = Look();
  }
}

void ResultWatch::AfterPass() {
  std::lock_guard<std::recursive_mutex> lock(m_);
  const MissionLook now = Look();
  // A mission is judged for its isle once its start is complete (the start makes the tubes of the
  // tube nets after the load, and one frame has run); a saved game's entities as the load left them.
  if (loaded_) {
    loaded_ = false;
    MissionLook look = now;
    if (fromSave_) {
      look.entities = atLoadEnd_.entities;
      look.byKind = atLoadEnd_.byKind;
    }
    judge_.OnMissionLoaded(look, fromSave_);
    missionStart_ = GetGameClock();
    turnAway_ = 0.0f;
  }
  LookAtSlots(&now);
  missionChanged_ = false;
  before_ = now;

  // What the pending menu click is for, within the time the player gives it.
  if (clickPending_ && game_) {
    if (MenuClickAnswered(click_, *game_)) AnswerMenuClick(true);
    else if (++clickPasses_ > kMenuClickPasses) AnswerMenuClick(false);
  }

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

// The saves that reached a slot. The menu's and the quick save's are written within the pass, from
// the mission as it stood before its frame; where the frame changed no entity, that is the mission
// now. The turn's autosave is written in the background, from an earlier frame: only its mission
// and isle are known. A save in a pass that changed the mission is not judged.
void ResultWatch::LookAtSlots(const MissionLook* now) {
  for (int i = 0; i < kSaveSlots; ++i) {
    const std::string slot = SaveSlotName(i);
    const Stamp stamp = StampOf(slot);
    if (stamp == stamps_[slot]) continue;
    stamps_[slot] = stamp;
    if (!stamp.present) {
      judge_.OnSlotEmptied("save\\" + slot);
      continue;
    }
    MissionLook saved;
    if (now && !missionChanged_ && before_.present && now->present && before_.mission == now->mission) {
      saved = *now;
      if (before_.entities != now->entities || slot == "autosave1") {
        saved.entities = -1;
        saved.byKind.clear();
      }
    }
    judge_.OnSave("save\\" + slot, saved);
  }
}

void ResultWatch::Comment(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  MenuClick c;
  if (!ParseMenuClickComment(text, &c)) return;
  // A click again before the last one was answered: the last one brought nothing about.
  if (clickPending_) AnswerMenuClick(false);
  // Save closes its page at once where no single-player mission stands behind the menu: that is
  // its answer there, not a stuck button.
  if (c.button == "Save" && (theGameState != GS_MenuWeather || theGameServer().NetworkGameActive)) return;
  click_ = c;
  clickPending_ = true;
  clickPasses_ = 0;
}

void ResultWatch::AnswerMenuClick(bool reacted) {
  clickPending_ = false;
  judge_.OnMenuClick(MenuClickComment(click_), reacted);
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
