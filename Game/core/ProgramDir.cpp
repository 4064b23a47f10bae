#include "core/ProgramDir.h"

#include "platform/fs/Fs.h"
#include "platform/process/Process.h"

void ChangeToProgramDir() {
  std::string dir = pproc::ExecutableDir();
  if (dir.empty()) return;
  if (pproc::SetCurrentDir(dir)) pfs::SetProgramDir(dir);
}
