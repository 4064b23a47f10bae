/*
 * Checks a text store that fills from marked-up buffers or direct calls and finds entries by key,
 * ignoring case. Load() hands a buffer to the reader: a word such as #key# opens an entry, the
 * text up to the next marker becomes its content, and the buffer name is kept as its source. A
 * replaced entry keeps its index, so several checks compare indices across loads. Asking for an
 * absent key returns one shared fallback string and logs a line, which the capture counts.
 */
#include "services/TextDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "services/GameRandom.h"
#include "support/TestSupport.h"

namespace {

class TextDatabaseTest : public ::testing::Test {
 protected:
  // Data and size are passed rather than a C string, so zero bytes in random input reach the
  // reader too.
  void Load(const std::string& text, const char* name = "data\\texts\\test.eng") {
    db_.LoadTextBuffer(name, text.data(), text.size());
  }
  std::string Text(const char* key) { return db_.HasKey(key) ? db_.GetText(key) : "<none>"; }

  // Members are destroyed in reverse order, so the store goes first and the temporary directory
  // last.
  testsupport::TempProgramDir dir_;
  LogCapture log_;
  TextDatabase db_;
};

TEST_F(TextDatabaseTest, HashOfKeys) {
  EXPECT_EQ(TextDatabase::Hash(""), 0);
  EXPECT_EQ(TextDatabase::Hash(nullptr), 0);
  // "a": s = (97 * 2) mod 256 = 194; (1 << 9) | (194 << 1) | (97 & 3)
  EXPECT_EQ(TextDatabase::Hash("a"), 901);
  EXPECT_EQ(TextDatabase::Hash("I_LD_World"), TextDatabase::Hash("i_ld_world"));
  EXPECT_EQ(TextDatabase::Hash("\xff\xfe\xfd\xfc\xfb\xfa\xf9"), TextDatabase::Hash("\xff\xfe\xfd\xfc\xfb\xfa\xf9"));
  // Bytes such as 0xff are negative where char is signed, yet the result must stay a valid bucket
  // index, 0 to kBuckets - 1.
  for (const char* k : {"war_unitkilled", "st_won", "\xff\xff\xff\xff\xff\xff\xff", "zzzzzzzzzzzzzzz"}) {
    EXPECT_GE(TextDatabase::Hash(k), 0) << k;
    EXPECT_LT(TextDatabase::Hash(k), TextDatabase::kBuckets) << k;
  }
}

TEST_F(TextDatabaseTest, SetTextFindsKeysWithoutCase) {
  // SetText() returns the entry's index: 0 and 1 for the two new keys, then 1 again when st_won is
  // replaced.
  EXPECT_EQ(db_.SetText("i_ld_world", "Loading world"), 0);
  EXPECT_EQ(db_.SetText("St_Won", "Won"), 1);
  EXPECT_STREQ(db_.GetText("I_LD_WORLD"), "Loading world");
  EXPECT_EQ(db_.GetEntry(1)->key, "st_won");  // lower-cased when created
  EXPECT_EQ(db_.SetText("ST_WON", "Victory"), 1);
  EXPECT_EQ(db_.GetEntry(1)->key, "ST_WON");  // a replacement takes the given key
  EXPECT_STREQ(db_.GetText("st_won"), "Victory");
  EXPECT_EQ(db_.GetIndex("st_WON"), 1);
  EXPECT_EQ(db_.GetIndex("nope"), -1);
  EXPECT_EQ(db_.GetTextLength("st_won"), 7);
  EXPECT_EQ(db_.GetTextLength("nope"), -1);
  EXPECT_EQ(db_.GetCount(), 2);
  EXPECT_TRUE(db_.ReplaceTextByIndex(0, "World"));
  EXPECT_TRUE(db_.ReplaceText("ST_won", "Done"));
  EXPECT_STREQ(db_.GetTextByIndex(0), "World");
  EXPECT_STREQ(db_.GetTextByIndex(1), "Done");
  // Two entries exist, so index 2 is one past the end and is refused.
  EXPECT_FALSE(db_.ReplaceTextByIndex(2, "x"));

  // Many keys in one bucket's chain stay apart.
  for (int i = 0; i < 3000; ++i) db_.SetText(("k" + std::to_string(i)).c_str(), std::to_string(i).c_str());
  EXPECT_STREQ(db_.GetText("K2999"), "2999");
  // Two entries came before the loop, so k0 got index 2 and keeps it while 2999 more are added.
  EXPECT_EQ(db_.GetIndex("k0"), 2);
  db_.Clear();
  EXPECT_EQ(db_.GetCount(), 0);
  EXPECT_FALSE(db_.HasKey("k1"));
  EXPECT_EQ(db_.GetSourceCount(), 0);
}

TEST_F(TextDatabaseTest, MissingTextIsLoggedOncePerKey) {
  db_.SetText("a", "A");
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(db_.GetText("no_such_key"), "MissingText");
  // On char pointers EXPECT_EQ compares addresses, not characters. The upper-case spelling counts
  // as the same missing key, so the total below stays at 2.
  EXPECT_EQ(db_.GetText("NO_SUCH_KEY"), TextDatabase::MissingText());  // one shared string
  EXPECT_STREQ(db_.GetText("other"), "MissingText");
  EXPECT_EQ(log_.Count("Missing key: \"no_such_key\"\n"), 1);
  EXPECT_EQ(log_.Count("Missing key: \"other\"\n"), 1);
  EXPECT_EQ(log_.Count("Missing key"), 2);

  log_.Reset();
  EXPECT_STREQ(db_.GetTextByIndex(db_.GetCount()), "MissingText");
  EXPECT_STREQ(db_.GetTextByIndex(-1), "MissingText");
  EXPECT_EQ(db_.GetEntry(db_.GetCount()), nullptr);
  EXPECT_EQ(log_.Text(), "");  // no line for indices

  // Distinct missing keys stop being logged at the cap, so text.log stays bounded.
  for (size_t i = 0; i < TextDatabase::kMaxLoggedMissingKeys + 50; ++i) db_.GetText(("m" + std::to_string(i)).c_str());
  // This is an upper bound, not an exact count, since the two keys logged before Reset() may have
  // used up part of the cap.
  EXPECT_LE(static_cast<size_t>(log_.Count("Missing key")), TextDatabase::kMaxLoggedMissingKeys);
}

TEST_F(TextDatabaseTest, WordsWhiteSpaceAndMarkers) {
  Load("#a#\nHello  world\n\n#b# x");
  EXPECT_EQ(Text("a"), "Hello  world");
  EXPECT_EQ(Text("b"), "x");

  struct Case {
    const char* file;
    const char* key;
    const char* text;
  };
  // In the control character row the literal is split after \x02, because the B that follows is a
  // hex digit and would join the escape. The byte 0x7f is kept, unlike 0x01 and 0x02.
  const Case cases[] = {
      {"ignored before\n#k#\ntext", "k", "text"},
      {"#k#\n\nsecond line", "k", "\nsecond line"},          // only the first run is dropped
      {"#k#\r\nline1\r\nline2\r\n", "k", "line1\nline2"},       // CR before LF dropped
      {"#k#\tTab\there  \t\n", "k", "Tab\there"},               // trailing white space cut
      {"#k#\nuse # and #x and x#y", "k", "use # and #x and x#y"},  // '#' inside text words
      {"#k#\n{b}Bold{} \xe4\xf6\xfc", "k", "{b}Bold{} \xe4\xf6\xfc"},
      {"#k#\nA\x01\x02" "B \x7f C", "k", "AB \x7f C"},          // control characters skipped
      {"#k#\nA\rB", "k", "AB"},                                  // a lone CR too
      {"#a#\n#k#\nx", "a", "<none>"},                            // marker right after marker
      {"#a#   \n\n  \n#k#\nx", "a", "<none>"},                   // only white space
      {"##\nlost\n#k#\nkept", "lost", "<none>"},                 // empty key adds nothing
      {"#k#", "k", "<none>"},
      {"#", "#", "<none>"},
      {"# k #\nx", "k", "<none>"},                               // not a marker: ignored before any key
  };
  for (const Case& c : cases) {
    // Many cases share the key k, so without this an earlier text could satisfy a later case.
    db_.Clear();
    Load(c.file);
    EXPECT_EQ(Text(c.key), c.text) << c.file;
  }
  db_.Clear();
  Load("##\nlost\n#k#\nkept");
  EXPECT_EQ(db_.GetCount(), 1);
}

TEST_F(TextDatabaseTest, DatesOfMarkers) {
  // A date needs all five numbers, as day.month.year:hour.minute. The markers for n and p have too
  // few, so their date stays 0, but n's text is still stored.
  Load("#k#12.10.2001:14.30#\nText\n#n#12.10#\nNo date\n#p#1.2.3:4#\nPartial\n");
  int d = 0, m = 0, y = 0, h = 0, mi = 0;
  ASSERT_TRUE(db_.GetDate("K", &d, &m, &y, &h, &mi));
  EXPECT_EQ(d, 12);
  EXPECT_EQ(m, 10);
  EXPECT_EQ(y, 2001);
  EXPECT_EQ(h, 14);
  EXPECT_EQ(mi, 30);
  EXPECT_EQ(Text("k"), "Text");
  EXPECT_EQ(db_.GetEntry(db_.GetIndex("n"))->date, 0u);
  EXPECT_EQ(db_.GetEntry(db_.GetIndex("p"))->date, 0u);
  EXPECT_EQ(Text("n"), "No date");

  // A later text without a date keeps the earlier date.
  Load("#k#\nNewer\n", "data\\texts\\test.xxx");
  ASSERT_TRUE(db_.GetDate("k", &d, &m, &y, &h, &mi));
  EXPECT_EQ(y, 2001);
  EXPECT_EQ(Text("k"), "Newer");
  EXPECT_TRUE(db_.SetDate("k", 1, 2, 1999, 3, 4));
  ASSERT_TRUE(db_.GetDate("k", &d, &m, &y, &h, &mi));
  // Packs four fields into one check: 1 * 10000 + 2 * 1000 + 3 * 10 + 4 = 12034.
  EXPECT_EQ(d * 10000 + m * 1000 + h * 10 + mi, 12034);
  EXPECT_EQ(y, 1999);
  EXPECT_FALSE(db_.GetDate("none", &d, &m, &y, &h, &mi));
}

TEST_F(TextDatabaseTest, LaterFileOverridesKeepingIndexAndRecordsSources) {
  Load("#one#\nFirst\n#two#\nSecond\n", "data\\texts\\game.eng");
  // TWO matches the existing key, so it keeps index 1 and takes the new text and source, while
  // three is appended at index 2.
  Load("#TWO#\nOverride\n#three#\nThird\n", "data\\texts\\patch.xxx");
  EXPECT_EQ(Text("two"), "Override");
  EXPECT_EQ(db_.GetIndex("two"), 1);
  EXPECT_EQ(db_.GetIndex("three"), 2);
  EXPECT_STREQ(db_.GetSourceName("one"), "data\\texts\\game.eng");
  EXPECT_STREQ(db_.GetSourceName("two"), "data\\texts\\patch.xxx");
  EXPECT_STREQ(db_.GetSourceNameByIndex(2), "data\\texts\\patch.xxx");
  Load("#four#\nx\n", "DATA\\TEXTS\\GAME.ENG");  // same path: no second list entry
  EXPECT_EQ(db_.GetSourceCount(), 2);
  EXPECT_TRUE(db_.SetSourceName("four", "elsewhere"));
  EXPECT_STREQ(db_.GetSourceName("four"), "elsewhere");
  EXPECT_EQ(db_.GetSourceName("none"), nullptr);
  db_.SetText("fresh", "x");
  EXPECT_EQ(db_.GetSourceName("fresh"), nullptr);  // no source until set
}

TEST_F(TextDatabaseTest, LongInputIsHeldAndGarbageNeverHarms) {
  const std::string longKey(5000, 'k');
  const std::string longWord(20000, 'w');
  std::string bigText;
  for (int i = 0; i < 3000; ++i) bigText += "word" + std::to_string(i) + " \n";
  Load("#" + longKey + "#\n" + longWord + "\n#big#\n" + bigText);
  EXPECT_EQ(Text(longKey.c_str()), longWord);
  // Each word ends in a space and a line end. Those inside the text are kept and only the last
  // pair is trimmed, so 28890 bytes become 28888.
  EXPECT_EQ(db_.GetTextLength("big"), static_cast<int>(bigText.size()) - 2);

  // Random bytes, with many '#' and line ends, never crash the reader.
  korv::srand(7);
  for (int round = 0; round < 200; ++round) {
    std::string junk;
    int n = korv::rand() % 600;
    for (int i = 0; i < n; ++i) {
      int r = korv::rand() % 8;
      // Three of the eight values force a marker sign, line end or space, so that markers form far
      // more often than in evenly spread bytes.
      junk += r == 0 ? '#' : r == 1 ? '\n' : r == 2 ? ' ' : static_cast<char>(korv::rand() & 0xFF);
    }
    db_.Clear();
    Load(junk);
    // Whatever the input, a stored entry must have both a key and a text.
    for (int i = 0; i < db_.GetCount(); ++i) {
      ASSERT_FALSE(db_.GetEntry(i)->key.empty());
      ASSERT_FALSE(db_.GetEntry(i)->text.empty());
    }
  }
  // A null buffer with a nonzero length must return without being read.
  db_.LoadTextBuffer("null", nullptr, 5);
}

TEST(TextDatabaseLanguages, SuffixesByIndex) {
  const char* expected[] = {"eng", "ger", "fre", "jp", "it", "sp", "pol", "kor",
                            "chi", "swe", "dan", "nor", "heb", "cze", "hun"};
  // The table holds 15 suffixes, so kLanguageCount must not exceed 15 or this loop reads past its
  // end.
  for (int i = 0; i < TextDatabase::kLanguageCount; ++i) EXPECT_STREQ(TextDatabase::LanguageSuffix(i), expected[i]);
  EXPECT_EQ(TextDatabase::LanguageSuffix(15), nullptr);
  EXPECT_EQ(TextDatabase::LanguageSuffix(-1), nullptr);
  EXPECT_EQ(&theTextDatabase(), &theTextDatabase());
}

}  // namespace
