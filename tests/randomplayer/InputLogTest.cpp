// The random drivers' shared pieces: the input log (written as it happens, the pass count kept in
// place, read back into the programs of a run) and the verdict on a watched child's end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/InputLog.h"
#include "support/RunSupervisor.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(InputLog, WritesAsItGoesAndReadsBackIntoPrograms) {
  TempProgramDir dir;
  const std::string path = dir.path() + "/input.log";
  {
    InputLogWriter w;
    ASSERT_TRUE(w.Open(path, false));
    w.Comment("widget click");
    w.Write({"down", {0, 10, 20}, ""});
    for (int i = 0; i < 12; ++i) w.Pass();
    // What a child that dies now leaves behind is complete up to its last pass.
    EXPECT_EQ(ReadAll(path), "# widget click\ndown 0 10 20\npass        12\n");
    w.Write({"exit", {}, ""});
    w.Pass();
  }
  {
    // A new program of the same run appends.
    InputLogWriter w;
    ASSERT_TRUE(w.Open(path, true));
    w.Write({"key", {64, 1}, ""});
  }
  std::vector<InputLine> lines;
  std::string why;
  ASSERT_TRUE(ReadInputLog(path, &lines, &why)) << why;
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2].verb, "pass");
  EXPECT_EQ(lines[2].Arg(0), 12);
  const auto programs = SplitPrograms(lines);
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].back().verb, "exit");
  EXPECT_EQ(FormatInputLine(programs[1][1]), "key 64 1");

  for (const char* bad : {"down 0 x 2", "Down 1", "pass 99999999999", "12 3"}) {
    EXPECT_FALSE(ParseInputLog(bad, &lines, &why)) << bad;
    EXPECT_NE(why.find("line 1"), std::string::npos) << why;
  }
}

TEST(InputLog, TheSameSeedGivesTheSameDraws) {
  InputRandom a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Below(1000);
    EXPECT_EQ(x, b.Below(1000));
    differs = differs || x != c.Below(1000);
    const int y = a.Between(-3, 3);
    b.Between(-3, 3);
    c.Next();
    EXPECT_TRUE(y >= -3 && y <= 3);
  }
  EXPECT_TRUE(differs);
}

// The child's end as the parent judges it: its output is searched for reports whatever its code.
TEST(RunSupervisor, JudgesTheChildsEnd) {
  TempProgramDir dir;
  struct Case {
    const char* script;
    Verdict::Kind kind;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"exit 0", Verdict::Kind::Clean, ""},
      {"exit 75", Verdict::Kind::Restart, ""},
      {"exit 76", Verdict::Kind::UnexpectedExit, "no input"},
      {"exit 3", Verdict::Kind::Crash, "exit code 3"},
      {"kill -SEGV $$", Verdict::Kind::Crash, "signal 11"},
      {"echo '==1==ERROR: AddressSanitizer: heap-use-after-free on address' >&2; exit 0", Verdict::Kind::Sanitizer,
       "heap-use-after-free"},
      {"echo 'Game/x.cpp:10:5: runtime error: signed integer overflow' >&2; exit 1", Verdict::Kind::Sanitizer,
       "runtime error"},
      {"echo \"korvc: a.cpp:3: f: Assertion \\`x' failed.\" >&2; kill -ABRT $$", Verdict::Kind::Assertion, "Assertion"},
      {"echo 'double free or corruption (!prev)' >&2; sleep 60", Verdict::Kind::Crash, "double free"},
      // No beacon and no frame: the start-up bound ends it.
      {"sleep 60", Verdict::Kind::Hang, "no frame for 1 s"},
  };
  for (const Case& c : cases) {
    ChildRun run;
    run.argv = {"/bin/sh", "-c", c.script};
    run.stderrPath = dir.path() + "/out.txt";
    run.beaconPath = dir.path() + "/beacon";
    run.startSeconds = 1;
    const Verdict v = RunChild(run);
    EXPECT_EQ(VerdictName(v.kind), std::string(VerdictName(c.kind))) << c.script;
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.script << ": " << v.reason;
  }
}

// The beacon tells the frames as they come and keeps the last picture.
TEST(RunSupervisor, TheBeaconCountsFramesAndKeepsThePicture) {
  TempProgramDir dir;
  const std::string path = dir.path() + "/beacon";
  FrameBeacon b;
  ASSERT_TRUE(b.Create(path, 4, 2));
  BeaconState s;
  ASSERT_TRUE(ReadBeacon(path, &s, true));
  EXPECT_EQ(s.frames, 0u);
  EXPECT_TRUE(s.pixels.empty());
  const uint32_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  b.Frame(px);
  b.Frame(nullptr);
  ASSERT_TRUE(ReadBeacon(path, &s, true));
  EXPECT_EQ(s.frames, 2u);
  ASSERT_EQ(s.pixels.size(), 8u);
  EXPECT_EQ(s.pixels[7], 8u);
}
