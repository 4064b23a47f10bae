#pragma once
// What the random player sees of the game's results, handed to the judge (support/ResultJudge.h):
// the log's lines as they are written, the saves that reach the slots, each mission once its start
// is complete (from which slot a loaded game came), and the turn that stays away. It only watches,
// so a replay of a log judges the same.
#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/ResultJudge.h"

class ResultWatch {
 public:
  // Once the game has started in its program directory root; the watch lives as long as the game.
  void Install(const std::string& root);
  ~ResultWatch();
  // After each pass of the run loop.
  void AfterPass();
  bool failed();
  std::string wrong();
  float longestMission() const { return longest_; }
  int comparedLoads();

 private:
  struct Stamp {
    bool present = false;
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  static void Sink(const char* text);
  void Line(const std::string& line);
  testsupport::MissionLook Look() const;
  Stamp StampOf(const std::string& slot) const;

  std::recursive_mutex m_;
  testsupport::ResultJudge judge_;
  std::string root_;
  std::string partial_;
  bool installed_ = false;
  std::map<std::string, Stamp> stamps_;  // of each slot's generic_data
  bool fromSave_ = false;                // the mission being loaded is a saved game's
  bool loaded_ = false;                  // a mission's load ended in this pass
  bool missionChanged_ = false;          // a mission was loaded in this pass
  testsupport::MissionLook before_;      // at the end of the last pass
  testsupport::MissionLook atLoadEnd_;   // when the last mission's load ended
  float missionStart_ = 0.0f;            // the game clock when the running mission's start was complete
  float longest_ = 0.0f;                 // game seconds of the longest mission
  float lastClock_ = 0.0f;
  bool wasInGame_ = false;
  float turnAway_ = 0.0f;  // game seconds the turn has been the other alliances'
};
