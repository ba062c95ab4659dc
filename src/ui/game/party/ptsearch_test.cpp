/*
 * Checks the party search window by building it as a real frame over a party client that a
 * loopback server helper feeds. A test puts listings, heroes or henchmen into the client state,
 * opens the window, then sends server messages or child notifications and compares what the frames
 * show with what the client sent or logged. Data added before Open exercises the initial fill, and
 * data added afterwards exercises the live updates. The preference flags, the mission, the
 * territory and the stored tab live outside the window, so they survive closing and reopening it
 * within a test, and the fixture sets them up before each test.
 */
#include "ui/game/party/ptsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimsg.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pyclisearch.h"
#include "pref/prapi.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/gmcontext.h"
#include "ui/game/party/testsupport/ptsearchtest.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

constexpr uint32_t OWN_PARTY = 5;
constexpr uint32_t PLAYER = 3, ME = 7;
// Listing 1 belongs to the local party once a test has called SearchOwn on it. Other listings
// start at id 4, so the two cannot collide.
constexpr uint32_t OWN_LISTING = 1;
constexpr uint32_t LANGUAGE = 2, OTHER_LANGUAGE = 4;
using Listing = GmTestParty::Listing;

// The search window in an outpost, with the game server on loopback driving
// the party client; the local player leads its own party of one.
class PtSearchTest : public CtlTest {
protected:
    // Builds the state from the bottom up: clock, preferences, game context, then the party
    // helper, which works on that context. The own party has one member and leads itself, so the
    // window offers the buttons and the description panel that a leader gets.
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetContext(0x01DC000000000000ull, 1);  // the preference store stamps its changes
        PrefInitialize();
        GmContextCreate();
        party = std::make_unique<GmTestParty>();
        party->world->EnterControlled(ME, PLAYER);
        GmTestParty::Outpost();
        party->SetMission(1, 0, 8);
        // The two size limits are separate mission fields. Both must be above 1, or the window
        // opens on another page than the listings.
        party->Mission().secondPartyLimit = 8;
        party->OwnParty(OWN_PARTY, {PLAYER});
        PartyCliContextGet()->flags |= PARTY_CLI_LEADER;
        MissionCliContextGet()->districtLanguage = LANGUAGE;
        MissionCliContextGet()->districtInstance = 1;
        // In territory 0 the language filter hides nothing, so tests that do not care about
        // languages see all their listings.
        GcApiSetCurrentTerritory(0);
        // Flags 38 to 42 hold the collapsed state of the five categories and 43 the all-languages
        // choice. A value left set by an earlier test would hide rows or switch off the filter.
        for (uint32_t flag : {38u, 39u, 40u, 41u, 42u, 43u})
            PrefSetFlag(flag, 0);
        // Discards the messages and log lines the setup itself produced, so a test compares just
        // its own.
        party->Sent();
        party->world->TakeLog();
    }
    // Undoes SetUp in reverse: the window goes first while the party and game contexts it reads
    // still exist, then the party helper, then the context.
    void TearDown() override {
        // A test may have destroyed the window itself and left the old id here, so a nonzero id is
        // not enough and the frame must still be valid.
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        party.reset();
        GmContextDestroy();
        GcApiSetCurrentTerritory(0);
        CtlTest::TearDown();
    }

    // Opens a window and runs an update so that children and rows exist before the first check. It
    // overwrites the stored id without closing the previous window, so a test that reopens must
    // destroy the old one first.
    FrameId Open() {
        window = Make(PtSearchProc, 0, {0, 0, 800, 500});
        Update();
        return window;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(window, code); }
    FrameId Page(uint32_t list) const { return CtlPageGetPageFrame(Child(PT_SEARCH_CHILD_PAGES), int32_t(list)); }
    // Answers the number of the page on display, or -1 if the page control gives no answer, which
    // matches no LIST_ value.
    int32_t Shown() const {
        int32_t page = -1;
        FrameSendMsg(Child(PT_SEARCH_CHILD_PAGES), CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        return page;
    }
    // Groups are addressed by category id, not by their position in the order table. The groups
    // list is the page inside the listing page's scroll view.
    FrameId Group(uint32_t category) const {
        const FrameId groups = CtlViewGetPage(FrameGetChild(Page(LIST_PARTIES), PT_SEARCH_LIST_CHILD_VIEW));
        return CtlFrameListGetItemFrameId(groups, int32_t(category));
    }
    bool GroupShown(uint32_t category) const {
        const FrameId groups = CtlViewGetPage(FrameGetChild(Page(LIST_PARTIES), PT_SEARCH_LIST_CHILD_VIEW));
        return CtlFrameListIsItemShown(groups, int32_t(category));
    }
    FrameId GroupList(uint32_t category) const { return FrameGetChild(Group(category), PT_SEARCH_GROUP_CHILD_LIST); }
    // The row showing a listing, 0 while it is out of view.
    FrameId Entry(uint32_t category, uint32_t searchId) const { return PtSearchTestRow(Group(category), searchId); }
    // Search ids of a group's shown listings, top down.
    std::vector<uint32_t> Order(uint32_t category) const { return PtSearchTestOrder(Group(category)); }
    // By default counts the listings the language filter lets through. PT_SEARCH_GROUP_MSG_TOTAL
    // also counts the hidden ones, so a filtered group can answer 1 to the first and 3 to the
    // second.
    uint32_t Count(uint32_t category, uint32_t msg = PT_SEARCH_GROUP_MSG_COUNT) const {
        uint32_t n = 0;
        FrameSendMsg(Group(category), msg, nullptr, &n);
        return n;
    }
    // Sends the notification a pressed row would send. The listing needs a row for this, so in a
    // long group it must be scrolled into view beforehand.
    void Select(uint32_t category, uint32_t searchId) {
        FrameNotifyParent(Entry(category, searchId), PT_SEARCH_ENTRY_NOTIFY_SELECT, 0, 0);
        Update();
    }
    bool ButtonShown(int32_t code) const { return FrameIsShown(Child(code)) != 0; }
    bool ButtonEnabled(int32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    // Notifies the window directly, without asking whether the button is shown or enabled. Tests
    // that care about that check ButtonShown and ButtonEnabled themselves.
    void Click(int32_t code) { FrameNotifyParent(Child(code), CTLBTN_NOTIFY_CLICK, 0, 0); }
    // Reduces the messages sent since the last look to their first word, the message id, with 0
    // standing for an empty message. It takes them from the helper, so a second call does not see
    // them again.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const CharTestWords &w : party->Sent())
            ids.push_back(w.empty() ? 0 : w[0]);
        return ids;
    }
    // Writes the hero id to the first word and the profession to the third, which is the one the
    // hero page sorts its rows by.
    static void AddHero(uint32_t hero, uint32_t primary, const char16_t *name = u"") {
        const uint32_t values[8] = {hero, 10, primary, 0, 0, 0, 0, 0};
        CharCliHeroDataAdd(values, 0, nullptr, nullptr, name);
    }
    // Lists the row ids from top to bottom by walking the child frames. The child code of a row is
    // its hero id on one page and its agent id on the other.
    std::vector<uint32_t> Rows(uint32_t list) const {
        std::vector<uint32_t> ids;
        const FrameId rows = PtSearchPageGetList(Page(list));
        for (FrameId at = FrameGetRelation(rows, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(rows, FRAME_RELATION_NEXT_CHILD, at))
            ids.push_back(uint32_t(FrameGetChildCode(at)));
        return ids;
    }
    // Bit 0 means in the party and bit 1 selected, so 3 is a selected member. A row that does not
    // answer reads as 0.
    uint32_t RowState(uint32_t list, uint32_t id) const {
        uint32_t state = 0;
        FrameSendMsg(CtlFrameListGetItemFrameId(PtSearchPageGetList(Page(list)), int32_t(id)), PT_SEARCH_ROW_MSG_STATE,
                     nullptr, &state);
        return state;
    }
    // Searches the log lines for a fragment and takes the whole log in doing so. Two checks on the
    // output of one action therefore need a single call or their own copy of the lines.
    bool Logged(const std::string &part) {
        for (const std::string &line : party->world->TakeLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<GmTestParty> party;
    // The window opened last, 0 before the first Open. It may name a frame that is already gone.
    FrameId window = 0;
};

TEST(PtSearchCategoryTest, OrderTextsAndCollapseFlagsFollowTheTable) {
    struct Case {
        uint32_t position, category, textId, prefFlag;
    };
    // Columns are position, category, text id and collapse flag. The categories are shown in the
    // order 1, 2, 0, 4, 3, so position 2 is category 0 and its flag is 39. Both directions of the
    // mapping are checked on the same rows.
    const Case cases[] = {{0, 1, 57784, 40}, {1, 2, 57785, 41}, {2, 0, 57782, 39}, {3, 4, 57833, 38}, {4, 3, 57786, 42}};
    for (const Case &c : cases) {
        EXPECT_EQ(PtSearchCategoryFromOrder(c.position), c.category);
        EXPECT_EQ(PtSearchCategoryToOrder(c.category), int32_t(c.position));
        EXPECT_EQ(PtSearchCategoryGetTextId(c.category), c.textId);
        EXPECT_EQ(PtSearchCategoryGetPrefFlag(c.category), c.prefFlag);
    }
    // Position 5 reads the end marker of the order table. The reverse lookup reports a category
    // outside the table as -1, and the text lookup still yields an id.
    EXPECT_EQ(PtSearchCategoryFromOrder(5), PT_SEARCH_CATEGORY_NONE);
    EXPECT_EQ(PtSearchCategoryToOrder(5), -1);
    EXPECT_EQ(PtSearchCategoryGetTextId(7), 100298u);
    EXPECT_EQ(PtSearchCategoryGetPrefFlag(5), PREF_FLAGS);  // logged, not fatal
}

// The stored tab asks for the listings in each case, and the window must move to the heroes, then
// to the henchmen, when listings are not available. With neither present it stays on the listings
// page.
TEST_F(PtSearchTest, OpeningOnStoredListingPageFallsBackWhenListingsAreClosed) {
    party->world->Enter(40, CHAR_CLASS_PLAYER_BASE + 40);
    struct Case {
        uint32_t type, maxParty, maxPlayers;
        bool heroes, henchmen;
        int32_t expected;
    };
    // The first case keeps the listings open. The next three close them by mission type 4, by a
    // party size of 1 and by a second limit of 1. The last two remove the heroes and then the
    // henchmen as well, so the fallback runs to its end.
    const Case cases[] = {
        {1, 8, 8, true, true, LIST_PARTIES},  {4, 8, 8, true, true, LIST_HEROES},
        {1, 1, 8, true, true, LIST_HEROES},   {1, 8, 1, true, true, LIST_HEROES},
        {4, 8, 8, false, true, LIST_HENCHMEN}, {4, 8, 8, false, false, LIST_PARTIES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sizes " << c.maxParty << "/" << c.maxPlayers);
        // The contexts outlive a pass of the loop, so heroes and watched agents of the previous
        // case have to be removed.
        CharCliContextGet()->heroData.Clear();
        CharCliContextGet()->agentWatchList.Clear();
        party->Mission().type = c.type;
        party->Mission().maxPartySize = c.maxParty;
        party->Mission().secondPartyLimit = c.maxPlayers;
        if (c.heroes)
            AddHero(1, 1);
        if (c.henchmen)
            CharCliWatchListAdd(40);
        // Opening writes the page it really chose back to this field, as checked below, so each
        // case must ask for the listings afresh.
        GmContextGet()->partySearchTab = LIST_PARTIES;
        Open();
        EXPECT_EQ(Shown(), c.expected);
        EXPECT_EQ(GmContextGet()->partySearchTab, uint32_t(c.expected));
        FrameDestroy(window);
        window = 0;
    }
}

// Follows listings through arrival, category change and removal. A group is shown as long as it
// has a listing to show, so each step is visible in GroupShown as well as in the rows.
TEST_F(PtSearchTest, ListingsFillTheirCategoryGroupsAndFollowTheServer) {
    party->SearchListing({.searchId = 4, .category = 2});
    party->SearchListing({.searchId = 6, .category = 0});
    Open();
    EXPECT_TRUE(GroupShown(2));
    EXPECT_TRUE(GroupShown(0));
    EXPECT_FALSE(GroupShown(1));
    // The first shown group in code order gives the initial selection.
    uint32_t selected = 0;
    FrameSendMsg(Page(LIST_PARTIES), PT_SEARCH_PAGE_MSG_SELECTION, nullptr, &selected);
    // Category 2 comes before category 0 in the display order, yet listing 6 of category 0 wins,
    // because the initial selection goes by category id.
    EXPECT_EQ(selected, 6u);

    party->SearchListing({.searchId = 9, .category = 1});
    EXPECT_TRUE(GroupShown(1));
    EXPECT_EQ(Count(1, PT_SEARCH_GROUP_MSG_TOTAL), 1u);
    // A category change moves the entry; when it was selected the window
    // learns that nothing is.
    Select(0, 6);
    // Moves listing 6 from category 0 to 3. Group 0 empties and hides, group 3 appears, and the
    // whisper button goes away because the window no longer has a selection.
    party->SearchCategory(6, 3, 0);
    EXPECT_FALSE(GroupShown(0));
    EXPECT_TRUE(GroupShown(3));
    EXPECT_EQ(Order(3), std::vector<uint32_t>{6});
    EXPECT_FALSE(ButtonShown(PT_SEARCH_CHILD_BUTTON_WHISPER));
    party->SearchRemove(9);
    EXPECT_FALSE(GroupShown(1));
    EXPECT_FALSE(Entry(1, 9));
}

// The creation parameter of an entry is the address of a search id. An id of 0 has to be caught on
// creation, logged, and then survive the layout pass without any children to place, in the row
// form and the tooltip form alike.
TEST_F(PtSearchTest, AnEntryWithoutASearchIdMakesNoChildrenAndLaysNoneOut) {
    for (const uint32_t style : {0u, uint32_t(PT_SEARCH_ENTRY_STYLE_TIP)}) {
        uint32_t none = 0;
        const FrameId entry = Make(PtSearchPartyProc, style, {0, 0, 300, 40}, reinterpret_cast<uintptr_t>(&none));
        Update();
        EXPECT_FALSE(FrameGetChild(entry, PT_SEARCH_ENTRY_CHILD_NAME));
        EXPECT_TRUE(Logged("entry without a search id"));
        FrameDestroy(entry);
    }
}

TEST_F(PtSearchTest, CharactersTheCodedTextReservesAreDroppedFromNamesAndDescriptions) {
    party->SearchListing({.searchId = OWN_LISTING, .category = 0});
    party->SearchOwn(OWN_LISTING);
    // The hyphen after \x03 ends the hex escape. Without it the following a would be read as a
    // third digit, giving the single character 0x3A instead of a control character and a letter.
    party->SearchListing(
        {.searchId = 4, .category = 1, .description = u"Van\x01quish\x02", .leader = u"Le\x03-a\tder"});
    // An incoming request makes the tooltip show its request line, which puts the leader's name
    // through a second text.
    party->SearchRequest(4, OWN_LISTING);
    Open();
    const FrameId entry = Entry(1, 4);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(FrameGetChild(entry, PT_SEARCH_ENTRY_CHILD_NAME));
    EXPECT_TRUE(Logged("reserved characters dropped from a name"));
    // The tooltip form shows the request line with the name too.
    uint32_t id = 4;
    const FrameId tip =
        Make(PtSearchPartyProc, PT_SEARCH_ENTRY_STYLE_TIP, {0, 0, 300, 200}, reinterpret_cast<uintptr_t>(&id));
    Update();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tip, PT_SEARCH_ENTRY_CHILD_REQUEST)));
    FrameDestroy(tip);
}

// The collapsed state lives in the preferences, not in the window, so it is checked on the flag,
// on the open window and on a second window built afterwards.
TEST_F(PtSearchTest, CollapsedGroupsStayCollapsedAcrossWindows) {
    party->SearchListing({.searchId = 4, .category = 4});
    Open();
    const FrameId header = FrameGetChild(Group(4), PT_SEARCH_GROUP_CHILD_HEADER);
    EXPECT_TRUE(FrameIsShown(GroupList(4)));
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0);  // closed
    // Flag 38 belongs to category 4, as the flags do not follow the category ids.
    EXPECT_EQ(PrefGetFlag(38), 1u);
    EXPECT_FALSE(FrameIsShown(GroupList(4)));
    FrameDestroy(window);
    Open();
    EXPECT_FALSE(FrameIsShown(GroupList(4)));
    // Starts at 1 so that the 0 expected below has to come from the header's answer.
    int32_t open = 1;
    FrameSendMsg(FrameGetChild(Group(4), PT_SEARCH_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0);
    EXPECT_FALSE(PrefGetFlag(40));  // other categories untouched
}

TEST_F(PtSearchTest, LanguageFilterHidesOnlyInsideMultiLanguageTerritories) {
    // Category 1 gets the own listing in the district's language and two in another one. Category
    // 2 gets a single foreign listing, so filtering must hide that whole group.
    party->SearchListing({.searchId = OWN_LISTING, .category = 1, .districtLanguage = LANGUAGE});
    party->SearchOwn(OWN_LISTING);
    party->SearchListing({.searchId = 4, .category = 1, .districtLanguage = OTHER_LANGUAGE});
    party->SearchListing({.searchId = 5, .category = 1, .districtLanguage = OTHER_LANGUAGE});
    party->SearchListing({.searchId = 6, .category = 2, .districtLanguage = OTHER_LANGUAGE});

    Open();  // territory 0: nothing is filtered
    EXPECT_EQ(Order(1).size(), 3u);
    EXPECT_TRUE(GroupShown(2));
    EXPECT_FALSE(ButtonShown(PT_SEARCH_CHILD_LANGUAGE));
    FrameDestroy(window);

    // Territory 2 turns the filter on. The check box to override it appears with it.
    GcApiSetCurrentTerritory(2);
    Open();
    EXPECT_TRUE(ButtonShown(PT_SEARCH_CHILD_LANGUAGE));
    EXPECT_EQ(Order(1), std::vector<uint32_t>{OWN_LISTING});
    EXPECT_EQ(Count(1), 1u);
    EXPECT_EQ(Count(1, PT_SEARCH_GROUP_MSG_TOTAL), 3u);
    EXPECT_FALSE(GroupShown(2));  // all its listings filtered

    // A request either way shows the listing; clearing it hides it again.
    party->SearchRequest(4, OWN_LISTING);
    // Listing 4 asks the own party and the own party asks listing 5, so both exceptions to the
    // filter are covered and the count rises from 1 to 3.
    party->SearchRequest(OWN_LISTING, 5);
    EXPECT_EQ(Count(1), 3u);
    // Passing false withdraws the request. Listing 4 is hidden again while 5 keeps its mark, which
    // leaves 2.
    party->SearchRequest(4, OWN_LISTING, false);
    EXPECT_EQ(Count(1), 2u);

    // The all-languages check sets flag 43, which shows everything.
    FrameNotifyParent(Child(PT_SEARCH_CHILD_LANGUAGE), CTLBTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES), 1u);
    EXPECT_EQ(Count(1), 3u);
    EXPECT_TRUE(GroupShown(2));
}

