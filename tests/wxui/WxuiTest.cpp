/*
 * Checks the wxui layer at two levels. The first tests call the script parser, the message box
 * rules and the dialog unit arithmetic directly and compare plain values. The ProbeRun tests start
 * a probe program on a display of their own, steer it with a script and judge it from outside by
 * its exit code, transcript, window listings and PNG pictures. Each of them fills run.script
 * before StartUiRun and waits for the process to end before it reads the transcript.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/wxui/BoxRules.h"
#include "platform/wxui/DialogUnits.h"
#include "platform/wxui/UiScript.h"
#include "support/OwnDisplay.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

using namespace wxui;
using Kind = ScriptStep::Kind;

TEST(UiScript, ReadsEveryCommand) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseScript("# a comment\r\n"
                          "answer Yes\n"
                          "\n"
                          "end ok\n"
                          "end 1003\n"
                          "command 32779\n"
                          "select 1018 2\n"
                          "activate -5 0\n"
                          "set 1012  alice  smith \n"
                          "set 1004\n"
                          "list 1018\n"
                          "text 1005\n"
                          "wait-line note: liked\n"
                          "sleep 250\n"
                          "shot room.png\n"
                          "timeout 5000\n"
                          "quit 2\n"
                          "click 1032 60 12\n"
                          "move 1033 5 30\n"
                          "wait-pixel 1032 -30 12 20a0FF\n"
                          "wait-new-line note: x\n"
                          "wait-file go.txt\n"
                          "wait-colour 3584e4 25\n",
                          &steps, &error))
      << error;
  // The number field holds a different value for each command: the button id for answer, the row
  // for select, milliseconds for sleep and timeout, and the packed RGB for a colour, whose hex
  // digits may have either case. For end, a name leaves id at 0, while a number fills both id and
  // text. Set trims the ends of its text but keeps the double space inside it.
  struct Want {
    Kind kind;
    int line, id, number;
    const char* text;
  } want[] = {
      {Kind::Answer, 2, 0, kIdYes, ""},        {Kind::End, 4, 0, 0, "ok"},
      {Kind::End, 5, 1003, 0, "1003"},         {Kind::Command, 6, 32779, 0, ""},
      {Kind::Select, 7, 1018, 2, ""},          {Kind::Activate, 8, -5, 0, ""},
      {Kind::Set, 9, 1012, 0, "alice  smith"}, {Kind::Set, 10, 1004, 0, ""},
      {Kind::List, 11, 1018, 0, ""},           {Kind::Text, 12, 1005, 0, ""},
      {Kind::WaitLine, 13, 0, 0, "note: liked"}, {Kind::Sleep, 14, 0, 250, ""},
      {Kind::Shot, 15, 0, 0, "room.png"},      {Kind::Timeout, 16, 0, 5000, ""},
      {Kind::Quit, 17, 0, 2, ""},              {Kind::Click, 18, 1032, 0, ""},
      {Kind::Move, 19, 1033, 0, ""},           {Kind::WaitPixel, 20, 1032, 0x20a0ff, ""},
      {Kind::WaitNewLine, 21, 0, 0, "note: x"},  {Kind::WaitFile, 22, 0, 0, "go.txt"},
      {Kind::WaitColour, 23, 0, 0x3584e4, ""},
  };
  ASSERT_EQ(steps.size(), std::size(want));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].kind, want[i].kind);
    EXPECT_EQ(steps[i].line, want[i].line);
    EXPECT_EQ(steps[i].id, want[i].id);
    EXPECT_EQ(steps[i].number, want[i].number);
    EXPECT_EQ(steps[i].text, want[i].text);
  }
  // These count from the end, where the last six steps are click, move, wait-pixel, wait-new-line,
  // wait-file and wait-colour. A command added at the end of the source shifts the offsets here.
  EXPECT_EQ(steps[steps.size() - 6].x, 60);
  EXPECT_EQ(steps[steps.size() - 6].y, 12);
  EXPECT_EQ(steps[steps.size() - 5].y, 30);
  EXPECT_EQ(steps[steps.size() - 4].x, -30);
  EXPECT_EQ(steps[steps.size() - 4].y, 12);
  EXPECT_EQ(steps.back().count, 25);
}

TEST(UiScript, ReadsTheRandomPlayersCommandsAndGoesOnFromALineNumber) {
  std::vector<ScriptStep> steps;
  std::string error;
  // The last argument is the number of the first line: with 7, the fourth line is reported as 10.
  ASSERT_TRUE(ParseScript("lenient\nfollow\nwindows w.txt\nenter 1006\n", &steps, &error, 7)) << error;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].kind, Kind::Lenient);
  EXPECT_EQ(steps[1].kind, Kind::Follow);
  EXPECT_EQ(steps[2].kind, Kind::Windows);
  EXPECT_EQ(steps[2].text, "w.txt");
  EXPECT_EQ(steps[3].kind, Kind::Enter);
  EXPECT_EQ(steps[3].id, 1006);
  EXPECT_EQ(steps[3].line, 10);
  EXPECT_FALSE(ParseScript("quit\nclack", &steps, &error, 40));
  // rfind with position 0 can match only at the very start, so this is a prefix test. Counting
  // from 40, the bad second line is 41.
  EXPECT_EQ(error.rfind("line 41:", 0), 0u) << error;
}

TEST(UiScript, ReadsAPictureThatWaitsForAColour) {
  std::vector<ScriptStep> steps;
  std::string error;
  // The file name is the rest of the line after the colour, so the space in "out/a b.png" stays
  // part of it.
  ASSERT_TRUE(ParseScript("shot-when 1032 -30 12 20a0FF out/a b.png\n", &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::ShotWhen);
  EXPECT_EQ(steps[0].id, 1032);
  EXPECT_EQ(steps[0].x, -30);
  EXPECT_EQ(steps[0].y, 12);
  EXPECT_EQ(steps[0].number, 0x20a0ff);
  EXPECT_EQ(steps[0].text, "out/a b.png");
}

TEST(UiScript, NamesTheFirstBadLine) {
  // The less obvious refusals: 99999999999 does not fit a 32-bit id, a colour of four digits or
  // with a g in it is no colour, and wait-colour does not take a count of 0. For shot-when, a line
  // that ends after a good colour lacks its file, while x.png in the colour's place already fails
  // the check of the values before it.
  struct Case {
    const char *source, *error;
  } cases[] = {
      {"answer maybe", "line 1: answer needs"},
      {"quit\nclack 5", "line 2: unknown command \"clack\""},
      {"click 5 6", "line 1: click needs a control id, x and y"},
      {"select 1018", "line 1: select needs a control id and a row"},
      {"select 1018 -1", "line 1: select needs"},
      {"list x", "line 1: list needs a control id"},
      {"list 5 6", "line 1: list needs"},
      {"sleep -3", "line 1: sleep needs milliseconds"},
      {"wait-line   ", "line 1: wait-line needs a text"},
      {"end later", "line 1: end needs"},
      {"command 99999999999", "line 1: command needs"},
      {"wait-pixel 1032 5 5 2040", "line 1: wait-pixel needs"},
      {"wait-pixel 1032 5 5 20408g", "line 1: wait-pixel needs"},
      {"wait-colour 204080 0", "line 1: wait-colour needs"},
      {"shot-when 1032 5 5 204080", "line 1: shot-when needs a file"},
      {"shot-when 1032 5 5 x.png", "line 1: shot-when needs a control id"},
      {"enter", "line 1: enter needs a control id"},
      {"windows", "line 1: windows needs a text"},
      {"follow now", "line 1: follow takes nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseScript(c.source, &steps, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(BoxRules, ButtonsAndDefaults) {
  // A style is the OR of a button set, an icon and the position of the default button. The
  // position counts within the set: the second of kYesNo is No, the second of kAbortRetryIgnore is
  // Retry. The icon bits must not change either result.
  struct Case {
    unsigned style;
    std::vector<int> buttons;
    int def;
  } cases[] = {
      {kOk | kIconInformation, {kIdOk}, kIdOk},
      {kOkCancel, {kIdOk, kIdCancel}, kIdOk},
      {kYesNo | kIconQuestion, {kIdYes, kIdNo}, kIdYes},
      {kYesNo | kDefaultButton2, {kIdYes, kIdNo}, kIdNo},
      {kYesNoCancel | kDefaultButton3, {kIdYes, kIdNo, kIdCancel}, kIdCancel},
      {kRetryCancel | kIconExclamation, {kIdRetry, kIdCancel}, kIdRetry},
      {kAbortRetryIgnore | kDefaultButton2, {kIdAbort, kIdRetry, kIdIgnore}, kIdRetry},
      {kOk | kDefaultButton3, {kIdOk}, kIdOk},  // no third button: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(BoxButtons(c.style), c.buttons);
    EXPECT_EQ(DefaultAnswer(c.style), c.def);
  }
  // Names match whatever their case. 0 is the result for an unknown name, so it cannot serve as a
  // button's id.
  EXPECT_EQ(AnswerFromName("RETRY"), kIdRetry);
  EXPECT_EQ(AnswerFromName("later"), 0);
  EXPECT_STREQ(AnswerName(kIdNo), "no");
}

TEST(DialogUnits, MapLikeWindowsAndColoursSwapRedAndBlue) {
  // Horizontal units are quarters of the base width and vertical ones eighths of the base height,
  // rounded to the nearest pixel: x is 242 * 6 / 4 = 363, y is 68 * 13 / 8 = 110.5, which becomes
  // 111, and the height is 14 * 13 / 8 = 22.75, which becomes 23.
  const DialogBase base;  // 6 x 13
  EXPECT_EQ(DialogToPixels(base, {242, 68, 50, 14}), (DialogRect{363, 111, 75, 23}));
  EXPECT_EQ(DialogToPixels(base, {7, 7, 285, 46}), (DialogRect{11, 11, 428, 75}));
  EXPECT_EQ(DialogToPixels(DialogBase{7, 16}, {30, 55, 240, 10}), (DialogRect{53, 110, 420, 20}));
  // A half rounds away from zero: -15 / 2 is -7.5 and gives -8, where plain integer division would
  // cut it to -7.
  EXPECT_EQ(MulDivRound(-5, 3, 2), -8);
  EXPECT_EQ(AverageCharWidth(312), 6);  // 52 letters 6 pixels wide on average
  // The packed value has red in its lowest byte, so 0x903000 is red 00, green 30 and blue 90. The
  // round trip at the end must give back the same value.
  EXPECT_EQ(FromColorRef(0x903000), (Rgb{0x00, 0x30, 0x90}));
  EXPECT_EQ(ToColorRef(Rgb{0xFF, 0x00, 0x00}), 0x0000FFu);
  EXPECT_EQ(ToColorRef(FromColorRef(0xFFE5D5)), 0xFFE5D5u);
}

namespace {

// Gives each test its own display, program folder and run settings. Members are destroyed in
// reverse order, so process goes first, while the folder and the display still exist. A failed
// assertion in SetUp keeps the test body from running.
struct ProbeRun : ::testing::Test {
  testsupport::OwnDisplay display;
  testsupport::ProgramFolder folder;
  testsupport::UiRun run;
  pproc::Process process;
  void SetUp() override {
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    ASSERT_TRUE(folder.add(WXUI_PROBE));
    ASSERT_TRUE(folder.add(WXUI_LIBRARY));
    // Only the file name of WXUI_PROBE is used, so the program that runs is the one inside the
    // folder and not the one at the original path.
    run.program = folder.path() + "/" + std::filesystem::path(WXUI_PROBE).filename().string();
    run.work = folder.path() + "/work";
  }
};

}  // namespace

TEST_F(ProbeRun, AScriptAnswersABoxFillsADialogAndTakesAPicture) {
  const std::string out = testsupport::TestOutputDir("channel");
  const std::string picture = out + "/ui-layer.png";
  // A picture left by an earlier run would let the checks below pass although this run took none.
  std::filesystem::remove(picture);
  run.transcript = out + "/ui-layer.txt";
  // The steps depend on the state left by those before them: command 4001 opens the Name dialog,
  // set fills its field 1012, the shot must come while the dialog is open, and only after end ok
  // does text 1005 in the main window show Pat.
  run.script =
      "command 1003\n"
      "answer yes\n"
      "wait-line note: liked\n"
      "command 1003\n"  // its box unanswered: the default, yes, and the note again
      "wait-new-line note: liked\n"
      "command 4001\n"
      "set 1012 Pat\n"
      "shot " + out + "/ui-layer-dialog.png\n"
      "end ok\n"
      "text 1005\n"
      "list 1018\n"
      "wait-colour 2060c0 40000\n"  // most of its 400 x 300
      "shot-when 1000 -100 -20 2060c0 " + picture + "\n"  // the panel, away from its controls
      "quit\n";
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  EXPECT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << testsupport::ReadOutput(run);
  const std::string transcript = testsupport::ReadTranscript(run);
  // The second search starts one character past the first match, so it succeeds only if the note
  // was written twice. With no first match, npos + 1 wraps to 0 and the search again finds
  // nothing.
  EXPECT_NE(transcript.find("note: liked\n", transcript.find("note: liked\n") + 1), std::string::npos) << transcript;
  // Each line is searched for from the start of the transcript, so this proves that it was
  // written, but not in which order.
  for (const std::string& line : std::vector<std::string>{"box: UI layer | Do you like this colour? -> yes\n", "note: liked\n",
                                 "dialog: Name -> ok\n", "text 1005: Pat\n", "list 1018: 2 rows\n",
                                 "list 1018[1]: Veterans\n", "shot: " + picture + "\n", "script: quit\n"})
    EXPECT_NE(transcript.find(line), std::string::npos) << line << "in:\n" << transcript;

  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  // The dialog's picture is the dialog alone.
  ASSERT_TRUE(testsupport::ReadPng(out + "/ui-layer-dialog.png", &w, &h, &pixels));
  // The main window is 400 pixels wide, so a narrower picture cannot show the whole of it.
  EXPECT_LT(w, 400u);
  ASSERT_TRUE(testsupport::ReadPng(picture, &w, &h, &pixels));
  EXPECT_EQ(w, 400u);
  // Keeps the index below inside the picture: row 250, column 300 is pixel 250 * 400 + 300 =
  // 100300. The mask then drops the top byte and leaves the RGB value.
  ASSERT_GT(h, 250u);
  EXPECT_EQ(pixels[250 * w + 300] & 0xFFFFFF, 0x2060C0u);  // the panel, away from its controls
}

// A window that is drawn again after the picture's step began (the step itself has it drawn again)
// and shows its colour only a while later: the picture waits for the colour it is to show.
TEST_F(ProbeRun, APictureWaitsForTheColourItIsToShow) {
  const std::string picture = testsupport::TestOutputDir("channel") + "/ui-layer-late.png";
  std::filesystem::remove(picture);
  // The first wait holds the script until the panel shows its colour, so command 4002 starts from
  // a painted window. The wait-line then holds it until the program has reported the slow paint,
  // and shot-when tests the same point for the same colour.
  run.script = "wait-pixel 1000 -100 -20 2060c0\ncommand 4002\nwait-line note: slow paint\n"
               "shot-when 1000 -100 -20 2060c0 " + picture + "\nquit\n";
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  EXPECT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << testsupport::ReadOutput(run);
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(testsupport::ReadPng(picture, &w, &h, &pixels));
  ASSERT_GT(h, 250u);
  EXPECT_EQ(pixels[250 * w + 300] & 0xFFFFFF, 0x2060C0u);
}

TEST_F(ProbeRun, AStalledScriptEndsTheProgramWithItsErrorLine) {
  run.script = "timeout 300\nwait-line a line that never comes\nquit\n";
  // Taken before the start, so the measured time covers the program's start-up as well as the 300
  // ms wait.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  // Exit code 3 is a script that gave up, against 0 for one that reached its quit.
  EXPECT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 3) << testsupport::ReadOutput(run);
  // Ended by its own bound, long before the default one.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testsupport::kWaitMs));
  EXPECT_NE(testsupport::ReadTranscript(run).find(
                "error: line 2: the line \"a line that never comes\" did not happen within 300 ms"),
            std::string::npos)
      << testsupport::ReadTranscript(run);
  // A box that the script does not answer gets its default button. A line written before the step
  // before a "wait-new-line" began is not new.
  run.script = "command 1003\nwait-line note:\ntimeout 300\nwait-new-line note: liked\nquit\n";
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  EXPECT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 3) << testsupport::ReadOutput(run);
  EXPECT_NE(testsupport::ReadTranscript(run).find("box: UI layer | Do you like this colour? -> yes (default)"),
            std::string::npos)
      << testsupport::ReadTranscript(run);
  EXPECT_NE(testsupport::ReadTranscript(run).find("error: line 4: a new line \"note: liked\" did not happen within 300 ms"),
            std::string::npos)
      << testsupport::ReadTranscript(run);
}

TEST_F(ProbeRun, AFollowedScriptListsWhatInputReachesAndALenientOneSkipsWhatIsGone) {
  namespace fs = std::filesystem;
  // There is no quit here: with follow, the program goes on to lines added to its script file
  // later, so the test can look at each listing before it writes the next steps.
  run.script = "lenient\ntimeout 300\nfollow\nwindows w1.txt\n";
  ASSERT_TRUE(testsupport::StartUiRun(display, &run, &process));
  const std::string script = run.work + "/script.txt";
  // The temporary stream is closed at the end of the statement, so each call has put its text into
  // the file when it returns.
  const auto append = [&](const std::string& lines) { std::ofstream(script, std::ios::app | std::ios::binary) << lines; };
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(testsupport::WaitForPathWhileRunning(process, run.work + "/w1.txt")) << testsupport::ReadOutput(run);
  const std::string main = read(run.work + "/w1.txt");
  for (const char* line : {"top wxFrame | UI layer\n", "menu 4001 | ", "control 1003 button ", "control 1018 listbox ",
                           "control 1005 static "})
    EXPECT_NE(main.find(line), std::string::npos) << line << " in:\n" << main;
  EXPECT_EQ(main.find("modal"), std::string::npos);
  // The closing "end" line shows that the listing was read complete.
  EXPECT_EQ(main.substr(main.size() - 4), "end\n");
  // A line written in two parts is read once it is whole.
  append("command 40");
  // Together the parts make "command 4001". Taken too early, the first would run as command 40 and
  // the Name dialog would not be there for the second listing.
  append("01\nwindows w2.txt\n");
  ASSERT_TRUE(testsupport::WaitForPathWhileRunning(process, run.work + "/w2.txt")) << testsupport::ReadOutput(run);
  const std::string dialog = read(run.work + "/w2.txt");
  EXPECT_EQ(dialog.rfind("modal Name\ntop wxDialog | Name\n", 0), 0u) << dialog;
  EXPECT_NE(dialog.find("control 1012 text "), std::string::npos) << dialog;
  EXPECT_EQ(dialog.find("1003"), std::string::npos) << dialog;  // the frame's button is out of reach
  // Gone controls and rows are skipped; the run goes on to its quit.
  // A button the dialog lacks is its close box.
  append("set 1012 Kim\nend ok\nselect 1018 7\nlist 4242\nenter 1018\ntext 1005\ncommand 4001\nend 4242\nquit\n");
  // Exit code 0 shows that skipped steps do not count as a failure.
  EXPECT_EQ(testsupport::WaitOrKill(&process, testsupport::kUiRunMs), 0) << testsupport::ReadOutput(run);
  const std::string t = testsupport::ReadTranscript(run);
  for (const char* line : {"dialog: Name -> ok\n", "skip: line 9: row 7 did not happen within 300 ms\n",
                           "skip: line 10: control 4242 did not happen within 300 ms\n", "skip: line 11: control 1018 is no text field\n",
                           "text 1005: Kim\n", "dialog: Name -> cancel\n", "script: quit\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << " in:\n" << t;
}
