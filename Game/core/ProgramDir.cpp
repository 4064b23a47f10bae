/*
 * Enters the override directory, or the executable's when none is set; the game's file root
 * follows only if that change of directory succeeds.
 */
#include "core/ProgramDir.h"

#include "platform/fs/Fs.h"
#include "platform/process/Process.h"

namespace {
std::string& Override() {
  static std::string dir;
  return dir;
}
}  // namespace

void SetProgramDirOverride(const std::string& dir) { Override() = dir; }

void ChangeToProgramDir() {
  std::string dir = Override().empty() ? pproc::ExecutableDir() : Override();
  if (dir.empty()) return;
  if (pproc::SetCurrentDir(dir)) pfs::SetProgramDir(dir);
}
