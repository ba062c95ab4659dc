/*
 * Runs the agreement dialog against a real archive in a temporary folder. The fixture makes that
 * archive the default one, the tests write agreement files into it by id, and Open creates the
 * dialog and updates it so that its lines can be counted. The file ids and versions in the tests
 * are those of the constant table, so a change to that table has to be followed here.
 */
#include "ui/account/actdlgeula.h"

#include <string>
#include <vector>

#include <unistd.h>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "const/constview.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/text/textapi.h"
#include "ui/account/testsupport/actdlgtest.h"

namespace {

class ActDlgEulaTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kseulaXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        char16_t path[600];
        OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600);
        m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        SetDefaultArchive(m_archive);
    }
    // The frames go first, because an open dialog holds a locked file from the archive that is
    // closed below.
    void TearDown() override {
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        // The language is shared state that would carry over into the next test.
        TextSetLanguage(TEXT_LANGUAGE_KOREAN);
        SetDefaultArchive(nullptr);
        if (m_archive)
            ArchiveClose(m_archive);
        ExeFileTaskDrain();
        // rmdir removes only an empty folder, so the archive file has to go before it.
        unlink((m_dir + "/Ks.dat").c_str());
        rmdir(m_dir.c_str());
        ActDlgTest::TearDown();
    }
    // The default is set while no property context is current; the context that was current is
    // then put back for the rest of the test.
    static void SetDefaultArchive(HArchive to) {
        PropContext *current = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(to);
        PropContextSet(current);
    }
    // A UTF-16 file with its byte-order mark, or 8-bit bytes.
    static void Write(uint32_t fileId, const std::u16string &text, bool wide = true) {
        std::vector<uint8_t> bytes;
        // The mark 0xFEFF, low byte first. An empty wide text therefore still makes a file of 2
        // bytes.
        if (wide)
            bytes = {0xFF, 0xFE};
        for (char16_t ch : text) {
            // Low byte first, to match the mark: u"A" is written as FF FE 41 00.
            bytes.push_back(uint8_t(ch));
            if (wide)
                bytes.push_back(uint8_t(ch >> 8));
        }
        HFile f = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(f, nullptr);
        FileWrite(f, bytes.data(), uint32_t(bytes.size()));
        FileClose(f);
    }
    FrameId Open(uint32_t territory, float width = 400) {
        const FrameId dlg = Make(ActDlgEulaProc, 0, {0, 0, width, 300}, territory, 10);
        // The lines are made during layout, so without this Lines would find none yet.
        Update();
        return dlg;
    }
    static FrameId List(FrameId dlg) { return CtlViewGetPage(FrameGetChild(dlg, ACT_EULA_CODE_TEXT)); }
    // Walks the list's children from first to last; a list without children gives an empty vector.
    static std::vector<FrameId> Lines(FrameId dlg) {
        std::vector<FrameId> out;
        for (FrameId at = FrameGetRelation(List(dlg), FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(List(dlg), FRAME_RELATION_NEXT_CHILD, at))
            out.push_back(at);
        return out;
    }
    static bool AcceptEnabled(FrameId dlg) { return FrameIsEnabled(FrameGetChild(dlg, ACT_EULA_CODE_ACCEPT)); }

    HArchive m_archive = nullptr;
    std::string m_dir;
};

const std::u16string WORDS = u"These terms are agreed between the player and the maker of the game.";

TEST_F(ActDlgEulaTest, AcceptNeedsATextToRead) {
    // No file for territory 3, then one holding only its byte-order mark:
    // only decline is offered.
    FrameId dlg = Open(3);
    EXPECT_FALSE(AcceptEnabled(dlg));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, ACT_EULA_CODE_DECLINE)));
    EXPECT_TRUE(Lines(dlg).empty());
    FrameDestroy(dlg);
    // The dialog counts 1 unit here and 0 after the mark, so this covers a file that opens but has
    // no text.
    Write(156332, u"");
    dlg = Open(3);
    EXPECT_FALSE(AcceptEnabled(dlg));
    FrameDestroy(dlg);
    // A territory from the server beyond the table: logged, nothing to accept.
    HLogQueue log = LogQueueCreate(0);
    // 7 is the first number past the table's rows 0 to 6. The log queue is created before this so
    // that it catches the message.
    dlg = Open(7);
    EXPECT_FALSE(AcceptEnabled(dlg));
    EXPECT_TRUE(LogQueueRead(log, nullptr));
    LogQueueDestroy(log);
    FrameDestroy(dlg);
    Write(156332, WORDS);
    // The file is read at creation or on a language change, so the new text needs a new dialog.
    dlg = Open(3);
    EXPECT_TRUE(AcceptEnabled(dlg));
    EXPECT_FALSE(Lines(dlg).empty());
}

TEST_F(ActDlgEulaTest, AcceptReportsTheTerritorysVersionAndEndsBothButtons) {
    struct Case {
        uint32_t territory, fileId;
        int32_t button;
        // The notice code and its first value: 6 with the territory's version, or 7 with 0.
        std::pair<int32_t, intptr_t> heard;
    } cases[] = {
        {3, 156332, ACT_EULA_CODE_ACCEPT, {6, 10}},
        {2, 144742, ACT_EULA_CODE_ACCEPT, {6, 23}},
        {0, 144741, ACT_EULA_CODE_DECLINE, {7, 0}},
    };
    for (const Case &c : cases) {
        // The ids in the cases belong to this language's column, so it has to be set before the
        // dialog opens.
        TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
        Write(c.fileId, WORDS);
        const FrameId dlg = Open(c.territory);
        Click(dlg, c.button);
        // Compared with a list of one, so a missing or a second notice fails too.
        EXPECT_EQ(TakeNotices(), Notices{c.heard}) << c.territory;
        EXPECT_FALSE(AcceptEnabled(dlg));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, ACT_EULA_CODE_DECLINE)));
        FrameDestroy(dlg);
    }
}

TEST_F(ActDlgEulaTest, LinesFollowTheWidthAndTheLanguage) {
    // Territory 2 has a file per language; 11 and up read language 0's.
    Write(144742, u"english " + WORDS + u" " + WORDS);
    // One short word, so the language change below must leave exactly one line.
    Write(144743, u"french");
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
    const FrameId dlg = Open(2, 400);
    const size_t wide = Lines(dlg).size();
    ASSERT_GT(wide, 0u);
    // Narrower: laid out again into more lines, not scaled.
    FrameSetRect(dlg, {0, 0}, {200, 300});
    // The new size takes effect in this update, which lays the text out again.
    Update();
    const size_t narrow = Lines(dlg).size();
    EXPECT_GT(narrow, wide);

    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    // Setting the language alone does not reload the dialog; the message does.
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, nullptr, nullptr);
    Update();
    EXPECT_EQ(Lines(dlg).size(), 1u);
    // Past the table's columns, so the first file is read again. The dialog is still 200 wide,
    // which is why the count must equal the narrow one.
    TextSetLanguage(12);
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, nullptr, nullptr);
    Update();
    EXPECT_EQ(Lines(dlg).size(), narrow);
}

}  // namespace