// Rows are ranked by request marks first: both marks, outgoing, incoming, none. Within a rank the
// sort key decides, and here it equals the id so that the expected orders are easy to read.
TEST_F(PtSearchTest, RequestsReorderTheGroup) {
    party->SearchListing({.searchId = OWN_LISTING, .category = 0});
    party->SearchOwn(OWN_LISTING);
    for (uint32_t id : {4u, 5u, 6u, 7u})
        party->SearchListing({.searchId = id, .category = 1, .sortKey = id});
    Open();
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{4, 5, 6, 7}));

    party->SearchRequest(OWN_LISTING, 6);  // outgoing
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{6, 4, 5, 7}));
    party->SearchRequest(7, OWN_LISTING);  // incoming: below the outgoing ones
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{6, 7, 4, 5}));
    party->SearchRequest(OWN_LISTING, 7);  // both: first of all
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{7, 6, 4, 5}));
    // Clearing a request clears both marks of the entry.
    party->SearchRequest(OWN_LISTING, 7, false);
    // Starts at a value the marks cannot take here, so the expected 0 proves that the entry
    // answered.
    uint32_t marks = 9;
    FrameSendMsg(Entry(1, 7), PT_SEARCH_ENTRY_MSG_MARKS, nullptr, &marks);
    EXPECT_EQ(marks, 0u);
    // Listing 7 falls back to its place by sort key, while 6 stays on top because its own outgoing
    // request still stands.
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{6, 4, 5, 7}));
}

