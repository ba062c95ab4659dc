// The install on the system's own registry, shell links and file system:
// every check reads back what the install left with the plain Win32 calls
// and the shell's link object.
#include "base/os/install/ininstall.h"

#include "base/os/install/infolder.h"
#include "base/os/install/testsupport/inteststrings.h"
#include "base/os/install/ininternal.h"
#include "base/os/ospatch.h"
#include "base/os/osshell.h"

#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "base/os/win32/oswide.h"

namespace {

// These two paths are looked up in both hives. An all-users install leaves them under the machine
// hive, a current-user one under the user's, so finding which hive holds them tells the two kinds
// apart.
const char16_t kKey[] = u"Software\\Morvayne\\Kestrune";
const char16_t kUninstall[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune";

// One entry for each message box, in the order shown, so a test can check the count as well as the
// text. SetUp empties it.
std::vector<std::string> s_boxes;
std::vector<std::u16string> s_launches;
// What FakeFree answers for whatever folder it is asked about. It keeps the space check
// independent of the disk the test runs on.
uint64_t s_freeBytes;

// Joins caption and text with a bar, so one comparison covers both, as in "Kestrune|Uninstall
// Successful". The box flags are dropped.
void CaptureBox(const char *caption, const char *text, unsigned) {
    s_boxes.push_back(std::string(caption) + "|" + text);
}

// Returns true without starting anything, so the install carries on as if its self-patch copy were
// running. Just the command line is kept for the checks.
bool CaptureSpawn(const char16_t *, const char16_t *commandLine) {
    s_launches.push_back((commandLine));
    return true;
}

uint64_t FakeFree(const char *) {
    return s_freeBytes;
}

const char16_t *U(const std::u16string &s) {
    return (s.c_str());
}

// True for files and folders alike. Whatever keeps the attributes from being read counts as
// absent, not just a missing name.
bool Exists(const std::u16string &path) {
    return GetFileAttributesW(OsWide(path.c_str())) != INVALID_FILE_ATTRIBUTES;
}

// Binary mode keeps CR LF pairs and zero bytes as they are on disk. A missing file reads as an
// empty string, just as an empty file does, so a comparison with real content fails for both.
std::string ReadFile(const std::u16string &path) {
    std::ifstream in(OsWide(path.c_str()), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the next call opens the file. It makes no folders: the parent has to exist already.
void WriteFile(const std::u16string &path, const std::string &bytes) {
    std::ofstream(OsWide(path.c_str()), std::ios::binary) << bytes;
}

std::u16string RegString(HKEY hive, const char16_t *key, const char16_t *value) {
    char16_t buf[1024] = {};
    // The size goes in as bytes, not characters: 1024 characters of two bytes give 2048.
    DWORD bytes = sizeof(buf);
    if (RegGetValueW(hive, OsWide(key), OsWide(value), RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
        return u"<none>";
    return buf;
}

bool KeyExists(HKEY hive, const char16_t *key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(hive, OsWide(key), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

std::u16string ShellFolder(int csidl) {
    // Zeroed first, so a failed lookup returns an empty string rather than whatever was on the
    // stack.
    char16_t buf[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, OsWide(buf));
    return buf;
}

// The target a shell link points at, through the shell's own link object.
std::u16string LinkTarget(const std::u16string &lnk) {
    // Stays the answer unless each step below succeeds. The angle brackets cannot occur in a
    // Windows path, so it never matches a real target by chance.
    std::u16string out = u"<unreadable>";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link)))) {
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            char16_t path[MAX_PATH] = {};
            // The link object is empty until Load has read the file, so GetPath has to come
            // second; the && keeps it from running after a failed load.
            if (SUCCEEDED(file->Load(OsWide(lnk.c_str()), STGM_READ)) && SUCCEEDED(link->GetPath(OsWide(path),
                                                                                                 MAX_PATH, nullptr, 0)))
                out = path;
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return out;
}

// Works depth first, because RemoveDirectoryW takes only an empty folder. A path that does not
// exist just makes both calls fail, so TearDown can name trees that a test never made.
void RemoveTree(const std::u16string &path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(OsWide((path + u"\\*").c_str()), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::u16string name = OsU16(found.cFileName);
            // Following these two would recurse into the same folder again or climb into the
            // parent and delete there. In a do-while, continue goes to the condition, so
            // FindNextFileW still moves on.
            if (name == u"." || name == u"..")
                continue;
            std::u16string child = path + u"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(OsWide(child.c_str()));
        } while (FindNextFileW(find, &found));
        // Closed before the folder is removed, since an open search handle would keep the folder
        // in use.
        FindClose(find);
    }
    RemoveDirectoryW(OsWide(path.c_str()));
}

class InstallWinTest : public ::testing::Test {
protected:
    // Runs before each test: the install's state is reset and given the test strings, the box,
    // spawn and free-space calls are replaced, and a fresh folder tree is laid out with a
    // stand-alone setup program in it.
    void SetUp() override {
        InstallResetForTest();
        InstallInit(IN_TEST_STRINGS, IN_TEST_GUID);
        s_boxes.clear();
        s_launches.clear();
        // Far above the 3600000000 bytes the install asks for, so space is no obstacle unless a
        // test lowers it.
        s_freeBytes = 100000000000ull;
        OsShellSetMessageBoxHook(CaptureBox);
        OsPatchSetSpawnProc(CaptureSpawn);
        InstallSetFreeBytesProc(FakeFree);
        char16_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, OsWide(temp));
        // A folder of its own for each test, so that nothing one leaves
        // behind changes what the next one's install makes.
        static unsigned s_serial;
        // The temporary path ends in a backslash, so the name is appended directly. Process 4120
        // in its third test gets "ksinst4120-3" there.
        root = InPathAbsolute(std::u16string(temp) + u"ksinst" + OsU16Decimal(GetCurrentProcessId()) + u"-" +
                              OsU16Decimal(++s_serial));
        CreateDirectoryW(OsWide(root.c_str()), nullptr);
        // "dl" plays the folder the setup was started from. "games" is not made here, so an
        // install to the default target has to create both levels itself.
        CreateDirectoryW(OsWide((root + u"\\dl").c_str()), nullptr);
        installer = root + u"\\dl\\KsSetup.exe";
        WriteFile(installer, "setup");
        // With the setup's path as the running program, the target is a different file and is
        // written directly rather than through a ".tmp" copy.
        InSetProgramPathForTest(U(installer));
        target = root + u"\\games\\Kestrune\\Ks.exe";
    }
    // Also runs when an ASSERT has ended a test halfway, so it clears both hives and both sets of
    // shell folders whatever the test got to.
    void TearDown() override {
        // Tests that install release the lock themselves, but one that stops early may not have
        // reached that call.
        OsPatchReleaseLock();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, OsWide(u"Software\\Morvayne"));
        RegDeleteTreeW(HKEY_CURRENT_USER, OsWide(u"Software\\Morvayne"));
        // A vendor key that denies writing cannot be opened to delete its
        // tree; empty, it goes with the right to delete alone, so that no
        // later install in this process finds the machine hive closed.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, OsWide(u"Software\\Morvayne"));
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, OsWide(kUninstall));
        RegDeleteTreeW(HKEY_CURRENT_USER, OsWide(kUninstall));
        for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS})
            RemoveTree(ShellFolder(csidl) + u"\\Kestrune");
        for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY})
            DeleteFileW(OsWide((ShellFolder(csidl) + u"\\Kestrune.lnk").c_str()));
        RemoveTree(ShellFolder(CSIDL_COMMON_APPDATA) +
                   u"\\Microsoft\\Windows\\GameExplorer\\{04030201-0605-0807-090A-0B0C0D0E0F10}");
        RemoveTree(root);
        // The hooks and overrides go back to their defaults after the cleaning up, so nothing of
        // this fixture reaches tests outside it.
        OsShellSetMessageBoxHook(nullptr);
        OsPatchSetSpawnProc(nullptr);
        InSetProgramPathForTest(nullptr);
        InSetMediaCenterForTest(-1);
        InstallSetFreeBytesProc(nullptr);
        InstallResetForTest();
    }
    // Installs the fixture's image to the given path. The tests compare the target or the ".tmp"
    // copy with that same image afterwards.
    bool Install(const std::u16string &path) {
        return InstallRun(image.data(), unsigned(image.size()), U(path), true);
    }

    std::u16string root, installer, target;
    // The explicit length keeps what follows the text: 16 characters, a zero byte and a one make
    // 18. Built from the literal alone, the string would end at the zero, and a write that stops
    // there would go unnoticed.
    std::string image = std::string("MZ program image\0\x01", 18);
};

