// What follows a written file (times, attributes, registration, RunOnce, App Paths, desktop
// entries), the folder maker, the "Delete" section and the finish.
#include <sys/stat.h>

#include <filesystem>

#include "InstallerFixture.h"
#include "installer/FileDecisions.h"
#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "platform/registry/Registry.h"

using namespace insttest;
using preg::Root;

namespace aftertest {

// Each value under this key is named by a library's full path and holds the count of its users.
const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

class AfterStepsTest : public InstallerTest {};

TEST_F(AfterStepsTest, TimesAndAttributes) {
  // DOS times count seconds in steps of two; 6 is even and so comes back unchanged.
  const uint16_t date = cabw::MakeDosDate(2002, 2, 3), time = cabw::MakeDosTime(4, 5, 6);
  cabw::CabFolder folder;
  // 0x21 is read-only (0x01) with archive (0x20), and 0x06 below is hidden (0x02) with system
  // (0x04). Only read-only shows in the file's mode afterwards.
  folder.files.push_back(File("readonly.txt", "r", date, time, 0x21));
  folder.files.push_back(File("hidden.txt", "h", date, time, 0x06));
  folder.files.push_back(FileFrom("program", INST_SLEEPER, date, time));
  std::string inf;
  for (const char* n : {"readonly.txt", "hidden.txt", "program"})
    inf += std::string("[") + n + "]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";
  // Install gives the number of the closing message; 8 is the one for a finished installation
  // without a restart.
  EXPECT_EQ(Install(MakeInstaller(inf, {folder})), 8);
  time_t want;
  ASSERT_TRUE(installer::DosToTime(date, time, &want));
  struct stat st;
  ASSERT_EQ(stat((dest_ + "/readonly.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, want);
  // 0222 is the write bit of owner, group and others; read-only clears all three.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(stat((dest_ + "/hidden.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);  // hidden and system have no counterpart
  EXPECT_EQ(st.st_mode & S_IXUSR, 0u);
  ASSERT_EQ(stat((dest_ + "/program").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);  // an ELF program stays runnable
  EXPECT_EQ(installer::theInstaller().installedCount, 3);
}

TEST_F(AfterStepsTest, RegisterServer) {
  // An empty setup text is enough here: RegisterServer is called directly, with no files to
  // install.
  StartWithSetupInf("");
  const std::string ok = INST_REGISTER_OK;
  uint32_t v = 0;
  // Registering: the library's entry runs, the shared count becomes 1.
  EXPECT_EQ(installer::RegisterServer(ok, installer::kRegister), 0);
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, "Software\\Korvane\\RegisterTest", "Registered", &v));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, kSharedDlls, ok, &v));
  EXPECT_EQ(v, 1u);
  // An existing count stays.
  preg::SetDword(Root::LocalMachine, kSharedDlls, ok, 5);
  // Registering again does not add one: the count is still 5, not 6.
  EXPECT_EQ(installer::RegisterServer(ok, installer::kRegister), 0);
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, kSharedDlls, ok, &v));
  EXPECT_EQ(v, 5u);
  // Unregistering with no count writes 0xFFFFFFFF.
  preg::DeleteValue(Root::LocalMachine, kSharedDlls, ok);
  // Without kRegister the same call unregisters; the library's own entry then sets its Registered
  // value to 0.
  EXPECT_EQ(installer::RegisterServer(ok, 0), 0);
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, "Software\\Korvane\\RegisterTest", "Registered", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, kSharedDlls, ok, &v));
  // This is what 0 minus 1 gives in an unsigned 32-bit value.
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_FALSE(installer::theInstaller().errorFlag);
  // The two flags exclude each other, so the call is refused with an argument error.
  EXPECT_EQ(installer::RegisterServer(ok, installer::kRegister | installer::kUnregisterInvalid), installer::E_INVALIDARG);

  struct Case {
    const char* what;
    std::string path;
    int32_t result;
    const char* text;  // in string 14
  };
  // An error from the library's entry is returned as it is; the cast is needed because 0x80004005
  // has its top bit set and is negative as int32_t. A library that loads but lacks the entry gives
  // the same result as one that is missing, so only the message tells them apart.
  const Case cases[] = {
      {"entry fails", INST_REGISTER_FAIL, int32_t(0x80004005), "DllRegisterServer returned 0x80004005"},
      {"missing library", root_ + "/missing.so", installer::TYPE_E_CANTLOADLIBRARY, "No such file or directory"},
      {"no entry point", INST_LIB_PLAIN, installer::TYPE_E_CANTLOADLIBRARY, "DllRegisterServer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.messages.clear();
    // The flag and the messages outlive a case, so both are cleared before each call whose effect
    // is checked.
    installer::theInstaller().errorFlag = false;
    EXPECT_EQ(installer::RegisterServer(c.path, installer::kRegister), c.result);
    // Exactly one message per failure, whichever step failed.
    ASSERT_EQ(ui_.MessageIds(), std::vector<int>{14});
    EXPECT_NE(ui_.messages[0].text.find("While registering the file " + c.path), std::string::npos);
    EXPECT_NE(ui_.messages[0].text.find(c.text), std::string::npos) << ui_.messages[0].text;
    EXPECT_TRUE(installer::theInstaller().errorFlag);
    // Silent and without the error flag, as the "Delete" section calls it.
    ui_.messages.clear();
    installer::theInstaller().errorFlag = false;
    // Here 14 is a set of flags, not the string 14 checked above.
    installer::RegisterServer(c.path, 14);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_FALSE(installer::theInstaller().errorFlag);
  }
}

