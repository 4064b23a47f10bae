/*
 * Runs CGameCommandLineInfo over made-up command lines and checks what it counted, which flag is
 * left pending and what it logs. A table drives the main test: each row's arguments go behind a
 * program name, are parsed once, and the counters are compared with the row. The two single tests
 * cover the log text for values that nothing takes, and the directory change. They touch
 * process-wide state, the log sink and the current directory, and put it back at their end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CGameCommandLineInfo.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "services/CLogManager.h"
#include "support/TestSupport.h"

namespace {

// Values count per flag only when valid: a file that exists, or an address with a sound port.
// `lobby` expects exactly one of each, so TwoEach with 2 and 1 is no lobby launch.
struct Case {
  const char* name;
  std::vector<const char*> args;
  int acceptedP, acceptedIP;
  bool lobby, setupOnly;
  const char* pending;
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, CountsFlagsAndValues) {
  testsupport::TempProgramDir dir;
  dir.WriteFile("netgame.ini", "[x]\n");
  dir.WriteFile("other.ini", "[y]\n");
  const Case& c = GetParam();
  // The parser gets the program name at index 0, as main would, so the rows leave it out.
  std::vector<const char*> argv = {"korvc"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  CGameCommandLineInfo info;
  info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(info.AcceptedP(), c.acceptedP);
  EXPECT_EQ(info.AcceptedIP(), c.acceptedIP);
  EXPECT_EQ(info.IsLobbyLaunch(), c.lobby);
  EXPECT_EQ(info.setupOnly, c.setupOnly);
  EXPECT_STREQ(info.PendingFlag(), c.pending);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        Case{"Lobby", {"-P", "netgame.ini", "-IP", "127.0.0.1:3000"}, 1, 1, true, false, "IP"},
        // Two values of one flag used to count as both lobby values.
        Case{"TwoP", {"-P", "netgame.ini", "other.ini"}, 2, 0, false, false, "P"},
        Case{"TwoIP", {"-ip", "127.0.0.1:3000", "10.0.0.1:3004"}, 0, 2, false, false, "IP"},
        Case{"TwoEach", {"-P", "netgame.ini", "-P", "other.ini", "-IP", "1.2.3.4:1"}, 2, 1, false, false, "IP"},
        Case{"MissingFile", {"-P", "missing.ini", "-IP", "127.0.0.1:3000"}, 0, 1, false, false, "IP"},
        Case{"BadAddress", {"-P", "netgame.ini", "-IP", "127.0.0.256:3000", "1.2.3:4", "1.2.3.4:0"}, 1, 0, false,
             false, "IP"},
        Case{"Setup", {"-setup"}, 0, 0, false, true, ""},
        Case{"SetupKeepsPending", {"-P", "-SETUP", "netgame.ini"}, 1, 0, false, true, "P"},
        Case{"LongFlagClears", {"-P", "-longer", "netgame.ini"}, 0, 0, false, false, ""},
        Case{"Unknown", {"stray", "-x", "value"}, 0, 0, false, false, "X"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A value with no flag before it logs the flag as empty; an unknown short flag by its name.
TEST(CommandLineLog, UnknownFlagLines) {
  testsupport::TempProgramDir dir;
  // Static, because the sink lambda captures nothing and can still reach it; cleared first for a
  // repeated run in the same process.
  static std::string text;
  text.clear();
  theLogManager().Init();
  theLogManager().SetToDebugger(1, true);
  theLogManager().SetDebuggerSink([](const char* t) { text += t; });
  const char* argv[] = {"korvc", "stray", "-zz", "v"};
  CGameCommandLineInfo info;
  info.ParseCommandLine(4, argv);
  theLogManager().SetDebuggerSink(nullptr);
  theLogManager().CloseAll();
  EXPECT_NE(text.find("Unknown command line flag -\n"), std::string::npos);
  EXPECT_NE(text.find("Unknown command line flag -ZZ\n"), std::string::npos);
}

// SetDir makes the program's own directory current, then clears the pending flag (6 characters).
TEST(CommandLineSetDir, ChangesToProgramDirectory) {
  std::string oldCwd = pproc::CurrentDir();
  std::string oldProgramDir = pfs::ProgramDir();
  // The leading -P leaves a flag pending, so the empty result below shows that -SetDir cleared it.
  const char* argv[] = {"korvc", "-P", "-SetDir"};
  CGameCommandLineInfo info;
  info.ParseCommandLine(3, argv);
  EXPECT_EQ(pproc::CurrentDir(), pproc::ExecutableDir());
  EXPECT_EQ(pfs::ProgramDir(), pproc::ExecutableDir());
  EXPECT_STREQ(info.PendingFlag(), "");
  // Reached even when a check above fails, since EXPECT does not leave the test; later tests rely
  // on both directories.
  pproc::SetCurrentDir(oldCwd);
  pfs::SetProgramDir(oldProgramDir);
}

}  // namespace
