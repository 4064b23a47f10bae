// libhwgcweb.so: the lobby's web pages through wxWebView (WebKitGTK).
#include <wx/webview.h>

#include "channel/WebModule.h"

namespace {

// Null when w is null or no wxWebView; the functions below then do nothing or answer false.
wxWebView* View(wxWindow* w) { return dynamic_cast<wxWebView*>(w); }

// Returns null when the default web backend is not available; otherwise the parent window owns the
// new view.
wxWindow* Create(wxWindow* parent) {
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return nullptr;
  return wxWebView::New(parent, wxID_ANY, wxString());  // no blank page first: nothing to go back to
}
void Navigate(wxWindow* w, const char* address) {
  if (wxWebView* v = View(w)) v->LoadURL(wxString::FromUTF8(address));
}
void Back(wxWindow* w) {
  if (wxWebView* v = View(w); v && v->CanGoBack()) v->GoBack();
}
void Forward(wxWindow* w) {
  if (wxWebView* v = View(w); v && v->CanGoForward()) v->GoForward();
}
void Reload(wxWindow* w) {
  if (wxWebView* v = View(w)) v->Reload();
}
bool CanBack(wxWindow* w) { return View(w) && View(w)->CanGoBack(); }
bool CanForward(wxWindow* w) { return View(w) && View(w)->CanGoForward(); }

// Filled by position, so the order must match the fields of HwgcWebApi; Back and Forward share a
// signature, and swapping them would still compile.
const HwgcWebApi kApi = {kHwgcWebApiVersion, Create, Navigate, Back, Forward, Reload, CanBack, CanForward};

}  // namespace

extern "C" __attribute__((visibility("default"))) const HwgcWebApi* HWGCWeb_Api() { return &kApi; }
