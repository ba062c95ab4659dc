// The install on Windows: the program file, the install values and the
// uninstall entry in the registry, Start-menu and desktop shortcuts through
// the shell's link objects, Game Explorer's removal at uninstall, and the
// elevation check, as one list of reversible actions.
#include "base/os/install/ininstall.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstallcore.h"
#include "base/os/install/ininternal.h"
#include "base/os/install/inlink.h"
#include "base/os/ospatch.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const unsigned IN_PATH_CHARS = MAX_PATH * 4;

static const wchar_t *Wide(const char16_t *text) {
    return reinterpret_cast<const wchar_t *>(text);
}
static const char16_t *U16(const wchar_t *text) {
    return reinterpret_cast<const char16_t *>(text);
}

std::wstring InWide(const char *utf8) {
    std::u16string w = OsShellFromUtf8(utf8);
    return Wide(w.c_str());
}

std::string InUtf8(const std::wstring &text) {
    return OsShellToUtf8(U16(text.c_str()));
}

// ---- paths -------------------------------------------------------------------------

std::wstring InPathAbsolute(const std::wstring &path) {
    if (path.empty())
        return {};
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(buf)), buf, nullptr);
    if (!n || n >= std::size(buf))
        return {};
    std::wstring full = buf;
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

std::wstring InPathFolder(const std::wstring &path) {
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    // "C:\" keeps its separator.
    return slash == 2 && path[1] == L':' ? path.substr(0, 3) : path.substr(0, slash);
}

std::wstring InPathSetExtension(const std::wstring &path, const wchar_t *ext) {
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.rfind(L'.');
    bool has = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (has ? path.substr(0, dot) : path) + ext;
}

static std::wstring Join(const std::wstring &folder, const std::wstring &name) {
    if (!folder.empty() && folder.back() == L'\\')
        return folder + name;
    return folder + L"\\" + name;
}

