// The self-update at start-up and the game update check in hwgchan on displays of the tests' own,
// against a channel server in the test's process with its mirror and FTP services.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChannelFixture.h"
#include "UpdateSupport.h"
#include "platform/ini/Profile.h"
#include "platform/registry/Registry.h"
#include "support/OwnDisplay.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const kLogin = "set 1012 alice\nset 1004 alice-demo\nend ok\n";
const std::string kGameKey = "Software\\Harwick\\TestGame";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pixels of a progress bar's filled part (the theme's selection blue) in a picture.
size_t BarPixels(const std::vector<uint32_t>& pixels) {
  size_t n = 0;
  for (uint32_t p : pixels) {
    const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    n += b > 160 && r < 110 && g > 80 && g < 180;
  }
  return n;
}

class UpdateRun : public hwgctest::Channel {
 protected:
  void SetUp() override {
    hwgctest::Channel::SetUp();
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    for (const char* file : {HWGCHAN, TESSERA_LIBRARY, HWGC_LIBRARY, WXUI_LIBRARY, HWGCG_LIBRARY, TEST_LOBBY})
      ASSERT_TRUE(folder.add(file)) << file;
    run.program = folder.path() + "/hwgchan";
    run.work = folder.path() + "/work";
    ASSERT_TRUE(updatetest::PrepareClientRun(*server, folder, run.work + "/registry", dir->path() + "/mirror"));
  }
  void Ini(const std::string& name, const std::string& extra) {
    std::ofstream(folder.path() + "/" + name) << "[HWGC]\ntitle=Test\nchatServer=127.0.0.1\nchatPort=" << server->chatPort()
                                              << "\nchatRoom=2\nmetaServer=127.0.0.1\nmetaPort=" << server->metaPort() << "\n"
                                              << extra;
  }
  int Run(const std::string& script, std::vector<std::string> args = {"home.ini"}) {
    run.script = script;
    run.args = std::move(args);
    if (!testsupport::StartUiRun(display, &run, &process)) return -100;
    pid = process.pid;
    return testsupport::WaitOrKill(&process, testsupport::kUiRunMs);
  }
  std::string Transcript() const { return testsupport::ReadTranscript(run); }
  std::string Output() const { return testsupport::ReadOutput(run); }
  // The client's registry, read from the test.
  template <class F>
  auto InRegistry(F f) {
    preg::SetRegistryDir(run.work + "/registry");
    auto result = f();
    preg::SetRegistryDir("");
    return result;
  }

  testsupport::OwnDisplay display;
  testsupport::ProgramFolder folder;
  testsupport::UiRun run;
  pproc::Process process;
  int pid = 0;
};

}  // namespace

