// The folder dialog's texts on real windows; these run in the wine prefix
// with the display-less driver.
#include "base/os/install/infolder.h"
#include "base/os/install/ininstall.h"
#include "base/os/install/ininternal.h"
#include "base/os/install/testsupport/inteststrings.h"

#include "base/os/osshell.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "base/os/win32/oswide.h"

namespace {

std::u16string Text(HWND window) {
    char16_t buf[256] = {};
    GetWindowTextW(window, OsWide(buf), 256);
    return buf;
}

TEST(InstallDialogTest, ControlsAndTheDialogGetTheirInstallStrings) {
    InstallResetForTest();
    InstallInit(IN_TEST_STRINGS, IN_TEST_GUID);
    // A plain STATIC window can stand in for the dialog, because setting the texts needs only
    // child windows with ids.
    HWND dialog = CreateWindowExW(0, OsWide(u"STATIC"), OsWide(u""), WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    // 101 to 103 repeat the ids in infolder.cpp; 1 and 2 are IDOK and IDCANCEL.
    static const struct { int id; const char16_t *kind; } kControls[] = {
        {101, u"STATIC"}, {102, u"STATIC"}, {1, u"BUTTON"}, {2, u"BUTTON"}, {103, u"EDIT"}};
    for (const auto &c : kControls)
        ASSERT_NE(CreateWindowExW(0, OsWide(c.kind), OsWide(u"before"), WS_CHILD, 0, 0, 50, 20, dialog,
                                  reinterpret_cast<HMENU>(INT_PTR(c.id)), nullptr, nullptr),
                  nullptr);
    // The same pairs that InitDialog uses, with 0 for the title.
    static const int kIds[] = {0, 101, 102, 1, 2};
    static const unsigned kStrings[] = {3, 1, 2, 6, 7};
    InStrSetDialogTexts(dialog, 5, kIds, kStrings);
    EXPECT_EQ(Text(dialog), u"Select installation folder");
    EXPECT_EQ(Text(GetDlgItem(dialog, 101)), u"&Location");
    EXPECT_EQ(Text(GetDlgItem(dialog, 102)), u"&Folders");
    EXPECT_EQ(Text(GetDlgItem(dialog, 1)), u"OK");
    EXPECT_EQ(Text(GetDlgItem(dialog, 2)), u"Cancel");
    // A control outside the pairs keeps its own text.
    EXPECT_EQ(Text(GetDlgItem(dialog, 103)), u"before");
    DestroyWindow(dialog);
    InstallResetForTest();
}

std::vector<std::string> s_boxes;

// Takes the place of the real message box, which would wait for a click. Caption and text are
// joined with a bar so that one comparison covers both.
void CaptureBox(const char *caption, const char *text, unsigned) {
    s_boxes.push_back(std::string(caption) + "|" + text);
}

HTREEITEM Next(HWND tree, UINT how, HTREEITEM item) {
    return HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, how, LPARAM(item)));
}

// The process id keeps runs side by side apart, while calls within one run give the same path,
// which the accept test relies on.
std::u16string TempFolder(const char16_t *name) {
    char16_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, OsWide(temp));
    return std::u16string(temp) + name + OsU16Decimal(GetCurrentProcessId()) + u"\\Kestrune";
}

// Plays the player inside the modal dialog's own message loop: a thread
// timer finds the dialog by its title and hands it to s_play; a dialog the
// play left open is cancelled.
void (*s_play)(HWND dialog);
// Shows that the dialog really appeared; without it a dialog that never opened would look like a
// cancelled one.
bool s_played;

void CALLBACK Play(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = FindWindowW(OsWide(u"#32770"), OsWide(u"Select installation folder"));
    // The timer keeps ticking until the dialog exists.
    if (!dialog)
        return;
    // Stopped before the play starts, so a message loop run during the play cannot start it a
    // second time.
    KillTimer(nullptr, timer);
    s_played = true;
    s_play(dialog);
    // Posted, so it is handled after this callback returns. A failed ASSERT leaves the play early,
    // and this still ends the modal loop.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

class InstallDialogChooseTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallResetForTest();
        InstallInit(IN_TEST_STRINGS, IN_TEST_GUID);
        OsShellSetMessageBoxHook(CaptureBox);
        s_boxes.clear();
        s_played = false;
        // A fixed 100,000,000,000 bytes, about 95,367 MB, is far above the required 3600 MB, so
        // the real disk does not affect the result.
        InstallSetFreeBytesProc([](const char *) { return uint64_t(100000000000ull); });
    }
    void TearDown() override {
        OsShellSetMessageBoxHook(nullptr);
        InstallSetFreeBytesProc(nullptr);
        InstallResetForTest();
    }
    // The timer must be set first, because InstallChooseFolder does not return until the dialog
    // has closed.
    int Choose(void (*play)(HWND)) {
        s_play = play;
        SetTimer(nullptr, 0, 10, Play);
        int result = InstallChooseFolder(260, folder);
        EXPECT_TRUE(s_played);
        return result;
    }
    std::u16string Folder() const { return (folder); }
    char16_t folder[260] = u"C:\\Start\\Kestrune";
};

