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
#include "base/os/win32/oswide.h"

// Comes to 1040 characters, because MAX_PATH is 260; InPathAbsolute spells out the same size for
// its own buffer.
const unsigned IN_PATH_CHARS = MAX_PATH * 4;

// ---- paths -------------------------------------------------------------------------

std::u16string InPathAbsolute(const std::u16string &path) {
    // An empty result is the failure signal here, for an empty path as well as for one that
    // Windows cannot resolve or that does not fit. InstallRun tests for it before it touches
    // anything.
    if (path.empty())
        return {};
    char16_t buf[MAX_PATH * 4];
    // With too small a buffer GetFullPathNameW returns the size it needs instead of failing, so a
    // result at or above the buffer size must be refused too; the buffer then holds no usable
    // path.
    DWORD n = GetFullPathNameW(OsWide(path.c_str()), DWORD(std::size(buf)), OsWide(buf), nullptr);
    if (!n || n >= std::size(buf))
        return {};
    std::u16string full = buf;
    // Trailing separators go, so that SamePath can compare folders as plain text. The limit of 3
    // keeps the one in "C:\", since "C:" alone would mean the current folder of that drive.
    while (full.size() > 3 && full.back() == u'\\')
        full.pop_back();
    return full;
}

// "C:\Games\x.exe" gives "C:\Games", "C:\x.exe" gives "C:\", and a name without a separator gives
// an empty string. The folder of "C:\" is "C:\" again, so a loop that climbs with this function
// needs its own stop at the root.
std::u16string InPathFolder(const std::u16string &path) {
    size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos)
        return {};
    // "C:\" keeps its separator.
    return slash == 2 && path[1] == u':' ? path.substr(0, 3) : path.substr(0, slash);
}

// The extension is passed with its dot. A dot counts only after the last separator: "C:\v1.2\game"
// with ".tmp" becomes "C:\v1.2\game.tmp", not "C:\v1.tmp". A name without an extension gets the
// new one appended.
std::u16string InPathSetExtension(const std::u16string &path, const char16_t *ext) {
    size_t slash = path.find_last_of(u"\\/");
    size_t dot = path.rfind(u'.');
    bool has = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    return (has ? path.substr(0, dot) : path) + ext;
}

static std::u16string Join(const std::u16string &folder, const std::u16string &name) {
    // A drive root already ends in a separator, as does the folder GetTempPathW returns, and must
    // not get a second one.
    if (!folder.empty() && folder.back() == u'\\')
        return folder + name;
    return folder + u"\\" + name;
}

// Compares the text without regard to case and independently of the user's language. It resolves
// nothing: a relative path, a forward slash or a trailing separator makes two names of one file
// differ, so callers pass paths already brought to one form.
static bool SamePath(const std::u16string &a, const std::u16string &b) {
    return CompareStringOrdinal(OsWide(a.c_str()), int(a.size()), OsWide(b.c_str()), int(b.size()), TRUE) == CSTR_EQUAL;
}

