#pragma once
// The setup variables: paths in setup.inf and in the installer's defaults name them between percent
// signs ("%InstallDir%\hwgchan"). 21 variables in a fixed order; static values are found once at
// start-up, dynamic ones at every expansion.
#include <cstddef>
#include <string>
#include <vector>

namespace installer {

constexpr int kVariableCount = 21;

// Builds the table; 1.
int InitVariables();
// Expands text into the shared buffer; returns the expanded length.
int ExpandVariables(const char* text);
// Copies the shared buffer with its zero into dest: its length + 1, or 0 (dest left empty) when it
// does not fit in size bytes.
int CopyExpanded(char* dest, size_t size);
// The shared buffer.
const std::string& ExpandedText();
void FreeVariables();

// The table's names (lower case) and, for static entries, values, in table order (tests, logs).
struct VariableView {
  std::string name;
  bool dynamic;
  std::string value;  // static entries only
};
std::vector<VariableView> Variables();

// The folders the Linux counterparts take.
std::string XdgDesktopDir();
std::string XdgApplicationsDir();

}  // namespace installer
