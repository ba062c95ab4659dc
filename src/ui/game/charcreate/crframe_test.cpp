/*
 * Drives the character-creation frame through its whole course and checks what it shows, sends and
 * reports. Player input arrives as child notifications, button clicks and edited text, while the
 * game server is a test wire that keeps the requests it receives and sends notices back through
 * the mission handlers. Login requests are recorded by a hook, and their answers are broadcast by
 * hand. A test opens the frame, walks it to the name state, clicks create, then feeds in a created
 * or refused notice and finally the play answer. Outcomes are read from the notifications to the
 * parent, the broadcast queries, the stored slot order and the log.
 */
#include "ui/game/charcreate/crframe.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"
#include "net/cli/gctrans.h"
#include "pref/prapi.h"
#include "ui/char/uicharselect.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/crname.h"
#include "ui/game/charcreate/testsupport/crtestanswer.h"
#include "ui/uidefs.h"
#include "ui/uinamecreator.h"
#include "ui/uipregame.h"

namespace {

// The slot order stores slot plus one, so slot 3 appears in the expected lists as byte 4 and no
// slot ever yields a zero byte.
constexpr int32_t CREATION_SLOT = 3;
constexpr uint32_t MISSION = 148;

// Kept outside the fixture because the request hook is a plain function; SetUp empties it so that
// one test's requests do not count in the next.
std::vector<std::string> s_requests;

// The pre-game stage: it answers the creation slot.
int32_t StageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == PREGAME_MSG_GET_CREATION_SLOT) {
        *static_cast<int32_t *>(out) = CREATION_SLOT;
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

// Keeps the call name and the first text, as in "GcApiSelectCharacter Mia Rose"; the second text
// and the number are dropped.
void RecordRequest(const char *call, const char16_t *text1, const char16_t *, uint32_t) {
    s_requests.push_back(std::string(call) + " " + CtlTestNarrow(text1));
}

// Reads the order back through the character selection's own reader, so the packing done on the
// writing side is checked as well.
std::vector<uint8_t> SlotOrder() {
    uint8_t bytes[CHAR_SELECT_SLOT_ORDER_MAX];
    const uint32_t count = CharSelectReadSlotOrder(bytes);
    return {bytes, bytes + count};
}

// Packs two order bytes into each UTF-16 unit, low byte first: {2, 1} becomes the single unit
// 0x0102. With an odd count the high byte of the last unit stays zero, so the bytes themselves
// must not be zero.
void StoreSlotOrder(const std::vector<uint8_t> &bytes) {
    std::u16string text((bytes.size() + 1) / 2, u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        text[i / 2] = char16_t(text[i / 2] | bytes[i] << (8 * (i % 2)));
    PrefSetString(PREF_STRING_SLOT_ORDER, text.c_str());
}

// SetUp builds everything around the frame but not the frame itself: each test calls Open when its
// characters and stored order are in place, and may open several frames one after the other.
class CharCreateTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        MissionTestReset();
        // The previous context is remembered before the test's own replaces it, because TearDown
        // has to put it back before destroying the own one.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        GcApiTestSetAccountTerritory(0);
        GcAcctClearCharacters();
        s_requests.clear();
        GcApiTestSetRequestHook(RecordRequest);
        MissionCliContextGet();  // its handlers raise the creation notices
        ItemCliMsgRegister();  // the pages dye the starting items
        // The game server: the creation instance.
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_missionRecvDefs, MISSION_MSG_RECV_COUNT},
                                                                           {g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_missionSendDefs, MISSION_MSG_SEND_COUNT},
                                                                           {g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        m_log = LogQueueCreate(0);
        // Created before any creation frame, since Open passes its id as the stage parameter.
        stage = FrameCreate(root, 0, 5, StageProc, 0, nullptr);
    }
    void TearDown() override {
        // A test may have destroyed its frame already, or failed to open one. The creation frame
        // goes before the stage whose id it was given, and before the wire, handlers and hook it
        // works with.
        if (frame && FrameIsValid(frame))
            FrameDestroy(frame);
        FrameDestroy(stage);
        LogQueueDestroy(m_log);
        wire.reset();
        MissionCliMsgClearHandlers();
        GcApiTestSetRequestHook(nullptr);
        GcAcctClearCharacters();
        TextFlushBuffers();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }
    // The parameter lives on this function's stack, so the frame may read it during creation but
    // must not keep the pointer. A failed assertion here leaves Open, not the calling test.
    void Open(uint32_t pvp = 0) {
        const CharCreateParam param{pvp, stage};
        frame = Make(CharCreateProc, 0, {0, 0, 1024, 768}, reinterpret_cast<uintptr_t>(&param), 3);
        ASSERT_NE(frame, 0u);
    }
    FrameId Child(int32_t code) const { return FrameGetChild(frame, code); }
    // A child that was never created and one that exists but is hidden both count as not shown;
    // tests that care about the difference look at Child itself.
    bool Shown(int32_t code) const { return Child(code) && FrameIsShown(Child(code)); }
    // The table's children shown now, as a bit mask over their codes.
    uint32_t ShownMask() const {
        // Bit n stands for child code n, so the chapter page (3) and the state child (9) together
        // give 0x208. The commit's boxes have codes above the table and never enter the mask.
        uint32_t mask = 0;
        for (int32_t code = 0; code < CHAR_CREATE_TABLE_ROWS; ++code)
            if (Shown(code))
                mask |= 1u << code;
        return mask;
    }
    // Sends the child's done notification straight to the creation frame without asking whether
    // the child is shown or enabled. That allows a hidden page to be activated, but the child must
    // have been created.
    void Press(int32_t code) { FrameNotifyParent(Child(code), UI_NOTIFY_DONE, 0, 0); }
    // The edit control sits two levels down, in the name creator of the name page, so the name
    // state must have been reached first. The text notification is sent explicitly after the text
    // is set.
    void TypeName(const char16_t *name) {
        const FrameId creator = FrameGetChild(Child(CHAR_CREATE_CHILD_NAME), CR_NAME_CHILD_CREATOR);
        const FrameId edit = FrameGetChild(creator, CHILD_EDIT);
        CtlEditSetText(edit, name);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // The value starts at zero and stays so when no frame answers, so a result of 0 does not tell
    // "no" from "no answer".
    uint32_t Query(uint32_t msgId) {
        uint32_t value = 0;
        FrameBroadcastMsg(msgId, nullptr, &value);
        return value;
    }
    std::u16string TitleText() {
        return CtlTestReadText(Child(CHAR_CREATE_CHILD_TITLE), [](FrameId f, TArray<char16_t> *out) {
            FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
        });
    }
    // The create requests the server received: their bytes after the id.
    std::vector<std::vector<uint8_t>> CreateRequests() {
        std::vector<std::vector<uint8_t>> out;
        // The wire keeps its messages for the whole test, so the list grows with each commit and
        // callers compare its size with one taken earlier.
        for (const CharTestWire::Message &m : wire->Received())
            if (m.id == 146)
                out.emplace_back(m.record.begin() + 4, m.record.end());
        return out;
    }
    // Reads the queue to its end even after a match, so a later call sees just the lines logged
    // since. Two parts of the same line cannot be looked for with two calls.
    bool Logged(const std::string &part) {
        int severity = 0;
        bool found = false;
        while (const char16_t *line = LogQueueRead(m_log, &severity))
            found = found || CtlTestNarrow(line).find(part) != std::string::npos;
        return found;
    }
    static void AddCharacter(const char16_t *name) {
        // The tests clear the account's characters first, so the lookup is asked to add the
        // missing entry and hand it back.
        GcCharacter *c = GcAcctFindCharacter(name, true);
        c->state = 0;
    }
    // Walks to the name state and types a valid name.
    void ReadyToCreate(const char16_t *name) {
        // From the chapter state this takes five presses. It relies on each press moving one state
        // on; otherwise the loop would not end.
        while (!Shown(CHAR_CREATE_CHILD_NAME))
            Press(CHAR_CREATE_CHILD_NEXT);
        TypeName(name);
        // Comes last because the create button exists once the name state has been entered, and
        // its requests are to be answered for the name just typed.
        CrTestAnswerRequests(FrameGetChild(frame, CHAR_CREATE_CHILD_CREATE));
    }
    void Created(const char16_t *name, std::vector<uint32_t> summary) {
        // The encoder takes one 32-bit value per byte of the id. The bytes run from 0xA0 to 0xAF,
        // so a shifted or cut key shows up at its first or last byte.
        std::vector<uint32_t> id(16);
        for (uint32_t i = 0; i < 16; ++i)
            id[i] = 0xA0 + i;
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_missionRecvDefs, 398, {id, name, MISSION, summary})));
    }
    // Stands in for the login client: message 35 carries the select result, with error 0 for
    // success. The result is a local, so it is valid just for the length of the broadcast.
    void PlayAnswer(uint32_t error) {
        GcSelectResult result{};
        result.error = error;
        const FrameMsgClientMsg m{35, 0, sizeof(result), &result};
        FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &m, nullptr);
    }

    std::unique_ptr<CharTestWire> wire;
    FrameId stage = 0, frame = 0;
    HLogQueue m_log = nullptr;