void BrowseThenAccept(HWND dialog) {
    EXPECT_EQ(Text(dialog), u"Select installation folder");
    EXPECT_EQ(Text(GetDlgItem(dialog, 101)), u"&Location");
    EXPECT_EQ(Text(GetDlgItem(dialog, 102)), u"&Folders");
    EXPECT_EQ(Text(GetDlgItem(dialog, 1)), u"OK");
    EXPECT_EQ(Text(GetDlgItem(dialog, 2)), u"Cancel");
    HWND edit = GetDlgItem(dialog, 103), tree = GetDlgItem(dialog, 104);
    EXPECT_EQ(Text(edit), u"C:\\Start\\Kestrune");
    EXPECT_NE(SendMessageW(edit, WM_GETFONT, 0, 0), 0);

    // The desktop is the root; opening it and then its entries lists real
    // folders, and choosing one with a path proposes the game's folder in it.
    HTREEITEM root = Next(tree, TVGN_ROOT, nullptr);
    ASSERT_NE(root, nullptr);
    // The first expansion of an item notifies the dialog, and its handler loads the children
    // before this call returns.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(root));
    ASSERT_NE(Next(tree, TVGN_CHILD, root), nullptr);
    std::u16string proposed;
    for (HTREEITEM child = Next(tree, TVGN_CHILD, root); child && proposed.empty();
         child = Next(tree, TVGN_NEXT, child)) {
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(child));
        for (HTREEITEM grand = Next(tree, TVGN_CHILD, child); grand; grand = Next(tree, TVGN_NEXT, grand)) {
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(grand));
            // An item without a file path puts the initial text back, so unchanged text means the
            // search goes on.
            if (Text(edit) != u"C:\\Start\\Kestrune") {
                proposed = Text(edit);
                break;
            }
        }
    }
    // 9 is the length of \Kestrune, the backslash and eight letters; what stands before it must be
    // an existing folder.
    ASSERT_GE(proposed.size(), 9u);
    EXPECT_EQ(proposed.substr(proposed.size() - 9), u"\\Kestrune");
    DWORD attr = GetFileAttributesW(OsWide(proposed.substr(0, proposed.size() - 9).c_str()));
    EXPECT_TRUE(attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY));

    // An empty path is refused with the reason and keeps the dialog open.
    SetWindowTextW(edit, OsWide(u""));
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(s_boxes.size(), 1u);
    // rfind from position 0 tests only the start, so whatever follows the reason is left open.
    EXPECT_EQ(s_boxes[0].rfind("Invalid folder name|Invalid folder name", 0), 0u);

    // A folder that can be made is accepted.
    SetWindowTextW(edit, OsWide(TempFolder(u"ksdialog").c_str()));
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(InstallDialogChooseTest, BrowsedAndAcceptedFolderReplacesTheInitialOne) {
    // The thread is initialised already, so the call inside InstallChooseFolder gets S_FALSE and
    // has to balance it without ending this one.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(Choose(BrowseThenAccept), 1);
    CoUninitialize();
    // The one box comes from the empty path; the accepted folder showed none.
    EXPECT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(Folder(), TempFolder(u"ksdialog"));
    // The check made nothing.
    EXPECT_EQ(GetFileAttributesW(OsWide(Folder().c_str())), INVALID_FILE_ATTRIBUTES);
}

// Text typed before Cancel must not reach the caller's buffer, and cancelling must not run the
// folder check.
TEST_F(InstallDialogChooseTest, CancelKeepsTheFolder) {
    EXPECT_EQ(Choose([](HWND dialog) {
                  SetDlgItemTextW(dialog, 103, OsWide(TempFolder(u"kscancel").c_str()));
                  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
              }),
              0);
    EXPECT_EQ(Folder(), u"C:\\Start\\Kestrune");
    EXPECT_TRUE(s_boxes.empty());
}

}  // namespace
