/*
 * Drives the template list, its rows and the template summary through frame messages and checks
 * what they answer. Most tests first write skill template files into a temporary install root,
 * then create the list and read it back through the fixture's helpers. Rows come from the layout
 * pass, so the helpers that look for a row's text run Update before walking the page. A row's code
 * packs an id and a template bit, and Select unpacks it into the selection the list takes. The
 * last two tests leave the list aside and check attribute order, the summary and its tooltip.
 */
#include "ui/game/templates/templateslist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "account/cli/acctclitemplate.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/os/osshell.h"
#include "char/cli/charcliattrib.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "ui/game/templates/templatessummary.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace fs = std::filesystem;

namespace {

// A second agent, given primary profession 2 where ME has 1, so that switching the list between
// the two turns round which templates fit.
constexpr uint32_t HERO = 40;

// Fixture with its own install root and one list. MakeList must run before the helpers that read
// or select rows, because they work on the `list` it stores.
class TemplatesListTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        // Skill templates can be applied in an outpost; on another map none would count as fitting
        // and the expectations about greyed rows would not hold.
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        CharCliProfessionSet(ME, 1, 0, 0);
        CharCliProfessionSet(HERO, 2, 0, 0);
        // The store names its own skill folder, so the files Write makes land where the store will
        // look for them. The path is kept as UTF-8 for std::filesystem.
        char16_t folder[ACCOUNT_TEMPLATE_PATH_CHARS];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, folder);
        m_skills = OsShellToUtf8(folder);
        Log();
    }
    void TearDown() override {
        // The store is reached through free functions and outlives the fixture, so it is emptied
        // here; otherwise templates of this test could show up in the next one.
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        GmTestVendor::TearDown();
    }
    // A skill template file of a primary profession (the store's own writer
    // makes the code); `text` replaces the code when given.
    void Write(const std::string &name, uint32_t profession, const char *text = nullptr) {
        // Value-initialised, so apart from the primary profession the template is empty: no
        // secondary, no attributes, no skills.
        AccountTemplateDataSkill data{};
        data.profPrimary = profession;
        TArray<char16_t> code;
        AccountTemplateSkillToCode(data, &code);
        std::string bytes;
        // The last element of the code is its terminator and stays out of the file: a Count of 5
        // writes 4 characters. Written as i + 1 < Count, the test also holds for an empty array,
        // where Count - 1 would wrap round.
        for (uint32_t i = 0; i + 1 < code.Count(); ++i)
            bytes.push_back(char(code.Ptr()[i]));
        // The name may hold folders, as in "Top/10/x", which is why the parent directories are
        // created before the file is written.
        const fs::path file = fs::path(m_skills) / (name + ".txt");
        fs::create_directories(file.parent_path());
        InTestWriteFile(file.string(), text ? std::string(text) : bytes);
    }
    // Sets the agent before the type, so the agent is known by the time the list gets its
    // templates. Agent 0 means nobody to judge for, and then no template is marked as unfit.
    FrameId MakeList(uint32_t agent) {
        list = FrameCreate(parent, 0, 1, TemplatesListProc, 0, nullptr);
        // The height of 400 bounds how many rows exist at once; the scrolling test relies on it
        // being much less than its 61 entries need.
        FrameSetRect(list, {0, 0}, {300, 400});
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, FrameMsgFromValue(ACCOUNT_TEMPLATE_TYPE_SKILL), nullptr);
        return list;
    }
    // The rows are children of the view's page, not of the list. The page is looked up on each
    // call rather than kept.
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW)); }
    // The rows in list order after a layout pass (only those in view have
    // one): full text, with "*" after a template that cannot be applied.
    std::vector<std::u16string> Items() {
        // Without this pass the rows would still be those of the last layout and miss what the
        // test has just changed.
        Update();
        std::vector<std::u16string> out;
        for (const FrameId row : Rows()) {
            const char16_t *text = nullptr;
            FrameSendMsg(row, TEMPLATES_ITEM_MSG_FULL_TEXT, nullptr, &text);
            uint32_t folder = 0, value = 0;
            FrameSendMsg(row, TEMPLATES_ITEM_MSG_IS_FOLDER, nullptr, &folder);
            FrameSendMsg(row, TEMPLATES_ITEM_MSG_GET_VALUE, nullptr, &value);
            // The value of a template row is nonzero when it cannot be applied. A folder's value
            // is left out of account, so a folder never gets the star.
            out.push_back(std::u16string(text) + (!folder && value ? u"*" : u""));
        }
        return out;
    }
    // Walks the page's children from first to last, which is also their order on screen. It runs
    // no layout pass itself, so a caller that has changed the list must call Update first.
    std::vector<FrameId> Rows() const {
        std::vector<FrameId> rows;
        const FrameId page = Page();
        for (FrameId row = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0); row;
             row = FrameGetRelation(page, FRAME_RELATION_NEXT_CHILD, row))
            rows.push_back(row);
        return rows;
    }
    // The row showing a full text; 0 when none does.
    FrameId RowOf(const std::u16string &text) {
        Update();
        for (const FrameId row : Rows()) {
            const char16_t *t = nullptr;
            FrameSendMsg(row, TEMPLATES_ITEM_MSG_FULL_TEXT, nullptr, &t);
            // The full text has to match as a whole: inside Top the sub-folder is found as
            // "Top\2", not as "2". An entry scrolled out of view has no row and gives 0 as well.
            if (text == t)
                return row;
        }
        return 0;
    }
    // The code of the entry with a full text.
    int32_t Code(const std::u16string &text) {
        // Stays -1 when no row shows the text; the test is then marked as failed but carries on.
        int32_t code = -1;
        if (const FrameId row = RowOf(text))
            FrameSendMsg(row, TEMPLATES_ITEM_MSG_GET_CODE, nullptr, &code);
        else
            ADD_FAILURE() << "no row";
        return code;
    }
    void Select(const std::u16string &text) {
        const int32_t code = Code(text);
        // A code is the id times two, plus one for a template. Code 35 gives 35 / 2 = 17 and 35 &
        // 1 = 1, template 17; code 6 gives folder 3; code 0 gives {0, 0}, the parent item.
        const TemplatesListSelection s{uint32_t(code) / 2, uint32_t(code) & 1};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &s, nullptr);
    }
    TemplatesListSelection Selection() const {
        TemplatesListSelection s{};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &s);
        return s;
    }
    std::u16string Folder() const {
        // Zeroed, so the result is an empty string if the list writes nothing.
        char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS] = {};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_FOLDER, nullptr, path);
        return path;
    }

    // As a member the root is built before SetUp asks for the store's folder, and it is destroyed
    // after TearDown has unloaded the store.
    InTestRoot m_root;
    std::string m_skills;
    FrameId list = 0;
};

