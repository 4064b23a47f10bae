// The string tables: the language follows the locale, and both tables agree on every text's
// arguments (a mismatch would hand the formatter the wrong values).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "installer/Strings.h"

namespace strtest {

// Collects the character after each percent sign, in order: "%s of %d" gives "sd". The inner step
// moves past that character, so "%%" gives a single "%" and its second sign does not start another
// conversion.
std::string Conversions(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p)
    if (*p == '%' && p[1]) out += *++p;
  return out;
}

TEST(InstallerStrings, LanguageAndTables) {
  using installer::Language;
  installer::ResetLanguage();
  struct Case {
    const char* all;
    const char* lang;
    Language want;
  };
  // LC_ALL wins over LANG, and an empty LC_ALL counts as not set: "de_AT" beats "en_US", while ""
  // leaves the choice to LANG. With both empty the result is English.
  const Case cases[] = {{"", "de_DE.UTF-8", Language::German},
                        {"", "en_GB.UTF-8", Language::English},
                        {"de_AT", "en_US", Language::German},
                        {"", "", Language::English}};
  for (const Case& c : cases) {
    setenv("LC_ALL", c.all, 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(installer::CurrentLanguage(), c.want) << c.all << "/" << c.lang;
  }
  unsetenv("LC_ALL");
  setenv("LANG", "de_DE", 1);
  EXPECT_STREQ(installer::LoadText(3), "Harwick Game Channel");
  EXPECT_STREQ(installer::LoadText(29), installer::TextOf(29, Language::German));
  // An explicit choice beats the environment, where LANG is still de_DE.
  installer::SetLanguage(Language::English);
  EXPECT_STREQ(installer::LoadText(29),
               "The installation has been canceled. You may not be able to use the software.");
  for (int id : {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 22, 23, 29, 30}) {
    const char* en = installer::TextOf(id, Language::English);
    const char* de = installer::TextOf(id, Language::German);
    EXPECT_NE(std::string(en), "") << id;
    EXPECT_NE(std::string(de), "") << id;
    EXPECT_EQ(Conversions(en), Conversions(de)) << id;
  }
  // An unknown number gives an empty string, not a null pointer.
  EXPECT_STREQ(installer::TextOf(99, Language::English), "");
  unsetenv("LANG");
}

}  // namespace strtest