// A listing the server sends again with another sort key moves to its place.
TEST_F(PtSearchTest, AListingWhoseSortKeyChangesMoves) {
    for (uint32_t id : {4u, 5u, 6u})
        party->SearchListing({.searchId = id, .category = 1, .sortKey = id});
    Open();
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{4, 5, 6}));
    // Sending an id again updates the listing rather than adding one. Key 9 is above 5 and 6, so
    // listing 4 goes from first to last and the group still has three rows.
    party->SearchListing({.searchId = 4, .category = 1, .sortKey = 9});
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{5, 6, 4}));
}

// A long group builds rows only for the listings in view; scrolling hands
// those rows to the listings that come into view, in list order, and the
// selection and the tooltip follow the listing, not the row. (How rows
// follow their view is the rows frame's own, tested with it.)
TEST_F(PtSearchTest, ALongGroupBuildsOnlyTheRowsInViewAndHandsThemOnWhileScrolling) {
    constexpr uint32_t COUNT = 200, FIRST_ID = 10;
    // Letter pairs make 200 different names, from Leader Aa to Leader Rh, so comparing names later
    // identifies a listing. The vector is filled before any c_str is taken, since growing it would
    // move the strings and spoil the pointers.
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < COUNT; ++i)
        names.push_back(u"Leader " + std::u16string(1, char16_t(u'A' + i % 26)) +
                          std::u16string(1, char16_t(u'a' + i / 26)));
    for (uint32_t i = 0; i < COUNT; ++i)  // arrival order is not list order
        party->SearchListing({.searchId = FIRST_ID + i, .leader = names[i].c_str(), .sortKey = COUNT - i});
    Open();
    // The expected order runs from the last id to the first: id 209 has sort key 1 and id 10 has
    // key 200.
    std::vector<uint32_t> listed;
    for (uint32_t i = COUNT; i-- > 0;)
        listed.push_back(FIRST_ID + i);
    EXPECT_EQ(Order(1), listed);
    const FrameId list = GroupList(1);
    // Collects the row frames that exist now, in child order. Comparing these ids before and after
    // scrolling tells reused rows from newly made ones.
    const auto rows = [&] {
        std::vector<FrameId> ids;
        for (FrameId r = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); r;
             r = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, r))
            ids.push_back(r);
        return ids;
    };
    // Rows in list order are the entries of the first listings.
    const std::vector<FrameId> top = rows();
    // The checks below select the second row and compare rows pairwise, so a layout that shows
    // next to nothing would make them meaningless.
    ASSERT_GE(top.size(), 5u);
    for (size_t k = 0; k < top.size(); ++k)
        EXPECT_EQ(Entry(1, listed[k]), top[k]);
    // The last listing is far out of view and must have no row yet.
    EXPECT_FALSE(Entry(1, listed.back()));
    Select(1, listed[1]);
    uint32_t selected = 0;
    FrameSendMsg(Page(LIST_PARTIES), PT_SEARCH_PAGE_MSG_SELECTION, nullptr, &selected);
    EXPECT_EQ(selected, listed[1]);

    const FrameId view = FrameGetChild(Page(LIST_PARTIES), PT_SEARCH_LIST_CHILD_VIEW);
    // Scrolls to the very end, so the rows now have to carry the last listings.
    CtlViewSetVScrollPos(view, CtlViewGetVScrollData(view).max);
    Update();
    const std::vector<FrameId> bottom = rows();
    ASSERT_FALSE(bottom.empty());
    for (size_t k = 0; k < bottom.size(); ++k) {
        // Each row at the bottom must be one of the frames that existed at the top, which shows
        // that rows are handed on instead of created.
        EXPECT_NE(std::find(top.begin(), top.end(), bottom[k]), top.end()) << "a row made while scrolling";
        // Maps the visible rows to the tail of the list. With 10 rows, k = 0 is listed[190] and k
        // = 9 is listed[199], the listing with id 10.
        EXPECT_EQ(Entry(1, listed[COUNT - bottom.size() + k]), bottom[k]);
    }
    // A handed-on row shows its new listing, in the row and in its tooltip.
    uint32_t lastId = listed.back();
    // An entry created directly for the last listing serves as the reference. A reused row that
    // kept anything of its former listing's name would differ from it.
    const FrameId fresh = Make(PtSearchPartyProc, 0, {0, 0, 600, 24}, reinterpret_cast<uintptr_t>(&lastId));
    Update();
    // Reads the name text of an entry. The text control fills an array that the caller must free,
    // and its pointer may be null when there is no text, hence the copy into a string first.
    const auto name = [](FrameId entry) {
        TArray<char16_t> coded;
        FrameSendMsg(FrameGetChild(entry, PT_SEARCH_ENTRY_CHILD_NAME), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        std::u16string text(coded.Ptr() ? coded.Ptr() : u"");
        coded.Free();
        return text;
    };
    EXPECT_EQ(name(bottom.back()), name(fresh));
    // Activates the tooltip of the reused row, to see that it is built for the listing the row
    // shows now and not for the one it was created with.
    FrameTipSetActive(FrameLookup(bottom.back()));
    const FrameId tip = FrameGetTooltipFrame();
    ASSERT_TRUE(tip);
    EXPECT_EQ(name(tip), name(fresh));
    FrameTipSetActive(nullptr);
    FrameDestroy(fresh);

    // Back at the top the selection is still with its listing.
    CtlViewSetVScrollPos(view, 0);
    Update();
    ASSERT_TRUE(Entry(1, listed[1]));
    FrameSendMsg(Page(LIST_PARTIES), PT_SEARCH_PAGE_MSG_SELECTION, nullptr, &selected);
    EXPECT_EQ(selected, listed[1]);
    // A request moves a listing from the bottom to the top: it gets a row.
    party->SearchListing({.searchId = OWN_LISTING, .category = 0});
    party->SearchOwn(OWN_LISTING);
    // The outgoing request ranks the last listing above all the unmarked ones, so it jumps from
    // the end of the list into view without any scrolling.
    party->SearchRequest(OWN_LISTING, listed.back());
    Update();
    EXPECT_EQ(Order(1).front(), listed.back());
    ASSERT_TRUE(Entry(1, listed.back()));
    uint32_t marks = 0;
    FrameSendMsg(Entry(1, listed.back()), PT_SEARCH_ENTRY_MSG_MARKS, nullptr, &marks);
    EXPECT_EQ(marks, PT_SEARCH_MARK_OUT);
}

