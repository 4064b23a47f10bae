#pragma once
// The login dialog's memory in the profile section "Login": the user ids typed before, the last one,
// and the remembered password. The password is never stored in clear: it is sealed with a random
// key of this user ($XDG_CONFIG_HOME/hwgc/login.key, mode 0600) by libsodium's secretbox, nonce and
// ciphertext in hex in "previousPW". A value that does not open counts as no remembered password.
#include <string>
#include <vector>

namespace channel {

struct LoginMemory {
  std::vector<std::string> userIds;
  std::string previousUID;
  bool rememberPW = false;
  std::string password;  // the remembered one, opened; empty when none
};

// The key file's host path: $XDG_CONFIG_HOME, else $HOME/.config, then "hwgc/login.key".
std::string LoginKeyPath();
LoginMemory LoadLogin();
// What "&Login" stores: the typed id added to the list unless an entry begins with it (without
// case), the count and entries, the remembered password (or none) and the id.
void StoreLogin(std::vector<std::string> userIds, const std::string& userId, bool remember, const std::string& password);
// True when no entry begins with the typed id, ignoring case.
bool NeedsAdding(const std::vector<std::string>& userIds, const std::string& typed);

// The sealed form (hex of nonce and ciphertext) and back; "" when the key is missing (seal creates
// it) or the value does not open.
std::string SealPassword(const std::string& password);
std::string OpenPassword(const std::string& sealed);

}  // namespace channel
