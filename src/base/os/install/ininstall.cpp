#include "base/os/install/ininstall.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstallcore.h"
#include "base/os/install/ininternal.h"
#include "base/os/install/inlink.h"
#include "base/os/ospatch.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const unsigned IN_PATH_CHARS = 4096;

// ---- paths -------------------------------------------------------------------------

std::string InPathAbsolute(const std::string &path) {
    if (path.empty())
        return {};
    std::string full = path;
    if (full[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd)))
            return {};
        full = std::string(cwd) + "/" + full;
    }
    // Resolve "." and ".." and doubled separators.
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos)
            next = full.size();
        std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string InPathFolder(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string InPathSetExtension(const std::string &path, const char *ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? path.substr(0, dot) : path;
    return base + ext;
}

// ---- install path ----------------------------------------------------------------------

std::u16string InPathAbsolute16(const char16_t *path) {
    return OsShellFromUtf8(InPathAbsolute(OsShellToUtf8(path)).c_str());
}

static int GetInstallPathUtf8(std::string *path) {
    std::u16string p;
    int where = InGetInstallPath16(&p);
    *path = OsShellToUtf8(p.c_str());
    return where;
}

bool InstallGetUserDataPath(char16_t *userDataPath, unsigned chars) {
    ASSERTMSG(userDataPath, "userDataPath");
    ASSERTMSG(chars, "chars");
    std::string base = OsShellXdgDir("XDG_DATA_HOME", ".local/share");
    if (base.empty()) {
        userDataPath[0] = 0;
        return false;
    }
    std::string path = base + "/" + OsShellToUtf8(InGameName());
    OsShellCopy16(userDataPath, chars, OsShellFromUtf8(path.c_str()).c_str());
    return true;
}

// Desktop folders: the programs menus are the XDG "applications" folders
// (the machine one is the first of $XDG_DATA_DIRS), the desktop is
// $XDG_DESKTOP_DIR; there is no shared desktop. Program files go below
// ~/.local/opt, documents to $XDG_DOCUMENTS_DIR.
bool InstallGetShellFolder(unsigned folderId, unsigned chars, char16_t *path) {
    path[0] = 0;
    bool create = (folderId & INSTALL_FOLDER_CREATE) != 0;
    bool mayBeMissing = false;
    std::string dir;
    switch (folderId & 0xFF) {
    case INSTALL_FOLDER_PROGRAMS:
        dir = OsShellXdgDir("XDG_DATA_HOME", ".local/share");
        if (!dir.empty())
            dir += "/applications";
        break;
    case INSTALL_FOLDER_COMMON_PROGRAMS: {
        const char *dirs = getenv("XDG_DATA_DIRS");
        std::string first = (dirs && *dirs) ? std::string(dirs).substr(0, std::string(dirs).find(':'))
                                            : std::string("/usr/local/share");
        if (!first.empty() && first[0] == '/')
            dir = first + "/applications";
        break;
    }
    case INSTALL_FOLDER_DESKTOP:
        dir = OsShellXdgDir("XDG_DESKTOP_DIR", "Desktop");
        create = false;  // never invent a desktop where there is none
        break;
    // These two are proposed as places to create an install in, so they are
    // given even before they exist.
    case INSTALL_FOLDER_PERSONAL:
        dir = OsShellXdgDir("XDG_DOCUMENTS_DIR", "Documents");
        mayBeMissing = true;
        break;
    case INSTALL_FOLDER_PROGRAM_FILES:
        dir = OsShellXdgDir("KS_PROGRAM_FILES_DIR", ".local/opt");
        mayBeMissing = true;
        break;
    case INSTALL_FOLDER_LOCAL_APPDATA:
        dir = OsShellXdgDir("XDG_DATA_HOME", ".local/share");
        break;
    default:
        return false;
    }
    if (dir.empty())
        return false;
    struct stat st {};
    bool exists = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!exists && !mayBeMissing && (!create || !OsShellMakeDirs(dir)))
        return false;
    OsShellCopy16(path, chars, OsShellFromUtf8(dir.c_str()).c_str());
    return true;
}

// ---- actions ------------------------------------------------------------------------------

