#pragma once
// The game's command line: "-setup", "-SetDir", and short flags that take the values after them
// ("-P netgame.ini -IP 127.0.0.1:3000" from the lobby plug-in).

class CGameCommandLineInfo {
 public:
  // One token; isFlag when it began with a dash (text without it).
  void ParseParam(const char* text, bool isFlag, bool isLast);
  // Runs ParseParam over argv[1..].
  void ParseCommandLine(int argc, const char* const* argv);

  // A lobby launch needs exactly one accepted parameter file and one accepted server address; two
  // of either kind alone must not count as both.
  bool IsLobbyLaunch() const { return acceptedP_ == 1 && acceptedIP_ == 1; }

  const char* PendingFlag() const { return pending_; }
  int AcceptedCount() const { return acceptedCount_; }
  int AcceptedP() const { return acceptedP_; }
  int AcceptedIP() const { return acceptedIP_; }
  bool setupOnly = false;

 private:
  char pending_[5] = {};
  int acceptedCount_ = 0;
  int acceptedP_ = 0;
  int acceptedIP_ = 0;
};
