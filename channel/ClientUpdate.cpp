/*
 * Runs the start-up update in two stages: a modal dialog that mirrors files through a mirror
 * client, then the program Tidewell, whose exit code helps decide whether this client goes on. In
 * the dialog one timer opens the connection once, and a second one polls the mirror's figures and
 * queued texts until it reports that it is done. The mirror's callbacks only queue their text
 * under a mutex; the dialog's handlers take it out and show it. The dialog's result does not reach
 * the second stage, so Tidewell is started even after a cancelled or failed mirroring.
 */
#include "channel/ClientUpdate.h"

#include <unistd.h>

#include <chrono>
#include <deque>
#include <mutex>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "channel/AppProfile.h"
#include "channel/PublisherKey.h"
#include "channel/UpdateRules.h"
#include "platform/ini/Profile.h"
#include "platform/process/Process.h"
#include "platform/tessera/MirrorClient.h"
#include "platform/tessera/Registry.h"
#include "platform/wxui/Wxui.h"

namespace {

constexpr int IDD_CLIENT_UPDATE = 4000;
constexpr int IDC_OVERALL = 4000, IDC_FILE_BAR = 4001, IDC_FILE_LINE = 4002, IDC_STATUS = 4003;
constexpr int kResultConnectedButFailed = 5;
// The mirror of the service; never a remote host unless the profile names one.
constexpr const char* kDefaultMirrorHost = "127.0.0.1";
constexpr const char* kTidewellError = "Error: Failed to run Tidewell.exe!";

// The mirror client of the dialog: its texts wait here for the dialog's timer.
class DialogMirror : public Tessera::MirrorClient {
 public:
  // Closes while the mutex, the queues and the overrides below still exist; in the base class's
  // destructor they would already be gone for a late callback.
  ~DialogMirror() override { close(); }
  void take(std::deque<std::string>* status, std::deque<std::string>* errors) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The swaps hand over the waiting texts without copying them, so the lock is held only
    // briefly; clearing then drops whatever the caller's queues held before.
    status->swap(status_);
    errors->swap(errors_);
    status_.clear();
    errors_.clear();
  }

