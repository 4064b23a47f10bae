/*
 * Walks a campaign script node by node, and saves and restores the place it has reached. A cursor
 * names the next node and a stack keeps the nodes to return to after nested bodies; both are bare
 * pointers into the script tree the selected scenario owns, so they must be cleared before that
 * tree goes. RunScenarioScript steps on until a cutscene or mission start makes it stop and drop
 * the run flag; running it again continues from the cursor. Saving turns the pointers into node
 * numbers, and loading turns those back into nodes of the named scenario's tree.
 */
#include "scenario/ScenarioInterpreter.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/GameState.h"
#include "gui/GuiManager.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "sound/SoundManager.h"

ScriptNode*& theScriptCursor() {
  static ScriptNode* cursor = nullptr;
  return cursor;
}

ScriptStack& theScriptStack() {
  static ScriptStack stack;
  return stack;
}

bool& theScriptRunning() {
  static bool running = false;
  return running;
}

std::vector<std::string>& theScenarioStrings() {
  static std::vector<std::string> strings;
  return strings;
}

namespace {

constexpr int kCdPathMax = 260;

ScriptNode* Script() {
  const ScenarioInfo* s = theCurrentScenario();
  return s ? s->script.get() : nullptr;
}

// The cursor moves into a body; the caller's next node waits on the stack.
void EnterBody(ScriptNode* body) {
  ScriptStack& stack = theScriptStack();
  // With the stack full the cursor stays where it is, so the script goes on behind the skipped
  // body.
  if (stack.depth >= ScriptStack::kMaxDepth) {
    LogGeneral("InterpretScenarioCommand(): script stack full, body skipped\n");
    return;
  }
  // The run loop has already moved the cursor past the cond or switch, so the entry is that node's
  // successor, or null when it was the last of its list.
  stack.entries[stack.depth++] = theScriptCursor();
  theScriptCursor() = body;
}

// Reached once cursor and stack are both used up. ClearScenarioState also drops the run flag, so
// the finished script is not polled again.
void EndScript() {
  UnloadMission(true);
  RestartMenuBackground();
  theGameState = GS_MainMenu;
  ShowMainMenu();
  theGuiManager().ShowCursor(true);
  ClearScenarioState();
}

// Script names become parts of paths.
bool PlainName(const ScriptNode* node, const char* what) {
  if (IsPlainFileName(node->text.c_str())) return true;
  LogGeneral("InterpretScenarioCommand(): %s \"%s\" is not a plain name, skipped\n", what, node->text.c_str());
  return false;
}

std::string ReadCdPath() {
  std::string value;
  if (!preg::GetString(preg::Root::LocalMachine, "Software\\Harwick\\Korvane-TVC-VARiza", "CDPath", &value)) return "";
  // A registry value can carry NUL characters inside its length; the path ends at the first one.
  if (const size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
  // Keeps at most 259 characters, which leaves room for a terminator within 260.
  if (value.size() >= kCdPathMax) value.resize(kCdPathMax - 1);
  return value;
}

}  // namespace

bool IsCampaignScriptLoaded() { return Script() != nullptr; }

void ClearScenarioState() {
  theCurrentScenario() = nullptr;
  theScriptCursor() = nullptr;
  theScriptStack() = ScriptStack();
  theScriptRunning() = false;
  theScenarioStrings().clear();
}

int SelectScenario(const char* name, bool start) {
  // Unloading comes before the search, so an unknown name still ends the running mission, while
  // this function then leaves the selected scenario and cursor alone.
  UnloadMission(true);
  ScenarioInfo* found = nullptr;
  for (ScenarioInfo& s : theScenarioList())
    if (name && strcasecmp(s.name.c_str(), name) == 0) {
      found = &s;
      break;
    }
  if (!found) return -1;
  theCurrentScenario() = found;
  theScriptCursor() = found->script.get();
  // Depth alone decides which entries count, so old pointers may stay in the array. The scenario
  // strings are not reset here: flags set earlier carry over.
  theScriptStack().depth = 0;
  theScriptRunning() = !theGameServer().NetworkGameActive;
  if (start) RunScenarioScript();
  return 0;
}

void RunScenarioScript() {
  if (!IsCampaignScriptLoaded()) {
    theScriptRunning() = false;
    return;
  }
  ScriptStack& stack = theScriptStack();
  for (;;) {
    ScriptNode* node = theScriptCursor();
    // A null node means the current list has ended, and the caller's next node is popped. That
    // entry can be null too: if cond B is the last node in the body of cond A, the first pop
    // yields null and the second yields the node after A. With nothing left to pop the script is
    // over.
    while (!node) {
      if (stack.depth <= 0) {
        EndScript();
        return;
      }
      node = stack.entries[--stack.depth];
    }
    // The cursor must advance before the command runs: EnterBody pushes this value as the return
    // point, and a command that waits is not repeated on the next run.
    theScriptCursor() = node->next.get();
    if (!InterpretScenarioCommand(node)) break;
  }
  theScriptRunning() = false;
}

std::string CutscenePath(const char* name) {
  std::string path = std::string("data\\cutscenes\\") + name + ".bik";
  if (theFileLibrary().FileExists(path.c_str())) return path;
  // The registry is read only when the data directory lacks the file. Without a CD path the data
  // path is returned although nothing was found there.
  const std::string cd = ReadCdPath();
  if (cd.empty()) return path;
  // Adds a separator only where the value lacks one: both "D:" and "D:\" with the name "intro"
  // give "D:\cutscenes\intro.bik".
  return cd + (cd.back() == '\\' ? "" : "\\") + "cutscenes\\" + name + ".bik";
}

bool InterpretScenarioCommand(ScriptNode* node) {
  if (!node) return true;
  switch (node->kind) {
    case ScriptNode::kPlay: {
      // A refused name counts as a finished command: true sends the run loop on to the next node.
      if (!PlainName(node, "cutscene")) return true;
      theGameState = GS_Cutscene;
      const std::string path = CutscenePath(node->text.c_str());
      theSoundManager().FadeOutMusic(2.0f);
      SetVideoSize(theGameOptions().video_size);
      OpenVideo(path.c_str());
      return false;
    }
    case ScriptNode::kCond: {
      auto* cond = static_cast<ScriptCondNode*>(node);
      if (EvaluateCondition(cond->condition)) EnterBody(cond->body.get());
      return true;
    }
    case ScriptNode::kSwitch:
      // Entries are tried in order and the first true one wins; if the second holds, the third's
      // condition is not evaluated.
      for (ScriptSwitchNode::Entry& e : static_cast<ScriptSwitchNode*>(node)->entries)
        if (EvaluateCondition(e.condition)) {
          EnterBody(e.body.get());
          break;
        }
      return true;
    case ScriptNode::kMap: {
      if (!PlainName(node, "mission")) return true;
      const ScenarioInfo* s = theCurrentScenario();
      // A copy, so the name stays valid whatever the session and mission calls below do to the
      // current scenario.
      const std::string scenario = s ? s->name : "";
      theMissionLoader().continuation = true;
      theGameServer().EndSession();
      if (theGameServer().StartMission(scenario.c_str(), node->text.c_str(), nullptr) != 0)
        LogGeneral("InterpretScenarioCommand(): mission %s of %s did not start\n", node->text.c_str(), scenario.c_str());
      return false;
    }
    case ScriptNode::kSet:
      SetScenarioString(node->text.c_str());
      return true;
    case ScriptNode::kSetSkin:
      if (PlainName(node, "skin")) ApplySkin(node->text.c_str());
      return true;
    default:
      LogGeneral("InterpretScenarioCommand(): invalid opcode\n");
      return true;
  }
}

void SetScenarioString(const char* name) {
  if (!name || !*name) {
    LogGeneral("SetScenarioString: empty string\n");
    return;
  }
  // A repeated string keeps its old place instead of moving to the front.
  if (IsScenarioString(name)) return;
  std::vector<std::string>& strings = theScenarioStrings();
  strings.insert(strings.begin(), name);
}

bool IsScenarioString(const char* name) {
  if (!name) return false;
  const std::vector<std::string>& strings = theScenarioStrings();
  return std::find(strings.begin(), strings.end(), name) != strings.end();
}

int SaveScenarioState(const char* path) {
  ScriptNode* script = Script();
  const ScenarioInfo* s = theCurrentScenario();
  std::string text = "state {\n";
  // Holds just the numeric lines; names and strings go straight into text, so their length is not
  // bound by this buffer.
  char line[64];
  text += "\tscenario \"" + (s ? s->name : std::string()) + "\";\n";
  std::snprintf(line, sizeof line, "\tcur_command %d;\n", ScriptNodeNumber(script, theScriptCursor()));
  text += line;
  text += "\tstack";
  const ScriptStack& stack = theScriptStack();
  // Entries are written from the outermost body inwards, the order the loader fills them in. Each
  // ends its own line, so entries 5 and 9 come out as "stack 5", then " 9", then the closing
  // semicolon.
  for (int i = 0; i < stack.depth && i < ScriptStack::kMaxDepth; ++i) {
    std::snprintf(line, sizeof line, " %d\n", ScriptNodeNumber(script, stack.entries[i]));
    text += line;
  }
  text += ";\n";
  std::snprintf(line, sizeof line, "\texec %d;\n", theScriptRunning() ? 1 : 0);
  text += line;
  text += "\tstrings";
  for (const std::string& str : theScenarioStrings()) text += " \"" + str + "\"";
  text += ";\n}";
  if (!path || !pfs::WriteFileAtomic(path, text.data(), text.size())) {
    LogGeneral("SaveScenarioState: cannot write %s\n", path ? path : "");
    return -1;
  }
  return 0;
}

namespace {

// A number of the file rounded as written (n + 0.4, truncated); -1 for what no node can carry.
int NodeNumberOf(const DefToken* t, int total) {
  if (!t || !t->IsNumber()) return -1;
  const float n = t->Float() + 0.4f;
  // The negated comparison also refuses NaN, and the range is checked before the cast because
  // converting an out-of-range float to int is undefined. The total itself passes: with 7 nodes, a
  // written 7 becomes 7.4 and yields 7, while 8 becomes 8.4 and is refused.
  if (!(n >= 0.0f) || static_cast<double>(n) >= static_cast<double>(total) + 1.0) return -1;
  return static_cast<int>(n);
}

}  // namespace

int LoadScenarioState(const char* path) {
  DefFileParser parser;
  parser.UseScriptStateGrammar();
  if (!path || parser.Load(path) != 0) {
    LogGeneral("LoadScenarioState: cannot read %s: %s\n", path ? path : "", parser.GetErrorText());
    return -1;
  }
  if (parser.CheckStructure() != 0) {
    LogGeneral("LoadScenarioState: %s: %s\n", path, parser.GetErrorText());
    return -2;
  }
  if (parser.GetBlockCount() != 1) {
    LogGeneral("LoadScenarioState: %s has invalid block count: %d\n", path, parser.GetBlockCount());
    return -3;
  }
  enum { kScenario = 0, kCurCommand = 1, kStack = 2, kExec = 3, kStrings = 4 };
  const DefBlock* block = parser.GetBlock(0);

  // Everything is checked before anything changes: the numbers must name nodes of the tree and
  // the stack must fit.
  ScenarioInfo* scenario = nullptr;
  ScriptNode* cursor = nullptr;
  ScriptStack stack;
  bool running = false;
  std::vector<std::string> strings;
  // Items are handled in file order, so the scenario has to precede the numbers: they are checked
  // against the tree chosen so far.
  for (const DefItem* item : block->items) {
    const int total = CountScriptNodes(scenario ? scenario->script.get() : nullptr);
    ScriptNode* script = scenario ? scenario->script.get() : nullptr;
    switch (item->KeywordIndex()) {
      case kScenario:
        // Numbers read so far belong to the tree of the scenario before.
        scenario = nullptr;
        cursor = nullptr;
        stack = ScriptStack();
        for (ScenarioInfo& s : theScenarioList())
          if (item->Param(0) && strcasecmp(s.name.c_str(), item->Param(0)->Text()) == 0) {
            scenario = &s;
            break;
          }
        break;
      case kCurCommand: {
        const int n = NodeNumberOf(item->Param(0), total);
        if (n < 0) {
          LogGeneral("LoadScenarioState: %s: command number outside the script\n", path);
          return -4;
        }
        cursor = ScriptNodeAt(script, n);
        break;
      }
      case kStack:
        // Must come before the loop below, which writes one array slot per parameter; 16 entries
        // fit, 17 are refused.
        if (item->ParamCount() > ScriptStack::kMaxDepth) {
          LogGeneral("LoadScenarioState: %s: stack depth %d exceeds %d\n", path, item->ParamCount(),
                     ScriptStack::kMaxDepth);
          return -4;
        }
        stack.depth = item->ParamCount();
        for (int i = 0; i < stack.depth; ++i) {
          const int n = NodeNumberOf(item->Param(i), total);
          if (n < 0) {
            LogGeneral("LoadScenarioState: %s: stack entry outside the script\n", path);
            return -4;
          }
          stack.entries[i] = ScriptNodeAt(script, n);
        }
        break;
      case kExec: {
        if (!item->Param(0)) break;
        const float n = item->Param(0)->Float() + 0.4f;
        // A written 1 becomes 1.4 and switches the flag on; 0 becomes 0.4 and leaves it off.
        running = std::fabs(n) >= 1.0f;  // NaN stays off
        break;
      }
      case kStrings:
        // Kept in file order, so that the next save writes them as read.
        for (int i = 0; i < item->ParamCount(); ++i) strings.emplace_back(item->Param(i)->Text());
        break;
      default: break;
    }
  }
  // The live state changes only from here on; the error returns all lie above, so a refused file
  // leaves the running script as it was.
  ClearScenarioState();
  theCurrentScenario() = scenario;
  theScriptCursor() = cursor;
  theScriptStack() = stack;
  theScriptRunning() = running;
  theScenarioStrings() = std::move(strings);
  return 0;
}
