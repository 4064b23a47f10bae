// The events file, the goals file and the event state file: the first byte picks the reader. The
// event state is read over events with conditions, written back and read again.
#include <string>

#include "FuzzSupport.h"
#include "editor/MapEditor.h"
#include "scenario/GoalsFile.h"
#include "scenario/MissionRes.h"
#include "scenario/ScenarioEvent.h"
#include "scenario/SpawnPoints.h"
#include "services/GoalList.h"

namespace {

const char kEvents[] =
    "event { name \"a\"; activation_conds { enter_pressed; space_pressed; }\n"
    " start_conds { button_pressed 0x7; objects_created 0 \"#any\" 3; } mission_lost; }\n"
    "event { start_conds { camera_up; camera_down; } }\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramDir();
  fuzz::WriteFile("save/work/keep", std::string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kFiles[] = {"m/events", "m/goals.def", "m/event_flags.def"};
  fuzz::Input in{data, size};
  const int which = in.Byte() % 3;
  fuzz::WriteFile(kFiles[which], in.data, in.size);
  switch (which) {
    case 0:
      LoadEvents("m");
      LoadEventsText(reinterpret_cast<const char*>(in.data), in.size);
      break;
    case 1:
      LoadGoals("m", "goals.def");
      theMapEditor().SaveGoals(false);
      LoadGoals("m");  // the saved game's file just written
      break;
    default:
      LoadEventsText(kEvents, sizeof kEvents - 1);
      LoadEventsFlags("m");
      SaveEventsFlags("s");
      LoadEventsFlags("s");
      break;
  }
  theEventList().Clear();
  theGoalList().Clear();
  return 0;
}
