// The client's rules without windows: channel ini, edition detection, channel list, language,
// login memory, chat commands, the member list's order and the news submission.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ChannelFixture.h"
#include "channel/AppProfile.h"
#include "channel/ChannelIni.h"
#include "channel/ChatCommands.h"
#include "channel/LoginStore.h"
#include "channel/Resource.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

using namespace channel;

namespace {

// A registry and a config folder of the test's own.
struct Scratch : ::testing::Test {
  testsupport::TempProgramDir dir;
  // Both settings belong to the whole process, so they are made before the test body runs and
  // taken back in TearDown; otherwise a later test would look into a deleted folder.
  void SetUp() override {
    preg::SetRegistryDir(dir.path() + "/registry");
    setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  }
  void TearDown() override {
    preg::SetRegistryDir("");
    unsetenv("XDG_CONFIG_HOME");
  }
  // Returns the full path, ready for ReadChannelIni. The name may hold a folder, as in
  // "release/korvc".
  std::string Write(const std::string& name, const std::string& text) {
    dir.WriteFile(name, text);
    return dir.path() + "/" + name;
  }
};

}  // namespace

TEST_F(Scratch, ChannelIniDefaultsAndColours) {
  // The title stands in a section other than HWGC and must not be picked up, so each value below
  // is a default.
  const ChannelSettings none = ReadChannelIni(Write("empty.ini", "[Other]\ntitle=x\n"));
  EXPECT_EQ(none.title, "");
  EXPECT_EQ(none.chatServer, "localhost");
  EXPECT_EQ(none.chatPort, 8000);
  EXPECT_EQ(none.chatRoom, 2);
  EXPECT_EQ(none.metaServer, "");
  EXPECT_EQ(none.metaPort, 0);
  // Defaults alternate by index: 0 is white, 1 black, 2 white and so on. A colour added singly in
  // the middle of the list would turn this round for those after it.
  for (int i = 0; i < kColourCount; ++i) EXPECT_EQ(none.colours[i], i % 2 ? 0u : 0xFFFFFFu) << kColourKeys[i];

  const ChannelSettings s = ReadChannelIni(Write("c.ini", "[HWGC]\ntitle=Korvane\nlobbyDll=libX.so\nchatPort=9000\n"
                                                          "chatTextBG=ff0000\nplayerListFG=0000FF\nDownloadURL=u\n"));
  EXPECT_EQ(s.title, "Korvane");
  EXPECT_EQ(s.lobbyDll, "libX.so");
  EXPECT_EQ(s.chatPort, 9000);
  EXPECT_EQ(s.downloadURL, "u");
  // ff0000 read as a Windows colour value is blue.
  EXPECT_EQ(s.colours[kChatTextBG], 0xFF0000u);
  // The lowest byte is red and the third one blue: 0xFF0000 >> 16 leaves 0xFF, full blue.
  EXPECT_EQ(s.colours[kChatTextBG] >> 16, 0xFFu);
  // 0000FF fills the lowest byte, which is red. The capitals show that hex digits are read in
  // either case.
  EXPECT_EQ(s.colours[kPlayerListFG] & 0xFF, 0xFFu);
}

TEST_F(Scratch, EditionDetectionPrefersReleaseThenBetaThenDemo) {
  Write("release/korvc", "x");
  Write("beta/korvc", "x");
  Write("demo/korvc", "x");
  // Registers an installation under LocalMachine and returns its key name, the form DetectEdition
  // takes. An empty folder name stores an empty Path.
  auto key = [&](const char* name, const char* folder, const char* program, uint32_t version) {
    const std::string k = std::string("Software\\Harwick\\") + name;
    preg::CreateKey(preg::Root::LocalMachine, k);
    preg::SetString(preg::Root::LocalMachine, k, "Path", folder[0] ? dir.path() + "/" + folder : "");
    preg::SetString(preg::Root::LocalMachine, k, "Program", program);
    preg::SetDword(preg::Root::LocalMachine, k, "Version", version);
    return k;
  };
  // "Gone" points at a folder that exists but names a program that isn't in it, so only the check
  // for the file can turn it down.
  const std::string release = key("Release", "release", "korvc", 3), beta = key("Beta", "beta", "korvc", 2),
                    demo = key("Demo", "demo", "korvc", 1), missing = key("Gone", "release", "nothing", 9),
                    empty = key("Empty", "", "korvc", 7);
  struct Case {
    std::string r, b, d;
    int edition;
    int version;
  } cases[] = {
      {release, beta, demo, kEditionRelease, 3},
      {"", beta, demo, kEditionBeta, 2},
      {missing, "", demo, kEditionDemo, 1},   // a program file that is missing does not match
      {missing, "", "", kEditionNone, 9},     // but leaves what it read
      {empty, "", "", kEditionNone, 7},
      {"Software\\Nowhere", "", "", kEditionNone, 0},
      {"", "", "", kEditionNone, 0},
  };
  // A later match overwrites what an earlier miss read: with "Gone" as release and a good demo the
  // version is 1, not 9. Without a match the 9 stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r + " " + c.b + " " + c.d);
    const InstalledGame g = DetectEdition(c.r, c.b, c.d);
    EXPECT_EQ(g.edition, c.edition);
    EXPECT_EQ(g.version, c.version);
  }
  EXPECT_EQ(DetectEdition(release, "", "").program, "korvc");
}