// Follows one install through its whole life: registry values, links, the self-patch start, the
// stored settings and the uninstall. The territory marks the stages: -1 without an install, 0
// after it, 3 once set and -1 again at the end.
TEST_F(InstallWinTest, AllUsersInstallRegistersLinksAndUninstallRemovesThem) {
    EXPECT_EQ(InstallGetTerritory(), -1);
    ASSERT_TRUE(Install(target));

    EXPECT_EQ(ReadFile(target), image);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kKey, u"Path"), target);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kKey, u"Src"), installer);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstall, u"DisplayName"), u"Kestrune");
    // The path stands in quotes, so a folder name with a space still leaves -uninstall as a
    // separate argument.
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstall, u"UninstallString"), u"\"" + target + u"\" -uninstall");

    // The all-users menu folder holds the program's link and the two web
    // links; the per-user ones are left out once the all-users ones went in.
    std::u16string menu = ShellFolder(CSIDL_COMMON_PROGRAMS) + u"\\Kestrune\\";
    EXPECT_EQ(LinkTarget(menu + u"Kestrune.lnk"), target);
    EXPECT_NE(ReadFile(menu + u"Kestrune Web Site.url").find("URL=https://www.kestrune.example/"), std::string::npos);
    EXPECT_NE(ReadFile(menu + u"Kestrune Support Web Site.url").find("URL=https://support.kestrune.example/"),
              std::string::npos);
    EXPECT_EQ(LinkTarget(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\Kestrune.lnk"), target);
    // Checked as well as the all-users links, because a second set would show the player each
    // shortcut twice.
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_PROGRAMS) + u"\\Kestrune\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + u"\\Kestrune.lnk"));

    // The self-patch start: the image again as the ".tmp" copy, started with -image.
    ASSERT_EQ(s_launches.size(), 1u);
    std::u16string patch = root + u"\\games\\Kestrune\\Ks.tmp";
    // rfind with position 0 tries just the start of the string, so this is a starts-with test. The
    // quoted copy has to come first on the command line.
    EXPECT_EQ(s_launches[0].rfind(u"\"" + patch + u"\"", 0), 0u);
    EXPECT_NE(s_launches[0].find(u" -image"), std::u16string::npos);
    OsPatchReleaseLock();

    char16_t path[MAX_PATH];
    ASSERT_TRUE(InstallGetPath(MAX_PATH, path));
    EXPECT_EQ(std::u16string((path)), target);
    EXPECT_EQ(InstallGetTerritory(), 0);
    InstallSetTerritory(3);
    InstallSetChapter(2);
    EXPECT_EQ(InstallGetTerritory(), 3);
    // The chapter number becomes part of the value's name and "1" its content, so chapter 2 is
    // stored as "Chapter 2".
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kKey, u"Chapter 2"), u"1");

    // Game Explorer's task links, as an outside installer leaves them.
    std::u16string explorer = ShellFolder(CSIDL_COMMON_APPDATA) + u"\\Microsoft\\Windows\\GameExplorer";
    std::u16string tasks = explorer + u"\\{04030201-0605-0807-090A-0B0C0D0E0F10}";
    // This call makes the missing parent folders too. It returns a different code for a folder
    // that is already there, so the assertion also shows that nothing was left from an earlier
    // run.
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, OsWide((tasks + u"\\PlayTasks\\0").c_str()), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, OsWide((tasks + u"\\SupportTasks\\0").c_str()), nullptr), ERROR_SUCCESS);
    WriteFile(tasks + u"\\PlayTasks\\0\\Play.lnk", "link");
    WriteFile(tasks + u"\\SupportTasks\\0\\Kestrune Web Site.lnk", "link");

    std::u16string archive = root + u"\\games\\Kestrune\\Ks.dat";
    WriteFile(archive, "archive");
    // A file the install did not write. It has to survive the uninstall, and with it the folder it
    // lies in.
    WriteFile(root + u"\\games\\Kestrune\\Client.log", "log");
    InstallUninstall();
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(archive));
    EXPECT_FALSE(Exists(patch));
    EXPECT_TRUE(Exists(root + u"\\games\\Kestrune\\Client.log"));  // the player's
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstall));
    EXPECT_FALSE(Exists(menu + u"Kestrune.lnk"));
    EXPECT_FALSE(Exists(menu + u"Kestrune Web Site.url"));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(tasks));
    // Just the game's own folder below it goes; the shell's parent folder stays.
    EXPECT_TRUE(Exists(explorer));
    // Exactly one box in the whole test: the success message and no error before it.
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0], "Kestrune|Uninstall Successful");
    EXPECT_EQ(InstallGetTerritory(), -1);
}

