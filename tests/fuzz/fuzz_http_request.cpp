// Requests to the channel server's web pages come from any local program: any bytes as a request,
// read within the bounds piece by piece as from a socket, then answered. An answer or a close, and
// a page served is always one of the folder's own files.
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
  if (size > 64 * 1024) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // As the server receives them: a few bytes at a time (the first byte says how many), checked after
  // each piece until the request is complete or broken.
  const size_t piece = size ? 1 + data[0] % 64 : 1;
  std::string request;
  web::Reading state = web::Reading::kMore;
  for (size_t at = 0; at < size && state == web::Reading::kMore; at += piece) {
    request.append(bytes, at, piece);
    state = web::Check(request);
  }
  if (state != web::Reading::kComplete) return 0;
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
