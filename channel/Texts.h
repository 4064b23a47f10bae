#pragma once
// The texts of the client's menus, dialogs and messages by string number: the built-in English
// ones, or those of the German module (libHWGCG.so beside the program) once it is loaded.
#include <string>

namespace channel {

// The module's one entry point: the German text of a string number, or null.
using GermanTextFn = const char* (*)(int id);
constexpr const char* kGermanModule = "libHWGCG.so";
constexpr const char* kGermanEntry = "HWGCG_Text";

// Loads the module from the host path and makes it the source of texts; false when it does not load.
bool LoadGermanModule(const std::string& hostPath);
// The English text of the number ("" when unknown).
const char* EnglishText(int id);
// The text in the current language; the English one where the module has none.
std::string Text(int id);

}  // namespace channel
