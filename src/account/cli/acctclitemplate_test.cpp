/*
 * Runs the client's template store against real files: saving under cleaned names, scanning
 * folders, reading codes on demand, renaming and deleting. The fixture sets up a log queue, a
 * property context and a frame whose procedure records template notices, so a test can check both
 * the disk and what was announced. Templates are looked up again by folder and name to get their
 * ids. Take() returns the notices and empties the record, so a later check sees only what happened
 * since.
 */
#include "account/cli/acctclitemplate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account/cli/acctclictx.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"

namespace fs = std::filesystem;

namespace {

// Message id and payload in order of arrival. It sits outside the fixture because the frame
// procedure is a plain function with no fixture pointer.
std::vector<std::pair<uint32_t, uint32_t>> s_notices;

// The payload is the number carried in the msg pointer itself, such as a template id, so it must
// be cast and not dereferenced. Recorded messages still go on to the default procedure.
int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= UI_MSG_TEMPLATE_ADDED && hdr->msgId <= UI_MSG_TEMPLATE_CHANGED)
        s_notices.emplace_back(hdr->msgId, uint32_t(reinterpret_cast<uintptr_t>(msg)));
    return FrameDefProc(hdr, msg, out);
}

// Value-initialised, so every field not set here is zero and equal arguments give the same code
// text.
AccountTemplateDataSkill Skills(uint32_t primary) {
    AccountTemplateDataSkill data{};
    data.profPrimary = primary;
    data.profSecondary = 0;
    return data;
}

class AccountTemplates : public ::testing::Test {
protected:
    // The previous property context is remembered before the test's own becomes current, so that
    // TearDown can put it back.
    void SetUp() override {
        s_notices.clear();
        m_log = LogQueueCreate(0);
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        // A root frame may already exist in the process; only a fixture that made one destroys it.
        if (!FrameRootGet()) {
            FrameCreateRoot();
            m_ownsRoot = true;
        }
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        // Covers the same id range that RecorderProc accepts; the two must change together.
        for (uint32_t id = UI_MSG_TEMPLATE_ADDED; id <= UI_MSG_TEMPLATE_CHANGED; ++id)
            FrameRegisterMsg(m_frame, id);
        // One buffer serves both folders, so the first path is converted to UTF-8 before the
        // second call overwrites it.
        char16_t folder[ACCOUNT_TEMPLATE_PATH_CHARS];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, folder);
        m_skills = OsShellToUtf8(folder);
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_EQUIP, 0, folder);
        m_equip = OsShellToUtf8(folder);
    }
    // The frame goes before the root that this fixture may own, and the previous context becomes
    // current before the test's context is destroyed, so a destroyed context is never left
    // current.
    void TearDown() override {
        FrameDestroy(m_frame);
        if (m_ownsRoot) {
            FrameDestroyRoot();
            FrameIdFlush();
        }
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        LogQueueDestroy(m_log);
        s_notices.clear();
    }
    // A second call with no notice in between returns an empty list.
    std::vector<std::pair<uint32_t, uint32_t>> Take() { return std::exchange(s_notices, {}); }
    // Creates the parent folders first, so a nested path such as Fire/Deep/Inner.txt needs no
    // preparation.
    void Write(const std::string &path, const std::string &text) {
        fs::create_directories(fs::path(path).parent_path());
        InTestWriteFile(path, text);
    }
    // Id 0 starts the walk; each call moves id to the next folder until it returns false.
    std::vector<std::u16string> Folders(const char16_t *filter) {
        std::vector<std::u16string> out;
        for (uint32_t id = 0; AccountCliTemplateDirNext(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id);)
            out.push_back(AccountCliTemplateDirGetPath(id));
        return out;
    }
    // Returns 0 when nothing matches, which the tests take as no template. The name must match
    // exactly, letter case included.
    uint32_t Find(uint32_t type, const char16_t *filter, const std::u16string &name) {
        for (uint32_t id = 0; AccountCliTemplateNextInFolder(type, filter, &id);) {
            if (AccountCliTemplateGetName(id) == name)
                return id;
        }
        return 0;
    }

    InTestRoot m_root;
    struct LogQueue *m_log = nullptr;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    FrameId m_frame = 0;
    bool m_ownsRoot = false;
    std::string m_skills;
    std::string m_equip;
};

