#include "base/os/install/ininstall.h"

#include "base/os/exe/errdump/ederror.h"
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

// ---- state -----------------------------------------------------------------------

static const char *s_installStrings[INSTALL_STRING_COUNT];
static char16_t s_gameName[260];
static uint8_t s_instanceGuid[16];
static char16_t s_registryFolder[260];
static bool s_relaunch;

static const char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
static const char16_t kProgramName[] = u"Kestrune";

void InstallInit(const char *const strings[INSTALL_STRING_COUNT], const uint8_t instanceGuid[16]) {
    ASSERT(!s_registryFolder[0]);
    for (unsigned i = 0; i < INSTALL_STRING_COUNT; ++i)
        s_installStrings[i] = strings[i];
    OsShellCopy16(s_gameName, 260, OsShellFromUtf8(strings[0]).c_str());
    memcpy(s_instanceGuid, instanceGuid, 16);
    OsShellCopy16(s_registryFolder, 260, (std::u16string(u"Software\\Morvayne\\") + kProgramName).c_str());
}

void InstallResetForTest() {
    s_registryFolder[0] = 0;
    s_gameName[0] = 0;
    s_relaunch = false;
}

const char16_t *IInStrGetLocalizedGameName() {
    return s_gameName;
}

const char *InStrGet(unsigned index) {
    ASSERTMSG(index < INSTALL_STRING_COUNT, "index < arrsize(s_installStrings)");
    return s_installStrings[index] ? s_installStrings[index] : "";
}

void InStrGetWide(unsigned index, unsigned chars, char16_t *buffer) {
    OsShellCopy16(buffer, chars, OsShellFromUtf8(InStrGet(index)).c_str());
}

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

// ---- registry helpers -------------------------------------------------------------------

static HOsRegKey Hive(uint32_t flags) {
    return (flags & 1) ? OsRegMachine() : OsRegUser();
}

int InstallGetValue(const char16_t *valueName, unsigned chars, char16_t *result) {
    ASSERT(s_registryFolder[0]);
    result[0] = 0;
    static const struct { int where; uint32_t hive; } kOrder[] = {
        {INSTALL_FOUND_USER, 2}, {INSTALL_FOUND_MACHINE, 1}};
    for (const auto &o : kOrder) {
        HOsRegKey key = OsRegOpenKey(Hive(o.hive), s_registryFolder, OS_REG_READ);
        if (!key)
            continue;
        OsRegGetString(key, valueName, chars, result);
        OsRegCloseKey(key);
        if (result[0])
            return o.where;
    }
    return INSTALL_FOUND_NONE;
}

static int GetInstallPathUtf8(std::string *path) {
    char16_t buf[4096];
    int where = InstallGetValue(u"Path", 4096, buf);
    *path = where ? InPathAbsolute(OsShellToUtf8(buf)) : std::string();
    return path->empty() ? INSTALL_FOUND_NONE : where;
}

bool InstallGetPath(unsigned chars, char16_t *path) {
    std::string p;
    if (!GetInstallPathUtf8(&p)) {
        path[0] = 0;
        return false;
    }
    OsShellCopy16(path, chars, OsShellFromUtf8(p.c_str()).c_str());
    return true;
}

void InstallGetCdPath(unsigned chars, char16_t *path) {
    InstallGetValue(u"CD", chars, path);
}

bool InstallIsInitialized() {
    return s_registryFolder[0] != 0;
}

int32_t InstallGetTerritory() {
    ASSERT(s_registryFolder[0]);
    uint32_t value = 0;
    HOsRegKey key = OsRegOpenKey(OsRegUser(), s_registryFolder, OS_REG_READ);
    bool userOpened = key != nullptr;
    if (key) {
        bool found = OsRegGetDword(key, u"Territory", &value);
        OsRegCloseKey(key);
        if (found)
            return int32_t(value);
    }
    key = OsRegOpenKey(OsRegMachine(), s_registryFolder, OS_REG_READ);
    if (!key)
        return userOpened ? 0 : -1;
    OsRegGetDword(key, u"Territory", &value);
    OsRegCloseKey(key);
    return int32_t(value);
}

static HOsRegKey OpenInstallKeyForWrite() {
    std::string path;
    int where = GetInstallPathUtf8(&path);
    if (!where)
        return nullptr;
    return OsRegOpenKey(where == INSTALL_FOUND_MACHINE ? OsRegMachine() : OsRegUser(),
                        s_registryFolder, OS_REG_ALL_ACCESS);
}

void InstallSetTerritory(uint32_t value) {
    if (HOsRegKey key = OpenInstallKeyForWrite()) {
        OsRegSetDword(key, u"Territory", value);
        OsRegCloseKey(key);
    }
}

