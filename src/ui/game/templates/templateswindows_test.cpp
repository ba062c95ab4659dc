/*
 * Drives the template report functions, the chat link builder and the code, save, load and manager
 * dialogs, then checks the store, the child frames and the messages sent out. Listener frames
 * registered for the chat and save messages note what they hear in file-level variables, so the
 * counters and the list of heard messages are reset before use. Tests save templates first and
 * call AccountCliTemplateLoad before they look up ids. In the dialog tests a control is changed
 * first and its parent is then sent the matching notification by hand, because the parent reacts
 * to the notification.
 */
#include "ui/game/templates/templateswindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "account/cli/acctclitemplate.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "comm/commcli.h"
#include "engine/frame/frapi.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/templates/templateslist.h"

namespace {

// Running total since SetUp, so the expected values within one test build on each other.
uint32_t s_posts;

// Ends the chat post here after checking its channel; everything else still needs FrameDefProc.
int32_t ChatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST) {
        const auto *post = static_cast<const CommChatPost *>(msg);
        EXPECT_EQ(post->channel, 10u);
        ++s_posts;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// The primary profession serves as a marker: after a rename or save it tells which record a name
// now leads to.
AccountTemplateDataSkill Skills(uint32_t primary, uint32_t first) {
    AccountTemplateDataSkill data{};
    data.profPrimary = primary;
    for (uint32_t &skill : data.skill)
        skill = 0;
    data.skill[0] = first;
    return data;
}

class TemplatesWindowsTest : public ::testing::Test {
protected:
    // The root frame may already exist, so m_ownsRoot notes whether this test made it and has to
    // take it down again.
    void SetUp() override {
        s_posts = 0;
        m_log = LogQueueCreate(0);
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        if (!FrameRootGet()) {
            FrameCreateRoot();
            m_ownsRoot = true;
        }
        m_chat = FrameCreate(0, 0, 0, ChatProc, 0, nullptr);
        FrameRegisterMsg(m_chat, UI_MSG_CHAT_POST);
    }
    // Undoes SetUp in reverse: the chat frame goes before the root, and the previous context is
    // current again before m_prop is destroyed, so no destroyed context stays current.
    void TearDown() override {
        FrameDestroy(m_chat);
        if (m_ownsRoot) {
            FrameDestroyRoot();
            FrameIdFlush();
        }
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        LogQueueDestroy(m_log);
    }
    // Looks in the root folder only and compares names with their exact case. Id 0 both starts the
    // walk and means not found.
    static uint32_t Find(const std::u16string &name) {
        for (uint32_t id = 0; AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id);)
            if (AccountCliTemplateGetName(id) == name)
                return id;
        return 0;
    }
    // A failed read is recorded without stopping the test; data starts zeroed, so an untouched
    // record shows profession 0, which no caller expects.
    static AccountTemplateDataSkill Read(uint32_t id) {
        AccountTemplateDataSkill data{};
        uint32_t error = 0;
        EXPECT_TRUE(AccountCliTemplateGetSkill(id, &data, &error));
        return data;
    }

    // As a member it exists before SetUp runs and outlives TearDown.
    InTestRoot m_root;
    LogQueue *m_log = nullptr;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    FrameId m_chat = 0;
    bool m_ownsRoot = false;
};

// Alpha has profession 1 and Beta 2, so a swapped or overwritten record would show even if both
// names survived.
TEST_F(TemplatesWindowsTest, RenamingOntoAnExistingNameReportsTheFailureAndChangesNothing) {
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Alpha", Skills(1, 0), &error));
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Beta", Skills(2, 0), &error));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t alpha = Find(u"Alpha"), beta = Find(u"Beta");
    ASSERT_TRUE(alpha && beta);

    EXPECT_EQ(TemplatesReportRename(alpha, ACCOUNT_TEMPLATE_TYPE_SKILL, u"Beta"), 63270u);
    // The failure is posted to the chat as well, not just returned.
    EXPECT_EQ(s_posts, 1u);
    EXPECT_EQ(Find(u"Alpha"), alpha);
    EXPECT_EQ(Find(u"Beta"), beta);
    EXPECT_EQ(Read(alpha).profPrimary, 1u);
    EXPECT_EQ(Read(beta).profPrimary, 2u);

    // A free name succeeds and keeps the data.
    EXPECT_EQ(TemplatesReportRename(alpha, ACCOUNT_TEMPLATE_TYPE_SKILL, u"Gamma"), 63269u);
    EXPECT_EQ(s_posts, 2u);
    const uint32_t gamma = Find(u"Gamma");
    ASSERT_NE(gamma, 0u);
    EXPECT_EQ(Read(gamma).profPrimary, 1u);
    // The old name is gone, so the rename moved the template and did not copy it.
    EXPECT_EQ(Find(u"Alpha"), 0u);
}

