/* Run once by the build's configuration: a development key pair of the publisher in the folder of its
   argument, as `hwsign keygen` writes one (hex lines; the private key mode 0600). */
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int WriteHex(const char* path, const unsigned char* data, size_t size, int mode) {
  char hex[2 * 64 + 2];
  sodium_bin2hex(hex, sizeof hex, data, size);
  strcat(hex, "\n");
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.tmp", path);
  const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return 0;
  const size_t n = strlen(hex);
  const int ok = write(fd, hex, n) == (ssize_t)n && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  sodium_memzero(hex, sizeof hex);
  return close(fd) == 0 && ok && rename(temp, path) == 0;
}

int main(int argc, char** argv) {
  if (argc != 2 || sodium_init() < 0) return 2;
  unsigned char pub[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pub, secret);
  char path[4096];
  snprintf(path, sizeof path, "%s/publisher.key", argv[1]);
  int ok = WriteHex(path, secret, sizeof secret, 0600);
  snprintf(path, sizeof path, "%s/publisher.pub", argv[1]);
  ok = ok && WriteHex(path, pub, sizeof pub, 0644);
  sodium_memzero(secret, sizeof secret);
  return ok ? 0 : 1;
}
