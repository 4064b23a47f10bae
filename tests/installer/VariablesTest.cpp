// The setup variables: expansion rules, the Linux counterparts of the folders, the kept buffer rule
// and the Netscape folder lookup.
#include <filesystem>

#include "InstallerFixture.h"
#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "installer/SetupVariables.h"
#include "installer/Strings.h"
#include "platform/registry/Registry.h"

using namespace insttest;
using installer::CopyExpanded;
using installer::ExpandVariables;

namespace vartest {

class VariablesTest : public InstallerTest {
 protected:
  std::string Expand(const std::string& text) {
    ExpandVariables(text.c_str());
    return installer::ExpandedText();
  }
};

TEST_F(VariablesTest, ExpansionRules) {
  StartWithSetupInf("");
  installer::theInstaller().destFolder = "/opt/hw";
  struct Case {
    const char* text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"100%%", "100%"},
      {"%%InstallDir%%", "%InstallDir%"},
      {"a%NoSuchName%b", "ab"},
      {"%InstallDir%\\hwgchan", "/opt/hw\\hwgchan"},
      {"%INSTALLDIR%|%installdir%|%InStAlLdIr%", "/opt/hw|/opt/hw|/opt/hw"},
      {"x\\%InstallDir", "x\\/opt/hw"},  // unterminated: the name runs to the end
      {"%SystemDir%\\lib.so", root_ + "/system\\lib.so"},
      {"%WindowsDir%", root_ + "/windows"},
      {"%IEPlugin%%OperaPlugin%.", "."},
      {"%Desktop%", root_ + "/xdg/Desktop"},
      {"%StartMenuPrograms%", root_ + "/xdg/data/applications"},
      // No common folders exist: the kept buffer gives them the per-user ones.
      {"%DesktopCommon%", root_ + "/xdg/Desktop"},
      {"%StartMenuProgramsCommon%", root_ + "/xdg/data/applications"},
      {"%SourceDir%", root_},
      {"%ProgramsDir%|%UserName%", "|"},  // registry values start out empty
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.want) << c.text;
}

TEST_F(VariablesTest, TableOrderAndRegistryValues) {
  preg::CreateKey(preg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  preg::CreateKey(preg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  preg::CreateKey(preg::Root::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Main");
  preg::SetString(preg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "/opt");
  preg::SetString(preg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner",
                  "Ada");
  StartWithSetupInf("");
  const auto vars = installer::Variables();
  ASSERT_EQ(vars.size(), 21u);
  EXPECT_EQ(vars[0].name, "time");
  EXPECT_EQ(vars[17].name, "installdir");
  EXPECT_TRUE(vars[17].dynamic);
  EXPECT_EQ(vars[18].name, "nsplugin");
  EXPECT_EQ(vars[20].name, "operaplugin");
  EXPECT_EQ(Expand("%ProgramsDir%,%UserName%,%CommonDir%"), "/opt,Ada,");
}

// The options dialog strips the destination's trailing separator; the text adds one.
TEST_F(VariablesTest, InstallDirAfterADestinationWithTrailingSlash) {
  const std::string installer = MakeInstaller("[a]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n", {{{File("a", "x")}}});
  EXPECT_EQ(Install(installer, dest_ + "/"), 8);
  EXPECT_EQ(installer::theInstaller().destFolder, dest_);
  EXPECT_TRUE(Exists(dest_ + "/a"));
  installer::StartInstaller(installer);
  installer::theInstaller().destFolder = dest_;
  EXPECT_EQ(Expand("%InstallDir%\\"), dest_ + "\\");
}

TEST_F(VariablesTest, CopyExpandedRefusesWhatDoesNotFit) {
  StartWithSetupInf("");
  installer::theInstaller().destFolder = std::string(200, 'd');
  char small[16];
  EXPECT_EQ(ExpandVariables("%InstallDir%"), 200);
  EXPECT_EQ(CopyExpanded(small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  char buf[260];
  ExpandVariables("%InstallDir%\\%InstallDir%");
  EXPECT_EQ(CopyExpanded(buf, sizeof buf), 0);  // 401 bytes: never cut to 259
  ExpandVariables("abc");
  EXPECT_EQ(CopyExpanded(small, 4), 4);
  EXPECT_STREQ(small, "abc");
}

TEST_F(VariablesTest, NetscapeFolder) {
  // From the registry: "\Program\Plugins" added; the browser is never asked.
  preg::CreateKey(preg::Root::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Main");
  preg::SetString(preg::Root::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Main", "Install Directory",
                  "/opt/netscape");
  StartWithSetupInf("");
  EXPECT_EQ(Expand("%NSPlugin%\\"), "/opt/netscape\\Program\\Plugins\\");
  EXPECT_EQ(Expand("%NSPlugin%\\"), "/opt/netscape\\Program\\Plugins\\");
  EXPECT_TRUE(ui_.browseTitles.empty());

  // Without it: empty at the first expansion (the options dialog's), the browser at a later one.
  preg::DeleteValue(preg::Root::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Main", "Install Directory");
  StartWithSetupInf("");
  EXPECT_EQ(Expand("%NSPlugin%\\"), "\\");
  EXPECT_TRUE(ui_.browseTitles.empty());
  ui_.browseAnswers.push_back(std::nullopt);
  EXPECT_EQ(Expand("%NSPlugin%\\"), "\\");
  ASSERT_EQ(ui_.browseTitles.size(), 1u);
  EXPECT_EQ(ui_.browseTitles[0], installer::TextOf(22, installer::Language::English));
  EXPECT_EQ(ui_.MessageIds(), std::vector<int>{23});
  EXPECT_EQ(Expand("%NSPlugin%\\"), "\\");  // asked once only
  EXPECT_EQ(ui_.browseTitles.size(), 1u);

  // A folder holding netscape.exe is taken with "\Plugins".
  const std::string ns = root_ + "/ns";
  WriteText(ns + "/netscape.exe", "MZ");
  StartWithSetupInf("");
  Expand("%NSPlugin%");
  ui_.browseAnswers.push_back(root_ + "/elsewhere");  // OK stays disabled there
  ui_.browseAnswers.push_back(ns);
  ui_.messages.clear();
  EXPECT_EQ(Expand("%NSPlugin%"), "");  // OK cannot be pressed there: the browser was cancelled
  EXPECT_EQ(ui_.MessageIds(), std::vector<int>{23});
  StartWithSetupInf("");
  Expand("%NSPlugin%");
  EXPECT_EQ(Expand("%NSPlugin%"), ns + "\\Plugins");
}

}  // namespace vartest