// A junction or a symbolic link to a folder does not count as a folder here, and neither does a
// path whose attributes cannot be read.
static bool IsFolder(const std::u16string &path) {
    DWORD attr = GetFileAttributesW(OsWide(path.c_str()));
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

static bool IsFile(const std::u16string &path) {
    DWORD attr = GetFileAttributesW(OsWide(path.c_str()));
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- install path ----------------------------------------------------------------------

std::u16string InPathAbsolute16(const char16_t *path) {
    return InPathAbsolute(path).c_str();
}

// Returns where the install path was found, or 0 for no install. InstallUninstall uses that number
// again to read the record and as the variant for InstallFinish.
static int GetInstallPathWide(std::u16string *path) {
    std::u16string p;
    int where = InGetInstallPath16(&p);
    *path = p.c_str();
    return where;
}

// GetVersion keeps the major version in the lowest byte and the minor one in the byte above. The
// code compares the result with 6, which is Vista.
static unsigned WindowsMajor() {
    return LOBYTE(LOWORD(GetVersion()));
}

// Before Vista the data lies beside the program; from Vista on it lies in a folder named after the
// game within the user's documents. The folder is only named here, not created. False comes with
// an empty string in the buffer when the documents folder is not available.
bool InstallGetUserDataPath(char16_t *userDataPath, unsigned chars) {
    ASSERTMSG(userDataPath, "userDataPath");
    ASSERTMSG(chars, "chars");
    if (WindowsMajor() < 6) {
        std::u16string folder = InPathFolder(InProgramPath());
        OsShellCopy16(userDataPath, chars, folder.c_str());
        return !folder.empty();
    }
    char16_t docs[MAX_PATH];
    if (!InstallGetShellFolder(INSTALL_FOLDER_PERSONAL, MAX_PATH, docs)) {
        userDataPath[0] = 0;
        return false;
    }
    std::u16string path = Join(docs, InGameName());
    OsShellCopy16(userDataPath, chars, path.c_str());
    return true;
}

// The id may carry a create flag, as the tables below do. On failure the caller's buffer holds an
// empty string, because it is cleared before anything can go wrong.
bool InstallGetShellFolder(unsigned folderId, unsigned chars, char16_t *path) {
    path[0] = 0;
    // SHGetFolderPathW takes no buffer size and expects room for MAX_PATH characters, so it writes
    // here first and the result is then copied within the caller's limit. A folder that does not
    // exist yields S_FALSE, which is why the test is for S_OK and not for SUCCEEDED.
    char16_t buf[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, int(folderId), nullptr, SHGFP_TYPE_CURRENT, OsWide(buf)) != S_OK || !buf[0])
        return false;
    OsShellCopy16(path, chars, buf);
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
    InstallFolderAction(std::u16string path, uint32_t flags, bool undoable, std::vector<std::u16string> made = {},
                        std::u16string emptyUpTo = {})
        : InstallAction(flags), m_path(std::move(path)), m_undoable(undoable), m_made(std::move(made)),
          m_emptyUpTo(std::move(emptyUpTo)) {}
    bool Do() override {
        std::vector<std::u16string> missing;
        // The missing folders must be collected before they are created, as afterwards nothing
        // tells them from older ones. For "C:\a\b\c" where only "C:\a" exists the list becomes
        // "C:\a\b\c", "C:\a\b". The size limit ends the climb at the drive root, which is its own
        // parent.
        for (std::u16string cur = m_path; cur.size() > 3 && !IsFolder(cur); cur = InPathFolder(cur))
            missing.push_back(cur);
        if (OsShellMakeDirs(OsShellToUtf8(m_path.c_str()))) {
            m_made = std::move(missing);  // deepest first
            return true;
        }
        // An empty path marks the action as not done, and Undo then does nothing.
        m_path.clear();
        return false;
    }
    void Undo() override {
        if (!m_undoable || m_path.empty())
            return;
        if (!m_emptyUpTo.empty()) {
            // RemoveDirectoryW refuses a folder that still has something in it, and that refusal
            // ends the climb. From "GameExplorer\{guid}\PlayTasks\0" it tries "0", "PlayTasks" and
            // "{guid}", then stops, because "GameExplorer" is the base and is no longer than
            // itself.
            for (std::u16string cur = m_path; cur.size() > m_emptyUpTo.size() && RemoveDirectoryW(OsWide(cur.c_str()));)
                cur = InPathFolder(cur);
            return;
        }
        // At uninstall the list comes from the stored record, so each entry must be the action's
        // own folder or a parent of it before it is removed. The separator added for the
        // comparison keeps "C:\Ga" from passing as a parent of "C:\Games". The deepest-first order
        // matters, since a parent is empty only once its child is gone.
        for (const std::u16string &dir : m_made)
            if (SamePath(dir, m_path) ||
                (m_path.size() > dir.size() && SamePath(m_path.substr(0, dir.size() + 1), dir + u"\\")))
                RemoveDirectoryW(OsWide(dir.c_str()));
    }
    // Filled by a successful Do, so InstallRun reads it after the actions have run. It is empty
    // when the folder was already there.
    const std::vector<std::u16string> &Made() const { return m_made; }
private:
    std::u16string m_path;
    bool m_undoable;
    std::vector<std::u16string> m_made;
    // When set, this base folder selects the climbing form of Undo, and the list of made folders
    // is ignored.
    std::u16string m_emptyUpTo;
};

// The running program cannot delete its own file: a batch file in the
// temporary folder waits for the program to end, deletes it and its folder,
// then itself.
void StartSelfDelete(const std::u16string &program) {
    char16_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, OsWide(temp));
    if (!n || n >= MAX_PATH)
        return;
    std::u16string tempFolder = temp;
    std::u16string batch = Join(tempFolder, u"_uninks$.bat");
    std::string prog = OsShellToUtf8(program.c_str()), folder = OsShellToUtf8(InPathFolder(program).c_str()),
                self = OsShellToUtf8(batch.c_str());
    char text[4096];
    // The script retries the delete until the file is gone, which happens once the program has
    // ended and Windows releases it. The plain rmdir removes the folder only if it is empty, so
    // files of the player keep it in place. The script's own deletion must be its last line.
    snprintf(text, sizeof(text), ":l\r\ndel \"%s\"\r\nif exist \"%s\" goto l\r\nrmdir \"%s\"\r\ndel \"%s\"\r\n",
             prog.c_str(), prog.c_str(), folder.c_str(), self.c_str());
    if (!InWriteTextFile(batch, text))
        return;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // SEE_MASK_NOCLOSEPROCESS makes the call return the process handle, which is needed below to
    // change the priority and must then be closed here. SEE_MASK_UNICODE is demanded by an
    // assertion in InShellExecuteInMode.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE | SEE_MASK_NO_CONSOLE;
    info.lpVerb = OsWide(u"open");
    info.lpFile = OsWide(batch.c_str());
    info.lpDirectory = OsWide(tempFolder.c_str());
    info.nShow = SW_HIDE;
    if (InAnsiShellExecute(&info) && info.hProcess) {
        // The script loops without a pause while it waits, so it runs at idle priority and leaves
        // the processor to the ending program.
        SetPriorityClass(info.hProcess, IDLE_PRIORITY_CLASS);
        CloseHandle(info.hProcess);
    }
}

