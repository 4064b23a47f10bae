#pragma once
// The installer's string tables, English and German, chosen by the user's language.
namespace installer {

enum class Language { English, German };

// From LC_ALL, LC_MESSAGES or LANG ("de..." is German), unless set.
Language CurrentLanguage();
void SetLanguage(Language language);
void ResetLanguage();

// The text of id in the current table ("" for an unknown id), in one shared buffer as the system
// loads its resource strings: the next call overwrites it.
const char* LoadText(int id);
// The same without the shared buffer.
const char* TextOf(int id, Language language);

}  // namespace installer