static bool SamePath(const std::wstring &a, const std::wstring &b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

static bool IsFolder(const std::wstring &path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

static bool IsFile(const std::wstring &path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- install path ----------------------------------------------------------------------

std::u16string InPathAbsolute16(const char16_t *path) {
    return U16(InPathAbsolute(Wide(path)).c_str());
}

static int GetInstallPathWide(std::wstring *path) {
    std::u16string p;
    int where = InGetInstallPath16(&p);
    *path = Wide(p.c_str());
    return where;
}

static unsigned WindowsMajor() {
    return LOBYTE(LOWORD(GetVersion()));
}

bool InstallGetUserDataPath(char16_t *userDataPath, unsigned chars) {
    ASSERTMSG(userDataPath, "userDataPath");
    ASSERTMSG(chars, "chars");
    if (WindowsMajor() < 6) {
        std::wstring folder = InPathFolder(InProgramPath());
        OsShellCopy16(userDataPath, chars, U16(folder.c_str()));
        return !folder.empty();
    }
    char16_t docs[MAX_PATH];
    if (!InstallGetShellFolder(INSTALL_FOLDER_PERSONAL, MAX_PATH, docs)) {
        userDataPath[0] = 0;
        return false;
    }
    std::wstring path = Join(Wide(docs), Wide(InGameName()));
    OsShellCopy16(userDataPath, chars, U16(path.c_str()));
    return true;
}

bool InstallGetShellFolder(unsigned folderId, unsigned chars, char16_t *path) {
    path[0] = 0;
    wchar_t buf[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, int(folderId), nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK || !buf[0])
        return false;
    OsShellCopy16(path, chars, U16(buf));
    return true;
}

// ---- actions ------------------------------------------------------------------------------

namespace {

// Creates the folder with its parents and remembers which of them it made;
// Undo removes only those (when empty), never a folder that was there before,
// such as the player's own. An uninstall is given the folders the install
// recorded. The kind used for shortcut folders has no Undo; the kind used
// for the task folders of Game Explorer removes the folder and the parents
// that became empty up to its base.
class InstallFolderAction : public InstallAction {
public:
    InstallFolderAction(std::wstring path, uint32_t flags, bool undoable, std::vector<std::wstring> made = {},
                        std::wstring emptyUpTo = {})
        : InstallAction(flags), m_path(std::move(path)), m_undoable(undoable), m_made(std::move(made)),
          m_emptyUpTo(std::move(emptyUpTo)) {}
    bool Do() override {
        std::vector<std::wstring> missing;
        for (std::wstring cur = m_path; cur.size() > 3 && !IsFolder(cur); cur = InPathFolder(cur))
            missing.push_back(cur);
        if (OsShellMakeDirs(InUtf8(m_path))) {
            m_made = std::move(missing);  // deepest first
            return true;
        }
        m_path.clear();
        return false;
    }
    void Undo() override {
        if (!m_undoable || m_path.empty())
            return;
        if (!m_emptyUpTo.empty()) {
            for (std::wstring cur = m_path; cur.size() > m_emptyUpTo.size() && RemoveDirectoryW(cur.c_str());)
                cur = InPathFolder(cur);
            return;
        }
        for (const std::wstring &dir : m_made)
            if (SamePath(dir, m_path) ||
                (m_path.size() > dir.size() && SamePath(m_path.substr(0, dir.size() + 1), dir + L"\\")))
                RemoveDirectoryW(dir.c_str());
    }
    const std::vector<std::wstring> &Made() const { return m_made; }
private:
    std::wstring m_path;
    bool m_undoable;
    std::vector<std::wstring> m_made;
    std::wstring m_emptyUpTo;
};

// The running program cannot delete its own file: a batch file in the
// temporary folder waits for the program to end, deletes it and its folder,
// then itself.
void StartSelfDelete(const std::wstring &program) {
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (!n || n >= MAX_PATH)
        return;
    std::wstring tempFolder = temp;
    std::wstring batch = Join(tempFolder, L"_uninks$.bat");
    std::string prog = InUtf8(program), folder = InUtf8(InPathFolder(program)), self = InUtf8(batch);
    char text[4096];
    snprintf(text, sizeof(text), ":l\r\ndel \"%s\"\r\nif exist \"%s\" goto l\r\nrmdir \"%s\"\r\ndel \"%s\"\r\n",
             prog.c_str(), prog.c_str(), folder.c_str(), self.c_str());
    if (!InWriteTextFile(batch, text))
        return;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE | SEE_MASK_NO_CONSOLE;
    info.lpVerb = L"open";
    info.lpFile = batch.c_str();
    info.lpDirectory = tempFolder.c_str();
    info.nShow = SW_HIDE;
    if (InAnsiShellExecute(&info) && info.hProcess) {
        SetPriorityClass(info.hProcess, IDLE_PRIORITY_CLASS);
        CloseHandle(info.hProcess);
    }
}

class InstallProgramAction : public InstallAction {
public:
    InstallProgramAction(std::wstring path, const void *image, unsigned bytes)
        : InstallAction(0), m_path(std::move(path)), m_image(image), m_bytes(bytes) {}
    bool Do() override {
        if (!InWriteProgramFile(m_path, m_image, m_bytes)) {
            m_path.clear();
            return false;
        }
        return true;
    }
    void Undo() override {
        if (m_path.empty() || DeleteFileW(m_path.c_str()))
            return;
        if (SamePath(m_path, InProgramPath()))
            StartSelfDelete(m_path);
    }
private:
    std::wstring m_path;
    const void *m_image;
    unsigned m_bytes;
};

// A file the install writes whole (the Media Center description); Undo
// deletes it.
class InstallFileAction : public InstallAction {
public:
    InstallFileAction(std::wstring path, std::string bytes, uint32_t flags)
        : InstallAction(flags), m_path(std::move(path)), m_bytes(std::move(bytes)) {}
    bool Do() override {
        if (!InWriteTextFile(m_path, m_bytes)) {
            DeleteFileW(m_path.c_str());
            m_path.clear();
            return false;
        }
        return true;
    }
    void Undo() override {
        if (!m_path.empty())
            DeleteFileW(m_path.c_str());
    }
private:
    std::wstring m_path;
    std::string m_bytes;
};

class InstallShortcutAction : public InstallAction {
public:
    InstallShortcutAction(const std::wstring &folder, const std::wstring &name, std::wstring target,
                          std::wstring args, uint32_t flags)
        : InstallAction(flags), m_folder(folder), m_path(Join(folder, name + L".lnk")), m_target(std::move(target)),
          m_args(std::move(args)) {}
    bool Do() override {
        if (!InLinkSaveShortcut(m_path, m_target, m_args)) {
            m_path.clear();
            return false;
        }
        if (m_flags & ACTION_NOTIFY)
            SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, m_folder.c_str(), nullptr);
        return true;
    }
    void Undo() override {
        if (!m_path.empty())
            DeleteFileW(m_path.c_str());
    }
private:
    std::wstring m_folder, m_path, m_target, m_args;
};

class InstallUrlAction : public InstallAction {
public:
    InstallUrlAction(const std::wstring &folder, const std::wstring &name, std::string url, uint32_t flags)
        : InstallAction(flags), m_path(Join(folder, name + L".url")), m_url(std::move(url)) {}
    bool Do() override {
        if (!InLinkSaveUrl(m_path, m_url)) {
            m_path.clear();
            return false;
        }
        return true;
    }
    void Undo() override {
        if (!m_path.empty())
            DeleteFileW(m_path.c_str());
    }
private:
    std::wstring m_path;
    std::string m_url;
};

// Nothing to do on install; its Undo deletes the one file of that exact name.
class InstallDeleteFilesAction : public InstallAction {
public:
    explicit InstallDeleteFilesAction(std::wstring path, uint32_t flags = 0)
        : InstallAction(flags), m_path(std::move(path)) {}
    bool Do() override { return true; }
    void Undo() override {
        if (IsFile(m_path))
            DeleteFileW(m_path.c_str());
    }
private:
    std::wstring m_path;
};

class InstallGameExplorerAction : public InstallAction {
public:
    InstallGameExplorerAction(const uint8_t guid[16], uint32_t flags) : InstallAction(flags) {
        memcpy(m_guid, guid, 16);
    }
    bool Do() override { return true; }
    void Undo() override { InLinkRemoveGame(m_guid); }
private:
    uint8_t m_guid[16];
};

}  // namespace

static std::wstring GuidText(const uint8_t bytes[16]) {
    GUID guid;
    memcpy(&guid, bytes, sizeof(guid));
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Game Explorer's entries of the game: its removal, and the play and
// support task shortcuts below each application-data folder. The legacy
// registration keys are for Windows before Vista. On Media Center machines
// (SM_MEDIACENTER) also the Media Center entry: its folder, the "-mce"
// shortcut and the description and thumbnail files. These lists are only
// undone (uninstall), so the files are named for removal only.
static void InstallAddGameExplorer(ActionList *list, const std::wstring &target, bool legacy) {
    std::wstring guid = GuidText(InInstanceGuid());
    static const struct { unsigned folder; uint32_t flags; } kFolders[] = {
        {INSTALL_FOLDER_COMMON_APPDATA | INSTALL_FOLDER_CREATE, 13},
        {INSTALL_FOLDER_LOCAL_APPDATA | INSTALL_FOLDER_CREATE, 14},
    };
    for (const auto &f : kFolders) {
        char16_t folder[MAX_PATH];
        if (!InstallGetShellFolder(f.folder, MAX_PATH, folder))
            continue;
        std::wstring root = Join(Wide(folder), L"Microsoft\\Windows\\GameExplorer");
        std::wstring base = Join(root, guid);
        if (!legacy)
            list->push_back(std::make_unique<InstallGameExplorerAction>(InInstanceGuid(), f.flags));
        static const struct { const wchar_t *sub; int name; int url; } kTasks[] = {
            {L"PlayTasks\\0", -1, -1}, {L"SupportTasks\\0", 9, 11}, {L"SupportTasks\\1", 10, 12}};
        for (const auto &t : kTasks) {
            std::wstring taskFolder = Join(base, t.sub);
            list->push_back(std::make_unique<InstallFolderAction>(taskFolder, f.flags, true,
                                                                  std::vector<std::wstring>(), root));
            if (t.name < 0)
                list->push_back(std::make_unique<InstallShortcutAction>(taskFolder, L"Play", target, L"", f.flags));
            else
                list->push_back(std::make_unique<InstallShortcutAction>(taskFolder, InWide(InStrGet(unsigned(t.name))),
                                                                        InWide(InStrGet(unsigned(t.url))), L"",
                                                                        f.flags));
        }
    }
    if (GetSystemMetrics(SM_MEDIACENTER)) {
        char16_t base[MAX_PATH];
        std::wstring mce;
        if (legacy && InstallGetShellFolder(0x8016, MAX_PATH, base))
            mce = Join(Wide(base), L"Programs\\Accessories\\Media Center\\Media Center Programs");
        else if (!legacy && InstallGetShellFolder(0x8023, MAX_PATH, base))
            mce = Join(Wide(base), L"Media Center Programs");
        if (!mce.empty() && IsFolder(mce)) {
            std::wstring game = Wide(InGameName());
            list->push_back(std::make_unique<InstallFolderAction>(mce, 5, false));
            list->push_back(
                std::make_unique<InstallShortcutAction>(InPathFolder(target), game, target, L"-mce", 5));
            std::wstring shortcut = Join(InPathFolder(target), game + L".lnk");
            InAddFile(list, Join(mce, game + L".mcl"), InMediaCenterDescription(game, shortcut), 5);
            list->push_back(std::make_unique<InstallDeleteFilesAction>(Join(mce, game + L".jpg"), 5));
        }
    }
    if (legacy) {
        std::u16string folder16 = U16(InPathFolder(target).c_str());
        std::u16string target16 = U16(target.c_str());
        static const struct { const char16_t *key; uint32_t flags; } kKeys[] = {
            {u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade", 1},
            {u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade",
             2}};
        for (const auto &k : kKeys) {
            std::u16string key = std::u16string(k.key) + u"\\" + U16(guid.c_str());
            InAddRegString(list, k.flags, key, u"GDFBinaryPath", target16);
            InAddRegString(list, k.flags, key, u"GameInstallPath", folder16);
        }
    }
}

// What an uninstall may remove: the folders the install made, and whether
// the registered program lies in the install's own folder.
struct InstallRecord {
    std::vector<std::wstring> made;
    bool filesInside = false;
};

static void InstallBuildActions(ActionList *list, const std::wstring &target, const std::wstring &file,
                                const void *image, unsigned bytes, const InstallRecord *record = nullptr) {
    std::u16string target16 = U16(target.c_str());
    std::wstring game = Wide(InGameName());
    const bool removeFiles = !record || record->filesInside;

    list->push_back(std::make_unique<InstallFolderAction>(InPathFolder(target), 0, true,
                                                          record ? record->made : std::vector<std::wstring>()));
    list->push_back(std::make_unique<InstallProgramAction>(removeFiles ? file : std::wstring(), image, bytes));
    InAddRegString(list, ACTION_ALL_USERS, u"Software\\Morvayne\\", u"", u"");
    InAddRegString(list, ACTION_CURRENT_USER, u"Software\\Morvayne\\", u"", u"");
    InAddRegString(list, ACTION_ALL_USERS, InRegistryFolder(), u"Path", target16);
    InAddRegString(list, ACTION_CURRENT_USER, InRegistryFolder(), u"Path", target16);
    std::u16string src = U16(InProgramPath().c_str());
    InAddRegString(list, ACTION_ALL_USERS, InRegistryFolder(), u"Src", src);
    InAddRegString(list, ACTION_CURRENT_USER, InRegistryFolder(), u"Src", src);
    if (!bytes)
        InstallAddGameExplorer(list, target, WindowsMajor() < 6);

    static const struct { unsigned folder; uint32_t flags; unsigned options; } kShortcuts[] = {
        {INSTALL_FOLDER_COMMON_PROGRAMS | INSTALL_FOLDER_CREATE, 5, 3},
        {INSTALL_FOLDER_PROGRAMS | INSTALL_FOLDER_CREATE, 6, 3},
        {INSTALL_FOLDER_COMMON_DESKTOP | INSTALL_FOLDER_CREATE, 13, 0},
        {INSTALL_FOLDER_DESKTOP | INSTALL_FOLDER_CREATE, 14, 0},
    };
    for (const auto &s : kShortcuts) {
        char16_t folder16[MAX_PATH];
        if (!InstallGetShellFolder(s.folder, MAX_PATH, folder16))
            continue;
        std::wstring folder = Wide(folder16);
        if (s.options & 2)
            folder = Join(folder, game);
        list->push_back(std::make_unique<InstallFolderAction>(folder, s.flags, false));
        list->push_back(std::make_unique<InstallShortcutAction>(folder, game, target, L"", s.flags));
        if (s.options & 1) {
            list->push_back(std::make_unique<InstallUrlAction>(folder, InWide(InStrGet(9)), InStrGet(11), s.flags));
            list->push_back(std::make_unique<InstallUrlAction>(folder, InWide(InStrGet(10)), InStrGet(12), s.flags));
        }
    }

    std::u16string uninstallKey = InUninstallKey();
    std::wstring uninstallCmd = L"\"" + target + L"\" -uninstall";
    for (uint32_t flags : {ACTION_ALL_USERS, ACTION_CURRENT_USER}) {
        InAddRegString(list, flags, uninstallKey, u"", u"");
        InAddRegString(list, flags, uninstallKey, u"DisplayName", InGameName());
        InAddRegString(list, flags, uninstallKey, u"UninstallString", U16(uninstallCmd.c_str()));
    }

    // Uninstall only: the archive and the patch file beside the program. Other
    // files of the folder (logs, screenshots) are the player's and stay.
    if (!bytes && !image && removeFiles) {
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, L".dat")));
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, L".tmp")));
    }
}

