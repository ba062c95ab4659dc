#include "base/os/install/infolder.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstall.h"
#include "base/os/install/ininternal.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

static const unsigned kRequiredMb = 3600;
static const unsigned kErrorEmptyFolder = 3;

static uint64_t DefaultFreeBytes(const char *folder) {
    struct statvfs vfs {};
    if (statvfs(folder, &vfs) != 0)
        return 0;
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

static InstallFreeBytesProc s_freeBytes = DefaultFreeBytes;

void InstallSetFreeBytesProc(InstallFreeBytesProc proc) {
    s_freeBytes = proc ? proc : DefaultFreeBytes;
}

static bool IsDir(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The deepest folder of path that already exists.
static std::string ExistingAncestor(const std::string &path) {
    std::string cur = path;
    while (!cur.empty() && !IsDir(cur)) {
        size_t slash = cur.rfind('/');
        cur = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : cur.substr(0, slash);
    }
    return cur;
}

// Removes the folders of path below `keep` that are empty, deepest first.
static void RemoveCreated(const std::string &path, const std::string &keep) {
    std::string cur = path;
    while (cur.size() > keep.size() && cur.compare(0, keep.size(), keep) == 0) {
        if (rmdir(cur.c_str()) != 0)
            break;
        cur = InPathFolder(cur);
    }
}

static unsigned Prepare(unsigned chars, char16_t *folder, std::string *full, std::string *existed) {
    full->clear();
    if (!folder[0])
        return kErrorEmptyFolder;
    std::string abs = InPathAbsolute(OsShellToUtf8(folder));
    if (abs.empty())
        return ENOENT;
    *existed = ExistingAncestor(abs);
    *full = abs;
    errno = 0;
    if (!OsShellMakeDirs(abs))
        return errno ? unsigned(errno) : unsigned(EACCES);
    std::string probe = abs + "/_temp$.dat";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return unsigned(errno);
    close(fd);
    unlink(probe.c_str());
    OsShellCopy16(folder, chars, OsShellFromUtf8(abs.c_str()).c_str());
    return 0;
}

unsigned InstallPrepareFolder(unsigned chars, char16_t *folder, char16_t *full) {
    std::string fullPath, existed;
    unsigned err = Prepare(chars, folder, &fullPath, &existed);
    OsShellCopy16(full, chars, err ? u"" : OsShellFromUtf8(fullPath.c_str()).c_str());
    return err;
}

int InstallTryFolder(unsigned chars, char16_t *folder) {
    if (!folder[0])
        return 0;
    std::string withGame = OsShellToUtf8(folder) + "/" + OsShellToUtf8(IInStrGetLocalizedGameName());
    OsShellCopy16(folder, chars, OsShellFromUtf8(withGame.c_str()).c_str());
    std::string full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    if (!full.empty())
        RemoveCreated(full, existed);
    return err == 0;
}

// Only the folders the check itself created are removed again: a folder the
// player made beforehand stays, even when empty.
int InstallCheckFolder(unsigned chars, char16_t *folder) {
    std::string full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    char message[1024] = "";
    if (err) {
        snprintf(message, sizeof(message), "%s %s (%u)", InStrGet(err == kErrorEmptyFolder ? 4 : 5),
                 err == kErrorEmptyFolder ? "" : strerror(int(err)), err);
    } else {
        unsigned freeMb = unsigned(s_freeBytes(full.c_str()) / 1000000ull);
        if (freeMb < kRequiredMb)
            snprintf(message, sizeof(message), InStrGet(13), kRequiredMb, freeMb);
    }
    if (!full.empty())
        RemoveCreated(full, existed);
    if (!message[0])
        return 1;
    OsShellMessageBox(InStrGet(4), message, OS_MB_OK);
    return 0;
}

void InstallGetDefaultFolder(unsigned chars, char16_t *directory) {
    ASSERTMSG(chars, "chars");
    ASSERTMSG(directory, "directory");
    ASSERT(*IInStrGetLocalizedGameName());
    char16_t path[4096];
    if (InstallGetPath(4096, path)) {
        std::string folder = InPathFolder(OsShellToUtf8(path));
        OsShellCopy16(directory, chars, OsShellFromUtf8(folder.c_str()).c_str());
        return;
    }
    std::string own = InProgramPath();
    std::string name = own.substr(own.rfind('/') + 1);
    if (name != "KsSetup" && name != "KsSetupFull" && name != "KsSetup.exe" && name != "KsSetupFull.exe") {
        OsShellCopy16(directory, chars, OsShellFromUtf8(InPathFolder(own).c_str()).c_str());
        return;
    }
    for (unsigned id : {unsigned(INSTALL_FOLDER_PROGRAM_FILES), unsigned(INSTALL_FOLDER_PERSONAL)}) {
        if (InstallGetShellFolder(id, 4096, path) && InstallTryFolder(4096, path)) {
            OsShellCopy16(directory, chars, path);
            return;
        }
    }
    if (HOsRegKey key = OsRegOpenKey(OsRegMachine(), u"Software\\Microsoft\\Windows\\CurrentVersion", OS_REG_READ)) {
        OsRegGetString(key, u"ProgramFilesDir", 4096, path);
        OsRegCloseKey(key);
        if (InstallTryFolder(4096, path)) {
            OsShellCopy16(directory, chars, path);
            return;
        }
    }
    std::string fallback = OsShellXdgDir("HOME", "") + "/" + OsShellToUtf8(IInStrGetLocalizedGameName());
    OsShellCopy16(directory, chars, OsShellFromUtf8(fallback.c_str()).c_str());
}

// There is no folder-tree dialog: the proposed folder stands.
int InstallChooseFolder(unsigned chars, char16_t *folder) {
    (void)chars;
    (void)folder;
    return 0;
}
