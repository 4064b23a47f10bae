/*
 * Plays the user's part without any window. Each question is recorded first, then answered from
 * the front of its queue, or with a default once the queue is empty, so answers must be queued in
 * the order in which the questions come.
 */
#include "installer/ScriptedUi.h"

#include "installer/InstallerFlow.h"

namespace installer {

std::vector<int> ScriptedUi::MessageIds() const {
  std::vector<int> ids;
  for (const Shown& m : messages) ids.push_back(m.id);
  return ids;
}

int ScriptedUi::Message(int textId, const std::string& text, const std::string&, unsigned style) {
  messages.push_back({textId, text, style});
  if (!messageAnswers.empty()) {
    const int a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
  }
  // The low four bits hold the buttons, the icon sits above them: MB_YESNO with MB_ICONSTOP is
  // 0x14, and 0x14 & 0xF is 4, so the answer is IDYES.
  const unsigned buttons = style & 0xF;
  return buttons == MB_YESNO ? IDYES : buttons == MB_RETRYCANCEL ? IDCANCEL : IDOK;
}

int ScriptedUi::AskNewerFile(const std::string& text, const std::string&) {
  newerQuestions.push_back(text);
  if (newerAnswers.empty()) return IDNO;
  const int a = newerAnswers.front();
  newerAnswers.pop_front();
  return a;
}

bool ScriptedUi::BrowseFolder(const std::string& title, const std::function<bool(const std::string&)>& acceptable,
                              std::string* folder) {
  browseTitles.push_back(title);
  if (browseAnswers.empty()) return false;
  const std::optional<std::string> a = browseAnswers.front();
  browseAnswers.pop_front();
  // OK is enabled only on an acceptable folder.
  if (!a || !acceptable(*a)) return false;
  *folder = *a;
  return true;
}

void ScriptedUi::ShowProgress(const std::string&, const std::string&) { progressShown = true; }
void ScriptedUi::SetProgress(int percent) { progress.push_back(percent); }
void ScriptedUi::HideProgress() { progressShown = false; }

void ScriptedUi::PumpMessages() {
  // Compares the count before raising it: 0 cancels at the first pump, and the default -1 matches
  // none.
  if (pumps++ == cancelAtPump) RequestCancel();
}

}  // namespace installer
