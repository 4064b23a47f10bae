/*
 * Builds the title line of a save from the mission's text and the play time, and writes it to the
 * file "name" in the save's directory.
 */
#include "screens/SaveTitle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/Fs.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveFiles.h"
#include "services/CLogManager.h"
#include "services/TextDatabase.h"

std::string FormatSaveTitle(const char* mission, uint32_t playSeconds) {
  // Seconds are cut off, not rounded: 90061 gives 1 day and 01:01. Cutting the mission at 255
  // characters leaves room for the time in the 320 bytes.
  const unsigned days = playSeconds / 86400, hours = playSeconds / 3600 % 24, minutes = playSeconds / 60 % 60;
  char text[320];
  if (days > 0)
    std::snprintf(text, sizeof text, "%.255s [%u] {g}{q22}{p}%02u:%02u", mission, days, hours, minutes);
  else
    std::snprintf(text, sizeof text, "%.255s {g}{q22}{p}%02u:%02u", mission, hours, minutes);
  return text;
}

// The played seconds are the save's own plus this session's since the mission (re)started.
std::string CurrentSaveTitle() {
  const MissionLoaderState& ml = theMissionLoader();
  const std::string& key = theMissionRes().title;
  std::string mission = ml.currentMission.empty() ? ml.mission : ml.currentMission;
  // A title key the database knows wins; otherwise the loader's mission name stays.
  if (!key.empty() && theTextDatabase().HasKey(key.c_str())) mission = theTextDatabase().GetText(key.c_str());
  return FormatSaveTitle(mission.c_str(), thePlayTime().SecondsAt(thePlayClock()()));
}

int WriteSaveTitle(const char* dir) {
  const std::string title = CurrentSaveTitle();
  const std::string path = std::string(dir) + "\\name";
  // Returns 0 when written, else logs the reason and returns -1.
  if (pfs::WriteFileAtomic(path.c_str(), title.data(), title.size())) return 0;
  LogGeneral("WriteSaveTitle: cannot write %s (%s)\n", path.c_str(), std::strerror(errno));
  return -1;
}
