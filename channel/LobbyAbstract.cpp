// What the channel client defines of the plug-in interface and exports to the plug-ins: the members
// of LobbyAbstract, its abstract factory, the page base and the document's window link.
#include "channel/LobbyAbstract.h"

#include "channel/HWGChanApp.h"

namespace {

class LobbyAbstractFactory : public Tessera::AbstractFactory {};

LobbyAbstractFactory& TheFactory() {
  static LobbyAbstractFactory* factory = new LobbyAbstractFactory;  // outlives every plug-in object
  return *factory;
}

}  // namespace

void RegisterLobbyAbstractFactory() {
  TheFactory().registerFactory(LobbyAbstract::className(), LobbyAbstract::typeKey(), LobbyAbstract::classKey());
}

void UnregisterLobbyAbstractFactory() { TheFactory().unregisterFactory(LobbyAbstract::typeKey(), LobbyAbstract::classKey()); }

LobbyAbstract::LobbyAbstract() = default;
LobbyAbstract::LobbyAbstract(const LobbyAbstract& other) = default;
LobbyAbstract& LobbyAbstract::operator=(const LobbyAbstract& other) = default;
LobbyAbstract::~LobbyAbstract() = default;

Tessera::Factory* LobbyAbstract::factory() const { return &TheFactory(); }
Tessera::ClassKey LobbyAbstract::classKey() { return Tessera::ClassKey(kLobbyAbstractClassKey); }
const char* LobbyAbstract::className() { return "LobbyAbstract"; }
Tessera::ClassKey LobbyAbstract::typeKey() { return Tessera::Widget::classKey(); }

CDocWindowView::CDocWindowView(CHWGChanDoc* doc, std::function<void()> onUpdate, wxWindow* commands)
    : onUpdate_(std::move(onUpdate)), commands_(commands) {
  if (doc) SetDocument(doc);
}

// wxView deactivates itself and takes itself off the document's list.
CDocWindowView::~CDocWindowView() = default;

void CDocWindowView::OnUpdate(wxView*, wxObject*) {
  if (onUpdate_) onUpdate_();
}

bool CDocWindowView::IsActive() const {
  wxDocManager* manager = GetDocumentManager();
  return manager && manager->GetCurrentView() == this;
}

bool CDocWindowView::TryBefore(wxEvent& event) {
  // Only as the active view: with none active the manager falls back on the document's first view,
  // which may be a hidden page.
  const wxEventType type = event.GetEventType();
  if (commands_ && (type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && IsActive() &&
      commands_->GetEventHandler()->ProcessEventLocally(event))
    return true;
  return wxView::TryBefore(event);
}

wxIMPLEMENT_DYNAMIC_CLASS(CLobbyPage, wxPanel);

CLobbyPage::~CLobbyPage() { delete view_.get(); }

bool CLobbyPage::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!Create(parent, wxID_ANY)) return false;
  doc_ = doc;
  view_ = new CDocWindowView(doc, [this] { OnDocUpdate(); }, this);
  return true;
}