namespace {

// Creates the folder with its parents and remembers which of them it made;
// Undo removes only those (when empty), never a folder that was there before,
// such as the player's own. An uninstall is given the folders the install
// recorded. The kind used for shortcut folders has no Undo.
class InstallFolderAction : public InstallAction {
public:
    InstallFolderAction(std::string path, uint32_t flags, bool undoable, std::vector<std::string> made = {})
        : InstallAction(flags), m_path(std::move(path)), m_undoable(undoable), m_made(std::move(made)) {}
    bool Do() override {
        std::vector<std::string> missing;
        for (std::string cur = m_path; cur.size() > 1 && !IsFolder(cur); cur = InPathFolder(cur))
            missing.push_back(cur);
        if (OsShellMakeDirs(m_path)) {
            m_made = std::move(missing);  // deepest first
            return true;
        }
        m_path.clear();
        return false;
    }
    void Undo() override {
        if (!m_undoable || m_path.empty())
            return;
        for (const std::string &dir : m_made)
            if (dir == m_path || m_path.compare(0, dir.size() + 1, dir + "/") == 0)
                rmdir(dir.c_str());
    }
    const std::vector<std::string> &Made() const { return m_made; }
private:
    static bool IsFolder(const std::string &path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string m_path;
    bool m_undoable;
    std::vector<std::string> m_made;
};

class InstallProgramAction : public InstallAction {
public:
    InstallProgramAction(std::string path, const void *image, unsigned bytes)
        : InstallAction(0), m_path(std::move(path)), m_image(image), m_bytes(bytes) {}
    bool Do() override {
        if (!InWriteProgramFile(m_path, m_image, m_bytes)) {
            m_path.clear();
            return false;
        }
        return true;
    }
    // A running program's file can be unlinked here, so no helper script is
    // needed to remove it after exit.
    void Undo() override {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
private:
    std::string m_path;
    const void *m_image;
    unsigned m_bytes;
};

// A program shortcut: the link's file is named by the folder and the name.
class InstallShortcutAction : public InstallAction {
public:
    InstallShortcutAction(std::string folder, const std::string &name, std::string target, const char *args,
                          uint32_t flags)
        : InstallAction(flags), m_path(std::move(folder) + "/" + name + ".desktop"),
          m_target(std::move(target)), m_args(args ? args : "") {}
    bool Do() override {
        IShellLinkA link;
        link.SetPath(m_target.c_str());
        link.SetArguments(m_args.c_str());
        IPersistFile *file = &link;
        if (!file->Save(m_path.c_str())) {
            m_path.clear();
            return false;
        }
        // Menus watch their folders; nothing to notify for ACTION_NOTIFY.
        return true;
    }
    void Undo() override {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
private:
    std::string m_path, m_target, m_args;
};

class InstallUrlAction : public InstallAction {
public:
    InstallUrlAction(std::string folder, const std::string &name, std::string url, uint32_t flags)
        : InstallAction(flags), m_path(std::move(folder) + "/" + name + ".desktop"), m_url(std::move(url)) {}
    bool Do() override {
        IUniformResourceLocatorA link;
        link.SetURL(m_url.c_str());
        IPersistFile *file = &link;
        if (!file->Save(m_path.c_str())) {
            m_path.clear();
            return false;
        }
        return true;
    }
    void Undo() override {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
private:
    std::string m_path, m_url;
};

// Nothing to do on install; its Undo deletes the one file of that exact name
// (no pattern: a '[' or '*' in the install folder's name matches itself).
class InstallDeleteFilesAction : public InstallAction {
public:
    explicit InstallDeleteFilesAction(std::string path) : InstallAction(0), m_path(std::move(path)) {}
    bool Do() override { return true; }
    void Undo() override {
        struct stat st {};
        if (lstat(m_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(m_path.c_str());
    }
private:
    std::string m_path;
};

// The game's removal from the game library at uninstall.
class InstallGameExplorerAction : public InstallAction {
public:
    InstallGameExplorerAction(const uint8_t guid[16], uint32_t flags) : InstallAction(flags) {
        memcpy(m_guid, guid, 16);
    }
    bool Do() override { return true; }
    void Undo() override {
        IGameExplorer explorer;
        explorer.RemoveGame(m_guid);
    }
private:
    uint8_t m_guid[16];
};

}  // namespace

// Only the removal exists: the game library's task folders and the media
// centre entries have no counterpart on this desktop.
static void InstallAddGameExplorer(ActionList *list) {
    list->push_back(std::make_unique<InstallGameExplorerAction>(InInstanceGuid(), 13));
    list->push_back(std::make_unique<InstallGameExplorerAction>(InInstanceGuid(), 14));
}

// What an uninstall may remove: the folders the install made, and whether
// the registered program lies in the install's own folder.
struct InstallRecord {
    std::vector<std::string> made;
    bool filesInside = false;
};

static void InstallBuildActions(ActionList *list, const std::string &target, const std::string &file,
                                const void *image, unsigned bytes, const InstallRecord *record = nullptr) {
    std::u16string target16 = OsShellFromUtf8(target.c_str());
    std::string game = OsShellToUtf8(InGameName());
    const bool removeFiles = !record || record->filesInside;

    list->push_back(std::make_unique<InstallFolderAction>(InPathFolder(target), 0, true,
                                                          record ? record->made : std::vector<std::string>()));
    list->push_back(std::make_unique<InstallProgramAction>(removeFiles ? file : std::string(), image, bytes));
    InAddRegString(list, ACTION_ALL_USERS, u"Software\\Morvayne\\", u"", u"");
    InAddRegString(list, ACTION_CURRENT_USER, u"Software\\Morvayne\\", u"", u"");
    InAddRegString(list, ACTION_ALL_USERS, InRegistryFolder(), u"Path", target16);
    InAddRegString(list, ACTION_CURRENT_USER, InRegistryFolder(), u"Path", target16);
    std::u16string src = OsShellFromUtf8(InProgramPath().c_str());
    InAddRegString(list, ACTION_ALL_USERS, InRegistryFolder(), u"Src", src);
    InAddRegString(list, ACTION_CURRENT_USER, InRegistryFolder(), u"Src", src);
    if (!bytes)
        InstallAddGameExplorer(list);

    static const struct { unsigned folder; uint32_t flags; unsigned options; } kShortcuts[] = {
        {INSTALL_FOLDER_COMMON_PROGRAMS | INSTALL_FOLDER_CREATE, 5, 3},
        {INSTALL_FOLDER_PROGRAMS | INSTALL_FOLDER_CREATE, 6, 3},
        {INSTALL_FOLDER_COMMON_DESKTOP | INSTALL_FOLDER_CREATE, 13, 0},
        {INSTALL_FOLDER_DESKTOP | INSTALL_FOLDER_CREATE, 14, 0},
    };
    for (const auto &s : kShortcuts) {
        char16_t folder16[4096];
        if (!InstallGetShellFolder(s.folder, 4096, folder16))
            continue;
        std::string folder = OsShellToUtf8(folder16);
        if (s.options & 2)
            folder += "/" + game;
        list->push_back(std::make_unique<InstallFolderAction>(folder, s.flags, false));
        list->push_back(std::make_unique<InstallShortcutAction>(folder, game, target, nullptr, s.flags));
        if (s.options & 1) {
            list->push_back(std::make_unique<InstallUrlAction>(folder, InStrGet(9), InStrGet(11), s.flags));
            list->push_back(std::make_unique<InstallUrlAction>(folder, InStrGet(10), InStrGet(12), s.flags));
        }
    }

    std::u16string uninstallKey = InUninstallKey();
    std::string uninstallCmd = "\"" + target + "\" -uninstall";
    for (uint32_t flags : {ACTION_ALL_USERS, ACTION_CURRENT_USER}) {
        InAddRegString(list, flags, uninstallKey, u"", u"");
        InAddRegString(list, flags, uninstallKey, u"DisplayName", InGameName());
        InAddRegString(list, flags, uninstallKey, u"UninstallString", OsShellFromUtf8(uninstallCmd.c_str()));
    }

    // Uninstall only: the archive and the patch file beside the program. Other
    // files of the folder (logs, screenshots) are the player's and stay.
    if (!bytes && !image && removeFiles) {
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, ".dat")));
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, ".tmp")));
    }
}

