// The plain windows on the system's own window manager and GDI: every check
// reads back what the layer made with the plain Win32 calls.
#include "base/os/osdialog.h"

#include "base/os/win32/oswide.h"

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class CTestOwner : public COsDialogOwner {
public:
    void OnIdle() override { ++idles; }
    void OnInput(const OsInputEvent &event) override { inputs.push_back(event.type); }
    void OnPaint(uint8_t *pixels, unsigned width) override {
        ++paints;
        firstPixel = {pixels[0], pixels[1], pixels[2]};
        paintWidth = width;
        const char16_t *next = nullptr;
        int32_t rect[4] = {0, 0, 100, 20};
        OsDialogDrawText(this, 0, 0, rect, 0, u"one\n  two", &next);
        nextWhilePainting = next;
        if (wrapText) {
            for (unsigned i = 0; i < width * 40 * 3; ++i)
                pixels[i] = 0xFF;
            int32_t narrow[4] = {0, 20, wrapWidth, 40};
            OsDialogDrawText(this, 0, 0x000000, narrow, OS_DRAW_WRAP, wrapText, &next);
            wrapNext = next;
            textWidth = OsDialogGetTextWidth(this, 0, u"Hello");
            inked = 0;
            for (unsigned i = 0; i < width * 40 * 3; ++i)
                inked += pixels[i] < 0x80;
        }
    }
    int idles = 0, paints = 0;
    unsigned paintWidth = 0;
    std::vector<uint8_t> firstPixel;
    std::vector<uint32_t> inputs;
    const char16_t *nextWhilePainting = nullptr;
    const char16_t *wrapText = nullptr;
    int32_t wrapWidth = 0;
    const char16_t *wrapNext = nullptr;
    unsigned textWidth = 0;
    unsigned inked = 0;
};

std::u16string ClassOf(HOsWindow window) {
    char16_t name[64] = {};
    GetClassNameW(static_cast<HWND>(window), OsWide(name), 64);
    return name;
}

TEST(OsDialogWinTest, SizesRecordsAndPainting) {
    CTestOwner a, b;
    ASSERT_TRUE(OsDialogCreate(&a, u"Splash", 301, 199, true));
    unsigned w, h;
    OsDialogGetSize(&a, &w, &h);
    EXPECT_EQ(w, 304u);
    EXPECT_EQ(h, 200u);
    HWND window = static_cast<HWND>(OsDialogGetWindow(&a));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 304);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(ClassOf(window), u"Morvayne_Dialog_Class");
    EXPECT_EQ(DWORD(GetWindowLongPtrW(window, GWL_STYLE)) & 0x10CA0000u, 0x10CA0000u);
    EXPECT_EQ(a.m_windowIndex, 0u);
    EXPECT_EQ(OsDialogGetMostRecent(), window);

    OsDialogRepaint(&a);
    EXPECT_GE(a.paints, 1);
    EXPECT_EQ(a.paintWidth, 304u);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(a.firstPixel, (std::vector<uint8_t>{GetBValue(face), GetGValue(face), GetRValue(face)}));

    ASSERT_EQ(OsDialogAddFont(&a, -12, true, false), 0);
    EXPECT_EQ(OsDialogGetFontHeight(&a, 0), 12);
    OsDialogRepaint(&a);
    EXPECT_EQ(std::u16string(a.nextWhilePainting), u"  two");
    // Outside a paint nothing is drawn and the text comes back as it was.
    const char16_t *next = nullptr;
    int32_t rect[4] = {0, 0, 10, 10};
    const char16_t *text = u"abc\ndef";
    EXPECT_EQ(OsDialogDrawText(&a, 0, 0, rect, OS_DRAW_WRAP, text, &next), text);
    EXPECT_EQ(next, text);
    EXPECT_EQ(OsDialogGetTextWidth(&a, 0, text), 0u);

    // Wrapping cuts at the last space that fits and draws ink.
    const char16_t *words = u"Hello wide world";
    a.wrapText = words;
    a.wrapWidth = 300;
    OsDialogRepaint(&a);
    EXPECT_GT(a.textWidth, 0u);
    EXPECT_EQ(a.wrapNext, words + 16);
    EXPECT_GT(a.inked, 0u);
    a.wrapWidth = int32_t(a.textWidth) + 4;
    OsDialogRepaint(&a);
    EXPECT_EQ(std::u16string(a.wrapNext), u"wide world");
    a.wrapWidth = 1;  // even nothing fitting moves on by one character
    OsDialogRepaint(&a);
    EXPECT_EQ(a.wrapNext, words + 1);
    a.wrapText = nullptr;

    ASSERT_TRUE(OsDialogCreate(&b, u"Alert", 100, 100, false));
    EXPECT_EQ(b.m_windowIndex, 1u);
    EXPECT_EQ(DWORD(GetWindowLongPtrW(static_cast<HWND>(OsDialogGetWindow(&b)), GWL_STYLE)) & WS_SYSMENU, 0u);
    EXPECT_EQ(OsDialogGetMostRecent(), OsDialogGetWindow(&b));
    OsDialogDestroy(&a);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(OsDialogRecordCount(), 1u);
    CTestOwner c;
    ASSERT_TRUE(OsDialogCreate(&c, u"Reuse", 8, 8, false));
    EXPECT_EQ(c.m_windowIndex, 0u);  // the freed index
    OsDialogDestroy(&b);
    EXPECT_TRUE(OsDialogDestroyWindowOnly(&c));
    EXPECT_FALSE(OsDialogDestroyWindowOnly(&c));
    EXPECT_EQ(OsDialogGetMostRecent(), nullptr);
    OsDialogDestroy(&c);
    EXPECT_EQ(OsDialogRecordCount(), 0u);
    ASSERT_TRUE(OsDialogCreate(&a, u"Again", 8, 8, false));
    EXPECT_EQ(a.m_windowIndex, 0u);
    OsDialogDestroy(&a);
}

