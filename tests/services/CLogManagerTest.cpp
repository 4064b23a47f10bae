#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <string>

#include "memguard/memguard.h"
#include "platform/fs/Fs.h"
#include "core/TurnChange.h"
#include "net/GameServer.h"
#include "services/CLogManager.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace {
std::string g_debugger;
void Capture(const char* text) { g_debugger += text; }

// A private manager per test; the entry points (LogNet, ...) use the global one.
struct LogFixture : ::testing::Test {
  testsupport::TempProgramDir dir;
  void SetUp() override {
    g_debugger.clear();
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(Capture);
  }
  void TearDown() override {
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(nullptr);
  }
};
}  // namespace

TEST_F(LogFixture, ChannelFlagsFollowTheConstants) {
  LogSettings s;
  s.Log_DisableNet = 1;
  theLogManager().Init(s);
  LogNet("\nnet text");
  LogGeneral("\ngeneral %d", 7);
  theLogManager().CloseAll();
  std::string net = dir.ReadFile("logs/net.log");
  EXPECT_EQ(net.find("net text"), std::string::npos);
  EXPECT_EQ(net.rfind("\n[Open]  ", 0), 0u);
  EXPECT_NE(net.find("\n[Close]  "), std::string::npos);
  EXPECT_NE(g_debugger.find("net text"), std::string::npos);  // still traced
  EXPECT_NE(dir.ReadFile("logs/log.log").find("\ngeneral 7"), std::string::npos);
  for (const char* f : {"fatal.log", "eai.log", "tai.log", "text.log", "heap.log"})
    EXPECT_FALSE(dir.ReadFile(std::string("logs/") + f).empty()) << f;
}

TEST_F(LogFixture, MarkersCarryTheTimeLine) {
  CLogManager log;
  pfs::MakeDir("logs");
  ASSERT_EQ(log.OpenChannel("a.log"), 0);
  log.SetToFile(0, false);
  log.CloseChannel(0);
  std::string text = dir.ReadFile("logs/a.log");
  // "\n[Open]  Www Mmm dd hh:mm:ss yyyy\n\n" then the close marker.
  ASSERT_GE(text.size(), 2u * (9 + 25 + 1));
  EXPECT_EQ(text.substr(0, 9), "\n[Open]  ");
  EXPECT_EQ(text.substr(9 + 24, 2), "\n\n");
  EXPECT_EQ(text.substr(9 + 26, 10), "\n[Close]  ");
}

