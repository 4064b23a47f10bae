/*
 * Writes a height change as two text lines and reads them back one command at a time. The caller
 * passes the same two keys both ways, so different unit types can use their own names.
 */
#include "units/TransitionLines.h"

#include <cmath>
#include <cstring>

#include "objects/ObjectTextBlock.h"
#include "services/DefBlock.h"
#include "services/StrFormat.h"

void SaveTransitionLines(std::string* text, const char* statusKey, unsigned status, const char* stateKey, float target,
                         float start, unsigned phase) {
  StrAppendFormat(text, "\t%s 0x%02x;\n", statusKey, status);
  StrAppendFormat(text, "\t%s %f %f 0x%02x;\n", stateKey, SavedFloat(target), SavedFloat(start), phase);
}

bool LoadTransitionLine(const DefCommand* command, const char* statusKey, int* status, const char* stateKey,
                        float* target, float* start, int* phase) {
  // A missing parameter and one that is not a number both give null.
  auto number = [command](int i) {
    const DefToken* t = command->Param(i);
    return t && t->IsNumber() ? t : nullptr;
  };
  if (std::strcmp(command->Name(), statusKey) == 0) {
    if (const DefToken* v = number(0)) *status = static_cast<int>(v->Int());
    return true;
  }
  if (std::strcmp(command->Name(), stateKey) != 0) return false;
  const DefToken *h = number(0), *t = number(1), *s = number(2);
  // All three values are checked before the first is written, so a bad line cannot leave a
  // half-changed transition.
  if (h && t && s && std::isfinite(h->Float()) && std::isfinite(t->Float())) {
    *target = h->Float();
    *start = t->Float();
    *phase = static_cast<int>(s->Int());
  }
  return true;
}