void InAddFile(ActionList *list, const std::wstring &path, std::string bytes, uint32_t flags) {
    list->push_back(std::make_unique<InstallFileAction>(path, std::move(bytes), flags));
}

static std::string XmlAttr(const std::wstring &text) {
    std::string out;
    for (char c : InUtf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string InMediaCenterDescription(const std::wstring &game, const std::wstring &shortcut) {
    std::string name = XmlAttr(game);
    return "<application Title=\"" + name + "\" ID=\"\" Run=\"" + XmlAttr(shortcut) +
           "\" BGColor=\"RGB(0,0,0)\" Name=\"" + name + "\" CompanyName=\"Morvayne\" StartImage=\"" + name +
           ".jpg\" ThumbnailImage=\"" + name + ".jpg\" SharedViewport=\"\" NowPlayingDirective=\"\">\r\n"
           "  <capabilitiesRequired directX=\"True\" audio=\"False\" video=\"False\" intensiveRendering=\"True\" "
           "console=\"False\"/>\r\n"
           "</application>\r\n";
}

// The 9x family has no wide shell calls.
static bool AnsiMode() {
    return (GetVersion() & 0x80000000u) != 0;
}

static std::string Narrow(const wchar_t *text) {
    if (!text)
        return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

bool InShellExecuteInMode(SHELLEXECUTEINFOW *cmd, bool ansi) {
    ASSERTMSG(cmd, "cmd");
    ASSERTMSG(cmd->lpVerb, "cmd->lpVerb");
    ASSERTMSG(cmd->fMask & SEE_MASK_UNICODE, "cmd->fMask & SEE_MASK_UNICODE");
    if (!ansi)
        return ShellExecuteExW(cmd) != FALSE;
    std::string verb = Narrow(cmd->lpVerb), file = Narrow(cmd->lpFile), dir = Narrow(cmd->lpDirectory);
    std::string params = Narrow(cmd->lpParameters);
    SHELLEXECUTEINFOA a{};
    a.cbSize = sizeof(a);
    a.fMask = cmd->fMask & ~ULONG(SEE_MASK_UNICODE);
    a.hwnd = cmd->hwnd;
    a.lpVerb = verb.c_str();
    a.lpFile = cmd->lpFile ? file.c_str() : nullptr;
    a.lpParameters = cmd->lpParameters ? params.c_str() : nullptr;
    a.lpDirectory = cmd->lpDirectory ? dir.c_str() : nullptr;
    a.nShow = cmd->nShow;
    BOOL ok = ShellExecuteExA(&a);
    cmd->hInstApp = a.hInstApp;
    cmd->hProcess = a.hProcess;
    return ok != FALSE;
}

bool InAnsiShellExecute(SHELLEXECUTEINFOW *cmd) {
    return InShellExecuteInMode(cmd, AnsiMode());
}

static void InstallWriteRecord(uint32_t variant, const std::wstring &folder, const std::vector<std::wstring> &made) {
    std::vector<std::u16string> made16;
    for (const std::wstring &dir : made)
        made16.push_back(U16(dir.c_str()));
    InWriteRecord(variant, U16(folder.c_str()), made16);
}

static InstallRecord InstallReadRecord(int where, const std::wstring &path) {
    InstallRecord record;
    std::u16string folder16;
    std::vector<std::u16string> made16;
    if (!InReadRecord(where, &folder16, &made16))
        return record;
    std::wstring folder = folder16.empty() ? std::wstring() : InPathAbsolute(Wide(folder16.c_str()));
    DWORD attr = GetFileAttributesW(path.c_str());
    record.filesInside = folder.size() > 3 && SamePath(InPathFolder(path), folder) &&
                         (attr == INVALID_FILE_ATTRIBUTES ||
                          !(attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)));
    for (const std::u16string &dir : made16)
        record.made.push_back(InPathAbsolute(Wide(dir.c_str())));
    return record;
}

bool InstallRun(const void *image, unsigned bytes, const char16_t *targetPath, bool start) {
    ASSERT(InRegistryFolder()[0]);
    std::wstring target = InPathAbsolute(Wide(targetPath));
    if (target.empty())
        return false;
    std::wstring file = SamePath(target, InProgramPath()) ? InPathSetExtension(target, L".tmp") : target;

    ActionList list;
    InstallBuildActions(&list, target, file, image, bytes);
    int stoppedAt = -1;
    uint32_t variant = InRunActions(&list, &stoppedAt);
    if (stoppedAt < 0)
        InstallWriteRecord(variant, InPathFolder(target),
                           static_cast<InstallFolderAction *>(list[0].get())->Made());
    InstallFinish(&list, stoppedAt, variant);
    if (stoppedAt >= 0)
        return false;
    return OsPatchRun(image, bytes, U16(file.c_str()), start);
}

void InstallUninstall() {
    ASSERT(InRegistryFolder()[0]);
    std::wstring path;
    int where = GetInstallPathWide(&path);
    if (!where)
        return;
    InstallRecord record = InstallReadRecord(where, path);
    if (!record.filesInside)
        LogMsgA(2, "Install: '%s' is not in the install's folder; its files are left", InUtf8(path).c_str());
    ActionList list;
    InstallBuildActions(&list, path, path, nullptr, 0, &record);
    InstallFinish(&list, int(list.size()) - 1, uint32_t(where));
    OsRegDeleteKey(OsRegMachine(), InRegistryFolder());
    OsRegDeleteKey(OsRegUser(), InRegistryFolder());
    OsShellMessageBox(InStrGet(0), InStrGet(14), OS_MB_OK);
}

bool InstallCheckAdmin() {
    if (WindowsMajor() <= 5)
        return true;
    HMODULE advapi = LoadLibraryA("Advapi32.dll");
    if (!advapi)
        advapi = LoadLibraryA("Advapi.dll");
    if (!advapi)
        return true;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    BOOL member = FALSE;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins)) {
        LogMsgA(2, "AllocateAndInitializeSid failed: %#x", unsigned(GetLastError()));
    } else {
        if (!CheckTokenMembership(nullptr, admins, &member)) {
            LogMsgA(2, "Failed to check if member of the Administrators group: %#x", unsigned(GetLastError()));
            member = FALSE;
        }
        FreeSid(admins);
    }
    FreeLibrary(advapi);
    if (member)
        return true;

    uint32_t lua = 0;
    HOsRegKey key = OsRegOpenKey(OsRegMachine(), u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                 OS_REG_READ);
    if (!key)
        LogMsgA(0, "Failed to open registry key (%u): %s", unsigned(GetLastError()), "Policies\\System");
    else if (!OsRegGetDword(key, u"EnableLUA", &lua))
        LogMsgA(0, "Failed to read registry value(%u): %s", unsigned(GetLastError()), "EnableLUA");
    OsRegCloseKey(key);
    DWORD version = GetVersion();
    bool newer = LOBYTE(LOWORD(version)) > 5 && HIBYTE(LOWORD(version)) > 1;
    if (lua || newer) {
        std::wstring program = InProgramPath();
        size_t dot = program.rfind(L'.');
        if (dot != std::wstring::npos && SamePath(program.substr(dot), L".exe")) {
            InRequestRelaunch();
            return false;
        }
    }
    OsShellMessageBox(InStrGet(0), InStrGet(5), OS_MB_ICONERROR);
    return false;
}

