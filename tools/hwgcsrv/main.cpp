// hwgcsrv: the local channel server, a stand-in for the channel's chat and meta servers for tests
// and local use.
//   hwgcsrv --seed FILE [--address A] [--chat PORT] [--meta PORT] [--log FILE] [--pages DIR [--web PORT]]
//           [--mirror DIR [--mirror-port PORT]] [--ftp DIR [--ftp-port PORT] [--ftp-throttle BYTES]]
//   hwgcsrv --make-seed SOURCE LOGINS OUT
// With --pages it also serves the files of that folder on 127.0.0.1:PORT (default 8001); with
// --mirror the folder and its signed manifest to the client's self-update (default port 9009); with
// --ftp the downloads of that folder over FTP (default port 8021), at most BYTES per second each.
// It listens on 127.0.0.1 unless told otherwise (the protocol is not encrypted). When every
// service listens it prints one line per service and "hwgcsrv: ready"; it ends on SIGINT or
// SIGTERM. A port in use ends it at once with status 1.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ChannelServer.h"
#include "Passwords.h"
#include "SeedMaker.h"
#include "ServerSeed.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: hwgcsrv --seed FILE [--address A] [--chat PORT] [--meta PORT] [--log FILE] [--pages DIR [--web PORT]]\n"
               "               [--mirror DIR [--mirror-port PORT]] [--ftp DIR [--ftp-port PORT] [--ftp-throttle BYTES]]\n"
               "       hwgcsrv --make-seed SOURCE LOGINS OUT\n");
  return 2;
}

bool Count(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 1 << 30) return false;
  *out = int(v);
  return true;
}

bool Port(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 65535) return false;
  *out = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!passwords::Start()) {
    std::fprintf(stderr, "hwgcsrv: libsodium does not start\n");
    return 1;
  }
  if (argc == 5 && std::strcmp(argv[1], "--make-seed") == 0) {
    std::string error;
    if (!MakeSeed(argv[2], argv[3], argv[4], &error)) {
      std::fprintf(stderr, "hwgcsrv: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  std::string seedPath, address = "127.0.0.1", logPath, pages, mirror, ftp;
  int mirrorPort = MirrorService::kDefaultPort, ftpPort = FtpService::kDefaultPort, ftpThrottle = 0;
  int chatPort = ChannelServer::kDefaultChatPort, metaPort = ChannelServer::kDefaultMetaPort;
  int webPort = ChannelServer::kDefaultWebPort;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--seed")
      seedPath = value;
    else if (arg == "--address")
      address = value;
    else if (arg == "--log")
      logPath = value;
    else if (arg == "--pages")
      pages = value;
    else if (arg == "--mirror")
      mirror = value;
    else if (arg == "--ftp")
      ftp = value;
    else if (arg == "--ftp-throttle" ? !Count(value, &ftpThrottle) : false)
      return Usage();
    else if (arg == "--chat"   ? !Port(value, &chatPort)
             : arg == "--meta" ? !Port(value, &metaPort)
             : arg == "--web"  ? !Port(value, &webPort)
             : arg == "--mirror-port" ? !Port(value, &mirrorPort)
             : arg == "--ftp-port" ? !Port(value, &ftpPort)
             : arg == "--ftp-throttle" ? false
                               : true)
      return Usage();
  }
  if (seedPath.empty()) return Usage();

  ServerSeed seed;
  std::string error;
  if (!seed.load(seedPath, &error)) {
    std::fprintf(stderr, "hwgcsrv: %s\n", error.c_str());
    return 1;
  }
  // The signals are taken by sigwait below, not by the services' threads.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  ChannelServer server(seed);
  if (!logPath.empty() && !server.openLog(logPath)) {
    std::fprintf(stderr, "hwgcsrv: cannot write the log %s\n", logPath.c_str());
    return 1;
  }
  if (!server.start(address, chatPort, metaPort, &error)) {
    std::printf("hwgcsrv: cannot listen for %s\n", error.c_str());
    return 1;
  }
  if (!pages.empty() && !server.startWeb(webPort, pages, &error)) {
    std::printf("hwgcsrv: cannot listen for %s\n", error.c_str());
    return 1;
  }
  if (!mirror.empty() && !server.startMirror(address, mirrorPort, mirror, &error)) {
    std::printf("hwgcsrv: cannot listen for %s\n", error.c_str());
    return 1;
  }
  if (!ftp.empty() && !server.startFtp(address, ftpPort, ftp, &error)) {
    std::printf("hwgcsrv: cannot listen for %s\n", error.c_str());
    return 1;
  }
  server.setFtpThrottle(ftpThrottle);
  std::printf("hwgcsrv: chat %s:%d\nhwgcsrv: meta %s:%d\n", address.c_str(), server.chatPort(), address.c_str(), server.metaPort());
  if (!pages.empty()) std::printf("hwgcsrv: web 127.0.0.1:%d\n", server.webPort());
  if (!mirror.empty()) std::printf("hwgcsrv: mirror %s:%d\n", address.c_str(), server.mirrorPort());
  if (!ftp.empty()) std::printf("hwgcsrv: ftp %s:%d\n", address.c_str(), server.ftpPort());
  std::printf("hwgcsrv: ready\n");
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ending, &signal);
  server.stop();
  std::printf("hwgcsrv: stopped\n");
  return 0;
}
