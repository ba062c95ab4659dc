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

namespace {

const wchar_t kKey[] = L"Software\\Morvayne\\Kestrune";
const wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune";

std::vector<std::string> s_boxes;
std::vector<std::wstring> s_launches;
uint64_t s_freeBytes;

void CaptureBox(const char *caption, const char *text, unsigned) {
    s_boxes.push_back(std::string(caption) + "|" + text);
}

bool CaptureSpawn(const char16_t *, const char16_t *commandLine) {
    s_launches.push_back(reinterpret_cast<const wchar_t *>(commandLine));
    return true;
}

uint64_t FakeFree(const char *) {
    return s_freeBytes;
}

const char16_t *U(const std::wstring &s) {
    return reinterpret_cast<const char16_t *>(s.c_str());
}

bool Exists(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::wstring &path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::wstring &path, const std::string &bytes) {
    std::ofstream(path.c_str(), std::ios::binary) << bytes;
}

std::wstring RegString(HKEY hive, const wchar_t *key, const wchar_t *value) {
    wchar_t buf[1024] = {};
    DWORD bytes = sizeof(buf);
    if (RegGetValueW(hive, key, value, RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
        return L"<none>";
    return buf;
}

bool KeyExists(HKEY hive, const wchar_t *key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(hive, key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

std::wstring ShellFolder(int csidl) {
    wchar_t buf[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
    return buf;
}

// The target a shell link points at, through the shell's own link object.
std::wstring LinkTarget(const std::wstring &lnk) {
    std::wstring out = L"<unreadable>";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link)))) {
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED(file->Load(lnk.c_str(), STGM_READ)) && SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)))
                out = path;
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return out;
}

void RemoveTree(const std::wstring &path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

class InstallWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallResetForTest();
        InstallInit(IN_TEST_STRINGS, IN_TEST_GUID);
        s_boxes.clear();
        s_launches.clear();
        s_freeBytes = 100000000000ull;
        OsShellSetMessageBoxHook(CaptureBox);
        OsPatchSetSpawnProc(CaptureSpawn);
        InstallSetFreeBytesProc(FakeFree);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // A folder of its own for each test, so that nothing one leaves
        // behind changes what the next one's install makes.
        static unsigned s_serial;
        root = InPathAbsolute(std::wstring(temp) + L"ksinst" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++s_serial));
        CreateDirectoryW(root.c_str(), nullptr);
        CreateDirectoryW((root + L"\\dl").c_str(), nullptr);
        installer = root + L"\\dl\\KsSetup.exe";
        WriteFile(installer, "setup");
        InSetProgramPathForTest(U(installer));
        target = root + L"\\games\\Kestrune\\Ks.exe";
    }
    void TearDown() override {
        OsPatchReleaseLock();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Morvayne");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Morvayne");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstall);
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstall);
        for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS})
            RemoveTree(ShellFolder(csidl) + L"\\Kestrune");
        for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY})
            DeleteFileW((ShellFolder(csidl) + L"\\Kestrune.lnk").c_str());
        RemoveTree(ShellFolder(CSIDL_COMMON_APPDATA) +
                   L"\\Microsoft\\Windows\\GameExplorer\\{04030201-0605-0807-090A-0B0C0D0E0F10}");
        RemoveTree(root);
        OsShellSetMessageBoxHook(nullptr);
        OsPatchSetSpawnProc(nullptr);
        InSetProgramPathForTest(nullptr);
        InstallSetFreeBytesProc(nullptr);
        InstallResetForTest();
    }
    bool Install(const std::wstring &path) {
        return InstallRun(image.data(), unsigned(image.size()), U(path), true);
    }

    std::wstring root, installer, target;
    std::string image = std::string("MZ program image\0\x01", 18);
};

