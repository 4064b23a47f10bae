// The property sheet over Dear ImGui, drawn through a GL context of its own on the application's
// window, so that it works before (and without disturbing) the render device's context.
#include <EGL/egl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app/App.h"
#include "platform/fs/Fs.h"
#include "platform/ui/SheetUi.h"

namespace pui {

namespace {

// Dialog units to pixels for the 13-pixel font: about what an 8-point dialog font gives.
constexpr float kDluX = 1.75f;
constexpr float kDluY = 1.75f;
constexpr float kMargin = 8.0f;
constexpr float kTabHeight = 24.0f;
constexpr float kButtonRow = 36.0f;
// Frames are counted from 1, so the fifth one drawn is the one saved.
constexpr int kScreenshotFrame = 5;

// Expects w * h * 3 bytes without row padding. The sizes go into the header low byte first: a
// width of 800 (0x320) is stored as 0x20, 0x03.
bool WriteTga(const std::string& path, int w, int h, const std::vector<unsigned char>& bgr) {
  std::vector<unsigned char> file(18);
  file[2] = 2;  // uncompressed true colour, rows bottom-up as GL reads them
  file[12] = static_cast<unsigned char>(w & 0xFF);
  file[13] = static_cast<unsigned char>(w >> 8);
  file[14] = static_cast<unsigned char>(h & 0xFF);
  file[15] = static_cast<unsigned char>(h >> 8);
  file[16] = 24;
  file.insert(file.end(), bgr.begin(), bgr.end());
  return pfs::WriteHostFileAtomic(path, file.data(), file.size());
}

// Turns CR LF line ends into the plain LF that ImGui breaks lines at.
std::string EditText(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Open sets up the window and both contexts, Frame is then called repeatedly, and Close puts
// everything back. A non-null gl_ marks the view as open. The pages are only read: what the user
// does goes out as events, and the caller must change the pages for the next frame to show it.
class ImGuiSheetView : public SheetView {
 public:
  ~ImGuiSheetView() override { Close(); }

  bool Open(papp::Window* window, const char* caption, const std::vector<Page>& pages) override {
    Close();
    win_ = static_cast<SDL_Window*>(papp::NativeWindow(window));
    if (!win_) return false;
    // Must come before the new context is created, because SDL makes that one current at once.
    SavePrevious();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    gl_ = SDL_GL_CreateContext(win_);
    if (!gl_) {
      std::fprintf(stderr, "pui: no OpenGL context for the sheet: %s\n", SDL_GetError());
      RestorePrevious();
      win_ = nullptr;
      return false;
    }
    SDL_GL_MakeCurrent(win_, gl_);
    SDL_GL_SetSwapInterval(1);

    // Title, size and position are kept before they change, for Close to restore.
    savedTitle_ = SDL_GetWindowTitle(win_);
    SDL_GetWindowSize(win_, &savedW_, &savedH_);
    SDL_GetWindowPosition(win_, &savedX_, &savedY_);
    int pw = 0, ph = 0;
    for (const Page& p : pages) {
      pw = std::max(pw, p.width);
      ph = std::max(ph, p.height);
    }
    // The window fits the largest width and height among the pages, which may come from different
    // pages. A page 200 units wide gives 200 * 1.75 + 16 + 16 = 382 pixels.
    int w = static_cast<int>(pw * kDluX + 2 * kMargin + 16);
    int h = static_cast<int>(ph * kDluY + kTabHeight + kButtonRow + 2 * kMargin + 16);
    SDL_SetWindowTitle(win_, caption ? caption : "");
    SDL_SetWindowSize(win_, w, h);
    SDL_SetWindowPosition(win_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(win_);
    SDL_RaiseWindow(win_);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the sheet keeps no files of its own
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    ImGui_ImplSDL2_InitForOpenGL(win_, gl_);
    ImGui_ImplOpenGL2_Init();
    frames_ = 0;
    const char* shot = std::getenv("KORVANE_UI_SCREENSHOT");
    screenshot_ = shot ? shot : "";
    firstFrame_ = true;
    return true;
  }

  // Input is handled before the new frame starts, so the drawing already reacts to it. Returns
  // false only when the view is not open.
  bool Frame(const std::vector<Page>& pages, int activePage, std::vector<Event>* events) override {
    if (!gl_) return false;
    SDL_GL_MakeCurrent(win_, gl_);
    SDL_Event e;
    // A dialog only needs to wake for input; the timeout keeps it drawing now and then.
    if (SDL_WaitEventTimeout(&e, 30)) {
      Handle(e, events);
      while (SDL_PollEvent(&e)) Handle(e, events);
    }
    // The two backends go first: they supply the display size, time and input that ImGui::NewFrame
    // uses.
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    Draw(pages, activePage, events);
    ImGui::Render();
    ImGuiIO& io = ImGui::GetIO();
    glViewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
    glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    // Taken before the swap, after which the content of the back buffer is undefined.
    if (++frames_ == kScreenshotFrame && !screenshot_.empty()) SaveScreenshot();
    SDL_GL_SwapWindow(win_);
    firstFrame_ = false;
    return true;
  }

  // Does nothing when the view is not open, so Open and the destructor can call it freely. The
  // backends shut down while their ImGui and GL contexts still exist, and the GL context is
  // released before it is deleted.
  void Close() override {
    if (!gl_) return;
    SDL_GL_MakeCurrent(win_, gl_);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_MakeCurrent(win_, nullptr);
    SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
    SDL_SetWindowTitle(win_, savedTitle_.c_str());
    SDL_SetWindowSize(win_, savedW_, savedH_);
    SDL_SetWindowPosition(win_, savedX_, savedY_);
    // The window stays shown: hidden, it would lose the focus, and the focus loss would reach the
    // device's full-screen window that follows (which a focus loss minimises).
    RestorePrevious();
    win_ = nullptr;
  }

 private:
  // Records both SDL's and EGL's current context, since SDL does not know of one that was made
  // current through EGL directly.
  void SavePrevious() {
    prevWin_ = SDL_GL_GetCurrentWindow();
    prevGl_ = SDL_GL_GetCurrentContext();
    eglDpy_ = eglGetCurrentDisplay();
    eglCtx_ = eglGetCurrentContext();
    eglDraw_ = eglGetCurrentSurface(EGL_DRAW);
    eglRead_ = eglGetCurrentSurface(EGL_READ);
  }

  // The render device's context is current again, as if the sheet had never drawn.
  void RestorePrevious() {
    // SDL's context takes precedence, and EGL's is used only when SDL had none. With neither, no
    // context is made current.
    if (prevGl_) SDL_GL_MakeCurrent(prevWin_, prevGl_);
    else if (eglCtx_ != EGL_NO_CONTEXT) eglMakeCurrent(eglDpy_, eglDraw_, eglRead_, eglCtx_);
    prevWin_ = nullptr;
    prevGl_ = nullptr;
    eglCtx_ = EGL_NO_CONTEXT;
  }

  void Handle(const SDL_Event& e, std::vector<Event>* events) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    // Cancel carries -1 from here and from Escape, but 2 from the Cancel button; OK carries 1 from
    // both the key and the button.
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      events->push_back({EventType::Cancel, 0, -1, 0});
      return;
    }
    // Enter and Escape are the sheet's OK and Cancel, except while a list is dropped down.
    if (e.type != SDL_KEYDOWN || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
    // Enter is left alone while a text field takes input, whereas Escape cancels even then.
    SDL_Scancode key = e.key.keysym.scancode;
    if (key == SDL_SCANCODE_ESCAPE) events->push_back({EventType::Cancel, 0, -1, 0});
    else if ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) && !ImGui::GetIO().WantTextInput)
      events->push_back({EventType::Ok, 0, 1, 0});
  }

