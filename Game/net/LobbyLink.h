#pragma once
// What the lobby plug-in hands the game on its command line: the parameter file and the address of
// the game room's server.
#include <cstdint>
#include <string>

class LobbyLink {
 public:
  // True when the parameter file ("-P") was read.
  bool ReadParameterFile(const char* fileName);
  // "a.b.c.d:port", four numbers 0-255 and a port 1-65535 ("-IP"); true when accepted.
  bool SetServerAddress(const char* text);

  // While the lobby launched this session, the link reports to the lobby.
  bool IsActive() const { return active_; }
  void Deactivate() { active_ = false; }

  const std::string& ParameterFile() const { return parameterFile_; }
  uint32_t ServerIp() const { return ip_; }
  int ServerPort() const { return port_; }

 private:
  std::string parameterFile_;
  uint32_t ip_ = 0;
  int port_ = 0;
  bool active_ = false;
};

LobbyLink& theLobbyLink();
