// The widget gallery: every kind of widget in a row, one column per state (normal, hovered,
// pressed, disabled, open), drawn on headless OpenGL with the demo fonts and skin, plus scripted
// interactions with a picture after each. The pictures go to build/test-output/widgets/ for a
// person to look at; the tests check a few known pixels.
//
// A new kind of widget adds one Row... function that builds its row (Gallery::Row gives the
// cells) and one line in BuildRows; an interaction adds a test that acts through the manager and
// calls Snapshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GuiPictureFixture.h"
#include "core/RunFrame.h"
#include "gui/GuiButton.h"
#include "gui/GuiDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiOptionList.h"
#include "gui/GuiPanel.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiSlider.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "gui/GuiTextInput.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/CrFont.h"
#include "render/CrTexture.h"
#include "render/CrVertexBuffer.h"
#include "render/cr.h"
#include "screens/GameView.h"
#include "services/TextDatabase.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "tools/mkdemo/GuiArtGen.h"
#include "tools/mkdemo/SliderArtGen.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr uint32_t kClear = 0x101820;

enum State { kNormal, kHovered, kPressed, kDisabled, kOpen, kStates };
const char* const kStateNames[kStates] = {"normal", "hovered", "pressed", "disabled", "open"};

// The page of rows: a name at the left, then one cell of 120 x 36 per state.
class Gallery {
 public:
  static constexpr int kNameWidth = 150, kCellWidth = 120, kCellHeight = 36, kGap = 10, kTop = 30;

  explicit Gallery(GuiPanel* page) : page_(page) {
    for (int s = 0; s < kStates; ++s)
      page_->AddChild(new GuiCaption(GuiRect{CellLeft(s), 8, CellLeft(s) + kCellWidth, 24}, kStateNames[s], false, 3));
  }
  // Starts the next row; its cells follow.
  void Row(const char* name) {
    top_ = next_;
    next_ += kCellHeight + kGap;
    page_->AddChild(new GuiCaption(GuiRect{kGap, top_ + 10, kNameWidth, top_ + kCellHeight}, name, false, 3));
  }
  GuiRect Cell(State s) const { return GuiRect{CellLeft(s), top_, CellLeft(s) + kCellWidth, top_ + kCellHeight}; }
  // Adds the widget to the page; returns it for chaining.
  template <typename W>
  W* Add(W* widget) {
    page_->AddChild(widget);
    return widget;
  }
  GuiPanel* page() const { return page_; }

 private:
  static int CellLeft(int s) { return kNameWidth + s * (kCellWidth + kGap); }
  GuiPanel* page_;
  int top_ = kTop, next_ = kTop;
};

// The state as the manager and the widget would have it after the mouse did it.
void SetButtonState(GuiButton* b, State s) {
  if (s == kHovered || s == kPressed) b->flags |= GuiWidget::kHovered;
  if (s == kPressed) b->state |= GuiButton::kPressed;
  if (s == kDisabled) b->flags |= GuiWidget::kDisabled;
}

TextureSlot SkinIcons(int sheet) {
  return LoadGuiTexture(theGuiManager().GetSkinDir(), ("icons" + std::to_string(sheet)).c_str(), 0x80000000u);
}

// The rows, each keeping what the checks look at.
struct Rows {
  GuiIconButton* icon[kStates] = {};
  GuiColorButton* colour[kStates] = {};
  GuiTextButton* text[kStates] = {};
  GuiImage* image[kStates] = {};
  GuiLabel* label[kStates] = {};
};

void RowIconButtons(Gallery& g, Rows* rows) {
  g.Row("GuiIconButton");
  for (State s : {kNormal, kHovered, kPressed, kDisabled}) {
    auto* b = g.Add(new GuiIconButton(g.Cell(s), SkinIcons(0)));
    SetButtonState(b, s);
    rows->icon[s] = b;
  }
  // The selected look of the choosers in the last cell.
  g.Add(new GuiIconButton(g.Cell(kOpen), SkinIcons(0)))->selected = true;
}