TEST_F(InstallWinTest, AllUsersInstallRegistersLinksAndUninstallRemovesThem) {
    EXPECT_EQ(InstallGetTerritory(), -1);
    ASSERT_TRUE(Install(target));

    EXPECT_EQ(ReadFile(target), image);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kKey, L"Path"), target);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kKey, L"Src"), installer);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstall, L"DisplayName"), L"Kestrune");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstall, L"UninstallString"), L"\"" + target + L"\" -uninstall");

    // The all-users menu folder holds the program's link and the two web
    // links; the per-user ones are left out once the all-users ones went in.
    std::wstring menu = ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kestrune\\";
    EXPECT_EQ(LinkTarget(menu + L"Kestrune.lnk"), target);
    EXPECT_NE(ReadFile(menu + L"Kestrune Web Site.url").find("URL=https://www.kestrune.example/"), std::string::npos);
    EXPECT_NE(ReadFile(menu + L"Kestrune Support Web Site.url").find("URL=https://support.kestrune.example/"),
              std::string::npos);
    EXPECT_EQ(LinkTarget(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kestrune.lnk"), target);
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_PROGRAMS) + L"\\Kestrune\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Kestrune.lnk"));

    // The self-patch start: the image again as the ".tmp" copy, started with -image.
    ASSERT_EQ(s_launches.size(), 1u);
    std::wstring patch = root + L"\\games\\Kestrune\\Ks.tmp";
    EXPECT_EQ(s_launches[0].rfind(L"\"" + patch + L"\"", 0), 0u);
    EXPECT_NE(s_launches[0].find(L" -image"), std::wstring::npos);
    OsPatchReleaseLock();

    char16_t path[MAX_PATH];
    ASSERT_TRUE(InstallGetPath(MAX_PATH, path));
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t *>(path)), target);
    EXPECT_EQ(InstallGetTerritory(), 0);
    InstallSetTerritory(3);
    InstallSetChapter(2);
    EXPECT_EQ(InstallGetTerritory(), 3);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kKey, L"Chapter 2"), L"1");

    // Game Explorer's task links, as an outside installer leaves them.
    std::wstring explorer = ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Microsoft\\Windows\\GameExplorer";
    std::wstring tasks = explorer + L"\\{04030201-0605-0807-090A-0B0C0D0E0F10}";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (tasks + L"\\PlayTasks\\0").c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (tasks + L"\\SupportTasks\\0").c_str(), nullptr), ERROR_SUCCESS);
    WriteFile(tasks + L"\\PlayTasks\\0\\Play.lnk", "link");
    WriteFile(tasks + L"\\SupportTasks\\0\\Kestrune Web Site.lnk", "link");

    std::wstring archive = root + L"\\games\\Kestrune\\Ks.dat";
    WriteFile(archive, "archive");
    WriteFile(root + L"\\games\\Kestrune\\Client.log", "log");
    InstallUninstall();
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(archive));
    EXPECT_FALSE(Exists(patch));
    EXPECT_TRUE(Exists(root + L"\\games\\Kestrune\\Client.log"));  // the player's
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstall));
    EXPECT_FALSE(Exists(menu + L"Kestrune.lnk"));
    EXPECT_FALSE(Exists(menu + L"Kestrune Web Site.url"));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(tasks));
    EXPECT_TRUE(Exists(explorer));
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0], "Kestrune|Uninstall Successful");
    EXPECT_EQ(InstallGetTerritory(), -1);
}

TEST_F(InstallWinTest, UninstallRemovesOnlyTheFoldersTheInstallMade) {
    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    DeleteFileW((root + L"\\games\\Kestrune\\Ks.tmp").c_str());
    InstallUninstall();
    EXPECT_FALSE(Exists(root + L"\\games"));
    EXPECT_TRUE(Exists(root + L"\\dl"));

    // A folder that was there before stays.
    CreateDirectoryW((root + L"\\mine").c_str(), nullptr);
    ASSERT_TRUE(Install(root + L"\\mine\\Ks.exe"));
    OsPatchReleaseLock();
    DeleteFileW((root + L"\\mine\\Ks.tmp").c_str());
    InstallUninstall();
    EXPECT_FALSE(Exists(root + L"\\mine\\Ks.exe"));
    EXPECT_TRUE(Exists(root + L"\\mine"));
}

// The running program cannot delete itself: a batch in the temporary folder
// waits until it has ended, then deletes it, its folder and itself.
TEST_F(InstallWinTest, UninstallOfTheRunningProgramLeavesItToTheBatch) {
    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    DeleteFileW((root + L"\\games\\Kestrune\\Ks.tmp").c_str());
    InSetProgramPathForTest(U(target));
    HANDLE running = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    InstallUninstall();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring batch = std::wstring(temp) + L"_uninks$.bat";
    EXPECT_TRUE(Exists(target));
    EXPECT_NE(ReadFile(batch).find("del \"" + InUtf8(target) + "\""), std::string::npos);
    CloseHandle(running);
    // The batch runs at idle priority on its own clock: wait for its work.
    std::wstring folder = root + L"\\games\\Kestrune";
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
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Morvayne", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &vendor, nullptr),
              ERROR_SUCCESS);
    EXPLICIT_ACCESSW deny{};
    deny.grfAccessPermissions = KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.ptstrName = const_cast<wchar_t *>(L"Everyone");
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &deny, nullptr, &acl), ERROR_SUCCESS);
    ASSERT_EQ(SetSecurityInfo(vendor, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr),
              ERROR_SUCCESS);
    LocalFree(acl);
    RegCloseKey(vendor);

    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kKey, L"Path"), target);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kUninstall, L"UninstallString"), L"\"" + target + L"\" -uninstall");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstall, L"UninstallString"), L"<none>");
    EXPECT_EQ(LinkTarget(ShellFolder(CSIDL_PROGRAMS) + L"\\Kestrune\\Kestrune.lnk"), target);
    EXPECT_EQ(LinkTarget(ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Kestrune.lnk"), target);
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kestrune\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kestrune.lnk"));

    InstallUninstall();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_PROGRAMS) + L"\\Kestrune\\Kestrune.lnk"));
    EXPECT_FALSE(Exists(target));
}

