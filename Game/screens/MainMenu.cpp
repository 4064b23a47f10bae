/*
 * Turns a parsed definition file into a tree of GUI widgets. BuildMainMenu makes one element for
 * each block of a known kind, then links them in a second pass, so blocks can name each other in
 * any order, and finally detaches the window named main_menu as the result. The elements, the
 * registered callbacks and the scale are shared by the whole file. Callbacks have to be registered
 * before the build, which looks them up by name and empties both lists when it ends. Elements only
 * borrow their blocks from the parser and must not outlive it.
 */
#include "screens/MainMenu.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gui/GuiDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiOptionList.h"
#include "gui/GuiSlider.h"
#include "gui/GuiTextInput.h"
#include "render/CrFont.h"
#include "render/CrTextureCache.h"
#include "render/CrTexture.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/TextDatabase.h"

namespace {

// Command keywords of the menu grammar, in its order.
enum {
  // Compared directly with KeywordIndex(), so adding or moving a name here without the same change
  // in the grammar shifts the later commands onto wrong meanings.
  kXPoz, kYPoz, kXSize, kYSize, kGraphic, kItem, kCaption, kFile, kString, kMenuId, kDefault, kList, kMinVal,
  kMaxVal, kStep, kXOffset, kYOffset, kListsMax, kXSizeMin, kYSizeMin, kXSizeMax, kYSizeMax, kEnterCb, kLeaveCb,
  kSelectCb, kExecCb, kHelp, kHelpColor, kColor, kColorAct, kColorSel, kColorActSel, kFiSvetla, kPsiSvetla,
  kPsiPlochy, kCenterX, kCenterY, kSmer, kFontSize, kMaxItemSize, kDefaultVal
};

constexpr size_t kMaxDefaultText = 511;

// Entries are held by value: a pointer from FindMenuCallback ends when the vector grows or is
// cleared. MakeBinding therefore copies the function pointer out at once.
std::vector<MenuCallbackEntry>& Registry() {
  static std::vector<MenuCallbackEntry> r = [] {
    std::vector<MenuCallbackEntry> v;
    v.reserve(64);
    return v;
  }();
  return r;
}
// Held by pointer, so an element keeps its address when the vector grows.
std::vector<std::unique_ptr<MenuElement>>& Elements() {
  static std::vector<std::unique_ptr<MenuElement>> e = [] {
    std::vector<std::unique_ptr<MenuElement>> v;
    v.reserve(64);
    return v;
  }();
  return e;
}
// The dialogs keep only a pointer to their callbacks' data: the bindings of the built menus stay.
std::vector<std::unique_ptr<std::vector<uint8_t>>>& DialogBindings() {
  static std::vector<std::unique_ptr<std::vector<uint8_t>>> b;
  return b;
}

float theScaleX = 1.0f, theScaleY = 1.0f;

// Truncates towards zero: on a screen 1280 wide the factor is 1.25, and 101 becomes 126.
int SX(float v) { return static_cast<int>(v * theScaleX); }
int SY(float v) { return static_cast<int>(v * theScaleY); }

// The first match wins, so repeating a single-value command has no effect. Commands that may
// repeat (graphic, item, list) are walked by their own loops instead.
const DefItem* Command(const DefBlock* b, int keyword) {
  if (!b) return nullptr;
  for (const DefItem* i : b->items)
    if (!i->IsBlock() && i->KeywordIndex() == keyword) return i;
  return nullptr;
}
// The fallback also covers a command whose first parameter is absent or not a number.
float Number(const DefBlock* b, int keyword, float fallback) {
  const DefItem* c = Command(b, keyword);
  return c && c->Param(0) && c->Param(0)->IsNumber() ? c->Param(0)->Float() : fallback;
}
const char* Word(const DefBlock* b, int keyword) {
  const DefItem* c = Command(b, keyword);
  return c && c->Param(0) && c->Param(0)->IsString() ? c->Param(0)->Text() : nullptr;
}
// A text database key; the key itself when the database has no text for it.
const char* MenuText(const char* key) {
  const char* t = theTextDatabase().GetText(key);
  return t && std::strcmp(t, "MissingText") != 0 ? t : key;
}

// One function serves the menu's callbacks by unpacking the block that MakeBinding packed: the
// real function pointer first, the widget pointers right behind it. With 8-byte pointers and two
// arguments the block is 8 + 3 * 8 = 32 bytes, and the arguments start at offset 8.
int Trampoline(GuiWidget* widget, void* data) {
  if (!data) return 0;
  MenuCallbackFn fn;
  std::memcpy(&fn, data, sizeof fn);
  return fn(widget, reinterpret_cast<GuiWidget* const*>(static_cast<uint8_t*>(data) + sizeof fn));
}

// The binding of a callback command: the function and its argument widgets, or nothing when the
// callback is not registered or an argument is missing.
bool MakeBinding(const DefItem* c, std::vector<uint8_t>* out) {
  // Parameter 0 names the callback and the rest name elements. A single bad argument rejects the
  // whole binding and leaves the output untouched, so a callback never runs with a shortened list.
  if (!c || c->ParamCount() < 1 || !c->Param(0)->IsString()) return false;
  const MenuCallbackEntry* cb = FindMenuCallback(c->Param(0)->Text());
  if (!cb || !cb->function) return false;
  std::vector<GuiWidget*> args;
  for (int i = 1; i < c->ParamCount(); ++i) {
    const DefToken* t = c->Param(i);
    MenuElement* e = t->IsString() ? FindMenuElement(t->Text()) : nullptr;
    if (!e) return false;
    const int k = e->kind;
    // These kinds build their widget in the constructor and keep it, so it exists whatever the
    // link order. The others make one per request and have none to point to.
    if (k != kMenuWindow && k != kMenuChoose && k != kMenuListing && k != kMenuSlider && k != kMenuEdit) return false;
    GuiWidget* w = e->GetWidget();
    if (!w) return false;
    args.push_back(w);
  }
  // No count is passed on, so this null is how a callback finds the end of its arguments.
  args.push_back(nullptr);
  out->resize(sizeof(MenuCallbackFn) + args.size() * sizeof(GuiWidget*));
  std::memcpy(out->data(), &cb->function, sizeof(MenuCallbackFn));
  std::memcpy(out->data() + sizeof(MenuCallbackFn), args.data(), args.size() * sizeof(GuiWidget*));
  return true;
}

// Gives 1 to 4 by position in the table, and 0 for a missing or unknown word: "right" is 2,
// "global_up" is 3. The result fits in three bits, which the callers that pack two of them rely
// on.
int AlignWord(const char* w, bool vertical) {
  if (!w) return 0;
  static const char* const kH[4] = {"left", "right", "global_left", "global_right"};
  static const char* const kV[4] = {"up", "down", "global_up", "global_down"};
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(w, vertical ? kV[i] : kH[i]) == 0) return i + 1;
  return 0;
}