// Writes the program image at install and deletes the file when undone. An empty path turns Undo
// into nothing; InstallBuildActions passes one when an uninstall must leave the files alone.
class InstallProgramAction : public InstallAction {
public:
    InstallProgramAction(std::u16string path, const void *image, unsigned bytes)
        : InstallAction(0), m_path(std::move(path)), m_image(image), m_bytes(bytes) {}
    bool Do() override {
        if (!InWriteProgramFile(m_path, m_image, m_bytes)) {
            m_path.clear();
            return false;
        }
        return true;
    }
    void Undo() override {
        // The direct delete is tried first and fails for a program that is running. The script is
        // started only if that program is this one; another file that cannot be deleted stays.
        if (m_path.empty() || DeleteFileW(OsWide(m_path.c_str())))
            return;
        if (SamePath(m_path, InProgramPath()))
            StartSelfDelete(m_path);
    }
private:
    std::u16string m_path;
    // Borrowed from the caller, not copied, so the image must stay in memory until Do has run.
    const void *m_image;
    unsigned m_bytes;
};

// An action that writes one file: a write that fails leaves nothing to
// undo; Undo deletes the file.
class InstallWrittenFileAction : public InstallAction {
public:
    InstallWrittenFileAction(std::u16string path, uint32_t flags) : InstallAction(flags), m_path(std::move(path)) {}
    bool Do() override {
        if (!Write()) {
            m_path.clear();
            return false;
        }
        return true;
    }
    void Undo() override {
        if (!m_path.empty())
            DeleteFileW(OsWide(m_path.c_str()));
    }
protected:
    // Must clean up after itself when it returns false: Do then forgets the path, and Undo can no
    // longer find a file left half written.
    virtual bool Write() = 0;
    std::u16string m_path;
};

// A file the install writes whole (the Media Center description).
class InstallFileAction : public InstallWrittenFileAction {
public:
    InstallFileAction(std::u16string path, std::string bytes, uint32_t flags)
        : InstallWrittenFileAction(std::move(path), flags), m_bytes(std::move(bytes)) {}
private:
    bool Write() override {
        if (InWriteTextFile(m_path, m_bytes))
            return true;
        // InWriteTextFile may fail after it has created the file, so the remains are deleted here.
        DeleteFileW(OsWide(m_path.c_str()));
        return false;
    }
    std::string m_bytes;
};

class InstallShortcutAction : public InstallWrittenFileAction {
public:
    InstallShortcutAction(const std::u16string &folder, const std::u16string &name, std::u16string target,
                          std::u16string args, uint32_t flags)
        : InstallWrittenFileAction(Join(folder, name + u".lnk"), flags), m_folder(folder),
          m_target(std::move(target)), m_args(std::move(args)) {}
private:
    bool Write() override {
        if (!InLinkSaveShortcut(m_path, m_target, m_args))
            return false;
        // SHCNF_FLUSH holds the call until the notice has been delivered, so the shell rereads the
        // folder after the link is in it. The notice names the folder, as SHCNE_UPDATEDIR expects,
        // not the link file.
        if (m_flags & ACTION_NOTIFY)
            SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, m_folder.c_str(), nullptr);
        return true;
    }
    std::u16string m_folder, m_target, m_args;
};