void RowPictureButtons(Gallery& g, Rows*) {
  g.Row("GuiPictureButton");
  for (State s : {kNormal, kHovered, kPressed, kDisabled}) SetButtonState(g.Add(new GuiPictureButton(g.Cell(s), SkinIcons(1))), s);
}

void RowColorButtons(Gallery& g, Rows* rows) {
  g.Row("GuiColorButton");
  for (State s : {kNormal, kHovered, kPressed, kDisabled}) {
    auto* b = g.Add(new GuiColorButton(g.Cell(s), 0x20c040));
    SetButtonState(b, s);
    rows->colour[s] = b;
  }
}

void RowTextButtons(Gallery& g, Rows* rows) {
  g.Row("GuiTextButton");
  for (State s : {kNormal, kHovered, kPressed, kDisabled}) {
    auto* b = g.Add(new GuiTextButton(g.Cell(s), "Button", 0));
    SetButtonState(b, s);
    rows->text[s] = b;
  }
}

void RowImages(Gallery& g, Rows* rows) {
  g.Row("GuiImage");
  for (State s : {kNormal, kHovered}) {
    auto* image = g.Add(new GuiImage(g.Cell(s)));
    image->SetIconTexture(SkinIcons(2));
    image->SetTints(0x808080, 0xffffff);
    if (s == kHovered) image->OnMouseEnter();
    rows->image[s] = image;
  }
}

void RowLabels(Gallery& g, Rows* rows) {
  g.Row("GuiLabel");
  for (State s : {kNormal, kHovered}) {
    auto* label = g.Add(new GuiLabel(g.Cell(s), "Label"));
    if (s == kHovered) label->OnMouseEnter();
    rows->label[s] = label;
  }
  // Aligned to the far corner, in the next cells.
  g.Add(new GuiLabel(g.Cell(kPressed), "Right"))->SetAlignment(GuiLabel::kFar, GuiLabel::kFar);
  g.Add(new GuiLabel(g.Cell(kDisabled), "Left"))->SetAlignment(GuiLabel::kNear, GuiLabel::kNear);
}

void RowCaptions(Gallery& g, Rows*) {
  g.Row("GuiCaption");
  g.Add(new GuiCaption(g.Cell(kNormal), "Caption", false, 3));
  GuiRect r = g.Cell(kHovered);
  r.top += 8;
  g.Add(new GuiCaption(r, "Group", true, 3));
  r = g.Cell(kPressed);
  r.top += 8;
  g.Add(new GuiCaption(r, nullptr, true, 3));
}

// A menu push button is a panel with a picture and a label that light up with it.
GuiCallbackButton* MenuButton(const GuiRect& r, const char* text) {
  auto* b = new GuiCallbackButton(r);
  const GuiRect inner{0, 0, r.right - r.left, r.bottom - r.top};
  auto* image = new GuiImage(inner);
  image->SetIconTexture(SkinIcons(3));
  image->SetTints(0x606060, 0xffffff);
  b->AddChild(image);
  b->AddChild(new GuiLabel(inner, text));
  return b;
}

void RowPushButtons(Gallery& g, Rows*) {
  g.Row("GuiPushButton");
  for (State s : {kNormal, kHovered, kPressed}) {
    GuiCallbackButton* b = g.Add(MenuButton(g.Cell(s), "Push"));
    if (s != kNormal) b->OnMouseEnter();
    if (s == kPressed) b->state |= GuiPushButton::kPressed;
  }
}

void BuildRows(Gallery& g, Rows* rows) {
  RowIconButtons(g, rows);
  RowPictureButtons(g, rows);
  RowColorButtons(g, rows);
  RowTextButtons(g, rows);
  RowImages(g, rows);
  RowLabels(g, rows);
  RowCaptions(g, rows);
  RowPushButtons(g, rows);
}