TEST_F(PtSearchTest, TooltipFormNamesTheRequestAndRefusalsRestoreTheListingState) {
    party->SearchListing({.searchId = OWN_LISTING, .category = 0});
    party->SearchOwn(OWN_LISTING);
    party->SearchListing({.searchId = 4, .category = 1, .description = u"Vanquish"});
    party->SearchRequest(4, OWN_LISTING);
    uint32_t id = 4;
    // The tooltip is the same entry procedure with another style bit. It leaves out the icon and
    // the highlight but shows the request line and the description.
    const FrameId tip = Make(PtSearchPartyProc, PT_SEARCH_ENTRY_STYLE_TIP, {0, 0, 300, 200},
                             reinterpret_cast<uintptr_t>(&id));
    Update();
    EXPECT_FALSE(FrameGetChild(tip, PT_SEARCH_ENTRY_CHILD_ICON));
    EXPECT_FALSE(FrameGetChild(tip, PT_SEARCH_ENTRY_CHILD_HIGHLIGHT));
    ASSERT_TRUE(FrameGetChild(tip, PT_SEARCH_ENTRY_CHILD_REQUEST));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tip, PT_SEARCH_ENTRY_CHILD_REQUEST)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tip, PT_SEARCH_ENTRY_CHILD_DESCRIPTION)));
    FrameDestroy(tip);

    // The server refuses a publish (code 62): the check returns to the
    // listing state.
    Open();
    const FrameId check = Child(PT_SEARCH_CHILD_LISTING);
    // Puts the check box into the state it has after a click that the server has not confirmed.
    // The own listing still exists, so after the refusal it must read as checked again.
    FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(0), nullptr);
    const uint32_t refusal[2] = {62, 0};
    FrameBroadcastMsg(0x10000117, refusal, nullptr);
    int32_t checked = 0;
    FrameSendMsg(check, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1);
}