TEST_F(TemplatesWindowsTest, SaveAndDeleteReportTheirOutcome) {
    const AccountTemplateDataEquip equip{};
    struct Case {
        const char16_t *name;
        uint32_t text;
    } cases[] = {
        {u"Keep", 50529},
        {u"keep", 50529},  // saving onto a name overwrites it, whatever the case
        {u"\\???", 54104},  // nothing left of the name
    };
    // The cases run in order against one store: the second needs the "Keep" saved by the first.
    for (const Case &c : cases)
        EXPECT_EQ(TemplatesReportSave(ACCOUNT_TEMPLATE_TYPE_SKILL, c.name, Skills(3, 0), equip), c.text);
    // Three saves give three posts, so the refused name is reported too.
    EXPECT_EQ(s_posts, 3u);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t keep = Find(u"Keep");
    ASSERT_NE(keep, 0u);
    uint32_t count = 0;
    // One template left after three saves shows that "keep" replaced "Keep" and that the refused
    // name stored nothing.
    for (uint32_t id = 0; AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id);)
        ++count;
    EXPECT_EQ(count, 1u);
    // The target's name is coded, as the character client keeps agents' names.
    TArray<char16_t> ilsa;
    TextEncodeTo(&ilsa, 8 /* "%str1%" */, TEXT_PARAM_STR1, u"Ilsa", 0);
    EXPECT_EQ(TemplatesReportLoad(keep, ACCOUNT_TEMPLATE_TYPE_SKILL, 0, ilsa.Ptr()), 50524u);
    EXPECT_EQ(TemplatesReportDelete(keep), 54102u);
    EXPECT_EQ(Find(u"Keep"), 0u);
    // The three saves, one load and one delete add up to five.
    EXPECT_EQ(s_posts, 5u);
}

// Slot 0 holds 3068, which has to appear in the link as 411, while 57 in slot 1 passes through
// unchanged.
TEST(TemplatesCodeLink, SkillLinksCarryTheOrdinarySkillsInTheCode) {
    AccountTemplateDataSkill data = Skills(1, 3068);
    data.skill[1] = 57;
    const AccountTemplateDataEquip equip{};
    TArray<char16_t> link;
    TemplatesCodeMakeLink(ACCOUNT_TEMPLATE_TYPE_SKILL, data, equip, u"Blaze", &link);
    const std::u16string text = link.Ptr();
    ASSERT_EQ(text.substr(0, 7), u"[Blaze;");
    ASSERT_EQ(text.back(), u']');
    AccountTemplateDataSkill posted = data;
    posted.skill[0] = 411;
    TArray<char16_t> code;
    AccountTemplateSkillToCode(posted, &code);
    // "[Blaze;" takes 7 characters and "]" one more, so the code between them is size - 8 long.
    EXPECT_EQ(text.substr(7, text.size() - 8), std::u16string(code.Ptr()));

    // Reuses the filled link array, so the function has to replace the old text and not append to
    // it. An empty name still leaves the bracket and semicolon in place.
    TemplatesCodeMakeLink(ACCOUNT_TEMPLATE_TYPE_EQUIP, data, equip, u"", &link);
    TArray<char16_t> equipCode;
    AccountTemplateEquipToCode(equip, &equipCode);
    EXPECT_EQ(std::u16string(link.Ptr()), u"[;" + std::u16string(equipCode.Ptr()) + u"]");
}

}  // namespace

