/*
 * Runs the installer for real against files and registry hives below a test root, and replaces
 * what would reach outside it: message boxes, process starts and the free space measurement. The
 * fixture installs these hooks before a test and takes them out afterwards; the captured boxes and
 * launches sit in file-level lists that tests read back. Most cases install a small fake program
 * image, look at the files, registry values and menu entries it left, then uninstall and check
 * what is gone and what stayed. The remaining ones cover the folder dialog's input, the
 * thumbnail's JPEG data and the text of desktop entries, and need no fixture.
 */
#include "base/os/install/ininstall.h"

#include "base/os/install/infolder.h"
#include "base/os/install/ininstallcore.h"
#include "base/os/install/ininternal.h"
#include "base/os/install/inlink.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/os/install/testsupport/inteststrings.h"
#include "base/os/ospatch.h"
#include "base/os/osinput.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {


// The hooks below are free functions with no fixture to write to, so their results land here.
// SetUp clears both lists, which lets a test count entries from zero.
std::vector<std::string> s_boxes;
std::vector<std::vector<std::string>> s_launches;

// Joins caption and text with a bar so that one comparison covers both, as in "Kestrune|Uninstall
// Successful".
void CaptureBox(const char *caption, const char *text, unsigned) {
    s_boxes.push_back(std::string(caption) + "|" + text);
}

// Copies the null-terminated argument list and reports success, so the caller carries on as if the
// program had started, though no process exists.
bool CaptureSpawn(const char *, const char *const *argv) {
    std::vector<std::string> args;
    for (; *argv; ++argv)
        args.push_back(*argv);
    s_launches.push_back(args);
    return true;
}

// Ample room by default, 100000 MB; FolderChecks lowers it to sit on either side of the required
// 3600 MB.
uint64_t s_freeBytes = 100000000000ull;
uint64_t FakeFree(const char *) { return s_freeBytes; }

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before InstallInit, since it forgets the state that InstallInit sets.
        InstallResetForTest();
        InstallInit(IN_TEST_STRINGS, IN_TEST_GUID);
        s_boxes.clear();
        s_launches.clear();
        s_freeBytes = 100000000000ull;
        OsShellSetMessageBoxHook(CaptureBox);
        OsPatchSetSpawnProc(CaptureSpawn);
        // The running program lies outside the target folder, so InstallRun writes straight to the
        // target name. A test that wants the .tmp route has to move the program path onto the
        // target.
        installer = env.root + "/dl/KsSetup";
        InTestWriteFile(installer, "setup");
        InSetProgramPathForTest(std::u16string(installer.begin(), installer.end()).c_str());
        // The patch step keeps a program path of its own, so both overrides have to name the same
        // file.
        OsPatchSetProgramPath(std::u16string(installer.begin(), installer.end()).c_str());
        InstallSetFreeBytesProc(FakeFree);
        target = env.root + "/games/Kestrune/Ks";
    }
    void TearDown() override {
        // Covers tests that installed without releasing the patch lock themselves; left held, it
        // would carry over into the next test of this process.
        OsPatchReleaseLock();
        OsShellSetMessageBoxHook(nullptr);
        OsPatchSetSpawnProc(nullptr);
        OsPatchSetProgramPath(nullptr);
        InSetProgramPathForTest(nullptr);
        // Null selects the real measurement again, so no later test depends on FakeFree by
        // accident.
        InstallSetFreeBytesProc(nullptr);
        InstallResetForTest();
    }
    // Widens byte by byte, which is right for ASCII text only; a path with other characters would
    // need a real UTF-8 conversion.
    static std::u16string W(const std::string &s) { return std::u16string(s.begin(), s.end()); }
    // Passes start as true, so a successful install also shows up in s_launches.
    bool Install(const std::string &path) {
        return InstallRun(image.data(), unsigned(image.size()), W(path).c_str(), true);
    }
    // The marker file makes the machine hive refuse writes, which pushes an install to its
    // current-user variant. It stays in force for the rest of the test.
    void MakeMachineReadOnly() { InTestWriteFile(env.root + "/reg/machine/ReadOnly", ""); }
    // Gives an empty string when the key does not open, because buf starts zeroed. An empty result
    // therefore cannot tell a missing key from an empty value.
    std::string RegValue(HOsRegKey hive, const char16_t *key, const char16_t *value) {
        char16_t buf[512] = {};
        if (HOsRegKey k = OsRegOpenKey(hive, key, OS_REG_READ)) {
            OsRegGetString(k, value, 512, buf);
            OsRegCloseKey(k);
        }
        std::string out;
        for (char16_t *p = buf; *p; ++p)
            out += char(*p);
        return out;
    }

    // As a member it is built before SetUp uses its root and destroyed only after TearDown has
    // removed the hooks.
    InTestRoot env;
    std::string installer, target;
    // The literal is split because E and F are hex digits and would otherwise be read into the
    // \x7f escape. The length 18 is that one byte plus the 17 characters after it.
    std::string image = std::string("\x7f" "ELF program image", 18);
};

