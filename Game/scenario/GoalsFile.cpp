/*
 * Moves the mission's goals between goals.def and theGoalList. Both loaders empty the list before
 * parsing, so a failed load never leaves an earlier mission's goals behind, and both hand the
 * parsed text to ReadGoals. SaveGoals writes the same block of add_goal commands that ReadGoals
 * accepts, so saved progress can be loaded again.
 */
#include "scenario/GoalsFile.h"

#include <string>

#include "buildings/TubesNet.h"
#include "editor/MapEditor.h"
#include "platform/fs/Fs.h"
#include "screens/LoadingScreen.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/GoalList.h"
#include "services/StrFormat.h"

namespace {

// The mission resource grammar's add_goal command.
constexpr int kAddGoal = 36;

// Returns false when the text is no goals file (a parse error or not exactly one block).
bool ReadGoals(DefFileParser& parser, int loadResult) {
  // The structure is checked only after a successful load, and all tests come before the first
  // Add, so a refused file adds nothing.
  if (loadResult != 0 || parser.CheckStructure() != 0 || parser.GetBlockCount() != 1) return false;
  const DefBlock* block = parser.GetBlock(0);
  GoalList& goals = theGoalList();
  for (int i = 0; i < block->GetItemCount(); ++i) {
    DrawLoadingScreen();
    const DefItem* c = block->GetItem(i);
    // Other commands and nested blocks are passed over without failing the load.
    if (!c || c->IsBlock() || c->KeywordIndex() != kAddGoal) continue;
    const DefToken* key = c->Param(0);
    const DefToken* reached = c->Param(1);
    const int g = goals.Add(key ? key->Text() : "");
    // Without a second parameter, or with 0, the goal stays open.
    if (reached && reached->Float() > 0.0f) goals.SetReached(g, true);
  }
  return true;
}

// A mission without a goals file is normal; one that is there but broken is worth a line.
void LogBroken(const char* what, const DefFileParser& parser) {
  const char* error = parser.GetErrorText();
  LogGeneral("LoadGoals: %s is no goals file (%s), the mission has no goals\n", what,
             *error ? error : "not exactly one block");
}

}  // namespace

void LoadGoals(const char* dir, const char* name) {
  theGoalList().Clear();
  std::string path;
  // A given name bypasses the saved game's work copy, which otherwise wins over the mission's own
  // file.
  if (name) {
    path = std::string(dir ? dir : "") + "\\" + name;
  } else {
    static const char* const kWorkGoals = "save\\work\\goals.def";
    path = theFileLibrary().FileExists(kWorkGoals) ? kWorkGoals : std::string(dir ? dir : "") + "\\goals.def";
  }
  DefFileParser parser;
  parser.UseMissionResourceGrammar();
  // Existence is asked only after a failure: a missing file stays silent, a broken one is logged.
  if (!ReadGoals(parser, parser.Load(path.c_str())) && theFileLibrary().FileExists(path.c_str()))
    LogBroken(path.c_str(), parser);
}

void LoadGoalsText(const char* text, unsigned long size) {
  theGoalList().Clear();
  DefFileParser parser;
  parser.UseMissionResourceGrammar();
  if (!ReadGoals(parser, parser.LoadText(text, size))) LogBroken("the text", parser);
}

int MapEditor::SaveGoals(bool resetReached) {
  DefFileParser names;
  names.UseMissionResourceGrammar();
  // The command name comes from the parser's own grammar, so the written word is the one the
  // loaders recognise.
  const char* keyword = names.GetCommandName(kAddGoal);
  std::string out = "resource {\n";
  const GoalList& goals = theGoalList();
  for (int i = 0; i < goals.GetCount(); ++i) {
    const Goal* g = goals.Get(i);
    // A goal without text is left out, so later goals move up one place when the file is read
    // back.
    if (!g->text) continue;
    // The condition covers both tests: a reached goal writes 1, but 0 when resetReached is set.
    StrAppendFormat(&out, "\t%s \"%s\" %d;\n", keyword, g->text, !resetReached && g->reached ? 1 : 0);
  }
  out += "}";
  const std::string path = TubesNet::OutputDirectory() + "\\goals.def";
  if (pfs::WriteFileAtomic(path.c_str(), out.data(), out.size())) return 0;
  LogGeneral("MapEditor::SaveGoals: cannot write %s\n", path.c_str());
  return -1;
}