TEST_F(UpdateRun, StartUpAfterAStandInUpdateProgram) {
  // In place of the real one (a hard link to the build's: removed, never written through).
  fs::remove(folder.path() + "/Tidewell");
  ASSERT_TRUE(folder.add(FAKE_TIDEWELL));
  Ini("home.ini", "");
  const std::string calls = folder.path() + "/tidewell-calls.txt", opened = "note: channel open:";
  auto exitCode = [&](int code) { std::ofstream(folder.path() + "/tidewell-exit") << code << "\n"; };

  // 0: the client starts.
  ASSERT_EQ(Run(std::string(kLogin) + "wait-line channel open:\nquit\n"), 0) << Output() << Transcript();
  EXPECT_EQ(Slurp(calls), folder.path() + "\n");
  EXPECT_NE(Transcript().find("dialog: "), std::string::npos) << Transcript();  // the Client Update dialog ran

  // Files in use: "Update.ini" for the second run of the update program, which restarts the client.
  fs::remove(calls);
  exitCode(-1);
  ASSERT_EQ(Run(testsupport::kNoSteps), 0) << Output() << Transcript();
  // The client starts the second run and ends without waiting for it: wait for its line.
  const std::string both = folder.path() + "\n" + folder.path() + "/Update.ini\n";
  EXPECT_TRUE(hwgctest::WaitUntil([&] { return Slurp(calls) == both; })) << Slurp(calls);
  const std::string ini = folder.path() + "/Update.ini";
  EXPECT_EQ(pini::GetProfileString("Update", "ProcessId", "", ini), std::to_string(pid));
  EXPECT_EQ(pini::GetProfileString("Update", "Path", "", ini, 4096), folder.path());
  EXPECT_EQ(pini::GetProfileString("Update", "PostExecute", "", ini, 4096), folder.path() + "/hwgchan home.ini");
  EXPECT_EQ(Transcript().find(opened), std::string::npos);
  uint32_t doUpdate = 9;
  EXPECT_TRUE(InRegistry([&] { return preg::GetDword(preg::Root::CurrentUser, "Software\\Harwick\\HWGC\\Update", "DoUpdate", &doUpdate); }));
  EXPECT_EQ(doUpdate, 0u);

  // The next start with files still in use asks: No goes on (and the flag is set again), Yes ends.
  const std::string question =
      "box: HWGC | Some files that need to be updated are currently in use by another program.These files need to be updated by "
      "restarting your system; do you wish to restart now? -> ";
  ASSERT_EQ(Run(std::string("answer no\n") + kLogin + "wait-line channel open:\nquit\n"), 0) << Output() << Transcript();
  EXPECT_NE(Transcript().find(question + "no"), std::string::npos) << Transcript();
  EXPECT_TRUE(InRegistry([&] { return preg::GetDword(preg::Root::CurrentUser, "Software\\Harwick\\HWGC\\Update", "DoUpdate", &doUpdate); }));
  EXPECT_EQ(doUpdate, 1u);
  InRegistry([&] { return preg::SetDword(preg::Root::CurrentUser, "Software\\Harwick\\HWGC\\Update", "DoUpdate", 0); });
  ASSERT_EQ(Run("answer yes\n"), 0) << Output() << Transcript();
  EXPECT_NE(Transcript().find(question + "yes"), std::string::npos) << Transcript();
  EXPECT_EQ(Transcript().find(opened), std::string::npos);

  // No update program: the client says so and goes on.
  fs::remove(folder.path() + "/Tidewell");
  ASSERT_EQ(Run(std::string(kLogin) + "wait-line channel open:\nquit\n"), 0) << Output() << Transcript();
  EXPECT_NE(Transcript().find("box: HWGC | Error: Failed to run Tidewell.exe! -> "), std::string::npos) << Transcript();
}

TEST_F(UpdateRun, TheMirrorStagesAndTidewellPlacesAThrottledFile) {
  const std::string mirror = dir->path() + "/mirror", picture = testsupport::TestOutputDir("channel") + "/client-update.png";
  std::ofstream(mirror + "/big.dat", std::ios::binary) << std::string(600000, 'k');
  updatetest::SignFolder(mirror);
  server->setMirrorThrottle(150000);
  Ini("home.ini", "");
  fs::remove(picture);
  // The picture once both bars have come part of the way (the toolkit's bar colour, 3584e4).
  ASSERT_EQ(Run("wait-line client update: receiving\nwait-colour 3584e4 160\nshot " + picture + "\n" + kLogin +
                "wait-line channel open:\nquit\n"),
            0)
      << Output() << Transcript();
  ASSERT_TRUE(fs::exists(folder.path() + "/big.dat")) << Transcript() << Output() << log();
  EXPECT_EQ(fs::file_size(folder.path() + "/big.dat"), 600000u);
  EXPECT_EQ(Slurp(folder.path() + "/mirror-readme.txt"), "The test's mirror.\n");
  EXPECT_FALSE(fs::exists(folder.path() + "/.hwgc-staging"));
  EXPECT_NE(Slurp(folder.path() + "/Tidewell.log").find("2 file(s) updated"), std::string::npos);
  EXPECT_NE(Transcript().find("% Complete... -> ok"), std::string::npos) << Transcript();
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(testsupport::ReadPng(picture, &w, &h, &pixels)) << picture;
  EXPECT_GT(w, 300u);
  EXPECT_GT(BarPixels(pixels), 300u);  // both bars part-way: the picture is of the transfer

  // A mirror that is down: the client says so and goes on.
  InRegistry([&] { return preg::SetDword(preg::Root::CurrentUser, "Software\\Harwick\\HWGC", "mirrorServerPort", 1); });
  ASSERT_EQ(Run(std::string(kLogin) + "wait-line channel open:\nquit\n"), 0) << Output() << Transcript();
  EXPECT_NE(Transcript().find("box: HWGC | Failed to connect to server; server may be down try again later! -> ok"), std::string::npos)
      << Transcript();
}

