// libTestLobby.so: a lobby plug-in for the client's tests. It registers under the plug-in class key
// and writes every call, in order, to "TestLobby.log" in the working directory; attach adds a
// hidden page. It creates games anywhere (updating the document) and joins only "Loopback Skirmish".
#include <cstdio>

#include "channel/DataTip.h"
#include "channel/LobbyAbstract.h"
#include "channel/StaticSplitter.h"
#include "channel/TabWindow.h"

namespace {

void Log(const char* line) {
  if (std::FILE* f = std::fopen("TestLobby.log", "a")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

class TestPage : public CLobbyPage {
  wxDECLARE_DYNAMIC_CLASS(TestPage);
};
wxIMPLEMENT_DYNAMIC_CLASS(TestPage, CLobbyPage);

class TestLobby : public LobbyAbstract {
 public:
  TestLobby() { Log("create"); }
  ~TestLobby() override { Log("delete"); }
  void setContext(void*) override {}
  bool attach(CLobbyView* view) override {
    view_ = view;
    const int tab = view->AddTab("Test", wxCLASSINFO(TestPage), false);
    Log(("attach tab " + std::to_string(tab) + (view->IsTabShown(tab) ? " shown" : " hidden")).c_str());
    view->ShowTab(tab, true);
    const bool shown = view->IsTabShown(tab);
    const bool active = ActiveView(view) == PageView(view, tab);
    Log(TipPassesActivation(view, tab) ? "tip activation: the page has the focus" : "tip activation: wrong");
    view->ShowTab(tab, false);
    Log(shown && !view->IsTabShown(tab) ? "show and hide: ok" : "show and hide: wrong");
    Log(active && !ActiveView(view) ? "active view: the shown page, none when hidden" : "active view: wrong");
    SplitPage(view);
    Log(("a class that is no page: " + std::to_string(view->AddTab("Panel", wxCLASSINFO(wxPanel), true))).c_str());
    // What the client's own factory of the interface makes: nothing.
    Tessera::Factory* abstract = Tessera::Factory::find(LobbyAbstract::classKey());
    Log(abstract && abstract->isAbstract() && !Tessera::Factory::createWidget(LobbyAbstract::classKey())
            ? "abstract factory: registered, makes nothing"
            : "abstract factory: wrong");
    CHWGChanDoc* doc = view->GetChanDoc();
    Log(("room " + std::to_string(doc ? doc->GetChatRoom() : -1)).c_str());
    return true;
  }
  // Creates anywhere; joins only the loopback game of the demo seed.
  bool canCreate() override { return true; }
  // Updates the document, as the game's plug-in does when it enters its room.
  bool create() override {
    Log("create game");
    if (CHWGChanDoc* doc = view_ ? view_->GetChanDoc() : nullptr) doc->UpdateAllViews();
    return true;
  }
  bool canJoin(const MetaServer::Game& game) override { return game.name.str() == "Loopback Skirmish"; }
  bool join(const MetaServer::Game& game) override {
    Log(("join " + game.name.str()).c_str());
    return true;
  }
  void detach() override {
    Log("detach");
    view_ = nullptr;
  }

 private:
  CLobbyView* view_ = nullptr;

  static wxView* ActiveView(CLobbyView* view) {
    wxDocManager* manager = view->GetChanDoc() ? view->GetChanDoc()->GetDocumentManager() : nullptr;
    return manager ? manager->GetCurrentView() : nullptr;
  }
  static wxView* PageView(CLobbyView* view, int tab) {
    auto* tabs = dynamic_cast<TVisualTabWindow*>(view->GetWindow());
    auto* page = tabs ? dynamic_cast<CLobbyPage*>(tabs->GetPage(tab)) : nullptr;
    return page ? page->GetView() : nullptr;
  }
  // A data tip over the page that is made the focused window hands the focus on to the page.
  static bool TipPassesActivation(CLobbyView* view, int tab) {
    auto* tabs = dynamic_cast<TVisualTabWindow*>(view->GetWindow());
    wxWindow* page = tabs ? tabs->GetPage(tab) : nullptr;
    if (!page) return false;
    auto* tip = new TFXDataTip(page);
    tabs->SetFocus();  // elsewhere first: showing the page focused it
    const bool elsewhere = wxWindow::FindFocus() == tabs;
    wxFocusEvent focus(wxEVT_SET_FOCUS, tip->GetId());
    focus.SetEventObject(tip);
    tip->GetEventHandler()->ProcessEvent(focus);
    const bool passed = elsewhere && wxWindow::FindFocus() == page;
    tip->Destroy();
    return passed;
  }
  // A page split into 2 x 3 panes: shown, its first pane is the active view.
  static void SplitPage(CLobbyView* view) {
    auto* tabs = dynamic_cast<TVisualTabWindow*>(view->GetWindow());
    CStaticSplitter* split = tabs ? tabs->AddSplitter("Split", 2, 3, wxCLASSINFO(TestPage), view->GetChanDoc()) : nullptr;
    if (!split) {
      Log("split: none");
      return;
    }
    const int tab = tabs->GetPageIndex(split);
    view->ShowTab(tab, true);
    const bool first = ActiveView(view) == split->GetPane(0, 0)->GetView();
    view->ShowTab(tab, false);
    Log(("split: tab " + std::to_string(tab) + ", " + std::to_string(split->GetPanes().size()) + " panes, last id " +
         std::to_string(split->GetPane(1, 2)->GetId()) + (first ? ", first pane active" : ", first pane not active") +
         (tabs->AddSplitter("No page", 1, 2, wxCLASSINFO(wxPanel), view->GetChanDoc()) ? ", a panel split" : ""))
            .c_str());
  }
};

struct Registration {
  Tessera::ConcreteFactory<TestLobby> factory;
  Registration() {
    Log("load");
    factory.registerFactory("TestLobby", Tessera::ClassKey(kLobbyAbstractClassKey), Tessera::ClassKey(kLobbyPluginClassKey));
  }
  ~Registration() {
    factory.unregisterFactory(Tessera::ClassKey(kLobbyAbstractClassKey), Tessera::ClassKey(kLobbyPluginClassKey));
    Log("unload");
  }
} registration;

}  // namespace
