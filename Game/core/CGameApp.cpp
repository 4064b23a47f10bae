/*
 * Brings the game up, drives its frames and takes it down again. InitInstance runs its steps in a
 * fixed order because later ones use what earlier ones made: the constants feed the log settings,
 * and the window handle goes to the renderer and the sound system. A failing step can record its
 * reason through FailStartup before false is returned, and EndWithoutRun hands back the resulting
 * exit status. After a good start, Run repeats RunPass, which feeds pending messages to the window
 * and runs one frame, until the quit message leads to ExitInstance.
 */
#include "core/CGameApp.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "buildings/BuildingClasses.h"
#include "core/CGameCommandLineInfo.h"
#include "core/CoreRenderer.h"
#include "core/CrashFilter.h"
#include "core/DirectXCheck.h"
#include "core/DisplaySettings.h"
#include "core/ProgramDir.h"
#include "core/RegistryKey.h"
#include "core/RunFrame.h"
#include "core/SetupSheet.h"
#include "gui/GuiServices.h"
#include "memguard/memguard.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "platform/app/App.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "render/StartupFonts.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameConstants.h"
#include "services/StartupProfile.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "units/UnitClasses.h"

// Gates the mouse capture in COutputWindow::OnActivateApp: activation messages that arrive before
// the device is up leave the capture alone.
bool theD3DReady = false;
// Keeps RunPass from opening the page a second time, since the view's quit flag can stay set over
// several passes.
bool theExitPageShown = false;
// True while PumpMessagesAndRunFrame is at work, which sets its nested frame apart from one of the
// run loop.
bool theFramePumpActive = false;
int theCrashCount = 0;

// Built on the first call, so the free functions below can reach the application without depending
// on the order in which statics are constructed.
CGameApp& theApp() {
  static CGameApp app;
  return app;
}

void HideMainWindow() { papp::ShowWindow(theApp().Window().Handle(), false); }
void DestroyMainWindow() { theApp().Window().Destroy(); }
void ShutdownHook() {}

int GetLanguageIndex() { return CurrentLanguageIndex; }
void SetLanguageIndex(int index) { CurrentLanguageIndex = index; }

// The parts add up to the number of channels: 3 + 3 + 2 for 8 and 4 + 4 + 4 for 12. Any other
// count gets the split for 16, which is 6 + 5 + 5.
ChannelSplit SoundChannelSplit(uint32_t n) {
  if (n == 8) return {3, 3, 2};
  if (n == 12) return {4, 4, 4};
  return {6, 5, 5};
}

SoundRequest SoundRequestFor(uint32_t soundQuality, uint32_t numberOfChannels) {
  SoundRequest request;
  request.format.samplesPerSec = soundQuality == 2 ? 44100 : 22050;
  // A stereo 16-bit sample takes 2 x 2 = 4 bytes, so 22050 Hz needs 88200 bytes per second and
  // 44100 Hz needs 176400.
  request.format.avgBytesPerSec = request.format.samplesPerSec * 4;
  request.channels = static_cast<int>(numberOfChannels);
  return request;
}

float ReadMusicVolume() {
  const float kDefault = 70.0f;
  std::vector<uint8_t> data;
  if (!pfs::ReadFile("save\\config\\music_volume", &data)) return kDefault;
  std::string text(data.begin(), data.end());
  float v = 0.0f;
  // The caller truncates to int, which is undefined for "nan", "inf" or "1e30".
  if (std::sscanf(text.c_str(), "%f", &v) != 1 || !std::isfinite(v)) {
    LogGeneral("save\\config\\music_volume holds no volume, %d is used\n", int(kDefault));
    return kDefault;
  }
  // A stored 150 becomes 100 and a stored -5 becomes 0.
  return v < 0.0f ? 0.0f : v > 100.0f ? 100.0f : v;
}

namespace {
// The one place the failure state lives: 0 while nothing has failed, 1 after the first
// FailStartup. Later calls to FailStartup see the 1 and return without printing.
int& StartupExit() {
  static int code = 0;
  return code;
}
}  // namespace

void FailStartup(const char* format, ...) {
  if (StartupExit() != 0) return;  // the first reason is the one that counts
  StartupExit() = 1;
  char reason[512];
  va_list args;
  va_start(args, format);
  // A reason longer than 511 characters is cut to fit the buffer and still ends with a zero.
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  std::fprintf(stderr, "%s: start-up failed: %s\n", program_invocation_short_name, reason);
}