TEST_F(InstallWinTest, BusyTargetIsMovedAsideAndTheRunningProgramGetsATmpCopy) {
    CreateDirectoryW((root + L"\\games").c_str(), nullptr);
    CreateDirectoryW((root + L"\\games\\Kestrune").c_str(), nullptr);
    WriteFile(target, "old program");
    // Open as a running program's image is: no write sharing, but it may be renamed.
    HANDLE busy = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Install(target));
    CloseHandle(busy);
    OsPatchReleaseLock();
    EXPECT_EQ(ReadFile(target), image);
    EXPECT_EQ(ReadFile(root + L"\\games\\Kestrune\\Ks.000"), "old program");

    // Installing over the running program writes "Ks.tmp" beside it instead.
    InSetProgramPathForTest(U(target));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Morvayne");
    WriteFile(target, "running");
    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    EXPECT_EQ(ReadFile(target), "running");
    EXPECT_EQ(ReadFile(root + L"\\games\\Kestrune\\Ks.tmp"), image);
}

TEST_F(InstallWinTest, FolderChecksReportWhyAndLeaveNothingBehind) {
    char16_t folder[MAX_PATH] = {};
    char16_t full[MAX_PATH];
    EXPECT_EQ(InstallPrepareFolder(MAX_PATH, folder, full), 3u);
    EXPECT_EQ(InstallCheckFolder(MAX_PATH, folder), 0);
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0].rfind("Invalid folder name|Invalid folder name ", 0), 0u);
    EXPECT_EQ(s_boxes[0].substr(s_boxes[0].size() - 4), " (3)");

    // A name the file system refuses: the system's error with its text.
    std::wstring bad = root + L"\\bad<name";
    OsShellCopy16(folder, MAX_PATH, U(bad));
    EXPECT_EQ(InstallCheckFolder(MAX_PATH, folder), 0);
    ASSERT_EQ(s_boxes.size(), 2u);
    EXPECT_EQ(s_boxes[1].rfind("Invalid folder name|Error: unable to create folder. ", 0), 0u) << s_boxes[1];
    EXPECT_EQ(s_boxes[1].substr(s_boxes[1].size() - 6), " (123)");

    static const struct { uint64_t freeBytes; int usable; } kCases[] = {
        {3599999999ull, 0}, {3600000000ull, 1}};
    for (const auto &c : kCases) {
        s_freeBytes = c.freeBytes;
        std::wstring fresh = root + L"\\new\\deeper";
        OsShellCopy16(folder, MAX_PATH, U(fresh));
        EXPECT_EQ(InstallCheckFolder(MAX_PATH, folder), c.usable) << c.freeBytes;
        EXPECT_FALSE(Exists(root + L"\\new"));
    }
    ASSERT_EQ(s_boxes.size(), 3u);
    EXPECT_NE(s_boxes[2].find("Required:  3600 MB\n    Available: 3599 MB"), std::string::npos);

    // A relative folder comes back absolute; the probe file is gone.
    SetCurrentDirectoryW(root.c_str());
    OsShellCopy16(folder, MAX_PATH, u"rel");
    EXPECT_EQ(InstallPrepareFolder(MAX_PATH, folder, full), 0u);
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t *>(folder)), root + L"\\rel");
    EXPECT_FALSE(Exists(root + L"\\rel\\_temp$.dat"));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    SetCurrentDirectoryW(temp);
}

TEST_F(InstallWinTest, DefaultFolderIsTheInstallTheProgramOrProgramFiles) {
    char16_t folder[MAX_PATH];
    InstallGetDefaultFolder(MAX_PATH, folder);
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t *>(folder)), ShellFolder(CSIDL_PROGRAM_FILES) + L"\\Kestrune");
    EXPECT_FALSE(Exists(ShellFolder(CSIDL_PROGRAM_FILES) + L"\\Kestrune"));

    std::wstring own = root + L"\\dl\\Ks.exe";
    InSetProgramPathForTest(U(own));
    InstallGetDefaultFolder(MAX_PATH, folder);
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t *>(folder)), root + L"\\dl");

    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    std::wstring registered = root + L"\\games\\Kestrune\\Ks.exe";
    RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE *>(registered.c_str()),
                   DWORD((registered.size() + 1) * 2));
    RegCloseKey(key);
    InstallGetDefaultFolder(MAX_PATH, folder);
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t *>(folder)), root + L"\\games\\Kestrune");
}