// Error 3 goes with success and 1 with a name that has nothing left after cleaning. Outer spaces
// and dots go, forbidden characters and the forward slash are dropped, and a backslash separates
// folders: "Fire\Burst" becomes Fire/Burst.txt, while "e|f/g" becomes "efg".
TEST_F(AccountTemplates, NamesAreCleanedIntoFilesAndFolders) {
    struct Case {
        const char16_t *name;
        uint32_t error;
        const char *file;
    } cases[] = {
        {u"  ..My:Build?  ", 3, "MyBuild.txt"},
        {u"Fire\\Burst", 3, "Fire/Burst.txt"},
        {u".. ", 1, nullptr},
        {u"???", 1, nullptr},
        {u"a\"b*c<d>e|f/g", 3, "abcdefg.txt"},
        {u"\\..\\Root", 3, "Root.txt"},  // never above the template folder
    };
    for (const Case &c : cases) {
        // Starts at a value no case expects, so a call that leaves it unwritten fails the check.
        uint32_t error = 99;
        EXPECT_EQ(AccountCliTemplateSaveSkill(0, c.name, Skills(1), &error), c.error == 3);
        EXPECT_EQ(error, c.error);
        if (c.file) {
            EXPECT_EQ(InTestReadFile(m_skills + "/" + c.file), "OQAAAAAAAAAAAAAA") << c.file;
        }
    }
    EXPECT_EQ(fs::directory_iterator(m_skills + "/Fire")->path().filename(), "Burst.txt");  // no temporary left
    uint32_t burst = Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Fire\\", u"Burst");
    ASSERT_NE(burst, 0u);
    // Four of the six cases save and send one notice each; the two refused names send none.
    EXPECT_EQ(Take().size(), 4u);

    // Saving again under one name changes the record; letter case does not matter.
    uint32_t error = 0;
    EXPECT_TRUE(AccountCliTemplateSaveSkill(0, u"fire\\BURST", Skills(2), &error));
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_CHANGED, burst}}));
}