using Texts = std::vector<std::u16string>;

TEST_F(TemplatesListTest, FoldersComeFirstInNaturalOrderWithTheParentItemLeading) {
    // Written in an order that differs from the expected one, so the list cannot pass by keeping
    // the order of writing.
    Write("zeta", 1);
    Write("Top/b", 1);
    Write("Top/a", 1);
    Write("Top/10/x", 1);
    Write("Top/2/y", 1);
    MakeList(0);
    EXPECT_EQ(Folder(), u"\\");
    EXPECT_EQ(Items(), (Texts{u"Top", u"zeta"}));  // no ".." at the root

    Select(u"Top");
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(Folder(), u"\\Top\\");
    // Natural order compares digits as numbers, so 2 stands before 10, where a comparison by
    // character would put "10" first. Sub-folders show their path, templates just their name.
    EXPECT_EQ(Items(), (Texts{u"..", u"Top\\2", u"Top\\10", u"a", u"b"}));

    Select(u"..");
    // Id 0 alone is ambiguous, and the second field decides: {0, 0} is the parent item, {0, 1}
    // means nothing is selected.
    EXPECT_EQ(Selection().id, 0u);
    EXPECT_EQ(Selection().isTemplate, 0u);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(Folder(), u"\\");
    // Selecting {0, 0} at the root clears the selection.
    const TemplatesListSelection parentItem{0, 0};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &parentItem, nullptr);
    EXPECT_EQ(Selection().id, 0u);
    EXPECT_EQ(Selection().isTemplate, 1u);
}

