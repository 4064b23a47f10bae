#include "channel/DownloadDialog.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "channel/HWGChanApp.h"
#include "channel/LobbyAbstract.h"
#include "channel/ProgressWnd.h"
#include "channel/PublisherKey.h"
#include "channel/UpdateRules.h"
#include "platform/process/Process.h"
#include "platform/wxui/Wxui.h"

namespace fs = std::filesystem;

namespace {

constexpr int IDD_DOWNLOAD = 149;
constexpr int IDC_BAR = 4000, IDC_STATUS = 4003;
constexpr const char* kNotVerified = "The update could not be verified and was deleted.";
// How often the rate line is written; the bar follows every block.
constexpr long long kStatusEveryMs = 50;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool CurlStarted() {
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return started;
}

// The settings every transfer shares: anonymous FTP in binary, passive mode, the system's proxy
// settings from the environment, but never a proxy for this machine's own addresses.
void Common(CURL* curl, const std::string& address) {
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

size_t ToFile(char* data, size_t size, size_t count, void* fd) {
  const size_t bytes = size * count;
  for (size_t done = 0; done < bytes;) {
    const ssize_t n = ::write(*static_cast<int*>(fd), data + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += size_t(n);
  }
  return bytes;
}

// "<file>.sig" from beside the file on the server, written whole beside the local file; false
// when it cannot be fetched.
bool FetchSignature(const std::string& address, const std::string& local) {
  if (!CurlStarted()) return false;
  const std::string temp = local + ".sig.part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  CURL* curl = curl_easy_init();
  Common(curl, address + ".sig");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(4096));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  const bool ok = ::close(fd) == 0 && rc == CURLE_OK && ::rename(temp.c_str(), (local + ".sig").c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

CDownloadDialog::CDownloadDialog(wxWindow* parent, const std::string& server, const std::string& path, const std::string& file,
                                 const std::string& local)
    : wxDialog(parent, IDD_DOWNLOAD, "Downloading Update...", wxDefaultPosition, wxDefaultSize, wxCAPTION),
      server_(server),
      path_(path),
      file_(file),
      local_(local),
      temp_(local + ".part") {
  status_ = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxSize(380, -1), wxST_NO_AUTORESIZE);
  bar_ = new wxGauge(this, IDC_BAR, 100, wxDefaultPosition, wxSize(380, 18));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  top->Add(bar_, 0, wxEXPAND | wxALL, 10);
  top->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  CentreOnParent();
  Bind(wxEVT_TIMER, &CDownloadDialog::OnTimer, this, 1);
  Bind(wxEVT_BUTTON, &CDownloadDialog::OnCancel, this, wxID_CANCEL);
  timer_.SetOwner(this, 1);
  timer_.StartOnce(100);
}

CDownloadDialog::~CDownloadDialog() {
  timer_.Stop();
  if (fd_ >= 0) ::close(fd_);
}

void CDownloadDialog::OnTimer(wxTimerEvent&) {
  timer_.Stop();
  Download();
}

void CDownloadDialog::OnCancel(wxCommandEvent&) {
  if (cancelled_) return;
  if (wxui::MessageBox(this, "Are you sure you wish to cancel download?", wxString::FromUTF8(file_), wxui::kYesNo) != wxui::kIdYes)
    return;
  cancelled_ = true;
  // Outside the transfer the dialog ends here; inside it, the transfer ends after its block.
  if (!transferring_ && IsModal()) EndModal(wxID_CANCEL);
}

void CDownloadDialog::Fail(const std::string& text, const std::string& caption) {
  wxui::MessageBox(this, wxString::FromUTF8(text), wxString::FromUTF8(caption));
  if (IsModal()) EndModal(wxID_CANCEL);
}

void CDownloadDialog::Progress() {
  const long long now = NowMs();
  if (total_ > 0) bar_->SetValue(int(std::min(received_, total_) * 100 / total_));
  if (now - shownMs_ >= kStatusEveryMs) {
    shownMs_ = now;
    status_->SetLabel(wxString::FromUTF8(channel::RateLine(received_, total_, now - startMs_)));
  }
}

size_t CDownloadDialog::OnBlock(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<CDownloadDialog*>(self);
  const size_t bytes = size * count;
  if (d->cancelled_) return 0;
  if (ToFile(data, 1, bytes, &d->fd_) != bytes) {
    d->writeFailed_ = true;
    return 0;
  }
  d->received_ += (long long)bytes;
  d->Progress();
  // The window's messages (Cancel among them) between blocks.
  wxTheApp->Yield(true);
  return d->cancelled_ ? 0 : bytes;
}

void CDownloadDialog::Download() {
  const std::string address = server_ + path_ + file_;
  channel::FtpAddress where;
  if (!channel::ParseFtpAddress(address, &where) || !CurlStarted()) {
    std::fprintf(stderr, "hwgchan: %s is no FTP address; nothing is downloaded\n", address.c_str());
    EndModal(wxID_CANCEL);
    return;
  }
  status_->SetLabel("Connecting to server...");
  Update();
  CURL* curl = curl_easy_init();
  Common(curl, address);
  // The connection and the lookup of the file (its size), before anything is written here.
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    curl_easy_cleanup(curl);
    const bool missing = rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE || rc == CURLE_REMOTE_ACCESS_DENIED;
    if (missing)
      Fail("Failed to find file on server!", where.path);
    else
      Fail("Failed to connect to server!", server_);
    return;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  total_ = length > 0 ? (long long)length : 0;
  status_->SetLabel("Getting file...");
  Update();
  wxui::Note("download: getting " + file_);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    curl_easy_cleanup(curl);
    Fail("Failed to open local file!", local_);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 1024L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CDownloadDialog::OnBlock);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, curl);
  startMs_ = NowMs();
  transferring_ = true;
  int running = 1;
  while (running && !cancelled_) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running) {
      wxTheApp->Yield(true);
      curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
  }
  rc = CURLE_OK;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left))
    if (m->msg == CURLMSG_DONE) rc = m->data.result;
  curl_multi_remove_handle(multi, curl);
  curl_easy_cleanup(curl);
  curl_multi_cleanup(multi);
  transferring_ = false;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (cancelled_ || rc != CURLE_OK || !closed || (total_ > 0 && received_ != total_)) {
    ::unlink(temp_.c_str());
    if (!cancelled_)
      std::fprintf(stderr, "hwgchan: the download of %s ended after %lld of %lld bytes: %s\n", address.c_str(), received_, total_,
                   curl_easy_strerror(rc));
    if (cancelled_) {
      wxui::Note("download: cancelled " + file_);
      EndModal(wxID_CANCEL);
    } else if (received_ == 0 && !writeFailed_) {
      Fail("Failed to open remote file!", where.path);
    } else {
      Fail(writeFailed_ || !closed ? "Failed to open local file!" : "Failed to connect to server!", writeFailed_ ? local_ : server_);
    }
    return;
  }
  Progress();
  if (::rename(temp_.c_str(), local_.c_str()) != 0) {
    ::unlink(temp_.c_str());
    Fail("Failed to open local file!", local_);
    return;
  }
  EndModal(wxID_OK);
}

