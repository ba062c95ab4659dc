/*
 * Exercises the file interface end to end against real files in a temporary directory. The first
 * test converts ids to archive-id paths and back without opening anything. The second walks one
 * archive through its life: calls fail while no default archive is set, then files are written,
 * read back, decoded as text and deleted, and closing the archive makes lookups by id fail again.
 * Its steps build on each other, so their order matters.
 */
#include "base/rtl/rtlfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"

namespace {

// A scratch directory that lives as long as the test's scope; declare it before anything that
// opens files in it.
struct Dir {
    std::string path;
    Dir() {
        char tmpl[64];
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // buffer.
        snprintf(tmpl, sizeof(tmpl), "%s/ksfileXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        path = mkdtemp(tmpl);
    }
    ~Dir() {
        // Writes finish in the background, so pending tasks are drained before the directory is
        // removed beneath them.
        ExeFileTaskDrain();
        EXPECT_EQ(system(("rm -rf " + path).c_str()), 0);
    }
    std::u16string File(const char *name) const {
        char16_t buf[600];
        OsPathFromNative(buf, (path + "/" + name).c_str(), 600);
        return buf;
    }
};

// Copies the contents out before unlocking, because the locked block may not be used afterwards.
// The byte count sets the length, so zero bytes inside the data survive.
std::string LockAll(HFile f) {
    uint32_t bytes;
    auto *data = static_cast<const char *>(FileLock(f, &bytes));
    std::string s(data, bytes);
    FileUnlock(f, data);
    return s;
}

}  // namespace

// The id less one is split in base 0xFF00, low digit first, and 0x100 is added to each digit. Id
// 0xFF01 gives 0xFF00, digits 0 and 1, hence 0x100, 0x101. FILE_ID_MAX is 0xFF00 squared, so its
// digits are both 0xFEFF and both characters 0xFFFF. A stream other than 0 adds a third character,
// 0x100 plus the stream.
TEST(FileApi, ArchiveIdPaths) {
    struct Case {
        uint32_t fileId, streamId;
        std::u16string path;
    } cases[] = {
        {1, 0, {0x100, 0x100}},
        {0xFF01, 0, {0x100, 0x101}},
        {0xFF00, 0, {0xFFFF, 0x100}},
        {1, 3, {0x100, 0x100, 0x103}},
        {FILE_ID_MAX, 0xFF, {0x100 + (FILE_ID_MAX - 1) % 0xFF00, 0x100 + (FILE_ID_MAX - 1) / 0xFF00, 0x1FF}},
    };
    for (const Case &c : cases) {
        // Filled with nonzero values so that a missing terminator would show in the comparison.
        char16_t out[4] = {9, 9, 9, 9};
        BuildArchiveStreamPath(c.fileId, c.streamId, out);
        EXPECT_EQ(std::u16string(out), c.path);
        // Starts at a wrong value, so stream 0 passes only if the call really stores it.
        uint32_t stream = 77;
        EXPECT_EQ(ExtractArchiveFileId(out, &stream), c.fileId);
        EXPECT_EQ(stream, c.streamId);
    }
    // A third character below 0x100 is no stream, and text after a valid stream character also
    // makes the path ordinary.
    char16_t ordinary[] = {0x100, 0x100, u'a', 0};
    EXPECT_EQ(ExtractArchiveFileId(ordinary, nullptr), 0u);
    EXPECT_EQ(ExtractArchiveFileId(u"Ks.dat", nullptr), 0u);
    char16_t trailing[] = {0x100, 0x100, 0x105, u'x', 0};
    EXPECT_EQ(ExtractArchiveFileId(trailing, nullptr), 0u);
    // Messages name archive files by id, other files by path.
    char16_t id[3];
    BuildArchiveFilePath(0x1234, id);
    // The width of 8 counts the 0x prefix, which leaves six digits.
    EXPECT_EQ(FileNameOrIdString(id), u"0x001234");
    EXPECT_EQ(FileNameOrIdString(u"Ks.dat"), u"Ks.dat");
    EXPECT_DEATH(FileExistsPath(nullptr, u"plain.txt"), "");
}

TEST(FileApi, DefaultArchiveFilesAndText) {
    Dir dir;
    char16_t idPath[4];
    BuildArchiveFilePath(7, idPath);
    uint32_t err = 0;
    EXPECT_EQ(FileOpen(idPath, FILE_OPEN_READ, &err), nullptr);
    EXPECT_EQ(err, FILE_ERROR_ARGUMENT);  // no default archive
    EXPECT_EQ(FileOpenById(7, FILE_OPEN_READ, &err), nullptr);
    EXPECT_EQ(err, FILE_ERROR_ARGUMENT);

    HArchive archive = ArchiveOpen(dir.File("Ks.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr,
                                   nullptr);
    ASSERT_NE(archive, nullptr);
    // The archive itself must be an operating-system file; an archive-id path is refused as an
    // argument error.
    EXPECT_EQ(ArchiveOpen(idPath, FILE_OPEN_READ, &err, nullptr, nullptr), nullptr);
    EXPECT_EQ(err, FILE_ERROR_ARGUMENT);
    ArchiveSetDefault(archive);
    EXPECT_EQ(FileOpen(idPath, FILE_OPEN_READ, &err), nullptr);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);

    HFile w = FileOpenById(7, FILE_OPEN_WRITE, &err);
    ASSERT_NE(w, nullptr);
    std::string body(3000, 'k');
    EXPECT_TRUE(FileWrite(w, body.data(), uint32_t(body.size())));
    FileClose(w);
    // A null archive stands for the default one here.
    EXPECT_TRUE(FileExists(nullptr, 7, 0));
    EXPECT_TRUE(FileExistsPath(nullptr, idPath));

    HFile r = FileOpen(idPath, FILE_OPEN_READ, &err);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(LockAll(r), body);
    EXPECT_TRUE(FileIsReady(r));
    FileClose(r);

    // Text: FF FE as it is, FE FF swapped, anything else from the ANSI code page.
    struct TextCase {
        // Built with an explicit length where the text holds zero bytes, which would otherwise end
        // the string early.
        std::string bytes;
        // The mark U+FEFF leads the result in all three cases, even when the bytes had none. The
        // literals are split after it because a and b are hex digits and would join the escape.
        std::u16string text;
    } texts[] = {
        {std::string("\xFF\xFE" "a\0b\0", 6), u"\xFEFF" u"ab"},
        {std::string("\xFE\xFF\0a\0b", 6), u"\xFEFF" u"ab"},
        {"caf\xE9 \x80", u"\xFEFF" u"caf\u00E9 \u20AC"},
    };
    uint32_t id = 100;
    for (const TextCase &t : texts) {
        HFile tw = FileOpenInArchive(archive, id, 2, FILE_OPEN_WRITE, &err);
        ASSERT_NE(tw, nullptr);
        FileWrite(tw, t.bytes.data(), uint32_t(t.bytes.size()));
        FileClose(tw);
        HFile tr = FileOpenInArchive(archive, id, 2, FILE_OPEN_READ, &err);
        ASSERT_NE(tr, nullptr);
        uint32_t bytes;
        const char16_t *text = FileLockText(tr, &bytes);
        std::u16string got(text, bytes / 2);
        // The reported size may take in terminating zeros, so they are stripped before comparing.
        while (!got.empty() && got.back() == 0)
            got.pop_back();
        EXPECT_EQ(got, t.text);
        FileUnlock(tr, text);
        FileClose(tr);
        ++id;
    }

    uint32_t lo, hi;
    EXPECT_FALSE(FileGetLinkRange(nullptr, 5, &lo, &hi));
    EXPECT_EQ(lo, 0u);
    EXPECT_TRUE(FileDeletePath(idPath, &err));
    EXPECT_FALSE(FileDeletePath(idPath, &err));
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);

    // Ordinary paths are stand-alone files.
    std::u16string plain = dir.File("plain.txt");
    HFile pw = FileOpen(plain.c_str(), FILE_OPEN_WRITE | FILE_OPEN_READ | FILE_OPEN_TRUNCATE, &err);
    ASSERT_NE(pw, nullptr);
    FileWrite(pw, "hello", 5);
    // Reading through the handle that wrote sees the new data without reopening.
    EXPECT_EQ(LockAll(pw), "hello");
    EXPECT_GT(FileGetWriteTime(pw), 0u);
    FileClose(pw);
    ExeFileTaskDrain();  // the file stays open until its writes are done
    EXPECT_TRUE(FileDeletePath(plain.c_str(), &err));
    ArchiveClose(archive);  // clears the default
    EXPECT_EQ(FileOpenById(7, FILE_OPEN_READ, &err), nullptr);
    EXPECT_EQ(err, FILE_ERROR_ARGUMENT);
}
