/*
 * Turns plain values into the texts, decisions and checks that updates and downloads need, with no
 * input, output or shared state. The functions can be called in any order; RateLine builds on
 * FormatSize, and RestartCommandLine on Quoted.
 */
#include "channel/UpdateRules.h"

#include <cctype>
#include <cstdio>

namespace channel {

std::string FormatSize(int64_t bytes) {
  char text[48];
  // 1000000 bytes still read 1000.0 k; one byte more reads 1.0 mb.
  if (bytes <= 1000000)
    std::snprintf(text, sizeof text, "%.1f k", double(bytes) / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.1f mb", double(bytes) / 1000000.0);
  return text;
}

std::string RateLine(int64_t received, int64_t total, int64_t elapsedMs) {
  char rate[48];
  // Bytes per millisecond equal thousands of bytes per second: 250000 bytes in 2000 ms give 125.0
  // k/s.
  std::snprintf(rate, sizeof rate, "%.1f k/s", double(received) / double(elapsedMs < 1 ? 1 : elapsedMs));
  return FormatSize(received) + " of " + FormatSize(total) + " Received @ " + rate;
}

AfterTidewell DecideAfterTidewell(int exitCode, int doUpdate) {
  if (exitCode >= 0) return AfterTidewell::GoOn;
  return doUpdate ? AfterTidewell::RestartThroughIni : AfterTidewell::AskRestart;
}

namespace {
// An empty text is quoted too, as it would vanish when the line is split again.
std::string Quoted(const std::string& text) {
  return text.find_first_of(" \t") == std::string::npos && !text.empty() ? text : "\"" + text + "\"";
}
}  // namespace

std::string RestartCommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = Quoted(program) + " ";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? " " : "") + Quoted(args[i]);
  return line;
}

UpdatePlan PlanUpdateCheck(int edition, bool metaLoggedIn) {
  if (!metaLoggedIn) return UpdatePlan::Nothing;
  if (edition == 2) return UpdatePlan::UpdateInstalled;
  if (edition == 0) return UpdatePlan::OfferGame;
  return UpdatePlan::Nothing;  // demo and beta
}

bool PlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  // Read as unsigned, so that bytes above 0x7F, as in UTF-8 names, do not compare as below 0x20.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  // Two dots in a row are refused anywhere in the name, so a..b fails too.
  return name.find("..") == std::string::npos;
}

// With host:2121/pub/a.zip after the scheme, the result is host, 2121 and /pub/a.zip; without a
// slash the path is "/". The parts are gathered in a local struct, so out stays untouched on
// failure.
bool ParseFtpAddress(const std::string& address, FtpAddress* out) {
  const std::string scheme = "ftp://";
  if (address.size() > 2048 || address.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  const size_t slash = address.find('/', scheme.size());
  const std::string authority = address.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  FtpAddress a;
  const size_t colon = authority.rfind(':');
  a.host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    // Five digits at most keep the number below 100000, so it cannot overflow before the range
    // check.
    if (port.empty() || port.size() > 5) return false;
    a.port = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      a.port = a.port * 10 + (c - '0');
    }
    if (a.port < 1 || a.port > 65535) return false;
  }
  if (a.host.empty()) return false;
  a.path = slash == std::string::npos ? "/" : address.substr(slash);
  *out = a;
  return true;
}

}  // namespace channel
