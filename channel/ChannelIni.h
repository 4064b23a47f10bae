#pragma once
// The channel ini (section "HWGC") as the document reads it, the edition detection over
// HKEY_LOCAL_MACHINE, and the list of channels in a folder. No window types: tests read them alone.
#include <cstdint>
#include <string>
#include <vector>

namespace channel {

// Defaults of the service operator: they point at this machine, so nothing ever leaves it.
constexpr const char* kDefaultChatServer = "localhost";
constexpr int kDefaultChatPort = 8000;
constexpr int kDefaultChatRoom = 2;
constexpr const char* kDefaultHomeURL = "http://127.0.0.1:8001/";
constexpr const char* kProfileCreationURL = "http://127.0.0.1:8001/newlogin";

enum Colour { kChatTextFG, kChatTextBG, kNewsTextFG, kNewsTextBG, kPlayerListFG, kPlayerListBG, kGameListFG, kGameListBG, kColourCount };
extern const char* const kColourKeys[kColourCount];

struct ChannelSettings {
  std::string title, lobbyDll;
  std::string chatServer = kDefaultChatServer;
  int chatPort = kDefaultChatPort, chatRoom = kDefaultChatRoom;
  std::string metaServer;
  int metaPort = 0;
  std::string homeURL = kDefaultHomeURL, forumURL, rankingURL, registerURL, downloadURL;
  std::string demoKey, releaseKey, betaKey;
  // Windows colour values: foregrounds white, backgrounds black.
  uint32_t colours[kColourCount] = {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0};
};

// Every key of the "HWGC" section with its default (a missing file reads as all defaults).
ChannelSettings ReadChannelIni(const std::string& hostPath);
// Six hexadecimal digits as a Windows colour value: "ff0000" is blue.
uint32_t ParseColour(const std::string& text);

enum Edition { kEditionNone = 0, kEditionDemo = 1, kEditionRelease = 2, kEditionBeta = 3 };
struct InstalledGame {
  int edition = kEditionNone;
  std::string path, program;
  int version = 0;
};
// Release, then beta, then demo: the first key that opens under HKEY_LOCAL_MACHINE with non-empty
// "Path" and "Program" whose file Path\Program exists. Every key that opens leaves its values.
InstalledGame DetectEdition(const std::string& releaseKey, const std::string& betaKey, const std::string& demoKey);

struct ChannelEntry {
  std::string path;  // ".\name.ini"
  std::string title;
};
// The "*.ini" files of the folder (host path) with a non-empty title, in listing order.
std::vector<ChannelEntry> ListChannels(const std::string& hostDir);

}  // namespace channel