int StartupExitCode() { return StartupExit(); }
void ClearStartupFailure() { StartupExit() = 0; }

void StartupFontNames(int width, const char** normal, const char** bold) {
  // Both 800 and 1024 fall in the middle group: 640 gives "normal", 1024 gives "normal1" and 1280
  // gives "normal2".
  if (width < 800) {
    *normal = "normal";
    *bold = "normal_b";
  } else if (width <= 1024) {
    *normal = "normal1";
    *bold = "normal1_b";
  } else {
    *normal = "normal2";
    *bold = "normal2_b";
  }
}

void CreateSaveDirectories() {
  // "save" has to come first, because the directories after it, and the numbered slots below, lie
  // inside it.
  for (const char* dir : {"save", "save\\quicksave", "save\\autosave1", "save\\work", "save\\config", "save\\network",
                          "data\\temp"})
    pfs::MakeDir(dir);
  for (int i = 1; i <= 10; ++i) {
    char name[32];
    // The number is padded to four digits, so the slots run from save0001 to save0010.
    std::snprintf(name, sizeof name, "save\\save%04d", i);
    pfs::MakeDir(name);
  }
  // A save the game stopped in the middle of leaves its slot set aside: put it back.
  RepairSaveSlots();
}

namespace {

// Joins the arguments with single spaces, program name included. Nothing is quoted, so an argument
// that holds a space cannot be told from two; the result suits a log line, not parsing.
std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    line += argv[i];
  }
  return line;
}

void ReadLanguageSetting() {
  RegistryKey key;
  if (key.Open(RegRoot::CurrentUser, kSettingsKey)) {
    key.ReadDword("Language", 0);
    key.Close();
  }
  SetLanguageIndex(0);
}

// False when a font could not be loaded.
bool LoadFonts(int screenWidth) {
  ClearFontSlots();
  LogGeneral("Loading fonts.\n");
  const char* normal = nullptr;
  const char* bold = nullptr;
  StartupFontNames(screenWidth, &normal, &bold);
  // Each load stands to the left of "&& ok", so it runs even after an earlier one failed. One
  // missing font therefore does not keep the others from being tried, and the result still turns
  // false.
  bool ok = LoadStartupFont(0, "menufont");
  ok = LoadStartupFont(3, normal) && ok;
  ok = LoadStartupFont(4, bold) && ok;
  ok = LoadStartupFont(2, "gfx") && ok;
  ok = LoadStartupFont(1, "normal") && ok;
  return ok;
}

const char kArchive[] = "data\\system.fs";

// Lines of the platform layers (an unreadable registry file kept, a failed write, a message box
// answered unseen) go to the general log.
void PlatformLogLine(const char* line) { LogGeneral("%s", line); }

// Without the archive, loose files may still stand in for it; when they do not hold what start-up
// itself reads, the game cannot run and the player is told where to look.
bool ArchiveMissingAtStartup(const char* what) {
  const std::string& why = theFileLibrary().MountError();
  LogGeneral("Cannot load the %s: the archive %s cannot be used (%s)\n", what, kArchive, why.c_str());
  // The window goes before the message box, so the message does not stand over a dead game window.
  DestroyMainWindow();
  char text[512];
  std::snprintf(text, sizeof text,
                "Cannot load the %s of the game.\nThe archive %s is missing or damaged (%s).\n\n"
                "Please install the game again.",
                what, kArchive, why.c_str());
  papp::MessageBox(text, "Fatal Error", papp::MB_OK);
  ShutdownHook();
  FailStartup("cannot load the %s: %s: %s", what, kArchive, why.c_str());
  // The constant false lets InitInstance leave with "return ArchiveMissingAtStartup(...)" in one
  // step.
  return false;
}

// Runs as the idle hook of message boxes, when no game frame does this work. It must stay short
// and must not open a message box itself, as it is called while one is standing.
void KeepNetworkAnswered() {
  theGameServer().PollTransport();
  theLogManager().FlushIfDue();
}

}  // namespace

