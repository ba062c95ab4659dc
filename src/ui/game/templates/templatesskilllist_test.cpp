/*
 * Checks the skill template drop menu against a real template store in a temporary install root.
 * Tests write or save templates, create the control, name the edited agent and open the menu, in
 * that order, and then read the entries back from the menu's list. Opening and choosing are played
 * as the notices the child frames would send, so no mouse input is needed. What a choice does is
 * read from the recorded outgoing messages and the log.
 */
#include "ui/game/templates/templatesskilllist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account/cli/acctclitemplate.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/os/osshell.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliskill.h"
#include "const/constskill.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frtip.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace fs = std::filesystem;

namespace {

// One skill for each of ME's two professions, 1 and 3, so a template that holds both fits the
// character.
constexpr uint32_t SKILL_P1 = 10, SKILL_P3 = 11;

// Fixture with its own install root. Make stores the control that the other helpers use, so it
// must run before them.
class TemplateSkillListTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        MissionCliContextGet()->playerFlags = 0;
        Skill(SKILL_P1, 1);
        Skill(SKILL_P3, 3);
        CharCliProfessionSet(ME, 1, 3, 0);
        // One bit per profession number: 1 << 1 | 1 << 3 is 2 + 8 = 10, professions 1 and 3.
        CharCliProfessionSetBits(ME, 1u << 1 | 1u << 3);
        char16_t folder[ACCOUNT_TEMPLATE_PATH_CHARS];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, folder);
        m_skills = OsShellToUtf8(folder);
        // Takes away what the set-up itself has sent, so that a test sees just its own messages.
        Sent();
        Log();
    }
    void TearDown() override {
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        GmTestVendor::TearDown();
    }
    void Skill(uint32_t skill, uint8_t profession) {
        ConstSkill &s = world->Skill(skill);
        s.profession = profession;
        s.attribute = 2;
    }
    // A template file written with the store's own code; `text` replaces
    // the code when given.
    void Write(const std::string &name, uint32_t primary, uint32_t secondary, std::initializer_list<uint32_t> skills,
               const char *text = nullptr) {
        AccountTemplateDataSkill data{};
        data.profPrimary = primary;
        data.profSecondary = secondary;
        // Skills fill the bar from the first slot on; the slots left over stay 0, which means
        // empty.
        uint32_t slot = 0;
        for (uint32_t s : skills)
            data.skill[slot++] = s;
        TArray<char16_t> code;
        AccountTemplateSkillToCode(data, &code);
        std::string bytes;
        // Leaves out the terminator that ends the code, so the file holds the bare code.
        for (uint32_t i = 0; i + 1 < code.Count(); ++i)
            bytes.push_back(char(code.Ptr()[i]));
        const fs::path file = fs::path(m_skills) / (name + ".txt");
        fs::create_directories(file.parent_path());
        InTestWriteFile(file.string(), text ? std::string(text) : bytes);
    }
    // Creates the control and its menu but names no agent, so the disabled state can be checked
    // before Tell is called.
    FrameId Make() {
        control = FrameCreate(parent, 0, 6, TemplateSkillListProc, 0, nullptr);
        FrameSendMsg(control, TEMPLATE_SKILL_LIST_MSG_CREATE, nullptr, nullptr);
        return control;
    }
    void Tell(uint32_t agent) {
        FrameSendMsg(control, TEMPLATE_SKILL_LIST_MSG_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
    }
    FrameId Menu() const { return FrameGetChild(control, TEMPLATE_SKILL_LIST_CHILD_MENU); }
    // The player clicks the menu's button.
    void Open() {
        // Sends the menu the notice its button would give when toggled open; the menu in turn
        // tells the control, which fills it.
        FrameNotifyParent(FrameGetChild(Menu(), UI_CTL_DROP_MENU_CHILD_BUTTON), UI_CTL_TOGGLE_NOTIFY_OPENED, 0, 0);
    }
    // The entries in order: the template's name, "-" after a greyed one and
    // "?" after one with a tooltip.
    std::vector<std::u16string> Entries() const {
        std::vector<std::u16string> out;
        const FrameId list = FrameGetChild(Menu(), CTL_LIST_ENTRIES);
        if (!list)
            return out;
        FrameId item = 0;
        int32_t code = 0;
        // The code of the item just found is the place from which the next one is sought, so it
        // must carry over from one round to the next.
        for (CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code); item;
             CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code)) {
            // An item's user data is its template id. The name comes from the store and lacks the
            // folder, so "Sub/Deep" reads as "Deep" here although its label shows the path.
            std::u16string entry = AccountCliTemplateGetName(uint32_t(FrameGetUserData(item)));
            if (!FrameIsEnabled(item))
                entry += u"-";
            if (FrameHasTooltip(item))
                entry += u"?";
            out.push_back(entry);
        }
        return out;
    }
    // Finds an entry by its bare name and needs a filled menu. With two templates of one name in
    // different folders it would give the first.
    uint32_t Id(const std::u16string &name) const {
        const FrameId list = FrameGetChild(Menu(), CTL_LIST_ENTRIES);
        FrameId item = 0;
        int32_t code = 0;
        for (CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code); item;
             CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code)) {
            const uint32_t id = uint32_t(FrameGetUserData(item));
            if (AccountCliTemplateGetName(id) == name)
                return id;
        }
        ADD_FAILURE() << "no entry";
        return 0;
    }
    // Sends the choice straight to the control, past the menu, so a greyed entry can be chosen as
    // well.
    void Choose(uint32_t templateId) {
        const FrameMsgNotify n{Menu(), TEMPLATE_SKILL_LIST_CHILD_MENU, UI_CTL_DROP_MENU_NOTIFY_CHOSEN,
                               intptr_t(templateId), 0};
        Send(control, FRAME_MSG_CHILD_NOTIFY, &n);
    }

    InTestRoot m_root;
    std::string m_skills;
    FrameId control = 0;
};