TEST(OsDialogWinTest, PumpPaintsIdlesAndDeliversTimersAndInput) {
    EXPECT_FALSE(OsPumpMessages(false));
    CTestOwner a;
    ASSERT_TRUE(OsDialogCreate(&a, u"Pump", 16, 16, true));
    // The window's first paint and what else creating it queued, then idling.
    for (int i = 0; i < 50 && a.idles == 0; ++i)
        EXPECT_TRUE(OsPumpMessages(false));
    EXPECT_GE(a.idles, 1);
    EXPECT_GE(a.paints, 1);
    OsDialogSetTimer(&a, 5);
    for (int i = 0; i < 200 && a.inputs.empty(); ++i)
        OsPumpMessages(true);
    ASSERT_FALSE(a.inputs.empty());
    EXPECT_EQ(a.inputs.back(), uint32_t(OS_INPUT_TIMER));
    OsDialogKillTimer(&a);
    a.inputs.clear();
    PostMessageW(static_cast<HWND>(OsDialogGetWindow(&a)), WM_CHAR, 'k', 0);
    EXPECT_TRUE(OsPumpMessages(true));
    EXPECT_EQ(a.inputs, std::vector<uint32_t>{uint32_t(OS_INPUT_CHAR)});
    OsDialogDestroy(&a);
    EXPECT_FALSE(OsPumpMessages(true));
}

// A modal loop blocked in the pump ends when another thread cancels the
// dialogs, and no new dialog opens afterwards. (A lost wake makes this hang,
// never pass.)
TEST(OsDialogWinTest, CancelEndsABlockedPumpFromAnotherThread) {
    CTestOwner a;
    ASSERT_TRUE(OsDialogCreate(&a, u"Modal", 16, 16, false));
    OsDialogSetTimer(&a, 5);
    std::atomic<int> loops{0};
    std::thread stopper([&] {
        while (loops.load() < 3)
            std::this_thread::yield();
        OsDialogCancelAll();
    });
    while (OsPumpMessages(true))
        if (++loops == 3)
            OsDialogKillTimer(&a);
    stopper.join();
    EXPECT_TRUE(OsDialogIsCancelled());
    CTestOwner b;
    EXPECT_FALSE(OsDialogCreate(&b, u"Later", 16, 16, false));
    OsDialogDestroy(&a);
    OsDialogCancelResetForTest();
    EXPECT_TRUE(OsDialogCreate(&b, u"Again", 16, 16, false));
    OsDialogDestroy(&b);
    EXPECT_EQ(OsDialogRecordCount(), 0u);
}