// Each early return before the last line ends the program without a run loop. The numbers at the
// line ends mark the order of the steps; before moving one, check what it takes from the steps
// above it.
bool CGameApp::InitInstance(int argc, const char* const* argv) {
  // What start-up logs before the channels open (step 7) is written once they are.
  StartupProfileBegin();
  theLogManager().HoldEarlyLines();
  preg::SetLogSink(PlatformLogLine);
  papp::SetLogSink(PlatformLogLine);
  // Comes before the first use of a relative path, such as the archive under data or the files
  // under save.
  ChangeToProgramDir();  // 1
  papp::Init();
  CGameCommandLineInfo cmd;  // 2
  cmd.ParseCommandLine(argc, argv);
  // Holding Shift while the program starts has the same effect as "-setup". The test follows
  // ParseCommandLine and can only turn the flag on, so it does not undo the switch.
  if (papp::ShiftHeld()) cmd.setupOnly = true;
  ReadLanguageSetting();  // 3
  LogGeneral("Initializing file system\n");  // 4
  // A failed mount does not end start-up here. The result is kept, and it becomes fatal when the
  // texts or the fonts cannot be loaded from loose files either.
  const bool archiveMounted = theFileLibrary().Mount(kArchive, 0) == 1;
  if (!archiveMounted) {
    const char* why = theFileLibrary().MountError().c_str();
    LogGeneral("The archive %s cannot be used (%s); loose files stand in for it\n", kArchive, why);
    std::fprintf(stderr, "%s: cannot mount the archive %s: %s\n", program_invocation_short_name, kArchive, why);
  }
  StartupProfileLap(StartupStep::Archive);
  // Must run before the log is set up, because GetLogSettingsFromConstants draws on these values.
  LoadGameConstants();  // 5
  // Written only when absent, so a cursor set chosen earlier survives. The 7 is the length of
  // "Default" without its closing zero.
  if (!theFileLibrary().FileExists("save\\config\\cursor_set"))  // 6
    pfs::WriteFileAtomic("save\\config\\cursor_set", "Default", 7);
  theLogManager().Init(GetLogSettingsFromConstants());  // 7
  LogNet("\nCommandline: %s", JoinCommandLine(argc, argv).c_str());  // 8
  // The top bit switches the guard on and the next one its log: both settings together give
  // 0xC0000000, the guard alone 0x80000000.
  memguard_set_mode((MemGuard_Enable ? 0x80000000u : 0u) | (MemGuard_LogEnable ? 0x40000000u : 0u));  // 9
  LogGeneral("Starting application\n");  // 10
  {
    RegistryKey key;  // 11
    if (key.Open(RegRoot::LocalMachine, kProductKey)) {
      // The same build number appears in the version line logged below; change the two together.
      uint32_t version = 202;
      key.WriteDword("Version", &version);
      key.Close();
    }
  }
  LogGeneral("\n----------------\nProgram version: %s\n----------------\n", "{n}build 202{p}");  // 12
  InstallCrashFilter();  // 13

  LogGeneral("Detecting DirectX version\n");  // 14
  uint32_t version = 0, platform = 0;
  DetectDirectXVersion(&version, &platform);
  // The major version sits in the second byte and the minor in the lowest, so 0x700 is 7.0, and
  // 0x601 is refused and shown as 6.1. Zero means that no DirectX was found.
  if (version < 0x700) {
    char detail[64];
    if (version == 0)
      std::snprintf(detail, sizeof detail, "(You haven't installed DirectX)");
    else
      std::snprintf(detail, sizeof detail, "(you have DirectX %d.%d)", (version >> 8) & 0xFF, version & 0xFF);
    char text[160];
    std::snprintf(text, sizeof text, "This application requires at least DirectX 7.0\n%s", detail);
    papp::MessageBox(text, "Fatal Error", papp::MB_OK);
    FailStartup("this application requires at least DirectX 7.0 %s", detail);
    return false;
  }
  // The view starts inactive; OnActivateApp switches it on when the activation message is
  // dispatched.
  theGameView().active = false;  // 15
  StartupProfileLap(StartupStep::Definitions);

  if (!window_.Create("Korvane - The Velmira War")) {  // 16, 17
    LogGeneral("CGameApp::InitInstance: cannot create the main window\n");
    FailStartup("cannot create the main window");
    return false;
  }
  CoreRenderer& renderer = theCoreRenderer();
  renderer.Init(papp::NativeWindow(window_.Handle()), cmd.setupOnly);  // 18
  LogGeneral("Starting to check drivers and modes.\n");
  LogGeneral("Drivers and modes successfully checked.\n");

  // This return adds no FailStartup of its own, so a run that ends at the setup sheet or on Cancel
  // can keep the exit status 0.
  if (!StartDisplay(renderer, cmd.setupOnly, ShowSetupSheet)) return false;  // 19, 20

  renderer.CreateStartupVertexBuffer();  // 21
  LogGeneral("D3D Init OK\n");
  renderer.RequestSurfaceCheck();
  // Set once the display has started; from here on OnActivateApp takes and releases the mouse. The
  // capture below covers the time before the next activation message.
  theD3DReady = true;
  papp::CaptureMouse(true);

  StartupProfileLap(StartupStep::Device);
  LogGeneral("Reading sound settings from registry\n");  // 22
  RegistryKey settings;
  // The key stays open until the menu is up, because the lobby branch near the end writes through
  // it. The second argument of each read is the value used for a missing entry, such as 8
  // channels.
  settings.Open(RegRoot::CurrentUser, kSettingsKey);
  uint32_t soundDevice = settings.ReadDword("SoundDevice", 0);
  uint32_t reverseStereo = settings.ReadDword("ReverseStereo", 0);
  uint32_t disabledSounds = settings.ReadDword("DisabledSounds", 0);
  uint32_t channels = settings.ReadDword("NumberOfChannels", 8);
  uint32_t quality = settings.ReadDword("SoundQuality", 1);
  settings.ReadDword("Language", 0);
  SetLanguageIndex(0);

  LogGeneral("Initializing text database\n");  // 23
  // The texts are loaded in either case; with the archive mounted, a count of zero does not stop
  // the start.
  if (LoadLanguageTexts(GetLanguageIndex()) == 0 && !archiveMounted) return ArchiveMissingAtStartup("texts");

  StartupProfileLap(StartupStep::Texts);
  const SoundRequest request = SoundRequestFor(quality, channels);  // 24
  LogGeneral("Initializing sound system\n");
  if (theSoundManager().Init(window_.Handle(), static_cast<int>(soundDevice), request,
                             static_cast<int>(disabledSounds)) == -1) {
    papp::MessageBox("Cannot attach sound device !!!!", "Error", papp::MB_OK);
    FailStartup("cannot attach the sound device");
    return false;
  }
  theSoundManager().SetReverseStereo(static_cast<int>(reverseStereo));
  LogGeneral("Setting number of sound channels.\n");
  ChannelSplit split = SoundChannelSplit(channels);
  theSoundManager().SetEffectChannels(split.effects);
  theSoundManager().SetChannelSplit(split.environmentLoops, split.entityLoops);

  StartupProfileLap(StartupStep::Sound);
  // LoadFonts stands first in the condition, so the fonts are loaded whether or not the archive is
  // mounted. The screen width is known only after StartDisplay.
  if (!LoadFonts(renderer.ScreenWidth()) && !archiveMounted) return ArchiveMissingAtStartup("fonts");  // 25
  LoadStartupLogos();                 // 26
  ShowPrecachingScreen(0);
  StartupProfileLap(StartupStep::Fonts);

  // Set before PlayMusic, so the menu music starts at the player's volume. The cast drops the
  // fraction: 69.9 becomes 69.
  theSoundManager().SetMusicVolume(static_cast<int>(ReadMusicVolume()));  // 27
  LoadFootstepSounds();
  InitVideoSound();
  theSoundManager().ScanMusic();
  theSoundManager().PlayMusic("main_menu.mp3", 4.0f, true);

  papp::ShowCursor(false);  // 28

  // The factory knows every class before the first template names one.
  Entity::InitDirectionTables();
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  StartupProfileLap(StartupStep::Music);
  // Any result but 0 is a failure. What was already loaded is released while the window still
  // exists, and the reason is recorded last.
  if (Prepare() != 0) {  // 29
    LogGeneral("Prepare failed.\n");
    ReleaseGameData();
    DestroyMainWindow();
    ShutdownHook();
    FailStartup("the game data cannot be prepared");
    return false;
  }
  StartupProfileLap(StartupStep::Prepare);
  if (GraphInit() != 0) {  // 30
    // The same clean-up as after a failed Prepare, except that the player also gets a message box
    // once the window is gone.
    ReleaseGameData();
    DestroyMainWindow();
    papp::MessageBox("Cannot load all graphics files", "Fatal Error", papp::MB_OK);
    ShutdownHook();
    FailStartup("cannot load all graphics files");
    return false;
  }
  StartupProfileLap(StartupStep::GraphInit);
  ResolveHudTextKeys();  // 31

  LogGeneral("Creating save directories\n");  // 32
  CreateSaveDirectories();
  InstallPlayerChangeHandler();  // 33

  // From here on a message box on the display keeps the peers answered while it stands: their
  // datagrams are taken and acknowledged, and the frame after the box handles what came.
  papp::SetMessageBoxIdle(KeepNetworkAnswered);
  // OpenSession is called for a lobby launch alone, as the left side is tested first. A result of
  // 0 brings up the menu with a message, and the test below then decides which way the menu is set
  // up.
  if (cmd.IsLobbyLaunch() && theGameServer().OpenSession(0, 1, 1) == 0) {  // 34
    ShowMainMenu();
    ShowNetMessageBox(10);
  }
  // A lobby connection under way keeps the menu hidden; one that failed (a refused resume) shows it.
  if (theGameServer().IsLobbySession() && theGameServer().lobbyConnect) {  // 35
    // The menu is prepared but not shown, though the game state already names it, so the state is
    // right while the connection is being made.
    InitMainMenu();
    theGameState = GS_MainMenu;
    uint32_t two = 2;
    settings.WriteDword("LobbyConnectionFlag", &two);
  } else {
    InitMainMenu();
    ShowMainMenu();
    // An ordinary start begins with no mission under way, so the work directory is emptied of what
    // an earlier run left there.
    theMissionLoader().freshStart = true;
    EmptySaveWork();
  }
  settings.Close();
  StartupProfileLap(StartupStep::Menu);
  return true;  // 36
}