class InstallUrlAction : public InstallWrittenFileAction {
public:
    InstallUrlAction(const std::u16string &folder, const std::u16string &name, std::string url, uint32_t flags)
        : InstallWrittenFileAction(Join(folder, name + u".url"), flags), m_url(std::move(url)) {}
private:
    bool Write() override { return InLinkSaveUrl(m_path, m_url); }
    std::string m_url;
};

// Nothing to do on install; its Undo deletes the one file of that exact name.
class InstallDeleteFilesAction : public InstallAction {
public:
    explicit InstallDeleteFilesAction(std::u16string path, uint32_t flags = 0)
        : InstallAction(flags), m_path(std::move(path)) {}
    bool Do() override { return true; }
    void Undo() override {
        if (IsFile(m_path))
            DeleteFileW(OsWide(m_path.c_str()));
    }
private:
    std::u16string m_path;
};

// Do has nothing to register; the action exists for its Undo, which takes the game out of Game
// Explorer. The identifier is copied, so the caller's array need not outlive the list.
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

// The 16 bytes are taken as a GUID in memory order, so its first three fields are read in the
// machine's byte order. The text has 38 characters with its braces, plus the terminator, and fits
// the 40 given.
static std::u16string GuidText(const uint8_t bytes[16]) {
    GUID guid;
    memcpy(&guid, bytes, sizeof(guid));
    char16_t text[40] = {};
    StringFromGUID2(guid, OsWide(text), 40);
    return text;
}

// A negative value asks Windows, 0 means no Media Center, and a positive one means it is present.
// Passing -1 to InSetMediaCenterForTest restores the real check.
static int s_mediaCenterOverride = -1;

void InSetMediaCenterForTest(int present) {
    s_mediaCenterOverride = present;
}

static bool MediaCenterPresent() {
    return s_mediaCenterOverride >= 0 ? s_mediaCenterOverride != 0 : GetSystemMetrics(SM_MEDIACENTER) != 0;
}

// On Media Center machines the game's entry in its programs folder: the
// "-mce" shortcut beside the program, the application description that
// starts it, and the thumbnail the description names.
void InAddMediaCenter(ActionList *list, const std::u16string &target, bool legacy) {
    if (!MediaCenterPresent())
        return;
    char16_t base[MAX_PATH];
    std::u16string mce;
    if (legacy && InstallGetShellFolder(0x8016, MAX_PATH, base))
        mce = Join(base, u"Programs\\Accessories\\Media Center\\Media Center Programs");
    else if (!legacy && InstallGetShellFolder(0x8023, MAX_PATH, base))
        mce = Join(base, u"Media Center Programs");
    // An existing programs folder is required even where Windows reports Media Center, so nothing
    // is added to the list without it.
    if (mce.empty() || !IsFolder(mce))
        return;
    std::u16string game = InGameName();
    list->push_back(std::make_unique<InstallFolderAction>(mce, 5, false));
    list->push_back(std::make_unique<InstallShortcutAction>(InPathFolder(target), game, target, u"-mce", 5));
    // Must give the same path that the shortcut action above builds from the folder and the game's
    // name, because the description starts the game through that link and its "-mce" argument.
    std::u16string shortcut = Join(InPathFolder(target), game + u".lnk");
    InAddFile(list, Join(mce, game + u".mcl"), InMediaCenterDescription(game, shortcut), 5);
    unsigned bytes = 0;
    // The call fills in the byte count, so it has to be finished before the string is built from
    // pointer and count. The picture's name, the game's with ".jpg", is the one the description
    // refers to.
    const auto *thumbnail = reinterpret_cast<const char *>(InstallGetThumbnail(&bytes));
    InAddFile(list, Join(mce, game + u".jpg"), std::string(thumbnail, bytes), 5);
}

