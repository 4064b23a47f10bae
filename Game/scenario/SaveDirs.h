#pragma once
// Directory and text utilities of saved games: copying slots to and from save\work, whole-file
// reads and writes, and the line and word cutters of the small save files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A saved file larger than this is not a file the game wrote: the slot copy skips it.
constexpr int64_t kMaxSaveFileSize = 64LL * 1024 * 1024;

// Deletes every plain file of the disk directory (sub-directories stay). 0, or -1 when one could
// not be deleted.
int DeleteFilesInDir(const char* dir);
// Copies src, read through the file library (loose file or archive), to the disk file dst in
// 64 KiB blocks; dst is replaced only once the copy is complete. 0; -1 src missing; -2 a read,
// write or the replacement failed (logged).
int CopyFileToDisk(const char* src, const char* dst);
// True for a name a slot may hold: not empty, no '\\', '/', "..", nor control characters.
bool IsPlainSaveFileName(const std::string& name);
// Why the file name of dir is not one a slot copy takes (the log line), or empty when it is:
// a name that is not plain, not a regular file, or a size over kMaxSaveFileSize.
std::string SaveFileSkipReason(const char* dir, const std::string& name);
// Empties dst, then copies every regular file of src with a plain name and a sane size; others are
// skipped with a log line. 0, or -1 when a copy failed (logged).
int CopySaveDir(const char* src, const char* dst);
// The whole file through the file library; its size, 0 when missing, empty or over maxSize.
size_t ReadFileToBuffer(const char* path, std::vector<uint8_t>* out, size_t maxSize = kMaxSaveFileSize);
// Replaces the disk file through a temporary file: 0, or -1 (logged).
int WriteBufferToFile(const char* path, const void* data, size_t size);
// Copies the line starting at src into dst (at most dstSize - 1 characters, always terminated when
// dstSize > 0; the rest of a longer line is passed over). Returns the position after the line end
// (CR, LF or CR LF), or null when src is null or empty.
const char* CopyTextLine(char* dst, const char* src, size_t dstSize);
// Skips blanks and tabs, then copies the characters from '!' upwards (at most dstSize - 1, the
// rest of a longer word is passed over). Returns the rest of the text, null for null text.
const char* CopyWord(char* dst, const char* text, size_t dstSize);
// Writes an LZSS-packed copy "<name>.pk" of every plain file of the directory except "checksums"
// and the ".pk" files themselves. The number of files packed, or -1 when one failed (logged).
int PackDirectory(const char* dir);