 protected:
  void onStatus(const Tessera::String& text) override {
    std::lock_guard<std::mutex> hold(mutex_);
    status_.push_back(text.str());
  }
  void onError(const Tessera::String& text) override {
    std::lock_guard<std::mutex> hold(mutex_);
    errors_.push_back(text.str());
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> status_, errors_;
};

void MirrorSettings(std::string* host, int* port) {
  Tessera::Registry settings(1, "HWGC");
  *host = settings.get("mirrorServerAddress", kDefaultMirrorHost).str();
  *port = settings.get("mirrorServerPort", Tessera::mirror::kDefaultPort);
}

class CClientUpdateDialog : public wxDialog {
 public:
  CClientUpdateDialog() : wxDialog(nullptr, wxID_ANY, "Client Update...", wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    SetName("Client Update");
    status_ = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxSize(360, -1), wxST_NO_AUTORESIZE);
    overall_ = new wxGauge(this, IDC_OVERALL, 100, wxDefaultPosition, wxSize(360, 18));
    fileLine_ = new wxStaticText(this, IDC_FILE_LINE, "", wxDefaultPosition, wxSize(360, -1), wxST_NO_AUTORESIZE);
    fileBar_ = new wxGauge(this, IDC_FILE_BAR, 100, wxDefaultPosition, wxSize(360, 18));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(overall_, 0, wxEXPAND | wxALL, 10);
    top->Add(fileLine_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(fileBar_, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnScreen();
    mirror_.setPublisherKey(channel::PublisherKey());
    std::string host;
    int port;
    MirrorSettings(&host, &port);
    status_->SetLabel(wxString::FromUTF8(Tessera::String::printf("Connecting to '%s : %d'", host.c_str(), port).str()));
    Bind(wxEVT_TIMER, &CClientUpdateDialog::OnConnectTimer, this, 1);
    Bind(wxEVT_TIMER, &CClientUpdateDialog::OnProgressTimer, this, 2);
    Bind(wxEVT_BUTTON, &CClientUpdateDialog::OnCancel, this, wxID_CANCEL);
    connect_.SetOwner(this, 1);
    progress_.SetOwner(this, 2);
    // The connection is not opened in the constructor: the timer needs a running event loop, so by
    // the first tick the dialog is modal and End() can close it.
    connect_.Start(100);
  }
  ~CClientUpdateDialog() override {
    connect_.Stop();
    progress_.Stop();
    mirror_.close();
  }

 private:
  void OnConnectTimer(wxTimerEvent&) {
    // The timer repeats, so it is stopped first to make this a single attempt.
    connect_.Stop();
    progress_.Start(100);
    std::string host;
    int port;
    MirrorSettings(&host, &port);
    if (mirror_.open(".", host.c_str(), port, "")) {
      start_ = std::chrono::steady_clock::now();
      return;
    }
    progress_.Stop();
    // The progress timer is stopped by now, so texts queued during the failed open are shown here
    // or not at all.
    ShowTexts();
    // With a connection made, the box about an unreachable server would be wrong; the user sees
    // just the mirror's own errors from ShowTexts().
    if (mirror_.connected()) {
      End(kResultConnectedButFailed);
      return;
    }
    wxui::MessageBox(this, "Failed to connect to server; server may be down try again later!", "HWGC");
    End(wxID_CANCEL);
  }

  void OnProgressTimer(wxTimerEvent&) {
    // Texts come first: once the total is known, the rate line below replaces a status text set
    // here.
    ShowTexts();
    const Tessera::MirrorClient::Figures f = mirror_.figures();
    // A total of 0 would divide by zero below, so the title and the overall bar wait until one is
    // known; the file's figures are guarded in the same way.
    if (f.total > 0) {
      if (f.received > 0 && !receiving_) {
        receiving_ = true;
        wxui::Note("client update: receiving");
      }
      const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
      SetTitle(wxString::Format("%d%% Complete...", int(f.received * 100 / f.total)));
      status_->SetLabel(wxString::FromUTF8(channel::RateLine(f.received, f.total, ms)));
      // The bar counts in thousands to fit the gauge's int: 1,250,000 of 5,000,000 gives range
      // 5000, value 1250 and 25% in the title. Totals below 1000 would give a range of 0, hence
      // the minimum of 1, and the value is held to the total.
      overall_->SetRange(int(std::max<int64_t>(1, f.total / 1000)));
      overall_->SetValue(int(std::min(f.received, f.total) / 1000));
    }
    if (f.fileSize > 0) {
      const int percent = int(f.fileReceived * 100 / f.fileSize);
      fileLine_->SetLabel(wxString::FromUTF8(Tessera::String::printf("Downloading '%s', %d%% Complete", f.file.c_str(), percent).str()));
      fileBar_->SetRange(int(std::max<int64_t>(1, f.fileSize / 1000)));
      fileBar_->SetValue(int(std::min(f.fileReceived, f.fileSize) / 1000));
    }
    if (f.done) {
      progress_.Stop();
      End(wxID_OK);
    }
  }

  // The mirror's status texts in the status line, its errors in boxes.
  void ShowTexts() {
    std::deque<std::string> status, errors;
    mirror_.take(&status, &errors);
    // Only the newest status text is shown, the earlier ones of the same batch are dropped; errors
    // are each shown, in the order they came.
    if (!status.empty()) status_->SetLabel(wxString::FromUTF8(status.back()));
    for (const std::string& e : errors) wxui::MessageBox(this, wxString::FromUTF8(e), "Mirror Client");
  }

  void OnCancel(wxCommandEvent&) {
    progress_.Stop();
    connect_.Stop();
    mirror_.close();
    End(wxID_CANCEL);
  }

  void End(int result) {
    // EndModal() may only be called on a dialog that is shown modally, so otherwise this does
    // nothing.
    if (IsModal()) EndModal(result);
  }

  wxStaticText *status_ = nullptr, *fileLine_ = nullptr;
  wxGauge *overall_ = nullptr, *fileBar_ = nullptr;
  wxTimer connect_, progress_;
  DialogMirror mirror_;
  bool receiving_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

bool RunStartupUpdate(const std::string& program, const std::vector<std::string>& args) {
  {
    // The block destroys the dialog, which stops its timers and closes the mirror, before Tidewell
    // starts to work on the folder.
    CClientUpdateDialog dialog;
    wxui::ShowModal(dialog);  // its result is not used
  }
  const std::string folder = pproc::ExecutableDir();
  const std::string tidewell = folder + "/Tidewell";
  pproc::Process run;
  if (!pproc::Start(tidewell, {folder}, folder, &run)) {
    wxui::MessageBox(nullptr, kTidewellError, "HWGC");
    return true;
  }
  const pproc::Ending ending = pproc::WaitEnding(&run, -1);
  if (ending.how != pproc::Ending::How::Exited) {
    std::fprintf(stderr, "hwgchan: Tidewell did not end by itself; going on\n");
    return true;
  }
  // An exit status arrives as 0 to 255; the casts read it as signed, so 255 becomes -1 and 0 to
  // 127 stay as they are.
  const int code = int(int8_t(uint8_t(ending.code)));  // exit(-1) reads as -1
  // DoUpdate counts as 1 until it is stored; the restart case below stores 0, which the next start
  // then passes in here.
  switch (channel::DecideAfterTidewell(code, channel::GetProfileInt("Update", "DoUpdate", 1))) {
    case channel::AfterTidewell::GoOn:
      return true;
    case channel::AfterTidewell::RestartThroughIni: {
      const std::string ini = folder + "/Update.ini";
      // The writes are chained, so the first failure skips the rest, and Tidewell is not started
      // with an incomplete file. This second run gets the ini file's path as its argument where
      // the first got the folder.
      const bool written = pini::WriteProfileString("Update", "ProcessId", std::to_string(unsigned(::getpid())).c_str(), ini) &&
                           pini::WriteProfileString("Update", "Path", folder.c_str(), ini) &&
                           pini::WriteProfileString("Update", "PostExecute", channel::RestartCommandLine(program, args).c_str(), ini);
      pproc::Process second;
      if (written && pproc::Start(tidewell, {ini}, folder, &second)) {
        // Stored only once the second Tidewell has started; after a failure the setting stays as
        // it was and the client goes on.
        channel::WriteProfileInt("Update", "DoUpdate", 0);
        return false;
      }
      wxui::MessageBox(nullptr, kTidewellError, "HWGC");
      return true;
    }
    case channel::AfterTidewell::AskRestart:
      // There is no restart of the machine here: Yes ends the client.
      return wxui::MessageBox(nullptr,
                              "Some files that need to be updated are currently in use by another program.These files need to "
                              "be updated by restarting your system; do you wish to restart now?",
                              "HWGC", wxui::kYesNo) != wxui::kIdYes;
  }
  // Each case above returns, so only a value without a case gets here, and the client goes on.
  return true;
}
