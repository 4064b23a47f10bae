// mkpayload PROGRAM CABINET OUT: the installer file: the program's bytes, the u32 1, the cabinet
// and the trailer that tells where the payload starts; OUT is made executable.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "installer/Payload.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mkpayload PROGRAM CABINET OUT\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkpayload: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::vector<uint8_t> cabinet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  if (!installer::MakePayload(argv[1], cabinet, argv[3], &error)) {
    std::fprintf(stderr, "mkpayload: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
