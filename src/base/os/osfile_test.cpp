/*
 * Runs the file wrappers against a real folder under /tmp and checks both their results and the
 * last error they leave. Most tests build a Scratch, name files through Join, and lose the folder
 * when it goes out of scope. Raw POSIX and stdio calls set up or inspect files where the check
 * should not rest on the wrappers. Two settings belong to the whole process, the current directory
 * and the ANSI mode, so the tests that change them put them back.
 */
#include "base/os/osfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/os/ospath.h"
#include "base/os/ostext.h"

namespace {

// A scratch folder under the temporary directory, removed at the end.
struct Scratch {
    // mkdtemp overwrites the six X characters in place, so each Scratch gets a folder of its own.
    char native[64] = "/tmp/ksosfXXXXXX";
    char16_t path[MAX_PATH];
    Scratch() {
        EXPECT_NE(mkdtemp(native), nullptr);
        OsPathFromNative(path, native, MAX_PATH);
    }
    // Deletes whatever the test left behind, including nested folders. The expectation also
    // reports a failed cleanup.
    ~Scratch() { EXPECT_EQ(system((std::string("rm -rf '") + native + "'").c_str()), 0); }
    std::u16string Join(const char16_t *name) const { return std::u16string(path) + u"/" + name; }
};

}  // namespace

TEST(OsFile, ErrnoBecomesWindowsError) {
    struct Case {
        int err;
        uint32_t want;
    } cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
                 {EEXIST, ERROR_ALREADY_EXISTS}, {ENOSPC, ERROR_DISK_FULL},      {EIO, 0x20000000u | EIO}};
    // EIO stands for the errno values without a Windows number, which must come back with bit 29
    // set.
    for (const Case &c : cases)
        EXPECT_EQ(OsErrorFromErrno(c.err), c.want) << c.err;
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
    // Holds only while the process is in its starting mode, which is why the ANSI test has to
    // restore it.
    EXPECT_FALSE(OsIsAnsiMode());
}

