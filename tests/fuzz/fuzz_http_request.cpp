// Requests to the channel server's web pages come from any local program: any bytes as a request,
// read within the bounds as from a socket, then answered. An answer or a close, and a page served
// is always one of the folder's own files.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "WebService.h"

namespace {

const std::set<std::string>& Pages() {
  static const std::set<std::string> pages = [] {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(KORV_PAGES_DIR)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out.insert(s.str());
    }
    return out;
  }();
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string request;
  int pair[2];
  if (size > 64 * 1024 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  (void)!::send(pair[1], bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(pair[1], SHUT_WR);
  const bool read = web::ReadRequest(pair[0], &request);
  ::close(pair[0]);
  ::close(pair[1]);
  if (!read) return 0;
  std::string logged;
  const std::string answer = web::Answer(request, KORV_PAGES_DIR, &logged);
  if (answer.rfind("HTTP/1.0 200 OK\r\n", 0) == 0 && request.rfind("HEAD ", 0) != 0) {
    const size_t body = answer.find("\r\n\r\n");
    if (body == std::string::npos || !Pages().count(answer.substr(body + 4))) std::abort();
  }
  for (char c : logged)
    if (c < 0x20 || c > 0x7E) std::abort();
  return 0;
}
