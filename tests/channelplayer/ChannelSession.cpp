#include "ChannelSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace channelplayer {
namespace {

// A program of the build run to its end with its output in a file; true on exit 0.
bool RunTool(const std::string& command, const std::string& output) {
  pproc::Process p;
  if (!pproc::Start("/bin/sh", {"-c", command + " >'" + output + "' 2>&1"}, "", &p)) return false;
  return pproc::Wait(&p, testsupport::kWaitMs) == 0;
}

// The port that the server's line "hwgcsrv: NAME ADDRESS:PORT" gives; 0 without the line.
int PortOf(const std::string& out, const std::string& name) {
  const size_t line = out.find("hwgcsrv: " + name + " ");
  if (line == std::string::npos) return 0;
  const size_t colon = out.find(':', line + 9 + name.size());
  const size_t end = out.find('\n', line);
  if (colon == std::string::npos || colon > end) return 0;
  return std::atoi(out.c_str() + colon + 1);
}

// text with every from replaced by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A channel ini of the demo data with the server's ports in place of the default ones.
std::string WithPorts(std::string ini, int chat, int meta, int web) {
  ini = ReplaceAll(ini, "chatPort=8000", "chatPort=" + std::to_string(chat));
  ini = ReplaceAll(ini, "metaPort=8002", "metaPort=" + std::to_string(meta));
  return ReplaceAll(ini, "127.0.0.1:8001", "127.0.0.1:" + std::to_string(web));
}

// A port that was free a moment ago (the server takes it right away).
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

const char* const kFaultMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "wx assertion:",
                                   "Assertion `", "UI script:", "terminate called", "AddressSanitizer:DEADLYSIGNAL"};

}  // namespace

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ChannelSession::ChannelSession(const std::string& lobbyHome) {
  run_.work = folder_.path() + "/work";
  fs::create_directories(run_.work);
  serverOut_ = run_.work + "/hwgcsrv.out";
  serverLog_ = run_.work + "/hwgcsrv.log";
  if (!display_.ok()) {
    error_ = "Xvfb did not start";
    return;
  }
  if (!layOut()) return;
  startServer(lobbyHome);
}

ChannelSession::~ChannelSession() {
  if (pproc::IsRunning(client_)) killClient();
  if (server_.pid > 0) {
    ::kill(server_.pid, SIGTERM);
    testsupport::WaitOrKill(&server_, testsupport::kEndTimeoutMs);
  }
}

bool ChannelSession::ready(std::string* why) const {
  *why = error_;
  return error_.empty();
}

bool ChannelSession::layOut() {
  for (const char* file : {HWGCHAN, TIDEWELL, TESSERA_LIBRARY, HWGC_LIBRARY, WXUI_LIBRARY, HWGCG_LIBRARY, LOBBYKORVC_LIBRARY})
    if (!folder_.add(file)) {
      error_ = std::string("cannot place ") + file;
      return false;
    }
  // The member icons, where `make data` made them.
  for (int icon = 136; icon <= 148; ++icon) {
    const std::string picture = std::string(KORV_CHANNEL_RUN_DIR) + "/icon" + std::to_string(icon) + ".bmp";
    if (fs::exists(picture)) folder_.add(picture);
  }
  // The server's seed: the demo data's with the demo passwords made into hashes, and the tests'
  // games listed in advance (rows to point at and to try to join, besides the games it creates).
  const std::string seed = run_.work + "/server-seed.ini";
  const std::string data = KORV_CHANNEL_DATA;
  // The update records name the FTP service's default port: the server gets a free one, and the
  // records name that.
  ftpPort_ = FreePort();
  const std::string records = run_.work + "/seed-source.ini";
  std::ofstream(records, std::ios::binary)
      << ReplaceAll(Slurp(data + "/server-seed.ini"), "ftp://127.0.0.1:8021", "ftp://127.0.0.1:" + std::to_string(ftpPort_))
      << "\n" << testsupport::FixtureText("channel/listed-games.ini");
  if (!RunTool(std::string("'") + HWGCSRV + "' --make-seed '" + records + "' '" + data + "/demo-logins.txt' '" + seed + "'",
               run_.work + "/make-seed.out")) {
    error_ = "hwgcsrv --make-seed failed: " + Slurp(run_.work + "/make-seed.out");
    return false;
  }
  // The installed game: its registry key names a folder with the map descriptions the New Game
  // dialog lists; the downloads that the update check starts run there.
  const std::string game = run_.work + "/game";
  fs::create_directories(game + "/data");
  // Its program is the tests' stand-in, told to end as soon as it has started (a game that the
  // random input starts ends at once, and the client comes back).
  fs::copy_file(STAND_IN_GAME, game + "/korvc");
  std::ofstream(game + "/standin-end") << "\n";
  if (fs::exists(testsupport::RunDir() + "/data/map_desc"))
    fs::copy(testsupport::RunDir() + "/data/map_desc", game + "/data/map_desc", fs::copy_options::recursive);
  // The signed downloads of the update check.
  const std::string downloads = run_.work + "/downloads";
  fs::copy(data + "/downloads", downloads, fs::copy_options::recursive);
  const std::string key = PUBLISHER_SECRET_KEY;
  for (const char* file : {"/korvane/korvc_setup.exe", "/korvane/updates/korvc_update_1.exe"})
    if (!RunTool(std::string("'") + HWSIGN + "' sign '" + key + "' '" + downloads + file + "'", run_.work + "/sign.out")) {
      error_ = "hwsign sign failed: " + Slurp(run_.work + "/sign.out");
      return false;
    }
  fs::create_directories(run_.work + "/registry");
  preg::SetRegistryDir(run_.work + "/registry");
  const std::string release = "Software\\Harwick\\Korvane-TVC-VARiza";
  const bool seeded = preg::CreateKey(preg::Root::LocalMachine, release) &&
                      preg::SetString(preg::Root::LocalMachine, release, "Path", game) &&
                      preg::SetString(preg::Root::LocalMachine, release, "Program", "korvc") &&
                      preg::SetDword(preg::Root::LocalMachine, release, "Version", 1);
  preg::SetRegistryDir("");
  if (!seeded) error_ = "cannot seed the registry";
  return seeded;
}