using Names = std::vector<std::u16string>;

TEST_F(TemplateSkillListTest, TheMenuListsEveryTemplateAndGreysThoseThatDoNotFitTheEditedCharacter) {
    Write("Fits", 1, 3, {});
    Write("Wrong", 2, 0, {});
    Write("Broken", 1, 0, {}, "not a template code");
    Write("Sub/Deep", 1, 0, {});
    Make();
    // Nobody edited yet: the menu cannot be opened.
    EXPECT_FALSE(FrameIsEnabled(Menu()));
    Tell(ME);
    EXPECT_TRUE(FrameIsEnabled(Menu()));
    Open();
    // Those that fit first; the others greyed with their reason.
    EXPECT_EQ(Entries(), (Names{u"Fits", u"Deep", u"Broken-?", u"Wrong-?"}));
    // A template saved meanwhile joins the open menu.
    uint32_t error = 0;
    AccountTemplateDataSkill more{};
    more.profPrimary = 1;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"More", more, &error));
    // The menu was not opened again by the test: the store's notice cleared the entries, and the
    // open menu had itself filled anew.
    EXPECT_EQ(Entries(), (Names{u"Fits", u"More", u"Deep", u"Broken-?", u"Wrong-?"}));
    // Away from an outpost nothing fits.
    MissionCliContextGet()->map = 1;
    // A change of map is not among the notices the control registers for, so a new control is made
    // to have the entries judged again.
    FrameDestroy(control);
    Make();
    Tell(ME);
    Open();
    // All are greyed now and form one group, so the store's own order shows. Broken and Wrong
    // still have a reason to give; the others are greyed without one.
    EXPECT_EQ(Entries(), (Names{u"Broken-?", u"Fits-", u"Wrong-?", u"More-", u"Deep-"}));
}

TEST_F(TemplateSkillListTest, ChoosingATemplateLoadsItOntoTheEditedCharacter) {
    // Saved by the store, which keeps what it wrote.
    uint32_t error = 0;
    AccountTemplateDataSkill fitsData{};
    fitsData.profPrimary = 1;
    fitsData.profSecondary = 3;
    fitsData.skill[0] = SKILL_P1;
    fitsData.skill[1] = SKILL_P3;
    // Saved through the store instead of written as a file, unlike Wrong below.
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Fits", fitsData, &error));
    Write("Wrong", 2, 0, {});
    Make();
    Tell(ME);
    Open();
    // The ids are read while the menu is filled; the later call to Tell(0) empties it.
    const uint32_t fits = Id(u"Fits"), wrong = Id(u"Wrong");
    CharCliAttribCreate(ME, 100, 100);
    // Starts from an empty bar, so both skills of the template are a change that has to be sent.
    const uint32_t empty[8] = {};
    CharCliSkillbarSetBar(ME, 8, empty, 0, nullptr, 1);
    Sent();
    world->TakeSent();
    Choose(fits);
    // The secondary profession, then the bar.
    const std::vector<Words> sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The profession change carries the agent and the new secondary, 3. The primary already
    // matches and is not sent.
    EXPECT_EQ(sent[0], (Words{72, ME, 3}));
    const std::vector<CharTestWords> bar = world->TakeSent();
    ASSERT_EQ(bar.size(), 1u);
    // After the agent come the slot count, 8, and one word for each slot: the two skills, then six
    // zeros for the empty ones.
    EXPECT_EQ(bar[0], (CharTestWords{100, ME, 8, SKILL_P1, SKILL_P3, 0, 0, 0, 0, 0, 0}));
    // One that does not fit is refused with a log line, whatever asks.
    Log();
    // Choose goes past the greyed state of the entry, so the refusal must come from the loading
    // itself.
    Choose(wrong);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(world->TakeSent().empty());
    EXPECT_FALSE(Log().empty());
    // Without an edited character nothing is loaded.
    Tell(0);
    // The id is still that of a template that fits, so what stops the load is the missing agent.
    Choose(fits);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