const char16_t kKey[] = u"Software\\Morvayne\\Kestrune";
const char16_t kUninstall[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune";

TEST_F(InstallTest, AllUsersInstallThenUninstallRemovesOnlyItsFiles) {
    // With no install key in either hive the territory reads -1, as it does again after the
    // uninstall below.
    EXPECT_EQ(InstallGetTerritory(), -1);
    ASSERT_TRUE(Install(target));

    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The execute bit comes from InWriteProgramFile, which sets mode 0755 on the open file and so
    // does not depend on the umask.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(InTestReadFile(target), image);
    EXPECT_EQ(RegValue(OsRegMachine(), kKey, u"Path"), target);
    EXPECT_EQ(RegValue(OsRegMachine(), kKey, u"Src"), installer);
    // The action list holds Path for both hives, but only the actions of the chosen variant run.
    EXPECT_EQ(RegValue(OsRegUser(), kKey, u"Path"), "");
    EXPECT_EQ(RegValue(OsRegMachine(), kUninstall, u"UninstallString"), "\"" + target + "\" -uninstall");
    EXPECT_EQ(RegValue(OsRegMachine(), kUninstall, u"DisplayName"), "Kestrune");

    // Menu entries go into a subfolder with the game's name, because the menu rows of the shortcut
    // table have option bit 2 set.
    std::string menu = env.root + "/usr/share/applications/Kestrune/";
    std::string entry = InTestReadFile(menu + "Kestrune.desktop");
    EXPECT_NE(entry.find("Type=Application\nName=Kestrune\nExec=\"" + target + "\""), std::string::npos);
    EXPECT_NE(InTestReadFile(menu + "Kestrune Web Site.desktop").find("URL=https://www.kestrune.example/"),
              std::string::npos);
    EXPECT_TRUE(InTestFileExists(menu + "Kestrune Support Web Site.desktop"));
    // The current-user entries belong to the variant not chosen.
    EXPECT_FALSE(InTestFileExists(env.root + "/home/.local/share/applications/Kestrune"));
    // The desktop stays empty in an all-users install: InstallGetShellFolder knows no common
    // desktop and that row is skipped, while the user's desktop row belongs to the other variant.
    EXPECT_FALSE(InTestFileExists(env.root + "/home/Desktop/Kestrune.desktop"));

    // The patch step starts the freshly written copy.
    ASSERT_EQ(s_launches.size(), 1u);
    // The image was written to Ks, yet the patch step launches it under the name Ks.tmp with
    // -image as the last argument.
    EXPECT_EQ(s_launches[0][0], env.root + "/games/Kestrune/Ks.tmp");
    EXPECT_EQ(s_launches[0].back(), "-image");
    OsPatchReleaseLock();

    char16_t path[512];
    ASSERT_TRUE(InstallGetPath(512, path));
    EXPECT_EQ(path, W(target));
    // Territory and chapter are written after the install, so no action in the list knows them.
    // They disappear only because InstallUninstall deletes the whole key at its end.
    InstallSetTerritory(3);
    InstallSetChapter(2);
    EXPECT_EQ(InstallGetTerritory(), 3);
    EXPECT_EQ(RegValue(OsRegMachine(), kKey, u"Chapter 2"), "1");

    std::string folder = env.root + "/games/Kestrune/";
    // InPathSetExtension turns the installed path Ks into Ks.dat, one of the two extra names an
    // uninstall deletes. The log is on no list, and since it remains, removing the folder fails
    // and the folder stays too.
    InTestWriteFile(folder + "Ks.dat", "archive");
    InTestWriteFile(folder + "Morvayne.log", "player's log");
    InstallUninstall();
    EXPECT_FALSE(InTestFileExists(target));
    EXPECT_FALSE(InTestFileExists(folder + "Ks.dat"));
    EXPECT_FALSE(InTestFileExists(folder + "Ks.tmp"));
    EXPECT_EQ(InTestReadFile(folder + "Morvayne.log"), "player's log");
    EXPECT_FALSE(InTestFileExists(menu + "Kestrune.desktop"));
    EXPECT_FALSE(InTestFileExists(menu + "Kestrune Web Site.desktop"));
    EXPECT_EQ(OsRegOpenKey(OsRegMachine(), kKey, OS_REG_READ), nullptr);
    EXPECT_EQ(OsRegOpenKey(OsRegMachine(), kUninstall, OS_REG_READ), nullptr);
    EXPECT_EQ(InstallGetTerritory(), -1);
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0], "Kestrune|Uninstall Successful");

    // A second uninstall finds nothing to do.
    s_boxes.clear();
    // The install path is no longer found in either hive, so InstallUninstall returns before it
    // builds actions or shows its box.
    InstallUninstall();
    EXPECT_TRUE(s_boxes.empty());
}

