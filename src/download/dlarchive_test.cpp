/*
 * Tests the download archive, the expansion of received files, the copying of a disc set and the
 * start of a downloaded program, with test hooks in place of windows, sleeps, clock and program
 * runners. The fixture gives each test a folder named after it, and the helpers write disc
 * descriptions and disc archives there. What the code did is read back from the recorded window
 * lines, the list of written chapters and the files found in the archive. The fixture only sets
 * the archive's path, so a test that looks for files in the archive opens it first.
 */
#include "download/dlarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/os/osshell.h"
#include "base/services/profile.h"
#include "base/services/riff.h"
#include "download/testsupport/dltestrecord.h"
#include "download/dlwnd.h"
#include "download/testsupport/dltestwnd.h"
#include "base/rtl/rtlfile.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/testsupport/mapcurtest.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

using Lines = std::vector<std::string>;

// Last time given out by the test clock. A reading adds 600 before it answers, so the first one
// after SetUp is 1600 and two readings in a row always differ.
uint32_t s_now;
// Chapters in the order they were written. Comparing with a list of one therefore also shows that
// the chapter was written once only.
std::vector<unsigned> s_chapters;
// Folder of the running test, without a trailing slash; users of it add "/name" themselves.
std::string s_root;

// Returns by value, so the c_str() of a call lives only to the end of the expression it stands in.
// Callers pass it straight on as an argument and must not keep the pointer.
std::u16string U16(const std::string &text) { return OsShellFromUtf8(text.c_str()); }

// Puts a disc "in the drive": the description goes into s_root itself, not into the disc folder,
// and a later call takes the place of the earlier one. Index 0 of a key holds the value of this
// disc, index 1 that of the whole set. The ASSERT needs a void function, and when it fails it
// leaves this helper but not the calling test.
void WriteDescription(uint32_t disc, uint32_t lastDisc, uint32_t discBytes, uint32_t seriesBytes,
                      uint32_t chapter) {
    HProfile profile = ProfileCreate();
    ProfileSetInt(profile, u"CDROM", u"Bytes", discBytes, 0);
    ProfileSetInt(profile, u"CDROM", u"Bytes", seriesBytes, 1);
    ProfileSetInt(profile, u"CDROM", u"Disc", disc, 0);
    ProfileSetInt(profile, u"CDROM", u"Disc", lastDisc, 1);
    ProfileSetInt(profile, u"CDROM", u"Chapter", chapter, 0);
    ASSERT_TRUE(ProfileSave(profile, U16(s_root + "/CDROM.ini").c_str()));
    ProfileClose(profile);
}

// Makes a disc archive with count files under consecutive ids from firstId, so (0x500, 3) gives
// 0x500, 0x501 and 0x502. Each file is 4000 bytes long, filled with the low byte of firstId; the
// tests look only at which ids arrive, not at the bytes.
void WriteDiscArchive(const std::string &name, uint32_t firstId, uint32_t count) {
    uint32_t error = 0;
    HArchive archive =
        ArchiveOpen(U16(s_root + "/disc/" + name).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr, nullptr);
    ASSERT_NE(archive, nullptr) << error;
    std::vector<uint8_t> data(4000, uint8_t(firstId));
    for (uint32_t id = firstId; id < firstId + count; ++id) {
        ExeFileRec *opened = nullptr;
        ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(archive), id, 0, data.data(), uint32_t(data.size()), 0,
                                 &opened));
        // The write hands back a record of the file. It is closed for each file, before the
        // archive it belongs to is closed.
        ExeFileClose(&opened);
    }
    ArchiveClose(archive);
}

class DownloadArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_now = 1000;
        s_chapters.clear();
        // The test's name keeps the folders of different tests apart, even when they run at the
        // same time in several processes.
        s_root = ::testing::TempDir() + "/dlarchive_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what a run that never reached TearDown left behind, so that no old archive or
        // description is picked up. A missing folder is not an error here.
        std::filesystem::remove_all(s_root);
        std::filesystem::create_directories(s_root + "/disc");
        DownloadNbReset();
        DownloadTestWindowsRecord();
        DownloadTestSetRetrySleep([](uint32_t) {});
        DownloadTestSetClock([] { return s_now += 600; });
        DownloadTestSetChapterProc([](unsigned chapter) { s_chapters.push_back(chapter); });
        // Sets the path only. Opening is left to the tests, because some need the archive closed
        // or point the path elsewhere.
        DownloadTestSetArchivePath(U16(s_root + "/Ks.dat").c_str());
    }
    // Lets go of the archive before its folder is deleted, and clears the hooks so that none of
    // this fixture's lambdas stays set for later tests.
    void TearDown() override {
        DownloadTestResetArchive();
        DownloadTestSetArchivePath(nullptr);
        DownloadTestSetRetrySleep(nullptr);
        DownloadTestSetClock(nullptr);
        DownloadTestSetChapterProc(nullptr);
        DownloadNbReset();
        DownloadTestWindowsOff();
        std::filesystem::remove_all(s_root);
    }
};

// Two opens need two releases. In between, the null handle, which stands for the default archive,
// has to resolve to the same object as the download archive; after the last release it resolves to
// nothing.
TEST_F(DownloadArchiveTest, TheArchiveClosesOnlyWithItsLastReference) {
    ASSERT_TRUE(DownloadArchiveOpen(true));
    HArchive archive = DownloadArchiveGetInterface();
    EXPECT_EQ(FileGetArchiveObject(nullptr), FileGetArchiveObject(archive));
    ASSERT_TRUE(DownloadArchiveOpen(true));  // only counts
    EXPECT_EQ(DownloadArchiveGetInterface(), archive);
    DownloadArchiveRelease();
    EXPECT_EQ(FileGetArchiveObject(nullptr), FileGetArchiveObject(archive));
    DownloadArchiveSetAutoCommit(false);
    DownloadArchiveRelease();
    EXPECT_EQ(FileGetArchiveObject(nullptr), nullptr);
    EXPECT_EQ(DownloadTestGetArchiveRefs(), 0u);
}

// An archive that cannot be opened: the whole reason, with the path as the
// system writes it, reaches standard error before any window is shown.
TEST_F(DownloadArchiveTest, AnArchiveThatCannotOpenSaysWhyOnStandardErrorFirst) {
    const std::string folder = s_root + "/a long folder name that makes the reason longer than any window line/";
    std::filesystem::create_directories(folder + "Ks.dat");  // a folder is no archive
    // The program's own paths are kept with backslashes.
    std::u16string backslashed = U16(folder + "Ks.dat");
    // Turns every slash round, including those of s_root, so the checks below show that the
    // message converts the whole path and not just its last part.
    for (char16_t &c : backslashed)
        if (c == u'/')
            c = u'\\';
    DownloadTestSetArchivePath(backslashed.c_str());
    // Capturing starts right before the open and ends right after it, so the text compared below
    // comes from the open alone.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DownloadArchiveOpen(true));
    const std::string err = testing::internal::GetCapturedStderr();
    DownloadArchiveRelease();
    const Lines records = DownloadNbRecords();
    ASSERT_EQ(records.size(), 1u);
    const std::string shown = records[0];
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(shown.rfind("DownloadShowError Unable To Open Archive File\n\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("\"" + folder + "Ks.dat\""), std::string::npos) << shown;
    // Standard error is derived from the recorded window text: the record's own prefix is skipped
    // and the rest is joined into one line. This ties the two outputs together, so a change of
    // wording in only one of them fails here.
    EXPECT_EQ(err, "Kestrune: " + DownloadErrorLine(shown.c_str() + strlen("DownloadShowError ")) + "\n");
    EXPECT_NE(err.find("Unable To Open Archive File: The archive \"" + folder + "Ks.dat\" could not be opened."),
              std::string::npos) << err;
    EXPECT_NE(err.find("not in use by another program.\n"), std::string::npos) << err;
    EXPECT_EQ(err.find('\\'), std::string::npos);
}

// The first blank line separates title and reason and becomes ": ". After it each newline becomes
// one space, so the blank line before "third" leaves two. Without a blank line there is no title,
// and null gives an empty string.
TEST(DownloadErrorLine, TitleAndReasonOnOneLine) {
    EXPECT_EQ(DownloadErrorLine("Title\n\nFirst line\nsecond\n\nthird"), "Title: First line second  third");
    EXPECT_EQ(DownloadErrorLine("Only a reason"), "Only a reason");
    EXPECT_EQ(DownloadErrorLine(nullptr), "");
}