TEST_F(AccountTemplates, LoadScansOnceListsFoldersAndReadsDataOnDemand) {
    Write(m_skills + "/Top.txt", "OQAAAAAAAAAAAAAA");
    Write(m_skills + "/Fire/Burst.txt", "OQISEZ7AAAAAAAAAAAA");
    Write(m_skills + "/Fire/Deep/Inner.txt", "OQAAAAAAAAAAAAAA");
    Write(m_skills + "/Wrong.txt", "PkJA");            // an equipment code
    Write(m_skills + "/Noise.txt", "not a code \x01");  // damaged
    // Far longer than the codes used here; the scan is expected to leave it out of the list.
    Write(m_skills + "/Huge.txt", std::string(100000, 'A'));
    Write(m_skills + "/Other.dat", "OQAAAAAAAAAAAAAA");
    Write(m_skills + "/Twin.txt", "OQAAAAAAAAAAAAAA");
    Write(m_skills + "/TWIN.txt", "OQAAAAAAAAAAAAAA");  // the same name but for letter case: listed once
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_EQUIP));
    // A scan sends one ready notice for the whole list and no added notice per file.
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_LIST_READY, 0}}));
    // The list is already ready, so this second load must stay silent.
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(Take().empty());

    // A filter lists only the direct subfolders, each by its path from the template folder.
    EXPECT_EQ(Folders(u""), std::vector<std::u16string>{u"Fire"});
    EXPECT_EQ(Folders(u"Fire\\"), std::vector<std::u16string>{u"Fire\\Deep"});
    EXPECT_EQ(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", u"Huge"), 0u);
    EXPECT_EQ(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", u"Other"), 0u);
    EXPECT_EQ(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", u"Burst"), 0u);  // not top level

    AccountTemplateDataSkill data;
    uint32_t error = 99;
    ASSERT_TRUE(AccountCliTemplateGetSkill(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Fire\\", u"Burst"), &data, &error));
    EXPECT_EQ(error, 3u);
    EXPECT_EQ(data.profSecondary, 2u);
    // The scan does not judge contents, so both files are listed and fail only when read, with
    // error 0.
    for (const char16_t *bad : {u"Wrong", u"Noise"}) {
        uint32_t id = Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", bad);
        ASSERT_NE(id, 0u);
        EXPECT_FALSE(AccountCliTemplateGetSkill(id, &data, &error));
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(AccountCliTemplateGetType(id), ACCOUNT_TEMPLATE_TYPE_SKILL);  // the record stays
    }
    // A listed file that has since vanished gives error 2, unlike the 0 of an undecodable one.
    fs::remove(m_skills + "/Top.txt");
    EXPECT_FALSE(AccountCliTemplateGetSkill(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", u"Top"), &data, &error));
    EXPECT_EQ(error, 2u);

    // Unloading frees every id; the next load scans again and reuses them.
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    auto removed = Take();
    // Top, Wrong, Noise, one Twin, Burst and Inner. Top still counts, as its record outlived its
    // file.
    EXPECT_EQ(removed.size(), 6u);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", u"Top"), 0u);
    EXPECT_NE(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", u"Wrong"), 0u);
}

TEST_F(AccountTemplates, RenameKeepsTheContentsAndNeverOverwrites) {
    Write(m_equip + "/Old.txt", "PkJA");
    Write(m_equip + "/Taken.txt", "PkJA");
    Write(m_equip + "/Broken.txt", "OQAAAAAAAAAAAAAA");  // a skill code among equipment
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    uint32_t old = Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", u"Old");
    ASSERT_NE(old, 0u);
    // Drops the ready notice of the load, so the checks below see only what the renames send.
    Take();

    // A taken name gives error 2, also when it is the template's own name in other letter case; a
    // name that cleans to nothing gives 1.
    struct Case {
        const char16_t *newName;
        uint32_t error;
    } refused[] = {{u"Old", 2}, {u"OLD", 2}, {u"Taken", 2}, {u"??", 1}};
    for (const Case &c : refused) {
        uint32_t error = 99;
        EXPECT_FALSE(AccountCliTemplateRename(old, c.newName, &error)) << OsShellToUtf8(c.newName);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(InTestReadFile(m_equip + "/Taken.txt"), "PkJA");
    EXPECT_TRUE(Take().empty());

    // Never read before: the rename reads it and writes its real code.
    uint32_t error = 99;
    ASSERT_TRUE(AccountCliTemplateRename(old, u"Sub\\New", &error));
    EXPECT_EQ(error, 3u);
    EXPECT_EQ(InTestReadFile(m_equip + "/Sub/New.txt"), "PkJA");
    EXPECT_FALSE(InTestFileExists(m_equip + "/Old.txt"));
    auto notices = Take();
    ASSERT_EQ(notices.size(), 2u);
    // The new record is announced before the old id is withdrawn, so an id held across a rename is
    // no longer valid.
    EXPECT_EQ(notices[0].first, UI_MSG_TEMPLATE_ADDED);
    EXPECT_EQ(notices[1], std::make_pair(UI_MSG_TEMPLATE_REMOVED, old));

    // A damaged template is not renamed: nothing written, nothing lost.
    uint32_t broken = Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", u"Broken");
    EXPECT_FALSE(AccountCliTemplateRename(broken, u"Mended", &error));
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(InTestFileExists(m_equip + "/Mended.txt"));
    EXPECT_EQ(InTestReadFile(m_equip + "/Broken.txt"), "OQAAAAAAAAAAAAAA");

    // Deleting does not need a readable code, only the file.
    EXPECT_TRUE(AccountCliTemplateDelete(broken, &error));
    EXPECT_FALSE(InTestFileExists(m_equip + "/Broken.txt"));
    uint32_t taken = Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", u"Taken");
    fs::remove(m_equip + "/Taken.txt");
    EXPECT_FALSE(AccountCliTemplateDelete(taken, &error));
    EXPECT_EQ(error, 2u);
}

}  // namespace