TEST_F(TemplatesListTest, TemplatesThatCannotBeAppliedAreGreyAndLastUntilTheAgentFits) {
    Write("alpha", 2);
    Write("beta", 1);
    Write("broken", 1, "not a template code");
    MakeList(ME);
    // ME has primary profession 1, so beta fits. Alpha wants profession 2 and broken does not
    // decode; both go to the end, in name order among themselves.
    EXPECT_EQ(Items(), (Texts{u"beta", u"alpha*", u"broken*"}));
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, FrameMsgFromValue(HERO), nullptr);
    EXPECT_EQ(Items(), (Texts{u"alpha", u"beta*", u"broken*"}));
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, FrameMsgFromValue(0), nullptr);
    // With no agent nothing is judged: even the file that does not decode loses its star, and
    // plain name order returns.
    EXPECT_EQ(Items(), (Texts{u"alpha", u"beta", u"broken"}));
    // The list checks again when the agent's professions or a template change.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, FrameMsgFromValue(ME), nullptr);
    EXPECT_EQ(Items(), (Texts{u"beta", u"alpha*", u"broken*"}));
    // No message goes to the list here. The new order has to come from the change of profession
    // itself.
    CharCliProfessionSet(ME, 2, 0, 0);
    CharCliProfessionSetBits(ME, 0);
    EXPECT_EQ(Items(), (Texts{u"alpha", u"beta*", u"broken*"}));
    AccountTemplateDataSkill data{};
    data.profPrimary = 2;
    uint32_t error = 0;
    // Saves over the existing beta with profession 2, which ME now has, so beta moves up among the
    // templates that fit while broken stays last.
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"beta", data, &error));
    EXPECT_EQ(Items(), (Texts{u"alpha", u"beta", u"broken*"}));
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, FrameMsgFromValue(0), nullptr);
    // Type 2 empties the list.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, FrameMsgFromValue(TEMPLATES_LIST_TYPE_NONE), nullptr);
    EXPECT_TRUE(Items().empty());
}

TEST_F(TemplatesListTest, SavedTemplatesJoinEveryListAndARefreshKeepsTheSelection) {
    Write("Deep/inner", 1);
    Write("kept", 1);
    MakeList(0);
    Select(u"kept");
    ASSERT_EQ(Selection().isTemplate, 1u);
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    uint32_t error = 0;
    // The list shows the root folder while the new template goes into Deep.
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"Deep\\saved", data, &error));
    EXPECT_EQ(Items(), (Texts{u"Deep", u"kept", u"saved"}));  // added though it lies in another folder

    // A refresh reads the shown folder again, so the template that lies in Deep drops out and the
    // selection has to be carried across.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(Items(), (Texts{u"Deep", u"kept"}));
    const TemplatesListSelection s = Selection();
    ASSERT_EQ(s.isTemplate, 1u);
    // Compared by name, so the check holds whatever id the template has after the refresh.
    EXPECT_EQ(std::u16string(AccountCliTemplateGetName(s.id)), u"kept");

    // A deleted template leaves the list.
    ASSERT_TRUE(AccountCliTemplateDelete(s.id, &error));
    EXPECT_EQ(Items(), (Texts{u"Deep"}));
}

