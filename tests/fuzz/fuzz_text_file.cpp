// Text files: every text the database took reads back.
#include <cstring>

#include "FuzzSupport.h"
#include "services/TextDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("t.eng", data, size);
  TextDatabase db;
  db.LoadTextFile("t.eng");
  size_t sum = 0;
  for (int i = 0; i < db.GetCount(); ++i)
    if (const char* t = db.GetTextByIndex(i)) sum += std::strlen(t);
  (void)sum;
  return 0;
}
