// The folder dialog's texts on real windows; these run in the wine prefix
// with the display-less driver.
#include "base/os/install/ininstall.h"
#include "base/os/install/ininternal.h"
#include "base/os/install/testsupport/inteststrings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Text(HWND window) {
    wchar_t buf[256] = {};
    GetWindowTextW(window, buf, 256);
    return buf;
}

TEST(InstallDialogTest, ControlsAndTheDialogGetTheirInstallStrings) {
    InstallResetForTest();
    InstallInit(IN_TEST_STRINGS, IN_TEST_GUID);
    HWND dialog = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    static const struct { int id; const wchar_t *kind; } kControls[] = {
        {101, L"STATIC"}, {102, L"STATIC"}, {1, L"BUTTON"}, {2, L"BUTTON"}, {103, L"EDIT"}};
    for (const auto &c : kControls)
        ASSERT_NE(CreateWindowExW(0, c.kind, L"before", WS_CHILD, 0, 0, 50, 20, dialog,
                                  reinterpret_cast<HMENU>(INT_PTR(c.id)), nullptr, nullptr),
                  nullptr);
    static const int kIds[] = {0, 101, 102, 1, 2};
    static const unsigned kStrings[] = {3, 1, 2, 6, 7};
    InStrSetDialogTexts(dialog, 5, kIds, kStrings);
    EXPECT_EQ(Text(dialog), L"Select installation folder");
    EXPECT_EQ(Text(GetDlgItem(dialog, 101)), L"&Location");
    EXPECT_EQ(Text(GetDlgItem(dialog, 102)), L"&Folders");
    EXPECT_EQ(Text(GetDlgItem(dialog, 1)), L"OK");
    EXPECT_EQ(Text(GetDlgItem(dialog, 2)), L"Cancel");
    // A control outside the pairs keeps its own text.
    EXPECT_EQ(Text(GetDlgItem(dialog, 103)), L"before");
    DestroyWindow(dialog);
    InstallResetForTest();
}

}  // namespace
