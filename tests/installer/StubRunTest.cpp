// stub itself with its windows, on a display of the test's own, driven by a script: the rights and
// web engine checks, the options, the copy with its progress dialog, the finish and what replaces
// the restart. Pictures go to build/test-output/installer/.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/image.h>

#include "InstallerFixture.h"
#include "core/RegistryKey.h"
#include "installer/Payload.h"
#include "installer/Strings.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/wxui/Wxui.h"
#include "support/OwnDisplay.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

using namespace insttest;
namespace fs = std::filesystem;

namespace skintest {
// Defined in SkinTest.cpp, which has to be linked into the same test program.
bool WxReady();
}

namespace stubtest {

// Longer than the 30000 that Run puts on the script's timeout line, so the script's own limit
// comes first.
constexpr int kRunMs = 90000;

std::string OutputDir() {
  const std::string dir = testsupport::TestOutputDir("installer");
  fs::create_directories(dir);
  return dir;
}

class StubRunTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    display_ = std::make_unique<testsupport::OwnDisplay>();  // after TMPDIR names this test's folder
    ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
    fs::create_directories(root_ + "/system");
    WriteText(root_ + "/system/libwebkit2gtk-4.0.so.37", "");  // only its presence counts
    // The started program keeps its registry and home below this folder, apart from the registry
    // folder the base fixture set for the test process. That is why dest_ is replaced as well.
    run_.work = root_ + "/work";
    dest_ = run_.work + "/home/Harwick/HWGC";  // the options' default
  }
  void TearDown() override {
    if (running_.pid > 0) {
      kill(running_.pid, SIGKILL);
      pproc::Wait(&running_, 5000);
    }
    // The display goes before the base TearDown, which deletes the root folder that holds the
    // display's temporary files.
    display_.reset();
    InstallerTest::TearDown();
  }
  // The real program with a payload of setup.inf and the files.
  std::string MakeStub(const std::string& inf, const std::vector<cabw::CabFile>& files,
                       cabw::Compression compression = cabw::Compression::Stored) {
    cabw::CabFolder first, rest;
    // As in MakeInstaller, setup.inf sits alone in the first folder, but here the real program
    // carries the payload.
    first.files.push_back(File("setup.inf", inf));
    rest.files = files;
    std::vector<uint8_t> cab;
    std::string error;
    EXPECT_TRUE(cabw::BuildCabinet({first, rest}, compression, &cab, &error)) << error;
    const std::string out = root_ + "/program/hwgc-setup";
    fs::create_directories(root_ + "/program");
    EXPECT_TRUE(installer::MakePayload(STUB, cab, out, &error)) << error;
    return out;
  }
  int Run(const std::string& stub, const std::string& script) {
    run_.program = stub;
    run_.script = "timeout 30000\n" + script;
    // The C locale makes the program use its English texts, which Shows compares with.
    run_.env = {"LANG=C", "LC_ALL=C"};
    // -100 marks a program that did not start and differs from the 0 and 1 the tests expect.
    if (!testsupport::StartUiRun(*display_, &run_, &process_)) return -100;
    return testsupport::WaitOrKill(&process_, kRunMs);
  }
  std::string Transcript() const { return testsupport::ReadTranscript(run_); }
  std::string Output() const { return testsupport::ReadOutput(run_); }
  // The message boxes of the run, by their text.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    std::istringstream in(Transcript());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("box: ", 0) == 0) boxes.push_back(line);
    return boxes;
  }
  bool Shows(int stringId) const {
    std::string text = installer::TextOf(stringId, installer::Language::English);
    // The transcript writes a line break as a backslash and an n, so the text is converted the
    // same way. Each replacement is two characters long and the search resumes behind it: a break
    // at index 1 is followed by a search from index 3.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, "\\n");
    // The marks on both sides make the whole text match, not a part of a longer one. The table's
    // text is used as it stands, so this suits messages without % arguments.
    return Transcript().find("| " + text + " ->") != std::string::npos;
  }
  void Keep(const std::string& picture) {
    const std::string from = run_.work + "/" + picture;
    // The assertion leaves Keep alone; the calling test goes on. The picture is copied out because
    // TearDown deletes the root.
    ASSERT_TRUE(fs::exists(from)) << picture << "\n" << Transcript();
    fs::copy_file(from, OutputDir() + "/" + picture, fs::copy_options::overwrite_existing);
  }

  std::unique_ptr<testsupport::OwnDisplay> display_;
  testsupport::UiRun run_;
  pproc::Process process_, running_;
};

// The tests share these sections even when they pack just some of the three files.
const char* const kInf = "[hwgchan]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nAppPath=1\n"
                         "[lib.so]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n"
                         "[readme.txt]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";