namespace {

// Message id and text in order of arrival; a save request is entered with empty text.
std::vector<std::pair<uint32_t, std::u16string>> s_heard;
// A copy of the last save request, so the test can read it after the click has returned.
TemplatesSaveParam s_saved;

// Unlike ChatProc it passes the messages it records on to FrameDefProc.
int32_t HearProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_APPEND)
        s_heard.emplace_back(hdr->msgId, static_cast<const char16_t *>(msg));
    if (hdr->msgId == 0x100001b8) {
        s_heard.emplace_back(hdr->msgId, u"");
        s_saved = *static_cast<const TemplatesSaveParam *>(msg);
    }
    return FrameDefProc(hdr, msg, out);
}

class TemplatesCodeWindowTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The list is file-level and would otherwise carry entries over from the previous test.
        s_heard.clear();
        m_hear = FrameCreate(0, 0, 0, HearProc, 0, nullptr);
        FrameRegisterMsg(m_hear, UI_MSG_CHAT_APPEND);
        FrameRegisterMsg(m_hear, 0x100001b8);
    }
    void TearDown() override {
        FrameDestroy(m_hear);
        CtlTest::TearDown();
    }
    // Agent 0 makes the window take the code from the record. The count includes the terminator:
    // "not a code" gives 11, and an empty code gives 1, so the array is never empty. The record is
    // a local, so the window can use it only while it is being created.
    FrameId Open(const char16_t *code, const char16_t *name) {
        TemplatesCodeParam param{0, ACCOUNT_TEMPLATE_TYPE_SKILL, {}, name};
        const uint32_t count = uint32_t(std::char_traits<char16_t>::length(code)) + 1;
        param.code.SetCount(count);
        std::copy(code, code + count, param.code.Ptr());
        return Make(TemplatesCodeProc, 0, {0, 0, 420, 400}, reinterpret_cast<uintptr_t>(&param));
    }
    static bool Enabled(FrameId window, int32_t child) { return FrameIsEnabled(FrameGetChild(window, child)) != 0; }
    // Sends the notification straight to the window and does not look at whether the button is
    // enabled.
    static void Click(FrameId window, int32_t child) {
        const FrameMsgNotify click{FrameGetChild(window, child), child, 6, 0, 0};
        Send(window, FRAME_MSG_CHILD_NOTIFY, &click);
    }
    FrameId m_hear = 0;
};

// Child codes of the code window's controls.
constexpr int32_t APPLY = 1, SAVE = 2, POST = 3, NAME = 5;
// Has to decode as a skill template; PostAndSaveHandTheTemplateOn asserts that it does.
constexpr char16_t VALID[] = u"OQAAAAAAAAAAAAAA";

// Saving needs only a valid code, posting needs a name as well.
TEST_F(TemplatesCodeWindowTest, ButtonsFollowTheCodeAndTheName) {
    struct Case {
        const char16_t *code, *name;
        bool save, post;
    } cases[] = {
        {VALID, u"Blaze", true, true},
        {VALID, nullptr, true, false},  // nothing to post under
        {u"not a code", u"Blaze", false, false},
        {u"", u"Blaze", false, false},
    };
    for (const Case &c : cases) {
        const FrameId window = Open(c.code, c.name);
        EXPECT_EQ(Enabled(window, SAVE), c.save);
        EXPECT_EQ(Enabled(window, POST), c.post);
        EXPECT_FALSE(Enabled(window, APPLY));  // nobody controlled to apply it to
        FrameDestroy(window);
    }
}

TEST_F(TemplatesCodeWindowTest, PostAndSaveHandTheTemplateOn) {
    const FrameId window = Open(VALID, u"Blaze");
    AccountTemplateDataSkill data{};
    uint32_t error = 0;
    ASSERT_TRUE(AccountTemplateSkillFromCode(VALID, &data, &error));
    TArray<char16_t> code;
    // The expected code is decoded and encoded again, so the comparison holds even if the encoder
    // writes the same template differently from VALID.
    AccountTemplateSkillToCode(data, &code);
    // The click order fixes the order in s_heard: the chat link first, the save request second.
    Click(window, POST);
    Click(window, SAVE);
    ASSERT_EQ(s_heard.size(), 2u);
    EXPECT_EQ(s_heard[0].second, u"[Blaze;" + std::u16string(code.Ptr()) + u"]");
    EXPECT_EQ(s_heard[1].first, 0x100001b8u);
    EXPECT_EQ(s_saved.type, ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Agent 0 tells the save dialog to take the template from data, whose first word is the
    // primary profession.
    EXPECT_EQ(s_saved.agent, 0u);
    EXPECT_EQ(s_saved.data[0], data.profPrimary);
    // Clearing the name turns posting off; the code stays valid.
    CtlEditSetText(FrameGetChild(window, NAME), u"");
    const FrameMsgNotify typed{FrameGetChild(window, NAME), NAME, 6, 0, 0};
    Send(window, FRAME_MSG_CHILD_NOTIFY, &typed);
    EXPECT_FALSE(Enabled(window, POST));
    EXPECT_TRUE(Enabled(window, SAVE));
}

}  // namespace