static void InstallWriteRecord(uint32_t variant, const std::string &folder, const std::vector<std::string> &made) {
    std::vector<std::u16string> made16;
    for (const std::string &dir : made)
        made16.push_back(OsShellFromUtf8(dir.c_str()));
    InWriteRecord(variant, OsShellFromUtf8(folder.c_str()), made16);
}

static InstallRecord InstallReadRecord(int where, const std::string &path) {
    InstallRecord record;
    std::u16string folder16;
    std::vector<std::u16string> made16;
    if (!InReadRecord(where, &folder16, &made16))
        return record;
    std::string folder = folder16.empty() ? std::string() : InPathAbsolute(OsShellToUtf8(folder16.c_str()));
    struct stat st {};
    record.filesInside = !folder.empty() && folder != "/" && InPathFolder(path) == folder &&
                         (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode));
    for (const std::u16string &dir : made16)
        record.made.push_back(InPathAbsolute(OsShellToUtf8(dir.c_str())));
    return record;
}

bool InstallRun(const void *image, unsigned bytes, const char16_t *targetPath, bool start) {
    ASSERT(InRegistryFolder()[0]);
    std::string target = InPathAbsolute(OsShellToUtf8(targetPath));
    if (target.empty())
        return false;
    std::string file = target == InProgramPath() ? InPathSetExtension(target, ".tmp") : target;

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
    std::u16string written = OsShellFromUtf8(file.c_str());
    OsPatchRun(image, bytes, written.c_str(), start);
    return true;
}

