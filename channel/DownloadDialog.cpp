#include "channel/DownloadDialog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "channel/AppProfile.h"
#include "channel/FtpTransfer.h"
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
std::string NotVerified(const std::string& file) { return "The update " + file + " could not be verified and was deleted."; }
std::string NotStarted(const std::string& file) { return "The update " + file + " could not be verified and was not started."; }
std::string NotVerifiedKept(const std::string& file) {
  return "The update could not be verified and was not started: " + file +
         " was already there and was not downloaded by this program, so it was left as it is.";
}
// The profile's record of the files that the update check downloaded and verified, one value per
// local path.
constexpr const char* kDownloadsSection = "Downloads";
// How often the rate line is written; the bar follows every block.
constexpr long long kStatusEveryMs = 50;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CDownloadDialog::CDownloadDialog(wxWindow* parent, const std::string& server, const std::string& path, const std::string& file,
                                 const std::string& local)
    : wxDialog(parent, IDD_DOWNLOAD, "Downloading Update...", wxDefaultPosition, wxDefaultSize, wxCAPTION),
      server_(server),
      path_(path),
      file_(file),
      local_(local) {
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

CDownloadDialog::~CDownloadDialog() { timer_.Stop(); }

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

namespace {
// Partial files are "<local>.hwgchan.part", "<local>.hwgchan.part2", ...: names of this client's
// own, so that a file beside the update that merely ends in ".part" is never taken for one.
constexpr int kPartNames = 99;
std::string PartName(const std::string& local, int n) { return local + ".hwgchan.part" + (n == 1 ? "" : std::to_string(n)); }

// A partial file that no running download holds (the transfer locks its own while it runs) was
// left by one that was killed: it goes. A link or anything else that is no plain file stays.
void RemoveIfLeft(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) {
    if (::unlink(name.c_str()) == 0) wxui::Note("download: removed the partial file " + name);
  }
  ::close(fd);
}

// The first partial name that names nothing, once the leftovers are gone; "" and why when none is
// free. The transfer makes the file new, so that it can only be ours.
std::string FreePartName(const std::string& local, std::string* why) {
  for (int n = 1; n <= kPartNames; ++n) RemoveIfLeft(PartName(local, n));
  for (int n = 1; n <= kPartNames; ++n) {
    const std::string name = PartName(local, n);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
  *why = "no name is free for the partial file: " + PartName(local, 1) + " to " + PartName(local, kPartNames) +
         " are all held by running downloads or are no plain files";
  return "";
}
}  // namespace

void CDownloadDialog::Download() {
  const std::string address = server_ + path_ + file_;
  channel::FtpAddress where;
  if (!channel::ParseFtpAddress(address, &where)) {
    std::fprintf(stderr, "hwgchan: %s is no FTP address; nothing is downloaded\n", address.c_str());
    EndModal(wxID_CANCEL);
    return;
  }
  std::string why;
  temp_ = FreePartName(local_, &why);
  if (temp_.empty()) {
    std::fprintf(stderr, "hwgchan: the download of %s cannot start: %s\n", address.c_str(), why.c_str());
    return Fail("Failed to open local file!", local_);
  }
  status_->SetLabel("Connecting to server...");
  Update();
  channel::FtpTransfer transfer;
  transfer.onFound = [&] {
    status_->SetLabel("Getting file...");
    Update();
    wxui::Note("download: getting " + file_);
    startMs_ = NowMs();
    transferring_ = true;
  };
  // After each block: the bar, the rate line and the window's messages (Cancel among them).
  transfer.onBlock = [&](int64_t received, int64_t total) {
    received_ = received;
    total_ = total;
    Progress();
    wxTheApp->Yield(true);
    return !cancelled_;
  };
  transfer.onWait = [&] {
    wxTheApp->Yield(true);
    return !cancelled_;
  };
  std::string error;
  const channel::FtpTransfer::Result result = transfer.run(address, temp_, &error);
  transferring_ = false;
  using R = channel::FtpTransfer::Result;
  if (result != R::Ok && result != R::Cancelled)
    std::fprintf(stderr, "hwgchan: the download of %s ended after %lld of %lld bytes: %s\n", address.c_str(),
                 (long long)transfer.received(), (long long)transfer.total(), error.c_str());
  switch (result) {
    case R::Ok:
      received_ = transfer.received();
      Progress();
      // Complete: only now under its final name.
      if (::rename(temp_.c_str(), local_.c_str()) != 0) {
        std::fprintf(stderr, "hwgchan: the download of %s cannot become %s: %s\n", address.c_str(), local_.c_str(), std::strerror(errno));
        ::unlink(temp_.c_str());
        Fail("Failed to open local file!", local_);
        return;
      }
      EndModal(wxID_OK);
      return;
    case R::NotFtp:
      EndModal(wxID_CANCEL);
      return;
    case R::Cancelled:
      wxui::Note("download: cancelled " + file_);
      EndModal(wxID_CANCEL);
      return;
    case R::ConnectFailed:
      return Fail("Failed to connect to server!", server_);
    case R::NotFound:
      return Fail("Failed to find file on server!", where.path);
    case R::OpenRemoteFailed:
      return Fail("Failed to open remote file!", where.path);
    case R::LocalFailed:
      return Fail("Failed to open local file!", local_);
  }
}

namespace {

// The update's signature from beside it on the server, through a folder of this run's own: the
// server names the file, and no file of the game may be written or removed for it.
bool FetchSignature(const std::string& address, Tessera::Signature* signature) {
  std::error_code ec;
  std::string dir = (fs::temp_directory_path(ec) / "hwgchan-sig-XXXXXX").string();
  if (ec || !::mkdtemp(dir.data())) return false;
  const std::string file = dir + "/update.sig";
  const bool read = channel::FtpTransfer::FetchSmall(address, file, 4096) && Tessera::ReadSignatureFile(file, signature);
  fs::remove_all(dir, ec);
  return read;
}

bool DownloadedHere(const std::string& local) { return channel::GetProfileInt(kDownloadsSection, local.c_str(), 0) == 1; }

// Moves the file to a free name beside it ("<file>.old", "<file>.old2", ...), never over another
// file; the new name, or "" when it could not be moved.
std::string MoveAside(const std::string& local) {
  for (int n = 1; n < 100; ++n) {
    const std::string aside = local + ".old" + (n == 1 ? "" : std::to_string(n));
    if (::renameat2(AT_FDCWD, local.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the no-replace rename: a link fails just as well on a taken name.
      if (::link(local.c_str(), aside.c_str()) == 0) {
        if (::unlink(local.c_str()) == 0) return aside;
        ::unlink(aside.c_str());
        return "";
      }
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

bool Verified(const std::string& local, bool haveSignature, const Tessera::Signature& signature) {
  return haveSignature && Tessera::VerifyFile(channel::PublisherKey(), local, signature);
}

void Start(const std::string& local, const std::string& folder) {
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
  Tessera::Signature signature{};
  const bool haveSignature = FetchSignature(update.address().str() + ".sig", &signature);
  if (!haveSignature) std::fprintf(stderr, "hwgchan: no signature of %s on the server\n", local.c_str());
  std::error_code ec;
  if (fs::exists(fs::symlink_status(local, ec))) {
    wxui::Note("update check: already there " + local);
    if (Verified(local, haveSignature, signature)) return Start(local, folder);
    // The server names the file: one that this program did not download may be the game's own, and
    // stays as it is. An earlier download under a name that the publisher used again goes aside.
    const bool ours = DownloadedHere(local);
    const std::string aside = ours && haveSignature ? MoveAside(local) : std::string();
    if (aside.empty()) {
      wxui::Note("update check: not verified, kept " + local);
      wxui::MessageBox(MainWindow(), wxString::FromUTF8(ours ? NotStarted(local) : NotVerifiedKept(local)), "HWGC");
      return;
    }
    wxui::Note("update check: not verified, moved to " + aside);
    std::fprintf(stderr, "hwgchan: %s did not verify; it is now %s, and the update is downloaded again\n", local.c_str(),
                 aside.c_str());
  }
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
  if (!Verified(local, haveSignature, signature)) {
    fs::remove(local, ec);
    wxui::Note("update check: not verified, deleted " + local);
    wxui::MessageBox(MainWindow(), wxString::FromUTF8(NotVerified(local)), "HWGC");
    return;
  }
  channel::WriteProfileInt(kDownloadsSection, local.c_str(), 1);
  Start(local, folder);
}
