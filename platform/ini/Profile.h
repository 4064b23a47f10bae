#pragma once
// Windows profile files ("ini" files) over host paths: the channel ini, "Update.ini", setup.inf and
// savegame.ini. Every call reads the file afresh. Lines end in LF or CR LF; a line "[name]" opens a
// section, "key=value" lines belong to the section above them (lines before the first section, and
// lines without '=' or starting with ';', belong to none). Section and key names compare without
// case; blanks around names and values are dropped, and one pair of quotes around a value too. The
// first section of a name and the first key of a name in it count.
// A file is read up to kMaxFileBytes and a line up to kMaxLineBytes: a damaged or huge file reads as
// what those bytes hold.
#include <cstddef>
#include <string>
#include <vector>

namespace pini {

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 64 * 1024;
// The buffer of the usual profile-string calls.
constexpr size_t kTextBufferSize = 260;

// Where the layer's lines go (a cut file, a failed write); stderr when none is set.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

// The value of the key, or def (null: "") when the file, the section or the key is missing, copied
// into buf and cut to size - 1 bytes, always zero-terminated. Returns the bytes copied; size 0
// copies nothing.
size_t GetProfileString(const char* section, const char* key, const char* def, char* buf, size_t size,
                        const std::string& path);
// The same into a string, cut as a buffer of `size` bytes would cut it.
std::string GetProfileString(const char* section, const char* key, const char* def, const std::string& path,
                             size_t size = kTextBufferSize);
// The value's leading decimal digits (after an optional sign) as a number, saturated to the int
// range: "12abc" is 12, "abc" and "" are 0. def only when the key is missing.
int GetProfileInt(const char* section, const char* key, int def, const std::string& path);

// Sets key=value in the section, creating the file, the section or the key as needed; a null value
// removes the key. Every other line stays as it was. The file is rewritten through a temporary file
// and a rename, so a failed write leaves it whole. False (and a log line) when a name holds a line
// break, the key an '=' or the section a ']', when the value holds a line break, when the file is
// larger than kMaxFileBytes, or when it cannot be written.
bool WriteProfileString(const char* section, const char* key, const char* value, const std::string& path);

// The names of the sections, and of the keys of a section, in file order (duplicates once).
std::vector<std::string> SectionNames(const std::string& path);
std::vector<std::string> KeyNames(const char* section, const std::string& path);

}  // namespace pini
