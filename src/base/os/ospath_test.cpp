/*
 * Checks the 16-bit text conversions and path functions with literal inputs, then runs the
 * file-system calls against a scratch folder on disk. The text cases pin the buffer rules:
 * capacities count the terminator, and the ANSI conversion cuts long text where the native path
 * conversions fail. The folder test is one sequence whose later steps rely on folders and files
 * made by earlier ones, so its order matters.
 */
#include "base/os/ospath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/os/ostext.h"
#include "base/rtl/rtlstr.h"

namespace {

// Wrapping the buffer makes EXPECT_EQ compare characters instead of pointers.
std::u16string S(const char16_t *s) {
    return std::u16string(s);
}

// A scratch folder under the temporary directory, removed at the end.
struct TempDir {
    char16_t path[MAX_PATH];
    TempDir() {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/ksosXXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        OsPathFromNative(path, tmpl, MAX_PATH);
    }
    ~TempDir() {
        char native[800];
        OsPathToNative(native, path, sizeof(native));
        std::string cmd = std::string("rm -rf '") + native + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Joins with '/', the separator the absolute paths below are expected to come back with.
    std::u16string Join(const char16_t *name) const { return S(path) + u"/" + name; }
};

}  // namespace

TEST(OsText, AnsiConversionCutsAndMaps) {
    char ansi[4];
    EXPECT_EQ(OsWideToAnsi(ansi, u"abcdefghij", 4), 3u);
    EXPECT_STREQ(ansi, "abc");
    char full[8];
    // The euro sign is 0x80 and U+00E9 is 0xE9 in the code page; U+4E00 has no place there and
    // becomes '?'.
    EXPECT_EQ(OsWideToAnsi(full, u"\u20AC\u00E9\u4E00", 8), 3u);
    EXPECT_EQ((unsigned char)full[0], 0x80);
    EXPECT_EQ((unsigned char)full[1], 0xE9);
    EXPECT_EQ(full[2], '?');
    char16_t wide[8];
    EXPECT_EQ(OsAnsiToWide(wide, "\x80\x99z", 8), 3u);
    EXPECT_EQ(S(wide), u"\u20AC\u2122z");
    EXPECT_EQ(OsAnsiToWide(wide, "abc", 0), 0u);

    char native[64];
    ASSERT_TRUE(OsPathToNative(native, u"dir\\sub/f\u00E9.txt", sizeof(native)));
    EXPECT_STREQ(native, "dir/sub/f\xC3\xA9.txt");
    char16_t back[64];
    ASSERT_TRUE(OsPathFromNative(back, native, 64));
    EXPECT_EQ(S(back), u"dir/sub/f\u00E9.txt");
    // The text needs 14 characters and a terminator, so 10 is refused outright.
    EXPECT_FALSE(OsPathFromNative(back, native, 10));
    EXPECT_FALSE(OsPathToNative(native, u"0123456789", 5));
}

TEST(OsPath, MakeSplitAndFind) {
    char16_t out[MAX_PATH];
    // One separator ends up between dir and fname, none is added after the drive, and "dat" gains
    // its dot.
    PathMake(out, MAX_PATH, u"C:", u"games", u"\\x", u"dat");
    EXPECT_EQ(S(out), u"C:games\\x.dat");
    PathMake(out, MAX_PATH, nullptr, u"a/", u"b", u".txt");
    EXPECT_EQ(S(out), u"a\\b.txt");
    // Four characters hold "abc" and the terminator, so the separator and "def" are dropped.
    PathMake(out, 4, nullptr, u"abc", u"def", nullptr);
    EXPECT_EQ(S(out), u"abc");

    char16_t drive[MAX_PATH], dir[MAX_PATH], name[MAX_PATH], ext[MAX_PATH];
    PathSplit(u"\\\\srv\\share\\dir\\file.ext", drive, dir, name, ext);
    EXPECT_EQ(S(drive), u"\\\\srv\\share");
    EXPECT_EQ(S(dir), u"\\dir\\");
    EXPECT_EQ(S(name), u"file");
    EXPECT_EQ(S(ext), u".ext");
    // A dot in a folder name does not start an extension.
    PathSplit(u"a.b\\c", drive, dir, name, ext);
    EXPECT_EQ(S(drive), u"");
    EXPECT_EQ(S(dir), u"a.b\\");
    EXPECT_EQ(S(name), u"c");
    EXPECT_EQ(S(ext), u"");

    const char16_t *p = u"dir.x\\file";
    // Without an extension the result points at the terminator, not null, so it can be read at
    // once.
    EXPECT_EQ(*PathFindExtension(p), 0);
    EXPECT_EQ(S(PathFindFileName(u"C:file")), u"file");
    EXPECT_TRUE(PathIsRelative(u""));
    EXPECT_TRUE(PathIsRelative(u"a/b"));
    EXPECT_FALSE(PathIsRelative(u"/a"));
    EXPECT_FALSE(PathIsRelative(u"C:x"));
}

TEST(OsPath, MakeRelativeCases) {
    // In the first case the shared part is C:\a, so the path goes up once from b and down into c.
    // The second and third differ just in the trailing separator of from, which decides whether
    // its last name counts as shared. The last has a file as from, so its folder is the start.
    struct Case {
        uint32_t fromFlags;
        const char16_t *from, *to, *want;
    } cases[] = {
        {2, u"C:\\a\\b", u"C:\\a\\c\\f.txt", u"..\\c\\f.txt"},
        {2, u"C:\\a\\", u"C:\\a\\f", u".\\f"},
        {2, u"C:\\a", u"C:\\a\\f", u"..\\a\\f"},
        {0, u"C:\\a\\x.txt", u"C:\\a\\f", u".\\f"},
    };
    for (const Case &c : cases) {
        char16_t dst[MAX_PATH];
        ASSERT_TRUE(PathMakeRelative(dst, c.fromFlags, c.from, 0, c.to, MAX_PATH));
        EXPECT_EQ(S(dst), S(c.want));
    }
    char16_t dst[MAX_PATH];
    // No relative path leads from one drive to another.
    EXPECT_FALSE(PathMakeRelative(dst, 2, u"C:\\a", 0, u"D:\\a", MAX_PATH));
}

TEST(OsPath, AbsolutePathsAndFolders) {
    TempDir tmp;
    char16_t full[MAX_PATH];
    // Dropping "." and letting ".." cancel y leaves x/z; neither folder exists on disk.
    std::u16string messy = S(tmp.path) + u"\\x\\.\\y\\..\\z";
    ASSERT_TRUE(PathFromString(full, messy.c_str(), MAX_PATH));
    EXPECT_EQ(S(full), tmp.Join(u"x/z"));
    EXPECT_FALSE(PathFromString(full, u"", MAX_PATH));
    EXPECT_EQ(full[0], 0);
    ASSERT_TRUE(PathGetFullPathFrom(full, u"q\\r", MAX_PATH, tmp.path));
    EXPECT_EQ(S(full), tmp.Join(u"q/r"));
    EXPECT_FALSE(PathGetFullPathFrom(full, u"q", MAX_PATH, tmp.Join(u"missing").c_str()));

    std::u16string deep = tmp.Join(u"a/b/c");
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), 0), 1u);  // parents missing
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PATH_CREATE_PARENTS), 0u);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), 0), 0u);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PATH_CREATE_EXISTING_IS_ERROR), 4u);
    std::u16string file = tmp.Join(u"a/f.txt");
    char native[800];
    OsPathToNative(native, file.c_str(), sizeof(native));
    FILE *f = fopen(native, "w");
    ASSERT_NE(f, nullptr);
    fputs("hello", f);
    fclose(f);
    EXPECT_EQ(PathCreateDirectory(file.c_str(), 0), 3u);
    EXPECT_TRUE(PathIsFile(file.c_str()));
    EXPECT_GT(OsGetDiskFreeBytes(tmp.path), 0u);
    char16_t message[8];
    OsFormatErrorMessage(ERROR_ACCESS_DENIED, 8, message);
    EXPECT_EQ(S(message), u"Access ");

    TArray<PathFindRecord> found;
    // The "**" makes the search recurse without flag 0x10, which is how a/f.txt is reached from
    // the top.
    std::u16string pattern = tmp.Join(u"**.txt");
    PathFindFiles(&found, pattern.c_str(), 0x1);
    ASSERT_EQ(found.Count(), 1u);
    EXPECT_EQ(found[0].size, 5u);
    EXPECT_EQ(found[0].kind, PATH_FIND_KIND_FILE);
    found.Clear();
    // Folder a holds b and f.txt; asking for folders leaves b, and c is not reached without
    // recursion.
    PathFindFiles(&found, tmp.Join(u"a/*").c_str(), 0x2);
    ASSERT_EQ(found.Count(), 1u);
    EXPECT_EQ(found[0].kind, PATH_FIND_KIND_FOLDER);

    // The file has to go first, since a folder that still holds it could not be removed on the way
    // up from c.
    EXPECT_TRUE(PathDeleteFile(file.c_str()));
    EXPECT_EQ(PathCreateDirectory(tmp.Join(u"keep").c_str(), 0), 0u);  // stops the upward removal
    PathRemoveDirectory(deep.c_str(), PATH_CREATE_PARENTS);
    EXPECT_FALSE(PathIsDirectory(tmp.Join(u"a").c_str()));
    EXPECT_TRUE(PathIsDirectory(tmp.path));
}