// Rows exist for the entries in view only; scrolling hands them to the
// entries that come into view, and selecting, double-clicking and entering
// folders work on whatever row shows an entry.
TEST_F(TemplatesListTest, ScrollingShowsTheEntriesInViewAndRowsStillSelectAndAct) {
    // With the folder there are 61 entries. The window check below wants at least 10 rows and
    // fewer than 61 / 2 = 30, so the list must show a real part of them and leave enough to
    // scroll.
    constexpr int COUNT = 60;
    Write("Sub/inner", 1);
    for (int i = 1; i <= COUNT; ++i)
        Write("t" + std::to_string(i), 1);
    MakeList(0);
    // Folders first, then the templates in natural order.
    std::vector<std::u16string> all{u"Sub"};
    for (int i = 1; i <= COUNT; ++i) {
        std::u16string name = u"t";
        // The digits are plain ASCII, so widening them one by one gives the same name in UTF-16.
        for (const char c : std::to_string(i))
            name += char16_t(c);
        all.push_back(name);
    }
    const FrameId view = FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW);
    // Checks that the rows are one unbroken run of `all` starting at `first`. A failed ASSERT
    // leaves just this lambda; the test goes on after it.
    auto expectWindowAt = [&](size_t first, const char *why) {
        const Texts shown = Items();
        ASSERT_GE(shown.size(), 10u) << why;
        ASSERT_LT(shown.size(), all.size() / 2) << why;
        ASSERT_LE(first + shown.size(), all.size()) << why;
        EXPECT_EQ(shown, Texts(all.begin() + ptrdiff_t(first), all.begin() + ptrdiff_t(first + shown.size())))
            << why;
    };
    expectWindowAt(0, "at the top");
    const float rowHeight = FrameGetFrameRect(Rows()[0]).y1 - FrameGetFrameRect(Rows()[0]).y0;
    ASSERT_GT(rowHeight, 0);
    // Scrolls by whole rows, so that entry 30 stands at the top. Index 0 is Sub, so index 30 is
    // t30, and t33 lies three rows below it.
    CtlViewSetVScrollPos(view, int32_t(30 * rowHeight));
    expectWindowAt(30, "thirty rows down");

    // A selection made in view survives scrolling it out and back.
    Select(u"t33");
    // Taken while t33 is in view, because Code reads it from the row and there is none once it has
    // scrolled out.
    const int32_t t33 = Code(u"t33");
    auto labelColour = [&](const std::u16string &text) {
        uint32_t colour = 0;
        // The row's first child is its label, whose colour tells whether the row is drawn as
        // selected.
        FrameSendMsg(FrameGetChild(RowOf(text), 0), CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        return colour;
    };
    EXPECT_EQ(labelColour(u"t33"), TEMPLATES_ITEM_COLOR_SELECTED);
    CtlViewSetVScrollPos(view, 0);
    expectWindowAt(0, "back at the top");
    EXPECT_EQ(RowOf(u"t33"), 0u);
    // The list holds the selection by id, not by row, so it lasts although no row shows t33 now.
    EXPECT_EQ(Selection().id, uint32_t(t33) / 2);
    // Rows handed on are not left looking selected.
    for (const FrameId row : Rows()) {
        uint32_t colour = 0;
        FrameSendMsg(FrameGetChild(row, 0), CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        EXPECT_NE(colour, TEMPLATES_ITEM_COLOR_SELECTED);
    }
    // Sixty rows down is past the furthest position, since 61 rows less a window of ten or more
    // leaves at most 51. The view has to stop at the end, with t60 in the last row.
    CtlViewSetVScrollPos(view, int32_t(COUNT * rowHeight));
    Update();
    EXPECT_EQ(Items().back(), all.back());  // the end reached
    CtlViewSetVScrollPos(view, int32_t(30 * rowHeight));
    // The row that shows t33 now need not be the one it had before; the highlight must be set
    // again when a row takes the entry over.
    EXPECT_EQ(labelColour(u"t33"), TEMPLATES_ITEM_COLOR_SELECTED);
    EXPECT_EQ(Selection().id, uint32_t(t33) / 2);
    EXPECT_EQ(Selection().isTemplate, 1u);

    // A double click on a row selects its template and activates it.
    const int32_t t40 = Code(u"t40");
    // Drops the notices gathered so far, so that the three counted below come from the double
    // click alone.
    TakeNotices();
    Mouse(RowOf(u"t40"), FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, RowOf(u"t40"), 1, 1);
    const Notices heard = TakeNotices();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].first, TEMPLATES_LIST_NOTIFY_CLEARED);  // t33 no longer
    EXPECT_EQ(heard[1].first, TEMPLATES_LIST_NOTIFY_SELECTED);
    // The activation carries the packed code, not the bare id, so a listener can tell a folder
    // from a template.
    EXPECT_EQ(heard[2], (std::pair<int32_t, intptr_t>{TEMPLATES_LIST_NOTIFY_ACTIVATE, t40}));
    EXPECT_EQ(Selection().id, uint32_t(t40) / 2);

    // A double click on a folder row enters it.
    CtlViewSetVScrollPos(view, 0);
    Update();
    // Sub is the first entry and has a row again after the scroll to the top. No open message is
    // sent; the click itself enters the folder.
    Mouse(RowOf(u"Sub"), FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, RowOf(u"Sub"), 1, 1);
    EXPECT_EQ(Folder(), u"\\Sub\\");
    EXPECT_EQ(Items(), (Texts{u"..", u"inner"}));
}

TEST_F(TemplatesListTest, AttributesListFromTheFewestToTheMostPoints) {
    AccountTemplateDataSkill data{};
    data.attribCount = 3;
    const uint32_t a = 2, b = 3, c = 4;
    data.attrib[0] = a;
    data.attribValue[0] = 12;
    data.attrib[1] = b;
    data.attribValue[1] = 9;
    data.attrib[2] = c;
    data.attribValue[2] = 12;
    uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS];
    ASSERT_EQ(TemplatesSkillAttribOrder(data, order), 3u);
    // The result holds positions in data.attrib, not attribute ids. Position 1 has 9 points and
    // comes first; positions 0 and 2 tie at 12, and the later one goes before the earlier.
    EXPECT_EQ(std::vector<uint32_t>(order, order + 3), (std::vector<uint32_t>{1, 2, 0}));  // B 9, C 12, A 12
    // The arrays still hold their old values, which shows that the count decides and not what is
    // left in them.
    data.attribCount = 0;
    EXPECT_EQ(TemplatesSkillAttribOrder(data, order), 0u);
}