// Tooltip, help text, and the graphic children.
void LinkCommon(MenuElement* self, GuiWidget* w) {
  if (!w) return;
  const DefBlock* b = self->block;
  if (const char* caption = Word(b, kCaption)) w->SetTooltip(MenuText(caption));
  if (const char* help = Word(b, kHelp)) w->SetHelpText(MenuText(help));
  for (const DefItem* c : b->items) {
    if (c->IsBlock() || c->KeywordIndex() != kGraphic || c->ParamCount() < 3) continue;
    MenuElement* e = c->Param(2)->IsString() ? FindMenuElement(c->Param(2)->Text()) : nullptr;
    if (!e || (e->kind != kMenuTexture && e->kind != kMenuText)) continue;
    // Texture and text elements build a new widget for each request, so one graphic block can
    // decorate several parents.
    GuiWidget* g = e->TakeWidget();
    if (!g) continue;
    const int dx = SX(c->Param(0)->Float()), dy = SY(c->Param(1)->Float());
    // The new widget's rectangle starts at 0, 0; shifting all four edges moves it and keeps its
    // size.
    g->rect = GuiRect{g->rect.left + dx, g->rect.top + dy, g->rect.right + dx, g->rect.bottom + dy};
    w->AddChild(g);
  }
}

// Holds a size only; the taker moves the widget to its place later.
GuiRect SizedRect(const DefBlock* b) { return GuiRect{0, 0, SX(Number(b, kXSize, 0)), SY(Number(b, kYSize, 0))}; }