TEST(OsFile, WrappersReportLastError) {
    Scratch tmp;
    std::u16string dir = tmp.Join(u"d");
    ASSERT_TRUE(OsCreateDirectory(dir.c_str()));
    EXPECT_FALSE(OsCreateDirectory(dir.c_str()));
    EXPECT_EQ(OsGetLastError(), ERROR_ALREADY_EXISTS);
    // Exact equality also shows that neither the hidden nor the reparse bit is set.
    EXPECT_EQ(OsGetFileAttributes(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(OsGetFileAttributes(tmp.Join(u"none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(OsGetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(OsDeleteFile(dir.c_str()));  // a folder is not a file
    EXPECT_EQ(OsGetLastError(), ERROR_ACCESS_DENIED);

    char16_t full[MAX_PATH];
    char16_t *name = nullptr;
    // Folder x is never made: the path is resolved as text, so "x/.." cancels out without touching
    // the disk.
    std::u16string messy = tmp.Join(u"d/./x/../file.txt");
    uint32_t n = OsGetFullPathName(messy.c_str(), MAX_PATH, full, &name);
    EXPECT_EQ(std::u16string(full), tmp.Join(u"d/file.txt"));
    EXPECT_EQ(n, std::u16string(full).size());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"file.txt");
    // Four characters are too few, so the result is the length plus the terminator.
    EXPECT_EQ(OsGetFullPathName(messy.c_str(), 4, full, nullptr), n + 1);  // size needed

    // The current directory is about to become a folder that Scratch removes, so the old one is
    // saved and restored for the tests that follow.
    char16_t saved[MAX_PATH];
    ASSERT_GT(OsGetCurrentDirectory(MAX_PATH, saved), 0u);
    ASSERT_TRUE(OsSetCurrentDirectory(dir.c_str()));
    char16_t cwd[MAX_PATH];
    OsGetCurrentDirectory(MAX_PATH, cwd);
    // getcwd returns a path with links resolved, so this equality needs /tmp to be a real folder
    // and not a link.
    EXPECT_EQ(std::u16string(cwd), dir);
    EXPECT_TRUE(OsSetCurrentDirectory(saved));
    EXPECT_FALSE(OsSetCurrentDirectory(tmp.Join(u"none").c_str()));
    EXPECT_EQ(OsGetLastError(), ERROR_FILE_NOT_FOUND);

    char16_t program[MAX_PATH], instance[MAX_PATH];
    PathGetProgramPath(program, MAX_PATH);
    PathGetInstancePath(instance, MAX_PATH);
    EXPECT_NE(program[0], 0);
    EXPECT_EQ(std::u16string(program), std::u16string(instance));
}

// The dispositions of the file open, then its sharing: the second opener is
// refused unless both only read and share reading.
TEST(OsFile, CreateFileDispositionsAndSharing) {
    Scratch tmp;
    const std::u16string file = tmp.Join(u"f");
    // Each row gives the state before the open and the size after it. Size 3 means the old content
    // survived, 0 that the file was emptied or newly made.
    const struct {
        uint32_t disposition;
        bool exists;
        bool opens;
        uint32_t error;
        off_t sizeAfter;  // -1: no file
    } kCases[] = {
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1}, {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
        {CREATE_NEW, false, true, 0, 0},                          {CREATE_NEW, true, false, ERROR_ALREADY_EXISTS, 3},
        {OPEN_EXISTING, true, true, 0, 3},                        {OPEN_ALWAYS, true, true, 0, 3},
        {OPEN_ALWAYS, false, true, 0, 0},                         {CREATE_ALWAYS, true, true, 0, 0},
        {TRUNCATE_EXISTING, true, true, 0, 0},                    {0, true, false, ERROR_INVALID_PARAMETER, 3},
        {6, true, false, ERROR_INVALID_PARAMETER, 3},
    };
    char native[MAX_PATH * 3];
    ASSERT_TRUE(OsPathToNative(native, file.c_str(), sizeof(native)));
    for (const auto &c : kCases) {
        // Every row starts from nothing, so the outcome of one row cannot affect the next.
        unlink(native);
        if (c.exists) {
            FILE *f = fopen(native, "wb");
            ASSERT_NE(f, nullptr);
            fputs("abc", f);
            fclose(f);
        }
        // Clears the error of the previous row, which could otherwise satisfy the check below.
        OsSetLastError(0);
        const int fd = OsCreateFile(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(fd != OS_INVALID_FILE, c.opens) << c.disposition << " " << c.exists;
        if (!c.opens) {
            EXPECT_EQ(OsGetLastError(), c.error) << c.disposition << " " << c.exists;
        }
        // An open descriptor keeps its lock, so it is closed before the next row.
        if (fd != OS_INVALID_FILE)
            close(fd);
        struct stat st {};
        EXPECT_EQ(stat(native, &st) == 0 ? st.st_size : off_t(-1), c.sizeAfter) << c.disposition << " " << c.exists;
    }
    // The last row leaves the file in place. Truncating with read access alone is refused before
    // the file is opened.
    EXPECT_EQ(OsCreateFile(file.c_str(), GENERIC_READ, FILE_SHARE_READ, TRUNCATE_EXISTING), OS_INVALID_FILE);
    EXPECT_EQ(OsGetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OsCreateFile(tmp.path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), OS_INVALID_FILE);
    EXPECT_EQ(OsGetLastError(), ERROR_ACCESS_DENIED);  // a folder

    const struct {
        uint32_t access, share;  // the first opener's; the second asks the same
        bool secondOpens;
    } kSharing[] = {
        {GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, 0, false},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, false},
    };
    for (const auto &c : kSharing) {
        // OPEN_EXISTING relies on the file left by the table above.
        const int first = OsCreateFile(file.c_str(), c.access, c.share, OPEN_EXISTING);
        ASSERT_NE(first, OS_INVALID_FILE);
        // Both opens happen in one process and still conflict, because each open holds a lock of
        // its own.
        const int second = OsCreateFile(file.c_str(), c.access, c.share, OPEN_EXISTING);
        EXPECT_EQ(second != OS_INVALID_FILE, c.secondOpens) << c.access << " " << c.share;
        if (second != OS_INVALID_FILE) {
            close(second);
        } else {
            EXPECT_EQ(OsGetLastError(), ERROR_SHARING_VIOLATION);
        }
        // Releases the first lock; otherwise the next row's first open would be refused.
        close(first);
    }
}

TEST(OsFile, FindRecordsAndSearchErrors) {
    Scratch tmp;
    ASSERT_TRUE(OsCreateDirectory(tmp.Join(u"sub").c_str()));
    ASSERT_TRUE(OsCreateDirectory(tmp.Join(u".hid").c_str()));
    FILE *f = fopen((std::string(tmp.native) + "/a.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("abc", f);
    fclose(f);

    OsFindData data;
    HOsFind find = OsFindFirstFile(tmp.Join(u"*").c_str(), &data);
    ASSERT_NE(find, nullptr);
    // One bit for each expected entry: 1 for the file, 2 for the hidden folder, 4 for ".".
    // Together they make 7, whatever order the directory is read in.
    uint32_t seen = 0;
    // The first search call already filled data, so the body runs before OsFindNextFile.
    do {
        std::u16string name = data.name;
        if (name == u"a.txt") {
            EXPECT_EQ(data.size, 3u);
            EXPECT_EQ(data.attributes, FILE_ATTRIBUTE_NORMAL);
            seen |= 1;
        } else if (name == u".hid") {
            EXPECT_EQ(data.attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
            seen |= 2;
        } else if (name == u".") {
            seen |= 4;
        }
    } while (OsFindNextFile(find, &data));
    // Read before OsFindClose, so it is the error that ended the search.
    EXPECT_EQ(OsGetLastError(), ERROR_FILE_NOT_FOUND);
    OsFindClose(find);
    EXPECT_EQ(seen, 7u);

    EXPECT_EQ(OsFindFirstFile(tmp.Join(u"*.none").c_str(), &data), nullptr);
    EXPECT_EQ(OsGetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing folder is told apart from a folder without matches by the error alone, since both
    // return null.
    EXPECT_EQ(OsFindFirstFile(tmp.Join(u"missing/*").c_str(), &data), nullptr);
    EXPECT_EQ(OsGetLastError(), ERROR_PATH_NOT_FOUND);

    // Hidden entries only when asked; the search error stays for the caller.
    TArray<PathFindRecord> found;
    PathFindFiles(&found, tmp.Join(u"*").c_str(), 0x2);
    // Only "sub" is expected: "a.txt", ".hid" and the two dot entries must be left out.
    ASSERT_EQ(found.Count(), 1u);
    EXPECT_EQ(std::u16string(PathFindFileName(found[0].path)), u"sub");
    found.Clear();
    PathFindFiles(&found, tmp.Join(u"*").c_str(), 0x2 | 0x4);
    ASSERT_EQ(found.Count(), 2u);
    // The two kinds are combined because the order of the records is not fixed.
    EXPECT_EQ(found[0].kind | found[1].kind, PATH_FIND_KIND_FOLDER | PATH_FIND_KIND_HIDDEN);
    PathFindFiles(&found, tmp.Join(u"missing/*").c_str(), 0x1);
    EXPECT_EQ(OsGetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(OsFile, AnsiModePassesPathsThroughTheCodePage) {
    Scratch tmp;
    // Restores the mode in its destructor, so a failed ASSERT that leaves the test early cannot
    // put later tests in ANSI mode.
    struct AnsiMode {
        AnsiMode() { OsSetAnsiMode(true); }
        ~AnsiMode() { OsSetAnsiMode(false); }
    };
    // The optional allows the mode to end before the last two checks, which need the unaltered
    // names.
    std::optional<AnsiMode> mode;
    mode.emplace();
    // U+4E00 has no code-page form: the narrow call sees '?'.
    std::u16string name = tmp.Join(u"\u00E9\u4E00");
    EXPECT_TRUE(OsCreateDirectory(name.c_str()));
    OsFindData data;
    HOsFind find = OsFindFirstFile(tmp.Join(u"\u00E9*").c_str(), &data);
    ASSERT_NE(find, nullptr);
    // The folder on disk really has a question mark in its name; the checks after the reset
    // confirm this in wide mode.
    EXPECT_EQ(std::u16string(data.name), u"\u00E9?");
    OsFindClose(find);
    mode.reset();
    EXPECT_TRUE(PathIsDirectory(tmp.Join(u"\u00E9?").c_str()));
    EXPECT_FALSE(PathIsDirectory(name.c_str()));
}

TEST(OsText, CommandLineIsTakenOnceFromTheWideLine) {
    const char16_t *line = OsGetCommandLine();
    ASSERT_NE(line, nullptr);
    // Compares pointers, not text: repeated calls must hand out the same line.
    EXPECT_EQ(line, GetCommandLineW());
    EXPECT_EQ(line, OsGetCommandLine());
    // The first word is this test program.
    std::u16string text = line;
    // Searched for instead of compared, as the program may be started with any folder in front of
    // its name.
    EXPECT_NE(text.find(u"ksbase_tests"), std::u16string::npos);
    char16_t widened[4096];
    OsAnsiToWide(widened, GetCommandLineA(), 4096);
    // Compares at most the first 40 characters; substr accepts a shorter line.
    EXPECT_EQ(std::u16string(widened).substr(0, 40), text.substr(0, 40));
}
