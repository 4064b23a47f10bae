// A stand-in for the update program: appends its argument to "tidewell-calls.txt" beside itself and
// ends with the code that the first line of "tidewell-exit" beside itself names (0 without one).
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  char self[PATH_MAX] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 3;
  std::string dir = self;
  dir = dir.substr(0, dir.rfind('/'));
  std::ofstream(dir + "/tidewell-calls.txt", std::ios::app) << (argc > 1 ? argv[1] : "") << "\n";
  std::ifstream code(dir + "/tidewell-exit");
  int exitCode = 0;
  code >> exitCode;
  return exitCode;
}
