#pragma once
// The chat command menu as chat lines, the player list's icons and order, and the news submission:
// the rules of the chat windows without the windows.
#include <cstdint>
#include <string>
#include <vector>

class MetaClient;

namespace channel {

struct ChatCommand {
  int id;
  const char* withMember;  // "/clap '%s'"; null when the command takes no member
  const char* alone;       // "/clap"; null when it needs one
};
const std::vector<ChatCommand>& ChatCommands();
const ChatCommand* FindChatCommand(int id);
// Enabled: always, except commands without an "alone" form (and "/Whisper"), which need a member.
bool ChatCommandEnabled(int id, bool memberSelected);
// The line the command sends; false when it sends none (unknown, or it needs a member and there is
// none). The member's name goes in unchanged.
bool ChatLineFor(int id, const std::string& member, std::string* line);
// What "/Whisper" puts into the chat line.
std::string WhisperLine(const std::string& member);

// The player list: image 4 for an operator (0x20), else 0 staff (0x08), 1 friend (0x04), 2
// registered (0x02), 3 anyone; bit 0x10 (away) adds overlay 1.
int MemberImage(uint32_t flags);
bool MemberAway(uint32_t flags);
struct ListedMember {
  std::string name;
  uint32_t flags = 0;
  int index = 0;  // in the chat client's list
};
// By image, then by name (byte order).
void SortMembers(std::vector<ListedMember>* members);

// "&Submit News": the whole file as text; an empty (or unreadable) one is reported and nothing is
// sent. The message box text of the outcome.
struct NewsOutcome {
  bool sent = false;
  std::string message;  // "Failed to load file from disk!" or "News submitted!"
};
NewsOutcome SubmitNews(MetaClient& meta, const std::string& path);

}  // namespace channel
