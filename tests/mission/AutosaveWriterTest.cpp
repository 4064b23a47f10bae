// The turn's autosave is formed in the frame and written by a writer thread: the slot it leaves is
// the one a save written in the frame leaves, byte for byte; a save or a load asked for meanwhile
// waits for it; a write that fails, or a writer killed in the middle (SIGKILL to a child process
// that saves over and over), leaves the previous autosave whole. What the kills hit goes to
// build/test-output/saves/autosave_kills.txt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/TurnChange.h"
#include "gui/MessageLines.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveFiles.h"
#include "scenario/SaveGame.h"
#include "screens/MenuCallbacks.h"
#include "services/CLogManager.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

Files Snapshot(const std::string& hostDir) {
  Files out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(hostDir, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

bool Shown(const char* text) {
  const std::vector<std::string> lines = theMessageLines().Lines();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

uint64_t FixedClock() { return 3'600'000; }

struct AutosaveSession {
  testsupport::TempProgramDir dir{true};
  bool mounted = testsupport::MountDemoArchive();
  testsupport::DemoMission m1{testsupport::DemoMissionOptions{}};
  PlayClock clock = thePlayClock();
  AutosaveSession() {
    // The play time goes into generic_data and the slot title: one value for every save.
    thePlayClock() = FixedClock;
    for (const char* d : {"save", "save\\work", "save\\autosave1", "save\\save0001"}) pfs::MakeDir(d);
  }
  ~AutosaveSession() {
    WaitForSaveWriter();
    thePlayClock() = clock;
  }
  std::string Host(const char* rel) const { return dir.path() + "/" + rel; }
  // m1 started and four frames run, its first frame's autosave on the disk.
  bool Runs() {
    if (!mounted || !m1.started) return false;
    testsupport::RunFrames(4, &m1.time, 0.25f);
    WaitForSaveWriter();
    return true;
  }
};

TEST(Autosave, WrittenByTheWriterAsTheFrameWroteIt) {
  AutosaveSession s;
  ASSERT_TRUE(s.Runs()) << "m1 does not start (run `make build` first)";

  theMissionLoader().experiencePool = 12.5f;
  ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
  const Files inFrame = Snapshot(s.Host("save/save0001"));
  ASSERT_GT(inFrame.size(), 8u);

  theMessageLines().Clear();
  AutosaveTurn();
  // Nothing is said before the disk has it.
  EXPECT_FALSE(Shown("Game saved"));
  EXPECT_EQ(WaitForSaveWriter(), 0);
  EXPECT_FALSE(SaveWriterBusy());
  EXPECT_TRUE(Shown("Game saved"));
  EXPECT_EQ(Snapshot(s.Host("save/autosave1")), inFrame);

  // A save and a load asked for while the writer works wait for it: the load takes the new
  // autosave, the slot save finds save\work complete.
  theMissionLoader().experiencePool = 40.0f;
  AutosaveTurn();
  ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
  EXPECT_EQ(Snapshot(s.Host("save/save0001")), Snapshot(s.Host("save/autosave1")));
  theMissionLoader().experiencePool = 1.0f;
  AutosaveTurn();
  ASSERT_EQ(LoadGame("save\\autosave1"), 0);
  theMissionLoader().startRequested = false;
  EXPECT_FLOAT_EQ(theMissionLoader().experiencePool, 1.0f);
  EXPECT_FALSE(fs::exists(s.Host("save/autosave1.new")));
}

// A new game started while the turn's autosave is being written waits for the writer before it
// empties save\work: the writer would put the last game's files back into the new game's.
TEST(Autosave, ANewGameEmptiesTheWorkDirectoryAfterTheWriter) {
  AutosaveSession s;
  ASSERT_TRUE(s.Runs()) << "m1 does not start (run `make build` first)";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    AutosaveTurn();
    ASSERT_TRUE(SaveWriterBusy());
    theMissionLoader().freshStart = false;
    FreshStart();
    EXPECT_TRUE(theMissionLoader().freshStart);
    WaitForSaveWriter();
    EXPECT_TRUE(Snapshot(s.Host("save/work")).empty()) << Snapshot(s.Host("save/work")).size() << " files left";
    EXPECT_GT(Snapshot(s.Host("save/autosave1")).size(), 8u);
  }
}

TEST(Autosave, AFailedOrKilledWriterKeepsThePreviousAutosave) {
  AutosaveSession s;
  ASSERT_TRUE(s.Runs()) << "m1 does not start (run `make build` first)";
  const std::string slot = s.Host("save/autosave1");
  auto oldAutosave = [] {
    theMissionLoader().experiencePool = 5.0f;
    return SaveGame("save\\autosave1", false, false) == 0;
  };
  // The log files count as writes too: the injected failures are meant for the save.
  for (int ch = 0; ch < CLogManager::kChannels; ++ch) theLogManager().SetToFile(ch, false);
  ASSERT_TRUE(oldAutosave());
  const Files old = Snapshot(slot);
  theMissionLoader().experiencePool = 77.0f;
  pfs::FailNthWrite(0);
  ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
  const int writes = pfs::WriteCount();
  Files fresh = Snapshot(s.Host("save/save0001"));
  ASSERT_NE(fresh, old);
  ASSERT_GT(writes, 300);

  // A full disk: writes of the writer thread fail (the last of a save's writes: the frame's writes
  // into memory come first), from save\work's files to the slot's title.
  for (const int n : {writes - 150, writes - 60, writes - 12, writes - 1, writes}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(oldAutosave());
    theMissionLoader().experiencePool = 77.0f;
    theMessageLines().Clear();
    pfs::FailNthWrite(n);
    EXPECT_EQ(SaveGame("save\\autosave1", false, false, SaveWait::InBackground), 0) << "failed in the frame";
    const int rc = WaitForSaveWriter();
    pfs::FailNthWrite(0);
    EXPECT_LT(rc, 0);
    EXPECT_TRUE(Shown("Game not saved"));
    EXPECT_EQ(Snapshot(slot), old);
    EXPECT_FALSE(fs::exists(slot + ".new"));
    EXPECT_FALSE(fs::exists(slot + ".old"));
  }

  // A crash: a child process saves over and over in the background and is killed once its writer
  // has begun the slot's new copy, or once it has set the old slot aside. The next start repairs
  // the slot: it holds the old autosave or the new one, each whole.
  std::string table = "kill when\tseen\tslot after the repair\n";
  int oldKept = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(oldAutosave());
    theMissionLoader().experiencePool = 77.0f;
    const char* mark = round % 2 ? ".old" : ".new";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 5000; ++i) {
        SaveGame("save\\autosave1", false, false, SaveWait::InBackground);
        WaitForSaveWriter();
      }
      ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) seen = fs::exists(slot + mark);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool midSwap = fs::exists(slot + ".new") || fs::exists(slot + ".old");
    RepairSaveSlot("save\\autosave1");
    const Files after = Snapshot(slot);
    EXPECT_TRUE(after == old || after == fresh) << "a mixed autosave after the kill";
    EXPECT_FALSE(fs::exists(slot + ".new"));
    EXPECT_FALSE(fs::exists(slot + ".old"));
    oldKept += after == old;
    table += testsupport::Format("%s\t%s\t%s%s\n", mark, seen ? "yes" : "no", after == old ? "old" : "new",
                                 midSwap ? " (repaired)" : "");
  }
  std::ofstream(testsupport::TestOutputDir("saves") + "/autosave_kills.txt") << table;
  // Killed as its new copy appeared, the writer has not replaced the old one yet.
  EXPECT_GT(oldKept, 0) << table;
}

}  // namespace