// Goes through the request states of a selected listing and checks which buttons are offered,
// which are enabled and what they send. Joining counts both parties together against the mission
// maximum.
TEST_F(PtSearchTest, AcceptingButtonsKeepTheMissionMaximum) {
    party->Mission().maxPartySize = 4;
    party->SearchListing({.searchId = OWN_LISTING, .category = 0});
    party->SearchOwn(OWN_LISTING);
    // Own party: one player. Exactly reaching 4 is allowed, 5 is not.
    party->SearchListing({.searchId = 4, .category = 1, .members = 3});
    // One own player plus 4 members makes 5, one over the maximum of 4. Listing 4 with 3 members
    // comes to exactly 4 and stays allowed.
    party->SearchListing({.searchId = 5, .category = 1, .members = 4});
    // The incoming request turns the offer for listing 5 from asking into accepting or declining.
    party->SearchRequest(5, OWN_LISTING);
    Open();

    Select(1, 4);
    EXPECT_TRUE(ButtonShown(PT_SEARCH_CHILD_BUTTON_ASK));
    EXPECT_TRUE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_ASK));
    EXPECT_TRUE(ButtonShown(PT_SEARCH_CHILD_BUTTON_VOTE));
    Click(PT_SEARCH_CHILD_BUTTON_ASK);
    EXPECT_EQ(party->Sent(), (std::vector<CharTestWords>{{180, 4}}));

    Select(1, 5);
    EXPECT_TRUE(ButtonShown(PT_SEARCH_CHILD_BUTTON_ACCEPT));
    EXPECT_FALSE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_ACCEPT));
    EXPECT_TRUE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_DECLINE));
    EXPECT_FALSE(ButtonShown(PT_SEARCH_CHILD_BUTTON_ASK));
    Click(PT_SEARCH_CHILD_BUTTON_DECLINE);
    // Declining and withdrawing send the same message 181 with the listing's id; the button
    // differs by the direction of the request.
    EXPECT_EQ(party->Sent(), (std::vector<CharTestWords>{{181, 5}}));
    // The listing shrinks: now it fits exactly.
    party->SearchSizes(5, 3, 0);
    EXPECT_TRUE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_ACCEPT));

    // An outgoing request offers only the withdrawal.
    party->SearchRequest(5, OWN_LISTING, false);
    party->SearchRequest(OWN_LISTING, 5);
    EXPECT_TRUE(ButtonShown(PT_SEARCH_CHILD_BUTTON_WITHDRAW));
    EXPECT_FALSE(ButtonShown(PT_SEARCH_CHILD_BUTTON_ACCEPT));
    Click(PT_SEARCH_CHILD_BUTTON_WITHDRAW);
    EXPECT_EQ(party->Sent(), (std::vector<CharTestWords>{{181, 5}}));

    // The own listing: whisper disabled, no vote.
    Select(0, OWN_LISTING);
    EXPECT_TRUE(ButtonShown(PT_SEARCH_CHILD_BUTTON_WHISPER));
    EXPECT_FALSE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_WHISPER));
    EXPECT_FALSE(ButtonShown(PT_SEARCH_CHILD_BUTTON_VOTE));
}