// Game Explorer's entries of the game: its removal, and the play and
// support task shortcuts below each application-data folder. The legacy
// registration keys are for Windows before Vista. Also the Media Center
// entry. These lists are only undone (uninstall): an outside installer
// makes the entries.
static void InstallAddGameExplorer(ActionList *list, const std::u16string &target, bool legacy) {
    std::u16string guid = GuidText(InInstanceGuid());
    static const struct { unsigned folder; uint32_t flags; } kFolders[] = {
        {INSTALL_FOLDER_COMMON_APPDATA | INSTALL_FOLDER_CREATE, 13},
        {INSTALL_FOLDER_LOCAL_APPDATA | INSTALL_FOLDER_CREATE, 14},
    };
    for (const auto &f : kFolders) {
        char16_t folder[MAX_PATH];
        if (!InstallGetShellFolder(f.folder, MAX_PATH, folder))
            continue;
        std::u16string root = Join(folder, u"Microsoft\\Windows\\GameExplorer");
        std::u16string base = Join(root, guid);
        if (!legacy)
            list->push_back(std::make_unique<InstallGameExplorerAction>(InInstanceGuid(), f.flags));
        // A name of -1 marks the play task, which links to the program itself. The other two rows
        // hold string numbers for a link's name and its address; the Start-menu links below use
        // the same pairs, 9 with 11 and 10 with 12.
        static const struct { const char16_t *sub; int name; int url; } kTasks[] = {
            {u"PlayTasks\\0", -1, -1}, {u"SupportTasks\\0", 9, 11}, {u"SupportTasks\\1", 10, 12}};
        for (const auto &t : kTasks) {
            std::u16string taskFolder = Join(base, t.sub);
            // Giving the GameExplorer folder as the base lets Undo clear the emptied task folders
            // and the game's own folder, but never GameExplorer itself, which other games share.
            list->push_back(std::make_unique<InstallFolderAction>(taskFolder, f.flags, true,
                                                                  std::vector<std::u16string>(), root));
            if (t.name < 0)
                list->push_back(std::make_unique<InstallShortcutAction>(taskFolder, u"Play", target, u"", f.flags));
            else
                list->push_back(std::make_unique<InstallShortcutAction>(
                    taskFolder, OsShellFromUtf8(InStrGet(unsigned(t.name))), OsShellFromUtf8(InStrGet(unsigned(t.url))),
                    u"", f.flags));
        }
    }
    InAddMediaCenter(list, target, legacy);
    if (legacy) {
        std::u16string folder16 = InPathFolder(target).c_str();
        std::u16string target16 = target.c_str();
        static const struct { const char16_t *key; uint32_t flags; } kKeys[] = {
            {u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade", 1},
            {u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade",
             2}};
        for (const auto &k : kKeys) {
            std::u16string key = std::u16string(k.key) + u"\\" + guid.c_str();
            InAddRegString(list, k.flags, key, u"GDFBinaryPath", target16);
            InAddRegString(list, k.flags, key, u"GameInstallPath", folder16);
        }
    }
}

// What an uninstall may remove: the folders the install made, and whether
// the registered program lies in the install's own folder.
struct InstallRecord {
    std::vector<std::u16string> made;
    // Stays false when no record can be read, and the uninstall then leaves the program, the
    // archive and the patch file where they are.
    bool filesInside = false;
};

// Builds one list for both directions, so an uninstall undoes the same entries an install makes.
// Without a record it describes an install. InstallUninstall passes its record with a null image
// and 0 bytes, and those zeros add the entries that exist only to be undone.
static void InstallBuildActions(ActionList *list, const std::u16string &target, const std::u16string &file,
                                const void *image, unsigned bytes, const InstallRecord *record = nullptr) {
    // The path named in the registry is the final target, even when the image is first written to
    // another file.
    std::u16string target16 = target.c_str();
    std::u16string game = InGameName();
    const bool removeFiles = !record || record->filesInside;

    // Must remain the first entry: InstallRun casts list[0] to this type to read the folders it
    // made.
    list->push_back(std::make_unique<InstallFolderAction>(InPathFolder(target), 0, true,
                                                          record ? record->made : std::vector<std::u16string>()));
    list->push_back(std::make_unique<InstallProgramAction>(removeFiles ? file : std::u16string(), image, bytes));
    InAddRegString(list, ACTION_ALL_USERS, u"Software\\Morvayne\\", u"", u"");
    InAddRegString(list, ACTION_CURRENT_USER, u"Software\\Morvayne\\", u"", u"");
    InAddRegString(list, ACTION_ALL_USERS, InRegistryFolder(), u"Path", target16);
    InAddRegString(list, ACTION_CURRENT_USER, InRegistryFolder(), u"Path", target16);
    std::u16string src = InProgramPath().c_str();
    InAddRegString(list, ACTION_ALL_USERS, InRegistryFolder(), u"Src", src);
    InAddRegString(list, ACTION_CURRENT_USER, InRegistryFolder(), u"Src", src);
    if (!bytes)
        InstallAddGameExplorer(list, target, WindowsMajor() < 6);

    // In the last column, bit 2 puts the links in a subfolder named after the game and bit 1 adds
    // the two web links. The Start-menu rows have 3, which is both; the desktop rows have 0 and
    // get just the game's shortcut, directly on the desktop.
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
        std::u16string folder = folder16;
        if (s.options & 2)
            folder = Join(folder, game);
        // Not undoable, since without the subfolder this would be the desktop itself.
        list->push_back(std::make_unique<InstallFolderAction>(folder, s.flags, false));
        list->push_back(std::make_unique<InstallShortcutAction>(folder, game, target, u"", s.flags));
        if (s.options & 1) {
            list->push_back(
                std::make_unique<InstallUrlAction>(folder, OsShellFromUtf8(InStrGet(9)), InStrGet(11), s.flags));
            list->push_back(
                std::make_unique<InstallUrlAction>(folder, OsShellFromUtf8(InStrGet(10)), InStrGet(12), s.flags));
        }
    }

    std::u16string uninstallKey = InUninstallKey();
    // The quotes keep a path with spaces together as one argument, as in "C:\My Games\x.exe"
    // -uninstall.
    std::u16string uninstallCmd = u"\"" + target + u"\" -uninstall";
    for (uint32_t flags : {ACTION_ALL_USERS, ACTION_CURRENT_USER}) {
        InAddRegString(list, flags, uninstallKey, u"", u"");
        InAddRegString(list, flags, uninstallKey, u"DisplayName", InGameName());
        InAddRegString(list, flags, uninstallKey, u"UninstallString", uninstallCmd.c_str());
    }

    // Uninstall only: the archive and the patch file beside the program. Other
    // files of the folder (logs, screenshots) are the player's and stay.
    if (!bytes && !image && removeFiles) {
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, u".dat")));
        // InstallRun uses this name for the new program when the target is the one running, so
        // such a file may be left beside it.
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, u".tmp")));
    }
}