TEST_F(InstallWinTest, UninstallRemovesOnlyTheFoldersTheInstallMade) {
    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    // Taken away by hand so that the program is what the uninstall meets in the folder.
    DeleteFileW(OsWide((root + u"\\games\\Kestrune\\Ks.tmp").c_str()));
    InstallUninstall();
    // The install made "games" and "games\Kestrune", so both levels go. SetUp made "dl", which
    // stays.
    EXPECT_FALSE(Exists(root + u"\\games"));
    EXPECT_TRUE(Exists(root + u"\\dl"));

    // A folder that was there before stays.
    CreateDirectoryW(OsWide((root + u"\\mine").c_str()), nullptr);
    ASSERT_TRUE(Install(root + u"\\mine\\Ks.exe"));
    OsPatchReleaseLock();
    DeleteFileW(OsWide((root + u"\\mine\\Ks.tmp").c_str()));
    InstallUninstall();
    EXPECT_FALSE(Exists(root + u"\\mine\\Ks.exe"));
    EXPECT_TRUE(Exists(root + u"\\mine"));
}

// The running program cannot delete itself: a batch in the temporary folder
// waits until it has ended, then deletes it, its folder and itself.
TEST_F(InstallWinTest, UninstallOfTheRunningProgramLeavesItToTheBatch) {
    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    DeleteFileW(OsWide((root + u"\\games\\Kestrune\\Ks.tmp").c_str()));
    // Makes the target pass for the running program, which is what sends the uninstall down the
    // batch path.
    InSetProgramPathForTest(U(target));
    // Sharing reads but not deletion makes DeleteFileW fail on the target for as long as the
    // handle is open, much as a running image does.
    HANDLE running = CreateFileW(OsWide(target.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    InstallUninstall();
    char16_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, OsWide(temp));
    std::u16string batch = std::u16string(temp) + u"_uninks$.bat";
    // The uninstall has returned by now and the program is still there; its removal is left to the
    // batch.
    EXPECT_TRUE(Exists(target));
    EXPECT_NE(ReadFile(batch).find("del \"" + OsShellToUtf8(target.c_str()) + "\""), std::string::npos);
    // Lets go of the file, as the end of the program would, so that the batch's next attempt to
    // delete can succeed.
    CloseHandle(running);
    // The batch runs at idle priority on its own clock: wait for its work.
    std::u16string folder = root + u"\\games\\Kestrune";
    // Up to 1200 waits of 50 ms make a limit of one minute, but the loop ends as soon as all three
    // are gone. The batch file is waited for too, because it removes itself after the rest.
    for (int i = 0; i < 1200 && (Exists(target) || Exists(folder) || Exists(batch)); ++i)
        Sleep(50);
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(batch));
}