TEST_F(InstallTest, ReadOnlyMachineHiveInstallsForTheCurrentUser) {
    MakeMachineReadOnly();
    ASSERT_TRUE(Install(target));
    EXPECT_EQ(RegValue(OsRegUser(), kKey, u"Path"), target);
    EXPECT_EQ(RegValue(OsRegMachine(), kKey, u"Path"), "");
    EXPECT_FALSE(InTestFileExists(env.root + "/usr/share/applications/Kestrune"));
    EXPECT_TRUE(InTestFileExists(env.root + "/home/.local/share/applications/Kestrune/Kestrune.desktop"));
    // Unlike the all-users case there is a desktop entry here, as the user's desktop is a known
    // folder. It has to exist already: the installer does not create one.
    EXPECT_TRUE(InTestFileExists(env.root + "/home/Desktop/Kestrune.desktop"));
    // The install key exists but no territory has been stored in it, which reads as 0 and not as
    // the -1 of a missing install.
    EXPECT_EQ(InstallGetTerritory(), 0);  // only the user key opens
    InstallSetTerritory(5);
    EXPECT_EQ(InstallGetTerritory(), 5);

    InstallUninstall();
    EXPECT_FALSE(InTestFileExists(target));
    EXPECT_FALSE(InTestFileExists(env.root + "/home/Desktop/Kestrune.desktop"));
    EXPECT_EQ(OsRegOpenKey(OsRegUser(), kKey, OS_REG_READ), nullptr);
}

TEST_F(InstallTest, OverTheRunningProgramWritesTheTmpName) {
    InTestWriteFile(target, "old");
    // With program path and target equal, InstallRun swaps the extension and writes Ks.tmp. The
    // old file keeps its content because the launch that would go on from there is only captured.
    InSetProgramPathForTest(W(target).c_str());
    ASSERT_TRUE(Install(target));
    EXPECT_EQ(InTestReadFile(target), "old");
    EXPECT_EQ(InTestReadFile(env.root + "/games/Kestrune/Ks.tmp"), image);
}