TEST_F(TemplatesListTest, SummaryShowsAStoredTemplateOrItsErrorLine) {
    Write("good", 1);
    Write("bad", 1, "###");
    // Zero stands for not found, which the check after the loop relies on.
    uint32_t good = 0, bad = 0;
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The id is both cursor and result: it starts at 0 and each call moves it to the next
    // template. With just two files, the one not named good must be bad.
    for (uint32_t id = 0; AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id);)
        (std::u16string(AccountCliTemplateGetName(id)) == u"good" ? good : bad) = id;
    ASSERT_TRUE(good && bad);
    const FrameId summary =
        FrameCreate(parent, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, 2, TemplatesSummaryProc, 0, nullptr);
    FrameSetRect(summary, {0, 0}, {300, 300});
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, FrameMsgFromValue(ME), nullptr);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, FrameMsgFromValue(int32_t(good)), nullptr);
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CAPTION));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    // The code button asks for the code window with the type.
    Watch(TEMPLATES_SUMMARY_CODE_BROADCAST, 2);
    Press(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{TEMPLATES_SUMMARY_CODE_BROADCAST, {0, ACCOUNT_TEMPLATE_TYPE_SKILL}}}));

    // The same summary now gets a template that does not decode: the children made for the good
    // one must go and the error line take their place.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, FrameMsgFromValue(int32_t(bad)), nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    const FrameId error = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR);
    ASSERT_TRUE(error);
    EXPECT_EQ(MlText(error), TextId(TEMPLATES_TEXT_ERROR_BAD_CODE));

    // Id 0 clears the contents; a caption given by message 70 stays alone.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CAPTION, TextEncodeId(59953), nullptr);
    // Clearing the template takes the error line away, but a caption set by its own message does
    // not belong to the template and stays.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, FrameMsgFromValue(0), nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CAPTION));

    // Data handed over: the skill summary's profession line warns for another profession.
    AccountTemplateDataSkill data{};
    // ME has primary profession 1, so a template for profession 2 calls for the warning.
    data.profPrimary = 2;
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &data, nullptr);
    const FrameId inner = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL);
    ASSERT_TRUE(inner);
    TArray<char16_t> warned;
    TemplatesSkillAttribText(data, &warned);
    // With no attributes the text is empty down to the count: not even a terminator is written.
    EXPECT_EQ(warned.Count(), 0u);
    const Words line = MlText(FrameGetChild(inner, TEMPLATES_SKILL_CHILD_PROFESSIONS));
    const Words plain = TextId(ConstCharGetProfessionNameId(2));
    EXPECT_NE(line, plain);
    // The warning wraps the plain profession name: the line differs from the name yet still
    // contains it in one piece.
    EXPECT_NE(std::search(line.begin(), line.end(), plain.begin(), plain.end()), line.end());
    FrameDestroy(summary);

    // The tooltip is a compact summary of the stored template, without a code button.
    const TemplatesTipParam tipParam{good, ME};
    const FrameId tip = FrameCreate(parent, 0, 3, TemplatesTipProc, reinterpret_cast<uintptr_t>(&tipParam), nullptr);
    const FrameId compact = FrameGetChild(tip, 0);
    ASSERT_TRUE(compact);
    EXPECT_TRUE(FrameGetChild(compact, TEMPLATES_SUMMARY_CHILD_SKILL));
    EXPECT_TRUE(FrameGetChild(compact, TEMPLATES_SUMMARY_CHILD_CAPTION));
    EXPECT_FALSE(FrameGetChild(compact, TEMPLATES_SUMMARY_CHILD_CODE));
    const FrameSize size = FrameGetPreferredSize(tip, 1000, 1000);
    // Wide enough for one icon per skill slot side by side, empty slots included, since the stored
    // template has no skills.
    EXPECT_GE(size.w, ACCOUNT_TEMPLATE_SKILLS * TEMPLATES_TIP_SKILL_ICON);
    EXPECT_GE(size.h, TEMPLATES_TIP_SKILL_ICON);
    FrameDestroy(tip);
}

}  // namespace