class WindowElement : public MenuElement {
 public:
  // The dialog exists from construction on, so submenu buttons and callback arguments can refer to
  // it before its own Link has run.
  WindowElement(const DefBlock* b, const char* n) : MenuElement(kMenuWindow, b, n) {
    const int x = SX(Number(b, kXPoz, 0)), y = SY(Number(b, kYPoz, 0));
    widget = new GuiDialog(GuiRect{x, y, x + SX(Number(b, kXSize, 0)), y + SY(Number(b, kYSize, 0))});
  }
  void Link() override {
    auto* d = static_cast<GuiDialog*>(widget);
    LinkCommon(this, d);
    for (int which : {kEnterCb, kLeaveCb}) {
      auto data = std::make_unique<std::vector<uint8_t>>();
      if (!MakeBinding(Command(block, which), data.get())) continue;
      if (which == kEnterCb) d->SetOpenCallback(Trampoline, data->data());
      else d->SetCloseCallback(Trampoline, data->data());
      // Kept only after a successful binding. Moving the owner does not move the bytes that the
      // dialog already points to.
      DialogBindings().push_back(std::move(data));
    }
    for (const DefItem* c : block->items) {
      if (c->IsBlock() || c->KeywordIndex() != kItem || c->ParamCount() < 3 || !c->Param(2)->IsString()) continue;
      MenuElement* e = FindMenuElement(c->Param(2)->Text());
      // Relies on the order of MenuElementKind: submenu to button are the kinds that can be items,
      // while windows, textures and texts lie below that range.
      if (!e || e->kind < kMenuSubmenu || e->kind > kMenuButton) continue;
      // TakeWidget has no parameter for the parent, so a back button learns here which dialog it
      // closes. The target is valid for this one call and cleared straight after.
      if (e->kind == kMenuBack) backTarget_ = d;
      GuiWidget* w = e->TakeWidget();
      backTarget_ = nullptr;
      if (!w) continue;
      const int x = SX(c->Param(0)->Float()), y = SY(c->Param(1)->Float());
      // Replaces the position and keeps the size the element gave its widget.
      w->rect = GuiRect{x, y, x + (w->rect.right - w->rect.left), y + (w->rect.bottom - w->rect.top)};
      d->AddChild(w);
    }
  }
  GuiWidget* TakeWidget() override {
    // A window goes to one taker; a second request gets null. From the first on, ~MenuElement no
    // longer deletes the dialog.
    if (handedOver) return nullptr;
    handedOver = true;
    return widget;
  }
  GuiWidget* GetWidget() override { return widget; }
  static GuiDialog* backTarget_;
};
GuiDialog* WindowElement::backTarget_ = nullptr;

// Texture and text: a new picture or label on each request.
class GraphicElement : public MenuElement {
 public:
  using MenuElement::MenuElement;
  GuiWidget* TakeWidget() override {
    const GuiRect r = SizedRect(block);
    const char *c = Word(block, kColor), *ca = Word(block, kColorAct);
    if (kind == kMenuTexture) {
      auto* img = new GuiImage(r);
      if (const char* file = Word(block, kFile)) img->SetIconTexture(crTGet("data\\game", file, CR_TGROUP_PERMANENT));
      else img->SetIconTexture(-1);
      // The second tint falls back to the first, and the first to opaque white.
      img->SetTints(c ? MenuColour(c) : 0xFFFFFFFFu, ca ? MenuColour(ca) : (c ? MenuColour(c) : 0xFFFFFFFFu));
      return img;
    }
    const char* key = Word(block, kString);
    auto* label = new GuiLabel(r, key ? MenuText(key) : "");
    if (c) label->normalColour = MenuColour(c);
    if (ca) label->hoverColour = MenuColour(ca);
    label->SetAlignment(AlignWord(Word(block, kCenterX), false), AlignWord(Word(block, kCenterY), true));
    // With fewer than two numbers the label keeps its own scale, and the screen's scale is not
    // applied to it.
    if (const DefItem* fs = Command(block, kFontSize); fs && fs->ParamCount() >= 2) {
      label->xScale = fs->Param(0)->Float() * theScaleX;
      label->yScale = fs->Param(1)->Float() * theScaleY;
    }
    return label;
  }
};

class SubmenuElement : public MenuElement {
 public:
  using MenuElement::MenuElement;
  // Taking the button also takes the window it opens. The target stays null when the id is
  // missing, names something other than a window, or names a window already taken.
  GuiWidget* TakeWidget() override {
    GuiDialog* target = nullptr;
    if (const char* id = Word(block, kMenuId))
      if (MenuElement* e = FindMenuElement(id); e && e->kind == kMenuWindow)
        target = static_cast<GuiDialog*>(e->TakeWidget());
    auto* b = new GuiOpenDialogButton(SizedRect(block), target);
    LinkCommon(this, b);
    return b;
  }
};