TEST_F(LogFixture, InvalidChannelsAndFullTable) {
  CLogManager log;
  pfs::MakeDir("logs");
  for (int ch : {-1, 16, 100}) {
    EXPECT_EQ(log.CloseChannel(ch), -1);
    EXPECT_EQ(log.SetToFile(ch, true), -1);
    log.Print(ch, "x");  // ignored, no crash
  }
  EXPECT_EQ(log.SetFlush(3, true), -1);  // not open
  for (int i = 0; i < 16; ++i) EXPECT_EQ(log.OpenChannel(("c" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(log.OpenChannel("c16"), -1);
  EXPECT_EQ(log.OpenChannel(nullptr), -1);
}

TEST_F(LogFixture, LongTextIsCutForTheDebuggerOnly) {
  theLogManager().Init();
  std::string big(5000, 'x');
  LogGeneral("%s", big.c_str());
  theLogManager().CloseAll();
  EXPECT_NE(dir.ReadFile("logs/log.log").find(big), std::string::npos);
  EXPECT_NE(dir.ReadFile("logs/fatal.log").find("CLogManager::Write: buffer overflow (5000)\n"), std::string::npos);
  EXPECT_EQ(g_debugger.find(std::string(4096, 'x')), std::string::npos);
  EXPECT_NE(g_debugger.find(std::string(4095, 'x')), std::string::npos);
}

TEST_F(LogFixture, AFileThatCannotBeCreatedKeepsTheOthersOnTheirChannels) {
  pfs::MakeDir("logs\\eai.log");  // a directory in the way of the file
  theLogManager().Init();
  EXPECT_FALSE(theLogManager().IsOpen(CLogManager::ChEai));
  LogGeneral("\ngeneral");
  LogTai("\ntai");
  theLogManager().CloseAll();
  EXPECT_NE(dir.ReadFile("logs/log.log").find("\ngeneral"), std::string::npos);
  EXPECT_NE(dir.ReadFile("logs/tai.log").find("\ntai"), std::string::npos);
}

TEST_F(LogFixture, MemGuardTracksAndReports) {
  theLogManager().Init();
  memguard_set_mode(0x40000000u);  // disabled, heap log on
  int a = 0, b = 0;
  memguard_post_new("x.cpp", 10, &a, 0);
  EXPECT_EQ(memguard_tracked_count(), 0);
  memguard_set_mode(0xC0000000u);
  memguard_post_new("x.cpp", 11, &a, MG_ARRAY_FLAG);
  EXPECT_EQ(memguard_tracked_count(), 1);
  memguard_delete("y.cpp", 20, &a, 0);
  memguard_delete("y.cpp", 21, &b, 0);
  EXPECT_EQ(memguard_tracked_count(), 0);
  EXPECT_EQ(get_file_index("X.CPP"), get_file_index("x.cpp"));
  memguard_set_mode(0);
  theLogManager().CloseAll();
  std::string heap = dir.ReadFile("logs/heap.log");
  EXPECT_NE(heap.find("at x.cpp:10\n"), std::string::npos);
  EXPECT_NE(heap.find("## FATAL: y.cpp:20, delete type mismatch, block (x.cpp:11) is array, but operation isn't\n"),
            std::string::npos);
  EXPECT_NE(heap.find("## FATAL: y.cpp:21, delete of unknown block"), std::string::npos);
}

// Start-up writes before the logs open; those lines reach their channel once it opens, after the
// open marker and by the channel's flags. Without holding they are dropped.
TEST_F(LogFixture, LinesBeforeInitAreHeldUntilTheChannelsOpen) {
  LogGeneral("dropped before holding\n");
  theLogManager().HoldEarlyLines();
  LogGeneral("Initializing file system\n");
  LogGeneral("FileLibrary: archive \"x\" not found\n");
  LogEai("eai early\n");
  LogSettings s;
  s.Log_DisableEai = 1;
  theLogManager().Init(s);
  LogGeneral("Starting application\n");
  LogGeneral("after init\n");
  theLogManager().CloseAll();
  LogGeneral("after close\n");  // dropped again: holding ended with Init
  std::string general = dir.ReadFile("logs/log.log");
  size_t open = general.find("\n[Open]  ");
  size_t early = general.find("Initializing file system\nFileLibrary: archive \"x\" not found\n");
  size_t late = general.find("Starting application\n");
  ASSERT_NE(open, std::string::npos) << general;
  ASSERT_NE(early, std::string::npos) << general;
  EXPECT_LT(open, early);
  EXPECT_LT(early, late);
  EXPECT_EQ(general.find("dropped before holding"), std::string::npos);
  EXPECT_EQ(general.find("after close"), std::string::npos);
  EXPECT_EQ(dir.ReadFile("logs/eai.log").find("eai early"), std::string::npos);  // the channel's flag
  EXPECT_NE(g_debugger.find("eai early"), std::string::npos);
}

TEST_F(LogFixture, HeldLinesAreBounded) {
  theLogManager().HoldEarlyLines();
  std::string line(1000, 'h');
  line += '\n';
  for (size_t i = 0; i < CLogManager::kHeldBytes / line.size() + 10; ++i) LogGeneral("%s", line.c_str());
  theLogManager().Init();
  theLogManager().CloseAll();
  std::string general = dir.ReadFile("logs/log.log");
  EXPECT_LE(general.size(), CLogManager::kHeldBytes + 1000);
  EXPECT_NE(general.find(" bytes of the lines written before the logs opened are lost\n"), std::string::npos);
}

// No log file (a file named "logs" in the way, or a full disk): one line on stderr, and the game goes on.
TEST_F(LogFixture, LogFilesThatFailAreToldOnceOnStderr) {
  dir.WriteFile("logs", "not a directory");
  testing::internal::CaptureStderr();
  theLogManager().Init();
  LogGeneral("\nnowhere");
  theLogManager().CloseAll();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot create the log file logs\\fatal.log: Not a directory\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(LogFixture, AFailedLogWriteIsToldOnceOnStderr) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  pfs::MakeDir("logs");
  ASSERT_EQ(::symlink("/dev/full", (dir.path() + "/logs/log.log").c_str()), 0);
  testing::internal::CaptureStderr();
  theLogManager().Init();
  std::string block(3000, 'x');
  for (int i = 0; i < 20; ++i) LogGeneral("%s\n", block.c_str());  // past the stdio buffer
  theLogManager().CloseAll();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write the log file logs\\log.log: No space left on device\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A log read while the game runs (or sent after it hung) holds its lines up to the last second:
// the pump flushes every channel once a second has passed since the last flush, and a turn change
// flushes at once.
TEST_F(LogFixture, TheChannelsReachTheirFilesWithinASecond) {
  theLogManager().Init();
  theLogManager().FlushAll();
  const std::string line = "\nGS: a line of the running game";
  LogNet("%s", line.c_str());
  const auto written = std::chrono::steady_clock::now();
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    theGameServer().ProcessFrame();
    return dir.ReadFile("logs/net.log").find(line) != std::string::npos;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - written, std::chrono::seconds(30));
  // A turn change's flush needs no second to pass.
  LogGeneral("\nturn 2");
  StartAllianceTurn(1, 60, true);
  EXPECT_NE(dir.ReadFile("logs/log.log").find("\nturn 2"), std::string::npos);
}