  void Draw(const std::vector<Page>& pages, int activePage, std::vector<Event>* events) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##sheet", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (ImGui::BeginTabBar("##pages")) {
      for (size_t i = 0; i < pages.size(); ++i) {
        // The caller's page is forced only on the first frame; forcing it later would undo the
        // user's clicks on other tabs.
        ImGuiTabItemFlags flags = (firstFrame_ && static_cast<int>(i) == activePage) ? ImGuiTabItemFlags_SetSelected : 0;
        if (ImGui::BeginTabItem(pages[i].caption.c_str(), nullptr, flags)) {
          // Sent again on each frame in which the shown tab differs from activePage, until the
          // caller passes the new index.
          if (static_cast<int>(i) != activePage) events->push_back({EventType::PageChanged, static_cast<int>(i), -1, 0});
          DrawPage(pages[i], events);
          ImGui::EndTabItem();
        }
      }
      ImGui::EndTabBar();
    }
    float bw = 75.0f;
    float y = io.DisplaySize.y - kButtonRow + 6.0f;
    // Places the two buttons at the bottom right: with a width of 382, OK starts at 382 - 150 - 8
    // - 8 = 216.
    ImGui::SetCursorPos(ImVec2(io.DisplaySize.x - 2 * bw - kMargin - 8.0f, y));
    if (ImGui::Button("OK", ImVec2(bw, 0))) events->push_back({EventType::Ok, 0, 1, 0});
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(bw, 0))) events->push_back({EventType::Cancel, 0, 2, 0});
    ImGui::End();
  }

  void DrawPage(const Page& page, std::vector<Event>* events) {
    // Two origins for the same point: widgets are placed in window coordinates, the draw list
    // works in screen coordinates. Both move down 4 pixels to stay aligned.
    ImVec2 origin = ImGui::GetCursorPos();
    origin.y += 4.0f;
    ImVec2 screenOrigin = ImGui::GetCursorScreenPos();
    screenOrigin.y += 4.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (const Control& c : page.controls) {
      // Skipping comes before PushID and BeginDisabled, so their closing calls at the end of the
      // loop stay paired.
      if (!c.visible) continue;
      ImVec2 at(origin.x + c.x * kDluX, origin.y + c.y * kDluY);
      float width = c.w * kDluX;
      // Labels such as "##combo" repeat, so the pushed id is what tells controls apart. A control
      // with a negative id uses its index instead: the third one gets 100002, clear of real ids as
      // long as those stay below 100000.
      ImGui::PushID(c.id < 0 ? static_cast<int>(&c - page.controls.data()) + 100000 : c.id);
      ImGui::BeginDisabled(!c.enabled);
      switch (c.kind) {
        case ControlKind::GroupBox: {
          // The top edge sits 6 pixels lower so that the caption can straddle it. The filled
          // rectangle behind the caption then interrupts the border line.
          ImVec2 a(screenOrigin.x + c.x * kDluX, screenOrigin.y + c.y * kDluY + 6.0f);
          ImVec2 b(screenOrigin.x + (c.x + c.w) * kDluX, screenOrigin.y + (c.y + c.h) * kDluY);
          dl->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
          ImVec2 ts = ImGui::CalcTextSize(c.text.c_str());
          ImVec2 t(a.x + 8.0f, a.y - ts.y * 0.5f);
          dl->AddRectFilled(ImVec2(t.x - 2, t.y), ImVec2(t.x + ts.x + 2, t.y + ts.y), ImGui::GetColorU32(ImGuiCol_WindowBg));
          dl->AddText(t, ImGui::GetColorU32(ImGuiCol_Text), c.text.c_str());
          break;
        }
        case ControlKind::Static:
          ImGui::SetCursorPos(ImVec2(at.x, at.y + 3.0f));
          ImGui::TextUnformatted(c.text.c_str());
          break;
        case ControlKind::ComboBox: {
          ImGui::SetCursorPos(at);
          ImGui::SetNextItemWidth(width);
          // A selection outside the list, such as -1, shows an empty box instead of reading past
          // the items.
          const char* preview =
              c.selection >= 0 && c.selection < static_cast<int>(c.items.size()) ? c.items[c.selection].c_str() : "";
          if (ImGui::BeginCombo("##combo", preview)) {
            for (size_t i = 0; i < c.items.size(); ++i) {
              // The index as id keeps items with equal text apart. Picking the item that is
              // already selected also sends an event.
              ImGui::PushID(static_cast<int>(i));
              if (ImGui::Selectable(c.items[i].c_str(), static_cast<int>(i) == c.selection))
                events->push_back({EventType::SelChange, 0, c.id, static_cast<int>(i)});
              ImGui::PopID();
            }
            ImGui::EndCombo();
          }
          break;
        }
        case ControlKind::CheckBox: {
          ImGui::SetCursorPos(at);
          // ImGui toggles this copy, and the event carries the new state; the box falls back to
          // c.checked on the next frame unless the caller has updated it.
          bool v = c.checked;
          if (ImGui::Checkbox(c.text.c_str(), &v)) events->push_back({EventType::Clicked, 0, c.id, v ? 1 : 0});
          break;
        }
        case ControlKind::RadioButton:
          ImGui::SetCursorPos(at);
          // Reports only the button clicked; clearing the others of its group is left to the
          // caller.
          if (ImGui::RadioButton(c.text.c_str(), c.checked)) events->push_back({EventType::Clicked, 0, c.id, 1});
          break;
        case ControlKind::PushButton:
          ImGui::SetCursorPos(at);
          if (ImGui::Button(c.text.c_str(), ImVec2(width, c.h * kDluY)))
            events->push_back({EventType::Clicked, 0, c.id, 0});
          break;
        case ControlKind::EditBox: {
          ImGui::SetCursorPos(at);
          std::string text = EditText(c.text);
          // ImGui wants a writable, zero-terminated buffer. The field is read-only, so a buffer
          // rebuilt for each frame loses nothing.
          std::vector<char> buf(text.begin(), text.end());
          buf.push_back(0);
          ImGui::InputTextMultiline("##edit", buf.data(), buf.size(), ImVec2(width, c.h * kDluY),
                                    ImGuiInputTextFlags_ReadOnly);
          break;
        }
      }
      ImGui::EndDisabled();
      ImGui::PopID();
    }
  }

  void SaveScreenshot() {
    int w = 0, h = 0;
    // The drawable size is in pixels and can exceed the window size on a high-density display.
    SDL_GL_GetDrawableSize(win_, &w, &h);
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
    // By default GL pads rows to 4 bytes: a row 5 pixels wide would take 16 bytes instead of 15,
    // and the read would run past px.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, px.data());
    if (!WriteTga(screenshot_, w, h, px)) std::fprintf(stderr, "pui: cannot write %s\n", screenshot_.c_str());
  }

  SDL_Window* win_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  // What was current before Open; RestorePrevious clears the contexts once they are back in place.
  SDL_Window* prevWin_ = nullptr;
  SDL_GLContext prevGl_ = nullptr;
  EGLDisplay eglDpy_ = EGL_NO_DISPLAY;
  EGLContext eglCtx_ = EGL_NO_CONTEXT;
  EGLSurface eglDraw_ = EGL_NO_SURFACE, eglRead_ = EGL_NO_SURFACE;
  std::string savedTitle_;
  int savedW_ = 0, savedH_ = 0, savedX_ = 0, savedY_ = 0;
  int frames_ = 0;
  bool firstFrame_ = true;
  // Path of the picture to save; empty means none.
  std::string screenshot_;
};

}  // namespace

// The view starts closed and touches no window until Open.
std::unique_ptr<SheetView> CreateSheetView() { return std::make_unique<ImGuiSheetView>(); }

}  // namespace pui