void InstallRelaunchElevated() {
    if (!InRelaunchRequested())
        return;
    const wchar_t *args = GetCommandLineW();
    if (*args == L'"') {
        for (++args; *args && *args != L'"'; ++args) {
        }
        if (*args)
            ++args;
    } else {
        while (*args && *args != L' ')
            ++args;
    }
    while (*args == L' ')
        ++args;
    std::wstring program = InProgramPath();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = args;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        LogMsgA(2, "Install: elevated restart failed (%u)", unsigned(GetLastError()));
}

// ---- files ----------------------------------------------------------------------------

static std::wstring s_programPathOverride;

void InSetProgramPathForTest(const char16_t *path) {
    s_programPathOverride = path ? Wide(path) : L"";
}

std::wstring InProgramPath() {
    if (!s_programPathOverride.empty())
        return s_programPathOverride;
    return InWide(OsShellProgramPath().c_str());
}

static HANDLE OpenExclusive(const std::wstring &path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A file in use (a running program, or one open without write sharing) is
// moved aside to the first free numbered name and written anew.
bool InWriteProgramFile(const std::wstring &path, const void *image, unsigned bytes) {
    HANDLE h = OpenExclusive(path);
    if (h == INVALID_HANDLE_VALUE) {
        for (unsigned n = 0; n < 100; ++n) {
            wchar_t ext[8];
            swprintf(ext, 8, L".%03u", n);
            std::wstring aside = InPathSetExtension(path, ext);
            DeleteFileW(aside.c_str());
            if (MoveFileW(path.c_str(), aside.c_str()))
                break;
        }
        h = OpenExclusive(path);
        if (h == INVALID_HANDLE_VALUE)
            return false;
    }
    bool ok = true;
    const auto *p = static_cast<const uint8_t *>(image);
    for (unsigned left = bytes; ok && left;) {
        DWORD written = 0;
        ok = WriteFile(h, p, left, &written, nullptr) && written;
        p += written;
        left -= written;
    }
    ok = ok && SetEndOfFile(h) && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    return ok;
}

bool InWriteTextFile(const std::wstring &path, const std::string &bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    return CloseHandle(h) && ok;
}