// A machine hive the account may not write: everything goes to the user's
// hive and the all-users shortcuts are skipped.
TEST_F(InstallWinTest, DeniedMachineKeyInstallsForTheCurrentUser) {
    HKEY vendor = nullptr;
    // The key has to exist before its access list can be changed, and full access includes the
    // right to change that list.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, OsWide(u"Software\\Morvayne"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &vendor, nullptr),
              ERROR_SUCCESS);
    EXPLICIT_ACCESSW deny{};
    // These are the rights an install needs to store its values. An explicit denial is weighed
    // before inherited grants, so an administrator's account is refused as well.
    deny.grfAccessPermissions = KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
    deny.grfAccessMode = DENY_ACCESS;
    // Passes the denial on to keys below the vendor key, where the program's own key would be
    // made.
    deny.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.ptstrName = OsWide(const_cast<char16_t *>(u"Everyone"));
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &deny, nullptr, &acl), ERROR_SUCCESS);
    ASSERT_EQ(SetSecurityInfo(vendor, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr),
              ERROR_SUCCESS);
    // SetEntriesInAclW allocated the list and leaves it to the caller to free. The key has its own
    // copy by now.
    LocalFree(acl);
    RegCloseKey(vendor);

    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kKey, u"Path"), target);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kUninstall, u"UninstallString"), u"\"" + target + u"\" -uninstall");
    // The uninstall key lies outside the denied vendor key. Its absence here shows that the
    // install settles on one hive for everything instead of falling back key by key.
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstall, u"UninstallString"), u"<none>");
    EXPECT_EQ(LinkTarget(ShellFolder(CSIDL_PROGRAMS) + u"\\Kestrune\\Kestrune.lnk"), target);
    EXPECT_EQ(LinkTarget(ShellFolder(CSIDL_DESKTOPDIRECTORY) + u"\\Kestrune.lnk"), target);
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_COMMON_PROGRAMS) + u"\\Kestrune\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\Kestrune.lnk"));

    InstallUninstall();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_PROGRAMS) + u"\\Kestrune\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(target));
}