bool ChannelSession::startServer(const std::string& lobbyHome) {
  const std::string mirror = run_.work + "/mirror";
  fs::create_directories(mirror);
  // Started with port 0 for each service: the channel inis and the mirror are written once the
  // ports are known.
  const std::string command = std::string("exec '") + HWGCSRV + "' --seed '" + run_.work + "/server-seed.ini' --log '" + serverLog_ +
                              "' --chat 0 --meta 0 --web 0 --mirror-port 0 --ftp-port " + std::to_string(ftpPort_) + " --pages '" + KORV_CHANNEL_DATA +
                              "/pages' --mirror '" + mirror + "' --ftp '" + run_.work + "/downloads' >'" + serverOut_ + "' 2>&1";
  if (!pproc::Start("/bin/sh", {"-c", command}, run_.work, &server_)) {
    error_ = "cannot start hwgcsrv";
    return false;
  }
  if (!testsupport::WaitForTextWhileRunning(server_, serverOut_, "hwgcsrv: ready", testsupport::kStartupTimeoutMs)) {
    error_ = "hwgcsrv did not get ready: " + serverOutput();
    return false;
  }
  const std::string out = serverOutput();
  chatPort_ = PortOf(out, "chat");
  metaPort_ = PortOf(out, "meta");
  webPort_ = PortOf(out, "web");
  mirrorPort_ = PortOf(out, "mirror");
  // The channel inis, in the program folder and the same in the mirror, so that the start's mirror
  // check finds nothing to update. The mirror reads its folder for each request.
  for (const char* name : {"home.ini", "LobbyKORVC.ini", "test.ini"}) {
    std::string ini = WithPorts(Slurp(std::string(KORV_CHANNEL_DATA) + "/" + name), chatPort_, metaPort_, webPort_);
    if (!lobbyHome.empty() && std::string(name) == "LobbyKORVC.ini")
      for (size_t at = ini.find("homeURL="); at != std::string::npos; at = ini.find("homeURL=", at + 1))
        ini.replace(at, std::min(ini.find('\n', at), ini.size()) - at, "homeURL=" + lobbyHome);
    std::ofstream(folder_.path() + "/" + name, std::ios::binary) << ini;
    std::ofstream(mirror + "/" + name, std::ios::binary) << ini;
  }
  if (!RunTool(std::string("'") + HWSIGN + "' manifest '" + PUBLISHER_SECRET_KEY + "' '" + mirror + "'", run_.work + "/sign.out")) {
    error_ = "hwsign manifest failed: " + Slurp(run_.work + "/sign.out");
    return false;
  }
  preg::SetRegistryDir(run_.work + "/registry");
  const std::string settings = "Software\\Harwick\\HWGC";
  const bool seeded = preg::CreateKey(preg::Root::CurrentUser, settings) &&
                      preg::SetString(preg::Root::CurrentUser, settings, "mirrorServerAddress", "127.0.0.1") &&
                      preg::SetDword(preg::Root::CurrentUser, settings, "mirrorServerPort", uint32_t(mirrorPort_));
  preg::SetRegistryDir("");
  if (!seeded) error_ = "cannot seed the client's settings";
  return seeded;
}

