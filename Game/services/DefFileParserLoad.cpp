// The file side of DefFileParser: the whole file through the file library, then LoadText.
#include <cstdio>
#include <memory>

#include "services/DefFileParser.h"
#include "services/FileLibrary.h"

int DefFileParser::Load(const char* path) {
  Clear();
  char message[kErrorTextSize];
  // The text is built before the file is opened because the open, size and read failures all share
  // it; only an oversized file replaces it. snprintf cuts a long path to fit the buffer.
  std::snprintf(message, sizeof message, "File doesn't exist: %s", path ? path : "");
  FileLibrary& library = theFileLibrary();
  const int handle = path ? library.Open(path) : -1;
  if (handle == -1) {
    SetError(nullptr, message);
    return -1;
  }
  const int size = library.GetSize(handle);
  if (size < 0 || size > kMaxFileSize) {
    if (size > kMaxFileSize)
      std::snprintf(message, sizeof message, "File too large: %s", path);
    library.Close(handle);
    SetError(nullptr, message);
    return -2;
  }
  // The extra byte holds the NUL that ParseText requires at text[size]; a file of size 0 still
  // gets a one-byte buffer and is parsed as an empty text.
  std::unique_ptr<char[]> text(new char[static_cast<size_t>(size) + 1]);
  int got = 0;
  while (got < size) {
    const int n = library.Read(handle, text.get() + got, size - got);
    if (n == -1) {
      library.Close(handle);
      SetError(nullptr, message);
      return -2;
    }
    if (n <= 0) break;  // nothing left: take what arrived
    got += n;
  }
  library.Close(handle);
  text[static_cast<size_t>(got)] = '\0';
  return ParseText(text.get(), static_cast<size_t>(got));
}