class BackElement : public MenuElement {
 public:
  using MenuElement::MenuElement;
  GuiWidget* TakeWidget() override {
    auto* b = new GuiCloseDialogButton(SizedRect(block), WindowElement::backTarget_);
    LinkCommon(this, b);
    return b;
  }
};

class ButtonElement : public MenuElement {
 public:
  using MenuElement::MenuElement;
  GuiWidget* TakeWidget() override {
    auto* b = new GuiCallbackButton(SizedRect(block));
    std::vector<uint8_t> data;
    if (MakeBinding(Command(block, kExecCb), &data)) b->SetCallback(Trampoline, data.data(), data.size());
    LinkCommon(this, b);
    return b;
  }
};

// Built once, handed over once.
class ControlElement : public MenuElement {
 public:
  using MenuElement::MenuElement;
  ~ControlElement() override = default;
  GuiWidget* TakeWidget() override {
    if (handedOver) return nullptr;
    handedOver = true;
    return widget;
  }
  GuiWidget* GetWidget() override { return widget; }
};

// A missing word and an empty one give the same empty string, which the Link methods treat as no
// default.
std::string DefaultText(const DefBlock* b) {
  const char* v = Word(b, kDefaultVal);
  if (!v) return std::string();
  std::string s(v);
  if (s.size() > kMaxDefaultText) s.resize(kMaxDefaultText);
  return s;
}

// The option file of the block's "default" word, or empty (a refused word is logged).
std::string OptionFileOf(const MenuElement* e) {
  const char* word = Word(e->block, kDefault);
  if (!word) return std::string();
  std::string path = MenuOptionFile(word);
  if (path.empty()) LogGeneral("main menu: option file \"%s\" of %s refused\n", word, e->name.c_str());
  return path;
}

class OptionListElement : public ControlElement {
 public:
  OptionListElement(int k, const DefBlock* b, const char* n) : ControlElement(k, b, n) {
    const int capacity = static_cast<int>(Number(b, kListsMax, 32));
    if (k == kMenuChoose) {
      widget = new GuiCycleButton(SizedRect(b), SX(Number(b, kXOffset, 0)), capacity);
    } else {
      auto* l = new GuiListBox(SizedRect(b), capacity);
      l->minItemHeight = SY(Number(b, kYSizeMin, 0));
      if (Command(b, kYSizeMax)) l->maxItemHeight = SY(Number(b, kYSizeMax, -1));
      if (const char* c = Word(b, kColorSel)) l->selectedColour = MenuColour(c);
      if (const char* c = Word(b, kColorActSel)) l->selectedHoverColour = MenuColour(c);
      // Read after the other maximum, so it wins when a block gives both. Testing for the command
      // first leaves the list's own limit in place when neither is given.
      if (Command(b, kMaxItemSize)) l->maxItemHeight = SY(Number(b, kMaxItemSize, -1));
      widget = l;
    }
  }
  void Link() override {
    auto* l = static_cast<GuiOptionList*>(widget);
    std::vector<uint8_t> data;
    if (MakeBinding(Command(block, kSelectCb), &data)) l->SetChangeCallback(Trampoline, data.data(), data.size());
    LinkCommon(this, l);
    const int h = AlignWord(Word(block, kCenterX), false), v = AlignWord(Word(block, kCenterY), true);
    // Horizontal alignment takes the low three bits and vertical the next three: "right" with
    // "down" is 2 | 2 << 3 = 18.
    l->alignment = static_cast<uint32_t>(h) | static_cast<uint32_t>(v) << 3;
    if (const DefItem* fs = Command(block, kFontSize); fs && fs->ParamCount() >= 2) {
      l->scaleX = fs->Param(0)->Float() * theScaleX;
      l->scaleY = fs->Param(1)->Float() * theScaleY;
    }
    if (const char* c = Word(block, kColor)) l->normalColour = MenuColour(c);
    if (const char* c = Word(block, kColorAct)) l->hoverColour = MenuColour(c);
    // The items have to be in the list before the default can be found among them; the option file
    // is bound last, once the default is in place.
    for (const DefItem* c : block->items)
      if (!c->IsBlock() && c->KeywordIndex() == kList && c->Param(0) && c->Param(0)->IsString())
        l->AddItem(c->Param(0)->Text());
    const std::string def = DefaultText(block);
    if (!def.empty()) l->FindAndSelect(def.c_str());
    const std::string file = OptionFileOf(this);
    if (!file.empty()) l->BindConfigFile(file.c_str());
  }
};