struct WidgetGallery : guitest::GuiPicture {
  WidgetGallery() : GuiPicture("widgets") {}
  void SetUp() override {
    GuiPicture::SetUp();
    theFrameClock().realTime = 0.0f;
  }
  static GuiPanel* AddPage() {
    auto* page = new GuiPanel(GuiRect{0, 0, kW - 1, kH - 1});
    theGuiManager().AddWindow(page);
    return page;
  }
};

TEST_F(WidgetGallery, EveryWidgetInEveryState) {
  Gallery g(AddPage());
  Rows rows;
  BuildRows(g, &rows);
  Snapshot("widgets");

  // The colour swatch fills the face; disabled, the style's translucent disabled face.
  const GuiRect c = rows.colour[kNormal]->rect, d = rows.colour[kDisabled]->rect;
  EXPECT_EQ(At((c.left + c.right) / 2, (c.top + c.bottom) / 2), 0x20c040u);
  EXPECT_NE(At((d.left + d.right) / 2, (d.top + d.bottom) / 2), 0x20c040u);
  // The icon's sheet colour, dimmed to half until hovered.
  const uint32_t hue = kDemoIconHue[0] & 0xffffffu, dimmed = (hue >> 1) & 0x7f7f7fu;
  const int area = (Gallery::kCellWidth - 4) * (Gallery::kCellHeight - 4);
  EXPECT_GT(CountNear(rows.icon[kHovered]->rect, 3, hue, 2), area / 3);
  EXPECT_EQ(CountNear(rows.icon[kNormal]->rect, 3, hue, 2), 0);
  EXPECT_GT(CountNear(rows.icon[kNormal]->rect, 3, dimmed, 2), area / 3);
  // The text button's text: the style's red when hovered, never in the normal cell.
  const uint32_t red = theGuiManager().Style(0).colours[4] & 0xffffffu;
  EXPECT_GT(CountNear(rows.text[kHovered]->rect, 3, red, 8), 10);
  EXPECT_EQ(CountNear(rows.text[kNormal]->rect, 3, red, 8), 0);
  // The image in its two tints.
  const uint32_t imageHue = kDemoIconHue[2] & 0xffffffu;
  EXPECT_GT(CountNear(rows.image[kHovered]->rect, 2, imageHue, 2), area / 3);
  EXPECT_GT(CountNear(rows.image[kNormal]->rect, 2, (imageHue >> 1) & 0x7f7f7fu, 2), area / 3);
}

TEST_F(WidgetGallery, ADialogOpensInPlaceOfThePageAndEscapeBringsItBack) {
  GuiPanel* page = AddPage();
  Gallery g(page);
  Rows rows;
  BuildRows(g, &rows);
  auto* dialog = new GuiDialog(GuiRect{250, 150, 550, 400});
  auto* back = new GuiWidget(GuiRect{0, 0, 300, 250});
  back->SetStyle(4);
  dialog->AddChild(back);
  dialog->AddChild(new GuiCaption(GuiRect{20, 30, 280, 150}, "A dialog", true, 3));
  auto* swatch = new GuiColorButton(GuiRect{40, 60, 120, 100}, 0xc04020);
  dialog->AddChild(swatch);
  dialog->AddChild(new GuiCloseDialogButton(GuiRect{160, 190, 280, 230}, dialog));
  static_cast<GuiPanel*>(dialog->GetChild(3))->AddChild(new GuiLabel(GuiRect{0, 0, 120, 40}, "Close"));
  GuiRect openRect{Gallery::kGap, kH - 60, Gallery::kGap + 120, kH - 20};
  auto* open = new GuiOpenDialogButton(openRect, dialog);
  open->AddChild(new GuiLabel(GuiRect{0, 0, 120, 40}, "Open"));
  page->AddChild(open);

  GuiManager& gui = theGuiManager();
  gui.SetMousePos(openRect.left + 10, openRect.top + 10);
  gui.OnMouseButton(0, 1);
  gui.OnMouseButton(0, 0);
  ASSERT_EQ(gui.FrontWindow(), dialog);
  gui.SetMousePos(-10, -10);
  Snapshot("dialog_open");
  EXPECT_EQ(At(250 + 80, 150 + 80), 0xc04020u);  // the dialog's swatch
  const GuiRect c = rows.colour[kNormal]->rect;
  EXPECT_EQ(At((c.left + c.right) / 2, (c.top + c.bottom) / 2), kClear);  // the page is gone

  gui.SetMousePos(300, 200);
  EXPECT_TRUE(gui.OnChar(27));
  ASSERT_EQ(gui.FrontWindow(), page);
  gui.SetMousePos(-10, -10);
  Snapshot("dialog_closed");
  EXPECT_EQ(At((c.left + c.right) / 2, (c.top + c.bottom) / 2), 0x20c040u);
  EXPECT_NE(At(250 + 80, 150 + 80), 0xc04020u);
}

