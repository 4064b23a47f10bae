// The game download's loop on loopback (1024-byte blocks, and after each one the progress and a
// check for pending window messages) beside libcurl alone writing the same file in the same run; and
// the check of a downloaded file (digest and publisher signature) over 100 MB.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FtpService.h"
#include "RequestLog.h"
#include "channel/FtpTransfer.h"
#include "channel/UpdateRules.h"
#include "platform/tessera/Signature.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileBytes = 32u << 20;

struct Server {
  Server() {
    folder = fs::temp_directory_path() / ("korv-ftp-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder + "/game.bin", std::ios::binary) << std::string(kFileBytes, 'g');
    std::string error;
    if (!ftp.start("127.0.0.1", 0, folder, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    address = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/game.bin";
    local = folder + "/local.bin";
  }
  ~Server() {
    ftp.stop();
    fs::remove_all(folder);
  }
  RequestLog log;
  FtpService ftp{log};
  std::string folder, address, local;
};

Server& TheServer() {
  static Server server;
  return server;
}

size_t ToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, 1, size * count, static_cast<std::FILE*>(file));
}

// The client's loop: per block the rate line and a poll of a descriptor with nothing pending, as
// the event loop's check for window messages finds it.
void BM_DownloadLoopWithPerBlockHandling(benchmark::State& state) {
  Server& s = TheServer();
  const int wake = ::eventfd(0, EFD_NONBLOCK);
  std::string status;
  for (auto _ : state) {
    channel::FtpTransfer transfer;
    transfer.onBlock = [&](int64_t received, int64_t total) {
      status = channel::RateLine(received, total, 1000);
      pollfd p{wake, POLLIN, 0};
      benchmark::DoNotOptimize(::poll(&p, 1, 0));
      return true;
    };
    // The transfer makes its file anew and refuses one that is there: the last one goes, untimed.
    state.PauseTiming();
    fs::remove(s.local);
    state.ResumeTiming();
    std::string error;
    if (transfer.run(s.address, s.local, &error) != channel::FtpTransfer::Result::Ok) state.SkipWithError(error.c_str());
  }
  ::close(wake);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_DownloadLoopWithPerBlockHandling)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: libcurl alone, its own buffer size, the same file to the same disk.
void BM_PlainLibcurl(benchmark::State& state) {
  Server& s = TheServer();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    // A new file, as the client's loop writes.
    state.PauseTiming();
    fs::remove(s.local);
    state.ResumeTiming();
    std::FILE* out = std::fopen(s.local.c_str(), "wb");
    if (!out) return state.SkipWithError(("cannot create " + s.local).c_str());
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, s.address.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::fclose(out);
    if (rc != CURLE_OK) state.SkipWithError(curl_easy_strerror(rc));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_PlainLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check before a downloaded file starts: its digest (as the mirror checks) and the publisher's
// signature over it, 100 MB.
void BM_DigestAndSignatureOf100MB(benchmark::State& state) {
  const std::string path = (fs::temp_directory_path() / ("korv-sign-bench-" + std::to_string(::getpid()))).string();
  std::ofstream(path, std::ios::binary) << std::string(100u << 20, 's');
  Tessera::StartSignatures();
  Tessera::SecretKey secret;
  Tessera::PublicKey pub;
  {
    // A throw-away key pair, made the way hwsign makes one.
    const std::string keys = path + "-keys";
    fs::create_directories(keys);
    std::string error;
    Tessera::MakeKeyPair(keys, &error);
    Tessera::LoadSecretKey(keys + "/publisher.key", &secret, &error);
    pub = Tessera::PublicOf(secret);
    fs::remove_all(keys);
  }
  Tessera::Signature signature;
  std::string error;
  Tessera::SignFile(secret, path, &signature, &error);
  for (auto _ : state) {
    Tessera::Digest digest;
    benchmark::DoNotOptimize(Tessera::DigestFile(path, &digest));
    if (!Tessera::VerifyFile(pub, path, signature)) state.SkipWithError("not verified");
  }
  fs::remove(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(100u << 20));
}
BENCHMARK(BM_DigestAndSignatureOf100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