// What the access list of a file allows everyone (all rights without a list).
DWORD EveryonesRights(const std::u16string &file) {
    std::u16string path = file;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(OsWide(path.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return 0;
    DWORD rights = dacl ? 0 : ~DWORD(0);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER *ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto *allowed = reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace);
        if (EqualSid(&allowed->SidStart, everyone))
            rights |= allowed->Mask;
    }
    FreeSid(everyone);
    LocalFree(descriptor);
    return rights;
}

TEST(OsServicesWinTest, TitleFolderFpuGuidNamesAndFiles) {
    OsSetAppTitle(u"Kestrune", 7);
    EXPECT_EQ(std::u16string(OsGetAppTitle()), u"Kestrune");
    EXPECT_EQ(OsGetAppWord(), 7u);
    std::u16string longTitle(300, u'x');
    OsSetAppTitle(longTitle.c_str(), 0);
    EXPECT_EQ(std::u16string(OsGetAppTitle()).size(), 255u);

    char16_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, OsWide(temp));
    const std::u16string root = std::u16string(temp) + u"ksdlg" + OsU16Decimal(GetCurrentProcessId());
    const std::u16string first = root + u"\\data\\one", second = root + u"\\data\\two";
    OsResetUserDataFolderForTest();
    OsSetUserDataFolder(first.c_str());
    OsSetUserDataFolder(second.c_str());
    char16_t buf[MAX_PATH];
    OsGetUserDataFolder(buf, MAX_PATH);
    EXPECT_EQ(std::u16string(buf), first);
    EXPECT_NE(GetFileAttributesW(OsWide(first.c_str())), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(OsWide(second.c_str())), INVALID_FILE_ATTRIBUTES);
    OsResetUserDataFolderForTest();

    unsigned old = OsFpuGetPrecision();
    EXPECT_EQ(OsFpuSetPrecision(0x000), old);
    EXPECT_EQ(OsFpuGetPrecision(), 0x000u);
    EXPECT_EQ(OsFpuSetPrecision(0x000), 0x000u);  // unchanged: the given bits come back
    OsFpuSetPrecision(old);

    uint8_t g1[16], g2[16];
    ASSERT_TRUE(OsCreateGuid(g1));
    ASSERT_TRUE(OsCreateGuid(g2));
    EXPECT_NE(std::vector<uint8_t>(g1, g1 + 16), std::vector<uint8_t>(g2, g2 + 16));

    char16_t name[257];
    OsGetUserName(257, name);
    EXPECT_NE(name[0], 0);
    OsGetComputerName(16, name);
    EXPECT_NE(name[0], 0);
    EXPECT_LT(std::u16string(name).size(), 16u);

    EXPECT_EQ(OsFileTimeFromDate({2001, 1, 1, 0, 0, 0, 0}), 126227808000000000ull);
    EXPECT_EQ(OsFileTimeFromDate({2001, 2, 29, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(OsFileTimeFromDate({2000, 13, 1, 0, 0, 0, 0}), 0u);

    const std::u16string file = first + u"\\f";
    HANDLE h = CreateFileW(OsWide(file.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // First only the system may use it; afterwards everyone may.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
    EXPLICIT_ACCESSW only{};
    only.grfAccessPermissions = GENERIC_ALL;
    only.grfAccessMode = SET_ACCESS;
    only.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    only.Trustee.ptstrName = reinterpret_cast<LPWSTR>(system);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &only, nullptr, &acl), DWORD(ERROR_SUCCESS));
    std::u16string path = file;
    ASSERT_EQ(SetNamedSecurityInfoW(OsWide(path.data()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    acl, nullptr),
              DWORD(ERROR_SUCCESS));
    LocalFree(acl);
    FreeSid(system);
    const DWORD readWrite = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    EXPECT_NE(EveryonesRights(file) & readWrite, readWrite);
    EXPECT_TRUE(OsFileOpenToEveryone(file.c_str()));
    EXPECT_EQ(EveryonesRights(file) & readWrite, readWrite);
    EXPECT_TRUE(OsSetFileAttributes(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesW(OsWide(file.c_str())) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(OsSetFileAttributes(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(GetFileAttributesW(OsWide(file.c_str())) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(OsSetFileAttributes((root + u"\\missing").c_str(), FILE_ATTRIBUTE_NORMAL));
    DeleteFileW(OsWide(file.c_str()));
    RemoveDirectoryW(OsWide(first.c_str()));
    RemoveDirectoryW(OsWide((root + u"\\data").c_str()));
    RemoveDirectoryW(OsWide(root.c_str()));
}

}  // namespace
