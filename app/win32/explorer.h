#pragma once
// Shows a file in Explorer: its folder opens with the file selected.

#include <windows.h>

#include <string>

namespace vigie::win32 {

// Explorer's command line for that: /select and the file's full path in quotes.
std::wstring explorerSelectCommandLine(const std::wstring& path);
// Starts the system's Explorer (in the Windows folder, never one found on the search path) on
// path (UTF-8). Returns the handle of the Explorer process, which the caller closes; nullptr if
// none could be started.
HANDLE startExplorer(const std::string& path);
// The same, for the user: nothing is reported if Explorer cannot be started.
void showInExplorer(const std::string& path);

}  // namespace vigie::win32