// The lists, sliders, scroll bars and text entries on a page of their own.
struct EntryRows {
  GuiStringList* drop[kStates] = {};
  GuiListBox* box[kStates] = {};
  GuiSlider* slider[kStates] = {};
  GuiTextField* field[kStates] = {};
};

void SetWidgetState(GuiWidget* w, State s) {
  if (s == kHovered || s == kPressed) w->flags |= GuiWidget::kHovered;
  if (s == kDisabled) w->flags |= GuiWidget::kDisabled;
}

GuiStringList* Colours(const GuiRect& r) {
  auto* list = new GuiStringList(r, 8, 3);
  for (const char* c : {"Red", "Green", "Blue", "Yellow"}) list->AddItem(c);
  return list;
}

void BuildEntryRows(Gallery& g, EntryRows* rows) {
  g.Row("GuiStringList");
  for (State s : {kNormal, kHovered, kPressed, kDisabled, kOpen}) {
    GuiRect r = g.Cell(s);
    r.top += 8;
    r.bottom -= 8;
    auto* list = g.Add(Colours(r));
    SetWidgetState(list, s);
    if (s == kPressed) list->state |= GuiStringList::kHighlightSelected;
    rows->drop[s] = list;
  }
  g.Row("GuiListBox");
  for (State s : {kNormal, kHovered, kPressed, kDisabled, kOpen}) {
    auto* box = g.Add(new GuiListBox(g.Cell(s), 8));
    for (const char* c : {"opt_detail_low", "opt_detail_medium", "opt_detail_high"}) box->AddItem(c);
    if (s == kOpen)
      for (const char* c : {"Four", "Five", "Six", "Seven", "Eight"}) box->AddItem(c);  // needs the scroll bar
    box->maxItemHeight = 12;
    box->minItemHeight = 12;
    box->SetSelection(1);
    SetWidgetState(box, s);
    if (s == kHovered) box->hoverIndex = 2;
    if (s == kPressed) box->hoverIndex = 1;
    rows->box[s] = box;
  }
  g.Row("GuiCycleButton");
  for (State s : {kNormal, kHovered}) {
    auto* cycle = g.Add(new GuiCycleButton(g.Cell(s), 4, 8));
    cycle->AddItem("opt_on");
    cycle->AddItem("opt_off");
    SetWidgetState(cycle, s);
  }
  g.Row("GuiSlider");
  for (State s : {kNormal, kHovered, kPressed, kDisabled}) {
    GuiRect r = g.Cell(s);
    r.top += 6;
    r.bottom -= 6;
    auto* slider = g.Add(new GuiSlider(r, 0.0f, 10.0f, 0.5f, true));
    slider->SetValue(s == kNormal ? 0.0f : s == kHovered ? 3.5f : s == kPressed ? 7.0f : 10.0f);
    SetWidgetState(slider, s);
    rows->slider[s] = slider;
  }
  g.Row("GuiScrollBar");
  for (State s : {kNormal, kHovered, kPressed, kDisabled}) {
    GuiRect r = g.Cell(s);
    r.top += 8;
    r.bottom -= 8;
    auto* bar = g.Add(new GuiScrollBar(r, 0.0f, 100.0f, s == kDisabled, true));
    bar->SetValue(s == kNormal ? 0.0f : s == kHovered ? 50.0f : 100.0f);
    SetWidgetState(bar, s);
    if (s == kPressed) bar->state |= GuiScrollBar::kDragging;
  }
  // A vertical one in the last cell.
  GuiRect v = g.Cell(kOpen);
  v.left += 50;
  v.right = v.left + 20;
  g.Add(new GuiScrollBar(v, 0.0f, 1.0f, true, false))->SetValue(0.25f);
  g.Row("GuiTextField");
  for (State s : {kNormal, kHovered, kPressed, kDisabled}) {
    GuiRect r = g.Cell(s);
    r.top += 8;
    r.bottom -= 8;
    auto* field = g.Add(new GuiTextField(r, s == kNormal ? "Field" : "A text longer than the field"));
    SetWidgetState(field, s);
    if (s == kPressed) field->state |= GuiTextField::kActive | GuiTextField::kNoWidthLimit;
    rows->field[s] = field;
  }
  g.Row("GuiTextInput");
  for (State s : {kNormal, kPressed}) {
    auto* input = g.Add(new GuiTextInput(g.Cell(s)));
    input->SetText("Player");
    if (s == kPressed) input->state |= 1;
  }
}

