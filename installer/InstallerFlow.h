#pragma once
// The installer's run without its windows: the cabinet in its own file copied file by file under
// setup.inf's decisions, with progress and cancel, and the finish.
#include <cstdint>
#include <string>

#include "installer/CabinetApi.h"

namespace installer {

struct InstallFileHandle;

// The copy-file and close-file-info notifications.
intptr_t FdiNotify(int type, FdiNotification* n);
// The bytes of a file being installed; -1 stops the copy (cancel, or Cancel after a failed write).
int CabinetFileWrite(InstallFileHandle* h, const void* data, int count);

// 1 when the file's fixed version is higher than high.low, 0 when equal, -1 when lower or when the
// file has no version information.
int CompareFileVersion(const std::string& path, uint32_t high, uint32_t low);

// The progress dialog's Cancel: asks string 12 and sets the cancel flag on Yes.
void RequestCancel();

// Start-up of the core (own path, directories, variables). False when the own file cannot be read
// (the error flag is then set).
bool StartInstaller(const std::string& ownPath);
// Copies the payload (after the options dialog stored destFolder and the options).
void CopyPayload();
// Deletes the temporary setup.inf, frees the variables, removes the old installation's registry
// traces and shows the final message. Returns the string id shown, 0 when none. Runs once per run.
int FinishInstall();

// The whole run without windows into destFolder: start, copy, finish. Returns FinishInstall's id.
int InstallWithoutWindows(const std::string& ownPath, const std::string& destFolder);

}  // namespace installer
