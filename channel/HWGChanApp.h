#pragma once
// The channel client's application: start-up, the one document and its template, the language.
#include <string>

#include <wx/app.h>
#include <wx/docview.h>

class CHWGChanDoc;
class CMainFrame;

void RegisterLobbyAbstractFactory();
void UnregisterLobbyAbstractFactory();

class CHWGChanApp : public wxApp {
 public:
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  // Reopens the one document with the ini (the same file may be opened again); null on failure.
  CHWGChanDoc* OpenDocumentFile(const std::string& path);
  // A new document: the default channel "home.ini".
  CHWGChanDoc* NewDocument();
  int GetLanguage() const { return language_; }
  CHWGChanDoc* GetDocument() const { return doc_; }
  CMainFrame* GetMainFrame() const { return frame_; }

 private:
  void Release();
  void LoadRecentFiles();
  void SaveRecentFiles();

  int language_ = 0;
  wxDocManager* docManager_ = nullptr;
  wxDocTemplate* template_ = nullptr;
  CHWGChanDoc* doc_ = nullptr;
  CMainFrame* frame_ = nullptr;
  bool factoryRegistered_ = false;
  bool endAtStart_ = false;
};

wxDECLARE_APP(CHWGChanApp);

// The main window, or null, as owner of message boxes and the status window.
wxWindow* MainWindow();