// The panel chooses between two messages: 178 publishes text and category, and 182 changes the
// category alone when the text is already the listing's. Message 179 takes the listing down.
TEST_F(PtSearchTest, DescriptionPanelPublishesAndChangesOnlyTheCategory) {
    Open();
    const FrameId panel = Child(PT_SEARCH_CHILD_DESCRIPTION);
    const FrameId field = FrameGetChild(panel, PT_SEARCH_DESC_CHILD_FIELD);
    const FrameId list = FrameGetChild(panel, PT_SEARCH_DESC_CHILD_CATEGORY);
    ASSERT_TRUE(FrameIsShown(panel));
    // Takes a position in the drop list, not a category: position 1 is category 2 and position 4
    // is category 3. The notification is sent by hand after the selection is set.
    const auto choose = [&](int32_t position) {
        FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(position), nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, position, 0);
    };

    // An empty field without a listing: choosing a category sends nothing.
    choose(2);
    EXPECT_TRUE(party->Sent().empty());

    // With text in the field, the same choice that sent nothing before now publishes a listing.
    CtlEditSetText(field, u"Farming");
    choose(1);  // category 2
    std::vector<CharTestWords> sent = party->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 178u);
    EXPECT_EQ(sent[0][1], 2u);
    EXPECT_EQ(sent[0].back(), 0u);  // no target

    // The server sets the listing; a new category alone sends 182 only.
    party->SearchListing({.searchId = OWN_LISTING, .category = 2, .description = u"Farming"});
    party->SearchOwn(OWN_LISTING);
    EXPECT_TRUE(FrameIsShown(Child(PT_SEARCH_CHILD_LISTING)));
    choose(4);  // category 3
    EXPECT_EQ(party->Sent(), (std::vector<CharTestWords>{{182, 3}}));

    // A new text publishes again.
    CtlEditSetText(field, u"Elite");
    FrameNotifyParent(field, 9, 0, 0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{178});

    // Unchecking the listing withdraws it; the typed text stays.
    FrameNotifyParent(Child(PT_SEARCH_CHILD_LISTING), CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{179});
    uint32_t length = 0;
    FrameSendMsg(panel, PT_SEARCH_DESC_MSG_GET_LENGTH, nullptr, &length);
    // Elite has 5 characters, so the field was not cleared along with the listing.
    EXPECT_EQ(length, 5u);
}