class SliderElement : public ControlElement {
 public:
  SliderElement(const DefBlock* b, const char* n) : ControlElement(kMenuSlider, b, n) {
    // Only the exact word "y" makes the slider's last argument true; another word or none leaves
    // it false. Without the number commands the range is 0 to 100 in steps of 1.
    const char* dir = Word(b, kSmer);
    widget = new GuiSlider(SizedRect(b), Number(b, kMinVal, 0), Number(b, kMaxVal, 100), Number(b, kStep, 1),
                           dir && std::strcmp(dir, "y") == 0);
  }
  void Link() override {
    auto* s = static_cast<GuiSlider*>(widget);
    std::vector<uint8_t> data;
    if (MakeBinding(Command(block, kSelectCb), &data)) s->SetChangeCallback(Trampoline, data.data(), data.size());
    LinkCommon(this, s);
    if (const char* c = Word(block, kColor)) s->colours[0] = MenuColour(c);
    if (const char* c = Word(block, kColorAct)) s->colours[1] = MenuColour(c);
    const std::string def = DefaultText(block);
    // strtod reads a leading number and gives 0 where there is none: "12x" sets 12, "abc" sets 0.
    if (!def.empty()) s->SetValue(static_cast<float>(std::strtod(def.c_str(), nullptr)));
    const std::string file = OptionFileOf(this);
    if (!file.empty()) s->BindConfigFile(file.c_str());
  }
};

class EditElement : public ControlElement {
 public:
  EditElement(const DefBlock* b, const char* n) : ControlElement(kMenuEdit, b, n) {
    widget = new GuiTextInput(SizedRect(b));
  }
  void Link() override {
    auto* t = static_cast<GuiTextInput*>(widget);
    if (MakeBinding(Command(block, kSelectCb), &data_)) t->SetCallback(Trampoline, data_.data());
    LinkCommon(this, t);
    const int h = AlignWord(Word(block, kCenterX), false), v = AlignWord(Word(block, kCenterY), true);
    t->alignment = static_cast<uint32_t>(h) | static_cast<uint32_t>(v) << 3;
    if (const DefItem* fs = Command(block, kFontSize); fs && fs->ParamCount() >= 2) {
      t->scaleX = fs->Param(0)->Float() * theScaleX;
      t->scaleY = fs->Param(1)->Float() * theScaleY;
    }
    if (const char* c = Word(block, kColor)) t->normalColour = MenuColour(c);
    if (const char* c = Word(block, kColorAct)) t->activeColour = MenuColour(c);
    const std::string def = DefaultText(block);
    if (!def.empty()) {
      t->SetText(def.c_str());
      // Runs in the middle of the link pass: the argument widgets exist already, but elements
      // further down the list have not been linked yet.
      if (t->callback) t->callback(t, t->callbackData);
    }
    const std::string file = OptionFileOf(this);
    if (!file.empty()) t->BindConfigFile(file.c_str());
  }

 private:
  // The text input keeps only a pointer to its callback's data; the bindings of built menus stay.
  std::vector<uint8_t> data_;
};

// The constructors of windows and controls already build scaled widgets, so the scale has to be
// set before the first call. The caller owns the element.
MenuElement* CreateElement(int kind, const DefBlock* b, const char* name) {
  switch (kind) {
    case kMenuWindow: return new WindowElement(b, name);
    case kMenuTexture:
    case kMenuText: return new GraphicElement(kind, b, name);
    case kMenuSubmenu: return new SubmenuElement(kind, b, name);
    case kMenuBack: return new BackElement(kind, b, name);
    case kMenuChoose:
    case kMenuListing: return new OptionListElement(kind, b, name);
    case kMenuSlider: return new SliderElement(b, name);
    case kMenuEdit: return new EditElement(b, name);
    case kMenuButton: return new ButtonElement(kind, b, name);
    default: return nullptr;
  }
}

}  // namespace

MenuElement::~MenuElement() {
  // Frees a widget that nobody took, such as a control that no window lists as an item. One that
  // was handed over belongs to its taker.
  if (!handedOver) delete widget;
}

