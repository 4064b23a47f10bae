// hwgchan on displays of the tests' own, from program folders with copies of it, its libraries, the
// test plug-ins and the test's channel inis, against a channel server in the test's process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChannelFixture.h"
#include "UpdateSupport.h"
#include "platform/registry/Registry.h"
#include "support/OwnDisplay.h"
#include "support/XTestInput.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {


std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ClientRun : public hwgctest::Channel {
 protected:
  void SetUp() override {
    seedUpdates = false;
    hwgctest::Channel::SetUp();
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    for (const char* file : {HWGCHAN, TESSERA_LIBRARY, HWGC_LIBRARY, WXUI_LIBRARY, HWGCG_LIBRARY, TEST_LOBBY, NO_FACTORY})
      ASSERT_TRUE(folder.add(file)) << file;
    // The placeholder pictures, where `make data` made them.
    for (int icon = 136; icon <= 148; ++icon) {
      const std::string picture = std::string(KORV_CHANNEL_RUN_DIR) + "/icon" + std::to_string(icon) + ".bmp";
      if (fs::exists(picture)) folder.add(picture);
    }
    run.program = folder.path() + "/hwgchan";
    run.work = folder.path() + "/work";
    fs::create_directories(run.work + "/registry");
    // Every start goes through the mirror check and the update program.
    ASSERT_TRUE(updatetest::PrepareClientRun(*server, folder, run.work + "/registry", dir->path() + "/mirror"));
  }
  // A channel ini in the program folder that names the test's server.
  void Ini(const std::string& name, const std::string& title, const std::string& extra = "") {
    std::ofstream(folder.path() + "/" + name) << "[HWGC]\n"
                                              << (title.empty() ? "" : "title=" + title + "\n") << "chatServer=127.0.0.1\nchatPort="
                                              << server->chatPort() << "\nmetaServer=127.0.0.1\nmetaPort=" << server->metaPort()
                                              << "\n" << extra;
  }
  int Run(const std::string& script, std::vector<std::string> args = {}) {
    run.script = script;
    run.args = std::move(args);
    if (!testsupport::StartUiRun(display, &run, &process)) return -100;
    return testsupport::WaitOrKill(&process, testsupport::kUiRunMs);
  }
  std::string Transcript() const { return testsupport::ReadTranscript(run); }
  std::string Output() const { return testsupport::ReadOutput(run); }
  std::string InFolder(const std::string& name) const { return Slurp(folder.path() + "/" + name); }

  testsupport::OwnDisplay display;
  testsupport::ProgramFolder folder;
  testsupport::UiRun run;
  pproc::Process process;
};

const char* const kLogin = "set 1012 alice\nset 1004 alice-demo\nend ok\n";

}  // namespace

TEST_F(ClientRun, PluginLifecycleAcrossChannelSwitches) {
  Ini("home.ini", "Home", "chatRoom=1\n");
  Ini("lobby.ini", "Test Lobby", "lobbyDll=libTestLobby.so\n");
  Ini("untitled.ini", "");
  const std::string script = std::string(kLogin) +
                             "wait-line channel open:\n"
                             "command 63000\n"  // to home: detach, detach, delete, unload
                             "wait-line home.ini\n"
                             "command 63000\n"  // the open channel again: nothing
                             "command 63001\n"  // back: load, create, attach
                             "quit\n";
  ASSERT_EQ(Run(script, {"lobby.ini"}), 0) << Output() << Transcript();
  const std::string t = Transcript();
  EXPECT_NE(t.find("note: channel menu: 63000 Home | 63001 Test Lobby\n"), std::string::npos) << t;
  EXPECT_EQ(Count(t, "note: channel open: " + folder.path() + "/lobby.ini"), 2u) << t;
  EXPECT_EQ(Count(t, "note: channel open: " + folder.path() + "/home.ini"), 1u) << t;
  const std::string once =
      "load\ncreate\nattach tab 5 hidden\ntip activation: the page has the focus\nshow and hide: ok\nactive view: the shown page, none when hidden\n"
      "split: tab 6, 6 panes, last id 59666, first pane active\na class that is no page: -1\n"
      "abstract factory: registered, makes nothing\nroom 2\n";
  const std::string release = "detach\ndetach\ndelete\nunload\n";
  EXPECT_EQ(InFolder("TestLobby.log"), once + release + once + release);
  // One chat login for the whole run; a meta login per opening of the plug-in's channel.
  const std::string server = logAfter("alice");
  EXPECT_EQ(Count(server, "Login alice: ok"), 3u) << server;
  EXPECT_EQ(Count(server, "meta 1 Login") + Count(server, "meta 2 Login"), 2u) << server;
  EXPECT_EQ(Count(server, "chat 2 "), 0u) << server;
}

