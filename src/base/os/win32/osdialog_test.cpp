// The plain windows on the system's own window manager and GDI: every check
// reads back what the layer made with the plain Win32 calls.
#include "base/os/osdialog.h"

#include "base/os/testsupport/osdialogcases.h"
#include "base/os/win32/oswide.h"

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace osdialogcases;

std::u16string ClassOf(HWND window) {
    char16_t name[64] = {};
    GetClassNameW(window, OsWide(name), 64);
    return name;
}

void CheckWindow(HOsWindow handle, unsigned width, unsigned height, bool withSystemMenu) {
    HWND window = static_cast<HWND>(handle);
    // A client rectangle starts at (0, 0), so right and bottom are the width and height that were
    // asked for, without the frame.
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, LONG(width));
    EXPECT_EQ(client.bottom, LONG(height));
    EXPECT_EQ(ClassOf(window), u"Morvayne_Dialog_Class");
    const DWORD style = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
    if (withSystemMenu) {
        EXPECT_EQ(style & 0x10CA0000u, 0x10CA0000u);
    } else {
        EXPECT_EQ(style & WS_SYSMENU, 0u);
    }
}

DialogSystem Win32System() {
    // The expected bytes are listed blue first, the order in which a 24-bit bitmap stores a pixel.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    DialogSystem system{};
    system.faceBgr = {GetBValue(face), GetGValue(face), GetRValue(face)};
    system.paintsOnCreate = false;  // the first paint comes with WM_PAINT
    system.drawsText = true;
    system.checkWindow = CheckWindow;
    system.windowExists = [](HOsWindow window) { return IsWindow(static_cast<HWND>(window)) != FALSE; };
    // Posted rather than sent, so the character arrives only if the pump under test takes it from
    // the queue.
    system.postChar = [](HOsWindow window) { PostMessageW(static_cast<HWND>(window), WM_CHAR, 'k', 0); };
    return system;
}

TEST(OsDialogWinTest, SizesRecordsAndPainting) {
    SizesRecordsAndPainting(Win32System());
}

TEST(OsDialogWinTest, PumpPaintsIdlesAndDeliversTimersAndInput) {
    PumpPaintsIdlesAndDeliversTimersAndInput(Win32System());
}

TEST(OsDialogWinTest, CancelEndsABlockedPumpFromAnotherThread) {
    CancelEndsABlockedPumpFromAnotherThread();
}

// What the access list of a file allows everyone (all rights without a list).
DWORD EveryonesRights(const std::u16string &file) {
    // GetNamedSecurityInfoW takes a writable name, so it gets a copy.
    std::u16string path = file;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(OsWide(path.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return 0;
    // A file without a list is open to all, so every bit starts set and the loop below is skipped.
    DWORD rights = dacl ? 0 : ~DWORD(0);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    // Gathers the rights of the allow entries that name the Everyone group. Deny entries are
    // passed over, not subtracted.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER *ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto *allowed = reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace);
        // An entry holds its SID in place, starting at SidStart, so the address of that field is
        // the SID.
        if (EqualSid(&allowed->SidStart, everyone))
            rights |= allowed->Mask;
    }
    FreeSid(everyone);
    // The list lies inside the descriptor, so it must not be read after this and needs no free of
    // its own.
    LocalFree(descriptor);
    return rights;
}

TEST(OsServicesWinTest, TitleFolderFpuGuidNamesAndFiles) {
    TitleFpuGuidNamesAndTimes();
    char16_t name[16];
    OsGetComputerName(16, name);
    EXPECT_NE(name[0], 0);

    char16_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, OsWide(temp));
    // The process number keeps the folders of test runs at the same time apart.
    const std::u16string root = std::u16string(temp) + u"ksdlg" + OsU16Decimal(GetCurrentProcessId());
    const std::u16string first = root + u"\\data\\one", second = root + u"\\data\\two";
    // The callback tells the shared checks whether a folder exists. The first folder has to exist
    // afterwards, because the file below is created in it.
    UserDataFolderIsSetOnce(first, second, [](const std::u16string &path) {
        return GetFileAttributesW(OsWide(path.c_str())) != INVALID_FILE_ATTRIBUTES;
    });

    const std::u16string file = first + u"\\f";
    HANDLE h = CreateFileW(OsWide(file.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // First only the system may use it; afterwards everyone may.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
    // With TRUSTEE_IS_SID the name field carries a pointer to the SID instead of a string, which
    // explains the cast below.
    EXPLICIT_ACCESSW only{};
    only.grfAccessPermissions = GENERIC_ALL;
    only.grfAccessMode = SET_ACCESS;
    only.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    only.Trustee.ptstrName = reinterpret_cast<LPWSTR>(system);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &only, nullptr, &acl), DWORD(ERROR_SUCCESS));
    std::u16string path = file;
    // The protected flag stops entries inherited from the temporary folder. Without it such an
    // entry could already allow everyone, and the check before the change would prove nothing.
    ASSERT_EQ(SetNamedSecurityInfoW(OsWide(path.data()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    acl, nullptr),
              DWORD(ERROR_SUCCESS));
    LocalFree(acl);
    FreeSid(system);
    const DWORD readWrite = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    // Differs from the full mask as soon as one read or write bit is missing, so this does not
    // require that everyone has no rights at all.
    EXPECT_NE(EveryonesRights(file) & readWrite, readWrite);
    EXPECT_TRUE(OsFileOpenToEveryone(file.c_str()));
    EXPECT_EQ(EveryonesRights(file) & readWrite, readWrite);
    EXPECT_TRUE(OsSetFileAttributes(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesW(OsWide(file.c_str())) & FILE_ATTRIBUTE_READONLY);
    // Clearing the read-only attribute is also needed for the clean-up, since DeleteFileW refuses
    // a read-only file.
    EXPECT_TRUE(OsSetFileAttributes(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(GetFileAttributesW(OsWide(file.c_str())) & FILE_ATTRIBUTE_READONLY);
    // A path that does not exist must report failure.
    EXPECT_FALSE(OsSetFileAttributes((root + u"\\missing").c_str(), FILE_ATTRIBUTE_NORMAL));
    DeleteFileW(OsWide(file.c_str()));
    // RemoveDirectoryW takes only empty folders, so the innermost goes first.
    RemoveDirectoryW(OsWide(first.c_str()));
    RemoveDirectoryW(OsWide((root + u"\\data").c_str()));
    RemoveDirectoryW(OsWide(root.c_str()));
}

}  // namespace