TEST_F(StubRunTest, EndsBeforeTheCopy) {
  const std::string stub = MakeStub(kInf, {File("lib.so", "library"), File("readme.txt", "text")});
  const struct {
    const char* name;
    bool registryBlocked, webEngine;
    std::string script;
    int status;
    std::vector<int> boxes;
    std::string dialog;  // the transcript's dialog line, "" for none
  } cases[] = {
      {"HKLM not writable", true, true, "", 1, {16}, ""},
      {"web engine missing", false, false, "shot browser.png\ncommand 8\n", 1, {}, "dialog: Harwick Game Channel -> 8"},
      {"options cancelled", false, true, "command 2\n", 0, {}, "dialog: Harwick Game Channel -> 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the registry and home of the one before.
    fs::remove_all(run_.work);
    // A folder in the place of the registry file keeps the program from writing it, whatever
    // rights the user running the test has.
    if (c.registryBlocked) fs::create_directories(run_.work + "/registry/HKLM.reg");
    if (c.webEngine)
      WriteText(root_ + "/system/libwebkit2gtk-4.0.so.37", "");
    else
      fs::remove(root_ + "/system/libwebkit2gtk-4.0.so.37");
    EXPECT_EQ(Run(stub, c.script), c.status) << Output();
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), c.boxes.size()) << Transcript();
    for (int id : c.boxes) EXPECT_TRUE(Shows(id)) << id << "\n" << Transcript();
    if (c.dialog.empty())
      EXPECT_EQ(Transcript().find("dialog: "), std::string::npos) << Transcript();
    else
      EXPECT_NE(Transcript().find(c.dialog), std::string::npos) << Transcript();
    // dest_ itself must be missing, so not even an empty folder may be left by a run that stops
    // early.
    EXPECT_FALSE(fs::exists(dest_)) << "nothing is installed";
    if (!c.webEngine) Keep("browser.png");
  }
}