private:
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(CharCreateTest, NextAndBackMoveOneStateAndEachStateShowsItsRows) {
    Open();
    // Per state: the children shown (by code) and the title.
    struct Row {
        uint32_t shown;
        uint32_t title;
    } const rows[CREATE_STATES] = {
        {1u << 3 | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 14, 362},
        {1u << 7 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14, 364},
        {1u << 8 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14, 366},
        {1u << 0 | 1u << 4 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14, 360},
        {1u << 1 | 1u << 4 | 1u << 5 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14, 361},
        {1u << 2 | 1u << 4 | 1u << 6 | 1u << 9 | 1u << 11 | 1u << 13 | 1u << 14, 365},
    };
    // The trace names the state in a failure message, which the line number alone could not do
    // because the lambda is called from many places.
    auto expectState = [&](uint32_t state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(ShownMask(), rows[state].shown);
        EXPECT_EQ(TitleText(), std::u16string(TextEncodeId(rows[state].title)));
    };
    expectState(0);
    // Back is not offered in the chapter state: cancel stands in its place.
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_PREV), 0u);
    // Starts at 1 because the chapter state has been checked above; each press must move exactly
    // one state.
    for (uint32_t state = 1; state < CREATE_STATES; ++state) {
        Press(CHAR_CREATE_CHILD_NEXT);
        expectState(state);
    }
    // The name state: next is replaced by the create button, and a page's
    // activation there changes nothing.
    Press(CHAR_CREATE_CHILD_CHAPTER);
    expectState(5);
    // The test runs before the decrement, so the unsigned counter goes 4, 3, 2, 1, 0 and stops
    // without wrapping into the body.
    for (uint32_t state = CREATE_STATES - 1; state-- > 0;) {
        Press(CHAR_CREATE_CHILD_PREV);
        expectState(state);
    }
    // The pages of the first states move on like next; hidden children are
    // kept, not destroyed.
    const FrameId chapter = Child(CHAR_CREATE_CHILD_CHAPTER);
    Press(CHAR_CREATE_CHILD_CHAPTER);
    expectState(1);
    // The chapter page has already led from state 0 to 1; the profession page leads on to 2 and
    // the sex page to 3.
    Press(CHAR_CREATE_CHILD_PROFESSION);
    Press(CHAR_CREATE_CHILD_SEX);
    expectState(3);
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_CHAPTER), chapter);
    // The dialog rows hold the focus in their states.
    Press(CHAR_CREATE_CHILD_NEXT);
    Press(CHAR_CREATE_CHILD_NEXT);
    // Two more steps lead from state 3 to the name state. The focus may rest on a control deep
    // inside the page, so ancestry is tested rather than equality.
    EXPECT_TRUE(FrameIsAncestor(Child(CHAR_CREATE_CHILD_NAME), FrameGetFocus()));
    // Moving between states is the frame's own business: the Game frame hears nothing of the whole
    // walk.
    EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(CharCreateTest, CancelTellsTheGameFrameAndAnswersTheCancelledQuery) {
    Open();
    EXPECT_EQ(Query(UI_MSG_CREATE_CANCELLED), 0u);
    Press(CHAR_CREATE_CHILD_CANCEL);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{CHAR_CREATE_NOTIFY_CANCELLED});
    // The frame outlives its own cancel notification and still answers queries; cancelling must
    // not look like a pending commit.
    EXPECT_EQ(Query(UI_MSG_CREATE_CANCELLED), 1u);
    EXPECT_EQ(Query(UI_MSG_CREATE_COMMIT_PENDING), 0u);
}

