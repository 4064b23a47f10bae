// stand_in_game: what the lobby plug-in starts in the tests in place of the game. It records its
// arguments, working directory, own address (KORVANE_NET_ADDRESS) and the netgame.ini it finds in
// "standin-record.txt" of its working directory (written whole through a rename), then stays alive
// until a file "standin-end" appears there, or at most ten minutes (a test that died), and exits with 0.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::ostringstream record;
  record << "args:";
  for (int i = 1; i < argc; ++i) record << ' ' << argv[i];
  record << "\ncwd: " << fs::current_path().string() << "\n";
  const char* address = std::getenv("KORVANE_NET_ADDRESS");
  record << "address: " << (address ? address : "") << "\n";
  std::ifstream ini("netgame.ini", std::ios::binary);
  if (ini) {
    record << "netgame.ini:\n" << ini.rdbuf();
  } else {
    record << "netgame.ini: none\n";
  }
  {
    std::ofstream out("standin-record.txt.tmp", std::ios::binary);
    out << record.str();
    if (!out) return 2;
  }
  fs::rename("standin-record.txt.tmp", "standin-record.txt");
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (!fs::exists("standin-end") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
