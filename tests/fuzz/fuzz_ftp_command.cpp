// The FTP service's command lines come from any local program: any bytes as lines to one session
// of the demo downloads' folder. Every line gets a reply (or closes), and a file to send is always
// one inside the folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FtpService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = std::filesystem::canonical(KORV_DOWNLOADS_DIR).string();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ftp::Session session(folder);
  size_t at = 0;
  for (int lines = 0; at <= bytes.size() && lines < 64; ++lines) {
    const size_t end = std::min(bytes.find('\n', at), bytes.size());
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const ftp::Reply reply = session.handle(line, (lines & 1) != 0);
    if (reply.text.size() < 5 || reply.text.compare(reply.text.size() - 2, 2, "\r\n") != 0) std::abort();
    if (!reply.retrieve.empty()) {
      const std::string real = std::filesystem::weakly_canonical(reply.retrieve).string();
      if (real.compare(0, folder.size() + 1, folder + "/") != 0 || !std::filesystem::is_regular_file(real)) std::abort();
    }
    if (reply.close) break;
  }
  return 0;
}
