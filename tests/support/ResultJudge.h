#pragma once
// The wrong results a player sees without knowing the game, judged from what the program shows:
// a failure line or a missing text in its log, a mission that starts without land, a saved game
// that loads back other than it was saved or not at all, a menu whose buttons open nothing, a
// mission that stands still while it runs or stays paused. The random player feeds it what it
// sees of the running game.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// One object of a player's list as the player sees it.
struct ObjectLook {
  std::string kind;  // "owner template", as MissionLook::byKind names it
  int x = 0, y = 0;  // its place in world units
  int health = 0;
  bool dying = false;  // its destruction has begun: it goes in a frame of its own, which a load need not keep
  bool operator==(const ObjectLook&) const = default;
};

// What a player sees of the mission that runs.
struct MissionLook {
  bool present = false;  // a mission with its terrain
  std::string mission;
  int entities = -1;     // that a save keeps, in the players' lists; -1 when not known
  std::map<std::string, int> byKind;  // those entities by "owner template", when known
  int isles = 0;         // land masses of the terrain
  std::string isleDirs;  // the isles the mission puts its players on, lower case, sorted, joined by ", "
  // Those entities by id, where objectsKnown; the ids in unsure changed while the save was made,
  // so that what the save holds of them is not known.
  bool objectsKnown = false;
  std::map<uint32_t, ObjectLook> objects;
  std::set<uint32_t> unsure;
  std::map<int, std::vector<float>> stocks;  // by player, of those known
  int turn = -1, turnAlliance = -1;          // the turn counter and whose turn it is; -1 when not known
};

// The slots (directory names under saveDir, a host directory) that saveDir/work is a copy of: each
// file of work is in the slot with the same bytes. A load copies its slot whole into work; the
// title and generic_data alone do not tell saves apart (the first frame's autosave and a quick
// save in the same second share both).
std::vector<std::string> SlotsHoldingWork(const std::string& saveDir, const std::vector<std::string>& slots);

class ResultJudge {
 public:
  // One line the program logged.
  void OnLogLine(const std::string& line);
  // A save reached the slot directory; the mission it holds looked so (not present: not known).
  // From then on a load of the slot that the game refuses is wrong.
  void OnSave(const std::string& slot, const MissionLook& look);
  // The slot's save is gone.
  void OnSlotEmptied(const std::string& slot);
  // The next mission load is the copy of one of these slots (those that hold the same save).
  void OnLoadFrom(const std::vector<std::string>& slots);
  // A mission finished loading (from a saved game when fromSave) and looks so.
  void OnMissionLoaded(const MissionLook& look, bool fromSave);
  // The turn has been the other alliances' for that many seconds of game time in the mission.
  void OnTurnAway(const std::string& mission, float gameSeconds);
  // Half an hour of game time: several times any turn limit a mission sets.
  static constexpr float kTurnAwayLimit = 1800.0f;
  // A click of a menu path (what: the button and what it is for) brought about what it is for, or
  // not. A button whose clicks bring nothing about this many times in a row is stuck, whatever
  // the other buttons do meanwhile: two paths, each of which clicks three times.
  void OnMenuClick(const std::string& what, bool reacted);
  static constexpr int kStuckMenuClicks = 6;
  // The player pressed the pause key to resume the paused mission, and it runs again or not.
  void OnResumeKey(const std::string& mission, bool resumed);
  static constexpr int kStuckResumeKeys = kStuckMenuClicks;
  // A pass of the run loop in a mission. running: in game, not paused, past its briefing and with the
  // window active, where its clock must go on and its picture change; tickMs: the tick of the pass;
  // picture: a hash of the frame where one was read in this pass.
  void OnMissionPass(const std::string& mission, bool running, float gameClock, int tickMs, const uint64_t* picture);
  // Ticks of a running mission without a step of its clock, or with the same picture. The clock
  // steps in every pass; the picture changed within a second or two of play in the clean runs
  // (the summary's "longest still picture"): the limits stand far above both.
  static constexpr int kStillClockMs = 10000;
  static constexpr int kStillPictureMs = 60000;

  bool failed() const { return !wrong_.empty(); }
  // "WHAT: DETAILS" of the first wrong result; WHAT is the same each time that fault shows.
  const std::string& wrong() const { return wrong_; }
  // Loads compared with their save, and the longest stretch of a running mission with the same
  // picture, for the run's summary.
  int comparedLoads() const { return compared_; }
  int longestStillPictureMs() const { return longestStillPictureMs_; }

 private:
  void Fail(const std::string& what, const std::string& details);
  std::map<std::string, MissionLook> saved_;  // by slot, lower case
  std::set<std::string> written_;             // the slots this run saved into, lower case
  std::map<std::string, int> unanswered_;     // by click: those in a row that brought nothing about
  int unresumed_ = 0;                         // resume keys in a row that did not resume
  bool running_ = false;                      // the last pass ran the mission
  float lastClock_ = 0.0f;
  int stillClockMs_ = 0, stillPictureMs_ = 0, longestStillPictureMs_ = 0;
  bool pictureKnown_ = false;
  uint64_t picture_ = 0;
  std::vector<std::string> loadingFrom_;
  std::string wrong_;
  int compared_ = 0;
};

}  // namespace testsupport