TEST_F(InstallWinTest, FinishUndoesTheFittingActionsFromWhereTheRunStopped) {
    // A required write into a folder that does not exist stops the run after
    // the all-users file went in; the current-user file, skipped by the run,
    // is one a player already had and must survive the undo.
    std::wstring plain = root + L"\\plain.txt", machine = root + L"\\machine.txt", user = root + L"\\user.txt";
    WriteFile(user, "kept");
    ActionList list;
    InAddFile(&list, plain, "plain", 0);
    InAddFile(&list, machine, "machine", ACTION_ALL_USERS);
    InAddFile(&list, user, "user", ACTION_CURRENT_USER);
    InAddFile(&list, root + L"\\missing\\bad.txt", "bad", 0);
    InAddFile(&list, root + L"\\late.txt", "late", 0);
    int stoppedAt = -1;
    EXPECT_EQ(InRunActions(&list, &stoppedAt), uint32_t(ACTION_ALL_USERS));
    EXPECT_EQ(stoppedAt, 3);
    EXPECT_EQ(ReadFile(plain), "plain");
    EXPECT_EQ(ReadFile(machine), "machine");
    EXPECT_EQ(ReadFile(user), "kept");
    EXPECT_FALSE(Exists(root + L"\\late.txt"));

    InstallFinish(&list, stoppedAt, ACTION_ALL_USERS);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(Exists(plain));
    EXPECT_FALSE(Exists(machine));
    EXPECT_EQ(ReadFile(user), "kept");

    // A finish from the middle leaves the newer actions' work alone.
    InAddFile(&list, plain, "plain", 0);
    InAddFile(&list, machine, "machine", 0);
    ASSERT_EQ(InRunActions(&list, &stoppedAt), 0u);
    ASSERT_EQ(stoppedAt, -1);
    InstallFinish(&list, 0, 0);
    EXPECT_FALSE(Exists(plain));
    EXPECT_EQ(ReadFile(machine), "machine");
}

TEST_F(InstallWinTest, MediaCenterDescriptionQuotesTheNames) {
    EXPECT_EQ(InMediaCenterDescription(L"K&R \"Ks\"", L"C:\\Games\\K&R.lnk"),
              "<application Title=\"K&amp;R &quot;Ks&quot;\" ID=\"\" Run=\"C:\\Games\\K&amp;R.lnk\" "
              "BGColor=\"RGB(0,0,0)\" Name=\"K&amp;R &quot;Ks&quot;\" CompanyName=\"Morvayne\" "
              "StartImage=\"K&amp;R &quot;Ks&quot;.jpg\" ThumbnailImage=\"K&amp;R &quot;Ks&quot;.jpg\" "
              "SharedViewport=\"\" NowPlayingDirective=\"\">\r\n"
              "  <capabilitiesRequired directX=\"True\" audio=\"False\" video=\"False\" intensiveRendering=\"True\" "
              "console=\"False\"/>\r\n"
              "</application>\r\n");
}

TEST_F(InstallWinTest, ShellExecuteStartsTheBatchInBothTextModes) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi);
        std::wstring batch = root + L"\\mark.bat", marker = root + L"\\marked.txt";
        DeleteFileW(marker.c_str());
        // The batch writes into its working folder, so the folder arrives too.
        WriteFile(batch, "@echo done> marked.txt\r\n");
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE | SEE_MASK_NO_CONSOLE;
        info.lpVerb = L"open";
        info.lpFile = batch.c_str();
        info.lpDirectory = root.c_str();
        info.nShow = SW_HIDE;
        ASSERT_TRUE(InShellExecuteInMode(&info, ansi));
        ASSERT_NE(info.hProcess, nullptr);
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 120000), WAIT_OBJECT_0);
        CloseHandle(info.hProcess);
        EXPECT_TRUE(Exists(marker));
    }
    // The running system is of the NT family: the wide call.
    SHELLEXECUTEINFOW missing{};
    missing.cbSize = sizeof(missing);
    missing.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE;
    missing.lpVerb = L"open";
    std::wstring nothing = root + L"\\nothing.bat";
    missing.lpFile = nothing.c_str();
    EXPECT_FALSE(InAnsiShellExecute(&missing));
}

TEST_F(InstallWinTest, AnAdministratorMayWriteTheInstall) {
    // wine's account is in the Administrators group.
    EXPECT_TRUE(InstallCheckAdmin());
    EXPECT_TRUE(s_boxes.empty());
}

}  // namespace
