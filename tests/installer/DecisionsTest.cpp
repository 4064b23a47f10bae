// setup.inf's per-file decisions against files installed before: versions, dates, the newer-file
// question, the plug-in options and refused names.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "InstallerFixture.h"
#include "installer/FileDecisions.h"
#include "installer/InstallerState.h"
#include "platform/registry/Registry.h"

using namespace insttest;

namespace dectest {

// The date and time given to the offered files and the base from which Installed counts its
// offset. Both sides must use the same pair, or offset 0 would no longer mean equal dates.
const uint16_t kDate = cabw::MakeDosDate(2001, 5, 17);
const uint16_t kTime = cabw::MakeDosTime(12, 30, 0);

class DecisionsTest : public InstallerTest {
 protected:
  // An installed file with the cabinet's time shifted by `offset` seconds.
  void Installed(const std::string& name, const std::vector<uint8_t>& bytes, long offset) {
    const std::string path = dest_ + "/" + name;
    // Written first and dated after, because writing sets the file's time to now.
    WriteText(path, std::string(bytes.begin(), bytes.end()));
    time_t t;
    // The installer's own conversion supplies the base, so an offset of -3600 puts the installed
    // file exactly one hour before the cabinet's time, at 11:30.
    ASSERT_TRUE(installer::DosToTime(kDate, kTime, &t));
    const struct timespec times[2] = {{t + offset, 0}, {t + offset, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::vector<uint8_t> Lib(const char* path) { return ReadBytes(path); }
  std::string Content(const std::string& name) { return ReadText(dest_ + "/" + name); }
};

// Versions and dates: which cases copy and which ask.
TEST_F(DecisionsTest, VersionsAndDates) {
  const std::vector<uint8_t> v1 = Lib(INST_LIB_V1), v2 = Lib(INST_LIB_V2);
  struct Case {
    const char* what;
    std::vector<uint8_t> installed;
    long offset;          // installed time - cabinet time
    const char* keys;     // the file's section beyond DestFolder
    std::vector<uint8_t> offered;
    bool copied;
    size_t questions;
  };
  const std::vector<uint8_t> text = {'n', 'e', 'w'};
  const Case cases[] = {
      {"installed 1.0.0.2, offered 1.0.0.1", v2, -3600, "Version=1,0,0,1\n", v1, false, 0},
      {"equal versions, equal dates", v1, 0, "Version=1,0,0,1\n", v1, false, 0},
      {"equal versions, installed older", v1, -3600, "Version=1,0,0,1\n", v1, true, 0},
      {"equal versions, installed newer: asked (No)", v1, 3600, "Version=1,0,0,1\n", v1, false, 1},
      {"offered version higher, installed newer", v1, 3600, "Version=1,0,0,2\n", v2, true, 0},
      {"no Version, no NoVersionCheck over a versioned file", v1, -3600, "", text, false, 0},
      {"NoVersionCheck over a versioned file, installed older", v2, -3600, "NoVersionCheck=1\n", text, true, 0},
      {"unversioned installed file, older", text, -3600, "Version=1,0,0,1\n", v1, true, 0},
      {"unversioned installed file, equal date", text, 0, "Version=1,0,0,1\n", v1, false, 0},
      {"unversioned installed file, newer: asked (No)", text, 3600, "Version=1,0,0,1\n", v1, false, 1},
      {"nothing installed", {}, 0, "Version=1,0,0,1\n", v1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dest_);
    // No answer is scripted for the question; the rows marked as asked expect it to end as No.
    ui_.newerQuestions.clear();
    if (!c.installed.empty()) Installed("libx.so", c.installed, c.offset);
    const std::string path = MakeInstaller(std::string("[libx.so]\nDestFolder=%InstallDir%\\\n") + c.keys,
                                           {{{[&] {
                                             cabw::CabFile f;
                                             f.name = "libx.so";
                                             f.data = c.offered;
                                             f.dosDate = kDate;
                                             f.dosTime = kTime;
                                             return f;
                                           }()}}});
    const int id = Install(path);
    // The id tells more than the content here: where v1 is offered over v1 the bytes match either
    // way, and only 8 or 6 shows whether a copy took place.
    EXPECT_EQ(id, c.copied ? 8 : 6);
    const std::string now = Content("libx.so");
    EXPECT_EQ(now, std::string(c.copied ? c.offered.begin() : c.installed.begin(),
                               c.copied ? c.offered.end() : c.installed.end()));
    EXPECT_EQ(ui_.newerQuestions.size(), c.questions);
  }
}

// Not copied over a newer version, but its App Paths key and desktop entry are written again for
// the installed file.
TEST_F(DecisionsTest, NewerInstalledVersionKeepsItsRegistration) {
  // Dated an hour older than the offered file, so it is the version alone that keeps it.
  Installed("hwgchan", Lib(INST_LIB_V2), -3600);
  const std::string path =
      MakeInstaller("[Settings]\nStartmenu=Harwick\\Game Channel\n[hwgchan]\nDestFolder=%InstallDir%\\\n"
                    "Version=1,0,0,1\nAppPath=1\nStartmenu=Harwick Game Channel\n",
                    {{{FileFrom("hwgchan", INST_LIB_V1, kDate, kTime)}}});
  EXPECT_EQ(Install(path), 6);
  EXPECT_EQ(ReadBytes(dest_ + "/hwgchan"), Lib(INST_LIB_V2));
  std::string program, folder;
  // The key carries .exe although the installed file is plain hwgchan; the value with the empty
  // name is the key's default value and holds the program's path.
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\HWGChan.exe";
  ASSERT_TRUE(preg::GetString(preg::Root::LocalMachine, key, "", &program));
  ASSERT_TRUE(preg::GetString(preg::Root::LocalMachine, key, "Path", &folder));
  EXPECT_EQ(program, dest_ + "/hwgchan");
  EXPECT_EQ(folder, dest_);
  const std::string entry =
      ReadText(root_ + "/xdg/data/applications/Harwick/Game Channel/Harwick Game Channel.desktop");
  EXPECT_NE(entry.find("Exec=" + dest_ + "/hwgchan\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Name=Harwick Game Channel\n"), std::string::npos) << entry;
}

// The newer-file question over several newer-dated installed files.
TEST_F(DecisionsTest, NewerFileAnswers) {
  struct Case {
    const char* what;
    std::vector<int> answers;    // newer-file dialog
    std::vector<int> confirms;   // string 12 after Cancel
    std::vector<bool> copied;    // a, b, c
    size_t questions;
    int finalId;
  };
  using installer::IDCANCEL;
  using installer::IDNO;
  using installer::IDNOTOALL;
  using installer::IDYES;
  using installer::IDYESTOALL;
  // Answers are used up in order, one for each question. After a Cancel that string 12 does not
  // confirm, the same file is asked about again: in the last row a takes two questions, and Yes to
  // all then covers a, b and c. In row 3 No settles a, and No to all at b covers c too. One copied
  // file is enough for 8; a confirmed Cancel ends with 2.
  const Case cases[] = {
      {"Yes, No, Yes", {IDYES, IDNO, IDYES}, {}, {true, false, true}, 3, 8},
      {"Yes to all", {IDYESTOALL}, {}, {true, true, true}, 1, 8},
      {"No, then No to all", {IDNO, IDNOTOALL}, {}, {false, false, false}, 2, 6},
      {"Cancel confirmed", {IDCANCEL}, {installer::IDYES}, {false, false, false}, 1, 2},
      {"Cancel not confirmed, then Yes to all", {IDCANCEL, IDYESTOALL}, {installer::IDNO}, {true, true, true}, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dest_);
    ui_ = installer::ScriptedUi();
    ui_.newerAnswers.assign(c.answers.begin(), c.answers.end());
    ui_.messageAnswers.assign(c.confirms.begin(), c.confirms.end());
    std::string inf;
    cabw::CabFolder folder;
    for (const char* name : {"a", "b", "c"}) {
      // An hour newer than the offered file, and NoVersionCheck below leaves no version to decide,
      // so each of the three would be asked about.
      Installed(name, {'o', 'l', 'd'}, 3600);
      inf += std::string("[") + name + "]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";
      folder.files.push_back(File(name, "new", kDate, kTime));
    }
    EXPECT_EQ(Install(MakeInstaller(inf, {folder})), c.finalId);
    EXPECT_EQ(ui_.newerQuestions.size(), c.questions);
    int i = 0;
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(Content(name), c.copied[size_t(i++)] ? "new" : "old") << name;
  }
  // The question names the target and both files.
  ASSERT_FALSE(ui_.newerQuestions.empty());
  // ui_ still holds the last case, whose first question was about a. 'old' and 'new' are both
  // three bytes long, so the size text fits either file.
  EXPECT_NE(ui_.newerQuestions[0].find(dest_ + "/a"), std::string::npos);
  EXPECT_NE(ui_.newerQuestions[0].find("3 bytes, Date: "), std::string::npos);
}

TEST_F(DecisionsTest, OptionsEmptyFoldersAndRefusedNames) {
  // The Netscape option off skips the browser plug-in's files even when their folder expands.
  {
    // Both plug-in files have a valid folder and NoVersionCheck, so nothing but the option can
    // hold them back; kept shows that the copy goes on, and its copy gives the 8.
    const std::string inf =
        "[nphwgc.dll]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n[HWGC_Plugin.class]\nDestFolder=%InstallDir%\\\n"
        "NoVersionCheck=1\n[hwgc.ocx]\nDestFolder=%InstallDir%\\\n[kept]\nDestFolder=%InstallDir%\\\n";
    EXPECT_EQ(Install(MakeInstaller(inf, {{{File("nphwgc.dll", "x"), File("HWGC_Plugin.class", "x"),
                                             File("hwgc.ocx", "x"), File("kept", "x")}}})),
              8);
    EXPECT_FALSE(Exists(dest_ + "/nphwgc.dll"));
    EXPECT_FALSE(Exists(dest_ + "/HWGC_Plugin.class"));
    EXPECT_FALSE(Exists(dest_ + "/hwgc.ocx"));
    EXPECT_TRUE(Exists(dest_ + "/kept"));
  }
  // A folder variable that expands to nothing at its start skips the file silently.
  {
    // Without this the kept file of the block before would still be there and the check below
    // would prove nothing.
    std::filesystem::remove_all(dest_);
    ui_ = installer::ScriptedUi();
    const std::string inf = "[np]\nDestFolder=%NSPlugin%\\\n[kept]\nDestFolder=%InstallDir%\\\n";
    EXPECT_EQ(Install(MakeInstaller(inf, {{{File("np", "x"), File("kept", "x")}}})), 8);
    EXPECT_TRUE(Exists(dest_ + "/kept"));
  }
  // An empty DestFolder stops the whole copy with the error flag.
  {
    std::filesystem::remove_all(dest_);
    ui_ = installer::ScriptedUi();
    // No backslash follows the variable here, so the expanded DestFolder is empty, while the one
    // with NSPlugin above still leaves a backslash. That one skips a file; this one ends the copy,
    // with first already in place and last not reached.
    const std::string inf = "[first]\nDestFolder=%InstallDir%\\\n[none]\nDestFolder=%NoSuchVariable%\n"
                            "[last]\nDestFolder=%InstallDir%\\\n";
    EXPECT_EQ(Install(MakeInstaller(inf, {{{File("first", "x"), File("none", "x"), File("last", "x")}}})), 2);
    EXPECT_TRUE(Exists(dest_ + "/first"));
    EXPECT_FALSE(Exists(dest_ + "/last"));
  }
  // A cabinet name that would leave its folder is refused: the error flag, the file skipped.
  {
    std::filesystem::remove_all(dest_);
    ui_ = installer::ScriptedUi();
    // Joined without a check, ../evil would land in dest_ instead of dest_/sub, and sub\evil2 one
    // folder below its own, the backslash counting as a separator. The result is 2 although kept
    // is copied: the error flag outweighs a successful copy.
    const std::string inf = "[../evil]\nDestFolder=%InstallDir%\\sub\\\n[sub\\evil2]\nDestFolder=%InstallDir%\\\n"
                            "[kept]\nDestFolder=%InstallDir%\\\n";
    EXPECT_EQ(Install(MakeInstaller(inf, {{{File("../evil", "x"), File("sub\\evil2", "x"), File("kept", "x")}}})), 2);
    EXPECT_FALSE(Exists(dest_ + "/evil"));
    EXPECT_FALSE(Exists(root_ + "/evil"));
    EXPECT_FALSE(Exists(dest_ + "/sub/evil2"));
    EXPECT_TRUE(Exists(dest_ + "/kept"));
  }
}

// A target that cannot be created, even as ".hw": string 9 (line 1901); No stops the copy, Yes
// skips the file. A DestFolder longer than its buffer counts as empty.
TEST_F(DecisionsTest, TargetThatCannotBeCreated) {
  // A path through a regular file cannot be created by any user, so the failure does not depend on
  // permissions.
  WriteText(dest_ + "/blocker", "a file where a folder should be");
  const std::string inf = "[x]\nDestFolder=%InstallDir%\\blocker\\\nNoVersionCheck=1\n"
                          "[y]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";
  for (int answer : {installer::IDNO, installer::IDYES}) {
    SCOPED_TRACE(answer == installer::IDNO ? "No" : "Yes");
    ui_ = installer::ScriptedUi();
    ui_.messageAnswers.push_back(answer);
    std::filesystem::remove(dest_ + "/y");
    // The error flag stays set after Yes as well, so both answers end in string 2.
    EXPECT_EQ(Install(MakeInstaller(inf, {{{File("x", "x"), File("y", "y")}}})), 2);
    ASSERT_EQ(ui_.MessageIds(), (std::vector<int>{9, 2}));
    EXPECT_NE(ui_.messages[0].text.find("An unexpected error occured in line 1901.\n" + dest_ + "/blocker/x"),
              std::string::npos)
        << ui_.messages[0].text;
    EXPECT_EQ(Exists(dest_ + "/y"), answer == installer::IDYES);
  }
  ui_ = installer::ScriptedUi();
  // dest_ and 300 letters go past the buffer. The whole folder counts as empty, not cut to fit, so
  // the copy ends in 2 and no shortened folder appears.
  const std::string longFolder = "[z]\nDestFolder=%InstallDir%\\" + std::string(300, 'd') + "\\\n";
  EXPECT_EQ(Install(MakeInstaller(longFolder, {{{File("z", "z")}}})), 2);
  EXPECT_FALSE(std::filesystem::exists(dest_ + "/" + std::string(300, 'd').substr(0, 240)));
}

// A FIFO or a folder at a target path: string 9 (line 1901) before anything opens it, as for a
// target that cannot be created. A FIFO opened for reading or writing would wait for its other end:
// the guard opens that end after a minute, so that a stalled install fails instead of hanging.
TEST_F(DecisionsTest, TargetThatIsNoFile) {
  const std::string inf = "[x]\nDestFolder=%InstallDir%\\\nVersion=1,0,0,1\n"
                          "[y]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    int answer;
  } cases[] = {
      {"FIFO, No", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, installer::IDNO},
      {"FIFO, Yes", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, installer::IDYES},
      {"folder, Yes", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, installer::IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dest_);
    std::filesystem::create_directories(dest_);
    const std::string target = dest_ + "/x";
    ASSERT_TRUE(c.make(target));
    ui_ = installer::ScriptedUi();
    ui_.messageAnswers.push_back(c.answer);
    std::atomic<bool> done{false}, stalled{false};
    std::thread guard([&] {
      // 600 waits of 100 ms make the minute; looking at done in each lets a normal run end the
      // guard within about 100 ms.
      for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (done) return;
      stalled = true;
      // On Linux a FIFO opened for both reading and writing does not wait and acts as both ends,
      // which releases a blocked open. It is held for a second so the released side can finish. A
      // folder cannot be opened for writing, so fd may be -1.
      const int fd = open(target.c_str(), O_RDWR | O_NONBLOCK);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (fd >= 0) close(fd);
    });
    const int id = Install(MakeInstaller(inf, {{{File("x", "new"), File("y", "y")}}}));
    // done must be set before join, or the join would last the whole minute. The join must come
    // before the ASSERT lines: a failed one returns from the test, and destroying a thread not yet
    // joined ends the process.
    done = true;
    guard.join();
    EXPECT_FALSE(stalled) << "the install waited on the FIFO";
    EXPECT_EQ(id, 2);
    ASSERT_EQ(ui_.MessageIds(), (std::vector<int>{9, 2}));
    EXPECT_NE(ui_.messages[0].text.find("in line 1901.\n" + target), std::string::npos) << ui_.messages[0].text;
    struct stat st;
    // lstat looks at the entry itself: the FIFO or folder must still be there and not have been
    // replaced by a regular file.
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_EQ(Exists(dest_ + "/y"), c.answer == installer::IDYES);
  }
}

}  // namespace dectest
