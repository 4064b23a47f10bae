// The building's side of the creators: the chain of those flying to it and working on it, their
// spacing along the building, and the requests and releases of one creator.
#include <string>

#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/EntityLookups.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/TextDatabase.h"
#include "units/UnitCreator.h"

namespace {

constexpr float kWorkSpacing = 5.0f;  // world units between working creators
constexpr int kCreatorCommand = 0x200001F;

// Gives null for the empty link -1, for an id that no longer resolves and for an entity of another
// class, so every chain walk has to test the result.
UnitCreator* FindCreator(int id) {
  return id == -1 ? nullptr : dynamic_cast<UnitCreator*>(theGameServer().FindEntityById(static_cast<uint32_t>(id)));
}

// The empty string keeps the %s in the log calls valid for an entity without a template.
const char* TemplateName(const Entity* e) { return e->tmpl ? e->tmpl->name.c_str() : ""; }

// Null when the lookup finds no economy headquarters for the owner; requests and releases then do
// nothing beyond the network message.
BHQEconomyMode* OwnersHQ(int owner) { return dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(owner)); }

}  // namespace

// Appends at the newest end. On an empty building, adding creators 7 and then 9 leaves
// first_creator 7, last_creator 9 and 9 linked back to 7.
void BuildingBase::AddMovingCreator(UnitCreator* drone) {
  if (!drone) return;
  LogGeneral("---- Add moving creator: %s (%08x)\n", TemplateName(this), props.id);
  ++moving_creators;
  if (last_creator != -1) drone->previous_creator = last_creator;
  last_creator = static_cast<int>(drone->props.id);
  if (first_creator == -1) first_creator = last_creator;
  theHud().refreshRequest = true;
}

// The chain does not change on arrival: one creator moves from the moving to the working count,
// and the spacing is then recomputed for the whole chain. The argument is not needed for that.
void BuildingBase::AddWorkingCreator(UnitCreator*) {
  LogGeneral("---- Add working creator: %s (%08x)\n", TemplateName(this), props.id);
  if (moving_creators > 0) {
    --moving_creators;
    ++working_creators;
  }
  // Newest first; the counts bound the walk whatever the links say.
  float offset = 0.0f;
  int id = last_creator;
  for (int n = working_creators + moving_creators; n > 0 && id != -1; --n) {
    UnitCreator* c = FindCreator(id);
    if (!c) break;
    // Creators still on their way are skipped and leave no gap. With the newest still flying and
    // two at work, those two get offsets 0 and 5.
    if (c->GetWorkBuilding() == static_cast<int>(props.id)) {
      c->working_offset = offset;
      offset += kWorkSpacing;
    }
    id = c->previous_creator;
  }
  theHud().refreshRequest = true;
}

// Whoever leaves, a moving creator is taken off first: the counts may be off by one for as long
// as another creator is still on its way.
void BuildingBase::RemoveWorkingCreator() {
  LogGeneral("---- Remove working creator: %s (%08x)\n", TemplateName(this), props.id);
  if (moving_creators > 0)
    --moving_creators;
  else if (working_creators > 0)
    --working_creators;
  UnitCreator* newest = FindCreator(last_creator);
  // The counts are already lowered here, so a sum of 0 means the last creator has left and both
  // ends are reset. Otherwise the chain steps back one link, which needs the newest creator to be
  // still findable.
  if (working_creators + moving_creators > 0 && newest) {
    last_creator = newest->previous_creator;
  } else {
    first_creator = last_creator = -1;
  }
  theHud().refreshRequest = true;
}

// The argument only travels in the network message; the headquarters is asked for one creator per
// call.
void BuildingBase::RequestCreator(int arg) {
  GameServer& server = theGameServer();
  // Only the machine that controls the building sends the parameter, so a machine that merely
  // follows the building does not send it again.
  if (server.NetworkGameActive && ControlledHere()) server.ChangeEntityParam(props.id, 4, arg);
  BHQEconomyMode* hq = OwnersHQ(props.owner);
  const int id = static_cast<int>(props.id);
  // Once all creators are requested, a further single request would add nothing, so it is skipped.
  if (hq && hq->CountRequestedCreators(id) != BHQEconomyMode::kAllCreators) hq->AskForCreator(id, 1);
}