// Rows are built by ascending profession, and within a profession in the order the heroes were
// added: 4 has profession 1, 8 has 2, then 3 and 7 share 5. Professions 0 and 11 give no row, and
// the page must cope with such heroes later on.
TEST_F(PtSearchTest, HeroesGroupByProfessionAndMarkThoseInTheParty) {
    AddHero(3, 5);
    AddHero(4, 1);
    AddHero(5, 0);   // no row
    AddHero(6, 11);  // no row
    AddHero(7, 5);
    AddHero(8, 2);
    GmContextGet()->partySearchTab = LIST_HEROES;
    Open();
    EXPECT_EQ(Rows(LIST_HEROES), (std::vector<uint32_t>{4, 8, 3, 7}));

    // Profession 1 would place hero 9 next to hero 4 on a fresh build. Added while the page is
    // open, it goes to the end.
    AddHero(9, 1);  // later: last
    EXPECT_EQ(Rows(LIST_HEROES).back(), 9u);

    // Heroes without a row join and leave without harm.
    party->world->Enter(50, CHAR_CLASS_PLAYER_BASE + 61);
    party->world->Enter(51, CHAR_CLASS_PLAYER_BASE + 62);
    // Activation ties a hero id to an agent id. Hero 5 has no row, so its joining must be ignored,
    // while hero 4 gets its party mark.
    CharCliHeroActivate(5, 50, 0, 0);
    CharCliHeroActivate(4, 51, 0, 0);
    EXPECT_EQ(RowState(LIST_HEROES, 4) & 1, 1u);
    // Deactivation goes by agent id, so 50 means hero 5. The marks are then worked out again, and
    // hero 4 must keep its own.
    CharCliHeroDeactivate(50);
    FrameBroadcastMsg(UI_MSG_PARTY_SET, nullptr, nullptr);
    EXPECT_EQ(RowState(LIST_HEROES, 4) & 1, 1u);

    // An in-party hero offers removal only.
    FrameNotifyParent(CtlFrameListGetItemFrameId(PtSearchPageGetList(Page(LIST_HEROES)), 4), 7, 0, 0);
    EXPECT_TRUE(ButtonShown(PT_SEARCH_CHILD_BUTTON_HERO_ADD));
    EXPECT_FALSE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_HERO_ADD));
    EXPECT_TRUE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_REMOVE));

    // A selected hero without a data record is logged and offers nothing.
    party->world->TakeLog();
    // No row exists for hero 30, so the page's notification is made up and sent to the window
    // directly. It must log the missing record and hide the hero buttons rather than act on the
    // id.
    const CtlPageNotify bogus{int32_t(LIST_HEROES), PT_SEARCH_PAGE_NOTIFY_SELECT, 30};
    FrameNotifyParent(Child(PT_SEARCH_CHILD_PAGES), CTL_PAGE_NOTIFY_PAGE_NOTIFY, reinterpret_cast<intptr_t>(&bogus),
                      0);
    EXPECT_TRUE(Logged("selected hero 30 has no data record"));
    EXPECT_FALSE(ButtonShown(PT_SEARCH_CHILD_BUTTON_HERO_ADD));
}

