#pragma once
// What the random player sees of the game's results, handed to the judge (support/ResultJudge.h):
// the log's lines as they are written, the saves that reach the slots, each mission once its start
// is complete (from which slot a loaded game came), the turn that stays away, the clock and the
// picture of the running mission, and whether each click of a menu path and each press of the
// pause key (its comment in the input log, MenuClicks.h) brought about what it is for. It only
// watches, so a replay of a log judges the same.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MenuClicks.h"
#include "support/ResultJudge.h"

class ResultWatch {
 public:
  // Before the game starts: the log's lines from the start-up on.
  void Listen();
  // Once the game has started; the watch lives as long as the game.
  void Install(const testsupport::GameHarness& game);
  // A comment of the input log, as it is written or replayed.
  void Comment(const std::string& text);
  ~ResultWatch();
  // The frame of this pass was read back: a hash of its pixels.
  void Picture(uint64_t hash);
  // After each pass of the run loop.
  void AfterPass();
  bool failed();
  std::string wrong();
  float longestMission() const { return longest_; }
  int comparedLoads();
  int longestStillPictureMs();

 private:
  static void Sink(const char* text);
  void Line(const std::string& line);
  testsupport::MissionLook Look() const;
  // The slots whose save changed since the last look, to the judge; now: the mission as it is at
  // the end of a pass (null: within a pass, where what a save holds is not known).
  void LookAtSlots(const testsupport::MissionLook* now);
  // The pending menu click to the judge.
  void AnswerMenuClick(bool reacted);

  std::recursive_mutex m_;
  testsupport::ResultJudge judge_;
  std::string root_;
  const testsupport::GameHarness* game_ = nullptr;
  bool clickPending_ = false;
  MenuClick click_;
  int clickPasses_ = 0;  // passes since the pending click's comment
  std::string partial_;
  bool listening_ = false, installed_ = false;
  std::map<std::string, SaveStamp> stamps_;  // of each slot
  bool fromSave_ = false;                    // the mission being loaded is a saved game's
  bool loaded_ = false;                      // a mission's load ended in this pass
  bool missionChanged_ = false;              // a mission was loaded in this pass
  testsupport::MissionLook before_;          // at the end of the last pass
  testsupport::MissionLook atLoadEnd_;       // when the last mission's entities were loaded
  testsupport::MissionLook atStart_;         // when the last mission's start had loaded all it keeps
  float missionStart_ = 0.0f;                // the game clock when the running mission's start was complete
  float longest_ = 0.0f;                     // game seconds of the longest mission
  float lastClock_ = 0.0f;
  bool wasInGame_ = false;
  float turnAway_ = 0.0f;  // game seconds the turn has been the other alliances'
  bool pictureRead_ = false;  // in this pass
  uint64_t picture_ = 0;
};