TEST_F(ClientRun, WithoutAPluginTheChannelOpensWithoutMetaLogin) {
  Ini("missing.ini", "Missing", "lobbyDll=libNotThere.so\n");
  Ini("folder.ini", "Folder", "lobbyDll=../libTestLobby.so\n");
  ASSERT_EQ(Run(std::string(kLogin) + "wait-line channel open:\ncommand 63001\nquit\n", {"missing.ini"}), 0)
      << Output() << Transcript();
  EXPECT_NE(Transcript().find("note: channel open: " + folder.path() + "/missing.ini"), std::string::npos) << Transcript();
  EXPECT_EQ(logAfter("alice").find("meta 1 "), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(folder.path() + "/TestLobby.log"));

  Ini("nofactory.ini", "No Factory", "lobbyDll=libNoFactory.so\n");
  EXPECT_NE(Run(testsupport::kNoSteps, {"nofactory.ini"}), 0);
  EXPECT_NE(Transcript().find("box: libNoFactory.so | ERROR: Failed to create lobby! -> ok"), std::string::npos) << Transcript();
}

TEST_F(ClientRun, StartUpLanguageAndHomeChannel) {
  Ini("home.ini", "Home");
  const std::string germanBox = "box: HWGC | Error: Failed to load german language module!";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    int profileLanguage;  // -1: none
    bool moduleThere;
    int language;
    bool box;
    const char* loginTitle;
  } cases[] = {
      {"English locale", {"LC_ALL=", "LC_MESSAGES=", "LANG=en_GB.UTF-8"}, -1, true, 0, false, "HWGC Login"},
      {"German locale", {"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8"}, -1, true, 1, false, "HWGC Anmeldung"},
      {"0 forces English", {"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8"}, 0, true, 0, false, "HWGC Login"},
      {"German without the module", {"LC_ALL=de_DE.UTF-8"}, -1, false, 1, true, "HWGC Login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder.path() + "/HWGC.log");
    fs::remove_all(run.work + "/registry");
    fs::create_directories(run.work + "/registry");
    preg::SetRegistryDir(run.work + "/registry");
    if (c.profileLanguage >= 0) {
      preg::CreateKey(preg::Root::CurrentUser, "Software\\Harwick\\HWGC\\Settings");
      preg::SetDword(preg::Root::CurrentUser, "Software\\Harwick\\HWGC\\Settings", "Language", uint32_t(c.profileLanguage));
    }
    preg::SetRegistryDir("");
    if (!c.moduleThere) fs::remove(folder.path() + "/libHWGCG.so");
    run.env = c.env;
    ASSERT_EQ(Run(std::string(kLogin) + "wait-line channel open:\nquit\n"), 0) << Output() << Transcript();
    EXPECT_EQ(InFolder("HWGC.log"), "m_Language = " + std::to_string(c.language) + "\n");
    EXPECT_EQ(Transcript().find(germanBox) != std::string::npos, c.box) << Transcript();
    EXPECT_NE(Transcript().find(std::string("dialog: ") + c.loginTitle + " -> ok"), std::string::npos) << Transcript();
    // No argument: the home channel of the program's folder.
    EXPECT_NE(Transcript().find("note: channel open: " + folder.path() + "/home.ini"), std::string::npos) << Transcript();
  }
  run.env.clear();
  // A chat server that refuses the connection.
  std::ofstream(folder.path() + "/closed.ini") << "[HWGC]\ntitle=Closed\nchatServer=127.0.0.1\nchatPort=1\n";
  EXPECT_NE(Run(testsupport::kNoSteps, {"closed.ini"}), 0);
  EXPECT_NE(Transcript().find("box: Failed to connect | Failed to connect to the HWGC; please try again later -> ok"),
            std::string::npos)
      << Transcript();
}