// Covers the tags and buttons of the henchman page, then removes the agents one by one to see the
// selection pass on and the page give way.
TEST_F(PtSearchTest, HenchmenAreTaggedAndTheLastOneLeavingMovesThePage) {
    constexpr uint32_t A = 40, B = 41;
    for (uint32_t agent : {A, B}) {
        party->world->Enter(agent, CHAR_CLASS_PLAYER_BASE + agent);
        CharCliWatchListAdd(agent);
    }
    party->AddHenchman(0, A);
    GmContextGet()->partySearchTab = LIST_HENCHMEN;
    Open();
    ASSERT_EQ(Shown(), int32_t(LIST_HENCHMEN));
    EXPECT_EQ(Rows(LIST_HENCHMEN), (std::vector<uint32_t>{A, B}));
    EXPECT_EQ(RowState(LIST_HENCHMEN, A), 3u);  // in the party, and the list selects its first row
    EXPECT_EQ(RowState(LIST_HENCHMEN, B), 0u);
    EXPECT_TRUE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_REMOVE));
    EXPECT_FALSE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_HIRE));

    // Selecting the henchman outside the party swaps the offer: hiring becomes possible. The
    // message's last word must be that agent's id.
    FrameNotifyParent(CtlFrameListGetItemFrameId(PtSearchPageGetList(Page(LIST_HENCHMEN)), int32_t(B)), 7, 0, 0);
    EXPECT_EQ(RowState(LIST_HENCHMEN, B), 2u);
    EXPECT_TRUE(ButtonEnabled(PT_SEARCH_CHILD_BUTTON_HIRE));
    Click(PT_SEARCH_CHILD_BUTTON_HIRE);
    const std::vector<CharTestWords> hire = party->Sent();
    ASSERT_EQ(hire.size(), 1u);
    EXPECT_EQ(hire[0].back(), B);

    // Emptying the party clears the in-party bit. The selection bit is gone too, since the other
    // row was selected above.
    party->ClearHenchmen(0);
    EXPECT_EQ(RowState(LIST_HENCHMEN, A), 0u);

    // The selected row going away hands the selection to the next row.
    CharCliAgentRemove(B);
    Click(PT_SEARCH_CHILD_BUTTON_HIRE);
    const std::vector<CharTestWords> next = party->Sent();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].back(), A);
    // Without henchmen and with no heroes added, the listings are the one page left to show.
    CharCliAgentRemove(A);
    EXPECT_EQ(Shown(), int32_t(LIST_PARTIES));
}

}  // namespace