TEST_F(WidgetGallery, ListsSlidersAndTextEntryInEveryState) {
  // The option choices are text keys.
  TextDatabase& texts = theTextDatabase();
  texts.Clear();
  ASSERT_GE(texts.LoadTextFile("data\\texts\\game.eng"), 0);
  Gallery g(AddPage());
  EntryRows rows;
  BuildEntryRows(g, &rows);
  SetClockOverride(0.75f, -1.0f);  // the text cursors show
  GuiManager& gui = theGuiManager();
  GuiStringList* open = rows.drop[kOpen];
  const GuiRect r = open->ScreenRect();
  gui.SetMousePos(r.left + 20, r.top + 5);
  gui.OnMouseButton(0, 1);
  ASSERT_TRUE(open->IsOpen());
  gui.SetMousePos(r.left + 20, open->rect.top + open->LineHeight() * 2 + 2);
  Snapshot("widgets_entry");

  // The open list lies over the cells below it; closed lists keep their frame only.
  EXPECT_GT(open->rect.bottom, r.bottom);
  EXPECT_EQ(open->GetSelection(), 2);
  // The slider's knob sits at the start of the travel at 0 and at its end at 10.
  for (State s : {kNormal, kDisabled}) {
    GuiSlider* slider = rows.slider[s];
    const int x = slider->KnobLeft(slider->rect.left) + slider->knobWidth / 2;
    EXPECT_LE(std::abs(int((At(x, slider->rect.top + 3) >> 8) & 0xff) - int((kDemoSliderKnob >> 8) & 0xff)), 24)
        << kStateNames[s];
  }
  // The list box draws its scroll bar only when the items do not fit.
  const GuiRect crowded = rows.box[kOpen]->rect, fits = rows.box[kNormal]->rect;
  EXPECT_GT(CountNear(GuiRect{crowded.right - 8, crowded.top, crowded.right - 3, crowded.bottom}, 0,
                      kDemoSliderGroove & 0xffffffu, 12), 10);
  EXPECT_EQ(CountNear(GuiRect{fits.right - 8, fits.top, fits.right - 3, fits.bottom}, 0,
                      kDemoSliderGroove & 0xffffffu, 12), 0);
  gui.OnMouseButton(0, 0);
  EXPECT_FALSE(open->IsOpen());
  texts.Clear();
}

