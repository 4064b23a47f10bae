#pragma once
// The installer's windows answered from a script: queued answers for the message boxes, the
// newer-file question and the folder browser, a record of what was shown, and a cancel pressed in
// the progress dialog after a given number of message pumps. Used by the tests and the fuzzing.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "installer/InstallerUi.h"

namespace installer {

class ScriptedUi : public InstallerUi {
 public:
  std::deque<int> messageAnswers;   // empty: the default button (Retry/Cancel: Cancel)
  std::deque<int> newerAnswers;     // empty: No
  std::deque<std::optional<std::string>> browseAnswers;  // empty or nullopt: Cancel
  int cancelAtPump = -1;            // the progress dialog's Cancel at this pump (0-based)

  struct Shown {
    int id;
    std::string text;
    unsigned style;
  };
  std::vector<Shown> messages;
  std::vector<std::string> newerQuestions;
  std::vector<std::string> browseTitles;
  std::vector<int> progress;
  int pumps = 0;
  bool progressShown = false;

  std::vector<int> MessageIds() const;

  int Message(int textId, const std::string& text, const std::string& caption, unsigned style) override;
  int AskNewerFile(const std::string& text, const std::string& heading) override;
  bool BrowseFolder(const std::string& title, const std::function<bool(const std::string&)>& acceptable,
                    std::string* folder) override;
  void ShowProgress(const std::string& title, const std::string& text) override;
  void SetProgress(int percent) override;
  void HideProgress() override;
  void PumpMessages() override;
};

}  // namespace installer