// A name already present is not refused, but the lookup stops at the first entry, so the later one
// stays without effect.
void RegisterMenuCallback(const char* name, MenuCallbackFn function, int argumentKind) {
  if (!name) return;
  std::vector<MenuCallbackEntry>& r = Registry();
  if (r.size() == r.capacity()) r.reserve(r.capacity() + 64);
  r.push_back(MenuCallbackEntry{name, argumentKind, function});
}
const MenuCallbackEntry* FindMenuCallback(const char* name) {
  if (!name) return nullptr;
  for (const MenuCallbackEntry& e : Registry())
    if (e.name == name) return &e;
  return nullptr;
}
int MenuCallbackCount() { return static_cast<int>(Registry().size()); }

// The first block of that name in file order wins. Finds something only while BuildMainMenu is at
// work, as the list is emptied at its end.
MenuElement* FindMenuElement(const char* name) {
  if (!name) return nullptr;
  for (auto& e : Elements())
    if (e->name == name) return e.get();
  return nullptr;
}

// Each axis is scaled by itself, so shapes stretch with the screen: 1280 x 1024 gives 1.25 across
// and 1.0 down.
void MenuScale(float* x, float* y) {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  *x = static_cast<float>(w) / 1024.0f;
  *y = static_cast<float>(h) / 1024.0f;
}

// "FF8000" becomes FFFF8000, while "80FF8000" keeps its alpha of 80. An alpha of 00 cannot be
// written, since "00FF8000" is the same number as "FF8000" and turns opaque. Null reads as 0,
// opaque black.
uint32_t MenuColour(const char* word) {
  const uint32_t v = static_cast<uint32_t>(std::strtoul(word ? word : "0", nullptr, 16));
  return v <= 0xFFFFFFu ? v | 0xFF000000u : v;
}

std::string MenuOptionFile(const char* word) {
  // Separators, colons and double dots are refused to keep the path inside the one folder:
  // "sound.cfg" gives "save\config\sound.cfg", "..\sound.cfg" gives an empty string.
  if (!word || !*word || std::strpbrk(word, "\\/:") || std::strstr(word, "..")) return std::string();
  return std::string("save\\config\\") + word;
}

GuiDialog* BuildMainMenu() {
  // Comes first because the element constructors already scale their rectangles.
  MenuScale(&theScaleX, &theScaleY);
  auto parser = std::make_unique<DefFileParser>();
  parser->UseMenuGrammar();
  GuiDialog* result = nullptr;
  if (parser->Load("data\\game\\def") != 0) {
    LogGeneral("main menu:syntax error %s\n", parser->GetErrorText());
  } else if (parser->CheckStructure() != 0) {
    LogGeneral("main menu:lexical error %s\n", parser->GetErrorText());
  } else {
    std::vector<std::unique_ptr<MenuElement>>& elements = Elements();
    for (int i = 0; i < parser->GetBlockCount(); ++i) {
      const DefBlock* b = parser->GetBlock(i);
      const int kind = b->KeywordIndex();
      const char* name = b->Param(0) && b->Param(0)->IsString() ? b->Param(0)->Text() : "";
      if (kind < 0 || kind >= kMenuKinds) continue;
      if (elements.size() == elements.capacity()) elements.reserve(elements.capacity() + 64);
      if (MenuElement* e = CreateElement(kind, b, name)) elements.emplace_back(e);
    }
    for (auto& e : elements) e->Link();
    MenuElement* main = FindMenuElement("main_menu");
    // A window that a submenu button has taken during linking already has an owner and is not
    // returned.
    if (main && main->kind == kMenuWindow && !main->handedOver) {
      result = static_cast<GuiDialog*>(main->widget);
      // Without this, clearing the elements below would delete the dialog being returned.
      main->handedOver = true;
      int w = 0, h = 0;
      GuiManager::ScreenSize(&w, &h);
      const char* version = "{n}build 202{p}";
      crFontSelect(0);
      crFontSetScale(1.0f, 1.0f, 0.0f);
      const int tw = static_cast<int>(crFontTextWidth(version)), th = static_cast<int>(crFontTextHeight(version));
      // Sits 16 pixels from the right edge and 1 from the bottom, in real pixels: on 1024 x 768,
      // text of 100 x 12 gives 908, 755, 1008, 767.
      auto* label = new GuiLabel(GuiRect{w - tw - 16, h - th - 1, w - 16, h - 1}, version);
      label->normalColour = label->hoverColour = 0x90C0FF80u;
      result->AddChild(label);
    }
  }
  // The registry is filled anew before every build.
  Registry().clear();
  // Reached after a failed load too. It has to happen while the parser is alive, as the elements
  // point into its blocks.
  Elements().clear();
  return result;
}