TEST_F(StubRunTest, InstallsThenFindsEverythingCurrent) {
  const std::string stub =
      MakeStub(kInf, {FileFrom("hwgchan", INST_SLEEPER), File("lib.so", "library"), File("readme.txt", "text")});
  // Command 1033 opens the about box, whose text goes to the transcript and is checked below;
  // command 2 closes it and command 1 starts the installation.
  ASSERT_EQ(Run(stub, "shot options.png\ncommand 1033\nshot about.png\ntext 1034\ncommand 2\ncommand 1\n"), 0) << Output();
  EXPECT_TRUE(Shows(8)) << Transcript();
  EXPECT_EQ(ReadText(dest_ + "/lib.so"), "library");
  EXPECT_EQ(ReadText(dest_ + "/readme.txt"), "text");
  // The game's lobby hand-over finds the installed client through its own registry key class.
  preg::SetRegistryDir(run_.work + "/registry");
  RegistryKey key;
  char program[512] = {}, folder[512] = {};
  // Open returns 1 on success, not 0. The key was written by the other process into the run's own
  // registry folder.
  ASSERT_EQ(key.Open(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\HWGChan.exe"), 1);
  ASSERT_TRUE(key.ReadString("", program, sizeof program));
  ASSERT_TRUE(key.ReadString("Path", folder, sizeof folder));
  EXPECT_EQ(std::string(program), dest_ + "/hwgchan");
  EXPECT_EQ(std::string(folder), dest_);
  EXPECT_NE(Transcript().find("Version " KORV_CHANNEL_VERSION_DOTS), std::string::npos) << Transcript();
  Keep("options.png");
  Keep("about.png");
  // The picture: the body black, the Install button's face in the dark brush.
  if (skintest::WxReady()) {
    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(run_.work + "/options.png", wxBITMAP_TYPE_PNG));
    // The positions are given in dialog units, so the base size of the dialog's font is needed to
    // turn them into pixels.
    const wxui::DialogBase base = wxui::DialogBaseOf(wxFont(wxFontInfo(8).FaceName("MS Sans Serif")));
    const wxRect body = wxui::DialogRectToPixels(base, 30, 150, 1, 1);
    const wxRect install = wxui::DialogRectToPixels(base, 240, 179, 50, 12);
    // Checked before the pixels are read, since a point beyond the picture has no valid colour.
    ASSERT_LT(install.GetRight(), shot.GetWidth());
    EXPECT_EQ(wxColour(shot.GetRed(body.x, body.y), shot.GetGreen(body.x, body.y), shot.GetBlue(body.x, body.y)), *wxBLACK);
    // Three pixels in from the corner, past the bevel and onto the button's face.
    const int fx = install.x + 3, fy = install.y + 3;
    EXPECT_EQ(wxColour(shot.GetRed(fx, fy), shot.GetGreen(fx, fy), shot.GetBlue(fx, fy)), wxColour(0x00, 0x33, 0x99));
  }
  // Again: everything is current.
  ASSERT_EQ(Run(stub, "command 1\n"), 0) << Output();
  // String 6 instead of the 8 of the first run: with the same files in place, nothing was left to
  // install.
  EXPECT_TRUE(Shows(6)) << Transcript();
}

TEST_F(StubRunTest, DamagedPayloadWritesNothing) {
  std::string stub = MakeStub(kInf, {File("lib.so", "library")});
  // The cabinet's signature damaged: the trailer still points at it.
  std::vector<uint8_t> bytes = ReadBytes(stub);
  installer::PayloadRange range;
  ASSERT_TRUE(installer::FindPayload(stub, &range));
  // XOR with 0xFF changes the byte whatever its value was. The file's length stays the same, so
  // the payload is still found.
  bytes[range.cabinetBegin] ^= 0xFF;
  // The temporary stream closes at the end of the statement. That matters because Linux refuses to
  // execute a file that is still open for writing.
  std::ofstream(stub, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  chmod(stub.c_str(), 0755);
  EXPECT_EQ(Run(stub, "command 1\n"), 1) << Output();
  EXPECT_TRUE(Shows(2)) << Transcript();
  // One box in all: the error is not followed by a closing message.
  EXPECT_EQ(Boxes().size(), 1u) << Transcript();
  EXPECT_FALSE(fs::exists(dest_ + "/lib.so"));
}

TEST_F(StubRunTest, CancelInTheProgressDialog) {
  // A large file so that the copy is still going when the script presses Cancel.
  const std::string inf = "[@Common]\nTotalSize=268435456\n[big.bin]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";
  // 256u << 20 is 268435456 bytes, the TotalSize in the inf. Zeros pack very small, so the
  // installer file stays small while the copy still has the full size to write.
  const std::string stub = MakeStub(inf, {File("big.bin", std::string(256u << 20, '\0'))}, cabw::Compression::Mszip);
  WriteText(dest_ + "/big.bin", "the installed, older file");
  const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // older than the cabinet's file
  utimensat(AT_FDCWD, (dest_ + "/big.bin").c_str(), old, 0);
  // The wait-line step holds the script until the progress dialog is up, so command 2 reaches that
  // dialog and not an earlier one. The answer line then confirms the question, string 12.
  ASSERT_EQ(Run(stub, "command 1\nwait-line progress dialog shown\nshot progress.png\ncommand 2\nanswer yes\n"), 1)
      << Output() << Transcript();
  EXPECT_TRUE(Shows(12)) << Transcript();
  EXPECT_TRUE(Shows(29)) << Transcript();
  EXPECT_FALSE(Shows(7));
  // The old content survives and no partial file remains, so a cancelled copy must leave the
  // folder as it found it.
  EXPECT_EQ(ReadText(dest_ + "/big.bin"), "the installed, older file");
  EXPECT_TRUE(TempFilesBelow(dest_).empty());
  Keep("progress.png");
}

TEST_F(StubRunTest, NewerInstalledFileKeptOnNo) {
  const std::string stub = MakeStub(kInf, {File("lib.so", "library")});
  // Written just now, so its time is later than the 2001 date that File gives the cabinet's copy.
  // That difference brings up the question, which command 7 answers with No.
  WriteText(dest_ + "/lib.so", "newer");
  ASSERT_EQ(Run(stub, "command 1\nshot newer-file.png\ntext 1008\ncommand 7\n"), 0) << Output();
  EXPECT_NE(Transcript().find("text 1008: Overwrite existing, newer file?"), std::string::npos) << Transcript();
  EXPECT_NE(Transcript().find("dialog: Harwick Game Channel -> 7"), std::string::npos) << Transcript();
  // The declined file was the only one packed, so the run ends with the same message as when
  // everything is current.
  EXPECT_TRUE(Shows(6)) << Transcript();
  EXPECT_EQ(ReadText(dest_ + "/lib.so"), "newer");
  Keep("newer-file.png");
}

TEST_F(StubRunTest, ProgramInUseReplacedWithoutRestart) {
  const std::string target = dest_ + "/hwgchan";
  const std::string inf = "[hwgchan]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nAppPath=1\n";
  cabw::CabFile hw = FileFrom("hwgchan", INST_SLEEPER);
  // One extra byte makes the new program differ from the running one, so the comparison below
  // proves the replacement.
  hw.data.push_back('\n');
  const std::string stub = MakeStub(inf, {hw});
  WriteText(target, ReadText(INST_SLEEPER));
  chmod(target.c_str(), 0755);
  // 946684800 seconds is the start of 2000 in UTC, before the 2001 date of the packed file, so no
  // question about a newer file comes up.
  const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
  utimensat(AT_FDCWD, target.c_str(), old, 0);
  ASSERT_TRUE(pproc::Start(target, {}, dest_, &running_));
  // Replaced at once: no restart question, nothing left for the next login (the installer, which
  // users delete, would have to apply it).
  EXPECT_EQ(Run(stub, "command 1\n"), 0) << Output() << Transcript();
  EXPECT_TRUE(Shows(8)) << Transcript();
  EXPECT_FALSE(Shows(7)) << Transcript();
  EXPECT_EQ(ReadBytes(target), hw.data);
  EXPECT_FALSE(fs::exists(target + ".hw"));
  EXPECT_FALSE(fs::exists(run_.work + "/home/.config/autostart/korvane-stub-pending.desktop"));
  kill(running_.pid, SIGKILL);
  pproc::Wait(&running_, 5000);
  // The process has been waited for, so its pid may be given to another one. Clearing the record
  // keeps TearDown from sending a signal to it.
  running_ = pproc::Process();
}

}  // namespace stubtest
