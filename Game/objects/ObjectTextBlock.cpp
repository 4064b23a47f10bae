// Every saved object is a block of the definition-file language in the saved-object grammar: the
// root writes its own lines here and reads them back line by line; classes with more state write
// theirs after these and hand the lines they do not know to the root.
#include "objects/ObjectTextBlock.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/EngineServices.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/DefBlock.h"
#include "services/DefGrammar.h"
#include "services/DefTokenizer.h"

namespace {

// Objects of this type are left out when blocks are written.
constexpr int kTypeTubeCentre = 72;
// A saved entry never holds more than two hexadecimal digits; a larger count is a damaged line,
// and believing it would fill the queue without end.
constexpr uint32_t kMaxLoadedCreationCount = 0xFF;

// The position in this list is the value stored in ai_order, so the entries must not be reordered.
const char* const kAiOrderNames[] = {"No order", "Wait for contact", "Defense", "Kamikaze defense", "Spawn", "Build"};

// The booked values in the order of the "creation_resources" line: aldinium, energy, high steel,
// iron, steel, time, water (the record keeps water, energy, steel, high steel, iron, aldinium, time).
const int kBookedLineOrder[7] = {5, 1, 3, 4, 2, 6, 0};

// Null for a missing parameter as well as for one of another type. The readers built on it then
// return false and leave their output alone, so a damaged line keeps the old value.
const DefToken* Number(const DefCommand* c, int i) {
  const DefToken* t = c->Param(i);
  return t && t->IsNumber() ? t : nullptr;
}

const char* String(const DefCommand* c, int i) {
  const DefToken* t = c->Param(i);
  return t && t->IsString() ? t->Text() : nullptr;
}

// Numbers written as decimals arrive as floats, hexadecimal ones as integers.
bool ReadInt(const DefCommand* c, int i, int* out) {
  const DefToken* t = Number(c, i);
  if (t) *out = t->Trunc();
  return t != nullptr;
}

// Takes the token's integer bits unchanged. Callers cast them to int where the field is signed, so
// 0xffffffff comes back as -1.
bool ReadHex(const DefCommand* c, int i, uint32_t* out) {
  const DefToken* t = Number(c, i);
  if (t) *out = t->Int();
  return t != nullptr;
}

}  // namespace

// The keyword is an index into the grammar's command list; one outside it gives an empty name.
const char* SavedObjectKeywordName(int keyword) {
  const DefGrammar& g = GetDefGrammar(kDefGrammarSavedObject);
  if (keyword < 0 || keyword >= static_cast<int>(g.commands.size())) return "";
  return g.commands[static_cast<size_t>(keyword)].name;
}

// Nothing is put between keyword and values, so each format must begin with its own space. The
// values are cut at 1023 characters, the size of the buffer less its terminator.
void AppendSavedLine(std::string* out, int keyword, const char* format, ...) {
  if (!out) return;
  char values[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(values, sizeof values, format, args);
  va_end(args);
  *out += '\t';
  *out += SavedObjectKeywordName(keyword);
  *out += values;
  *out += ";\n";
}

// Refuses NaN and infinity as well as missing numbers, so neither can enter an entity from a file.
// SavedFloat is the counterpart on the way out and writes 0 for them.
bool ReadFloat(const DefCommand* c, int i, float* out) {
  const DefToken* t = Number(c, i);
  if (!t || !std::isfinite(t->Float())) return false;
  *out = t->Float();
  return true;
}

double SavedFloat(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

// Quotes and control characters are dropped rather than escaped, since a quote inside would end
// the string early. The cast to unsigned matters: with a signed char, bytes from 0x80 up would
// count as below 0x20 and be lost.
std::string SavedText(const std::string& text) {
  std::string clean;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '"' || u < 0x20 || u == 0x7F) continue;
    // A longer string fails the whole file when it is read back.
    if (clean.size() >= static_cast<size_t>(DefTokenizer::kMaxTokenText)) break;
    clean += c;
  }
  return clean;
}

// Writes the head with template name and id, lets Save fill the body and closes the brace. The id
// stands only in the head; Save does not repeat it.
void Entity::WriteObjectBlock(std::string* out) {
  if (!out || !tmpl || TypeId() == kTypeTubeCentre) return;
  char head[512];
  std::snprintf(head, sizeof head, "object2 \"%s\" 0x%08x {\n", SavedText(tmpl->name).c_str(), props.id);
  *out += head;
  Save(out);
  *out += "}\n\n";
}

