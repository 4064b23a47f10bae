/*
 * Turns a channel's ini file into settings and uses its registry key names to find the installed
 * game. ReadChannelIni supplies the three keys that DetectEdition takes, though the two share no
 * state and each can be called alone. ListChannels reads just the title of every ini in a folder.
 */
#include "channel/ChannelIni.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/fs/Fs.h"
#include "platform/ini/Profile.h"
#include "platform/registry/Registry.h"

namespace channel {

// The order must be that of the Colour enum: one index picks the key here and the default in
// ChannelSettings::colours.
const char* const kColourKeys[kColourCount] = {"chatTextFG",   "chatTextBG",   "newsTextFG", "newsTextBG",
                                               "playerListFG", "playerListBG", "gameListFG", "gameListBG"};

namespace {
constexpr const char* kSection = "HWGC";

std::string Text(const char* key, const char* def, const std::string& path) {
  return pini::GetProfileString(kSection, key, def, path);
}
}  // namespace

// Parsing stops at the first character that isn't hexadecimal, so text without digits gives 0
// (black). The mask keeps the low 24 bits: "1ff0000" becomes 0xFF0000.
uint32_t ParseColour(const std::string& text) { return uint32_t(std::strtoul(text.c_str(), nullptr, 16)) & 0xFFFFFF; }

ChannelSettings ReadChannelIni(const std::string& path) {
  ChannelSettings s;
  s.title = Text("title", "", path);
  s.lobbyDll = Text("lobbyDll", "", path);
  s.chatServer = Text("chatServer", kDefaultChatServer, path);
  s.chatPort = pini::GetProfileInt(kSection, "chatPort", kDefaultChatPort, path);
  s.chatRoom = pini::GetProfileInt(kSection, "chatRoom", kDefaultChatRoom, path);
  s.metaServer = Text("metaServer", "", path);
  s.metaPort = pini::GetProfileInt(kSection, "metaPort", 0, path);
  s.homeURL = Text("homeURL", kDefaultHomeURL, path);
  s.forumURL = Text("forumURL", "", path);
  s.rankingURL = Text("rankingURL", "", path);
  s.registerURL = Text("registerURL", "", path);
  s.downloadURL = Text("DownloadURL", "", path);
  s.demoKey = Text("DemoKey", "", path);
  s.releaseKey = Text("ReleaseKey", "", path);
  s.betaKey = Text("BetaKey", "", path);
  for (int i = 0; i < kColourCount; ++i) {
    char def[16];
    // The default goes through the same text form as a stored colour: 0xFFFFFF is written as
    // "ffffff" and parsed back to 0xFFFFFF.
    std::snprintf(def, sizeof def, "%6.6x", s.colours[i]);
    s.colours[i] = ParseColour(Text(kColourKeys[i], def, path));
  }
  return s;
}

InstalledGame DetectEdition(const std::string& releaseKey, const std::string& betaKey, const std::string& demoKey) {
  InstalledGame game;
  const struct {
    // References to the parameters, valid only during this call.
    const std::string& key;
    int edition;
  } tries[] = {{releaseKey, kEditionRelease}, {betaKey, kEditionBeta}, {demoKey, kEditionDemo}};
  for (const auto& t : tries) {
    if (t.key.empty() || !preg::KeyExists(preg::Root::LocalMachine, t.key)) continue;
    std::string path, program;
    uint32_t version = 0;
    preg::GetString(preg::Root::LocalMachine, t.key, "Path", &path);
    preg::GetString(preg::Root::LocalMachine, t.key, "Program", &program);
    preg::GetDword(preg::Root::LocalMachine, t.key, "Version", &version);
    // Set before the file is checked, so a failed candidate still leaves its values. A later key
    // that opens overwrites all three, even with empty ones.
    game.path = path;
    game.program = program;
    game.version = int(version);
    if (path.empty() || program.empty()) continue;
    struct stat st;
    // The registry holds a Windows path, which must be mapped to a host path for stat. A directory
    // of that name doesn't count.
    if (::stat(pfs::MapWindowsPath(path + "\\" + program).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      game.edition = t.edition;
      break;
    }
  }
  return game;
}

std::vector<ChannelEntry> ListChannels(const std::string& hostDir) {
  std::vector<ChannelEntry> list;
  for (const std::string& name : pfs::EnumerateHost(hostDir, "*.ini", false)) {
    const std::string title = pini::GetProfileString(kSection, "title", "", hostDir + "/" + name);
    // The title is read through the host path, but the entry keeps the relative Windows form, such
    // as ".\name.ini".
    if (!title.empty()) list.push_back(ChannelEntry{".\\" + name, title});
  }
  return list;
}

}  // namespace channel
