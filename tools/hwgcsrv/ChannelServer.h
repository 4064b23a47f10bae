#pragma once
// The local channel server: the chat and the meta service over one shared state, started from a
// seed. Tests start one per test in their own process on 127.0.0.1 with port 0 and read back the
// ports; the program hwgcsrv wraps one.
#include <string>

#include "ChannelService.h"
#include "ChannelState.h"
#include "ChatService.h"
#include "FtpService.h"
#include "MetaService.h"
#include "MirrorService.h"
#include "RequestLog.h"
#include "ServerSeed.h"
#include "WebService.h"

class ChannelServer {
 public:
  static constexpr int kDefaultChatPort = 8000;
  static constexpr int kDefaultMetaPort = 8002;
  static constexpr int kDefaultWebPort = 8001;

  explicit ChannelServer(const ServerSeed& seed);
  ~ChannelServer();
  ChannelServer(const ChannelServer&) = delete;
  ChannelServer& operator=(const ChannelServer&) = delete;

  // The log of requests; false when the file cannot be opened.
  bool openLog(const std::string& path);
  // Sees every message taken and sent (tests keep them as fuzz seeds).
  void setRecorder(MessageTap::Recorder recorder);
  // Both services on the address (an IPv4 address or host name); port 0 takes a free one. False,
  // with *error naming the service and port, when either cannot listen; then neither does.
  bool start(const std::string& address, int chatPort, int metaPort, std::string* error);
  // The static pages of the folder on 127.0.0.1 (port 0 takes a free one); false with *error.
  bool startWeb(int port, const std::string& folder, std::string* error) { return web_.start(port, folder, error); }
  // The mirror of a folder with its signed manifest, and the FTP service of the downloads' folder, on
  // the address (port 0 takes a free one); false with *error. A restart of chat and meta leaves them.
  bool startMirror(const std::string& address, int port, const std::string& folder, std::string* error) {
    return mirror_.start(address, port, folder, error);
  }
  bool startFtp(const std::string& address, int port, const std::string& folder, std::string* error) {
    return ftp_.start(address, port, folder, error);
  }
  void setMirrorThrottle(long bytesPerSecond) { mirror_.setThrottle(bytesPerSecond); }
  void setFtpThrottle(long bytesPerSecond) { ftp_.setThrottle(bytesPerSecond); }
  // Replaces the update record of a version (tests point it at their own FTP service).
  void setUpdate(int version, const MetaServer::Update& update) {
    std::lock_guard<std::mutex> hold(state_.mutex);
    state_.updates[version] = update;
  }
  int mirrorPort() const { return mirror_.port(); }
  int ftpPort() const { return ftp_.port(); }
  void stop();
  // Only the meta service goes (its clients lose their connections); tests of a lost meta server.
  void stopMeta() { meta_.stop(); }
  int webPort() const { return web_.port(); }
  int chatPort() const { return chat_.port(); }
  int metaPort() const { return meta_.port(); }

 private:
  ChannelState state_;
  RequestLog log_;
  MessageTap tap_;
  ServiceContext context_;
  ChatService chat_;
  MetaService meta_;
  WebService web_{log_};
  MirrorService mirror_{log_};
  FtpService ftp_{log_};
};