namespace {

class TemplatesSaveDialogTest : public CtlTest {
protected:
    InTestRoot m_root;
};

TEST_F(TemplatesSaveDialogTest, TypingAFolderNameSelectsTheFolderWhateverItsCase) {
    uint32_t error = 0;
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    // Saving under a path is what gives the store the folder "Fire".
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Fire\\Burst", data, &error));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    uint32_t fire = 0;
    ASSERT_TRUE(AccountCliTemplateDirNext(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &fire));
    TemplatesSaveParam param{ACCOUNT_TEMPLATE_TYPE_SKILL, 0, {}};
    // The skill record is shorter than the array; the words after it stay zero from the
    // initializer.
    std::memcpy(param.data, &data, sizeof(data));
    const FrameId dialog = Make(TemplatesSaveProc, 0, {0, 0, 500, 400}, reinterpret_cast<uintptr_t>(&param));
    const FrameId edit = FrameGetChild(dialog, 4), list = FrameGetChild(dialog, 5);
    ASSERT_TRUE(edit && list);
    // Sets the text, then tells the dialog about it as typing would.
    const auto type = [&](const char16_t *text) {
        CtlEditSetText(edit, text);
        const FrameMsgNotify typed{edit, 4, 6, 0, 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &typed);
    };
    const auto typed = [&] {
        char16_t text[64] = {};
        CtlEditGetText(edit, text, 64);
        return std::u16string(text);
    };
    // ".." names the parent folder only below the root.
    type(u"..\\");
    // At the root there is no parent to go to, so the text stays as typed.
    EXPECT_EQ(typed(), u"..\\");
    type(u"fIRE\\");
    // The dialog takes the folder name out of the edit once it has selected the folder.
    EXPECT_EQ(typed(), u"");
    // Starts at 9, 9 so that a list that leaves the record untouched fails both checks.
    TemplatesListSelection sel{9, 9};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &sel);
    EXPECT_EQ(sel.id, fire);
    EXPECT_EQ(sel.isTemplate, 0u);
    // With a folder selected the folder button stands in for saving.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, 2)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, 1)));
    FrameDestroy(dialog);
}

}  // namespace

namespace {

class TemplatesLoadDialogTest : public CtlTest {
protected:
    InTestRoot m_root;
};

TEST_F(TemplatesLoadDialogTest, TheTargetLeavingDisablesLoadingAndSaysSo) {
    uint32_t error = 0;
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Build", data, &error));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Agent 7 is the target; the broadcasts below carry the leaving agent in their second word.
    const TemplatesLoadParam param{ACCOUNT_TEMPLATE_TYPE_SKILL, 7};
    const FrameId dialog = Make(TemplatesLoadProc, 0, {0, 0, 500, 400}, reinterpret_cast<uintptr_t>(&param));
    const FrameId load = FrameGetChild(dialog, 1);
    ASSERT_TRUE(load);
    // Child 6 appears only once the target has left.
    EXPECT_FALSE(FrameGetChild(dialog, 6));
    // Another hero leaving changes nothing.
    const uint32_t other[2] = {0, 8};
    FrameBroadcastMsg(0x1000003b, other, nullptr);
    EXPECT_FALSE(FrameGetChild(dialog, 6));
    const uint32_t target[2] = {0, 7};
    FrameBroadcastMsg(0x1000003b, target, nullptr);
    EXPECT_TRUE(FrameGetChild(dialog, 6));
    // Even with a template selected, nobody is there to load it onto.
    const uint32_t id = [] {
        uint32_t t = 0;
        AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &t);
        return t;
    }();
    ASSERT_NE(id, 0u);
    // The 1 marks the id as a template and not a folder.
    const TemplatesListSelection sel{id, 1};
    FrameSendMsg(FrameGetChild(dialog, 4), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    const FrameMsgNotify selected{FrameGetChild(dialog, 4), 4, TEMPLATES_LIST_NOTIFY_SELECTED,
                                  reinterpret_cast<intptr_t>(&sel), 0};
    Send(dialog, FRAME_MSG_CHILD_NOTIFY, &selected);
    EXPECT_TRUE(FrameIsShown(load));
    // The button stays visible for a selected template, but the missing target keeps it disabled.
    EXPECT_FALSE(FrameIsEnabled(load));
    FrameDestroy(dialog);
}

}  // namespace