TEST_F(CharCreateTest, TheNewOrderByteGoesWhereTheNameSorts) {
    // Deliberately unsorted. The stored bytes belong to the sorted names by position, so with {3,
    // 1, 2} Abel has byte 3, Cara 1 and Dorn 2. "Bo" sorts after Abel alone and goes to index 1,
    // giving {3, 4, 1, 2}.
    const char16_t *names[] = {u"Cara", u"Abel", u"Dorn"};
    struct Case {
        const char *what;
        uint32_t nameCount;
        std::vector<uint8_t> stored;
        const char16_t *name;
        std::vector<uint8_t> want;
    } const cases[] = {
        {"no characters", 0, {}, u"Mia", {CREATION_SLOT + 1}},
        {"after every name", 3, {3, 1, 2}, u"Zed", {3, 1, 2, CREATION_SLOT + 1}},
        {"before every name", 3, {3, 1, 2}, u"Aaron", {CREATION_SLOT + 1, 3, 1, 2}},
        {"between", 3, {3, 1, 2}, u"Bo", {3, CREATION_SLOT + 1, 1, 2}},
        {"an equal name sorts after", 3, {3, 1, 2}, u"Cara", {3, 1, CREATION_SLOT + 1, 2}},
        {"stored string too short", 3, {2}, u"Zed", {2, CREATION_SLOT + 1}},
        {"stored string too long", 1, {2, 1, 3}, u"Zed", {2, CREATION_SLOT + 1}},
    };
    // The last two cases have a stored string that does not fit the names. With one byte for three
    // names, "Zed" would go to index 3 but is appended at the end. With three bytes for one name,
    // the bytes beyond the first are dropped before the insertion.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t out[16] = {};
        const uint32_t count = CharCreateOrderInsert(c.stored.data(), uint32_t(c.stored.size()), names, c.nameCount,
                                                     c.name, CREATION_SLOT, out, sizeof(out));
        EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.want);
    }
}

