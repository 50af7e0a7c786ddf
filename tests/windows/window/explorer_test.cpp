// The update log shown in Explorer: the command line that selects it, and the system's Explorer
// started on it. Wine's Explorer is started for real; what it shows is not checked (Wine opens its
// own file browser, or nothing without a display).

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/win32/explorer.h"

namespace vigie::win32 {
namespace {

TEST(Explorer, TheCommandLineSelectsTheFileByItsQuotedPath) {
    EXPECT_EQ(explorerSelectCommandLine(L"C:\\Users\\Jean Dupont\\AppData\\Local\\VIGIE "
                                        L"K7\\updates.log"),
              L"explorer.exe /select,\"C:\\Users\\Jean Dupont\\AppData\\Local\\VIGIE "
              L"K7\\updates.log\"");
}

TEST(Explorer, TheSystemsExplorerIsStartedOnTheLog) {
    // A folder of this test's own, with a blank and an accent, as a user's profile may have.
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::filesystem::path folder =
        std::filesystem::path(temp) /
        (L"VIGIE K7 journal \u00e9 " + std::to_wstring(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path log = folder / L"updates.log";
    std::ofstream(log) << "2026-12-11 15:00:00.000 Début du programme\n";

    const std::u8string utf8 = log.u8string();
    HANDLE explorer = startExplorer(std::string(utf8.begin(), utf8.end()));
    ASSERT_NE(explorer, nullptr) << "error " << ::GetLastError();
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    ASSERT_TRUE(::QueryFullProcessImageNameW(explorer, 0, image, &size)) << ::GetLastError();
    // The system's Explorer, from the Windows folder (Wine runs the one in its System32).
    wchar_t windows[MAX_PATH] = {};
    const UINT windowsLength = ::GetWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_GT(windowsLength, 0u);
    const std::filesystem::path started(image);
    EXPECT_EQ(_wcsicmp(started.filename().c_str(), L"explorer.exe"), 0) << started.string();
    EXPECT_EQ(_wcsnicmp(image, windows, windowsLength), 0) << started.string();
    // The Explorer this test started, and no other, goes again.
    ::TerminateProcess(explorer, 0);
    ::WaitForSingleObject(explorer, 30'000);
    ::CloseHandle(explorer);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace vigie::win32
