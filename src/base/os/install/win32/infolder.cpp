#include "base/os/install/infolder.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/infoldercore.h"
#include "base/os/install/ininstall.h"
#include "base/os/install/ininternal.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"

#include <windows.h>

#include <cstdio>
#include <string>

static const unsigned kErrorEmptyFolder = 3;

static unsigned RequiredMb() {
    return (GetVersion() & 0x80000000u) ? 2000 : 3600;
}

uint64_t InFolderDefaultFreeBytes(const char *folder) {
    ULARGE_INTEGER avail{};
    if (!GetDiskFreeSpaceExW(InWide(folder).c_str(), &avail, nullptr, nullptr))
        return 0;
    return avail.QuadPart;
}

static const wchar_t *Wide(const char16_t *text) {
    return reinterpret_cast<const wchar_t *>(text);
}

static bool IsDir(const std::wstring &path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The deepest folder of path that already exists.
static std::wstring ExistingAncestor(const std::wstring &path) {
    std::wstring cur = path;
    while (!cur.empty() && !IsDir(cur)) {
        std::wstring up = InPathFolder(cur);
        cur = up == cur ? std::wstring() : up;
    }
    return cur;
}

// Removes the folders of path below `keep` that are empty, deepest first.
static void RemoveCreated(const std::wstring &path, const std::wstring &keep) {
    for (std::wstring cur = path; cur.size() > keep.size() && RemoveDirectoryW(cur.c_str());)
        cur = InPathFolder(cur);
}

static unsigned Prepare(unsigned chars, char16_t *folder, std::wstring *full, std::wstring *existed) {
    full->clear();
    if (!folder[0])
        return kErrorEmptyFolder;
    std::wstring abs = InPathAbsolute(Wide(folder));
    if (abs.empty())
        return unsigned(GetLastError());
    *existed = ExistingAncestor(abs);
    *full = abs;
    // Each missing folder from the root down; the drive itself is never made.
    for (size_t pos = 3; pos <= abs.size(); ++pos) {
        if (pos < abs.size() && abs[pos] != L'\\')
            continue;
        std::wstring cur = abs.substr(0, pos);
        if (!IsDir(cur) && !CreateDirectoryW(cur.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return unsigned(GetLastError());
    }
    std::wstring probe = abs + L"\\_temp$.dat";
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return unsigned(GetLastError());
    CloseHandle(h);
    OsShellCopy16(folder, chars, reinterpret_cast<const char16_t *>(abs.c_str()));
    return 0;
}

unsigned InstallPrepareFolder(unsigned chars, char16_t *folder, char16_t *full) {
    std::wstring fullPath, existed;
    unsigned err = Prepare(chars, folder, &fullPath, &existed);
    OsShellCopy16(full, chars, err ? u"" : reinterpret_cast<const char16_t *>(fullPath.c_str()));
    return err;
}

int InstallTryFolder(unsigned chars, char16_t *folder) {
    if (!folder[0])
        return 0;
    std::wstring withGame = std::wstring(Wide(folder)) + L"\\" + Wide(IInStrGetLocalizedGameName());
    OsShellCopy16(folder, chars, reinterpret_cast<const char16_t *>(withGame.c_str()));
    std::wstring full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    if (!full.empty())
        RemoveCreated(full, existed);
    return err == 0;
}

// The system's own text for an error, without its line end.
static std::string ErrorText(unsigned err) {
    wchar_t text[256] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0, text, 256,
                             nullptr);
    while (n && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' '))
        text[--n] = 0;
    return InUtf8(text);
}

// Only the folders the check itself created are removed again: a folder the
// player made beforehand stays, even when empty.
int InstallCheckFolder(unsigned chars, char16_t *folder) {
    std::wstring full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    std::string message = InFolderCheckMessage(err, ErrorText, InUtf8(full), RequiredMb());
    if (!full.empty())
        RemoveCreated(full, existed);
    return InFolderCheckShow(message);
}

void InstallGetDefaultFolder(unsigned chars, char16_t *directory) {
    ASSERTMSG(chars, "chars");
    ASSERTMSG(directory, "directory");
    ASSERT(*IInStrGetLocalizedGameName());
    char16_t path[MAX_PATH * 4];
    if (InstallGetPath(MAX_PATH * 4, path)) {
        std::wstring folder = InPathFolder(Wide(path));
        OsShellCopy16(directory, chars, reinterpret_cast<const char16_t *>(folder.c_str()));
        return;
    }
    std::wstring own = InProgramPath();
    std::wstring name = own.substr(own.find_last_of(L"\\/") + 1);
    if (name != L"KsSetup.exe" && name != L"KsSetupFull.exe") {
        std::wstring folder = InPathFolder(own);
        OsShellCopy16(directory, chars, reinterpret_cast<const char16_t *>(folder.c_str()));
        return;
    }
    if (InFolderFindDefault(chars, directory))
        return;
    std::wstring fallback = L"C:\\" + std::wstring(Wide(IInStrGetLocalizedGameName()));
    OsShellCopy16(directory, chars, reinterpret_cast<const char16_t *>(fallback.c_str()));
}

void InStrSetDialogTexts(HWND dialog, unsigned count, const int *controlIds, const unsigned *stringIndexes) {
    for (unsigned i = 0; i < count; ++i) {
        HWND control = controlIds[i] ? GetDlgItem(dialog, controlIds[i]) : dialog;
        SetWindowTextW(control, InWide(InStrGet(stringIndexes[i])).c_str());
    }
}