TEST_F(InstallWinTest, BusyTargetIsMovedAsideAndTheRunningProgramGetsATmpCopy) {
    // WriteFile makes no folders, so both levels are created here before the old program is put in
    // place.
    CreateDirectoryW(OsWide((root + u"\\games").c_str()), nullptr);
    CreateDirectoryW(OsWide((root + u"\\games\\Kestrune").c_str()), nullptr);
    WriteFile(target, "old program");
    // Open as a running program's image is: no write sharing, but it may be renamed.
    HANDLE busy = CreateFileW(OsWide(target.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Install(target));
    CloseHandle(busy);
    OsPatchReleaseLock();
    EXPECT_EQ(ReadFile(target), image);
    // The old program keeps its bytes under the new name, while the new image takes over the
    // original one.
    EXPECT_EQ(ReadFile(root + u"\\games\\Kestrune\\Ks.000"), "old program");

    // Installing over the running program writes "Ks.tmp" beside it instead.
    InSetProgramPathForTest(U(target));
    // Removes what the first install registered, so the second one does not start from an existing
    // entry.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, OsWide(u"Software\\Morvayne"));
    // Content that differs from the image, so an untouched target can be told from one that was
    // written again.
    WriteFile(target, "running");
    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    EXPECT_EQ(ReadFile(target), "running");
    EXPECT_EQ(ReadFile(root + u"\\games\\Kestrune\\Ks.tmp"), image);
}

TEST_F(InstallWinTest, FolderChecksReportWhyAndLeaveNothingBehind) {
    char16_t folder[MAX_PATH] = {};
    char16_t full[MAX_PATH];
    // An empty folder name is refused with code 3, and the same code then ends the message box's
    // text as " (3)".
    EXPECT_EQ(InstallPrepareFolder(MAX_PATH, folder, full), 3u);
    EXPECT_EQ(InstallCheckFolder(MAX_PATH, folder), 0);
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0].rfind("Invalid folder name|Invalid folder name ", 0), 0u);
    EXPECT_EQ(s_boxes[0].substr(s_boxes[0].size() - 4), " (3)");

    // A name the file system refuses: the system's error with its text.
    std::u16string bad = root + u"\\bad<name";
    OsShellCopy16(folder, MAX_PATH, U(bad));
    EXPECT_EQ(InstallCheckFolder(MAX_PATH, folder), 0);
    ASSERT_EQ(s_boxes.size(), 2u);
    EXPECT_EQ(s_boxes[1].rfind("Invalid folder name|Error: unable to create folder. ", 0), 0u) << s_boxes[1];
    // The last six characters are the system's error number in its brackets, so the check does not
    // depend on the system's own wording before it.
    EXPECT_EQ(s_boxes[1].substr(s_boxes[1].size() - 6), " (123)");

    // The limit itself is enough: one byte below 3600000000 is refused and exactly that number is
    // accepted.
    static const struct { uint64_t freeBytes; int usable; } kCases[] = {
        {3599999999ull, 0}, {3600000000ull, 1}};
    for (const auto &c : kCases) {
        s_freeBytes = c.freeBytes;
        std::u16string fresh = root + u"\\new\\deeper";
        OsShellCopy16(folder, MAX_PATH, U(fresh));
        EXPECT_EQ(InstallCheckFolder(MAX_PATH, folder), c.usable) << c.freeBytes;
        // The check has to create the folder to try it out. Both new levels are gone again
        // afterwards, whether or not the space was enough.
        EXPECT_FALSE(Exists(root + u"\\new"));
    }
    // Two boxes from the bad names and one from the case that was short of space; the accepted
    // case shows none.
    ASSERT_EQ(s_boxes.size(), 3u);
    // A megabyte counts as 1000000 bytes here and the division rounds down, so 3599999999 bytes
    // read as 3599 MB.
    EXPECT_NE(s_boxes[2].find("Required:  3600 MB\n    Available: 3599 MB"), std::string::npos);

    // A relative folder comes back absolute; the probe file is gone.
    SetCurrentDirectoryW(OsWide(root.c_str()));
    OsShellCopy16(folder, MAX_PATH, u"rel");
    EXPECT_EQ(InstallPrepareFolder(MAX_PATH, folder, full), 0u);
    EXPECT_EQ(std::u16string((folder)), root + u"\\rel");
    EXPECT_FALSE(Exists(root + u"\\rel\\_temp$.dat"));
    char16_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, OsWide(temp));
    // Windows keeps a process's current directory open, so TearDown could not remove the root
    // while it was still the current one.
    SetCurrentDirectoryW(OsWide(temp));
}

