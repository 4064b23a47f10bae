#include "ResultWatch.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "buildings/BTubeCenter.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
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

// The entities a save keeps, counted by kind and each by id. Tube centres are not among them: they
// are the tubes nets' pieces, which a load builds again from the nets, and one that stands off a
// net is gone after a load (as the skirmish isle's, which the network tests use, is in a game of
// one player).
void LookAtEntities(MissionLook* l) {
  PlayerTable& players = thePlayerTable();
  l->entities = 0;
  l->objectsKnown = true;
  for (int k = 0; k < players.count; ++k)
    for (const Entity* e = players.records[k].first_entity; e; e = e->next) {
      if (e->tmpl && e->tmpl->type_id == kTypeTubeCenterId) continue;
      ++l->entities;
      const std::string kind = std::to_string(k) + " " + (e->tmpl ? e->tmpl->name : "?");
      ++l->byKind[kind];
      const EntityProps& p = e->props;
      const testsupport::ObjectLook o{kind, p.x, p.y, p.health, p.alive == 0 || p.BeingDestroyed()};
      if (!l->objects.emplace(p.id, o).second) l->unsure.insert(p.id);  // two of one id: neither is told apart
    }
}

// What a save made within a pass holds, as far as it is known (before: the look at the pass's
// start): of the objects, the stocks and the turn, those the pass did not change.
MissionLook Steady(const MissionLook& before, const MissionLook& now) {
  MissionLook l = now;
  if (before.entities != now.entities) {
    l.entities = -1;
    l.byKind.clear();
  }
  l.objects.clear();
  for (const auto& [id, o] : now.objects) {
    const auto it = before.objects.find(id);
    if (it != before.objects.end() && it->second == o && !before.unsure.count(id)) l.objects.emplace(id, o);
    else l.unsure.insert(id);
  }
  for (const auto& [id, o] : before.objects)
    if (!l.objects.count(id)) l.unsure.insert(id);
  for (auto it = l.stocks.begin(); it != l.stocks.end();) {
    const auto was = before.stocks.find(it->first);
    it = was == before.stocks.end() || was->second != it->second ? l.stocks.erase(it) : std::next(it);
  }
  if (before.turn != now.turn || before.turnAlliance != now.turnAlliance) l.turn = l.turnAlliance = -1;
  return l;
}

// Only its mission and isles.
MissionLook Bare(MissionLook l) {
  l.entities = -1;
  l.byKind.clear();
  l.objectsKnown = false;
  l.objects.clear();
  l.unsure.clear();
  l.stocks.clear();
  l.turn = l.turnAlliance = -1;
  return l;
}

}  // namespace

void ResultWatch::Listen() {
  theWatch = this;
  listening_ = true;
  theLogManager().SetDebuggerSink(Sink);
}

void ResultWatch::Install(const testsupport::GameHarness& game) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  if (!listening_) Listen();
  game_ = &game;
  root_ = game.root();
  for (int i = 0; i < kSaveSlots; ++i) stamps_[SaveSlotName(i)] = SlotSaveStamp(root_, SaveSlotName(i));
  installed_ = true;
}

ResultWatch::~ResultWatch() {
  if (!listening_) return;
  theLogManager().SetDebuggerSink(nullptr);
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
  LookAtEntities(&l);
  l.isles = theGrid->get_isle_count();
  std::vector<std::string> dirs;
  PlayerTable& players = thePlayerTable();
  for (int k = 0; k < players.count; ++k)
    if (!players.records[k].isle_directory.empty()) dirs.push_back(Lower(players.records[k].isle_directory));
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  for (const std::string& d : dirs) l.isleDirs += (l.isleDirs.empty() ? "" : ", ") + d;
  for (int k = 0; k < players.count; ++k)
    if (players.records[k].control != PLAYER_PASSIVE)
      l.stocks[k].assign(players.records[k].resources, players.records[k].resources + RES_COUNT);
  const GameStateStruct& gs = theGameStateStruct();
  l.turn = gs.turnCounter;
  l.turnAlliance = gs.TurnAlliance();
  return l;
}