TEST_F(Scratch, ChannelListTakesInisWithATitle) {
  Write("b.ini", "[HWGC]\ntitle=Beta\n");
  Write("a.ini", "[HWGC]\ntitle=Alpha\n");
  Write("c.ini", "[HWGC]\nchatPort=1\n");
  Write("d.txt", "[HWGC]\ntitle=Not an ini\n");
  const std::vector<ChannelEntry> list = ListChannels(dir.path());
  // Stops the test here if the size is wrong, as the lines below index the list.
  ASSERT_EQ(list.size(), 2u);
  // The path is relative, with a backslash, and leaves out the folder that was searched. The order
  // goes by file name: b.ini was written first but comes second.
  EXPECT_EQ(list[0].path, ".\\a.ini");
  EXPECT_EQ(list[0].title, "Alpha");
  EXPECT_EQ(list[1].title, "Beta");
}

TEST_F(Scratch, LanguageFromProfileAndLocale) {
  // -1 means that the profile has no value, and only then does the locale decide. A stored 0 or 1
  // wins over it.
  EXPECT_EQ(ChooseLanguage(-1, true), 1);
  EXPECT_EQ(ChooseLanguage(-1, false), 0);
  EXPECT_EQ(ChooseLanguage(0, true), 0);
  EXPECT_EQ(ChooseLanguage(1, false), 1);
  struct Case {
    const char *all, *messages, *lang;
    bool german;
  } cases[] = {{"", "", "de_DE.UTF-8", true},  {"", "", "de", true},          {"C", "", "de_DE", false},
               {"", "de_AT", "en_GB", true},   {"", "", "dev_XX", false},      {"", "", "en_US.UTF-8", false},
               {"de_CH.UTF-8", "en", "en", true}};
  // The first variable that isn't empty decides, in the order LC_ALL, LC_MESSAGES, LANG: "C" in
  // LC_ALL hides a German LANG. "dev_XX" shows that beginning with "de" is not enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.all) + "|" + c.messages + "|" + c.lang);
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleIsGerman(), c.german);
  }
  // TearDown doesn't clear these three, so they are removed here.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  EXPECT_EQ(GetProfileInt("Settings", "Language", -1), -1);
  WriteProfileInt("Settings", "Language", 0);
  // The stored 0 differs from the default of -1, so a value that was not written would show.
  EXPECT_EQ(GetProfileInt("Settings", "Language", -1), 0);
  EXPECT_TRUE(preg::KeyExists(preg::Root::CurrentUser, "Software\\Harwick\\HWGC\\Settings"));
}