// The lobby's update check, 5 s after the lobby first shows: the test's FTP folder (the demo
// downloads signed, and files that are not), an installed game, and a table of cases.
class UpdateCheck : public UpdateRun {
 protected:
  struct Case {
    const char* name;
    std::string ini;
    MetaServer::Update update;  // for versions 0 and 1
    std::string answers;        // script steps after the login
    const char* note;           // the check's last note
    std::string marker;         // a file that the started program writes ("": none)
    std::string absent;         // a file (and its partial file) that must not exist afterwards
    std::string box;            // a message box of the run ("": none)
    long throttle;
    std::string kept = "";      // a file that must be there afterwards as it was
  };

  void SetUp() override {
    UpdateRun::SetUp();
    ftp = dir->path() + "/ftp";
    game = dir->path() + "/game";
    downloads = folder.path() + "/Downloads";
    fs::copy(KORV_CHANNEL_DOWNLOADS, ftp, fs::copy_options::recursive);
    updatetest::SignFile(ftp + "/korvane/korvc_setup.exe");
    updatetest::SignFile(ftp + "/korvane/updates/korvc_update_1.exe");
    std::ofstream(ftp + "/korvane/unsigned.exe") << "#!/bin/sh\necho ran > unsigned.marker\n";
    std::ofstream(ftp + "/korvane/wrong.exe") << "#!/bin/sh\necho ran > wrong.marker\n";
    fs::copy_file(ftp + "/korvane/korvc_setup.exe.sig", ftp + "/korvane/wrong.exe.sig");
    std::ofstream(ftp + "/korvane/big.exe") << std::string(400000, '#');
    updatetest::SignFile(ftp + "/korvane/big.exe");
    std::string error;
    ASSERT_TRUE(server->startFtp("127.0.0.1", 0, ftp, &error)) << error;
    at = "ftp://127.0.0.1:" + std::to_string(server->ftpPort());
    fs::create_directories(game);
    std::ofstream(game + "/korvc") << keptText;
    ASSERT_TRUE(InRegistry([&] {
      return preg::CreateKey(preg::Root::LocalMachine, kGameKey) && preg::SetString(preg::Root::LocalMachine, kGameKey, "Path", game) &&
             preg::SetString(preg::Root::LocalMachine, kGameKey, "Program", "korvc") &&
             preg::SetDword(preg::Root::LocalMachine, kGameKey, "Version", 1);
    }));
    release = "lobbyDll=libTestLobby.so\nReleaseKey=" + kGameKey + "\n";
  }

  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Ini("home.ini", c.ini);
      server->setUpdate(0, c.update);
      server->setUpdate(1, c.update);
      server->setFtpThrottle(c.throttle);
      if (!c.marker.empty()) fs::remove(c.marker);
      logBefore = log().size();
      ASSERT_EQ(Run(std::string(kLogin) + c.answers + "wait-line " + c.note + "\nquit\n"), 0) << Output() << Transcript();
      const std::string t = Transcript();
      EXPECT_NE(t.find(c.note), std::string::npos) << t;
      if (!c.marker.empty()) {
        EXPECT_TRUE(hwgctest::WaitUntil([&] { return fs::exists(c.marker); })) << c.marker;
      }
      if (!c.absent.empty()) {
        EXPECT_FALSE(fs::exists(c.absent)) << c.absent;
        EXPECT_FALSE(fs::exists(c.absent + ".hwgchan.part")) << c.absent;
      }
      if (!c.box.empty()) {
        EXPECT_NE(t.find(c.box), std::string::npos) << t;
      }
      if (!c.kept.empty()) {
        EXPECT_EQ(Slurp(c.kept), keptText) << c.kept;
      }
    }
  }

  // What the servers logged in the last case.
  std::string Served() const { return log().substr(logBefore); }

  std::string ftp, game, downloads, at, release;
  size_t logBefore = 0;
  const std::string keptText = "the game";  // what the game program holds
};

