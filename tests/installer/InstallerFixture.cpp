/*
 * Gives an installer test a throwaway root under /tmp and points the environment, the registry
 * folder and the installer's global state at it. SetUp builds that world and sends both log sinks
 * into the test's own list; TearDown takes it apart again, so a fixture that overrides either one
 * has to call the base version too. MakeInstaller packs setup.inf and the given folders into a
 * cabinet and joins it to a small program file, and Install runs the result against the scripted
 * answers.
 */
#include "InstallerFixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "installer/Payload.h"
#include "installer/SetupVariables.h"
#include "installer/Strings.h"
#include "platform/cab/Cabinet.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

namespace insttest {

namespace {
// The log sinks are plain functions without a context argument, so Capture reaches the running
// test's list through this pointer. It is set in SetUp and null again after TearDown.
std::vector<std::string>* gLogs = nullptr;
void Capture(const char* line) {
  if (gLogs) gLogs->push_back(line);
}
}  // namespace

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty result, so callers cannot tell a missing file from
  // an empty one.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) { return fs::exists(path); }

cabw::CabFile File(const std::string& name, const std::string& data, uint16_t date, uint16_t time,
                   uint16_t attributes) {
  cabw::CabFile f;
  f.name = name;
  f.data.assign(data.begin(), data.end());
  f.dosDate = date;
  f.dosTime = time;
  f.attributes = attributes;
  return f;
}

cabw::CabFile FileFrom(const std::string& name, const std::string& path, uint16_t date, uint16_t time) {
  cabw::CabFile f;
  f.name = name;
  f.data = ReadBytes(path);
  f.dosDate = date;
  f.dosTime = time;
  return f;
}

std::vector<std::string> TempFilesBelow(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".hwpart-") != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

void InstallerTest::SetUp() {
  char tmpl[] = "/tmp/korv-inst-XXXXXX";
  // mkdtemp writes the chosen name over the X's, which is why tmpl is a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  dest_ = root_ + "/dest";
  fs::create_directories(root_ + "/tmp");
  setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "/xdg/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/xdg/config").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", (root_ + "/xdg/Desktop").c_str(), 1);
  setenv("KORVANE_SYSTEM_DIR", (root_ + "/system").c_str(), 1);
  setenv("KORVANE_WINDOWS_DIR", (root_ + "/windows").c_str(), 1);
  preg::SetRegistryDir(root_ + "/registry");
  setenv("KORVANE_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);  // for the libraries the tests load
  installer::SetLanguage(installer::Language::English);
  gLogs = &logs_;
  installer::SetLogSink(&Capture);
  pcab::SetLogSink(&Capture);
  installer::ResetInstaller();
  installer::theInstaller().ui = &ui_;
}

void InstallerTest::TearDown() {
  installer::FinishInstall();  // once per run: frees what a test left
  // ui_ is a member of the fixture and dies with it, so the global state must not keep pointing at
  // it.
  installer::theInstaller().ui = nullptr;
  installer::ResetInstaller();
  installer::SetLogSink(nullptr);
  pcab::SetLogSink(nullptr);
  gLogs = nullptr;
  preg::SetRegistryDir("");
  std::error_code ec;
  // Restores the owner's rights on the root folder itself, since a folder without them cannot be
  // emptied. Errors land in ec, so cleaning up cannot throw.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

std::string InstallerTest::MakeInstaller(const std::string& setupInf, const std::vector<cabw::CabFolder>& folders,
                                         cabw::Compression compression) {
  std::vector<cabw::CabFolder> all;
  cabw::CabFolder first;
  first.files.push_back(File("setup.inf", setupInf));
  all.push_back(first);
  all.insert(all.end(), folders.begin(), folders.end());
  std::vector<uint8_t> cab;
  std::string error;
  EXPECT_TRUE(cabw::BuildCabinet(all, compression, &cab, &error)) << error;
  const std::string program = root_ + "/program";
  // The literal is split because E is a hex digit: unsplit, the escape would read as \x7fE.
  WriteText(program, "\x7f" "ELF stand-in of the installer program");
  const std::string out = root_ + "/installer";
  EXPECT_TRUE(installer::MakePayload(program, cab, out, &error)) << error;
  return out;
}

int InstallerTest::Install(const std::string& installerPath, const std::string& dest) {
  // Puts the fixture's own answers back; a test with another UI calls InstallWithoutWindows
  // itself.
  installer::theInstaller().ui = &ui_;
  return installer::InstallWithoutWindows(installerPath, dest.empty() ? dest_ : dest);
}

void InstallerTest::StartWithSetupInf(const std::string& setupInf) {
  WriteText(root_ + "/program", "program");
  installer::StartInstaller(root_ + "/program");
  // Filled in after StartInstaller, so these values stand whatever the start sets.
  installer::theInstaller().ui = &ui_;
  installer::theInstaller().destFolder = dest_;
  const std::string inf = root_ + "/setup.inf";
  WriteText(inf, setupInf);
  installer::theInstaller().setupInfPath = inf;
}

}  // namespace insttest