void InstallSetChapter(unsigned chapter) {
    if (HOsRegKey key = OpenInstallKeyForWrite()) {
        char name[32];
        snprintf(name, sizeof(name), "%s %d", "Chapter", int(chapter));
        OsRegSetString(key, OsShellFromUtf8(name).c_str(), u"1");
        OsRegCloseKey(key);
    }
}

bool InstallGetUserDataPath(char16_t *userDataPath, unsigned chars) {
    ASSERTMSG(userDataPath, "userDataPath");
    ASSERTMSG(chars, "chars");
    std::string base = OsShellXdgDir("XDG_DATA_HOME", ".local/share");
    if (base.empty()) {
        userDataPath[0] = 0;
        return false;
    }
    std::string path = base + "/" + OsShellToUtf8(s_gameName);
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

enum : uint32_t {
    ACTION_ALL_USERS = 1,
    ACTION_CURRENT_USER = 2,
    ACTION_OPTIONAL = 4,
    ACTION_NOTIFY = 8,
};

namespace {

class InstallAction {
public:
    explicit InstallAction(uint32_t flags) : m_flags(flags) {}
    virtual ~InstallAction() = default;
    virtual bool Do() = 0;
    virtual void Undo() = 0;
    uint32_t m_flags;
};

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

class InstallRegStringAction : public InstallAction {
public:
    InstallRegStringAction(uint32_t flags, std::u16string key, std::u16string value, std::u16string text)
        : InstallAction(flags), m_key(std::move(key)), m_value(std::move(value)), m_text(std::move(text)) {}
    bool Do() override {
        HOsRegKey key = OsRegCreateKey(Hive(m_flags), m_key.c_str(), OS_REG_ALL_ACCESS);
        bool ok = key != nullptr;
        if (key && !m_value.empty())
            ok = OsRegSetString(key, m_value.c_str(), m_text.c_str());
        OsRegCloseKey(key);
        if (!ok)
            m_key.clear();
        return ok;
    }
    void Undo() override {
        if (m_key.empty())
            return;
        if (HOsRegKey key = OsRegOpenKey(Hive(m_flags), m_key.c_str(), OS_REG_ALL_ACCESS)) {
            if (!m_value.empty())
                OsRegDeleteValue(key, m_value.c_str());
            OsRegCloseKey(key);
        }
        OsRegDeleteKey(Hive(m_flags), m_key.c_str());
    }
private:
    std::u16string m_key, m_value, m_text;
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

using ActionList = std::vector<std::unique_ptr<InstallAction>>;

}  // namespace

static void AddReg(ActionList *list, uint32_t flags, const std::u16string &key, const std::u16string &value,
                   const std::u16string &text) {
    list->push_back(std::make_unique<InstallRegStringAction>(flags, key, value, text));
}

// Only the removal exists: the game library's task folders and the media
// centre entries have no counterpart on this desktop.
static void InstallAddGameExplorer(ActionList *list) {
    list->push_back(std::make_unique<InstallGameExplorerAction>(s_instanceGuid, 13));
    list->push_back(std::make_unique<InstallGameExplorerAction>(s_instanceGuid, 14));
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
    std::string game = OsShellToUtf8(s_gameName);
    const bool removeFiles = !record || record->filesInside;

    list->push_back(std::make_unique<InstallFolderAction>(InPathFolder(target), 0, true,
                                                          record ? record->made : std::vector<std::string>()));
    list->push_back(std::make_unique<InstallProgramAction>(removeFiles ? file : std::string(), image, bytes));
    AddReg(list, ACTION_ALL_USERS, u"Software\\Morvayne\\", u"", u"");
    AddReg(list, ACTION_CURRENT_USER, u"Software\\Morvayne\\", u"", u"");
    AddReg(list, ACTION_ALL_USERS, s_registryFolder, u"Path", target16);
    AddReg(list, ACTION_CURRENT_USER, s_registryFolder, u"Path", target16);
    std::u16string src = OsShellFromUtf8(InProgramPath().c_str());
    AddReg(list, ACTION_ALL_USERS, s_registryFolder, u"Src", src);
    AddReg(list, ACTION_CURRENT_USER, s_registryFolder, u"Src", src);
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

    std::u16string uninstallKey = std::u16string(kUninstallKey) + kProgramName;
    std::string uninstallCmd = "\"" + target + "\" -uninstall";
    for (uint32_t flags : {ACTION_ALL_USERS, ACTION_CURRENT_USER}) {
        AddReg(list, flags, uninstallKey, u"", u"");
        AddReg(list, flags, uninstallKey, u"DisplayName", s_gameName);
        AddReg(list, flags, uninstallKey, u"UninstallString", OsShellFromUtf8(uninstallCmd.c_str()));
    }

    // Uninstall only: the archive and the patch file beside the program. Other
    // files of the folder (logs, screenshots) are the player's and stay.
    if (!bytes && !image && removeFiles) {
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, ".dat")));
        list->push_back(std::make_unique<InstallDeleteFilesAction>(InPathSetExtension(target, ".tmp")));
    }
}