TEST_F(UpdateCheck, ByEdition) {
  const std::string started = "update check: verified, started";
  const MetaServer::Update game0{at, "/korvane/", "korvc_setup.exe"}, update1{at, "/korvane/updates/", "korvc_update_1.exe"};
  Check({
      {"release with an update", release, update1, "", started.c_str(), game + "/korvc_update_1.marker", "", "", 0},
      {"none, No", "lobbyDll=libTestLobby.so\n", game0, "answer no\n", "update check: declined", "", downloads + "/korvc_setup.exe",
       "box: HWGC | Do you wish to download and install this game? -> no", 0},
      {"none, Yes", "lobbyDll=libTestLobby.so\n", game0, "answer yes\n", started.c_str(), downloads + "/korvc_setup.marker", "",
       "", 0},
      {"demo", "lobbyDll=libTestLobby.so\nDemoKey=" + kGameKey + "\n", game0, "", "update check: nothing for edition 1", "", "", "", 0},
      {"beta", "lobbyDll=libTestLobby.so\nBetaKey=" + kGameKey + "\n", game0, "", "update check: nothing for edition 3", "", "", "", 0},
      {"no meta login", "ReleaseKey=" + kGameKey + "\n", update1, "", "update check: nothing for edition 2", "", "", "", 0},
  });
  // The file that is there already is verified and started, but not fetched again.
  Check({{"release with the file already there", release, update1, "", started.c_str(), game + "/korvc_update_1.marker", "", "", 0}});
  // The FTP service logs a transfer once it has sent it, while the client goes on.
  EXPECT_TRUE(hwgctest::WaitUntil([&] {
    return Served().find("ftp sent 129 bytes of /korvane/updates/korvc_update_1.exe.sig") != std::string::npos;
  })) << Served();
  EXPECT_EQ(Served().find("korvc_update_1.exe\n"), std::string::npos) << Served();
}