namespace {

// Logs each id before looking it up, so a link that leads to no creator still shows as the last
// entry.
void LogCreatorChain(const BuildingBase* b) {
  LogGeneral("\n * first=%u last=%u work=%d mov=%d\n", static_cast<unsigned>(b->first_creator),
             static_cast<unsigned>(b->last_creator), b->working_creators, b->moving_creators);
  int id = b->last_creator;
  for (int n = b->working_creators + b->moving_creators; n > 0 && id != -1; --n) {
    LogGeneral("stmp=%u\n", static_cast<unsigned>(id));
    const UnitCreator* c = FindCreator(id);
    if (!c) break;
    id = c->previous_creator;
  }
  LogGeneral("-----------------\n");
}

}  // namespace

// Gives back one creator per call, the cheapest first: an open request is cancelled before any
// creator in the chain is disturbed. With one request open and two creators working, the first
// call drops the request and the second sends the newest creator away.
void BuildingBase::ReleaseCreators(int arg) {
  LogCreatorChain(this);
  GameServer& server = theGameServer();
  if (server.NetworkGameActive && ControlledHere()) server.ChangeEntityParam(props.id, 5, arg);
  BHQEconomyMode* hq = OwnersHQ(props.owner);
  if (!hq) return;
  const int id = static_cast<int>(props.id);
  if (hq->CountRequestedCreators(id) > 0) {
    hq->CancelCreatorRequests(id, 1);
  } else if (working_creators + moving_creators > 0) {
    // Looked up before the removal, because RemoveWorkingCreator moves last_creator on to the next
    // older one.
    UnitCreator* drone = FindCreator(last_creator);
    RemoveWorkingCreator();
    if (drone) {
      drone->working_offset = 0.0f;
      drone->StopWork();
    }
    // With nobody on the way, the chain holds working creators only, so the walk can space them
    // from 0 again without checking each one's building. This closes the gap left by the one
    // released.
    if (moving_creators == 0) {
      float offset = 0.0f;
      int c = last_creator;
      for (int n = working_creators; n > 0 && c != -1; --n) {
        UnitCreator* w = FindCreator(c);
        if (!w) break;
        w->working_offset = offset;
        offset += kWorkSpacing;
        c = w->previous_creator;
      }
    }
  }
  LogCreatorChain(this);
}

void BuildingBase::FillCreatorPage(SidebarPage* page) {
  if (!page) return;
  TextDatabase& texts = theTextDatabase();
  page->SetCommand(0, 0, kCreatorCommand, texts.GetText("bl_addcreator"), texts.GetText("hlbl_addcreator"));
  page->SetCommand(0, 1, kCreatorCommand, texts.GetText("bl_subcreator"), texts.GetText("hlbl_subcreator"));
  page->SetCommandLevel(0, 0, '+');
  page->SetCommandLevel(0, 1, '-');
  // The page can be filled without a headquarters; the requested count then shows as 0.
  const BHQEconomyMode* hq = OwnersHQ(props.owner);
  const int requested = hq ? hq->CountRequestedCreators(static_cast<int>(props.id)) : 0;
  const struct {
    const char* key;
    const char* help;
    int value;
    // A requested count above 254 is shown as a '*' mark with value -1 in place of the number: 254
    // still appears as 254, 255 becomes '*'.
    char mark;
  } entries[3] = {{"bl_numcreator", "hlbl_numcreator", working_creators, '\0'},
                  {"bl_movcreator", "hlbl_movcreator", moving_creators, '\0'},
                  {"bl_reqcreator", "hlbl_reqcreator", requested > 254 ? -1 : requested, requested > 254 ? '*' : '\0'}};
  page->SetListSize(0, 3);
  for (int i = 0; i < 3; ++i) {
    page->SetListEntry(0, i, kCreatorCommand, texts.GetText(entries[i].key), texts.GetText(entries[i].help));
    page->SetListValue(0, i, entries[i].value);
    page->SetListFlag(0, i, static_cast<uint8_t>(entries[i].mark));
  }
}

// Kind 0 is a click in the command grid; clicks on the three count entries change nothing. The
// panel refresh is requested in either case, so the counts are redrawn.
void BuildingBase::OnCreatorPageClick(int kind, int index) {
  if (kind == 0 && OwnersHQ(props.owner)) {
    if (index == 0) RequestCreator(1);
    if (index == 4) ReleaseCreators(1);
  }
  theHud().refreshRequest = true;
}
