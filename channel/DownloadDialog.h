#pragma once
// The game's downloads: the download dialog ("Downloading Update...") fetches one file over FTP on
// the user-interface thread, block by block, keeping the window alive; the lobby's update check asks
// the meta server for the installed edition's update and starts it once the publisher's signature
// over it checks out.
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

class CHWGChanDoc;
class wxGauge;
class wxStaticText;

class CDownloadDialog : public wxDialog {
 public:
  // The address is server, path and file joined; the file is written to local (through a temporary
  // name, so that a cut-off download never stands under the final name).
  CDownloadDialog(wxWindow* parent, const std::string& server, const std::string& path, const std::string& file,
                  const std::string& local);
  ~CDownloadDialog() override;

 private:
  void OnTimer(wxTimerEvent&);
  void OnCancel(wxCommandEvent&);
  void Download();
  void Fail(const std::string& text, const std::string& caption);
  void Progress();

  std::string server_, path_, file_, local_, temp_;
  wxStaticText* status_ = nullptr;
  wxGauge* bar_ = nullptr;
  wxTimer timer_;
  bool transferring_ = false, cancelled_ = false;
  long long received_ = 0, total_ = 0, startMs_ = 0, shownMs_ = -1000;
};

// The lobby's update check (timer 2 of the lobby view).
void RunUpdateCheck(CHWGChanDoc* doc);
