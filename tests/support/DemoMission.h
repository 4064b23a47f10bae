#pragma once
// The demo mission m1 started through the game server on the headless device with a fixed
// rand() seed and the frame clocks held at `time`, and everything undone after. The general log is
// captured into the string given.
#include <memory>
#include <string>

#include "platform/d3d7/RecordingSystem.h"

namespace testsupport {

struct DemoMissionSession {
  static constexpr int kWidth = 640, kHeight = 480;
  explicit DemoMissionSession(std::string* captured);
  ~DemoMissionSession();
  DemoMissionSession(const DemoMissionSession&) = delete;
  DemoMissionSession& operator=(const DemoMissionSession&) = delete;
  std::string* log;
  std::unique_ptr<d3d7::ScopedSystem> use;
  int buffer = -1;
  float time = 0.0f;
  bool started = false;
};

}  // namespace testsupport
