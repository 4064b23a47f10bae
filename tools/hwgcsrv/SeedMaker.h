#pragma once
// hwgcsrv --make-seed SOURCE LOGINS OUT: the seed that the server reads, made from a seed without
// passwords and a file of demo logins ("user id=password" per line; blank lines and lines starting
// with "#" are skipped). Each password becomes the "password" hash of its [User <user id>] section.
// OUT is written whole or not at all (a temporary file, then a rename).
#include <string>

bool MakeSeed(const std::string& source, const std::string& logins, const std::string& out, std::string* error);