TEST_F(ClientRun, LoginDialogComesBackUntilLoggedInAndCancelFailsTheOpen) {
  Ini("home.ini", "Home");
  const std::string script =
      "set 1012 alice\nset 1004 wrong\nend ok\n"  // refused: the dialog again
      "end 1003\n"                                 // New Login: the profile page, the dialog again
      "wait-line shell open:\n"
      "text 1012\n"
      "set 1004 alice-demo\nset 1005 1\nend ok\n"
      "wait-line channel open:\nquit\n";
  ASSERT_EQ(Run(script), 0) << Output() << Transcript();
  const std::string t = Transcript();
  EXPECT_EQ(Count(t, "dialog: HWGC Login -> ok"), 2u) << t;
  EXPECT_EQ(Count(t, "dialog: HWGC Login -> -2"), 1u) << t;
  EXPECT_NE(t.find("note: shell open: http://127.0.0.1:8001/newlogin"), std::string::npos) << t;
  EXPECT_NE(t.find("text 1012: alice\n"), std::string::npos) << t;  // the id typed before
  EXPECT_NE(logAfter("alice").find("Login alice: refused"), std::string::npos) << log();

  // The next start offers the remembered login; Cancel ends the program.
  ASSERT_NE(Run("text 1012\ntext 1004\nend cancel\n"), 0);
  EXPECT_NE(Transcript().find("text 1012: alice\ntext 1004: alice-demo\n"), std::string::npos) << Transcript();
  EXPECT_NE(Transcript().find("dialog: HWGC Login -> cancel"), std::string::npos) << Transcript();
}

// The dialog opens with the remembered name. A click into it and a name typed then take its
// place, as in any login field; a later click places the caret. Real clicks and keys: the field's
// caret is the toolkit's.
TEST_F(ClientRun, ANameTypedIntoTheLoginFieldReplacesTheRememberedOne) {
  Ini("home.ini", "Home");
  ASSERT_EQ(Run("set 1012 bob\nset 1004 bob-demo\nend ok\nwait-line channel open:\nquit\n"), 0) << Output() << Transcript();
  const std::string typed = run.work + "/typed";
  run.script = "wait-pixel 1012 150 6 ffffff\n"  // the dialog is on the screen
               "text 1012\n"
               "wait-file " + typed + "\n"
               "text 1012\n"
               "set 1004 alice-demo\nend ok\nwait-line channel open:\nquit\n";
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(process, run.transcript, "text 1012: bob\n", testsupport::kUiRunMs))
      << Output() << Transcript();
  testsupport::XTestInput input(display.name());
  int x = 0, y = 0, width = 0, height = 0;
  const bool shown = testsupport::WaitUntil([&] { return input.FindWindow("HWGC Login", &x, &y, &width, &height); });
  if (!input.ok()) {
    std::ofstream{typed};
    GTEST_SKIP() << "no XTest library";
  }
  ASSERT_TRUE(shown);
  // The name's field: the dialog's first row, in the middle of its width. Two clicks apart: the
  // second places the caret after the first one's "al", where "ice" goes.
  EXPECT_TRUE(input.ClickAt(x + width / 2, y + 27));
  EXPECT_TRUE(input.Type("al"));
  EXPECT_TRUE(input.ClickAt(x + width - 60, y + 27));
  EXPECT_TRUE(input.Type("ice"));
  std::ofstream{typed};
  ASSERT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << Output() << Transcript();
  const std::string t = Transcript();
  const size_t offered = t.find("text 1012: bob\n");
  ASSERT_NE(offered, std::string::npos) << t;
  EXPECT_NE(t.find("text 1012: alice\n", offered), std::string::npos) << t;
  EXPECT_NE(logAfter("alice").find("Login alice: ok"), std::string::npos) << log();
}