bool ChannelSession::startClient(const std::string& script, const std::vector<std::string>& args) {
  run_.program = folder_.path() + "/hwgchan";
  run_.args = args;
  run_.script = script;
  // The pages in the toolkit's HTML window: the web engine's own processes are no part of the client.
  run_.env = {"KORVANE_WEBVIEW=html", "KORVANE_NET_ADDRESS=127.0.0.1"};
  scriptPath_ = run_.work + "/script.txt";
  return testsupport::StartUiRun(display_, &run_, &client_);
}

void ChannelSession::append(const std::string& lines) {
  // One write per input: the client reads whole lines only.
  const int fd = ::open(scriptPath_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, lines.data(), lines.size());
  ::close(fd);
}

std::string ChannelSession::waitClient(int timeoutMs) {
  const pproc::Ending e = pproc::WaitEnding(&client_, timeoutMs);
  switch (e.how) {
    case pproc::Ending::How::Exited: return "exit " + std::to_string(e.code);
    case pproc::Ending::How::Signaled: return "signal " + std::to_string(e.signal);
    case pproc::Ending::How::TimedOut: return "still running";
    case pproc::Ending::How::Failed: break;
  }
  return "gone";
}

void ChannelSession::killClient() {
  if (client_.pid <= 0) return;
  // SIGABRT: under the sanitizers the report shows where each thread was.
  ::kill(client_.pid, SIGABRT);
  if (pproc::Wait(&client_, 20000) == -2) {
    ::kill(client_.pid, SIGKILL);
    pproc::Wait(&client_, testsupport::kEndTimeoutMs);
  }
}

long ChannelSession::clientPeakKb() const {
  if (client_.pid <= 0) return 0;
  std::istringstream status(Slurp("/proc/" + std::to_string(client_.pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

std::string ChannelSession::transcript() const { return testsupport::ReadTranscript(run_); }
std::string ChannelSession::clientOutput() const { return testsupport::ReadOutput(run_); }
std::string ChannelSession::serverOutput() const { return Slurp(serverOut_); }

std::string ChannelSession::faultInOutput() const {
  for (const auto& [who, text] : {std::pair<std::string, std::string>{"client", clientOutput()}, {"server", serverOutput()}})
    for (const char* mark : kFaultMarks)
      if (size_t at = text.find(mark); at != std::string::npos) {
        const size_t from = text.rfind('\n', at);
        const size_t to = text.find('\n', at);
        return who + ": " + text.substr(from == std::string::npos ? 0 : from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
      }
  const std::string t = transcript();
  for (const char* mark : {"assert: ", "error: "})
    if (size_t at = t.find(mark); at != std::string::npos) return "transcript: " + t.substr(at, t.find('\n', at) - at);
  return "";
}

bool ChannelSession::picture(const std::string& pngPath) const {
  Display* x = XOpenDisplay(display_.name().c_str());
  if (!x) return false;
  const Window root = DefaultRootWindow(x);
  XWindowAttributes a;
  XGetWindowAttributes(x, root, &a);
  XImage* image = XGetImage(x, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  bool ok = false;
  if (image) {
    std::vector<uint32_t> pixels(size_t(a.width) * size_t(a.height));
    for (int y = 0; y < a.height; ++y)
      for (int xx = 0; xx < a.width; ++xx) pixels[size_t(y) * size_t(a.width) + size_t(xx)] = 0xFF000000u | (XGetPixel(image, xx, y) & 0xFFFFFFu);
    ok = testsupport::WritePng(pngPath, uint32_t(a.width), uint32_t(a.height), pixels.data());
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return ok;
}

void ChannelSession::keepLogs(const std::string& dir) const {
  fs::create_directories(dir);
  const auto copy = [&](const std::string& from, const std::string& name) {
    std::error_code ignored;
    if (fs::exists(from)) fs::copy_file(from, dir + "/" + name, fs::copy_options::overwrite_existing, ignored);
  };
  copy(run_.transcript.empty() ? run_.work + "/transcript.txt" : run_.transcript, "client-transcript.txt");
  copy(run_.work + "/output.txt", "client-output.txt");
  copy(serverOut_, "server-output.txt");
  copy(serverLog_, "server.log");
  copy(folder_.path() + "/HWGC.log", "HWGC.log");
}

}  // namespace channelplayer