// Lines of the game thread, seen as they are written.
void ResultWatch::Line(const std::string& line) {
  // The start-up's lines are judged as they come; the rest once the game runs.
  if (!installed_) {
    judge_.OnLogLine(line);
    return;
  }
  // A load may follow its save within one pass (a save still being written is the one loaded).
  if (StartsWith(line, "LoadGame: ")) LookAtSlots(nullptr);
  judge_.OnLogLine(line);
  if (StartsWith(line, "LoadMission: mission directory ")) {
    missionChanged_ = true;
    atStart_ = MissionLook{};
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
  } else if (StartsWith(line, "Loaded: ")) {
    // The stocks are read after the entities; the turn is resumed after this line, and taken at
    // the pass's end.
    atStart_ = Look();
  }
}

void ResultWatch::Picture(uint64_t hash) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  pictureRead_ = true;
  picture_ = hash;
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
      look.objects = atLoadEnd_.objects;
      look.unsure = atLoadEnd_.unsure;
      look.stocks = atStart_.stocks;
    }
    judge_.OnMissionLoaded(look, fromSave_);
    missionStart_ = GetGameClock();
    turnAway_ = 0.0f;
  }
  LookAtSlots(&now);
  missionChanged_ = false;
  before_ = now;

  // What the pending menu click is for, within the time the player gives it. A press of the pause
  // key in a mission that has ended since says nothing of the key.
  if (clickPending_ && game_) {
    if (click_.goal == MenuClick::Goal::Runs && theGameState != GS_InGame) clickPending_ = false;
    else if (MenuClickAnswered(click_, *game_)) AnswerMenuClick(true);
    else if (++clickPasses_ > kMenuClickPasses) AnswerMenuClick(false);
  }

  const float clock = GetGameClock();
  const bool inGame = theGameState == GS_InGame && now.present && !theGameServer().NetworkGameActive;
  const bool running = inGame && !theGameStateStruct().paused && !BriefingPlayer::IsActive() &&
                       theFrameDriver().firstFrameDone && theGameView().active;
  judge_.OnMissionPass(now.mission, running, clock, game_ ? game_->stepMs : 0, pictureRead_ ? &picture_ : nullptr);
  pictureRead_ = false;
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

// The saves that reached a slot. The menu's and the quick save's are written within the pass: what
// the pass did not change is what they hold. The turn's autosave is written in the background,
// from an earlier frame: only its mission and isle are known. A save in a pass that changed the
// mission is not judged.
void ResultWatch::LookAtSlots(const MissionLook* now) {
  for (int i = 0; i < kSaveSlots; ++i) {
    const std::string slot = SaveSlotName(i);
    const SaveStamp stamp = SlotSaveStamp(root_, slot);
    if (stamp == stamps_[slot]) continue;
    stamps_[slot] = stamp;
    if (!stamp.present) {
      judge_.OnSlotEmptied("save\\" + slot);
      continue;
    }
    MissionLook saved;
    if (now && !missionChanged_ && before_.present && now->present && before_.mission == now->mission)
      saved = slot == "autosave1" ? Bare(*now) : Steady(before_, *now);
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
  if (c.button == "Save" && c.goal == MenuClick::Goal::ShowsList &&
      (theGameState != GS_MenuWeather || theGameServer().NetworkGameActive))
    return;
  if (game_) MenuClickBegin(&c, *game_);
  click_ = c;
  clickPending_ = true;
  clickPasses_ = 0;
}

void ResultWatch::AnswerMenuClick(bool reacted) {
  clickPending_ = false;
  if (click_.goal == MenuClick::Goal::Runs) {
    judge_.OnResumeKey(theMissionLoader().currentMission, reacted);
    return;
  }
  // A button is judged by what it is for, whichever slot it was for.
  MenuClick what = click_;
  what.slot.clear();
  judge_.OnMenuClick(MenuClickComment(what), reacted);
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

int ResultWatch::longestStillPictureMs() {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return judge_.longestStillPictureMs();
}