// Fields at their unset value, such as -1, an empty text or no booked amounts, get no line.
// LoadCommand changes a field only when its line arrives, so these keep what the new object starts
// with.
void Entity::Save(std::string* out) {
  if (!out) return;
  const EntityProps& p = props;
  AppendSavedLine(out, SAVED_PREV_TIME, " %f", SavedFloat(theEngineServices().GetGameTime()));
  if (p.transp_id != -1) AppendSavedLine(out, SAVED_TRANSP_ID, " 0x%08x", static_cast<unsigned>(p.transp_id));
  AppendSavedLine(out, SAVED_SERVICE_ENERGY, " %f", SavedFloat(p.service_energy));
  int x = 0, y = 0, height = 0;
  // GetPosition delivers x, y, height, but the line holds x, height, y, the same order as the
  // drawing position after it.
  GetPosition(&x, &y, &height);
  AppendSavedLine(out, SAVED_POSITION, " %d %d %d", x, height, y);
  AppendSavedLine(out, SAVED_ANIM_POSITION, " %f %f %f", SavedFloat(p.anim_position.x),
                  SavedFloat(p.anim_position.y), SavedFloat(p.anim_position.z));
  AppendSavedLine(out, SAVED_DIRECTION, " %d", p.direction);
  if (!p.name.empty()) AppendSavedLine(out, SAVED_NAME, " \"%s\"", SavedText(p.name).c_str());
  if (!p.event_name.empty()) AppendSavedLine(out, SAVED_EVENT_NAME, " \"%s\"", SavedText(p.event_name).c_str());
  AppendSavedLine(out, SAVED_HEALTH, " %d", p.health);
  AppendSavedLine(out, SAVED_UPGRADE, " %d", p.upgrade);
  AppendSavedLine(out, SAVED_DESTRUCTION_TIME_BEGIN, " %f", SavedFloat(p.destruction_time_begin));
  AppendSavedLine(out, SAVED_DESTRUCTION_TIME, " %f", SavedFloat(p.destruction_time));
  AppendSavedLine(out, SAVED_IS_DEAD, " %d", p.is_dead != 0.0f ? 1 : 0);
  AppendSavedLine(out, SAVED_CON_PRIORITY, " %f", SavedFloat(p.con_priority));
  if (!p.ai_script.empty()) AppendSavedLine(out, SAVED_AI_SCRIPT, " \"%s\"", SavedText(p.ai_script).c_str());
  if (p.last_tab != 0) AppendSavedLine(out, SAVED_LAST_TAB, " 0x%02x", p.last_tab);
  for (const CreationEntry& entry : p.creations)
    if (entry.tmpl)
      AppendSavedLine(out, SAVED_CREATING_ENTITY, " \"%s\" 0x%02x", SavedText(entry.tmpl->name).c_str(), entry.count);
  if (p.creation_target != -1)
    AppendSavedLine(out, SAVED_CREATION_TARGET, " 0x%08x", static_cast<unsigned>(p.creation_target));
  // A single amount other than 0 is enough to write all seven; the line has no form for a part of
  // them.
  bool booked = false;
  for (const float v : p.creation_resources) booked = booked || v != 0.0f;
  if (booked) {
    double v[7];
    // The table gives the record index for each place in the line: the first value written is
    // record entry 5, the last entry 0. LoadCommand uses the same table the other way round, so
    // both sides change together.
    for (int i = 0; i < 7; ++i) v[i] = SavedFloat(p.creation_resources[kBookedLineOrder[i]]);
    AppendSavedLine(out, SAVED_CREATION_RESOURCES, " %.2f %.2f %.2f %.2f %.2f %.2f %.2f", v[0], v[1], v[2], v[3], v[4],
                    v[5], v[6]);
  }
  // The first two values are swapped against the array, and LoadCommand swaps them back.
  AppendSavedLine(out, SAVED_SCRAP_RESOURCES, " %d %d %d %d", scrap_resources[1], scrap_resources[0],
                  scrap_resources[2], scrap_resources[3]);
}

