// The file-open and window-text wrappers on the system's own calls, in both
// text modes.
#include "base/os/win32/osansi.h"

#include "base/os/win32/oswide.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds a text mode for one scope. The destructor goes back to wide mode, not to the mode it
// found, so a check that ends a test early cannot leave ANSI mode on for the next test.
struct AnsiMode {
    explicit AnsiMode(bool ansi) { OsSetAnsiMode(ansi); }
    ~AnsiMode() { OsSetAnsiMode(false); }
};

// wine's code page is 1252 here: é has a narrow form, U+4E00 none (it
// becomes '?', which no file name may hold).
TEST(OsAnsiTest, CreateFileTakesWideOrCodePagePaths) {
    EXPECT_FALSE(OsIsAnsiMode());
    char16_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, OsWide(temp)), 0u);
    const std::u16string dir = std::u16string(temp) + u"ksansi" + OsU16Decimal(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(OsWide(dir.c_str()), nullptr));
    const std::u16string wideOnly = dir + u"\\\u00E9\u4E00.txt", both = dir + u"\\\u00E9.txt";
    const struct {
        bool ansi;
        const std::u16string *path;
        DWORD disposition;
        bool opens;
    } kCases[] = {
        {false, &wideOnly, CREATE_NEW, true},
        {true, &wideOnly, OPEN_EXISTING, false},
        {true, &both, CREATE_NEW, true},
        {false, &both, OPEN_EXISTING, true},
    };
    // The rows run in order and lean on each other. Row two fails although row one's file exists,
    // because the narrow name holds '?'. Row four opens by its wide name the file that row three
    // made by its narrow one, which shows that the conversion kept é.
    for (const auto &c : kCases) {
        AnsiMode mode(c.ansi);
        HANDLE file = OsCreateFile(c.path->c_str(), GENERIC_WRITE, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.ansi << " " << c.disposition;
        if (file == INVALID_HANDLE_VALUE)
            continue;
        // Opened without sharing: a second opener is refused.
        EXPECT_EQ(OsCreateFile(c.path->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        CloseHandle(file);
    }
    // The deletes are checked because they prove that both files were created under exactly these
    // wide names.
    EXPECT_TRUE(DeleteFileW(OsWide(wideOnly.c_str())));
    EXPECT_TRUE(DeleteFileW(OsWide(both.c_str())));
    RemoveDirectoryW(OsWide(dir.c_str()));
}

// A window whose class was registered with the wide call is a Unicode window, so the system itself
// converts the text of the narrow calls made on it below.
LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

TEST(OsAnsiTest, WindowTextInBothModesIsCutToTheBuffer) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestruneAnsiTest";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"KestruneAnsiTest", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr) << "no window: the wine prefix needs the null graphics driver";
    // chars counts the terminator, so 4 leaves room for three characters, Kes. In code page 1252
    // U+20AC has a byte of its own and comes back unchanged, while U+4E00 is read back as '?'.
    const struct {
        bool ansi;
        const char16_t *set;
        int chars;
        const char16_t *read;
    } kCases[] = {
        {false, u"Kestrune \u20AC\u4E00", 32, u"Kestrune \u20AC\u4E00"},
        {false, u"Kestrune", 4, u"Kes"},
        {true, u"Kestrune \u20AC\u4E00", 32, u"Kestrune \u20AC?"},
        {true, u"Kestrune \u20AC", 4, u"Kes"},
        {true, u"", 8, u""},
    };
    for (const auto &c : kCases) {
        AnsiMode mode(c.ansi);
        EXPECT_TRUE(OsSetWindowText(window, c.set));
        char16_t text[32];
        EXPECT_EQ(OsGetWindowText(window, text, c.chars), int(std::char_traits<char16_t>::length(c.read)));
        EXPECT_EQ(std::u16string(text), c.read) << c.ansi << " " << c.chars;
    }
    DestroyWindow(window);
}

}  // namespace
