// The self-update and the downloads without windows: the figures and rules, the mirror against the
// local server's mirror service, the update program Tidewell, and the FTP service's sessions.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChannelFixture.h"
#include "FtpService.h"
#include "UpdateSupport.h"
#include "channel/FtpTransfer.h"
#include "channel/UpdateRules.h"
#include "platform/ini/Profile.h"
#include "platform/process/Process.h"
#include "platform/tessera/MirrorClient.h"
#include "platform/tessera/Server.h"
#include "support/ProcessWait.h"

namespace fs = std::filesystem;

namespace {

// A file that is not there reads as an empty string, so waiting loops can call this before the
// file has been written.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The digest and size come from the bytes given here, not from a file. A test can therefore list
// a.txt with other bytes than those it serves.
std::string Line(const std::string& name, const std::string& bytes) {
  const Tessera::Digest d = Tessera::DigestBytes(bytes.data(), bytes.size());
  return Tessera::ToHex(d.data(), d.size()) + " " + std::to_string(bytes.size()) + " " + name + "\n";
}

// Every regular file below the folder, relative.
std::vector<std::string> FilesBelow(const std::string& dir) {
  // The error code keeps a missing folder from throwing: the list is then empty, which the tests
  // use as "nothing staged". Sorting is needed because a directory is walked in no fixed order.
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), dir).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

// An exit status holds only 8 bits, so a program that ends with -1 is seen as 255; the casts turn
// that back into -1. The values -100 (not started) and -200 (ended other than by an exit) lie
// outside the range of int8_t and cannot be mistaken for an exit code.
int RunTidewell(const std::string& arg) {
  pproc::Process p;
  if (!pproc::Start(TIDEWELL, {arg}, "", &p)) return -100;
  const pproc::Ending e = pproc::WaitEnding(&p, 60000);
  return e.how == pproc::Ending::How::Exited ? int(int8_t(uint8_t(e.code))) : -200;
}

}  // namespace

