#pragma once
// Password hashes and user keys over libsodium. Passwords are only ever held as libsodium's
// password hash strings; no password is logged or stored in clear.
#include <string>

namespace passwords {

// Once, before any other call; false when libsodium cannot start.
bool Start();
// A hash string of the password. The demo and test seeds use libsodium's least work, so that the
// many logins of the tests stay fast; a real service would use the interactive limits.
std::string Hash(const std::string& password, bool leastWork);
bool Verify(const std::string& hash, const std::string& password);
// A fresh random user key: 32 hexadecimal digits.
std::string NewKey();
// Compares in a time that does not depend on where the texts differ.
bool SameKey(const std::string& a, const std::string& b);

}  // namespace passwords