TEST_F(InstallWinTest, DefaultFolderIsTheInstallTheProgramOrProgramFiles) {
    char16_t folder[MAX_PATH];
    // The setup program runs from "dl" and nothing is registered, so neither gives a folder and
    // Program Files is the answer. Asking does not create it.
    InstallGetDefaultFolder(MAX_PATH, folder);
    EXPECT_EQ(std::u16string((folder)), ShellFolder(CSIDL_PROGRAM_FILES) + u"\\Kestrune");
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_PROGRAM_FILES) + u"\\Kestrune"));

    std::u16string own = root + u"\\dl\\Ks.exe";
    // Same folder as before, but now the running file is Ks.exe instead of KsSetup.exe. That is
    // enough for its folder to become the default.
    InSetProgramPathForTest(U(own));
    InstallGetDefaultFolder(MAX_PATH, folder);
    EXPECT_EQ(std::u16string((folder)), root + u"\\dl");

    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, OsWide(kKey), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    std::u16string registered = root + u"\\games\\Kestrune\\Ks.exe";
    // The size of a string value is in bytes and includes the terminator: 10 characters need (10 +
    // 1) * 2 = 22.
    RegSetValueExW(key, OsWide(u"Path"), 0, REG_SZ, reinterpret_cast<const BYTE *>(registered.c_str()),
                   DWORD((registered.size() + 1) * 2));
    RegCloseKey(key);
    // The registered install now wins over the folder of the running program, which is still "dl".
    InstallGetDefaultFolder(MAX_PATH, folder);
    EXPECT_EQ(std::u16string((folder)), root + u"\\games\\Kestrune");
}

