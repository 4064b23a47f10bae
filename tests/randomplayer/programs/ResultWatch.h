#pragma once
// What the random player sees of the game's results, handed to the judge (support/ResultJudge.h):
// the log's lines as they are written, the saves and loads the game makes, each mission as its
// load ends, and the turn that stays away. It only watches, so a replay of a log judges the same.
#include <mutex>
#include <string>

#include "support/ResultJudge.h"

class ResultWatch {
 public:
  // Once the game has started; the watch lives as long as the game.
  void Install();
  ~ResultWatch();
  // After each pass of the run loop.
  void AfterPass();
  bool failed();
  std::string wrong();
  float longestMission() const { return longest_; }
  int comparedLoads();

 private:
  static void Sink(const char* text);
  void Line(const std::string& line);
  testsupport::MissionLook Look() const;

  std::recursive_mutex m_;
  testsupport::ResultJudge judge_;
  std::string partial_;
  bool installed_ = false;
  bool fromSave_ = false;       // the mission being loaded is a saved game's
  bool loaded_ = false;         // a mission's load ended in this pass
  bool missionChanged_ = false;  // a mission was loaded or unloaded in this pass
  int entitiesBefore_ = -1;     // at the end of the last pass
  float missionStart_ = 0.0f;   // the game clock when the running mission's load ended
  float longest_ = 0.0f;        // game seconds of the longest mission
  float lastClock_ = 0.0f;
  bool wasInGame_ = false;
  float turnAway_ = 0.0f;       // game seconds the turn has been the other alliances'
};
