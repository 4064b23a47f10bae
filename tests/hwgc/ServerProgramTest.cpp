// The program hwgcsrv, and the seed it reads and makes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ChannelFixture.h"
#include "SeedMaker.h"
#include "ServerSeed.h"
#include "platform/process/Process.h"
#include "support/ProcessWait.h"

using namespace hwgctest;

namespace {

// A file that cannot be opened gives an empty string instead of an error, so a caller's search
// then fails and prints that empty text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// hwgcsrv with its output (stdout and stderr) into a file.
bool StartServer(const std::vector<std::string>& args, const std::string& output, pproc::Process* proc) {
  // exec puts the server in the shell's place, so proc.pid is the server itself: the SIGTERM sent
  // to it and the exit code read from it do not stop at sh.
  std::string command = "exec '" HWGCSRV "'";
  // Single quotes keep spaces in a path together; an argument must hold no single quote of its
  // own.
  for (const std::string& a : args) command += " '" + a + "'";
  // stdout goes to the file first and stderr then follows it; in the other order stderr would miss
  // the file. The > also empties the file, so a later start with the same output leaves only its
  // own text.
  return pproc::Start("sh", {"-c", command + " >'" + output + "' 2>&1"}, "", proc);
}

}  // namespace

TEST(ServerProgram, PrintsItsPortsAndReadyThenServesUntilSigterm) {
  testsupport::TempProgramDir dir;
  const std::string seed = MakeDemoSeed(dir.path()), out = dir.path() + "/out.txt", log = dir.path() + "/log.txt";
  // A log that an earlier run left readable to everyone is narrowed to its owner.
  std::ofstream(log) << "an earlier run\n";
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  pproc::Process proc;
  // Port 0 lets the system choose a free port, so the test has to learn the real numbers from what
  // the server prints.
  ASSERT_TRUE(StartServer({"--seed", seed, "--chat", "0", "--meta", "0", "--log", log}, out, &proc));
  // The text is read only after the ready line, which comes last; an earlier read could find just
  // one of the port lines.
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(proc, out, "hwgcsrv: ready\n", testsupport::kStartupTimeoutMs))
      << ReadAll(out);
  // Exactly the two ports' lines and the ready line.
  const std::string text = ReadAll(out);
  int chatPort = 0, metaPort = 0;
  // The blank in the format matches the line break between the two lines, and 2 means that both
  // numbers were read. sscanf ignores whatever follows, hence the comparison of the whole text
  // next.
  ASSERT_EQ(std::sscanf(text.c_str(), "hwgcsrv: chat 127.0.0.1:%d hwgcsrv: meta 127.0.0.1:%d", &chatPort, &metaPort), 2)
      << text;
  ASSERT_EQ(text, "hwgcsrv: chat 127.0.0.1:" + std::to_string(chatPort) + "\nhwgcsrv: meta 127.0.0.1:" +
                      std::to_string(metaPort) + "\nhwgcsrv: ready\n");
  ChatClient chat;
  ASSERT_TRUE(chat.open("127.0.0.1", chatPort));
  EXPECT_TRUE(chat.login("carol", DemoPassword("carol").c_str()));
  MetaClient meta;
  ASSERT_TRUE(meta.open("127.0.0.1", metaPort));
  // The key comes from the chat login, so the meta login can only follow it.
  EXPECT_TRUE(meta.login(chat.userKey().c_str()));
  // The server is still running here, so the line must reach the file at once and not when the log
  // is closed.
  EXPECT_NE(ReadAll(log).find("Login carol: ok"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0644 before the start, 0600 now.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ::kill(proc.pid, SIGTERM);
  const pproc::Ending end = pproc::WaitEnding(&proc, testsupport::kEndTimeoutMs);
  // Exited, and not ended by the signal, shows that the server handles SIGTERM and shuts down by
  // itself.
  EXPECT_EQ(end.how, pproc::Ending::How::Exited);
  EXPECT_EQ(end.code, 0);
  // The client notices the closed connection a little later than the process ends, so this is
  // polled.
  EXPECT_TRUE(WaitUntil([&] { return !chat.isConnected(); }));
}

TEST(ServerProgram, APortInUseEndsItAtOnceNamingThePort) {
  testsupport::TempProgramDir dir;
  ServerSeed seed;
  std::string error;
  ASSERT_TRUE(seed.load(MakeDemoSeed(dir.path()), &error)) << error;
  ChannelServer taken(seed);
  ASSERT_TRUE(taken.start("127.0.0.1", 0, 0, &error)) << error;
  // The server in this process was started with port 0 and holds its meta port for the whole test;
  // metaPort gives the real number.
  const std::string out = dir.path() + "/out.txt", port = std::to_string(taken.metaPort());
  pproc::Process proc;
  // The chat port is left free to choose, so only the meta port can clash.
  ASSERT_TRUE(StartServer({"--seed", dir.path() + "/server-seed.ini", "--chat", "0", "--meta", port}, out, &proc));
  const pproc::Ending end = pproc::WaitEnding(&proc, testsupport::kEndTimeoutMs);
  EXPECT_EQ(end.how, pproc::Ending::How::Exited);
  EXPECT_EQ(end.code, 1);
  const std::string text = ReadAll(out);
  EXPECT_NE(text.find("meta port " + port + " on 127.0.0.1"), std::string::npos) << text;
  EXPECT_EQ(text.find("hwgcsrv: ready"), std::string::npos);

  // Nor does it start on a seed it cannot read, or with arguments it does not know.
  ASSERT_TRUE(StartServer({"--seed", dir.path() + "/missing.ini"}, out, &proc));
  // proc and out can be used again because the earlier run has been waited for and each start
  // empties the file.
  EXPECT_EQ(pproc::Wait(&proc, testsupport::kEndTimeoutMs), 1);
  EXPECT_NE(ReadAll(out).find("no seed file"), std::string::npos);
  ASSERT_TRUE(StartServer({"--seed", dir.path() + "/server-seed.ini", "--chat", "80000"}, out, &proc));
  // Arguments that are refused end with 2, a port in use or a missing seed with 1. 80000 is above
  // 65535, the highest port.
  EXPECT_EQ(pproc::Wait(&proc, testsupport::kEndTimeoutMs), 2);
}

// The local server of the demo lists in advance only games that can be joined: a newcomer's first
// try in the list must not meet an address where nothing listens. It lists none; the games that
// hosts announce fill the list.
TEST(ServerSeed, TheDemoSeedListsNoGameThatCannotBeJoined) {
  testsupport::TempProgramDir dir;
  const std::string data = KORV_CHANNEL_DATA, seedPath = dir.path() + "/seed.ini";
  std::string error;
  ASSERT_TRUE(MakeSeed(data + "/server-seed.ini", data + "/demo-logins.txt", seedPath, &error)) << error;
  ServerSeed seed;
  ASSERT_TRUE(seed.load(seedPath, &error)) << error;
  // Without this check a seed that loaded as nothing would pass too, as it lists no games either.
  EXPECT_FALSE(seed.users.empty());
  for (const MetaServer::Game& g : seed.games) ADD_FAILURE() << g.name.str() << " at " << g.address.str() << ":" << g.port;
}

TEST(ServerSeed, SeedsThatBreakARuleAreRefusedWithTheReason) {
  testsupport::TempProgramDir dir;
  // Each seed breaks one rule, and the reason is a part of the expected error. In the fourth, user
  // a has no name line, so the id serves as the name, and A equals it because case does not count.
  // In the second game 3 players exceed the 2 allowed.
  const struct {
    const char* seed;
    const char* reason;
  } cases[] = {
      {"[User o'neil]\nid=1\n", "a user id with other characters"},
      {"[User a]\nid=1\n[User b]\nid=1\n", "no numeric id, or one given twice"},
      {"[User a]\nid=1\nname=<b>\n", "a name with other characters"},
      {"[User a]\nid=1\n[User b]\nid=2\nname=A\n", "a name that another user has"},
      {"[User a]\nid=1\nflags=lots\n", "flags are no number"},
      {"[Room 0]\nname=zero\n", "no room id"},
      {"[Room 1]\nname=\n", "no room name"},
      {"[Game 1]\nname=g\naddress=h\nport=70000\nmaxPlayers=2\n", "port, lag, maxPlayers or players"},
      {"[Game 1]\nname=g\naddress=h\nport=7\nmaxPlayers=2\nplayers=3\n", "port, lag, maxPlayers or players"},
      {"[Update x]\nserver=s\nfile=f\n", "no installed version"},
      {"[Update 1]\nserver=s\n", "no server or file"},
      {"[Mystery]\n", "an unknown kind of section"},
  };
  for (const auto& c : cases) {
    dir.WriteFile("seed.ini", c.seed);
    // A new object for each case, so that no users or rooms of the case before can cause the
    // refusal.
    ServerSeed seed;
    std::string error;
    EXPECT_FALSE(seed.load(dir.path() + "/seed.ini", &error)) << c.seed;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.seed << " -> " << error;
  }
  // A seed maker that meets an unknown user leaves no seed behind.
  dir.WriteFile("logins.txt", "# demo\nalice=pw\nmallory=pw\n");
  dir.WriteFile("seed.ini", "[User alice]\nid=1\n");
  std::string error;
  EXPECT_FALSE(MakeSeed(dir.path() + "/seed.ini", dir.path() + "/logins.txt", dir.path() + "/out/seed.ini", &error));
  EXPECT_NE(error.find("logins.txt:3"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out/seed.ini"));
  // is_empty throws for a folder that does not exist, so the maker has created out by now, and it
  // has left no temporary file there either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/out"));
}
