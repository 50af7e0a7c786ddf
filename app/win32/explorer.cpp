#include "app/win32/explorer.h"

#include <vector>

#include "core/wide_text.h"

namespace vigie::win32 {

std::wstring explorerSelectCommandLine(const std::wstring& path) {
    // Explorer reads "/select," and the path as one argument: a path with blanks or commas
    // (C:\Users\Jean Dupont\AppData\Local\VIGIE K7\updates.log) needs its quotes.
    return L"explorer.exe /select,\"" + path + L"\"";
}

HANDLE startExplorer(const std::string& path) {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    const std::wstring program = std::wstring(windows) + L"\\explorer.exe";
    const std::wstring commandLine = explorerSelectCommandLine(widen(path));
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

void showInExplorer(const std::string& path) {
    if (HANDLE process = startExplorer(path))
        ::CloseHandle(process);
}

}  // namespace vigie::win32