void InAddFile(ActionList *list, const std::u16string &path, std::string bytes, uint32_t flags) {
    list->push_back(std::make_unique<InstallFileAction>(path, std::move(bytes), flags));
}

// Makes text fit for an attribute in double quotes: Tom & "Co" becomes Tom &amp; &quot;Co&quot;.
// Working byte by byte is enough in UTF-8, because the bytes of a longer character never equal one
// of these four signs.
static std::string XmlAttr(const std::u16string &text) {
    std::string out;
    for (char c : OsShellToUtf8(text.c_str())) {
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

std::string InMediaCenterDescription(const std::u16string &game, const std::u16string &shortcut) {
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
    // The highest bit of GetVersion is set on the 9x family and clear on the NT family.
    return (GetVersion() & 0x80000000u) != 0;
}

static std::string Narrow(const char16_t *text) {
    if (!text)
        return {};
    // The length of -1 makes the count include the terminator: "abc" in a single-byte code page
    // gives 4, the buffer gets 4, and the last resize cuts it back to 3. Characters the system
    // code page lacks are replaced.
    int n = WideCharToMultiByte(CP_ACP, 0, OsWide(text), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, OsWide(text), -1, out.data(), n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

// The mode is a parameter, so either branch can be run on any system; InAnsiShellExecute picks it
// from the Windows version. The verb must be set and the mask must contain SEE_MASK_UNICODE.
bool InShellExecuteInMode(SHELLEXECUTEINFOW *cmd, bool ansi) {
    ASSERTMSG(cmd, "cmd");
    ASSERTMSG(cmd->lpVerb, "cmd->lpVerb");
    ASSERTMSG(cmd->fMask & SEE_MASK_UNICODE, "cmd->fMask & SEE_MASK_UNICODE");
    if (!ansi)
        return ShellExecuteExW(cmd) != FALSE;
    std::string verb = Narrow(OsU16(cmd->lpVerb)), file = Narrow(OsU16(cmd->lpFile)),
                dir = Narrow(OsU16(cmd->lpDirectory));
    std::string params = Narrow(OsU16(cmd->lpParameters));
    SHELLEXECUTEINFOA a{};
    a.cbSize = sizeof(a);
    a.fMask = cmd->fMask & ~ULONG(SEE_MASK_UNICODE);
    a.hwnd = cmd->hwnd;
    a.lpVerb = verb.c_str();
    // Narrow turns null into an empty string, so the original pointers are tested to pass null on
    // as null. The local strings own the text and must live until the call returns.
    a.lpFile = cmd->lpFile ? file.c_str() : nullptr;
    a.lpParameters = cmd->lpParameters ? params.c_str() : nullptr;
    a.lpDirectory = cmd->lpDirectory ? dir.c_str() : nullptr;
    a.nShow = cmd->nShow;
    BOOL ok = ShellExecuteExA(&a);
    cmd->hInstApp = a.hInstApp;
    // Copied back so that the caller finds the process handle in its own structure, as after the
    // wide call. A caller that asked for the handle has to close it.
    cmd->hProcess = a.hProcess;
    return ok != FALSE;
}

bool InAnsiShellExecute(SHELLEXECUTEINFOW *cmd) {
    return InShellExecuteInMode(cmd, AnsiMode());
}

static void InstallWriteRecord(uint32_t variant, const std::u16string &folder,
                               const std::vector<std::u16string> &made) {
    std::vector<std::u16string> made16;
    for (const std::u16string &dir : made)
        made16.push_back(dir.c_str());
    InWriteRecord(variant, folder.c_str(), made16);
}

// Returns a record that allows no file to be removed when nothing is stored. Paths are made
// absolute on reading, so that SamePath can compare them with others.
static InstallRecord InstallReadRecord(int where, const std::u16string &path) {
    InstallRecord record;
    std::u16string folder16;
    std::vector<std::u16string> made16;
    if (!InReadRecord(where, &folder16, &made16))
        return record;
    std::u16string folder = folder16.empty() ? std::u16string() : InPathAbsolute(folder16.c_str());
    DWORD attr = GetFileAttributesW(OsWide(path.c_str()));
    // Three things must hold: the recorded folder is not a drive root, the program lies directly
    // in it, and the program is an ordinary file or already gone. With "C:\Games\X" recorded,
    // "C:\Games\X\x.exe" passes and "C:\Games\x.exe" does not. A missing program is accepted so
    // that the archive beside it can still be removed.
    record.filesInside = folder.size() > 3 && SamePath(InPathFolder(path), folder) &&
                         (attr == INVALID_FILE_ATTRIBUTES ||
                          !(attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)));
    for (const std::u16string &dir : made16)
        record.made.push_back(InPathAbsolute(dir.c_str()));
    return record;
}

bool InstallRun(const void *image, unsigned bytes, const char16_t *targetPath, bool start) {
    ASSERT(InRegistryFolder()[0]);
    std::u16string target = InPathAbsolute(targetPath);
    if (target.empty())
        return false;
    // Windows does not let a running program's file be overwritten. If the target is this very
    // program, the image goes to the same name with ".tmp", and OsPatchRun is given that file.
    std::u16string file = SamePath(target, InProgramPath()) ? InPathSetExtension(target, u".tmp") : target;

    ActionList list;
    InstallBuildActions(&list, target, file, image, bytes);
    // A negative index after the run means that every action succeeded; otherwise it tells
    // InstallFinish where the run stopped.
    int stoppedAt = -1;
    uint32_t variant = InRunActions(&list, &stoppedAt);
    // The record is written only for a complete install. It must come after the run, because the
    // folder action learns only there which folders it made.
    if (stoppedAt < 0)
        InstallWriteRecord(variant, InPathFolder(target),
                           static_cast<InstallFolderAction *>(list[0].get())->Made());
    InstallFinish(&list, stoppedAt, variant);
    if (stoppedAt >= 0)
        return false;
    return OsPatchRun(image, bytes, file.c_str(), start);
}

void InstallUninstall() {
    ASSERT(InRegistryFolder()[0]);
    std::u16string path;
    int where = GetInstallPathWide(&path);
    if (!where)
        return;
    // Read before anything is undone, since the record decides what the list may delete.
    InstallRecord record = InstallReadRecord(where, path);
    if (!record.filesInside)
        LogMsgA(2, "Install: '%s' is not in the install's folder; its files are left",
                OsShellToUtf8(path.c_str()).c_str());
    ActionList list;
    InstallBuildActions(&list, path, path, nullptr, 0, &record);
    // The actions were never run in this process. Giving the last index as the stopping point
    // makes InstallFinish undo the whole list.
    InstallFinish(&list, int(list.size()) - 1, uint32_t(where));
    OsRegDeleteKey(OsRegMachine(), InRegistryFolder());
    OsRegDeleteKey(OsRegUser(), InRegistryFolder());
    OsShellMessageBox(InStrGet(0), InStrGet(14), OS_MB_OK);
}

// True means the caller may go on. False means either that a restart with higher rights was
// requested, for InstallRelaunchElevated to carry out, or that the user has been shown an error.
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
        // A null token stands for the caller's own. Under User Account Control an administrator's
        // ordinary token has the group for denial only, so the answer is no until the program is
        // started elevated.
        if (!CheckTokenMembership(nullptr, admins, &member)) {
            LogMsgA(2, "Failed to check if member of the Administrators group: %#x", unsigned(GetLastError()));
            member = FALSE;
        }
        FreeSid(admins);
    }
    FreeLibrary(advapi);
    if (member)
        return true;

    // Stays 0 if the key or the value cannot be read, which is logged and counts as the policy
    // being off.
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
        std::u16string program = InProgramPath();
        size_t dot = program.rfind(u'.');
        if (dot != std::u16string::npos && SamePath(program.substr(dot), u".exe")) {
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
    // Takes the arguments from the raw command line, so their quoting survives unchanged. The
    // program name is skipped first, up to its closing quote or else to the first space: "C:\My
    // Games\x.exe" -uninstall leaves -uninstall.
    const char16_t *args = OsU16(GetCommandLineW());
    if (*args == u'"') {
        for (++args; *args && *args != u'"'; ++args) {
        }
        if (*args)
            ++args;
    } else {
        while (*args && *args != u' ')
            ++args;
    }
    while (*args == u' ')
        ++args;
    std::u16string program = InProgramPath();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // This verb makes Windows ask for consent. If the user refuses, the call fails, which is
    // logged here and nothing more.
    info.lpVerb = OsWide(u"runas");
    info.lpFile = OsWide(program.c_str());
    info.lpParameters = OsWide(args);
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        LogMsgA(2, "Install: elevated restart failed (%u)", unsigned(GetLastError()));
}

// ---- files ----------------------------------------------------------------------------

static std::u16string s_programPathOverride;

// Null or an empty string brings back the real program path.
void InSetProgramPathForTest(const char16_t *path) {
    s_programPathOverride = path ? path : u"";
}

std::u16string InProgramPath() {
    if (!s_programPathOverride.empty())
        return s_programPathOverride;
    return OsShellFromUtf8(OsShellProgramPath().c_str());
}

static HANDLE OpenExclusive(const std::u16string &path) {
    // No sharing is allowed, so the open fails while another handle to the file is in use.
    // OPEN_ALWAYS keeps the contents of an existing file, which is why InWriteProgramFile has to
    // set the end of the file itself.
    return CreateFileW(OsWide(path.c_str()), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A file in use (a running program, or one open without write sharing) is
// moved aside to the first free numbered name and written anew.
bool InWriteProgramFile(const std::u16string &path, const void *image, unsigned bytes) {
    HANDLE h = OpenExclusive(path);
    if (h == INVALID_HANDLE_VALUE) {
        for (unsigned n = 0; n < 100; ++n) {
            char digits[8];
            snprintf(digits, sizeof digits, ".%03u", n);
            const std::u16string ext(digits, digits + strlen(digits));
            std::u16string aside = InPathSetExtension(path, ext.c_str());
            // A copy moved aside by an earlier install is deleted to free its name. If that copy
            // is itself still running, the delete and the move both fail and the next number is
            // tried: "game.000", then "game.001". Windows allows a running program's file to be
            // renamed, though not rewritten.
            DeleteFileW(OsWide(aside.c_str()));
            if (MoveFileW(OsWide(path.c_str()), OsWide(aside.c_str())))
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
        // A call that succeeds without writing a byte counts as a failure, or the loop would never
        // end.
        ok = WriteFile(h, p, left, &written, nullptr) && written;
        p += written;
        left -= written;
    }
    // Cuts off the rest of a longer old file: 8 MB written over 10 MB would otherwise keep the
    // last 2 MB. With 0 bytes the file ends up empty.
    ok = ok && SetEndOfFile(h) && FlushFileBuffers(h);
    // CloseHandle stands first so that the handle is closed even when the write failed.
    ok = CloseHandle(h) && ok;
    return ok;
}

// Replaces an existing file and writes the bytes as they are, without converting line ends. A
// failure can leave a part of the file behind, and removing that is up to the caller.
bool InWriteTextFile(const std::u16string &path, const std::string &bytes) {
    HANDLE h = CreateFileW(OsWide(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    return CloseHandle(h) && ok;
}