// The install's record, beside "Path" in the chosen hive: "Folder" is the
// folder the program went into, "Made N" the folders the install created
// (deepest first). An uninstall trusts a program path only inside "Folder".
static void InstallWriteRecord(uint32_t variant, const std::string &folder, const std::vector<std::string> &made) {
    HOsRegKey key = OsRegOpenKey((variant & ACTION_ALL_USERS) ? OsRegMachine() : OsRegUser(), s_registryFolder,
                                 OS_REG_ALL_ACCESS);
    if (!key) {
        LogMsgA(2, "Install: cannot record the install's folders");
        return;
    }
    OsRegSetString(key, u"Folder", OsShellFromUtf8(folder.c_str()).c_str());
    for (size_t i = 0; i < made.size(); ++i) {
        char name[32];
        snprintf(name, sizeof(name), "Made %u", unsigned(i));
        OsRegSetString(key, OsShellFromUtf8(name).c_str(), OsShellFromUtf8(made[i].c_str()).c_str());
    }
    OsRegCloseKey(key);
}

static InstallRecord InstallReadRecord(int where, const std::string &path) {
    InstallRecord record;
    HOsRegKey key = OsRegOpenKey(where == INSTALL_FOUND_MACHINE ? OsRegMachine() : OsRegUser(), s_registryFolder,
                                 OS_REG_READ);
    if (!key)
        return record;
    char16_t buf[4096];
    OsRegGetString(key, u"Folder", 4096, buf);
    std::string folder = buf[0] ? InPathAbsolute(OsShellToUtf8(buf)) : std::string();
    struct stat st {};
    record.filesInside = !folder.empty() && folder != "/" && InPathFolder(path) == folder &&
                         (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode));
    for (unsigned i = 0;; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "Made %u", i);
        buf[0] = 0;
        OsRegGetString(key, OsShellFromUtf8(name).c_str(), 4096, buf);
        if (!buf[0])
            break;
        record.made.push_back(InPathAbsolute(OsShellToUtf8(buf)));
    }
    OsRegCloseKey(key);
    return record;
}

static bool Fits(uint32_t flags, uint32_t variant) {
    uint32_t v = flags & 3;
    return !v || !variant || (v & variant);
}

static void InstallFinish(ActionList *list, int from, uint32_t variant) {
    for (int i = from; i >= 0; --i)
        if (Fits((*list)[size_t(i)]->m_flags, variant))
            (*list)[size_t(i)]->Undo();
    list->clear();
}

bool InstallRun(const void *image, unsigned bytes, const char16_t *targetPath, bool start) {
    ASSERT(s_registryFolder[0]);
    std::string target = InPathAbsolute(OsShellToUtf8(targetPath));
    if (target.empty())
        return false;
    std::string file = target == InProgramPath() ? InPathSetExtension(target, ".tmp") : target;

    ActionList list;
    InstallBuildActions(&list, target, file, image, bytes);
    uint32_t variant = 0;
    int stoppedAt = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        InstallAction *a = list[i].get();
        uint32_t v = a->m_flags & 3;
        if (v && variant && !(v & variant))
            continue;
        if (a->Do()) {
            variant |= v;
            continue;
        }
        if (!v || variant) {
            if (a->m_flags & ACTION_OPTIONAL)
                continue;
            stoppedAt = int(i);
            break;
        }
        variant = v == ACTION_ALL_USERS ? ACTION_CURRENT_USER : ACTION_ALL_USERS;
    }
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
    ASSERT(s_registryFolder[0]);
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
    OsRegDeleteKey(OsRegMachine(), s_registryFolder);
    OsRegDeleteKey(OsRegUser(), s_registryFolder);
    OsShellMessageBox(InStrGet(0), InStrGet(14), OS_MB_OK);
}

// There is no elevation to ask for here, and none is needed: what would be
// written beside the program (the data archive first) goes to the user data
// folder when the program's folder is not writable. So the check passes.
bool InstallCheckAdmin() {
    return true;
}

void InstallRelaunchElevated() {
    if (s_relaunch)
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
