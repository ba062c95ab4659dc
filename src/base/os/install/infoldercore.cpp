// The folder checks that are the same on every platform.
#include "base/os/install/infoldercore.h"

#include "base/os/install/infolder.h"
#include "base/os/install/ininstall.h"
#include "base/os/install/ininstallcore.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"

#include <cstdio>
#include <vector>

// The one err value that InFolderCheckMessage answers with string 4; any other nonzero err gets
// string 5.
static const unsigned kErrorEmptyFolder = 3;

static InstallFreeBytesProc s_freeBytes = InFolderDefaultFreeBytes;

// Null brings back the platform's own measurement, so s_freeBytes can be called without a null
// check.
void InstallSetFreeBytesProc(InstallFreeBytesProc proc) {
    s_freeBytes = proc ? proc : InFolderDefaultFreeBytes;
}

std::string InFolderCheckMessage(unsigned err, std::string (*errorText)(unsigned), const std::string &full,
                                 unsigned requiredMb) {
    // Starts empty and stays so when the folder will do, which InFolderCheckShow reads as a pass.
    // Longer texts are cut at 1023 bytes.
    char message[1024] = "";
    if (err) {
        snprintf(message, sizeof(message), "%s %s (%u)", InStrGet(err == kErrorEmptyFolder ? 4 : 5),
                 errorText(err).c_str(), err);
    } else {
        // A megabyte is 1000000 bytes here and the division rounds down: 3599999999 bytes count as
        // 3599 MB, which fails a need of 3600, while 3600000000 bytes just pass.
        unsigned freeMb = unsigned(s_freeBytes(full.c_str()) / 1000000ull);
        if (freeMb < requiredMb)
            snprintf(message, sizeof(message), InStrGet(13), requiredMb, freeMb);
    }
    return message;
}

int InFolderCheckShow(const std::string &message) {
    if (message.empty())
        return 1;
    OsShellMessageBox(InStrGet(4), message.c_str(), OS_MB_OK);
    return 0;
}

// A candidate counts only once InstallTryFolder accepts it. When none does, directory is left as
// the caller passed it.
bool InFolderFindDefault(unsigned chars, char16_t *directory) {
    std::vector<char16_t> path(IN_PATH_CHARS);
    for (unsigned id : {unsigned(INSTALL_FOLDER_PROGRAM_FILES), unsigned(INSTALL_FOLDER_PERSONAL)}) {
        if (InstallGetShellFolder(id, IN_PATH_CHARS, path.data()) && InstallTryFolder(IN_PATH_CHARS, path.data())) {
            OsShellCopy16(directory, chars, path.data());
            return true;
        }
    }
    if (HOsRegKey key = OsRegOpenKey(OsRegMachine(), u"Software\\Microsoft\\Windows\\CurrentVersion", OS_REG_READ)) {
        OsRegGetString(key, u"ProgramFilesDir", IN_PATH_CHARS, path.data());
        OsRegCloseKey(key);
        if (InstallTryFolder(IN_PATH_CHARS, path.data())) {
            OsShellCopy16(directory, chars, path.data());
            return true;
        }
    }
    return false;
}
