// The six template lists: registration of the type directories, lookups with loading on first
// use, linking and release.
#include <strings.h>

#include <string>
#include <vector>

#include "scenario/TemplateLoader.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/StrDup.h"

namespace {

// Grouping directories nest; a deeper tree is no data set of ours (a link back up, say).
constexpr int kMaxGroupingDepth = 16;

// Guards the indexing of heads; the public functions that take a list number drop one outside 0 to
// kLists - 1 without a log line.
bool Valid(int list) { return list >= 0 && list < TemplateLists::kLists; }

// Searches the lists in index order and ignores case, so a name present in two lists resolves to
// the one in the lower-numbered list.
UnitTemplate* FindByName(const char* name) {
  for (UnitTemplate* head : theTemplateLists().heads)
    for (UnitTemplate* t = head; t; t = t->next)
      if (strcasecmp(t->name.c_str(), name) == 0) return t;
  return nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(FoldAsciiCase(static_cast<unsigned char>(c)));
  return s;
}

// A sub-directory with a def file becomes one template; one without is taken as a grouping
// directory and searched in turn, its templates going into the same list.
void Register(const std::string& dir, int kind, int depth) {
  std::string shown = dir;
  if (shown.empty() || shown.back() != '\\') shown += '\\';
  LogGeneral("LoadObjectDefinition: %s\n", shown.c_str());
  FileLibrary& lib = theFileLibrary();
  // The names are collected first, so this search has run to its end before the recursion below
  // starts another.
  std::vector<std::string> subdirs;
  FileFindState* state = nullptr;
  while (lib.FindDirs(dir.c_str(), "*", &state)) subdirs.emplace_back(FileLibrary::FindName(state));
  for (const std::string& d : subdirs) {
    if (strcasecmp(d.c_str(), "common") == 0) continue;
    const std::string sub = dir + "\\" + d;
    const std::string def = sub + "\\def";
    if (!lib.FileExists(def.c_str())) {
      if (depth < kMaxGroupingDepth)
        Register(sub, kind, depth + 1);
      else
        LogGeneral("LoadObjectDefinition: %s nests too deep, skipped\n", sub.c_str());
      continue;
    }
    LogGeneral("Loading UnitTemplate from file %s ... \n", def.c_str());
    auto* t = new UnitTemplate();
    t->name = Lower(d);
    t->def_dir = sub;
    // Nothing is parsed here. GetUnitTemplate reads the def file when the template is first asked
    // for.
    t->load_state = TEMPLATE_REGISTERED;
    t->kind = kind;
    theTemplateLists().Push(kind, t);
  }
  LogGeneral("\n");
}

}  // namespace

TemplateLists& theTemplateLists() {
  static TemplateLists t;
  return t;
}

// Takes ownership: Delete frees what was pushed. Pushing at the head leaves the list in reverse
// order of registration.
void TemplateLists::Push(int list, UnitTemplate* t) {
  if (!Valid(list) || !t) return;
  t->next = heads[list];
  heads[list] = t;
}

void TemplateLists::Delete(int list, bool log) {
  if (!Valid(list)) return;
  for (UnitTemplate* t = heads[list]; t;) {
    // Read before the delete, since the link lives in the template itself.
    UnitTemplate* next = t->next;
    t->Unload();
    if (log) LogGeneral("Deleting UnitTemplate %s\n", t->name.c_str());
    delete t;
    t = next;
  }
  heads[list] = nullptr;
}

UnitVoiceLists& theUnitVoiceLists() {
  static UnitVoiceLists lists;
  return lists;
}

void UnitVoiceLists::Clear() {
  for (UnitVoiceList& e : entries) {
    e.kind = 0;
    e.files.Clear();
    e.units.Clear();
  }
  count = 0;
}

// Loads only as far as needed: a template whose keywords are read is enough unless complete is
// asked for, which parses the file a second time for the state animations.
UnitTemplate* GetUnitTemplate(const char* name, bool complete) {
  if (!name || !*name) return nullptr;
  UnitTemplate* t = FindByName(name);
  if (!t) return nullptr;
  switch (t->load_state) {
    case TEMPLATE_COMPLETE:
      return t;
    case TEMPLATE_KEYWORDS_READ:
      if (!complete) return t;
      break;
    case TEMPLATE_REGISTERED:
      break;
    default:
      return nullptr;  // failed for good
  }
  return LoadTemplateFile(t, complete) ? t : nullptr;
}

int LoadObjectDefinition(const char* dir, int kind, bool reset) {
  if (!dir || !Valid(kind)) return 0;
  // Frees this kind's old templates, so no pointer to them may be kept across a reset.
  if (reset) theTemplateLists().Delete(kind, false);
  Register(dir, kind, 0);
  return 0;
}

void LoadTemplateList(int kind) {
  if (!Valid(kind)) return;
  for (UnitTemplate* t = theTemplateLists().heads[kind]; t; t = t->next) GetUnitTemplate(t->name.c_str(), false);
}

// Compares class names that the load fills in, so the lists have to be loaded before this runs.
void LinkTemplates() {
  TemplateLists& lists = theTemplateLists();
  UnitTemplate* const buildings = lists.heads[TEMPLATE_BUILDING];
  for (UnitTemplate* u = lists.heads[TEMPLATE_UNIT]; u; u = u->next) {
    if (u->parent.empty()) continue;
    // Only the first building of the parent class gets the child, because the search stops there.
    for (UnitTemplate* b = buildings; b; b = b->next)
      if (b->class_name == u->parent) {
        b->AddChildTemplate(u);
        break;
      }
  }
  // The first building of type 54 also takes every building of types 68, 69, 71 and 79 as a child.
  // Without one, this step is left out.
  UnitTemplate* factory = buildings;
  while (factory && factory->type_id != 54) factory = factory->next;
  if (!factory) return;
  for (UnitTemplate* b = buildings; b; b = b->next)
    if (b->type_id == 68 || b->type_id == 69 || b->type_id == 71 || b->type_id == 79) factory->AddChildTemplate(b);
}

void FreeTemplates() {
  for (int list = 0; list < TemplateLists::kLists; ++list) theTemplateLists().Delete(list, true);
}