namespace {

// Starts the downloaded file once the publisher's signature over it checks out; else deletes it
// and its signature.
void VerifyAndStart(const std::string& address, const std::string& local, const std::string& folder) {
  const bool fetched = FetchSignature(address, local);
  if (!fetched) std::fprintf(stderr, "hwgchan: no signature of %s on the server\n", local.c_str());
  if (!Tessera::VerifySignedFile(channel::PublisherKey(), local)) {
    std::error_code ec;
    fs::remove(local, ec);
    fs::remove(local + ".sig", ec);
    wxui::Note("update check: not verified, deleted " + local);
    wxui::MessageBox(MainWindow(), kNotVerified, "HWGC");
    return;
  }
  ::chmod(local.c_str(), 0755);
  pproc::Process started;
  if (pproc::Start(local, {}, folder, &started))
    wxui::Note("update check: verified, started " + local);
  else
    wxui::Note("update check: verified, could not start " + local);
}

}  // namespace

void RunUpdateCheck(CHWGChanDoc* doc) {
  if (!doc) return;
  MetaClient& meta = doc->GetMetaClient();
  const channel::UpdatePlan plan = channel::PlanUpdateCheck(doc->GetEdition(), meta.isLoggedIn());
  if (plan == channel::UpdatePlan::Nothing) {
    wxui::Note("update check: nothing for edition " + std::to_string(doc->GetEdition()));
    return;
  }
  MetaServer::Update update;
  bool found;
  {
    CProgressWnd status(MainWindow(), "Checking for updates...");
    found = meta.getUpdate(doc->GetGameVersion(), update);
  }
  if (!found) {
    wxui::Note("update check: no update");
    return;
  }
  const std::string file = update.file.str();
  if (!channel::PlainFileName(file)) {
    // The name comes from the server: a path in it would write outside the folder.
    wxui::Note("update check: refused the file name " + file);
    wxui::MessageBox(MainWindow(), "The update's file name is not a plain file name; nothing was downloaded.", "HWGC");
    return;
  }
  std::string folder;
  if (plan == channel::UpdatePlan::OfferGame) {
    if (wxui::MessageBox(MainWindow(), "Do you wish to download and install this game?", "HWGC", wxui::kYesNo) != wxui::kIdYes) {
      wxui::Note("update check: declined");
      return;
    }
    folder = pproc::CurrentDir() + "/Downloads";
    std::error_code ec;
    fs::create_directories(folder, ec);
  } else {
    folder = doc->GetGamePath();
  }
  const std::string local = folder + "/" + file;
  std::error_code ec;
  if (!fs::exists(local, ec)) {
    int result;
    {
      CProgressWnd status(MainWindow(), "New update available...");
      CDownloadDialog dialog(MainWindow(), update.server.str(), update.path.str(), file, local);
      result = wxui::ShowModal(dialog);
    }
    if (result != wxID_OK) {
      wxui::Note("update check: not downloaded");
      return;
    }
  } else {
    wxui::Note("update check: already there " + local);
  }
  VerifyAndStart(update.address().str(), local, folder);
}