TEST_F(ClientRun, ChatRoomWithTwoMembersCommandsAndRooms) {
  // A chat background of blue 0x20, green 0x30, red 0x40.
  Ini("korvane.ini", "Korvane", "chatRoom=2\nchatTextBG=203040\n");
  const std::string out = testsupport::TestOutputDir("channel");
  const std::string picture = out + "/main-window.png";
  fs::remove(picture);
  run.transcript = out + "/main-window.txt";
  const std::string script = std::string(kLogin) +
                             "wait-line player list: bob alice\n"
                             "list 1031\n"
                             "command 32795\n"  // /Who needs a selected member
                             "command 32785\n"  // /Clap without one
                             "select 1031 0\n"
                             "command 32785\n"  // /Clap 'bob'
                             "command 32823\n"  // /Whisper into the chat line
                             "text 1006\n"
                             "set 1006 \n"
                             "command 1003\n"  // Send with an empty line: nothing
                             "command 1004\n"  // Help: "/?"
                             "set 1006 hello bob\n"
                             "command 1003\n"
                             "wait-pixel 1030 -40 3 403020\n"  // the chat's background
                             "shot " + picture + "\n"
                             "command 1017\n"  // Rooms: list, join the first
                             "list 1018\n"
                             "select 1018 0\n"
                             "command 1003\n"
                             "command 1017\n"  // Rooms, Create
                             "command 1004\n"
                             "text 1019\n"
                             "end ok\n"
                             "quit\n";
  run.script = script;
  run.args = {"korvane.ini"};
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  // Bob comes into the room once alice is there, and says something.
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(process, run.transcript, "note: channel open:", testsupport::kUiRunMs)) << Output();
  auto bob = chatAs("bob", 2);
  ASSERT_TRUE(bob->sendChat("hello alice"));
  ASSERT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << Output() << Transcript();

  const std::string t = Transcript();
  for (const char* line : {"list 1031: 2 rows\n", "list 1031[0]: bob\n", "list 1031[1]: alice\n", "command 32795: disabled\n",
                                  "text 1006: /whisper 'bob' \n", "list 1018: 2 rows\n", "list 1018[0]: Lobby\n",
                                  "text 1019: alice's Room\n", "dialog: Create Room -> ok\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << " in:\n" << t;
  EXPECT_TRUE(hwgctest::SeesText(*bob, "claps for bob."));
  EXPECT_TRUE(hwgctest::SeesText(*bob, "hello bob"));
  const std::string server = logAfter("alice");
  EXPECT_EQ(Count(server, "Chat /clap: ok"), 2u) << server;
  EXPECT_EQ(Count(server, "Chat /?: ok"), 1u) << server;
  EXPECT_EQ(Count(server, "Chat 9 bytes: ok"), 1u) << server;  // "hello bob"; the empty line sent nothing
  EXPECT_EQ(Count(server, "JoinRoom 1: ok"), 1u) << server;
  EXPECT_NE(server.find("CreateRoom 'alice's Room': ok"), std::string::npos) << server;

  // The chat's background at the top right of the chat text, right of its short lines.
  int x = 0, y = 0, w = 0, h = 0;
  for (size_t at = t.find("note: chat text rect: "); at != std::string::npos && at < t.find("shot: ");
       at = t.find("note: chat text rect: ", at + 1))
    std::sscanf(t.c_str() + at, "note: chat text rect: %d %d %d %d", &x, &y, &w, &h);
  ASSERT_GT(w, 20);
  ASSERT_GT(h, 20);
  uint32_t pw = 0, ph = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(testsupport::ReadPng(picture, &pw, &ph, &pixels));
  ASSERT_LT(uint32_t(y + h), ph);
  EXPECT_EQ(pixels[size_t(y + 3) * pw + size_t(x + w - 40)] & 0xFFFFFF, 0x403020u);
}

namespace {
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
// The last rectangle that a note of the transcript gives before the mark.
Rect RectBefore(const std::string& t, const std::string& note, const std::string& mark) {
  Rect r;
  const size_t end = t.find(mark);
  for (size_t at = t.find(note); at != std::string::npos && at < end; at = t.find(note, at + 1))
    std::sscanf(t.c_str() + at + note.size(), "%d %d %d %d", &r.x, &r.y, &r.w, &r.h);
  return r;
}

// The pixel of the picture at the point; 0xRRGGBB.
uint32_t PixelAt(const std::string& picture, int x, int y) {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  if (!testsupport::ReadPng(picture, &w, &h, &pixels) || x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) return 0xDEAD;
  return pixels[size_t(y) * w + size_t(x)] & 0xFFFFFF;
}
}  // namespace

TEST_F(ClientRun, LobbyTabsWebPagesNewsAndGames) {
  std::string error;
  ASSERT_TRUE(server->startWeb(0, std::string(KORV_CHANNEL_DATA) + "/pages", &error)) << error;
  const std::string web = "http://127.0.0.1:" + std::to_string(server->webPort());
  // No rankings page; the news on red 0x30, green 0x20, blue 0x10.
  Ini("lobby.ini", "Test Lobby",
      "lobbyDll=libTestLobby.so\nchatRoom=2\nhomeURL=" + web + "/home.html\nforumURL=" + web + "/forum.html\nnewsTextBG=102030\n");
  Ini("home.ini", "Home", "chatRoom=1\n");
  const std::string out = testsupport::TestOutputDir("channel");
  for (const char* name : {"home-tab.png", "news-tab.png", "games-tab.png"}) fs::remove(out + "/" + name);
  run.transcript = out + "/games-tab.txt";
  // The tabs Home, News, Games and Forum; an update keeps the current tab, Home at first. The script
  // clicks into the band at x 20 (Home), 80 (News) and 150 (Games) and checks that it hit them.
  // Create updates the document (the test plug-in does so, as the game's enters its room): Games
  // stays current, its commands enabled and its rows under the mouse.
  const std::string script = std::string(kLogin) +
                             "wait-line game list: 2 rows\n"
                             "wait-line admin menu: added\n"
                             "click 1032 80 15\n"
                             "wait-line (current News)\n"
                             "shot-when 1032 -30 -30 302010 " + out + "/news-tab.png\n"
                             "click 1032 20 15\n"
                             "wait-line (current Home)\n"
                             "shot-when 1032 -30 -30 204080 " + out + "/home-tab.png\n"
                             "click 1032 150 15\n"
                             "wait-line (current Games)\n"
                             "list 1033\n"
                             "command 32780\n"  // Join without a row: disabled
                             "select 1033 1\n"  // the far game: the plug-in does not join it
                             "command 32780\n"
                             "select 1033 0\n"
                             "command 32780\n"
                             "command 32781\n"
                             "command 32779\n"  // Refresh Games: a second ping pass
                             "wait-line game list: 2 rows\n"
                             "move 1033 100 40\n"  // over the first row: its tip after half a second
                             "wait-line data tip: Loopback Skirmish\n"
                             "wait-line data tip: drawn\n"
                             "shot " + out + "/games-tab.png\n"
                             "command 63000\n"  // to a channel without plug-in: no meta login, no "&Admin"
                             "wait-line admin menu: removed\n"
                             "quit\n";
  ASSERT_EQ(Run(script, {"lobby.ini"}), 0) << Output() << Transcript();
  const std::string t = Transcript();
  for (const char* line : {"list 1033: 2 rows\n", "list 1033[0]: Loopback Skirmish | 127.0.0.1 : 3000 | ",
                           "list 1033[1]: Far Away Isles | far-away.invalid : 3000 | ? | 1 / 2\n", "command 32780: disabled\n",
                           "tabs: Home 0-"})
    EXPECT_NE(t.find(line), std::string::npos) << line << " in:\n" << t;
  EXPECT_EQ(Count(t, "command 32780: disabled\n"), 2u) << t;
  EXPECT_EQ(t.find("command 32779: disabled"), std::string::npos) << t;
  EXPECT_EQ(t.find("(current Forum)"), std::string::npos) << t;
  // The current tab after the updates of the login, and after the one of Create.
  auto currentBefore = [&](const std::string& mark) {
    const size_t end = t.find(mark), at = t.rfind("(current ", end);
    return end == std::string::npos || at == std::string::npos ? std::string() : t.substr(at, t.find(')', at) - at + 1);
  };
  EXPECT_EQ(currentBefore("note: admin menu: added"), "(current Home)") << t;
  EXPECT_EQ(currentBefore("shot: " + out + "/games-tab.png"), "(current Games)") << t;
  EXPECT_EQ(Count(t, "note: admin menu: added"), 1u) << t;
  // Only the loopback game is pinged, from 0 in each pass.
  EXPECT_GE(Count(t, "note: ping sent: 0\n"), 2u) << t;
  EXPECT_EQ(Count(t, "note: ping sent: 0\n"), Count(t, "note: ping sent:")) << t;
  const size_t row = t.find("list 1033[0]: Loopback Skirmish");
  ASSERT_NE(row, std::string::npos);
  EXPECT_NE(t.substr(row, t.find('\n', row) - row).find(" ms | 1 / 4"), std::string::npos) << t;
  EXPECT_EQ(InFolder("TestLobby.log").find("join Far Away Isles"), std::string::npos);
  EXPECT_NE(InFolder("TestLobby.log").find("join Loopback Skirmish\ncreate game\n"), std::string::npos) << InFolder("TestLobby.log");

  // The home page was asked for with a user key (which the log leaves out) and the language.
  const std::string server = log();
  EXPECT_NE(server.find("web GET /home.html?id=*&language=0: 200\n"), std::string::npos) << server;

  // The pages' colours inside the tab window, right and low where no text is, where the tab window
  // lay when each picture was taken.
  for (const auto& [picture, colour] : {std::pair<std::string, uint32_t>{"home-tab.png", 0x204080u}, {"news-tab.png", 0x302010u}}) {
    SCOPED_TRACE(picture);
    const Rect r = RectBefore(t, "note: lobby rect: ", "shot: " + out + "/" + picture);
    ASSERT_GT(r.w, 100);
    ASSERT_GT(r.h, 100);
    EXPECT_EQ(PixelAt(out + "/" + picture, r.x + r.w - 30, r.y + r.h - 30), colour) << Output();
  }

  // The tip over the first row, in the system's tooltip colours: its inner edge in the background and
  // its text in the lower half, below the list's rows where the list shows none.
  int x = 0, y = 0, w = 0, h = 0;
  const size_t tip = t.find("note: data tip: Loopback Skirmish at ");
  ASSERT_NE(tip, std::string::npos) << t;
  unsigned fg = 0, bg = 0;
  ASSERT_EQ(std::sscanf(t.c_str() + tip, "note: data tip: Loopback Skirmish at %d %d %d %d (%x on %x)", &x, &y, &w, &h, &fg, &bg), 6)
      << t.substr(tip, 120);
  ASSERT_GT(h, 60);
  EXPECT_EQ(PixelAt(out + "/games-tab.png", x + w - 2, y + h - 2), bg);
  EXPECT_EQ(PixelAt(out + "/games-tab.png", x + 2, y + h / 2), bg);
  uint32_t pw = 0, ph = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(testsupport::ReadPng(out + "/games-tab.png", &pw, &ph, &pixels));
  size_t text = 0;
  for (int py = y + h / 2; py < y + h && uint32_t(py) < ph; ++py)
    for (int px = x; px < x + w && uint32_t(px) < pw; ++px) text += (pixels[size_t(py) * pw + size_t(px)] & 0xFFFFFF) == fg;
  EXPECT_GT(text, 50u) << "no tip text in games-tab.png";
}

TEST_F(ClientRun, TheWatchOffersToReconnectAfterTheServerWentAway) {
  Ini("lobby.ini", "Test Lobby", "lobbyDll=libTestLobby.so\nchatRoom=2\n");
  const int chatPort = server->chatPort(), metaPort = server->metaPort();
  // The server goes and comes back on its ports; the client's connections are gone.
  auto restart = [&]() -> testing::AssertionResult {
    server->stop();
    std::string error;
    // The ports may stay taken for a moment after the listeners close.
    if (hwgctest::WaitUntil([&] { return server->start("127.0.0.1", chatPort, metaPort, &error); }, testsupport::kWaitMs, 100))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << error;
  };
  const char* const question = "box: Lost Connection! | Lost connection to the HWGC; do you want to reconnect?";

  // Yes: the chat connection, its login and the room, and the meta login come back, and with them the
  // game list.
  run.script = std::string(kLogin) + "wait-line channel open:\nwait-line game list: 2 rows\nanswer yes\n"
                                     "wait-new-line game list: 2 rows\nquit\n";
  run.args = {"lobby.ini"};
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(process, run.transcript, "note: game list: 2 rows", testsupport::kUiRunMs)) << Output();
  ASSERT_TRUE(restart());
  ASSERT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << Output() << Transcript();
  EXPECT_NE(Transcript().find(std::string(question) + " -> yes"), std::string::npos) << Transcript();
  std::string s = logAfter("alice");
  // Each run of the server numbers its connections from 1.
  EXPECT_EQ(Count(s, "chat 1 Login alice: ok"), 2u) << s;
  EXPECT_EQ(Count(s, "chat 1 JoinRoom 2: ok"), 2u) << s;
  EXPECT_EQ(Count(s, "meta 1 Login alice: ok"), 2u) << s;

  // No: the program ends before its script does.
  run.script = std::string(kLogin) + "wait-line channel open:\nanswer no\nsleep 60000\nquit 5\n";
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(process, run.transcript, "note: game list: 2 rows", testsupport::kUiRunMs)) << Output();
  ASSERT_TRUE(restart());
  EXPECT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << Output() << Transcript();
  EXPECT_NE(Transcript().find(std::string(question) + " -> no"), std::string::npos) << Transcript();
  EXPECT_EQ(Transcript().find("script: quit"), std::string::npos) << Transcript();

  // With a plug-in, a lost meta connection alone asks as well.
  run.script = std::string(kLogin) + "wait-line channel open:\nanswer no\nsleep 60000\nquit 5\n";
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(process, run.transcript, "note: game list: 2 rows", testsupport::kUiRunMs)) << Output();
  server->stopMeta();
  EXPECT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << Output() << Transcript();
  EXPECT_NE(Transcript().find(std::string(question) + " -> no"), std::string::npos) << Transcript();
}