TEST_F(Scratch, LoginMemoryAddsNewIdsAndKeepsThePasswordSealed) {
  StoreLogin({"alice"}, "ALI", true, "alice-demo");  // the beginning of an entry, without case
  LoginMemory m = LoadLogin();
  EXPECT_EQ(m.userIds, std::vector<std::string>{"alice"});
  // The id is remembered as typed, although "ALI" matched "alice" and added no entry to the list.
  EXPECT_EQ(m.previousUID, "ALI");
  EXPECT_TRUE(m.rememberPW);
  EXPECT_EQ(m.password, "alice-demo");
  const std::string sealed = GetProfileString("Login", "previousPW", "");
  EXPECT_EQ(sealed.find("alice-demo"), std::string::npos);
  EXPECT_FALSE(sealed.empty());
  struct stat st;
  ASSERT_EQ(::stat(LoginKeyPath().c_str(), &st), 0);
  // The mask drops the file type and leaves the permissions: only the owner may read or write the
  // key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  StoreLogin(m.userIds, "bob", false, "bob-demo");
  m = LoadLogin();
  EXPECT_EQ(m.userIds, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_FALSE(m.rememberPW);
  // The default "x" tells a value that was emptied from one that is absent.
  EXPECT_EQ(GetProfileString("Login", "previousPW", "x"), "");

  // Another user's key, or a damaged value, reads as no remembered password.
  const std::string again = SealPassword("secret");
  EXPECT_EQ(OpenPassword(again), "secret");
  std::string damaged = again;
  // Swaps the last character for one that surely differs and keeps the length, so the damage can't
  // be noticed by length alone.
  damaged[damaged.size() - 1] = damaged.back() == '0' ? '1' : '0';
  for (const std::string& bad : {damaged, again.substr(0, 10), std::string("zz") + again, std::string()})
    EXPECT_EQ(OpenPassword(bad), "");
  std::filesystem::remove(LoginKeyPath());
  // The temporary stream closes at the end of this statement, so the new key is on disk before the
  // next call. OpenPassword has to read the file again each time; a key kept in memory would still
  // open the value.
  std::ofstream(LoginKeyPath()) << std::string(32, 'k');
  EXPECT_EQ(OpenPassword(again), "");
}

TEST(ChatCommands, LinesAndEnableRules) {
  struct Case {
    int id;
    const char* member;
    const char* line;  // null: none sent
    bool enabledWithout;
  } cases[] = {
      {ID_CHAT_CLAP, "", "/clap", true},
      {ID_CHAT_CLAP, "bob", "/clap 'bob'", true},
      {ID_CHAT_CLAP, "o'hara", "/clap 'o'hara'", true},  // the name goes in unchanged
      {ID_CHAT_WAVE, "bob", "/wave 'bob'", true},
      {ID_CHAT_AWAY, "bob", "/away", true},
      {ID_COLOR_LIGHTGRAY, "", "/color lightgray", true},
      {ID_COLOR_SKYBLUE, "", "/color skyblue", true},
      {ID_LANGUAGE_GERMAN, "", "/language german", true},
      {ID_CHAT_IGNORE, "bob", "/ignore 'bob'", true},
      {ID_CHAT_WHO, "bob", "/who 'bob'", false},
      {ID_CHAT_WHO, "", nullptr, false},
      {ID_CHAT_PUSH, "bob", "/push 'bob'", false},
      {ID_CHAT_OP, "", nullptr, false},
      {ID_CHAT_WHISPER, "bob", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.member);
    std::string line;
    // False means that there is no line to send: /who without a member, or whisper, whose text
    // WhisperLine prepares instead.
    EXPECT_EQ(ChatLineFor(c.id, c.member, &line), c.line != nullptr);
    // Comparing a string with a null pointer is undefined, so rows without a line skip this.
    if (c.line) {
      EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(ChatCommandEnabled(c.id, false), c.enabledWithout);
    EXPECT_TRUE(ChatCommandEnabled(c.id, true));
  }
  // The space at the end lets the message be typed straight after the name.
  EXPECT_EQ(WhisperLine("bob"), "/whisper 'bob' ");
}

TEST(PlayerList, ImagesOverlayAndOrder) {
  struct Case {
    uint32_t flags;
    int image;
    bool away;
  } cases[] = {{0x28, 4, false}, {0x08, 0, false}, {0x0C, 0, false}, {0x04, 1, false},
               {0x02, 2, false}, {0x00, 3, false}, {0x12, 2, true},  {0x30, 4, true}};
  // Bits are tested by rank: 0x28 holds 0x20 and 0x08 and gives image 4, 0x0C holds 0x08 and 0x04
  // and gives 0. Bit 0x10 sets away and leaves the image alone: 0x12 has image 2, as 0x02 has.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(MemberImage(c.flags), c.image);
    EXPECT_EQ(MemberAway(c.flags), c.away);
  }
  std::vector<ListedMember> list = {{"zed", 0x02, 0}, {"alice", 0x2A, 1}, {"Bob", 0x02, 2}, {"carl", 0x08, 3}, {"amy", 0x02, 4}};
  // Sorts by image first: carl (0), then Bob, amy and zed (2), then alice (4). Within an image
  // names compare with case, so the capital B comes before "amy".
  SortMembers(&list);
  std::vector<std::string> names;
  for (const ListedMember& m : list) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"carl", "Bob", "amy", "zed", "alice"}));
}

class News : public hwgctest::Channel {};

TEST_F(News, AnEmptyFileIsReportedAndAFullOneChangesTheNews) {
  auto chat = chatAs("alice");
  auto meta = metaFor(*chat);
  dir->WriteFile("empty.txt", "");
  dir->WriteFile("news.txt", "<B>Fresh</B> news\n");
  const NewsOutcome empty = SubmitNews(*meta, dir->path() + "/empty.txt");
  EXPECT_FALSE(empty.sent);
  EXPECT_EQ(empty.message, "Failed to load file from disk!");
  EXPECT_EQ(SubmitNews(*meta, dir->path() + "/missing.txt").message, "Failed to load file from disk!");
  // Checked before the good submission, which would put SendMotd into the log. Neither the empty
  // nor the missing file may reach the server.
  EXPECT_EQ(log().find("SendMotd"), std::string::npos) << log();
  const NewsOutcome sent = SubmitNews(*meta, dir->path() + "/news.txt");
  EXPECT_TRUE(sent.sent);
  EXPECT_EQ(sent.message, "News submitted!");
  // Bob logs in after the change, so his connection shows what the server now hands out, unchanged
  // down to the final newline.
  auto chatBob = chatAs("bob");
  auto metaBob = metaFor(*chatBob);
  EXPECT_EQ(metaBob->news().str(), "<B>Fresh</B> news\n");
}