TEST_F(InstallWinTest, FinishUndoesTheFittingActionsFromWhereTheRunStopped) {
    // A required write into a folder that does not exist stops the run after
    // the all-users file went in; the current-user file, skipped by the run,
    // is one a player already had and must survive the undo.
    std::u16string plain = root + u"\\plain.txt", machine = root + u"\\machine.txt", user = root + u"\\user.txt";
    WriteFile(user, "kept");
    ActionList list;
    InAddFile(&list, plain, "plain", 0);
    InAddFile(&list, machine, "machine", ACTION_ALL_USERS);
    InAddFile(&list, user, "user", ACTION_CURRENT_USER);
    InAddFile(&list, root + u"\\missing\\bad.txt", "bad", 0);
    InAddFile(&list, root + u"\\late.txt", "late", 0);
    int stoppedAt = -1;
    // The result names the kind of install that went in. Once the all-users action has succeeded,
    // the current-user one is passed over.
    EXPECT_EQ(InRunActions(&list, &stoppedAt), uint32_t(ACTION_ALL_USERS));
    // Positions count from zero and include skipped actions: plain 0, machine 1, user 2, bad 3.
    // The late file at 4 was not reached.
    EXPECT_EQ(stoppedAt, 3);
    EXPECT_EQ(ReadFile(plain), "plain");
    EXPECT_EQ(ReadFile(machine), "machine");
    EXPECT_EQ(ReadFile(user), "kept");
    EXPECT_FALSE(Exists(root + u"\\late.txt"));

    // Goes back from the stopping point and undoes the entries without a flag and those for all
    // users. The current-user entry does not fit, so the player's file is left alone.
    InstallFinish(&list, stoppedAt, ACTION_ALL_USERS);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(Exists(plain));
    EXPECT_FALSE(Exists(machine));
    EXPECT_EQ(ReadFile(user), "kept");

    // A finish from the middle leaves the newer actions' work alone.
    InAddFile(&list, plain, "plain", 0);
    InAddFile(&list, machine, "machine", 0);
    ASSERT_EQ(InRunActions(&list, &stoppedAt), 0u);
    // A run that reached the end reports -1, which no action's position can be.
    ASSERT_EQ(stoppedAt, -1);
    // Starts the undo at position 0, so the plain file goes and the machine file at position 1
    // stays.
    InstallFinish(&list, 0, 0);
    EXPECT_FALSE(Exists(plain));
    EXPECT_EQ(ReadFile(machine), "machine");
}

TEST_F(InstallWinTest, DwordValueActionWritesTheValueAndUndoRemovesTheKey) {
    const char16_t key[] = u"Software\\Morvayne\\Counts";
    ActionList list;
    InAddRegDword(&list, ACTION_CURRENT_USER, key, u"Count", 7);
    int stoppedAt = 0;
    // With no all-users action in the list, the current-user one is carried out and its flag comes
    // back.
    ASSERT_EQ(InRunActions(&list, &stoppedAt), uint32_t(ACTION_CURRENT_USER));
    DWORD value = 0, size = sizeof(value);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, OsWide(key), OsWide(u"Count"), RRF_RT_REG_DWORD, nullptr, &value,
                           &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    // The single action sits at position 0. Undoing it takes the whole key away, not just the
    // value.
    InstallFinish(&list, 0, ACTION_CURRENT_USER);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
}

TEST_F(InstallWinTest, MediaCenterDescriptionQuotesTheNames) {
    // The ampersand and the quotes have to be escaped inside an attribute, while the backslashes
    // of the path stay. The same escaped name also makes up the two picture names.
    EXPECT_EQ(InMediaCenterDescription(u"K&R \"Ks\"", u"C:\\Games\\K&R.lnk"),
              "<application Title=\"K&amp;R &quot;Ks&quot;\" ID=\"\" Run=\"C:\\Games\\K&amp;R.lnk\" "
              "BGColor=\"RGB(0,0,0)\" Name=\"K&amp;R &quot;Ks&quot;\" CompanyName=\"Morvayne\" "
              "StartImage=\"K&amp;R &quot;Ks&quot;.jpg\" ThumbnailImage=\"K&amp;R &quot;Ks&quot;.jpg\" "
              "SharedViewport=\"\" NowPlayingDirective=\"\">\r\n"
              "  <capabilitiesRequired directX=\"True\" audio=\"False\" video=\"False\" intensiveRendering=\"True\" "
              "console=\"False\"/>\r\n"
              "</application>\r\n");
}