TEST_F(InstallTest, LockedTargetIsMovedAside) {
    InTestWriteFile(target, "locked");
    // .000 cannot take the move (a non-empty folder is in the way): .001 does.
    InTestWriteFile(env.root + "/games/Kestrune/Ks.000/x", "");
    // A flock belongs to the open file description, so this lock blocks the installer's own open
    // even though both happen in one process.
    int fd = open(target.c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ASSERT_TRUE(Install(target));
    close(fd);
    EXPECT_EQ(InTestReadFile(target), image);
    // The rename moves the locked file together with its lock, which frees the name Ks for a new
    // file. The first attempt at .000 can neither unlink nor replace the folder, so the loop goes
    // on to n = 1.
    EXPECT_EQ(InTestReadFile(env.root + "/games/Kestrune/Ks.001"), "locked");
}

TEST_F(InstallTest, ProgramIsNotWrittenThroughALink) {
    InTestWriteFile(env.root + "/home/victim", "player's file");
    // A mode unlike 0755 makes a chmod through the link visible as well, not just a write.
    chmod((env.root + "/home/victim").c_str(), 0600);
    std::filesystem::create_directories(env.root + "/games/Kestrune");
    // The open refuses a link, so the link itself is renamed aside and a regular file is created
    // at the target. The file it pointed to is never opened.
    ASSERT_EQ(symlink((env.root + "/home/victim").c_str(), target.c_str()), 0);
    ASSERT_TRUE(Install(target));
    EXPECT_EQ(InTestReadFile(env.root + "/home/victim"), "player's file");
    struct stat st {};
    ASSERT_EQ(stat((env.root + "/home/victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(InTestReadFile(target), image);
}

TEST_F(InstallTest, FailedRequiredStepRollsEverythingBack) {
    // A plain file where the parent folder should be makes the first action, creating the folder,
    // fail. InstallRun then returns before the patch step, hence no launch.
    InTestWriteFile(env.root + "/games/file", "");
    EXPECT_FALSE(Install(env.root + "/games/file/Ks"));
    EXPECT_EQ(OsRegOpenKey(OsRegMachine(), kKey, OS_REG_READ), nullptr);
    EXPECT_TRUE(s_launches.empty());

    // The program file cannot be written: the folder made for it goes again.
    std::string other = env.root + "/new/deep/" + std::string(300, 'k');
    EXPECT_FALSE(Install(other));
    EXPECT_FALSE(InTestFileExists(env.root + "/new"));
    EXPECT_FALSE(InTestFileExists(env.root + "/usr/share/applications/Kestrune"));
    EXPECT_EQ(OsRegOpenKey(OsRegMachine(), kKey, OS_REG_READ), nullptr);
}

// Undo removes the folders the install made and no other, even empty.
TEST_F(InstallTest, OnlyFoldersTheInstallMadeAreRemoved) {
    // Exists before the install, so the folder action does not list it among the folders it made.
    // An emptied folder must not be enough reason to remove it.
    const std::string mine = env.root + "/home/MyGames";
    std::filesystem::create_directories(mine);
    EXPECT_FALSE(Install(mine + "/deep/" + std::string(300, 'k')));  // rolled back
    EXPECT_FALSE(InTestFileExists(mine + "/deep"));
    EXPECT_TRUE(InTestFileExists(mine));

    // Here the knowledge of who made the folder has to outlive the install: it is written to the
    // install record and read back by the uninstall, which names Kestrune but not MyGames.
    ASSERT_TRUE(Install(mine + "/Kestrune/Ks"));
    OsPatchReleaseLock();
    InstallUninstall();
    EXPECT_FALSE(InTestFileExists(mine + "/Kestrune"));
    EXPECT_TRUE(InTestFileExists(mine));
}

// File names are taken literally, and only inside the install's own folder.
TEST_F(InstallTest, UninstallDeletesOnlyTheInstallsOwnFiles) {
    // Read as a pattern, "Ks [eu]" would match the neighbour "Ks e" and miss the folder itself.
    // The second archive below is there to catch that.
    const std::string folder = env.root + "/games/Ks [eu]/";
    ASSERT_TRUE(Install(folder + "Ks"));
    OsPatchReleaseLock();
    InTestWriteFile(folder + "Ks.dat", "own archive");
    InTestWriteFile(env.root + "/games/Ks e/Ks.dat", "another archive");
    InstallUninstall();
    EXPECT_FALSE(InTestFileExists(folder + "Ks.dat"));
    EXPECT_FALSE(InTestFileExists(folder + "Ks"));
    EXPECT_EQ(InTestReadFile(env.root + "/games/Ks e/Ks.dat"), "another archive");

    // A path value that names a file outside the install's folder is not deleted.
    ASSERT_TRUE(Install(target));
    OsPatchReleaseLock();
    const std::string notes = env.root + "/home/notes";
    InTestWriteFile(notes, "player's notes");
    // This is the name InPathSetExtension would derive from the altered path, so it would be
    // deleted along with the notes if the folder check did not hold.
    InTestWriteFile(env.root + "/home/notes.dat", "player's data");
    HOsRegKey key = OsRegOpenKey(OsRegMachine(), kKey, OS_REG_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    // Path now points into home while the install record still names games/Kestrune. The two
    // folders differ, so the uninstall adds no file deletions.
    OsRegSetString(key, u"Path", W(notes).c_str());
    OsRegCloseKey(key);
    InstallUninstall();
    EXPECT_EQ(InTestReadFile(notes), "player's notes");
    EXPECT_EQ(InTestReadFile(env.root + "/home/notes.dat"), "player's data");
    // The registry is cleaned up even when the files are left alone.
    EXPECT_EQ(OsRegOpenKey(OsRegMachine(), kKey, OS_REG_READ), nullptr);
}

// A program in a folder it may not write still runs (its files go to the
// user data folder): the check passes without an error box.
TEST_F(InstallTest, ReadOnlyProgramFolderPassesTheAdminCheck) {
    const std::string ro = env.root + "/system/Ks";
    InTestWriteFile(ro, "program");
    // Takes away write permission from the folder, not from the program, since creating files
    // beside it is what needs that right.
    chmod((env.root + "/system").c_str(), 0555);
    InSetProgramPathForTest(W(ro).c_str());
    EXPECT_TRUE(InstallCheckAdmin());
    EXPECT_TRUE(s_boxes.empty());
    // Write permission is needed again before the file inside can be removed.
    chmod((env.root + "/system").c_str(), 0755);
}

TEST_F(InstallTest, FolderChecks) {
    char16_t folder[512] = {};
    // An empty folder gives error 3, whose text is string 4. The caption is the same string, so
    // the phrase appears on both sides of the bar.
    EXPECT_EQ(InstallCheckFolder(512, folder), 0);
    ASSERT_EQ(s_boxes.size(), 1u);
    // Searching backwards from position 0 is a "starts with" test; the rest of the message holds
    // the system's text and the error number.
    EXPECT_EQ(s_boxes[0].rfind("Invalid folder name|Invalid folder name", 0), 0u);

    // Too little room: refused with both numbers, and nothing is left behind.
    std::string fresh = env.root + "/a/b/c";
    std::u16string w = W(fresh);
    std::copy(w.begin(), w.end(), folder);
    folder[w.size()] = 0;
    // One byte short of the limit: the division leaves 3599 MB against the required 3600.
    s_freeBytes = 3599999999ull;
    s_boxes.clear();
    EXPECT_EQ(InstallCheckFolder(512, folder), 0);
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_NE(s_boxes[0].find("Required:  3600 MB\n    Available: 3599 MB"), std::string::npos);
    // The check has to create a, b and c to learn whether it can, and takes all three away again,
    // even on refusal.
    EXPECT_FALSE(InTestFileExists(env.root + "/a"));

    // Exactly the required amount is enough, as only a smaller number is refused.
    s_freeBytes = 3600000000ull;
    EXPECT_EQ(InstallCheckFolder(512, folder), 1);
    EXPECT_FALSE(InTestFileExists(env.root + "/a"));

    // A folder the player made stays, even empty.
    std::filesystem::create_directories(env.root + "/mine");
    // Only sub is missing here, so it is the only folder the check may create and remove.
    w = W(env.root + "/mine/sub");
    std::copy(w.begin(), w.end(), folder);
    folder[w.size()] = 0;
    EXPECT_EQ(InstallCheckFolder(512, folder), 1);
    EXPECT_TRUE(InTestFileExists(env.root + "/mine"));
    EXPECT_FALSE(InTestFileExists(env.root + "/mine/sub"));

    // A path through a file cannot be created.
    InTestWriteFile(env.root + "/plain", "");
    w = W(env.root + "/plain/sub");
    std::copy(w.begin(), w.end(), folder);
    folder[w.size()] = 0;
    s_boxes.clear();
    EXPECT_EQ(InstallCheckFolder(512, folder), 0);
    ASSERT_EQ(s_boxes.size(), 1u);
    // This is a system error and not the empty-folder value 3, so the message opens with string 5
    // under the same caption.
    EXPECT_EQ(s_boxes[0].rfind("Invalid folder name|Error: unable to create folder.", 0), 0u);
}

TEST_F(InstallTest, DefaultFolder) {
    char16_t folder[512];
    // The setup program proposes the program-files folder with the game name.
    InstallGetDefaultFolder(512, folder);
    EXPECT_EQ(folder, W(env.root + "/home/opt/Kestrune"));
    // Trying the folder must not leave it behind; a proposal alone changes nothing on disk.
    EXPECT_FALSE(InTestFileExists(env.root + "/home/opt/Kestrune"));

    // A program running as Ks and not as the setup program proposes the folder it already lies in.
    std::string client = env.root + "/elsewhere/Ks";
    InSetProgramPathForTest(W(client).c_str());
    InstallGetDefaultFolder(512, folder);
    EXPECT_EQ(folder, W(env.root + "/elsewhere"));

    // Once an install is registered, its folder takes precedence over that of the running program,
    // which is still in elsewhere.
    ASSERT_TRUE(Install(target));
    InstallGetDefaultFolder(512, folder);
    EXPECT_EQ(folder, W(env.root + "/games/Kestrune"));
}

TEST(InstallFolderDialog, TypingAndButtons) {
    // Zeroed, so the text is empty and terminated and length is 0 before the first key.
    InFolderEdit edit{};
    auto ev = [](uint32_t type, uint32_t value, int32_t x = 0, int32_t y = 0) {
        OsInputEvent e{};
        e.type = type;
        e.value = value;
        e.x = x;
        e.y = y;
        return e;
    };
    for (char16_t c : std::u16string(u"/opt/ks"))
        EXPECT_EQ(InFolderDialogInput(&edit, ev(OS_INPUT_CHAR, c)), IN_FOLDER_NONE);
    InFolderDialogInput(&edit, ev(OS_INPUT_CHAR, 7));  // control characters are not typed
    // Backspace acts as a key event, not as a typed character, and takes one character off the
    // end: "/opt/ks" becomes "/opt/k".
    InFolderDialogInput(&edit, ev(OS_INPUT_KEY_DOWN, OS_KEY_BACKSPACE));
    EXPECT_EQ(std::u16string(edit.text), u"/opt/k");
    EXPECT_EQ(InFolderDialogInput(&edit, ev(OS_INPUT_KEY_DOWN, OS_KEY_ENTER)), IN_FOLDER_OK);
    EXPECT_EQ(InFolderDialogInput(&edit, ev(OS_INPUT_KEY_DOWN, OS_KEY_ESCAPE)), IN_FOLDER_CANCEL);
    // Clicks count on release and are told apart by position alone, so these points must move with
    // the buttons if the dialog's layout changes.
    EXPECT_EQ(InFolderDialogInput(&edit, ev(OS_INPUT_BUTTON_UP, OS_BUTTON_LEFT, 300, 80)), IN_FOLDER_OK);
    EXPECT_EQ(InFolderDialogInput(&edit, ev(OS_INPUT_BUTTON_UP, OS_BUTTON_LEFT, 400, 80)), IN_FOLDER_CANCEL);
    EXPECT_EQ(InFolderDialogInput(&edit, ev(OS_INPUT_BUTTON_UP, OS_BUTTON_LEFT, 5, 5)), IN_FOLDER_NONE);
    // The box holds at most 259 characters.
    for (int i = 0; i < 300; ++i)
        InFolderDialogInput(&edit, ev(OS_INPUT_CHAR, u'a'));
    // 260 units less one for the terminating zero; further characters are dropped and the text
    // stays terminated.
    EXPECT_EQ(edit.length, 259u);
    EXPECT_EQ(edit.text[259], 0);

    // Without a display nothing is chosen and the folder stays.
    char16_t folder[260] = u"/keep";
    EXPECT_EQ(InstallChooseFolder(260, folder), 0);
    EXPECT_EQ(std::u16string(folder), u"/keep");
}

// The comparison comes after the close but looks only at the handle's value, not at the key.
bool KeyOpens(HOsRegKey hive, const char16_t *name) {
    HOsRegKey key = OsRegOpenKey(hive, name, OS_REG_READ);
    OsRegCloseKey(key);
    return key != nullptr;
}

// Each hive's DWORD action goes where its variant chose; Undo takes the value
// and the key away again.
TEST_F(InstallTest, DwordValueActionsFollowTheChosenHive) {
    const char16_t key[] = u"Software\\Morvayne\\Counts";
    // The writable case must come first, because the read-only marker of the second is not taken
    // back within the test.
    static const struct { bool readOnly; uint32_t variant; uint32_t value; } kCases[] = {
        {false, ACTION_ALL_USERS, 7}, {true, ACTION_CURRENT_USER, 9}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.readOnly);
        if (c.readOnly)
            MakeMachineReadOnly();
        ActionList list;
        // The two actions carry different values, so the number found later shows which of them
        // ran.
        InAddRegDword(&list, ACTION_ALL_USERS, key, u"Count", 7);
        InAddRegDword(&list, ACTION_CURRENT_USER, key, u"Count", 9);
        // Starts at 0, a valid index, so that finding -1 proves InRunActions reported a full run.
        int stoppedAt = 0;
        ASSERT_EQ(InRunActions(&list, &stoppedAt), c.variant);
        ASSERT_EQ(stoppedAt, -1);
        HOsRegKey chosen = c.variant == ACTION_ALL_USERS ? OsRegMachine() : OsRegUser();
        HOsRegKey other = c.variant == ACTION_ALL_USERS ? OsRegUser() : OsRegMachine();
        HOsRegKey k = OsRegOpenKey(chosen, key, OS_REG_READ);
        ASSERT_NE(k, nullptr);
        uint32_t value = 0;
        EXPECT_TRUE(OsRegGetDword(k, u"Count", &value));
        EXPECT_EQ(value, c.value);
        OsRegCloseKey(k);
        // The action of the other variant must not even create its key.
        EXPECT_FALSE(KeyOpens(other, key));

        // Index 1 is the last of the two actions; the undo runs from there with the variant that
        // was chosen.
        InstallFinish(&list, 1, c.variant);
        EXPECT_FALSE(KeyOpens(chosen, key));
    }
}

// Decodes a JPEG into RGB rows; false (with the reason) when libjpeg warned
// or failed, or the data did not end where the picture did.
bool DecodeJpeg(const uint8_t *data, unsigned bytes, std::vector<uint8_t> *rgb, unsigned *width, unsigned *height,
                std::string *why) {
    // The error manager has to stay the first member: the handler gets a pointer to it and casts
    // that to the whole struct to reach the jump buffer.
    struct Failure {
        jpeg_error_mgr mgr;
        jmp_buf jump;
    } failure;
    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&failure.mgr);
    // libjpeg's default handler ends the process, and a replacement must not return to the
    // library, so this one jumps back to the setjmp below.
    failure.mgr.error_exit = [](j_common_ptr info) { longjmp(reinterpret_cast<Failure *>(info->err)->jump, 1); };
    jpeg_create_decompress(&d);
    // Reached a second time through longjmp when a later library call fails. The output may be
    // half filled by then, so callers must not use it after false.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&d);
        *why = "libjpeg failed";
        return false;
    }
    jpeg_mem_src(&d, data, bytes);
    jpeg_read_header(&d, TRUE);
    // Has to stand between the header, which sets the default colour space, and the start of
    // decompression, which fixes the output format.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *width = d.output_width;
    *height = d.output_height;
    rgb->assign(size_t(*width) * *height * 3, 0);
    while (d.output_scanline < d.output_height) {
        // Rows are packed without padding: at 200 pixels width, row 2 starts at byte 2 * 200 * 3 =
        // 1200.
        JSAMPROW row = rgb->data() + size_t(d.output_scanline) * *width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    // Read before the destroy call, which frees the source object. Anything above 0 means data
    // follows the end of the picture.
    const size_t left = d.src->bytes_in_buffer;
    const long warnings = failure.mgr.num_warnings;
    jpeg_destroy_decompress(&d);
    *why = "warnings " + std::to_string(warnings) + ", bytes after the picture " + std::to_string(left);
    // libjpeg only warns about data that ends early and fills in the rest, so a picture cut just
    // before its end marker would pass without the warning count.
    return !warnings && !left;
}

// The thumbnail is a whole JPEG, a night scene with the gold emblem in it.
TEST(InstallText, ThumbnailIsAJpegOfTheEmblem) {
    unsigned bytes = 0;
    const uint8_t *jpeg = InstallGetThumbnail(&bytes);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_GT(bytes, 4000u);
    EXPECT_LT(bytes, 16384u);
    std::vector<uint8_t> rgb;
    unsigned width = 0, height = 0;
    std::string why;
    ASSERT_TRUE(DecodeJpeg(jpeg, bytes, &rgb, &width, &height, &why)) << why;
    EXPECT_EQ(width, 200u);
    EXPECT_EQ(height, 150u);
    // Points to the red byte of a pixel; green and blue follow. The lambda does not check its
    // coordinates.
    const auto at = [&](unsigned x, unsigned y) { return rgb.data() + (size_t(y) * width + x) * 3; };
    const uint8_t *sky = at(2, 2), *shield = at(width / 2 - 24, 20);
    // The sum of three channels can reach 765, so below 120 means nearly black, with some play for
    // JPEG losses.
    EXPECT_LT(sky[0] + sky[1] + sky[2], 120) << "a dark sky";
    EXPECT_GT(shield[0], 180) << "a gold shield";
    // Red far above blue rules out a white or grey patch, which the brightness test alone would
    // accept.
    EXPECT_GT(shield[0], shield[2] + 60);
    // Every truncation of the file is refused, never read past.
    for (unsigned cut : {2u, bytes / 2, bytes - 2})
        EXPECT_FALSE(DecodeJpeg(jpeg, cut, &rgb, &width, &height, &why)) << cut;
}

// Exec values are escaped twice, once for the quoted argument and once for the entry's string
// type, so a quote in the path ends up behind two backslashes, and so does a dollar sign. The
// arguments follow outside the quotes as they are.
TEST(InstallText, DesktopEntriesQuoteTheirValues) {
    EXPECT_EQ(InShortcutText("Ks", "/opt/a \"b\"/$x", "-mce"),
              "[Desktop Entry]\nType=Application\nName=Ks\nExec=\"/opt/a \\\\\"b\\\\\"/\\\\$x\" -mce\n"
              "Terminal=false\n");
    // The line break in the name becomes a space; kept as it is, it would start a new line in the
    // entry and could pass for another key.
    EXPECT_EQ(InLinkText("Site\nX", "http://a/"), "[Desktop Entry]\nType=Link\nName=Site X\nURL=http://a/\n");
}

TEST(InstallText, LinksTakeTheirNameFromTheFile) {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/kslinkXXXXXX";
    std::string dir = mkdtemp(tmpl);
    IShellLinkA link;
    link.SetPath("/opt/ks/Ks");
    link.SetArguments("-mce");
    // Saves through the interface pointer, the way the install's shortcut action does.
    IPersistFile *file = &link;
    ASSERT_TRUE(file->Save((dir + "/My Game.desktop").c_str()));
    // The name is the file's name without folder and extension; nothing else gave the link a name.
    EXPECT_EQ(InTestReadFile(dir + "/My Game.desktop"), InShortcutText("My Game", "/opt/ks/Ks", "-mce"));
    IUniformResourceLocatorA url;
    url.SetURL("http://a/");
    ASSERT_TRUE(url.Save((dir + "/Site.desktop").c_str()));
    EXPECT_EQ(InTestReadFile(dir + "/Site.desktop"), InLinkText("Site", "http://a/"));
    // Save does not create missing folders, which is why the install puts a folder action ahead of
    // its shortcuts.
    EXPECT_FALSE(url.Save((dir + "/missing/Site.desktop").c_str()));
    unlink((dir + "/My Game.desktop").c_str());
    unlink((dir + "/Site.desktop").c_str());
    // Works only on an empty folder, so both files have to go first.
    rmdir(dir.c_str());
}

}  // namespace
