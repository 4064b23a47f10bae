#pragma once
// The channel client as a player meets it, for the random player and the replays of what it found:
// the local channel server (hwgcsrv, with its signed mirror and pages) as a process of its own, and
// hwgchan on a display of its own from a program folder with its libraries, the lobby plug-in, the
// channel inis naming the server and an installed game that holds the map descriptions.
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "support/OwnDisplay.h"
#include "support/TestSupport.h"

namespace channelplayer {

// The whole of a file; empty when it cannot be read.
std::string Slurp(const std::string& path);

class ChannelSession {
 public:
  // lobbyHome: the Korvane channel's home page in place of the server's (empty: the server's).
  explicit ChannelSession(const std::string& lobbyHome = "");
  ~ChannelSession();
  // The server runs and the folder is laid out; else why not.
  bool ready(std::string* why) const;

  // Starts the client with a script whose first lines are these; the run appends to the script.
  bool startClient(const std::string& script, const std::vector<std::string>& args = {"home.ini"});
  const std::string& scriptPath() const { return scriptPath_; }
  void append(const std::string& lines);
  bool clientRunning() const { return pproc::IsRunning(client_); }
  // Waits for the client's end; how it ended in words ("exit 0", "signal 11", "still running").
  std::string waitClient(int timeoutMs);
  // Ends a client that no longer answers, with a signal that makes the sanitizers print where it was.
  void killClient();
  bool serverRunning() const { return pproc::IsRunning(server_); }
  // The most memory that the running client has held so far, in KiB (its peak resident set); 0
  // when it does not run.
  long clientPeakKb() const;

  std::string transcript() const;
  std::string clientOutput() const;
  std::string serverOutput() const;
  // What in the client's or server's output or the transcript is a fault: a sanitizer report, an
  // assertion, a script error; empty when nothing.
  std::string faultInOutput() const;
  // A picture of the whole display, as a person would see it.
  bool picture(const std::string& pngPath) const;
  // Copies the logs (transcript, client and server output, server log, the script) into the folder.
  void keepLogs(const std::string& dir) const;
  const std::string& work() const { return run_.work; }

 private:
  bool startServer(const std::string& lobbyHome);
  bool layOut();

  testsupport::OwnDisplay display_;
  testsupport::ProgramFolder folder_;
  testsupport::UiRun run_;
  pproc::Process server_, client_;
  std::string serverOut_, serverLog_, scriptPath_, error_;
  int chatPort_ = 0, metaPort_ = 0, webPort_ = 0, mirrorPort_ = 0, ftpPort_ = 0;
};

}  // namespace channelplayer