// An empty queue counts as "go on"; the quit message alone gives false, and it is not dispatched
// to the window.
bool CGameApp::PumpMessage() {
  papp::Message msg;
  if (!papp::GetMessage(&msg)) return true;
  if (msg.type == papp::MsgType::Quit) return false;
  window_.Dispatch(msg);
  return true;
}

// A quit asked for in the game does not end the loop at once. The posted close message reaches
// OnClose in a later pass, which destroys the window; that posts the quit message, and PumpMessage
// then returns false.
bool CGameApp::RunPass() {
  while (papp::PeekMessage()) {
    if (!PumpMessage()) return false;
  }
  RunFrame();
  if (theGameView().quit) {
    if (!theExitPageShown) {
      LogGeneral("CGameApp::Run: opening downsell.htm\n");
      pproc::ShellOpen("downsell.htm");
      theExitPageShown = true;
    }
    papp::Message close;
    close.type = papp::MsgType::Close;
    papp::PostMessage(close);
  }
  return true;
}

int CGameApp::Run() {
  while (RunPass()) {
  }
  return ExitInstance();
}

// The order matters: the session ends while its peers can still be told, the save writer is waited
// for, and the orders are dropped before the statics that hold them are destroyed.
int CGameApp::ExitInstance() {
  // A network game still open when the window closes ends as the menus end it: the peers and the
  // lobby are told, rather than left waiting for a player who is gone.
  if (theGameServer().NetworkGameActive) theGameServer().EndSession();
  // An autosave still being written is finished, not cut off.
  WaitForSaveWriter();
  // The queues that hold the player's orders are plain statics: their orders go first.
  DropUserPathsAndOrders();
  LogGeneral("Ending application\n");
  return 0;
}

// Fonts are freed before the renderer shuts down, the same order as in COutputWindow::OnClose. The
// result is 1 after FailStartup and 0 otherwise.
int CGameApp::EndWithoutRun() {
  // Software GL can hang in the display's close while a context is still alive.
  CoreRenderer& r = theCoreRenderer();
  r.FreeAllFonts();
  r.Shutdown();
  return StartupExitCode();
}

// Called from inside long work, so it cannot end the program itself. A quit message is taken off
// the queue here and posted again for the run loop, and the break keeps this loop from fetching
// that same message over and over. One frame still runs, and the result is true even then.
bool CGameApp::PumpMessagesAndRunFrame() {
  theFramePumpActive = true;
  papp::Message msg;
  while (papp::GetMessage(&msg)) {
    if (msg.type == papp::MsgType::Quit) {
      papp::PostQuit();  // the run loop ends on it later
      break;
    }
    window_.Dispatch(msg);
  }
  RunFrame();
  theFramePumpActive = false;
  return true;
}