// What an outside installer writes for Media Center comes from the same
// actions: the "-mce" shortcut, the description and the thumbnail, which
// the uninstall removes again; Media Center's own folder stays.
TEST_F(InstallWinTest, MediaCenterEntryCarriesTheThumbnailAndUninstallRemovesIt) {
    std::u16string mce = ShellFolder(CSIDL_COMMON_APPDATA) + u"\\Media Center Programs";
    ActionList list;
    InAddMediaCenter(&list, target, false);
    EXPECT_TRUE(list.empty()) << "no Media Center folder";
    InSetMediaCenterForTest(0);
    // The folder now exists while the override says there is no Media Center, so the empty list
    // below shows that the folder alone is not enough.
    ASSERT_TRUE(CreateDirectoryW(OsWide(mce.c_str()), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    InAddMediaCenter(&list, target, false);
    EXPECT_TRUE(list.empty()) << "not a Media Center machine";
    InSetMediaCenterForTest(1);

    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    InAddMediaCenter(&list, target, false);
    // Starts at 0, so the -1 expected below must come from a run that got to the end.
    int stoppedAt = 0;
    InRunActions(&list, &stoppedAt);
    EXPECT_EQ(stoppedAt, -1);
    // Forgets the actions without undoing them, so the files stay in place for the uninstall to
    // find.
    list.clear();
    std::u16string shortcut = root + u"\\games\\Kestrune\\Kestrune.lnk";
    unsigned bytes = 0;
    const auto *thumbnail = reinterpret_cast<const char *>(InstallGetThumbnail(&bytes));
    EXPECT_EQ(ReadFile(mce + u"\\Kestrune.jpg"), std::string(thumbnail, bytes));
    EXPECT_EQ(ReadFile(mce + u"\\Kestrune.mcl"), InMediaCenterDescription(u"Kestrune", shortcut));
    EXPECT_EQ(LinkTarget(shortcut), target);

    InstallUninstall();
    EXPECT_FALSE(Exists(mce + u"\\Kestrune.jpg"));
    EXPECT_FALSE(Exists(mce + u"\\Kestrune.mcl"));
    EXPECT_FALSE(Exists(shortcut));
    EXPECT_FALSE(Exists(target));
    EXPECT_TRUE(Exists(mce));
    // Removes the folder only if it is empty, so a Media Center folder with other programs'
    // entries is left as it was.
    RemoveDirectoryW(OsWide(mce.c_str()));
}

TEST_F(InstallWinTest, ShellExecuteStartsTheBatchInBothTextModes) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi);
        std::u16string batch = root + u"\\mark.bat", marker = root + u"\\marked.txt";
        // Without this the second pass would find the marker of the first and succeed even if its
        // batch did not run.
        DeleteFileW(OsWide(marker.c_str()));
        // The batch writes into its working folder, so the folder arrives too.
        WriteFile(batch, "@echo done> marked.txt\r\n");
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        // The first flag makes the shell hand back the process handle, which the caller has to
        // close. The second keeps an error from opening a dialog that would hold up the test.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE | SEE_MASK_NO_CONSOLE;
        info.lpVerb = OsWide(u"open");
        info.lpFile = OsWide(batch.c_str());
        info.lpDirectory = OsWide(root.c_str());
        info.nShow = SW_HIDE;
        ASSERT_TRUE(InShellExecuteInMode(&info, ansi));
        ASSERT_NE(info.hProcess, nullptr);
        // The marker is looked for after the batch has ended, with two minutes as the limit.
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 120000), WAIT_OBJECT_0);
        CloseHandle(info.hProcess);
        EXPECT_TRUE(Exists(marker));
    }
    // The running system is of the NT family: the wide call.
    SHELLEXECUTEINFOW missing{};
    missing.cbSize = sizeof(missing);
    missing.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE;
    missing.lpVerb = OsWide(u"open");
    std::u16string nothing = root + u"\\nothing.bat";
    missing.lpFile = OsWide(nothing.c_str());
    // The file was never made, so the call has to report failure rather than show a message.
    EXPECT_FALSE(InAnsiShellExecute(&missing));
}

TEST_F(InstallWinTest, AnAdministratorMayWriteTheInstall) {
    // wine's account is in the Administrators group.
    EXPECT_TRUE(InstallCheckAdmin());
    // The check shows no box when the account has the rights.
    EXPECT_TRUE(s_boxes.empty());
}

}  // namespace
