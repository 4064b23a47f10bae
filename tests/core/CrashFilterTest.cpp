#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/CrashFilter.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "support/TestSupport.h"

namespace {

// A fault writes its lines into every channel, closes them, leaves the crash marker and ends the
// process with the fault's own signal; nothing is saved from inside the handler.
TEST(CrashFilter, FaultClosesEveryLogAndLeavesTheMarker) {
  testsupport::TempProgramDir dir;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    theLogManager().Init();
    InstallCrashFilter();
    raise(SIGSEGV);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  for (const char* name : {"fatal.log", "log.log", "eai.log", "tai.log", "net.log", "text.log"}) {
    std::string text = dir.ReadFile(std::string("logs/") + name);
    size_t at = text.find("Exception (0) 0x0000000b at 0x");
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_NE(text.find("\n[Close]  ", at), std::string::npos) << name;
  }
  // heap.log writes to its file only with the memory guard's log switch; its markers are forced.
  EXPECT_NE(dir.ReadFile("logs/heap.log").find("\n[Close]  "), std::string::npos);
  EXPECT_TRUE(pfs::Exists("logs\\crash_flag.log"));
  EXPECT_FALSE(pfs::Exists("save\\crashsave"));
}

TEST(CrashFilter, SourceLineUnknownUntilImageInit) {
  SourceLineInfo info;
  LookupSourceLine(reinterpret_cast<uintptr_t>(&CrashFilter), &info);
  EXPECT_EQ(info.line, -1);
  EXPECT_TRUE(info.file.empty());
}

TEST(CrashFilter, MarkerFileHelpers) {
  testsupport::TempProgramDir dir;
  pfs::MakeDir("logs");
  WriteCrashFlag();
  EXPECT_TRUE(pfs::Exists("logs\\crash_flag.log"));
  DeleteCrashFlag();
  EXPECT_FALSE(pfs::Exists("logs\\crash_flag.log"));
}

}  // namespace
