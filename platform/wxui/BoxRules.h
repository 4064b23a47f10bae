#pragma once
// Message-box styles and answers, numbered as the programs' original calls number them, and the
// rules that need no display: which buttons a style shows, which one is the default, their names.
#include <string>
#include <vector>

namespace wxui {

// Button sets (low 4 bits), icons and the default button, combined with |.
enum BoxStyle : unsigned {
  kOk = 0x0,
  kOkCancel = 0x1,
  kAbortRetryIgnore = 0x2,
  kYesNoCancel = 0x3,
  kYesNo = 0x4,
  kRetryCancel = 0x5,
  kIconStop = 0x10,
  kIconQuestion = 0x20,
  kIconExclamation = 0x30,
  kIconInformation = 0x40,
  kDefaultButton2 = 0x100,
  kDefaultButton3 = 0x200,
};

enum Answer { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// The answers of the style's buttons, left to right.
std::vector<int> BoxButtons(unsigned style);
// The default button's answer (the first unless kDefaultButton2 or 3 names another that exists).
int DefaultAnswer(unsigned style);
// "ok", "cancel", "abort", "retry", "ignore", "yes", "no"; 0 for another name (compared without case).
int AnswerFromName(const std::string& name);
const char* AnswerName(int answer);

}  // namespace wxui
