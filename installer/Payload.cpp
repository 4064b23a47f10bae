/*
 * Appends a cabinet to a program file and finds it there again at run time. MakePayload reads the
 * program, has PayloadBytes lay out all bytes in memory and writes the result; FindPayload works
 * from the other end, taking the fixed-size trailer first to learn where the cabinet begins. Both
 * sides must agree on the layout byte for byte, so a change to one needs the same change in the
 * other.
 */
#include "installer/Payload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "installer/InstallerState.h"
#include "platform/fs/Fs.h"

namespace installer {

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

bool FindPayload(const std::string& path, PayloadRange* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Log("Installer: cannot open own file %s", path.c_str());
    return false;
  }
  struct stat st;
  uint8_t trailer[kTrailerSize];
  // The size test comes first: for a file shorter than the trailer the read offset would be
  // negative.
  bool ok = fstat(fd, &st) == 0 && uint64_t(st.st_size) >= kTrailerSize &&
            pread(fd, trailer, sizeof trailer, off_t(st.st_size - off_t(kTrailerSize))) == ssize_t(sizeof trailer);
  close(fd);
  if (!ok || std::memcmp(trailer, kPayloadMagic, sizeof kPayloadMagic) != 0) {
    Log("Installer: %s carries no payload trailer", path.c_str());
    return false;
  }
  const uint64_t p = uint64_t(trailer[8]) | uint64_t(trailer[9]) << 8 | uint64_t(trailer[10]) << 16 |
                     uint64_t(trailer[11]) << 24;
  const uint64_t trailerAt = uint64_t(st.st_size) - kTrailerSize;
  // P is held in 64 bits, so P + 4 cannot wrap. A program of 1000 bytes with a cabinet of 50 makes
  // a file of 1066: P is 1000, the trailer starts at 1054 and the range is 1004 to 1054. An empty
  // cabinet passes.
  if (p + 4 > trailerAt) {
    Log("Installer: payload offset %llu lies behind the end of %s", (unsigned long long)p, path.c_str());
    return false;
  }
  out->cabinetBegin = p + 4;
  out->cabinetEnd = trailerAt;
  return true;
}

std::vector<uint8_t> PayloadBytes(const std::vector<uint8_t>& program, const std::vector<uint8_t>& cabinet) {
  std::vector<uint8_t> out = program;
  const uint32_t p = uint32_t(program.size());
  Put32(out, 1);
  out.insert(out.end(), cabinet.begin(), cabinet.end());
  out.insert(out.end(), kPayloadMagic, kPayloadMagic + sizeof kPayloadMagic);
  Put32(out, p);
  return out;
}

bool MakePayload(const std::string& programPath, const std::vector<uint8_t>& cabinet, const std::string& outPath,
                 std::string* error) {
  std::ifstream in(programPath, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + programPath;
    return false;
  }
  const std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The largest size let through gives P + 4 = 0xFFFFFFFF. PayloadBytes narrows the size to 32
  // bits without a check of its own.
  if (program.size() > 0xFFFFFFFBu) {
    if (error) *error = programPath + " is too large for a 32-bit payload offset";
    return false;
  }
  const std::vector<uint8_t> bytes = PayloadBytes(program, cabinet);
  if (!pfs::WriteHostFileAtomic(outPath, bytes.data(), bytes.size())) {
    if (error) *error = "cannot write " + outPath + ": " + std::strerror(errno);
    return false;
  }
  if (chmod(outPath.c_str(), 0755) != 0) {
    if (error) *error = "cannot make " + outPath + " executable: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace installer
