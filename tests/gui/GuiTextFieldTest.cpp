// The text field: activation through the capture, typing, the width limit, backspace, Enter as
// 10 or 13, Escape.
#include "gui/GuiTextField.h"

#include <string>

#include "WidgetFixture.h"

namespace {

using guitest::CountCall;

struct TextFieldTest : guitest::WidgetFixture {
  int calls = 0;
  // Returns a field that is already active, with the keyboard captured. It has to be in the
  // manager before the press, or the click would not find it.
  GuiTextField* Make(GuiRect r, const char* text = nullptr) {
    auto* field = new GuiTextField(r, text);
    field->SetCallback(CountCall, &calls);
    theGuiManager().AddWindow(field);
    Press(r.left + 5, r.top + 5);  // activates
    Release(r.left + 5, r.top + 5);
    // Drops whatever the activation itself called back, so tests count from the first key.
    calls = 0;
    return field;
  }
};

TEST_F(TextFieldTest, KeepsTheFirst511CharactersOfALongText) {
  const std::string text(600, 'k');
  GuiTextField field(GuiRect{0, 0, 100, 20}, text.c_str());
  EXPECT_EQ(field.Text(), text.substr(0, 511));
  // The cursor stands behind the last character kept, not at the 600 given.
  EXPECT_EQ(field.GetCursor(), 511);
  GuiTextField empty(GuiRect{0, 0, 100, 20}, nullptr);
  EXPECT_EQ(empty.Text(), "");
}

TEST_F(TextFieldTest, AClickActivatesAndTakesTheKeyboard) {
  GuiTextField* field = Make(GuiRect{10, 10, 300, 30});
  EXPECT_TRUE(field->IsActive());
  EXPECT_EQ(theGuiManager().GetCapture(), field);
  Type("Hi there");
  EXPECT_EQ(field->Text(), "Hi there");
  // One callback for each character, the space included.
  EXPECT_EQ(calls, 8);
  Click(15, 15);  // a click on the active field ends the entry
  EXPECT_FALSE(field->IsActive());
  EXPECT_EQ(theGuiManager().GetCapture(), nullptr);
  // Ending the entry calls back as well, once.
  EXPECT_EQ(calls, 9);
  Type("x");
  EXPECT_EQ(field->Text(), "Hi there") << "inactive: no typing";
}

TEST_F(TextFieldTest, EnterAs10Or13EndsTheEntryOnceAndAppendsNothing) {
  // Each pass removes its field again, so the next one is not placed over an old one.
  for (int enter : {10, 13}) {
    GuiTextField* field = Make(GuiRect{10, 10, 300, 30});
    Type("go");
    calls = 0;
    theGuiManager().OnChar(enter);
    EXPECT_EQ(field->Text(), "go") << enter;
    EXPECT_FALSE(field->IsActive()) << enter;
    EXPECT_EQ(theGuiManager().GetCapture(), nullptr);
    // The window layer may add a 10 of its own: the ended entry ignores it.
    EXPECT_EQ(field->OnChar(10, 1), 0);
    EXPECT_EQ(field->Text(), "go");
    EXPECT_EQ(calls, 1) << enter;
    theGuiManager().RemoveWindow(field, 1);
  }
}

TEST_F(TextFieldTest, ControlCharactersBackspaceAndEscape) {
  GuiTextField* field = Make(GuiRect{10, 10, 300, 30});
  // The field is active but empty, so there is nothing to delete and nothing to report.
  theGuiManager().OnChar(8);
  EXPECT_EQ(calls, 0) << "backspace on an empty text does nothing";
  for (int c : {9, 1, 31, 127}) theGuiManager().OnChar(c);
  EXPECT_EQ(field->Text(), "");
  Type("ab");
  theGuiManager().OnChar(8);
  EXPECT_EQ(field->Text(), "a");
  calls = 0;
  theGuiManager().OnChar(27);
  // Escape throws the text away, where Enter and a click keep it.
  EXPECT_EQ(field->Text(), "");
  EXPECT_FALSE(field->IsActive());
  EXPECT_EQ(calls, 0) << "Escape sends nothing";
  field->flags |= GuiWidget::kDisabled;
  // The active bit is set by hand to show that being disabled wins over being active.
  field->state |= GuiTextField::kActive;
  EXPECT_EQ(field->OnChar('z', 1), 0);
}

TEST_F(TextFieldTest, TypingPastTheWidthIsRefusedUnlessTheFieldScrolls) {
  GuiTextField* narrow = Make(GuiRect{10, 10, 80, 30});
  const std::string many(100, 'W');
  Type(many.c_str());
  // GuiTextWidth gets just the text, so the font and scale have to be set to the field's own
  // before measuring.
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  // An empty text would pass the width check below without proving anything.
  EXPECT_GT(narrow->Text().size(), 0u);
  EXPECT_LT(narrow->Text().size(), 100u);
  // The field is 70 wide, and three times the metric is kept free of text.
  EXPECT_LE(GuiTextWidth(narrow->Text().c_str()), 70 - 3 * narrow->Metric(0));
  EXPECT_EQ(calls, 100) << "the callback runs for refused characters too";
  theGuiManager().RemoveWindow(narrow, 1);

  GuiTextField* chat = Make(GuiRect{10, 10, 80, 30});
  chat->state |= GuiTextField::kNoWidthLimit;
  const std::string lots(600, 'W');
  Type(lots.c_str());
  // Without the width limit the 511 character cap still holds, so 89 of the 600 are refused.
  EXPECT_EQ(chat->Text().size(), 511u);
  SetClockOverride(0.75f, -1.0f);  // the blinking cursor shows
  theGuiManager().Draw();
}

}  // namespace