// The type comes from the first four bytes, or for a chunk file from its type byte. In this table
// only the map, chunk type 3, asks for expansion flags.
TEST_F(DownloadArchiveTest, ReceivedFilesAreTypedByTheirBytes) {
    auto riff = [](uint8_t type) {
        // Serializes a chunk file without any chunks, so nothing but its type can decide the
        // result. The bytes are in out by the time the handle is closed.
        HRiff file = RiffCreate(type);
        TArray<uint8_t> out;
        RiffSerialize(file, &out);
        HandleClose(HandleToRec(file));
        return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
    };
    // Leaves out the terminating null, so "ATE" really is three bytes long and stays below the
    // size of a magic.
    auto bytes = [](const char *text) { return std::vector<uint8_t>(text, text + strlen(text)); };
    const struct {
        std::vector<uint8_t> data;
        uint32_t type;
        uint32_t flags;
    } cases[] = {
        {bytes("ATE"), DOWNLOAD_FILE_PLAIN, 0},  // too short for a magic
        {bytes("ATEX"), DOWNLOAD_FILE_TEXTURE, 0},
        {bytes("DIVUxx"), DOWNLOAD_FILE_TERRAIN_TEXTURE, 0},
        {bytes("plain text"), DOWNLOAD_FILE_PLAIN, 0},
        {riff(1), DOWNLOAD_FILE_SERVER_MAP, 0},
        {riff(2), DOWNLOAD_FILE_MODEL, 0},
        {riff(3), DOWNLOAD_FILE_MAP, 3},
        {riff(4), DOWNLOAD_FILE_INVALID, 0},
        {riff(5), DOWNLOAD_FILE_MODEL_EXTRA, 0},
        {riff(8), DOWNLOAD_FILE_STORED, 0},
    };
    for (const auto &c : cases) {
        const uint32_t size = uint32_t(c.data.size());
        EXPECT_EQ(DownloadGetFileType(size, c.data.data()), c.type) << size;
        EXPECT_EQ(DownloadBloatFlags(size, c.data.data()), c.flags) << c.type;
    }
}

TEST_F(DownloadArchiveTest, ExpansionStoresOddFilesAsReceivedAndFailsBrokenTextures) {
    const struct {
        std::string data;
        bool failed;
    } cases[] = {
        {"abc", false},                // four bytes or fewer, not a chunk file
        {"ffvm\x01", false},          // a server map never ends the process
        {"ffvm\x06", false},          // nor does a chunk type nobody downloads
        {"ATEX broken header", true},  // the client fetches it again
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails the test.
        bool failed = !c.failed;
        TArray<uint8_t> out;
        uint32_t state = 0;
        DownloadBloatFile(0x1234, uint32_t(c.data.size()), c.data.data(), &failed, &out, &state);
        EXPECT_EQ(failed, c.failed) << c.data;
        // Empty output without failure means that the file is stored as received; with failure it
        // means that nothing is kept. The flag alone tells the two apart.
        EXPECT_EQ(out.Count(), 0u) << c.data;
        EXPECT_EQ(state, 0u);
    }
}