void InstallUninstall() {
    ASSERT(InRegistryFolder()[0]);
    std::string path;
    int where = GetInstallPathUtf8(&path);
    if (!where)
        return;
    InstallRecord record = InstallReadRecord(where, path);
    if (!record.filesInside)
        LogMsgA(2, "Install: '%s' is not in the install's folder; its files are left", path.c_str());
    ActionList list;
    InstallBuildActions(&list, path, path, nullptr, 0, &record);
    InstallFinish(&list, int(list.size()) - 1, uint32_t(where));
    OsRegDeleteKey(OsRegMachine(), InRegistryFolder());
    OsRegDeleteKey(OsRegUser(), InRegistryFolder());
    OsShellMessageBox(InStrGet(0), InStrGet(14), OS_MB_OK);
}

// There is no elevation to ask for here, and none is needed: what would be
// written beside the program (the data archive first) goes to the user data
// folder when the program's folder is not writable. So the check passes.
bool InstallCheckAdmin() {
    return true;
}

void InstallRelaunchElevated() {
    if (InRelaunchRequested())
        LogMsgA(2, "Install: elevated restart is not available");
}

// ---- files ----------------------------------------------------------------------------

static std::u16string s_programPathOverride;

void InSetProgramPathForTest(const char16_t *path) {
    s_programPathOverride = path ? path : u"";
}

std::string InProgramPath() {
    if (!s_programPathOverride.empty())
        return OsShellToUtf8(s_programPathOverride.c_str());
    return OsShellProgramPath();
}

// Opens for writing without sharing: a running program (ETXTBSY) or a file
// another process holds locked counts as in use.
// A link at the name is not written through: it counts as in use and is
// moved aside like a busy file.
static int OpenExclusive(const std::string &path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool InWriteProgramFile(const std::string &path, const void *image, unsigned bytes) {
    int fd = OpenExclusive(path);
    if (fd < 0) {
        for (unsigned n = 0; n < 100; ++n) {
            char ext[8];
            snprintf(ext, sizeof(ext), ".%03u", n);
            std::string aside = InPathSetExtension(path, ext);
            unlink(aside.c_str());
            if (rename(path.c_str(), aside.c_str()) == 0)
                break;
        }
        fd = OpenExclusive(path);
        if (fd < 0)
            return false;
    }
    bool ok = true;
    const auto *p = static_cast<const uint8_t *>(image);
    size_t left = bytes;
    while (ok && left) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= size_t(n);
        }
    }
    ok = ok && ftruncate(fd, off_t(bytes)) == 0 && fchmod(fd, 0755) == 0 && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    return ok;
}

bool InWriteTextFile(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (fclose(f) == 0) && ok;
}
