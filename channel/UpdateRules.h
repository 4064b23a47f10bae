#pragma once
// The wx-free rules of the self-update and the game downloads: the sizes and the rate line, the
// start-up decision after the update program, the game update check by edition, the download
// address and the names that may become local files.
#include <cstdint>
#include <string>
#include <vector>

namespace channel {

// "%.1f k" (bytes / 1000) up to 1000000 bytes, "%.1f mb" (bytes / 1000000) above.
std::string FormatSize(int64_t bytes);
// "<received> of <total> Received @ %.1f k/s", bytes per millisecond since the start (at least 1 ms).
std::string RateLine(int64_t received, int64_t total, int64_t elapsedMs);

// What the start-up does after the update program ended with that code.
enum class AfterTidewell { GoOn, RestartThroughIni, AskRestart };
AfterTidewell DecideAfterTidewell(int exitCode, int doUpdate);

// The command line that starts the client again: its program (in double quotes when it holds a
// blank) and its arguments (likewise), as the update program splits it.
std::string RestartCommandLine(const std::string& program, const std::vector<std::string>& args);

// What the lobby's update check does for the installed edition.
enum class UpdatePlan { Nothing, UpdateInstalled, OfferGame };
UpdatePlan PlanUpdateCheck(int edition, bool metaLoggedIn);

// A file name from the meta server that may name a local file: a plain name, no folder part.
bool PlainFileName(const std::string& name);

// An "ftp://host[:port]/path" address; false for anything else (another scheme, no host, a bad port,
// user names or control bytes).
struct FtpAddress {
  std::string host;
  int port = 21;
  std::string path;  // from the first '/' after the host
};
bool ParseFtpAddress(const std::string& address, FtpAddress* out);

}  // namespace channel