TEST_F(ClientRun, TheHomePageComesFromTheServerWithEitherEngine) {
  std::string error;
  ASSERT_TRUE(server->startWeb(0, std::string(KORV_CHANNEL_DATA) + "/pages", &error)) << error;
  const std::string web = "http://127.0.0.1:" + std::to_string(server->webPort());
  // The chat on red 0x40, green 0x30, blue 0x20.
  Ini("home.ini", "Home", "chatRoom=1\nchatTextBG=203040\nhomeURL=" + web + "/home.html\n");
  struct Engine {
    const char* name;
    const char* env;
  } engines[] = {{"webkit", nullptr}, {"html", "KORVANE_WEBVIEW=html"}};
#ifdef HWGCWEB_LIBRARY
  ASSERT_TRUE(folder.add(HWGCWEB_LIBRARY));
#else
  GTEST_SKIP() << "built without the web engine module";
#endif
  const std::string out = testsupport::TestOutputDir("channel");
  for (const Engine& e : engines) {
    SCOPED_TRACE(e.name);
    const std::string picture = out + "/home-page-" + e.name + ".png";
    fs::remove(picture);
    run.env.clear();
    if (e.env) run.env.push_back(e.env);
#if defined(__SANITIZE_ADDRESS__)
    // With the WebKit engine the leak check at this client's exit dies ("Tracer caught signal 11")
    // in the sanitizer runtime itself: it takes the 16 bytes before a dynamic TLS block of the
    // engine's threads that starts 16 bytes into a page for an old C library's header of the block's
    // bounds, where the address sanitizer keeps its own chunk header, and scans the nonsense range.
    // No code of ours can change that: the sanitizer build checks this one client for leaks with
    // the HTML engine only.
    if (!e.env) {
      const char* lsan = std::getenv("LSAN_OPTIONS");
      run.env.push_back(std::string("LSAN_OPTIONS=") + (lsan ? lsan : "") + ":detect_leaks=0");
    }
#endif
    const size_t before = Count(log(), "web GET /home.html?id=");
    // Without a meta login only "Home" shows; it is the current tab. The picture is taken once the
    // window's panes have their sizes (the chat shows below the lobby) and the page's background is
    // on the screen. In the HTML window the home page's link to the forum (blue) is followed once it
    // is drawn, then Back and Forward once the forum's background (0x206040) is on the screen: the
    // window fetches a page while the script's steps go on.
    const std::string links = e.env ? "wait-colour 0000ff 20\nclick 1034 25 97\nwait-pixel 1034 -30 -30 206040\ncommand 32774\n"
                                      "wait-new-line web page: " + web + "/home.html?id=\ncommand 32775\nwait-new-line web page: " +
                                          web + "/forum.html\n"
                                    : "";
    ASSERT_EQ(Run(std::string(kLogin) + "wait-line web page:\nwait-pixel 1030 -40 3 403020\nshot-when 1032 -30 -30 204080 " +
                  picture + "\ncommand 32774\n" + links + "quit\n"),
              0)
        << Output() << Transcript() << log();
    const std::string t = Transcript();
    EXPECT_NE(t.find("(current Home)"), std::string::npos) << t;
    EXPECT_NE(t.find("command 32774: disabled"), std::string::npos) << t;  // nothing to go back to
    // Once, and once more on Back in the HTML window, which fetches the page again.
    EXPECT_EQ(Count(log(), "web GET /home.html?id="), before + (e.env ? 2 : 1)) << log();
    const Rect r = RectBefore(t, "note: lobby rect: ", "shot: " + picture);
    ASSERT_GT(r.h, 100);
    EXPECT_EQ(PixelAt(picture, r.x + r.w - 30, r.y + r.h - 30), 0x204080u);
    if (e.env) {
      const size_t back = t.find("note: web page: " + web + "/home.html?id=", t.find("command 32774: disabled"));
      EXPECT_NE(back, std::string::npos) << t;
      EXPECT_NE(t.find("note: web page: " + web + "/forum.html", back), std::string::npos) << t;
    }
  }
  EXPECT_NE(log().find("&language=0: 200"), std::string::npos) << log();
}
