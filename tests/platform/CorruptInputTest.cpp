// The registry's text files fed damaged copies of a good one: every read returns, found or not
// (the stored display settings too), and a write after it leaves a file that reads again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DisplaySettings.h"
#include "core/RegistryKey.h"
#include "platform/registry/Registry.h"
#include "support/CorruptInput.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using preg::Root;

// Builds a good registry file through the normal setters, then feeds damaged copies of its text
// back in. For each copy the callback replaces the file, resets the registry directory and reads
// whatever keys and values are still listed. The results of those reads are not checked, since
// damage may change them; they only have to return. A write and a fresh read then must succeed for
// every copy.
TEST(CorruptInput, RegistryFiles) {
  testsupport::TempProgramDir dir;
  const std::string regDir = dir.path() + "/registry";
  preg::SetRegistryDir(regDir);
  const char* const kKeys[] = {kSettingsKey, "Software\\Harwick\\Korvane\\Sound"};
  for (const char* key : kKeys) ASSERT_TRUE(preg::CreateKey(Root::CurrentUser, key));
  ASSERT_TRUE(preg::SetDword(Root::CurrentUser, kKeys[0], "RunWindowed", 1));
  // The quotes, backslash and newline put characters that are awkward in a text file among the
  // bytes to be damaged.
  ASSERT_TRUE(preg::SetString(Root::CurrentUser, kKeys[0], "GraphicsMode", "640x480 \"q\" \\ end\n"));
  ASSERT_TRUE(preg::SetString(Root::CurrentUser, kKeys[0], "Direct3DDevice", std::string(200, 'd')));
  ASSERT_TRUE(preg::SetDword(Root::CurrentUser, kKeys[0], "ZBuffer", 24));
  // The zero byte comes first, so the length has to come from the size passed in, not from a
  // terminator.
  const uint8_t raw[5] = {0, 0xFF, 7, 0x20, 0x7F};
  ASSERT_TRUE(preg::SetValue(Root::CurrentUser, kKeys[1], "Blob", preg::kTypeBinary, raw, sizeof raw));
  ASSERT_TRUE(preg::SetDword(Root::CurrentUser, kKeys[1], "Volume", 0x7FFFFFFF));
  const std::string text = dir.ReadFile("registry/HKCU.reg");
  ASSERT_FALSE(text.empty());

  testsupport::CorruptPlan plan;
  plan.randomFields = 32;
  ForEachCorruption(Bytes(text.begin(), text.end()), plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("registry/HKCU.reg", bytes);
    preg::SetRegistryDir(regDir);  // drops what was cached
    for (const char* key : {"Software", "Software\\Harwick", kKeys[0], kKeys[1]}) {
      preg::SubKeys(Root::CurrentUser, key);
      for (const std::string& name : preg::ValueNames(Root::CurrentUser, key)) {
        uint32_t type = 0, d = 0;
        std::vector<uint8_t> data;
        std::string s;
        // Each value goes through all three getters whatever its stored type, so mismatched reads
        // are covered too.
        preg::GetValue(Root::CurrentUser, key, name, &type, &data);
        preg::GetDword(Root::CurrentUser, key, name, &d);
        preg::GetString(Root::CurrentUser, key, name, &s);
      }
    }
    StoredDisplaySettings settings;
    ReadDisplaySettings(&settings);
    // Damage may have lost the key, so it is created again; where it survived, the call must still
    // succeed.
    ASSERT_TRUE(preg::CreateKey(Root::CurrentUser, kKeys[0]));
    ASSERT_TRUE(preg::SetDword(Root::CurrentUser, kKeys[0], "Written", 5));
    // Without this second reset the read could be answered from the cache instead of the file.
    preg::SetRegistryDir(regDir);
    uint32_t d = 0;
    EXPECT_TRUE(preg::GetDword(Root::CurrentUser, kKeys[0], "Written", &d));
    EXPECT_EQ(d, 5u);
  });
  preg::SetRegistryDir("");
}

}  // namespace