TEST_F(AfterStepsTest, RegistrationRunOnceAppPathsAndDesktopEntries) {
  // The path comes from Startmenu under [Settings], its backslash turned into a folder step;
  // Startmenu in a file's section gives the entry's name.
  const std::string menu = root_ + "/xdg/data/applications/Harwick/Game Channel";
  // An existing entry keeps its own command and settings.
  WriteText(menu + "/Old Name.desktop", "[Desktop Entry]\nType=Application\nName=Before\nExec=/custom/program --flag\n"
                                        "X-Extra=kept\n");
  // Each section named after a packed file asks for its own extra steps: App Paths and a menu
  // entry for hwgchan, RunOnce and a menu entry for updater, registration for the library, which
  // also goes to a folder with a blank in its name.
  const std::string inf =
      "[Settings]\nStartmenu=Harwick\\Game Channel\n"
      "[hwgchan]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nAppPath=1\nStartmenu=Harwick Game Channel\n"
      "[updater]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nRunOnce=1\nStartmenu=Old Name\n"
      "[libreg.so]\nDestFolder=%InstallDir%\\sub dir\\\nNoVersionCheck=1\nRegister=1\n";
  cabw::CabFolder folder;
  folder.files = {FileFrom("hwgchan", INST_SLEEPER), FileFrom("updater", INST_SLEEPER),
                  FileFrom("libreg.so", INST_REGISTER_OK)};
  EXPECT_EQ(Install(MakeInstaller(inf, {folder})), 8);

  std::string s;
  // The key ends in .exe although the installed file is plain hwgchan.
  const std::string app = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hwgchan.exe";
  EXPECT_TRUE(preg::GetString(Root::LocalMachine, app, "", &s));
  // The key's unnamed value holds the program's full path, the value Path only its folder.
  EXPECT_EQ(s, dest_ + "/hwgchan");
  EXPECT_TRUE(preg::GetString(Root::LocalMachine, app, "Path", &s));
  EXPECT_EQ(s, dest_);
  EXPECT_TRUE(preg::GetString(Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                              "HW System Updater", &s));
  EXPECT_EQ(s, dest_ + "/updater");
  uint32_t v = 0;
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, "Software\\Korvane\\RegisterTest", "Registered", &v));
  // The count is named by the path where the library ended up, with the setup text's backslashes
  // turned into slashes.
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, kSharedDlls, dest_ + "/sub dir/libreg.so", &v));
  EXPECT_EQ(v, 1u);

  const std::string fresh = ReadText(menu + "/Harwick Game Channel.desktop");
  // A new entry is compared whole, so a line added to what the installer writes has to be added
  // here too.
  EXPECT_EQ(fresh, "[Desktop Entry]\nType=Application\nName=Harwick Game Channel\nExec=" + dest_ + "/hwgchan\nPath=" +
                       dest_ + "\n");
  const std::string kept = ReadText(menu + "/Old Name.desktop");
  EXPECT_NE(kept.find("Exec=/custom/program --flag\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("X-Extra=kept\n"), std::string::npos) << kept;
  // Only the name is rewritten, from Before to Old Name; the command stays the user's and does not
  // become the updater's path.
  EXPECT_NE(kept.find("Name=Old Name\n"), std::string::npos) << kept;
}

TEST_F(AfterStepsTest, CreateFolderPath) {
  // The result is 1 when the folder exists afterwards, whether it was made now or before, and 0
  // otherwise. Parents that are missing are made on the way.
  EXPECT_EQ(installer::CreateFolderPath(root_ + "/one/two/three/"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/one/two/three"));
  EXPECT_EQ(installer::CreateFolderPath(root_ + "\\one\\two\\three\\"), 1);  // exists
  EXPECT_EQ(installer::CreateFolderPath(root_ + "/x"), 0);                   // no closing separator
  EXPECT_EQ(installer::CreateFolderPath(""), 0);
  WriteText(root_ + "/file", "f");
  // A plain file stands where a folder is needed, so nothing can be made below it.
  EXPECT_EQ(installer::CreateFolderPath(root_ + "/file/sub/"), 0);
}

TEST_F(AfterStepsTest, DeleteSection) {
  // Called again before the second part, because the first run deletes what this sets up.
  const auto prepare = [&] {
    WriteText(dest_ + "/old1.so", "1");
    WriteText(dest_ + "/old2.so", "2");
    std::filesystem::create_directories(dest_ + "/emptydir");
    WriteText(dest_ + "/fulldir/keep", "k");
  };
  prepare();
  // Folder1 is empty and Folder2 holds a file, so only the first may go. The section [unused]
  // belongs to the one packed file, which is not installed, so the run ends with message 6 for
  // nothing installed.
  const std::string folders = "Folder1=%InstallDir%\\emptydir\nFolder2=%InstallDir%\\fulldir\n[unused]\nDestFolder=\\\n";
  EXPECT_EQ(Install(MakeInstaller("[Delete]\nFile1=%InstallDir%\\old1.so\nFile2=%InstallDir%\\old2.so\n" + folders,
                                  {{{File("unused", "u")}}})),
            6);
  EXPECT_FALSE(Exists(dest_ + "/old1.so"));
  EXPECT_FALSE(Exists(dest_ + "/old2.so"));
  EXPECT_FALSE(Exists(dest_ + "/emptydir"));
  // A listed folder that still holds a file is left alone together with its content.
  EXPECT_TRUE(Exists(dest_ + "/fulldir/keep"));
  EXPECT_TRUE(ui_.messages.size() == 1 && ui_.messages[0].id == 6);  // unregistering is silent

  // A gap stops the list: File1 missing, File2 present deletes nothing.
  prepare();
  // Files and folders are numbered separately and each list is read from 1, so a missing File1 and
  // a missing Folder1 end their lists at once.
  Install(MakeInstaller("[Delete]\nFile2=%InstallDir%\\old2.so\nFolder2=%InstallDir%\\emptydir\n", {{{File("u", "u")}}}));
  EXPECT_TRUE(Exists(dest_ + "/old2.so"));
  EXPECT_TRUE(Exists(dest_ + "/emptydir"));

  // A library that is there is unregistered and deleted, a file there that cannot be unregistered
  // is named in the log and deleted; one that is not there (never on a fresh install) is passed
  // over without a word.
  std::filesystem::copy_file(INST_REGISTER_OK, dest_ + "/oldreg.so");
  preg::CreateKey(Root::LocalMachine, "Software\\Korvane\\RegisterTest");
  // Starting from 1 makes the 0 at the end proof that the library's unregister entry ran.
  preg::SetDword(Root::LocalMachine, "Software\\Korvane\\RegisterTest", "Registered", 1);
  WriteText(dest_ + "/notalib.so", "n");
  // The two installations above have filled both lists, and the checks below must see this run
  // alone.
  logs_.clear();
  ui_.messages.clear();
  // File1 is named in the list but absent from the disk. Unlike a missing number this does not
  // stop the list: File2 and File3 are still handled.
  EXPECT_EQ(Install(MakeInstaller("[Delete]\nFile1=%InstallDir%\\never.so\nFile2=%InstallDir%\\oldreg.so\n"
                                  "File3=%InstallDir%\\notalib.so\n[unused]\nDestFolder=\\\n",
                                  {{{File("unused", "u")}}})),
            6);
  std::string log;
  for (const std::string& line : logs_) log += line + "\n";
  EXPECT_EQ(log.find("never.so"), std::string::npos) << log;
  // A library that unregisters without an error leaves no line either; only the failure of
  // notalib.so is logged.
  EXPECT_EQ(log.find("unregistering " + dest_ + "/oldreg.so"), std::string::npos) << log;
  EXPECT_NE(log.find("Installer: unregistering " + dest_ + "/notalib.so: "), std::string::npos) << log;
  uint32_t registered = 1;
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, "Software\\Korvane\\RegisterTest", "Registered", &registered));
  EXPECT_EQ(registered, 0u);
  EXPECT_FALSE(Exists(dest_ + "/oldreg.so"));
  EXPECT_FALSE(Exists(dest_ + "/notalib.so"));
  EXPECT_EQ(ui_.MessageIds(), std::vector<int>{6});
  // A file that cannot be unregistered does not count as an error of the installation, so the
  // closing message is still 6.
  EXPECT_FALSE(installer::theInstaller().errorFlag);
}

TEST_F(AfterStepsTest, FinishRemovesTheOldInstallation) {
  StartWithSetupInf("");
  // The old libraries are looked for in the Harwick folder below this one.
  const std::string sys = installer::theInstaller().systemDir;
  const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harwick System DLLs";
  preg::CreateKey(Root::LocalMachine, "Software\\Harwick Inc.\\Harwick System DLLs\\1.00.000");
  preg::CreateKey(Root::LocalMachine, kUninstall);
  preg::SetString(Root::LocalMachine, kUninstall, "DisplayName", "Harwick System DLLs");
  preg::SetString(Root::LocalMachine, kUninstall, "UninstallString", "uninstall.exe");
  preg::CreateKey(Root::LocalMachine, kSharedDlls);
  // The count is filed under the short 8.3 form of the file name. The file itself does not exist
  // yet, so the value has to be found by that name.
  preg::SetDword(Root::LocalMachine, kSharedDlls, sys + "/Harwick/hw_net~1.dll", 1);
  preg::SetDword(Root::LocalMachine, kSharedDlls, "other", 1);
  // With -1 the finish shows no message and returns 0, yet the old installation's keys are still
  // removed.
  installer::theInstaller().installedCount = -1;
  EXPECT_EQ(installer::FinishInstall(), 0);
  // The whole vendor key goes, not just the version key created above.
  EXPECT_FALSE(preg::KeyExists(Root::LocalMachine, "Software\\Harwick Inc."));
  EXPECT_FALSE(preg::KeyExists(Root::LocalMachine, kUninstall));
  uint32_t v;
  EXPECT_FALSE(preg::GetDword(Root::LocalMachine, kSharedDlls, sys + "/Harwick/hw_net~1.dll", &v));
  // Values of other programs under the shared key must survive.
  EXPECT_TRUE(preg::GetDword(Root::LocalMachine, kSharedDlls, "other", &v));
  EXPECT_TRUE(ui_.messages.empty());

  // With the file present, its own path names the value.
  StartWithSetupInf("");
  // Now the file is there under its long name, so the value to remove is the one with the long
  // name.
  WriteText(sys + "/Harwick/hw_network.dll", "old");
  preg::SetDword(Root::LocalMachine, kSharedDlls, sys + "/Harwick/hw_network.dll", 1);
  installer::FinishInstall();
  EXPECT_FALSE(preg::GetDword(Root::LocalMachine, kSharedDlls, sys + "/Harwick/hw_network.dll", &v));
}

TEST_F(AfterStepsTest, FinalMessage) {
  struct Case {
    const char* what;
    bool cancel, error, fdiError, reboot;
    int installed;
    int answer;  // to string 7
    int id;
    bool rebootAfter;
  };
  // The rows show which state wins: cancel over all the others, then either error flag, then a
  // restart, then the count. In the first row all flags are set and the result is still 29.
  // rebootNeeded stays set only when the restart is answered with Yes; a cancel or an error clears
  // it.
  const Case cases[] = {
      {"cancel", true, true, true, true, 3, 0, 29, false},
      {"error", false, true, false, true, 3, 0, 2, false},
      {"library error", false, false, true, false, 3, 0, 2, false},
      {"nothing installed", false, false, false, false, 0, 0, 6, false},
      {"restart, Yes", false, false, false, true, 2, installer::IDYES, 7, true},
      {"restart, No", false, false, false, true, 2, installer::IDNO, 7, false},
      {"installed", false, false, false, false, 2, 0, 8, false},
      {"ended before the copy", false, false, false, false, -1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new script for each row, so that no messages or unused answers carry over; the answer must
    // be queued before the finish asks.
    ui_ = installer::ScriptedUi();
    if (c.answer) ui_.messageAnswers.push_back(c.answer);
    StartWithSetupInf("");
    installer::InstallerState& s = installer::theInstaller();
    // The state is set after the start and directly before the finish, which decides from these
    // five values.
    s.cancelFlag = c.cancel;
    s.errorFlag = c.error;
    s.fdiError = c.fdiError;
    s.rebootNeeded = c.reboot;
    s.installedCount = c.installed;
    EXPECT_EQ(installer::FinishInstall(), c.id);
    // An id of 0 means that no message was shown at all.
    EXPECT_EQ(ui_.MessageIds(), c.id ? std::vector<int>{c.id} : std::vector<int>{});
    EXPECT_EQ(s.rebootNeeded, c.rebootAfter);
  }
}

TEST_F(AfterStepsTest, CompareFileVersion) {
  // The result is 1 when the file is newer than the version given, 0 when equal and -1 when older.
  // The library's version is 0x10000 and 2, so it is newer than 0x10000 and 1.
  EXPECT_EQ(installer::CompareFileVersion(INST_LIB_V2, 0x10000, 1), 1);
  EXPECT_EQ(installer::CompareFileVersion(INST_LIB_V2, 0x10000, 2), 0);
  EXPECT_EQ(installer::CompareFileVersion(INST_LIB_V2, 0x10000, 3), -1);
  // The first number decides before the second: 0x10000 is below 0x10001, so the library is older
  // although its 2 is above 0.
  EXPECT_EQ(installer::CompareFileVersion(INST_LIB_V2, 0x10001, 0), -1);
  // A file without a version counts as older even than 0 and 0, and so does a file that does not
  // exist.
  EXPECT_EQ(installer::CompareFileVersion(INST_LIB_PLAIN, 0, 0), -1);  // no version information
  EXPECT_EQ(installer::CompareFileVersion(root_ + "/missing", 0, 0), -1);
  EXPECT_EQ(installer::CompareFileVersion(STUB, 0x10000, 3), 0);  // the build's stamp
}

}  // namespace aftertest
