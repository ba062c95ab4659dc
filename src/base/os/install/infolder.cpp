/*
 * Finds a folder for the installation, checks that it can be written, and lets the player type
 * another in a small dialog. The checks share Prepare, which makes the path absolute, creates it
 * and writes a probe file; its result is 0, an errno value or the code for an empty path. It also
 * reports which part existed before, so that trying and checking can remove what they created,
 * while InstallPrepareFolder leaves the folders in place. The dialog turns input into actions and
 * closes on OK only if the check accepts the path.
 */
#include "base/os/install/infolder.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/infoldercore.h"
#include "base/os/install/ininstall.h"
#include "base/os/install/ininternal.h"
#include "base/os/osdialog.h"
#include "base/os/osinput.h"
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
// Shares one number range with the errno values that Prepare returns, so ErrorText has to test for
// it before it asks strerror.
static const unsigned kErrorEmptyFolder = 3;

// Counts the blocks open to ordinary users, in units of f_frsize, and widens both before
// multiplying so that large disks do not overflow. A failed query gives 0, the same as a full
// disk.
uint64_t InFolderDefaultFreeBytes(const char *folder) {
    struct statvfs vfs {};
    if (statvfs(folder, &vfs) != 0)
        return 0;
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

static bool IsDir(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The deepest folder of path that already exists.
static std::string ExistingAncestor(const std::string &path) {
    // With only "/home/a" present, "/home/a/Games/K" is cut to "/home/a/Games" and then to
    // "/home/a". A slash at position 0 leads to "/", and a relative name without a slash ends the
    // loop empty.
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
        // rmdir refuses a folder that is not empty, so files are never lost here, and the walk
        // stops there because the parents cannot be empty either.
        if (rmdir(cur.c_str()) != 0)
            break;
        cur = InPathFolder(cur);
    }
}

// On success folder is rewritten with the absolute path. full is set before anything is created
// and stays set if a later step fails, so a caller can still clean up; existed has meaning only
// when full is not empty.
static unsigned Prepare(unsigned chars, char16_t *folder, std::string *full, std::string *existed) {
    full->clear();
    if (!folder[0])
        return kErrorEmptyFolder;
    std::string abs = InPathAbsolute(OsShellToUtf8(folder));
    if (abs.empty())
        return ENOENT;
    *existed = ExistingAncestor(abs);
    *full = abs;
    // Cleared so that an old error is not reported for this call; if creation fails without
    // setting errno, EACCES stands in.
    errno = 0;
    if (!OsShellMakeDirs(abs))
        return errno ? unsigned(errno) : unsigned(EACCES);
    // An existing folder may still refuse files, for example on a read-only mount, so a real file
    // is created to find out.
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

// Appends the game's name to folder and leaves it there even when the try fails, so the caller
// passes a copy if it still needs the original.
int InstallTryFolder(unsigned chars, char16_t *folder) {
    if (!folder[0])
        return 0;
    std::string withGame = OsShellToUtf8(folder) + "/" + OsShellToUtf8(IInStrGetLocalizedGameName());
    OsShellCopy16(folder, chars, OsShellFromUtf8(withGame.c_str()).c_str());
    std::string full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    // Also done after an error, since some levels of the path may have been created before the
    // failure.
    if (!full.empty())
        RemoveCreated(full, existed);
    return err == 0;
}

static std::string ErrorText(unsigned err) {
    return err == kErrorEmptyFolder ? "" : strerror(int(err));
}

// Only the folders the check itself created are removed again: a folder the
// player made beforehand stays, even when empty.
int InstallCheckFolder(unsigned chars, char16_t *folder) {
    std::string full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    // Built before the cleanup, while the folders made for the check are still there.
    std::string message = InFolderCheckMessage(err, ErrorText, full, kRequiredMb);
    if (!full.empty())
        RemoveCreated(full, existed);
    return InFolderCheckShow(message);
}

// Takes the first that applies: the folder of the recorded installation, the program's own folder
// unless it is a setup program, the folder InFolderFindDefault picks, and last the game's name
// under HOME.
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
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    std::string name = own.substr(own.rfind('/') + 1);
    if (name != "KsSetup" && name != "KsSetupFull" && name != "KsSetup.exe" && name != "KsSetupFull.exe") {
        OsShellCopy16(directory, chars, OsShellFromUtf8(InPathFolder(own).c_str()).c_str());
        return;
    }
    if (InFolderFindDefault(chars, directory))
        return;
    std::string fallback = OsShellXdgDir("HOME", "") + "/" + OsShellToUtf8(IInStrGetLocalizedGameName());
    OsShellCopy16(directory, chars, OsShellFromUtf8(fallback.c_str()).c_str());
}

// ---- folder dialog ---------------------------------------------------------------

// Layout in pixels: the label, the path box and the OK and Cancel buttons.
static const int32_t kLabel[4] = {12, 12, 488, 30};
// Rectangles are left, top, right, bottom, with right and bottom outside: the OK button takes x
// from 296 to 385.
static const int32_t kEdit[4] = {12, 34, 488, 58};
static const int32_t kOk[4] = {296, 76, 386, 100};
static const int32_t kCancel[4] = {398, 76, 488, 100};
static const unsigned kDialogWidth = 500, kDialogHeight = 112;

static bool Inside(const int32_t r[4], int32_t x, int32_t y) {
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// Changes only the text and reports what the player asked for; checking the folder and closing are
// left to the dialog.
InFolderAction InFolderDialogInput(InFolderEdit *edit, const OsInputEvent &e) {
    switch (e.type) {
    case OS_INPUT_CHAR:
        // The buffer holds 260 units with the terminator, so the text stops at 259. Control codes
        // and 127 are not text.
        if (e.value >= 32 && e.value != 127 && edit->length + 1 < 260) {
            edit->text[edit->length++] = char16_t(e.value);
            edit->text[edit->length] = 0;
        }
        return IN_FOLDER_NONE;
    case OS_INPUT_KEY_DOWN:
        if (e.value == OS_KEY_BACKSPACE && edit->length)
            edit->text[--edit->length] = 0;
        if (e.value == OS_KEY_ENTER || e.value == OS_KEY_PAD_ENTER)
            return IN_FOLDER_OK;
        if (e.value == OS_KEY_ESCAPE)
            return IN_FOLDER_CANCEL;
        return IN_FOLDER_NONE;
    case OS_INPUT_BUTTON_UP:
        if (e.value == OS_BUTTON_LEFT && Inside(kOk, e.x, e.y))
            return IN_FOLDER_OK;
        if (e.value == OS_BUTTON_LEFT && Inside(kCancel, e.x, e.y))
            return IN_FOLDER_CANCEL;
        return IN_FOLDER_NONE;
    default:
        return IN_FOLDER_NONE;
    }
}

namespace {

// The path is typed: there is no folder tree to browse.
class CFolderDialog : public COsDialogOwner {
public:
    void OnIdle() override {}
    void OnInput(const OsInputEvent &e) override {
        InFolderAction a = InFolderDialogInput(&m_edit, e);
        if (a == IN_FOLDER_OK) {
            // The check rewrites its buffer with the absolute path, so it gets a copy: a refused
            // path stays as typed, and m_result stays -1, which keeps the dialog open.
            char16_t candidate[260];
            OsShellCopy16(candidate, 260, m_edit.text);
            if (InstallCheckFolder(260, candidate)) {
                OsShellCopy16(m_edit.text, 260, candidate);
                m_result = 1;
            }
        } else if (a == IN_FOLDER_CANCEL) {
            m_result = 0;
        }
        OsDialogRepaint(this);
    }
    void OnPaint(uint8_t *pixels, unsigned width) override {
        Box(pixels, width, kEdit, 0xFF);
        Box(pixels, width, kOk, 0xE0);
        Box(pixels, width, kCancel, 0xE0);
        OsDialogDrawText(this, 0, 0, kLabel, 0, Plain(InStrGet(1)).c_str(), nullptr);
        const int32_t text[4] = {kEdit[0] + 4, kEdit[1], kEdit[2] - 4, kEdit[3]};
        // The end of a long path stays in view.
        unsigned from = 0;
        // Drops units from the front until the rest fits the 484 - 16 = 468 pixels inside the box.
        while (from < m_edit.length &&
               OsDialogGetTextWidth(this, 0, m_edit.text + from) > unsigned(text[2] - text[0]))
            ++from;
        OsDialogDrawText(this, 0, 0, text, OS_DRAW_VCENTER, m_edit.text + from, nullptr);
        OsDialogDrawText(this, 0, 0, kOk, OS_DRAW_CENTER | OS_DRAW_VCENTER, Plain(InStrGet(6)).c_str(), nullptr);
        OsDialogDrawText(this, 0, 0, kCancel, OS_DRAW_CENTER | OS_DRAW_VCENTER, Plain(InStrGet(7)).c_str(), nullptr);
    }
    InFolderEdit m_edit{};
    // -1 while the dialog is open, 1 once a folder is accepted, 0 when cancelled.
    int m_result = -1;

private:
    static std::u16string Plain(const char *text) {
        std::u16string out = OsShellFromUtf8(text);
        // The text is drawn as it stands, so the "&" that marks a shortcut letter in dialog texts
        // would show.
        std::erase(out, u'&');
        return out;
    }
    static void Box(uint8_t *pixels, unsigned width, const int32_t r[4], uint8_t fill) {
        for (int32_t y = r[1]; y < r[3]; ++y) {
            for (int32_t x = r[0]; x < r[2]; ++x) {
                bool edge = y == r[1] || y == r[3] - 1 || x == r[0] || x == r[2] - 1;
                // Three bytes a pixel, rows without padding; all three get the same value, so the
                // order of the colours does not matter.
                uint8_t *p = pixels + (size_t(y) * width + size_t(x)) * 3;
                p[0] = p[1] = p[2] = edge ? 0x60 : fill;
            }
        }
    }
};

}  // namespace

// Returns 1 with the accepted path in folder, or 0 with folder unchanged.
int InstallChooseFolder(unsigned chars, char16_t *folder) {
    CFolderDialog dialog;
    OsShellCopy16(dialog.m_edit.text, 260, folder);
    // Typing appends at length, so it must match the text copied in.
    dialog.m_edit.length = unsigned(OsShellLen16(dialog.m_edit.text));
    std::u16string title = OsShellFromUtf8(InStrGet(3));
    if (!OsDialogCreate(&dialog, title.c_str(), kDialogWidth, kDialogHeight, true))
        return 0;
    OsDialogAddFont(&dialog, 13, false, false);
    OsDialogRepaint(&dialog);
    // A window closed from outside ends the loop with m_result still -1, which counts as cancelled
    // below.
    while (dialog.m_result < 0 && OsDialogGetWindow(&dialog))
        OsPumpMessages(true);
    OsDialogDestroy(&dialog);
    if (dialog.m_result != 1)
        return 0;
    OsShellCopy16(folder, chars, dialog.m_edit.text);
    return 1;
}
