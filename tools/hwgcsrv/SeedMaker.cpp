/*
 * Turns a seed and a list of logins into a seed with password hashes. The source is loaded first,
 * so a seed that breaks a rule stops the run before anything is written. Then a copy beside the
 * target takes one hash per login line, and a rename puts it in place.
 */
#include "SeedMaker.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Passwords.h"
#include "ServerSeed.h"
#include "platform/ini/Profile.h"

namespace fs = std::filesystem;

bool MakeSeed(const std::string& source, const std::string& logins, const std::string& out, std::string* error) {
  ServerSeed seed;
  if (!seed.load(source, error)) return false;
  std::ifstream in(logins);
  if (!in) {
    *error = "cannot read " + logins;
    return false;
  }
  std::error_code ec;
  const fs::path target(out);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // The process id keeps two runs for the same target apart; the same folder keeps the rename
  // within one file system.
  const std::string temp = out + ".tmp" + std::to_string(::getpid());
  if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec)) {
    *error = "cannot write " + temp + ": " + ec.message();
    return false;
  }
  auto fail = [&](const std::string& why) {
    fs::remove(temp, ec);
    *error = why;
    return false;
  };
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    // Without "=" eq is npos and the whole line becomes the login; the test below refuses it even
    // if it names a user.
    const std::string login = line.substr(0, eq);
    bool known = false;
    for (const SeedUser& u : seed.users) known = known || u.login == login;
    if (eq == std::string::npos || !known)
      return fail(logins + ":" + std::to_string(number) + ": not \"user id=password\" of a user of the seed");
    // Only the first "=" separates: "ann=a=b" gives the password "a=b".
    const std::string hash = passwords::Hash(line.substr(eq + 1), true);
    if (hash.empty()) return fail("the password hash could not be made");
    if (!pini::WriteProfileString(("User " + login).c_str(), "password", hash.c_str(), temp))
      return fail("cannot write " + temp);
  }
  fs::rename(temp, out, ec);
  if (ec) return fail("cannot write " + out + ": " + ec.message());
  return true;
}