TEST_F(UpdateCheck, DownloadsAreVerifiedBeforeTheyStart) {
  const auto deleted = [](const std::string& file) {
    return "box: HWGC | The update " + file + " could not be verified and was deleted. -> ";
  };
  const std::string picture = testsupport::TestOutputDir("channel") + "/download.png";
  fs::remove(picture);
  Check({
      {"an unsigned file", release, {at, "/korvane/", "unsigned.exe"}, "", "update check: not verified, deleted", "",
       game + "/unsigned.exe", deleted(game + "/unsigned.exe"), 0},
      {"a wrongly signed file", release, {at, "/korvane/", "wrong.exe"}, "", "update check: not verified, deleted", "",
       game + "/wrong.exe", deleted(game + "/wrong.exe"), 0},
      {"an http address", release, {"http://127.0.0.1:1", "/korvane/", "korvc_setup.exe"}, "", "update check: not downloaded", "",
       game + "/korvc_setup.exe", "", 0},
      {"a file missing on the server", release, {at, "/korvane/", "missing.exe"}, "", "update check: not downloaded", "",
       game + "/missing.exe", "box: /korvane/missing.exe | Failed to find file on server! -> ", 0},
      {"a name with a folder part", release, {at, "/korvane/", "..\\evil"}, "", "update check: refused the file name", "",
       dir->path() + "/evil", "", 0},
      // The server names the game program, unsigned and already there: it stays, and nothing starts.
      {"the game program as the update", release, {at, "/korvane/", "korvc"}, "", "update check: not verified, kept", "", "",
       "box: HWGC | The update could not be verified and was not started: " + game +
           "/korvc was already there and was not downloaded by this program, so it was left as it is. -> ",
       0, game + "/korvc"},
      {"Cancel in the middle", release, {at, "/korvane/", "big.exe"},
       "wait-line download: getting\nwait-colour 3584e4 10\nshot " + picture + "\ncommand 5101\nanswer yes\n",
       "update check: not downloaded", "",
       game + "/big.exe", "box: big.exe | Are you sure you wish to cancel download? -> yes", 40000},
  });
  for (const char* marker : {"unsigned.marker", "wrong.marker"}) EXPECT_FALSE(fs::exists(game + "/" + marker));
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(testsupport::ReadPng(picture, &w, &h, &pixels)) << picture;
  EXPECT_GT(w, 300u);
  const size_t bar = BarPixels(pixels);
  EXPECT_GT(bar, 20u);  // part of the way, not the whole bar
  EXPECT_LT(bar, size_t(w) * 12);
}

// A publisher that uses an update's file name again: the earlier download fails the new signature,
// goes aside and the new update comes. A file of that name that this program did not download stays
// as it is, and the message names it.
TEST_F(UpdateCheck, AnUpdateUnderAFileNameUsedBeforeComesAgain) {
  const std::string served = ftp + "/korvane/reused.exe", local = game + "/reused.exe", marker = game + "/reused.marker";
  const auto publish = [&](const std::string& text) {
    std::ofstream(served, std::ios::trunc) << "#!/bin/sh\necho " << text << " > reused.marker\n";
    updatetest::SignFile(served);
  };
  const MetaServer::Update reused{at, "/korvane/", "reused.exe"};
  const std::string started = "update check: verified, started";
  publish("first");
  Check({{"the first update", release, reused, "", started.c_str(), marker, "", "", 0}});
  EXPECT_TRUE(hwgctest::WaitUntil([&] { return Slurp(marker) == "first\n"; })) << Slurp(marker);
  publish("second");
  Check({{"the second update under the same name", release, reused, "", started.c_str(), marker, "", "", 0}});
  EXPECT_TRUE(hwgctest::WaitUntil([&] { return Slurp(marker) == "second\n"; })) << Slurp(marker);
  EXPECT_EQ(Slurp(local + ".old"), "#!/bin/sh\necho first > reused.marker\n");
  EXPECT_NE(Transcript().find("update check: not verified, moved to " + local + ".old"), std::string::npos) << Transcript();

  // The same name, but a file that came otherwise.
  const std::string planted = game + "/planted.exe";
  std::ofstream(planted) << keptText;
  std::ofstream(ftp + "/korvane/planted.exe") << "#!/bin/sh\necho ran > planted.marker\n";
  updatetest::SignFile(ftp + "/korvane/planted.exe");
  Check({{"a file that this program did not download", release, {at, "/korvane/", "planted.exe"}, "",
          "update check: not verified, kept", "", "",
          "box: HWGC | The update could not be verified and was not started: " + planted +
              " was already there and was not downloaded by this program, so it was left as it is. -> ",
          0, planted}});
  EXPECT_FALSE(fs::exists(planted + ".old"));
  EXPECT_FALSE(fs::exists(game + "/planted.marker"));
}

