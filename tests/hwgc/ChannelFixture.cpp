/*
 * Runs a chat and meta server inside the test process, on a seed put together in a temporary
 * directory from the demo data and a fixture list of games. SetUp has to succeed first, since the
 * client helpers ask the running server for its ports and the log helpers read the file it opened.
 * A chat client comes before a meta client, because the meta login uses the chat client's user
 * key.
 */
#include "ChannelFixture.h"

#include <fstream>
#include <map>
#include <sstream>

#include "SeedMaker.h"

namespace hwgctest {

std::string DemoPassword(const std::string& user) {
  std::ifstream in(std::string(KORV_CHANNEL_DATA) + "/demo-logins.txt");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(user + "=", 0) == 0) return line.substr(user.size() + 1);
  return std::string();
}

std::string MakeDemoSeed(const std::string& dir) {
  const std::string seed = dir + "/server-seed.ini", source = dir + "/seed-source.ini", data = KORV_CHANNEL_DATA;
  const std::string games = testsupport::FixtureText("channel/listed-games.ini");
  if (games.empty()) ADD_FAILURE() << "no fixture channel/listed-games.ini";
  {
    std::ifstream demo(data + "/server-seed.ini", std::ios::binary);
    std::ofstream out(source, std::ios::binary);
    out << demo.rdbuf() << "\n" << games;
  }
  std::string error;
  if (!MakeSeed(source, data + "/demo-logins.txt", seed, &error)) ADD_FAILURE() << error;
  return seed;
}

int MemberFlags(ChatClient& client, const std::string& name) {
  std::lock_guard<Tessera::Client> hold(client);
  for (const ChatClient::Member& m : client.members())
    if (m.name == name.c_str()) return int(m.flags);
  // Not in the list; -1 keeps this apart from a member whose flags are 0.
  return -1;
}

bool SeesText(ChatClient& client, const std::string& text) {
  return WaitUntil([&] { return client.getChat(false).str().find(text) != std::string::npos; });
}

void Channel::SetUp() {
  dir = std::make_unique<testsupport::TempProgramDir>();
  ServerSeed seed;
  std::string error;
  const std::string seedPath = MakeDemoSeed(dir->path());
  if (!seedUpdates) {
    std::ifstream in(seedPath);
    std::string text, line;
    bool update = false;
    while (std::getline(in, line)) {
      // Each section header decides anew: an "[Update " header drops itself and the lines after
      // it, until the next header of another kind.
      if (!line.empty() && line[0] == '[') update = line.rfind("[Update ", 0) == 0;
      if (!update) text += line + "\n";
    }
    in.close();
    // The temporary stream closes at the end of this statement, so load sees the finished text.
    std::ofstream(seedPath, std::ios::trunc) << text;
  }
  ASSERT_TRUE(seed.load(seedPath, &error)) << error;
  server = std::make_unique<ChannelServer>(seed);
  logPath = dir->path() + "/requests.log";
  ASSERT_TRUE(server->openLog(logPath));
  // Port 0 lets the system pick free ports, hence clients ask chatPort and metaPort. The log is
  // already open, so it covers the first request.
  ASSERT_TRUE(server->start("127.0.0.1", 0, 0, &error)) << error;
}

// The server goes while the directory holding its log still exists.
void Channel::TearDown() { server.reset(); }

std::unique_ptr<ChatClient> Channel::chatAs(const std::string& user, int room) {
  auto client = std::make_unique<ChatClient>();
  EXPECT_TRUE(client->open("127.0.0.1", server->chatPort()));
  EXPECT_TRUE(client->login(user.c_str(), DemoPassword(user).c_str())) << user;
  if (room > 0) {
    EXPECT_TRUE(client->joinRoom(room));
  }
  return client;
}

std::unique_ptr<MetaClient> Channel::metaFor(ChatClient& chat) {
  auto client = std::make_unique<MetaClient>();
  EXPECT_TRUE(client->open("127.0.0.1", server->metaPort()));
  EXPECT_TRUE(client->login(chat.userKey().c_str()));
  return client;
}

std::string Channel::log() const {
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls until every connection that logged in as the user has ended, so the caller must drop its
// clients first or the wait runs to its limit. The last text read is returned either way, and at
// once if the user never logged in.
std::string Channel::logAfter(const std::string& user) const {
  std::string text;
  WaitUntil([&] {
    text = log();
    // "chat 3" or "meta 1": whether it logged in as the user and has not ended since.
    std::map<std::string, bool> open;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // Splits "chat 3 disconnected" into the connection "chat 3" and the rest "disconnected".
      const size_t space = line.find(' '), end = line.find(' ', space + 1);
      if (space == std::string::npos || end == std::string::npos) continue;
      const std::string service = line.substr(0, space), rest = line.substr(end + 1);
      if (service != "chat" && service != "meta") continue;
      const std::string connection = line.substr(0, end);
      if (rest.rfind("Login " + user + ":", 0) == 0) open[connection] = true;
      if (rest == "disconnected" && open.count(connection)) open[connection] = false;
    }
    for (const auto& [connection, stillOpen] : open)
      if (stillOpen) return false;
    return true;
  }, testsupport::kWaitMs, 20);
  return text;
}

}  // namespace hwgctest
