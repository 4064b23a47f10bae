// The demo payload, made with mkcab and mkpayload from the demo setup.inf and the channel
// components of the build, installed by the core into a temporary root. The tree, the registry and
// the desktop entry go to build/test-output/installer/install-tree.txt for a person to read.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "InstallerFixture.h"
#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "platform/process/Process.h"
#include "platform/version/Version.h"
#include "support/TestSupport.h"

using namespace insttest;
namespace fs = std::filesystem;

namespace e2etest {

// Runs a tool and waits up to a minute. -1 stands for a program that could not be started;
// otherwise the result comes from Wait, and callers expect 0.
int RunTool(const std::string& program, const std::vector<std::string>& args) {
  pproc::Process p;
  if (!pproc::Start(program, args, "", &p)) return -1;
  return pproc::Wait(&p, 60000);
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again: X to XX in aXb gives aXXb and stops. from must not be empty, since an empty
  // string is found at every position.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

class EndToEndTest : public InstallerTest {};

TEST_F(EndToEndTest, InstallsTheDemoPayload) {
  // The channel's programs, libraries and inis as the build lays them out.
  struct Part {
    std::string name, path;
  };
  std::vector<Part> parts;
  for (const char* file : {"hwgchan", "libtessera.so", "libhwgc.so", "libwxui.so", "libHWGCG.so"})
    parts.push_back({file, std::string(KORV_CHANNEL_DIR) + "/" + file});
  for (const char* ini : {"home.ini", "LobbyKORVC.ini", "test.ini"})
    parts.push_back({ini, std::string(KORV_CHANNEL_DATA) + "/" + ini});
  // Checked before any tool runs, so that a missing build product is named here and not as a
  // failure of mkcab.
  for (const Part& p : parts) ASSERT_TRUE(Exists(p.path)) << p.path;
  uint64_t total = 0;
  for (const Part& p : parts) total += fs::file_size(p.path);

  std::string inf = Replace(ReadText(KORV_DEMO_SETUP_INF), "@VERSION@", KORV_CHANNEL_VERSION_COMMAS);
  // Replace changes nothing when its text is absent, so the demo setup.inf must contain
  // TotalSize=0 for the real sum to get in.
  inf = Replace(inf, "TotalSize=0", "TotalSize=" + std::to_string(total));
  WriteText(root_ + "/src/setup.inf", inf);
  // An old installation's leftovers, which the "Delete" section removes.
  WriteText(dest_ + "/hwgc_old.so", "old");
  fs::create_directories(dest_ + "/oldplugins");

  // setup.inf has the first cabinet folder to itself and the parts share the second. name=path
  // stores each part under its bare name, which the checks below look for in dest_.
  std::vector<std::string> args = {root_ + "/demo.cab", "--mszip", "--folder", root_ + "/src/setup.inf", "--folder"};
  for (const Part& p : parts) args.push_back(p.name + "=" + p.path);
  ASSERT_EQ(RunTool(MKCAB, args), 0);
  const std::string payload = root_ + "/hwgc-setup";
  ASSERT_EQ(RunTool(MKPAYLOAD, {STUB, root_ + "/demo.cab", payload}), 0);

  EXPECT_EQ(Install(payload), 8);
  EXPECT_EQ(ui_.MessageIds(), std::vector<int>{8});
  // The 8 above is the id of a string; this is the number of files, and setup.inf is not counted.
  EXPECT_EQ(installer::theInstaller().installedCount, int(parts.size()));
  for (const Part& p : parts) EXPECT_EQ(ReadBytes(dest_ + "/" + p.name), ReadBytes(p.path)) << p.name;
  EXPECT_FALSE(Exists(dest_ + "/hwgc_old.so"));
  EXPECT_FALSE(Exists(dest_ + "/oldplugins"));
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));  // the temporary setup.inf is gone

  // The listing for a person to read.
  std::string listing = "Installed tree of the demo payload (" + std::to_string(parts.size()) + " files)\n\n";
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root_ + "/dest")) files.push_back(e.path().string());
  for (const auto& e : fs::recursive_directory_iterator(root_ + "/xdg")) files.push_back(e.path().string());
  // Directory iterators promise no order; sorting keeps the listing the same from run to run.
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) {
    struct stat st;
    stat(f.c_str(), &st);
    // Each half of the version holds two 16-bit numbers: a high of 0x00010002 prints as 1.2.
    // Folders and files whose version cannot be read keep the dash.
    pver::FileVersion v;
    std::string version = "-";
    if (S_ISREG(st.st_mode) && pver::ReadFileVersion(f, &v))
      version = testsupport::Format("%u.%u.%u.%u", v.high >> 16, v.high & 0xFFFF, v.low >> 16, v.low & 0xFFFF);
    listing += testsupport::Format("%04o %10lld %-9s %s\n", unsigned(st.st_mode & 07777),
                                   S_ISDIR(st.st_mode) ? -1LL : (long long)st.st_size, version.c_str(),
                                   f.substr(root_.size()).c_str());
  }
  listing += "\n--- registry/HKLM.reg\n" + ReadText(root_ + "/registry/HKLM.reg");
  const std::string entryPath = root_ + "/xdg/data/applications/Harwick/Game Channel/Harwick Game Channel.desktop";
  listing += "\n--- " + entryPath.substr(root_.size()) + "\n" + ReadText(entryPath);
  // Replaced in the whole text and not just in the list of paths, because the registry and the
  // desktop entry hold absolute paths too. The checks below search for the placeholder.
  listing = Replace(listing, root_, "<root>");
  const std::string out = testsupport::TestOutputDir("installer") + "/install-tree.txt";
  // The unnamed stream is closed at the end of this statement, so the text is complete in the file
  // when ReadText opens it.
  std::ofstream(out) << listing;

  const std::string text = ReadText(out);
  EXPECT_NE(text.find("[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hwgchan.exe]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"\"=\"<root>/dest/hwgchan\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Path\"=\"<root>/dest\""), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=<root>/dest/hwgchan"), std::string::npos) << text;
}

}  // namespace e2etest