// Handles one line at a time, in whatever order the lines come. A parameter of the wrong type
// leaves its field unchanged, and keywords without a case here are passed over silently.
void Entity::LoadCommand(const DefCommand* c) {
  if (!c) return;
  EntityProps& p = props;
  uint32_t bits = 0;
  float f = 0.0f;
  switch (c->KeywordIndex()) {
    case SAVED_EVENT_NAME:
      if (const char* s = String(c, 0)) p.SetEventName(s);
      break;
    case SAVED_HEALTH:
      ReadInt(c, 0, &p.health);
      break;
    case SAVED_UPGRADE:
      ReadInt(c, 0, &p.upgrade);
      break;
    case SAVED_LEVEL:
      ReadInt(c, 0, &p.level);
      break;
    case SAVED_NAME:
      if (const char* s = String(c, 0)) p.SetName(s);
      break;
    case SAVED_AI_SCRIPT:
      if (const char* s = String(c, 0)) p.SetAiScript(s);
      break;
    // Names are compared without regard to case; "build" sets 5. An unknown name leaves the order
    // as it is.
    case SAVED_AI_ORDER:
      if (const char* s = String(c, 0))
        for (int i = 0; i < 6; ++i)
          if (strcasecmp(s, kAiOrderNames[i]) == 0) {
            p.ai_order = i;
            break;
          }
      break;
    case SAVED_TRANSP_ID:
      if (ReadHex(c, 0, &bits)) p.transp_id = static_cast<int>(bits);
      break;
    case SAVED_DESTRUCTION_TIME_BEGIN:
      ReadFloat(c, 0, &p.destruction_time_begin);
      break;
    case SAVED_DESTRUCTION_TIME:
      ReadFloat(c, 0, &p.destruction_time);
      break;
    case SAVED_CON_PRIORITY:
      ReadFloat(c, 0, &p.con_priority);
      break;
    case SAVED_SERVICE_ENERGY:
      ReadFloat(c, 0, &p.service_energy);
      break;
    case SAVED_IS_DEAD:
      // Any value other than 0 becomes exactly 1, so the field holds just the two states that Save
      // writes.
      if (ReadFloat(c, 0, &f)) p.is_dead = f != 0.0f ? 1.0f : 0.0f;
      break;
    case SAVED_LAST_TAB:
      if (ReadHex(c, 0, &bits)) p.last_tab = static_cast<uint8_t>(bits & 0xFF);
      break;
    case SAVED_CREATING_ENTITY: {
      const char* name = String(c, 0);
      if (!name || !ReadHex(c, 1, &bits)) break;
      // Counts from 1 to 255 pass; 0 or 0x100 is logged and the line dropped, while loading goes
      // on with the next.
      if (bits == 0 || bits > kMaxLoadedCreationCount) {
        LogGeneral("Entity::LoadCommand: %08x: creating_entity %s with count %u ignored\n", p.id, name, bits);
        break;
      }
      // A queue entry whose template cannot be found is logged and left out; the other entries are
      // still added.
      if (const UnitTemplate* t = GetUnitTemplate(name, true))
        p.AddCreation(t, static_cast<int>(bits));
      else
        LogGeneral("Entity::LoadCommand: %08x: creating_entity %s has no template\n", p.id, name);
      break;
    }
    case SAVED_CREATION_TARGET:
      if (ReadHex(c, 0, &bits)) p.creation_target = static_cast<int>(bits);
      break;
    case SAVED_CREATION_RESOURCES: {
      // All seven values are read into a local array before one is stored. A line broken at the
      // fifth value therefore changes nothing, instead of mixing old and new amounts.
      float v[7];
      for (int i = 0; i < 7; ++i)
        if (!ReadFloat(c, i, &v[i])) return;
      for (int i = 0; i < 7; ++i) p.creation_resources[kBookedLineOrder[i]] = v[i];
      break;
    }
    // The game time at saving comes back as prev_time, not as the current clock.
    case SAVED_PREV_TIME:
      ReadFloat(c, 0, &prev_time);
      break;
    case SAVED_SCRAP_RESOURCES: {
      // Stored only once all four have been read, for the same reason as the booked amounts.
      int v[4];
      for (int i = 0; i < 4; ++i)
        if (!ReadInt(c, i, &v[i])) return;
      scrap_resources[1] = v[0];
      scrap_resources[0] = v[1];
      scrap_resources[2] = v[2];
      scrap_resources[3] = v[3];
      break;
    }
    default:
      break;
  }
}