// Map files are bloated by the map into stream 1 and stored as received; a
// terrain texture is stored in its converted form.
TEST_F(DownloadArchiveTest, MapsAndTerrainTexturesGoToTheMap) {
    ASSERT_TRUE(DownloadArchiveOpen(true));
    HRiff empty = RiffCreate(3);  // a map file without its header
    TArray<uint8_t> emptyMap;
    RiffSerialize(empty, &emptyMap);
    HandleClose(HandleToRec(empty));
    bool failed = false;
    TArray<uint8_t> out;
    DownloadBloatFile(0x800, emptyMap.Count(), emptyMap.Ptr(), &failed, &out, nullptr);
    EXPECT_TRUE(failed);  // fetched again
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_FALSE(FileExists(DownloadArchiveGetInterface(), 0x800, 1));
    // The map is made for the path built from id 0x802, the same id the expansion below is given.
    char16_t name[3];
    BuildArchiveFilePath(0x802, name);
    const std::vector<uint8_t> stripped = MapCurTestStripped(name);
    // failed is still true from the empty map, so the check after this call also shows that
    // success resets it.
    DownloadBloatFile(0x802, uint32_t(stripped.size()), stripped.data(), &failed, &out, nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(out.Count(), 0u);  // stream 0 is stored as received
    EXPECT_TRUE(FileExists(DownloadArchiveGetInterface(), 0x802, 1));

    // A terrain texture gets its stored form; one that does not convert is
    // stored as received.
    const std::vector<uint8_t> texture = TrnTestTilePlain(TrnTestTileSolid(0xFF00FF00));
    TArray<uint8_t> stored;
    // Converts the texture directly to get the expected bytes; the expansion has to hand out
    // exactly the same ones.
    ASSERT_EQ(TrnTexBloatFile(uint32_t(texture.size()), texture.data(), &stored), 1u);
    out.SetCount(0);
    DownloadBloatFile(0x801, uint32_t(texture.size()), texture.data(), &failed, &out, nullptr);
    EXPECT_FALSE(failed);
    ASSERT_EQ(out.Count(), stored.Count());
    EXPECT_EQ(memcmp(out.Ptr(), stored.Ptr(), out.Count()), 0);
    const std::string other = "DIVU terrain texture";
    // out still holds the converted texture. Without emptying it, the count of 0 expected below
    // could not show that this call added nothing.
    out.SetCount(0);
    DownloadBloatFile(0x803, uint32_t(other.size()), other.data(), &failed, &out, nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(out.Count(), 0u);
}

// A type 2 file is done in one call, while type 5 takes two with the same file and the same state
// word. A state of 0 means that there is nothing more to do, so the caller repeats the call as
// long as it is not 0.
TEST_F(DownloadArchiveTest, ModelFilesExpandInOneOrTwoCalls) {
    ASSERT_TRUE(DownloadArchiveOpen(true));
    MdlBytes skeleton = MdlwChunkFile(2, {{3003, MdlwNameList({u"a.tex"})}});
    MdlBytes withImpostor = MdlwChunkFile(5, {{3003, MdlwNameList({u"a.tex"})}, {4003, {9, 9}}});
    bool failed = true;
    TArray<uint8_t> out;
    uint32_t state = 0;
    DownloadBloatFile(0x700, uint32_t(skeleton.size()), skeleton.data(), &failed, &out, &state);
    EXPECT_FALSE(failed);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(out.Count(), 0u);  // stream 0 is stored as received
    EXPECT_TRUE(FileExists(DownloadArchiveGetInterface(), 0x700, 2));
    // Type 5: the state word carries the expansion to the second call.
    DownloadBloatFile(0x701, uint32_t(withImpostor.size()), withImpostor.data(), &failed, &out, &state);
    EXPECT_NE(state, 0u);
    // Stream 1 must not exist after the first call; it is the second call that writes it.
    EXPECT_FALSE(FileExists(DownloadArchiveGetInterface(), 0x701, 1));
    DownloadBloatFile(0x701, uint32_t(withImpostor.size()), withImpostor.data(), &failed, &out, &state);
    EXPECT_EQ(state, 0u);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(FileExists(DownloadArchiveGetInterface(), 0x701, 1));
    // A broken chunk makes the client fetch the file again.
    MdlBytes broken = MdlwChunkFile(2, {{3003, MdlwNameList({u"a.tex"}, 2)}});
    // The state is back at 0, so this call begins a new file and does not go on with the previous
    // one.
    DownloadBloatFile(0x702, uint32_t(broken.size()), broken.data(), &failed, &out, &state);
    EXPECT_TRUE(failed);
}

TEST_F(DownloadArchiveTest, ASingleDiscIsCopiedAndItsChapterWritten) {
    ASSERT_TRUE(DownloadArchiveOpen(true));
    // The declared sizes need not match the archive: 100 bytes are declared, the three files hold
    // 12000, and the last percentage is still 100.
    WriteDescription(1, 1, 100, 100, 3);
    WriteDiscArchive("Ks.dat", 0x500, 3);
    DownloadSetDiscFolder(U16(s_root + "/disc").c_str());
    EXPECT_TRUE(DownloadInstallFromDiscs());
    for (uint32_t id = 0x500; id < 0x503; ++id)
        EXPECT_TRUE(FileExists(DownloadArchiveGetInterface(), id, 0)) << id;
    EXPECT_EQ(s_chapters, std::vector<unsigned>{3});
    Lines records = DownloadNbRecords();
    EXPECT_EQ(records.front(), "disc window");
    EXPECT_EQ(records.back(), "disc window closed");
    EXPECT_EQ(records[records.size() - 2], "percent 100");
}

TEST_F(DownloadArchiveTest, WrongOrMissingDiscsAreAskedForAgainUntilTheUserGivesUp) {
    ASSERT_TRUE(DownloadArchiveOpen(true));
    DownloadSetDiscFolder(U16(s_root + "/disc").c_str());
    // No description at all: the prompt is closed, nothing is copied.
    EXPECT_FALSE(DownloadInstallFromDiscs());
    // No answer is set for the prompt in this run, so it counts as closed and the one request for
    // disc 1 ends the installation.
    EXPECT_EQ(DownloadNbRecords(), Lines({"disc window", "insert disc 1", "disc window closed"}));
    EXPECT_TRUE(s_chapters.empty());

    // Disc 2 of the set is in the drive; the user swaps in disc 1.
    DownloadNbReset();
    DownloadTestWindowsRecord();
    WriteDescription(2, 2, 50, 100, 7);
    WriteDiscArchive("Ks.dat", 0x600, 2);
    // Both disc archives lie in the same folder from the start. Swapping discs in this test
    // therefore means rewriting the description only.
    WriteDiscArchive("Ks2.dat", 0x700, 2);
    // The callback gets the number of the wanted disc. Returning true means that the user has
    // changed the disc and it should be looked at again, false that the prompt was closed.
    DownloadTestWindowsRecord().askDisc = [](uint32_t disc) {
        WriteDescription(disc, 2, 50, 100, 7);
        return true;
    };
    EXPECT_TRUE(DownloadInstallFromDiscs());
    Lines prompts;
    for (const auto &line : DownloadNbRecords())
        if (line.rfind("insert", 0) == 0)
            prompts.push_back(line);
    // Disc 1 is asked for because disc 2 is in the drive, then disc 2 because by then the
    // description names disc 1.
    EXPECT_EQ(prompts, Lines({"insert disc 1", "insert disc 2"}));
    EXPECT_TRUE(FileExists(DownloadArchiveGetInterface(), 0x601, 0));
    EXPECT_TRUE(FileExists(DownloadArchiveGetInterface(), 0x701, 0));
    // Both descriptions carry chapter 7, yet it is written once for the whole set.
    EXPECT_EQ(s_chapters, std::vector<unsigned>{7});

    // A disc of another chapter is refused, and closing the prompt cancels
    // before anything of it is copied or the chapter written.
    DownloadNbReset();
    DownloadTestWindowsRecord();
    // The run before left 7 here, which would make the check for an empty list fail.
    s_chapters.clear();
    WriteDescription(1, 2, 50, 100, 7);
    DownloadTestWindowsRecord().askDisc = [](uint32_t disc) {
        if (disc == 2)
            WriteDescription(2, 2, 50, 100, 8);
        // Counts prompts: the first and second return true, the third gives 3 % 3 == 0 and closes
        // the prompt. Being static, the count lasts as long as the process, and after three
        // prompts it is again at a multiple of three.
        static int s_left;
        return ++s_left % 3 != 0;
    };
    EXPECT_FALSE(DownloadInstallFromDiscs());
    EXPECT_TRUE(s_chapters.empty());
}

// Disc 1 declares 30 of 100 bytes and disc 2 the other 70, so the first may report up to 30
// percent and the second goes on from 30 to 100 without falling back to 0.
TEST_F(DownloadArchiveTest, ProgressRunsOnAcrossDiscs) {
    ASSERT_TRUE(DownloadArchiveOpen(true));
    WriteDescription(1, 2, 30, 100, 2);
    WriteDiscArchive("Ks.dat", 0x800, 4);
    WriteDiscArchive("Ks2.dat", 0x900, 4);
    DownloadSetDiscFolder(U16(s_root + "/disc").c_str());
    DownloadTestWindowsRecord().askDisc = [](uint32_t disc) {
        // The last disc number is 0 here too; the run still ends after disc 2, as the first
        // description said.
        WriteDescription(disc, 0, 70, 0, 2);  // later discs may leave the series size out
        return true;
    };
    EXPECT_TRUE(DownloadInstallFromDiscs());
    std::vector<uint32_t> first, second;
    bool secondDisc = false;
    for (const auto &line : DownloadNbRecords()) {
        if (line == "insert disc 2")
            secondDisc = true;
        // The eight characters of "percent " are skipped, and the number goes to the disc whose
        // prompt was seen last.
        if (line.rfind("percent ", 0) == 0)
            (secondDisc ? second : first).push_back(uint32_t(std::stoul(line.substr(8))));
    }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Equal neighbours count as sorted, so the same percentage may be reported twice, but it may
    // never fall.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    EXPECT_LE(first.back(), 30u);
    EXPECT_GE(second.front(), 30u);
    EXPECT_EQ(second.back(), 100u);
    EXPECT_EQ(s_chapters, std::vector<unsigned>{2});
}

}  // namespace

namespace {

// The last runner call as "how image path"; empty as long as no runner was called.
std::string s_ran;

// The image is not null-terminated, so its length comes from bytes. The answer hangs on the first
// letter, true for "patch" and false for "install", so the test can see that the runner's own
// result is passed back.
bool RecordRun(const char *how, const void *image, uint32_t bytes, const char16_t *path) {
    s_ran = std::string(how) + " " + std::string(static_cast<const char *>(image), bytes) + " " + OsShellToUtf8(path);
    return how[0] == 'p';  // the installer fails
}

TEST_F(DownloadArchiveTest, NewProgramGoesToTheInstallFolderOrBesideTheProgram) {
    ASSERT_TRUE(DownloadArchiveOpen(true));
    ExeFileRec *opened = nullptr;
    ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(DownloadArchiveGetInterface()), 0x5D111, 0, "PROGRAM", 7, 0,
                             &opened));
    ExeFileClose(&opened);
    DownloadTestSetProgramRunners(
        [](const void *image, uint32_t bytes, const char16_t *path) { return RecordRun("install", image, bytes, path); },
        [](const void *image, uint32_t bytes, const char16_t *path) { return RecordRun("patch", image, bytes, path); });
    // True with a folder selects the first runner, the installer, and a path inside that folder.
    // False selects the second one and the program's own place.
    DownloadSetProgramTarget(true, U16(s_root + "/chosen").c_str());
    EXPECT_FALSE(DownloadWriteProgramAndRun(0x5D111, 0));  // the installer's answer
    // Paths are kept in the platform layer's own separators.
    EXPECT_EQ(s_ran.substr(0, 16), "install PROGRAM ");
    EXPECT_NE(s_ran.find("chosen"), std::string::npos) << s_ran;
    EXPECT_EQ(s_ran.substr(s_ran.size() - 7), "\\Ks.exe");
    DownloadSetProgramTarget(false, nullptr);
    EXPECT_TRUE(DownloadWriteProgramAndRun(0x5D111, 0));
    EXPECT_EQ(s_ran.substr(0, 14), "patch PROGRAM ");
    EXPECT_EQ(s_ran.find("chosen"), std::string::npos) << s_ran;
    EXPECT_EQ(s_ran.substr(s_ran.size() - 6), "Ks.exe");
    // A program file missing from the archive fails without ending the process.
    s_ran.clear();
    EXPECT_FALSE(DownloadWriteProgramAndRun(0x5D112, 0));
    // The string was emptied before the call, so it shows that neither runner was started.
    EXPECT_TRUE(s_ran.empty());
    // TearDown does not clear the runners, so the test has to do it itself.
    DownloadTestSetProgramRunners(nullptr, nullptr);
}

}  // namespace