// A k is 1000 bytes, so bytes per millisecond are also k per second: 1500000 bytes in 3000 ms give
// 500.0. Exactly 1000000 bytes still show as 1000.0 k, not as 1.0 mb, and 999 bytes round up to
// 1.0 k.
TEST(UpdateRules, SizesAndTheRateLine) {
  struct {
    int64_t received, total, ms;
    const char* line;
  } cases[] = {
      {999, 999, 1000, "1.0 k of 1.0 k Received @ 1.0 k/s"},
      {999, 1500000, 0, "1.0 k of 1.5 mb Received @ 999.0 k/s"},  // no time yet: 1 ms
      {1000000, 1500000, 2000, "1000.0 k of 1.5 mb Received @ 500.0 k/s"},
      {1500000, 1500000, 3000, "1.5 mb of 1.5 mb Received @ 500.0 k/s"},
      {0, 0, 50, "0.0 k of 0.0 k Received @ 0.0 k/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(channel::RateLine(c.received, c.total, c.ms), c.line);
}

TEST(UpdateRules, NamesAddressesPlansAndTheRestartLine) {
  for (const char* good : {"korvc_update_1.exe", "setup v2.exe", "a.b.c"}) EXPECT_TRUE(channel::PlainFileName(good)) << good;
  // Separators of both kinds, a colon, a line break and two dots in a row are each enough to
  // refuse a name, even in "x..y", which would not leave the folder.
  for (const char* bad : {"", ".", "..", "..\\evil", "../evil", "/etc/passwd", "dir/file", "C:evil", "a\nb", "x..y"})
    EXPECT_FALSE(channel::PlainFileName(bad)) << bad;

  channel::FtpAddress a;
  ASSERT_TRUE(channel::ParseFtpAddress("ftp://127.0.0.1:8021/korvane/updates/x.exe", &a));
  EXPECT_EQ(a.host, "127.0.0.1");
  EXPECT_EQ(a.port, 8021);
  EXPECT_EQ(a.path, "/korvane/updates/x.exe");
  // The scheme is matched without regard to case, and an address without a port gets 21.
  ASSERT_TRUE(channel::ParseFtpAddress("FTP://127.0.0.1/x", &a));
  EXPECT_EQ(a.port, 21);
  // Other schemes, an empty host, a user part, port 0, a port above 65535 and a space in the path
  // are all refused.
  for (const char* bad : {"http://127.0.0.1/x.exe", "file:///etc/passwd", "ftp://", "ftp://user@127.0.0.1/x", "ftp://127.0.0.1:0/x",
                          "ftp://127.0.0.1:99999/x", "ftp://127.0.0.1/a b", "ftps://127.0.0.1/x"})
    EXPECT_FALSE(channel::ParseFtpAddress(bad, &a)) << bad;

  using P = channel::UpdatePlan;
  // Edition 2 updates the installed game, 0 offers the game, and 1 and 3 get nothing. With false
  // as the second argument no edition gets anything.
  EXPECT_EQ(channel::PlanUpdateCheck(2, true), P::UpdateInstalled);
  EXPECT_EQ(channel::PlanUpdateCheck(0, true), P::OfferGame);
  for (int edition : {1, 3}) EXPECT_EQ(channel::PlanUpdateCheck(edition, true), P::Nothing);
  for (int edition : {0, 1, 2, 3}) EXPECT_EQ(channel::PlanUpdateCheck(edition, false), P::Nothing);

  using A = channel::AfterTidewell;
  // Only -1 from the update program leads to a restart, and the second argument picks the way: 1
  // restarts through Update.ini, 0 asks the user first. The results 0 and 1 both let the client go
  // on.
  EXPECT_EQ(channel::DecideAfterTidewell(0, 1), A::GoOn);
  EXPECT_EQ(channel::DecideAfterTidewell(1, 0), A::GoOn);
  EXPECT_EQ(channel::DecideAfterTidewell(-1, 1), A::RestartThroughIni);
  EXPECT_EQ(channel::DecideAfterTidewell(-1, 0), A::AskRestart);

  // The update program splits the line back into the program and its arguments.
  const std::string line = channel::RestartCommandLine("/opt/my games/hwgchan", {"LobbyKORVC.ini", "a b"});
  // Only the parts with a space in them are quoted. Without arguments the space after the program
  // remains, as the last check shows.
  EXPECT_EQ(line, "\"/opt/my games/hwgchan\" LobbyKORVC.ini \"a b\"");
  EXPECT_EQ(pproc::SplitCommandLine(line), (std::vector<std::string>{"/opt/my games/hwgchan", "LobbyKORVC.ini", "a b"}));
  EXPECT_EQ(channel::RestartCommandLine("/opt/hwgchan", {}), "/opt/hwgchan ");
}

// Runs a mirror client against the server's mirror service. Serve fills the served folder and
// starts the service, Run lets a Client fetch into the local folder, and Staged lists what arrived
// in the staging folder there. The files reach their final places only when a test runs Tidewell
// on the local folder.
class Mirror : public hwgctest::Channel {
 protected:
  void SetUp() override {
    hwgctest::Channel::SetUp();
    served = dir->path() + "/served";
    local = dir->path() + "/local";
    fs::create_directories(local);
  }
  // Serves the files (name -> bytes) with the manifest's text (signed over the files when empty).
  void Serve(const std::map<std::string, std::string>& files, const std::string& manifest = "") {
    // Files are added to those served before. They must be written before the signing, which
    // covers the folder's contents at that moment.
    for (const auto& [name, bytes] : files) Write(served + "/" + name, bytes);
    if (manifest.empty())
      updatetest::SignFolder(served);
    else
      Write(served + "/" + Tessera::kManifestFile, manifest);
    std::string error;
    // The service starts only once, on a port that the system picks. Later calls, and tests that
    // write a new manifest, change the served folder under the running service.
    if (server->mirrorPort() <= 0) {
      ASSERT_TRUE(server->startMirror("127.0.0.1", 0, served, &error)) << error;
    }
  }
  struct Client : Tessera::MirrorClient {
    // Closing here comes while errors still exists. The base's destructor runs only after this
    // struct's members are gone, too late for an onError that appends to them.
    ~Client() override { close(); }
    void onError(const Tessera::String& text) override { errors += text.str() + "\n"; }
    std::string errors;
  };
  // One run of the mirror into the local folder; false when open failed.
  bool Run(Client& client) {
    // The key has to be set before open, because open already checks the list's signature and
    // fails when it does not match.
    client.setPublisherKey(Tessera::PublicOf(updatetest::TestKey()));
    if (!client.open(local.c_str(), "127.0.0.1", server->mirrorPort(), "")) return false;
    // True means that the transfer came to an end, not that it went well: bytes with a wrong
    // digest also end in done, with failed set. Tests have to look at figures().failed as well.
    return hwgctest::WaitUntil([&] { return client.figures().done; });
  }
  std::vector<std::string> Staged() { return FilesBelow(local + "/" + Tessera::kStagingFolder); }

  std::string served, local;
};

TEST_F(Mirror, StagesWhatDiffersAndFetchesNothingCurrent) {
  // One file is the same on both sides, one differs and one is missing locally. Only the last two
  // may be fetched.
  Serve({{"current.txt", "same bytes\n"}, {"old.txt", "the new text\n"}, {"lib/new.so", std::string(200000, 'x')}});
  Write(local + "/current.txt", "same bytes\n");
  Write(local + "/old.txt", "the old text\n");
  Client client;
  ASSERT_TRUE(Run(client)) << client.errors;
  EXPECT_EQ(client.errors, "");
  EXPECT_TRUE(client.connected());
  const auto f = client.figures();
  EXPECT_FALSE(f.failed);
  // The total leaves out current.txt: "the new text" and its line end are 13 bytes, and lib/new.so
  // is 200000.
  EXPECT_EQ(f.total, 13 + 200000);
  EXPECT_EQ(f.received, f.total);
  // The signed list is staged along with the files, since Tidewell checks it again before it moves
  // anything.
  EXPECT_EQ(Staged(), (std::vector<std::string>{".manifest", "lib/new.so", "old.txt"}));
  EXPECT_EQ(Slurp(local + "/old.txt"), "the old text\n");  // staged, not yet in place
  const std::string log = this->log();
  EXPECT_EQ(log.find("file current.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("file old.txt: 13 bytes"), std::string::npos) << log;

  // Tidewell puts them in place and clears the staging folder; a second run has nothing to do.
  EXPECT_EQ(RunTidewell(local), 0);
  EXPECT_EQ(Slurp(local + "/old.txt"), "the new text\n");
  EXPECT_EQ(fs::file_size(local + "/lib/new.so"), 200000u);
  EXPECT_FALSE(fs::exists(local + "/" + Tessera::kStagingFolder));
  // The count is of listed files that were placed; the staged manifest is not one of them.
  EXPECT_NE(Slurp(local + "/Tidewell.log").find("2 file(s) updated"), std::string::npos);
  Client again;
  ASSERT_TRUE(Run(again)) << again.errors;
  // With the new files in place every digest matches, so there is nothing to receive and no
  // staging folder comes back.
  EXPECT_EQ(again.figures().total, 0);
  EXPECT_TRUE(Staged().empty());
}

TEST_F(Mirror, AFileLargerThanWhatMayWaitForOneConnectionComesWhole) {
  // The server lets only so much wait for a connection: the file goes out as the client takes it.
  const std::string big(3 * Tessera::Server::kMaxQueuedBytes + 7, 'b');
  Serve({{"big.bin", big}});
  Client client;
  ASSERT_TRUE(Run(client)) << client.errors;
  EXPECT_EQ(client.errors, "");
  EXPECT_FALSE(client.figures().failed);
  EXPECT_EQ(Staged(), (std::vector<std::string>{".manifest", "big.bin"}));
  EXPECT_EQ(Slurp(local + "/" + Tessera::kStagingFolder + "/big.bin"), big);
  EXPECT_NE(log().find("file big.bin: " + std::to_string(big.size()) + " bytes"), std::string::npos) << log();
}

TEST_F(Mirror, RefusedListsAndBytesStageNothing) {
  const std::string good = "good bytes\n";
  struct Case {
    const char* name;
    std::string manifest;
    const char* error;
    bool openFails;
  } cases[] = {
      {"a list signed by another key", [&] {
         std::string m = updatetest::SignedManifest(Line("a.txt", good));
         // "signature " is 10 characters long, so index 10 is the first hex digit of the
         // signature. Changing one digit for another keeps the line well formed, and only the
         // check of the key can fail.
         m[10] = m[10] == '0' ? '1' : '0';
         return m;
       }(), "signature is not the publisher's", true},
      {"an unsigned list", "HWGC-MIRROR 1\n" + Line("a.txt", good), "not signed", true},
      {"a name that climbs", updatetest::SignedManifest(Line("../x", good)), "outside the folder", true},
      {"an absolute name", updatetest::SignedManifest(Line("/etc/x", good)), "outside the folder", true},
      {"a drive name", updatetest::SignedManifest(Line("C:x", good)), "outside the folder", true},
      {"bytes that differ from their digest", updatetest::SignedManifest(Line("a.txt", "other bytes")), "does not match", false},
  };
  // This call starts the mirror. The loop then replaces just the manifest for each case, while
  // a.txt stays the same.
  Serve({{"a.txt", good}}, cases[0].manifest);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(served + "/" + Tessera::kManifestFile, c.manifest);
    Client client;
    // A bad signature or name is found in the list itself and fails open. A wrong digest shows
    // only once the bytes have come, so that run opens, ends and reports failed.
    EXPECT_EQ(Run(client), !c.openFails);
    // The connection counts as made even when the list is refused. This tells a refused list from
    // a server that is down, where connected() is false.
    EXPECT_TRUE(client.connected());
    EXPECT_NE(client.errors.find(c.error), std::string::npos) << client.errors;
    EXPECT_TRUE(client.figures().failed);
    EXPECT_TRUE(Staged().empty()) << ::testing::PrintToString(Staged());
  }
  // The local folder lies directly below dir, so "../x" would have been written here.
  EXPECT_FALSE(fs::exists(dir->path() + "/x"));
}

TEST_F(Mirror, AServerThatIsDownIsNotConnected) {
  Client client;
  client.setPublisherKey(Tessera::PublicOf(updatetest::TestKey()));
  // Nothing is expected to listen on port 1, so open fails at the connection, before there is a
  // list to check.
  EXPECT_FALSE(client.open(local.c_str(), "127.0.0.1", 1, ""));
  EXPECT_FALSE(client.connected());
}

TEST(Tidewell, ARefusedListOrATargetThatCannotBeReplaced) {
  testsupport::TempProgramDir dir;
  const std::string folder = dir.path() + "/program", staging = folder + "/" + Tessera::kStagingFolder;
  // "lib" is a folder with files where the list has a file: it cannot be replaced.
  Write(folder + "/lib/keep.txt", "kept");
  Write(staging + "/a.txt", "new a");
  Write(staging + "/lib", "a file");
  // Both entries are correctly signed and match their staged bytes; the only obstacle is the
  // folder that stands where lib should go.
  Write(staging + "/" + Tessera::kStagedManifest, updatetest::SignedManifest(Line("a.txt", "new a") + Line("lib", "a file")));
  // The result -1 means that something could not be replaced. The other files are placed all the
  // same: a.txt is new although lib failed.
  EXPECT_EQ(RunTidewell(folder), -1);
  EXPECT_EQ(Slurp(folder + "/a.txt"), "new a");
  EXPECT_TRUE(fs::exists(staging + "/lib"));  // for the next run
  EXPECT_NE(Slurp(folder + "/Tidewell.log").find("lib could not be replaced"), std::string::npos);

  // A list that the publisher did not sign moves nothing; a staged file that is not listed stays out.
  fs::remove_all(staging);
  Write(staging + "/b.txt", "b");
  Write(staging + "/evil.txt", "evil");
  Write(staging + "/" + Tessera::kStagedManifest, "signature 00\nHWGC-MIRROR 1\n" + Line("b.txt", "b"));
  // A refused list gives 1, unlike the -1 of a file that could not be replaced, so the client does
  // not ask for a restart.
  EXPECT_EQ(RunTidewell(folder), 1);
  EXPECT_FALSE(fs::exists(folder + "/b.txt"));
  // The staged files are written anew, so this run does not depend on what the refused one left
  // behind.
  Write(staging + "/b.txt", "b");
  Write(staging + "/evil.txt", "evil");
  Write(staging + "/" + Tessera::kStagedManifest, updatetest::SignedManifest(Line("b.txt", "b")));
  EXPECT_EQ(RunTidewell(folder), 0);
  EXPECT_EQ(Slurp(folder + "/b.txt"), "b");
  // Only the names in the signed list are moved, so a file put into the staging folder beside them
  // is not placed.
  EXPECT_FALSE(fs::exists(folder + "/evil.txt"));
  // Nothing staged at all.
  EXPECT_EQ(RunTidewell(folder), 0);
}

TEST(Tidewell, WithUpdateIniItWaitsMovesAndStartsTheProgram) {
  testsupport::TempProgramDir dir;
  // The space in the folder's name checks that the paths from Update.ini are taken whole.
  const std::string folder = dir.path() + "/my program", staging = folder + "/" + Tessera::kStagingFolder;
  Write(staging + "/a.txt", "new a");
  Write(staging + "/" + Tessera::kStagedManifest, updatetest::SignedManifest(Line("a.txt", "new a")));
  // The client ends when the test ends it, after the update program is seen waiting for it.
  pproc::Process client;
  ASSERT_TRUE(pproc::Start("/bin/sleep", {"600"}, "", &client));
  const int pid = client.pid;
  const std::string ini = folder + "/Update.ini";
  ASSERT_TRUE(pini::WriteProfileString("Update", "ProcessId", std::to_string(pid).c_str(), ini));
  ASSERT_TRUE(pini::WriteProfileString("Update", "Path", folder.c_str(), ini));
  // The double quotes keep the shell command one argument, and the single quotes are left for the
  // shell. The marker's path is relative, so finding it in the folder also shows that the program
  // was started there.
  ASSERT_TRUE(pini::WriteProfileString("Update", "PostExecute", "/bin/sh -c \"echo started > 'the marker'\"", ini));
  int code = -300;
  // Tidewell does not return while the client runs, so it needs a thread of its own. The code is
  // read only after join, when the thread has finished writing it.
  std::thread update([&] { code = RunTidewell(ini); });
  // The client may be ended only after this line is in the log; otherwise Tidewell could find it
  // gone already and the wait would not be tested.
  EXPECT_TRUE(hwgctest::WaitUntil([&] {
    return Slurp(folder + "/Tidewell.log").find("waiting for process " + std::to_string(pid)) != std::string::npos;
  }));
  EXPECT_FALSE(fs::exists(folder + "/a.txt")) << "placed while the client ran";
  kill(pid, SIGTERM);
  // The ended client is a child of the test and keeps its process id as a zombie until it is
  // collected here.
  pproc::WaitEnding(&client, testsupport::kWaitMs);
  update.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Slurp(folder + "/a.txt"), "new a");
  // The started program runs on its own and may write its marker after Tidewell has ended, so the
  // test polls for it.
  EXPECT_TRUE(hwgctest::WaitUntil([&] { return Slurp(folder + "/the marker") == "started\n"; }));
  const std::string log = Slurp(folder + "/Tidewell.log");
  EXPECT_NE(log.find("waiting for process " + std::to_string(pid)), std::string::npos) << log;
  EXPECT_NE(log.find("started /bin/sh"), std::string::npos) << log;
}

TEST(FtpSession, NamesStayInTheFolder) {
  testsupport::TempProgramDir dir;
  Write(dir.path() + "/served/korvane/x.exe", "12345");
  Write(dir.path() + "/secret.txt", "no");
  // The session is driven line by line without a socket: handle takes a command and returns the
  // reply, and the caller tells it whether a passive data connection is ready.
  ftp::Session s(dir.path() + "/served");
  auto code = [&](const std::string& line, bool passive = false) { return s.handle(line, passive).text.substr(0, 3); };
  EXPECT_EQ(code("SIZE korvane/x.exe"), "530");  // not logged in
  EXPECT_EQ(code("USER bob"), "530");
  // PASS before an accepted USER is out of order (503), and the refused "bob" does not count as
  // one.
  EXPECT_EQ(code("PASS x"), "503");
  EXPECT_EQ(code("USER anonymous"), "331");
  EXPECT_EQ(code("PASS me@"), "230");
  struct {
    const char* line;
    const char* code;
  } cases[] = {
      {"SIZE korvane/x.exe", "213"}, {"SIZE /korvane/x.exe", "213"}, {"SIZE ../secret.txt", "550"},
      {"SIZE /../secret.txt", "550"}, {"SIZE korvane/../../secret.txt", "550"}, {"CWD ..", "550"},
      {"CWD korvane", "250"},        {"SIZE x.exe", "213"},         {"CDUP", "250"},
      {"TYPE A", "504"},             {"TYPE I", "200"},             {"RETR korvane/x.exe", "425"},
      {"SITE EXEC sh", "502"},       {"REST -1", "501"},
  };
  // All lines go to the same session, so their order matters. CWD korvane is what lets the bare
  // name x.exe be found, and CDUP goes back so that korvane/x.exe works again for RETR.
  for (const auto& c : cases) EXPECT_EQ(code(c.line), c.code) << c.line;
  // The same command gave 425 without a data connection. With one, the reply carries the real path
  // of the file to send.
  const ftp::Reply r = s.handle("RETR korvane/x.exe", true);
  EXPECT_EQ(r.retrieve, dir.path() + "/served/korvane/x.exe");
  // An overlong line ends the connection instead of being answered as an unknown command.
  EXPECT_TRUE(s.handle(std::string(600, 'A'), false).close);
  EXPECT_TRUE(s.handle("QUIT", false).close);
}

TEST(HwgcsrvProgram, ServesTheMirrorAndTheDownloadsOnItsPrintedPorts) {
  testsupport::TempProgramDir dir;
  const std::string seed = hwgctest::MakeDemoSeed(dir.path()), out = dir.path() + "/out.txt", served = dir.path() + "/served";
  Write(served + "/korvane/x.exe", "the program");
  updatetest::SignFolder(served);
  auto start = [&](std::vector<std::string> args, pproc::Process* p) {
    // The shell is there to send both output streams to one file. With exec the server takes the
    // shell's place, so the SIGTERM sent to this process id later reaches the server itself.
    std::string command = "exec '" HWGCSRV "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return pproc::Start("sh", {"-c", command + " >'" + out + "' 2>&1"}, "", p);
  };
  pproc::Process server;
  ASSERT_TRUE(start({"--seed", seed, "--chat", "0", "--meta", "0", "--mirror", served, "--mirror-port", "0", "--ftp", served,
                     "--ftp-port", "0", "--ftp-throttle", "100000"},
                    &server));
  // The ports are read only after the ready line, when the lines that name them have been written.
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(server, out, "hwgcsrv: ready\n", testsupport::kStartupTimeoutMs)) << Slurp(out);
  const std::string text = Slurp(out);
  // The mirror's and the FTP server's ports, on two lines one after the other.
  const size_t mirrorAt = text.find("hwgcsrv: mirror 127.0.0.1:");
  int mirrorPort = 0, ftpPort = 0;
  ASSERT_NE(mirrorAt, std::string::npos) << text;
  // A space in a sscanf format matches any white space, including a line end, so this alone does
  // not prove two lines. The search below compares the exact text.
  ASSERT_EQ(std::sscanf(text.c_str() + mirrorAt, "hwgcsrv: mirror 127.0.0.1:%d hwgcsrv: ftp 127.0.0.1:%d", &mirrorPort,
                        &ftpPort), 2)
      << text;
  ASSERT_NE(text.find("hwgcsrv: mirror 127.0.0.1:" + std::to_string(mirrorPort) + "\nhwgcsrv: ftp 127.0.0.1:" +
                      std::to_string(ftpPort) + "\n"),
            std::string::npos)
      << text;
  Tessera::MirrorClient mirror;
  mirror.setPublisherKey(Tessera::PublicOf(updatetest::TestKey()));
  const std::string local = dir.path() + "/local";
  fs::create_directories(local);
  ASSERT_TRUE(mirror.open(local.c_str(), "127.0.0.1", mirrorPort, ""));
  EXPECT_TRUE(hwgctest::WaitUntil([&] { return mirror.figures().done; }));
  EXPECT_EQ(Slurp(local + "/" + Tessera::kStagingFolder + "/korvane/x.exe"), "the program");
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(ftpPort) + "/korvane/x.exe";
  EXPECT_TRUE(channel::FtpTransfer::FetchSmall(ftp, dir.path() + "/got.exe", 4096));
  EXPECT_EQ(Slurp(dir.path() + "/got.exe"), "the program");
  // SignFolder writes only the folder's manifest, so x.exe.sig does not exist on the server. The
  // failed fetch must not leave a partial file.
  EXPECT_FALSE(channel::FtpTransfer::FetchSmall(ftp + ".sig", dir.path() + "/got.sig", 4096));
  EXPECT_FALSE(fs::exists(dir.path() + "/got.sig.part"));
  // A transfer holds its file locked while it runs (a client that clears the partial files of killed
  // downloads passes it by), and a file that it cannot make is named with the cause.
  channel::FtpTransfer transfer;
  const std::string into = dir.path() + "/into.part";
  int blocks = 0, held = 0;
  transfer.onBlock = [&](int64_t, int64_t) {
    // A flock lock belongs to the open file description, so a second open conflicts with the
    // transfer's lock even within one process.
    const int fd = ::open(into.c_str(), O_RDONLY | O_CLOEXEC);
    ++blocks;
    // Only a lock refused with EWOULDBLOCK counts as held; a file that cannot be opened or locked
    // for another reason does not.
    held += fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    return true;
  };
  std::string error;
  EXPECT_EQ(transfer.run(ftp, into, &error), channel::FtpTransfer::Result::Ok) << error;
  // Without at least one block, the comparison of held with blocks would pass as 0 == 0.
  EXPECT_GT(blocks, 0);
  EXPECT_EQ(held, blocks);
  // The file from the first run is still there, and the transfer only makes new files. It fails
  // and leaves the existing bytes alone, as the last check shows.
  EXPECT_EQ(transfer.run(ftp, into, &error), channel::FtpTransfer::Result::LocalFailed);
  EXPECT_EQ(error, "cannot create " + into + ": File exists");
  EXPECT_EQ(Slurp(into), "the program");
  ::kill(server.pid, SIGTERM);
  // SIGTERM is an orderly end for the server: it exits with 0 and is not killed by the signal.
  EXPECT_EQ(pproc::Wait(&server, testsupport::kEndTimeoutMs), 0);

  pproc::Process bad;
  ASSERT_TRUE(start({"--seed", seed, "--ftp", served, "--ftp-throttle", "fast"}, &bad));
  // A throttle that is not a number is refused at start-up with exit code 2, and the server does
  // not run without one.
  EXPECT_EQ(pproc::Wait(&bad, testsupport::kEndTimeoutMs), 2);
}
