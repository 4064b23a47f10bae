// The menus' text input: always limited to its width, Enter as 10 or 13, no Escape, and its
// bound file created when bound and written when the input goes.
#include "gui/GuiTextInput.h"

#include <string>

#include "WidgetFixture.h"
#include "platform/fs/Fs.h"

namespace {

using guitest::CountCall;

struct TextInputTest : guitest::WidgetFixture {
  int calls = 0;
  // Returns an input that the click has made active, with the callback count cleared so that it
  // starts at what the test does next.
  GuiTextInput* Make(GuiRect r) {
    auto* input = new GuiTextInput(r);
    input->SetCallback(CountCall, &calls);
    theGuiManager().AddWindow(input);
    Click(r.left + 5, r.top + 5);
    calls = 0;
    return input;
  }
};

TEST_F(TextInputTest, ABoundFileIsCreatedEmptyAndReceivesTheTextWhenTheInputGoes) {
  GuiTextInput* input = Make(GuiRect{100, 100, 400, 130});
  input->BindConfigFile("save\\config\\player_name");
  EXPECT_TRUE(pfs::Exists("save\\config\\player_name"));
  EXPECT_EQ(pfs::FileSize("save\\config\\player_name"), 0);
  EXPECT_EQ(calls, 0) << "an empty file sets no text";
  // The \r is the Enter that ends the entry and is not part of the text.
  Type("Vela\r");
  EXPECT_EQ(input->Text(), "Vela");
  EXPECT_FALSE(input->IsActive());
  // The text is on disk only once the input is destroyed, so the file is read after this, and the
  // pointer must not be used again.
  theGuiManager().RemoveWindow(input, 1);
  EXPECT_EQ(dir.ReadFile("save/config/player_name"), "Vela");

  // The first line alone is longer than the 511 characters kept, so nothing of the second can get
  // in.
  dir.WriteFile("save/config/player_name", std::string(700, 'n') + "\nrest");
  GuiTextInput* again = Make(GuiRect{100, 100, 400, 130});
  again->BindConfigFile("save\\config\\player_name");
  EXPECT_EQ(again->Text().size(), 511u);
  EXPECT_EQ(again->GetCursor(), 511);
  // Loading a text from the file calls back once, unlike the empty file above.
  EXPECT_EQ(calls, 1);
}

TEST_F(TextInputTest, TypingIsAlwaysLimitedToTheWidthAndEscapeIsNotAnEnd) {
  GuiTextInput* input = Make(GuiRect{100, 100, 160, 130});
  ASSERT_TRUE(input->IsActive());
  const std::string many(80, 'M');
  Type(many.c_str());
  EXPECT_GT(input->Text().size(), 0u);
  EXPECT_LT(input->Text().size(), 80u);
  crFontSelect(0);
  // Measured with the input's own scales, since the menu font is not drawn at full size. The limit
  // is the full width, 160 - 100 = 60, with no margin taken off.
  crFontSetScale(input->scaleX, input->scaleY, 0.0f);
  EXPECT_LE(GuiTextWidth(input->Text().c_str()), 60);
  const std::string before = input->Text();
  theGuiManager().OnChar(27);
  // Unlike in the text field, Escape neither clears the text nor gives up the keyboard.
  EXPECT_TRUE(input->IsActive());
  EXPECT_EQ(input->Text(), before);
  theGuiManager().OnChar(10);
  EXPECT_FALSE(input->IsActive());
  EXPECT_EQ(input->Text(), before);
  SetClockOverride(0.75f, -1.0f);
  theGuiManager().Draw();
}

}  // namespace