namespace {

uint32_t s_managerPosts;

int32_t CountPostsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST)
        ++s_managerPosts;
    return FrameDefProc(hdr, msg, out);
}

class TemplatesManagerTest : public CtlTest {
protected:
    void SetUp() override {
        PrefInitialize();  // the page control reads its options (once per process)
        CtlTest::SetUp();
    }
    InTestRoot m_root;
};

TEST_F(TemplatesManagerTest, RenamingOntoAnExistingNameThroughTheRenameDialogChangesNothing) {
    uint32_t error = 0;
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Alpha", data, &error));
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Beta", data, &error));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // File-level, so it is set to zero before the listener exists.
    s_managerPosts = 0;
    const FrameId chat = FrameCreate(0, 0, 0, CountPostsProc, 0, nullptr);
    FrameRegisterMsg(chat, UI_MSG_CHAT_POST);

    const TemplatesManageParam param{ACCOUNT_TEMPLATE_TYPES};
    const FrameId manager = Make(TemplatesManageProc, 0, {0, 0, 370, 200}, reinterpret_cast<uintptr_t>(&param));
    FrameId page = 0;
    // Asks the manager's child 0 for the page of value 0; page stays 0 if nothing answers.
    FrameSendMsg(FrameGetChild(manager, 0), 74, FrameMsgFromValue(0), &page);
    ASSERT_TRUE(page);
    // Ids as the list's reading of the store gave them.
    uint32_t alpha = 0;
    for (uint32_t id = 0; AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id);)
        if (std::u16string(AccountCliTemplateGetName(id)) == u"Alpha")
            alpha = id;
    ASSERT_NE(alpha, 0u);
    const auto click = [&](FrameId parent, int32_t child) {
        const FrameMsgNotify n{FrameGetChild(parent, child), child, 6, 0, 0};
        Send(parent, FRAME_MSG_CHILD_NOTIFY, &n);
    };
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 1)));  // delete: nothing selected yet
    const TemplatesListSelection sel{alpha, 1};
    FrameSendMsg(FrameGetChild(page, 5), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    const FrameMsgNotify selected{FrameGetChild(page, 5), 5, TEMPLATES_LIST_NOTIFY_SELECTED,
                                  reinterpret_cast<intptr_t>(&sel), 0};
    Send(page, FRAME_MSG_CHILD_NOTIFY, &selected);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 1)));
    // Button 4 opens the rename dialog as child 6 of the page.
    click(page, 4);
    const FrameId rename = FrameGetChild(page, 6);
    ASSERT_TRUE(rename);
    // Disabled on opening, until the name is edited.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(rename, 1)));
    CtlEditSetText(FrameGetChild(rename, 2), u"Beta");
    const FrameMsgNotify typed{FrameGetChild(rename, 2), 2, 6, 0, 0};
    Send(rename, FRAME_MSG_CHILD_NOTIFY, &typed);
    // A name already in use still enables the button; the clash comes out only when the rename is
    // tried.
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(rename, 1)));
    click(rename, 1);
    EXPECT_FALSE(FrameGetChild(page, 6));  // the dialog closes whatever the outcome
    EXPECT_EQ(s_managerPosts, 1u);
    std::vector<std::u16string> names;
    for (uint32_t id = 0; AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id);)
        names.push_back(AccountCliTemplateGetName(id));
    // Sorted so that the check does not depend on the order in which the store lists templates.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    FrameDestroy(manager);
    FrameDestroy(chat);
}

}  // namespace