TEST_F(CharCreateTest, CreateWritesTheOrderAndSendsTheNameAndAppearanceToTheCreationInstance) {
    struct Case {
        const char *what;
        std::vector<const char16_t *> characters;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> want;
    } const cases[] = {
        {"no characters", {}, {}, {CREATION_SLOT + 1}},
        {"after every name", {u"Abel", u"Cara"}, {2, 1}, {2, 1, CREATION_SLOT + 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Characters and stored order are both replaced before the frame opens, so the second case
        // does not build on what the first one wrote.
        GcAcctClearCharacters();
        for (const char16_t *name : c.characters)
            AddCharacter(name);
        StoreSlotOrder(c.stored);
        Open();
        // The wire is shared by both cases, so the new request is counted from here.
        const size_t before = CreateRequests().size();
        ReadyToCreate(u"Mia Rose");
        ASSERT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
        // The click goes to the button itself, unlike Press, so the button's own way to the commit
        // is tested too.
        FrameSendMsg(Child(CHAR_CREATE_CHILD_CREATE), CTLBTN_MSG_CLICK, nullptr, nullptr);
        // The order is already stored at this point, although the server has not yet answered the
        // request.
        EXPECT_EQ(SlotOrder(), c.want);
        // Everything waits for the answer.
        for (int32_t code = 0; code < CHAR_CREATE_TABLE_ROWS; ++code) {
            const FrameId child = Child(code);
            EXPECT_TRUE(!child || !FrameIsEnabled(child)) << code;
        }
        const auto requests = CreateRequests();
        ASSERT_EQ(requests.size(), before + 1);
        const std::vector<uint8_t> &r = requests.back();
        std::u16string name(20, u'\0');
        // 48 bytes are the name's 20 UTF-16 units (40 bytes) and two 4-byte words. The assertion
        // stops the test before the copies below could read past a shorter record.
        ASSERT_GE(r.size(), 48u);
        memcpy(name.data(), r.data(), 40);
        EXPECT_EQ(std::u16string(name.c_str()), u"Mia Rose");
        uint32_t words[2];
        // Taken from the end of the record: words[0] is the appearance, which is not compared, and
        // words[1] must be zero.
        memcpy(words, r.data() + r.size() - 8, 8);
        EXPECT_EQ(r.size(), 48u);  // the name, the appearance word and a zero word
        EXPECT_EQ(words[1], 0u);
        FrameDestroy(frame);
        // Cleared so that TearDown does not go on to handle a frame that is already gone.
        frame = 0;
    }
}

TEST_F(CharCreateTest, ACreateButtonIsOnlyEnabledForAReadyContext) {
    Open();
    ReadyToCreate(u"Mia");
    const FrameId create = Child(CHAR_CREATE_CHILD_CREATE);
    // The button follows each change of the text: one word is not enough, two words are, and a
    // digit added to them disables it again.
    EXPECT_FALSE(FrameIsEnabled(create));
    TypeName(u"Mia Rose");
    EXPECT_TRUE(FrameIsEnabled(create));
    TypeName(u"Mia Rose3");
    EXPECT_FALSE(FrameIsEnabled(create));
}

TEST_F(CharCreateTest, ARefusedCreationKeepsTheNameStateWithTheErrorBoxAndItsRetry) {
    Open();
    ReadyToCreate(u"Mia Rose");
    // One frame serves all three codes, so each round has to end with the page enabled again and
    // the box destroyed, or the next click and box would start from the wrong state.
    for (uint32_t code : {25u, 29u, 31u}) {
        SCOPED_TRACE(code);
        FrameSendMsg(Child(CHAR_CREATE_CHILD_CREATE), CTLBTN_MSG_CLICK, nullptr, nullptr);
        // Counted after the click, so the one extra request expected below can come from the retry
        // alone.
        const size_t sent = CreateRequests().size();
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_missionRecvDefs, 401, {code})));
        const FrameId box = Child(CHAR_CREATE_CHILD_REFUSED);
        ASSERT_NE(box, 0u);
        EXPECT_TRUE(Shown(CHAR_CREATE_CHILD_NAME));
        EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_NAME)));
        EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
        // Retry commits again: a second request leaves.
        FrameNotifyParent(box, UI_NOTIFY_CANCEL, 0, 0);
        EXPECT_EQ(CreateRequests().size(), sent + 1);
        // The retry waits for the server like the first commit, so the page is disabled again.
        EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_NAME)));
        // Closing the box instead gives the page back.
        FrameNotifyParent(box, UI_NOTIFY_DONE, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_NAME)));
        FrameDestroy(box);
    }
    // Refusals, retries and closed boxes stay within the creation frame, which has not ended and
    // so tells the Game frame nothing.
    EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(CharCreateTest, ACreatedCharacterIsPlayedAndHandedToTheGameFrame) {
    Open();
    ReadyToCreate(u"Mia Rose");
    FrameSendMsg(Child(CHAR_CREATE_CHILD_CREATE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Created(u"Mia Rose", {1, 2, 3, 4, 5});
    // The name is stored as soon as the created notice arrives, before the login server has
    // answered the play request.
    EXPECT_EQ(std::u16string(PrefGetString(2)), u"Mia Rose");
    EXPECT_NE(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(s_requests, std::vector<std::string>{"GcApiSelectCharacter Mia Rose"});
    EXPECT_EQ(Query(UI_MSG_CREATE_COMMIT_PENDING), 1u);
    // Other results of the login client are not the play answer.
    const FrameMsgClientMsg other{33, 0, 0, nullptr};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &other, nullptr);
    EXPECT_EQ(Query(UI_MSG_CREATE_COMMIT_PENDING), 1u);

    // A repeated notice or a late refusal leaves the running play alone.
    Created(u"Mia Rose", {9});
    ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_missionRecvDefs, 401, {29u})));
    // Still the one request from the first notice: while a play is pending, a second must not
    // start.
    EXPECT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_REFUSED), 0u);
    EXPECT_TRUE(Logged("still being played"));

    PlayAnswer(0);
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(Query(UI_MSG_CREATE_COMMIT_PENDING), 0u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, CHAR_CREATE_NOTIFY_PLAYING);
    // The notification carries a pointer to the record, not a copy, so it is read here while the
    // creation frame still exists.
    const auto *r = reinterpret_cast<const CharCreateResult *>(notices[0].param1);
    EXPECT_EQ(std::u16string(r->name), u"Mia Rose");
    EXPECT_EQ(r->key[0], 0xA0);
    EXPECT_EQ(r->key[15], 0xAF);
    EXPECT_EQ(r->mission, MISSION);
    ASSERT_EQ(r->summaryBytes, 5u);
    // These are the first notice's five bytes; the repeated notice with the single byte 9 must not
    // have replaced them.
    EXPECT_EQ(std::vector<uint8_t>(r->summary, r->summary + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(CharCreateTest, APlayThatFailsShowsItsErrorBoxOrEndsTheCreation) {
    struct Case {
        uint32_t error;
        // Error 1 ends the creation at once, while error 7 first shows a box and holds the ending
        // back until that is closed.
        bool box;
    } const cases[] = {{1, false}, {7, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        Open();
        ReadyToCreate(u"Mia Rose");
        FrameSendMsg(Child(CHAR_CREATE_CHILD_CREATE), CTLBTN_MSG_CLICK, nullptr, nullptr);
        Created(u"Mia Rose", {});
        // Drops whatever came before the answer, so the codes taken below result from the answer
        // and the closed box.
        notices.clear();
        PlayAnswer(c.error);
        const FrameId box = Child(CHAR_CREATE_CHILD_PLAY_ERROR);
        EXPECT_EQ(box != 0, c.box);
        if (box) {
            EXPECT_TRUE(TakeCodes().empty());
            FrameNotifyParent(box, UI_NOTIFY_DONE, 0, 0);
        }
        // Both ways lead to the same single notification, sent once.
        EXPECT_EQ(TakeCodes(), std::vector<int32_t>{CHAR_CREATE_NOTIFY_ENDED});
        FrameDestroy(frame);
        frame = 0;
    }
}

// The record keeps 64 summary bytes: a longer summary is refused, not cut.
TEST_F(CharCreateTest, ACreatedNoticeWithAnOversizedSummaryIsRefusedAndShownAsFailed) {
    Open();
    ReadyToCreate(u"Mia Rose");
    FrameSendMsg(Child(CHAR_CREATE_CHILD_CREATE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // One byte more than CHAR_CREATE_SUMMARY_MAX, the smallest size that has to be refused.
    std::vector<uint8_t> summary(65, 7);
    // Broadcast directly instead of through the wire, so the frame's own size check is what meets
    // the long summary. The notice points into the local vector, which must outlive the
    // broadcasts.
    MissionCliCharacterCreated created{{1, 2, 3, 4}, u"Mia Rose", MISSION, uint32_t(summary.size()), summary.data()};
    FrameBroadcastMsg(UI_MSG_CHARACTER_CREATED, &created, nullptr);
    EXPECT_TRUE(Logged("summary of 65 bytes"));
    // The refusal comes before the play request, so nothing is left pending and no wait box stays
    // behind.
    EXPECT_TRUE(s_requests.empty());
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(Query(UI_MSG_CREATE_COMMIT_PENDING), 0u);
    const FrameId box = Child(CHAR_CREATE_CHILD_PLAY_ERROR);
    ASSERT_NE(box, 0u);
    FrameNotifyParent(box, UI_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{CHAR_CREATE_NOTIFY_ENDED});
    // At the limit it is kept whole.
    FrameDestroy(frame);
    Open();
    ReadyToCreate(u"Mia Rose");
    FrameSendMsg(Child(CHAR_CREATE_CHILD_CREATE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // Lowers the count alone; the buffer still holds 65 bytes, of which 64 now belong to the
    // summary.
    created.summaryBytes = 64;
    FrameBroadcastMsg(UI_MSG_CHARACTER_CREATED, &created, nullptr);
    // A pending commit shows that the notice was accepted and the play has begun.
    EXPECT_EQ(Query(UI_MSG_CREATE_COMMIT_PENDING), 1u);
}

TEST_F(CharCreateTest, TheCreateButtonAndTheCameraHelpAreTheFramesOwn) {
    Open();
    ReadyToCreate(u"Mia Rose");
    // The mask holds two style bits, 0x20000 and 0x4000; comparing with the full mask requires
    // both to be set.
    EXPECT_EQ(FrameTestStyles(Child(CHAR_CREATE_CHILD_CREATE), 0x24000), 0x24000u);
    EXPECT_EQ(FrameTestStyles(Child(CHAR_CREATE_CHILD_TITLE), 0x24000), 0x24000u);
    const FrameId help = FrameGetChild(Child(CHAR_CREATE_CHILD_CAMERA_HELP), 0);
    ASSERT_NE(help, 0u);
    EXPECT_EQ(CtlTestReadText(help, [](FrameId f, TArray<char16_t> *out) {
                  FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
              }),
              std::u16string(TextEncodeId(438)));
}

}  // namespace