// The download goes to a partial file beside the update, named after the file that the server
// names: a link of that name, or a file of the game's, stays as it is (the link's target too), and
// the update comes through a partial file of its own.
TEST_F(UpdateCheck, ThePartialFileOfADownloadIsANewFileOfItsOwn) {
  const auto publish = [&](const std::string& name) {
    std::ofstream(ftp + "/korvane/" + name, std::ios::trunc) << "#!/bin/sh\necho ran > " << name << ".marker\n";
    updatetest::SignFile(ftp + "/korvane/" + name);
  };
  const std::string started = "update check: verified, started";
  publish("linked.exe");
  fs::create_symlink(game + "/korvc", game + "/linked.exe.hwgchan.part");
  publish("twin.exe");
  std::ofstream(game + "/twin.exe.part") << keptText;
  Check({{"a link beside the update", release, {at, "/korvane/", "linked.exe"}, "", started.c_str(), game + "/linked.exe.marker", "", "",
          0, game + "/korvc"},
         {"a file of the game beside the update", release, {at, "/korvane/", "twin.exe"}, "", started.c_str(), game + "/twin.exe.marker",
          "", "", 0, game + "/twin.exe.part"}});
  EXPECT_TRUE(fs::is_symlink(game + "/linked.exe.hwgchan.part"));
  EXPECT_EQ(fs::read_symlink(game + "/linked.exe.hwgchan.part"), fs::path(game + "/korvc"));
  for (const char* name : {"linked.exe", "twin.exe"}) {
    EXPECT_FALSE(fs::is_symlink(game + "/" + name)) << name;
    EXPECT_EQ(Slurp(game + "/" + name), Slurp(ftp + "/korvane/" + name)) << name;
    EXPECT_FALSE(fs::exists(game + "/" + name + ".hwgchan.part2")) << name;
  }
}

// Each killed download leaves its partial file: those that no running download holds go before the
// next download, the one that a running download holds (locked, as the transfer does) stays, and
// when every name is held, the download fails and says why.
TEST_F(UpdateCheck, PartialFilesOfKilledDownloadsMakeRoomForTheNext) {
  const std::string local = game + "/left.exe";
  std::ofstream(ftp + "/korvane/left.exe") << "#!/bin/sh\necho ran > left.marker\n";
  updatetest::SignFile(ftp + "/korvane/left.exe");
  const auto part = [&](int n) { return local + ".hwgchan.part" + (n == 1 ? "" : std::to_string(n)); };
  std::vector<int> held;
  const auto hold = [&](int n) {
    const int fd = ::open(part(n).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << part(n);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << part(n);
    held.push_back(fd);
  };
  const auto leave = [&] {
    for (int n = 1; n <= 99; ++n)
      if (!fs::exists(part(n))) std::ofstream(part(n)) << "the first bytes of a download that was killed";
  };
  leave();
  hold(7);
  Check({{"every partial name taken, one by a running download", release, {at, "/korvane/", "left.exe"}, "",
          "update check: verified, started", game + "/left.marker", "", "", 0}});
  EXPECT_EQ(Slurp(local), Slurp(ftp + "/korvane/left.exe"));
  for (int n = 1; n <= 99; ++n) EXPECT_EQ(fs::exists(part(n)), n == 7) << part(n);

  fs::remove(local);
  leave();
  for (int n = 1; n <= 99; ++n)
    if (n != 7) hold(n);
  Check({{"every partial name held", release, {at, "/korvane/", "left.exe"}, "", "update check: not downloaded", "", "",
          "box: " + local + " | Failed to open local file! -> ", 0}});
  EXPECT_NE(Output().find("no name is free for the partial file: " + part(1) + " to " + part(99) + " are all held by running downloads"),
            std::string::npos)
      << Output();
  EXPECT_FALSE(fs::exists(local));
  for (int n = 1; n <= 99; ++n) EXPECT_TRUE(fs::exists(part(n))) << part(n);
  for (int fd : held) ::close(fd);
}