TEST_F(WidgetGallery, ADropDownNearTheBottomOpensUpward) {
  GuiPanel* page = AddPage();
  auto* list = Colours(GuiRect{300, kH - 40, 460, kH - 20});
  page->AddChild(list);
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(380, kH - 30);
  gui.OnMouseButton(0, 1);
  ASSERT_TRUE(list->IsOpen());
  const int h = list->LineHeight();
  EXPECT_EQ(list->rect.top, kH - 4 * h);
  gui.SetMousePos(380, kH - 4 * h + h + h / 2);  // over "Green"
  Snapshot("dropdown_open_near_bottom");
  // The open box reaches the bottom edge above where the closed list stood.
  EXPECT_NE(At(305, kH - 4 * h + 2), kClear);
  EXPECT_NE(At(305, kH - 2), kClear);
  gui.SetMousePos(700, 100);  // released outside: the last hovered item stays
  gui.OnMouseButton(0, 0);
  EXPECT_STREQ(list->GetItem(list->GetSelection()), "Green");
  gui.SetMousePos(-10, -10);
  Snapshot("dropdown_closed");
  EXPECT_EQ(At(305, kH - 4 * h + 2), kClear);
}

TEST_F(WidgetGallery, ASliderClickedAndAScrollBarDragged) {
  GuiPanel* page = AddPage();
  auto* slider = new GuiSlider(GuiRect{100, 100, 400, 124}, 0.0f, 10.0f, 0.5f, true);
  auto* bar = new GuiScrollBar(GuiRect{100, 200, 400, 220}, 0.0f, 100.0f, false, true);
  page->AddChild(slider);
  page->AddChild(bar);
  GuiManager& gui = theGuiManager();
  // A release near the right end of the track.
  gui.SetMousePos(300, 110);
  gui.OnMouseButton(0, 1);
  gui.OnMouseButton(0, 0);
  EXPECT_FLOAT_EQ(slider->GetValue(), 7.0f);
  // The scroll bar's knob pressed at the left and dragged to three quarters.
  gui.SetMousePos(110, 210);
  gui.OnMouseButton(0, 1);
  gui.SetMousePos(100 + 8 + 213, 210);
  EXPECT_NEAR(bar->GetValue(), 75.0f, 1.0f);
  gui.OnMouseButton(0, 0);
  gui.SetMousePos(-10, -10);
  Snapshot("slider_dragged");
  const int knob = slider->KnobLeft(slider->rect.left) + slider->knobWidth / 2;
  EXPECT_LE(std::abs(int((At(knob, 103) >> 8) & 0xff) - int((kDemoSliderKnob >> 8) & 0xff)), 24);
  // The knob (14 high) stands out of the track (5 high) where it was dragged, not where it began.
  const int barKnob = 100 + 213 + 4 + 4;
  EXPECT_NE(At(barKnob, 205), kClear);
  EXPECT_EQ(At(100 + 20, 205), kClear);
}

TEST_F(WidgetGallery, TextTypedIntoAField) {
  GuiPanel* page = AddPage();
  auto* field = new GuiTextField(GuiRect{100, 100, 400, 124}, nullptr);
  page->AddChild(field);
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(150, 110);
  gui.OnMouseButton(0, 1);
  gui.OnMouseButton(0, 0);
  for (const char* c = "Hello Velmira"; *c; ++c) gui.OnChar(*c);
  SetClockOverride(0.75f, -1.0f);
  gui.SetMousePos(-10, -10);
  Snapshot("text_typed");
  EXPECT_EQ(field->Text(), "Hello Velmira");
  EXPECT_TRUE(field->IsActive());
  // Holding the capture, the field counts as hovered: the text in the hover colour.
  const uint32_t text = field->StyleColour(4) & 0xffffffu;
  EXPECT_GT(CountNear(field->rect, 3, text, 24), 20);
  gui.SetMousePos(150, 110);
  gui.OnChar(13);
  EXPECT_FALSE(field->IsActive());
  EXPECT_EQ(field->Text(), "Hello Velmira");
}

}  // namespace
