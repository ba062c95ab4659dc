/*
 * Tests the friend table through its public calls, with recorders in place of the server and the
 * user interface. The fixture gives each test a prop context, an empty table, a log queue and a
 * frame that collects notices. A test calls the Friend functions as the client would and feeds
 * server records to FriendHandleEvent. It then checks what was sent in s_requests, what the
 * interface heard through the frame, and what was refused through TakeLog.
 */
#include "friend/friendapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "comm/commcli.h"
#include "comm/testsupport/socialtest.h"
#include "net/cli/gctrans.h"

namespace {

std::vector<std::string> s_requests;

// Cuts each UTF-16 unit to one char, which is enough for ASCII names; null gives an empty string.
std::string Narrow(const char16_t *text) {
    std::string s;
    for (; text && *text; ++text)
        s += char(*text);
    return s;
}

// Each callback adds one line of text, so a test compares calls, arguments and their order at
// once. A guid is written as its first byte: ids that differ further on would look alike.
const FriendRequests s_recorder = {
    [](const char16_t *characterName, const char16_t *friendName, uint32_t category) {
        s_requests.push_back("name " + Narrow(characterName) + " " + Narrow(friendName) + " " +
                             std::to_string(category));
    },
    [](const uint8_t guid[16], const char16_t *friendName, uint32_t category) {
        s_requests.push_back("guid " + std::to_string(guid[0]) + " " + Narrow(friendName) + " " +
                             std::to_string(category));
    },
    [](const uint8_t guid[16], const char16_t *name) {
        s_requests.push_back("rename " + std::to_string(guid[0]) + " " + Narrow(name));
    },
    [](uint32_t status) { s_requests.push_back("status " + std::to_string(status)); },
};

// The destination must have room for the text and its terminator, (length + 1) * 2 bytes: "Dee"
// takes 8.
void Copy(char16_t *out, const char16_t *in) {
    std::u16string s(in);
    memcpy(out, s.c_str(), (s.size() + 1) * 2);
}

class FriendTest : public testing::Test {
protected:
    void SetUp() override {
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(uint64_t(1) << 40, 0);
        FriendClear();
        FriendSetRequests(&s_recorder);
        // The list is a global that outlives the fixture, so lines from an earlier test would
        // otherwise show up here.
        s_requests.clear();
        m_log = LogQueueCreate(0);
        frame = std::make_unique<SocialTestFrame>(std::initializer_list<std::pair<uint32_t, uint32_t>>{
            {UI_MSG_FRIEND_ADD, 0},
            {UI_MSG_FRIEND_ERROR, 0},
            {UI_MSG_FRIEND_REMOVE, 1},
            {UI_MSG_FRIEND_RENAME, 0},
            {UI_MSG_FRIEND_UPDATE, 0},
            {UI_MSG_CHAT_POST, 1},
        });
    }
    void TearDown() override {
        frame.reset();
        FriendClear();
        FriendSetRequests(nullptr);
        LogQueueDestroy(m_log);
        // The earlier context is made current again first, so the current context is never a
        // destroyed one.
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    // An error of 0 means success. The category travels in value, and guid fills the first byte of
    // a zeroed id, so guid 0 gives the all-zero id.
    static void Result(uint32_t error, uint32_t category, uint8_t guid, const char16_t *character,
                       const char16_t *name) {
        GcFriendResult r{};
        r.error = error;
        r.value = category;
        r.friendId[0] = guid;
        Copy(r.characterName, character);
        Copy(r.friendName, name);
        FriendHandleEvent(FRIEND_EVENT_RESULT, &r, sizeof(r));
    }
    std::vector<uint32_t> Heard() {
        std::vector<uint32_t> ids;
        for (const SocialNotice &n : frame->Take())
            ids.push_back(n.id);
        return ids;
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> lines;
        int severity;
        while (const char16_t *line = LogQueueRead(m_log, &severity))
            lines.push_back(Narrow(line));
        return lines;
    }

    std::unique_ptr<SocialTestFrame> frame;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    HLogQueue m_log = nullptr;
};

// Categories 3 and 4 are kept on the client: adding or removing there changes the table at once
// and sends nothing.
TEST_F(FriendTest, LocalEntriesStayOnTheClientAndReuseIds) {
    const FriendEntry *ana = FriendAdd(u"Ana Char", u"Ana", 3);
    ASSERT_NE(ana, nullptr);
    uint32_t anaId = ana->friendId;
    EXPECT_EQ(FriendAdd(u"Other", u"Ana", 4), ana);  // existing name: no new entry
    const FriendEntry *bo = FriendAdd(u"Bo", u"Bo", 4);
    EXPECT_EQ(FriendGetCategoryCount(3), 1u);
    EXPECT_EQ(FriendGetCategoryCount(4), 1u);
    EXPECT_EQ(FriendGetCategoryCount(5), 0u);
    EXPECT_EQ(FriendFindByCharacterName(u"Ana Char"), ana);
    FriendRemove(anaId);
    EXPECT_EQ(FriendGet(anaId), nullptr);
    // A freed id goes to the next new entry, so an id kept after FriendRemove may name someone
    // else.
    EXPECT_EQ(FriendAdd(u"Cy", u"Cy", 3)->friendId, anaId);
    FriendSetCategory(bo->friendId, 9);  // a local entry goes to the server and leaves the table
    EXPECT_EQ(FriendFindByName(u"Bo"), nullptr);
    // The single request is Bo's move, and the 9 asked for went out as 3.
    EXPECT_TRUE(s_requests == (std::vector<std::string>{"name Bo Bo 3"}));
    EXPECT_EQ(Heard(), (std::vector<uint32_t>{UI_MSG_FRIEND_ADD, UI_MSG_FRIEND_ADD, UI_MSG_FRIEND_REMOVE,
                                              UI_MSG_FRIEND_ADD, UI_MSG_FRIEND_REMOVE}));
    uint32_t cursor = 0, live = 0;
    while (FriendGetNext(&cursor))
        ++live;
    EXPECT_EQ(live, 1u);
}

// For the other categories the table follows the server's answer, not the client's call: both adds
// return null and just send a request.
TEST_F(FriendTest, ServerEventsKeepTheListsAndUnknownCategoriesAreRefused) {
    EXPECT_EQ(FriendAdd(u"Dee Char", u"Dee", 1), nullptr);
    EXPECT_EQ(FriendAdd(u"Eve Char", u"Eve", 7), nullptr);
    Result(0, 0, 0, u"Nobody", u"Nobody");  // category 0, unknown: nothing
    Result(0, 9, 0, u"Odd", u"Odd");        // category outside the lists: refused
    EXPECT_EQ(FriendFindByName(u"Odd"), nullptr);
    Result(0, 1, 5, u"Dee Char", u"Dee");
    // The pointer is used until the removal below, so the test also relies on updates and renames
    // leaving the entry where it is.
    const FriendEntry *dee = FriendFindByName(u"Dee");
    ASSERT_NE(dee, nullptr);
    EXPECT_EQ(dee->status, FRIEND_STATUS_UNKNOWN);
    EXPECT_FALSE(FriendIsIgnored(u"Dee Char"));
    Result(0, 2, 5, u"Dee Char", u"Dee");
    EXPECT_TRUE(FriendIsIgnored(u"Dee Char"));
    Result(0, 9, 5, u"Dee Char", u"Dee");  // known entry: category kept
    EXPECT_EQ(dee->category, FRIEND_CATEGORY_IGNORE);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORE), 1u);

    // Status 9 leaves the entry at unknown, yet the new character name in the same record is
    // taken, and lookups by the old one find nothing.
    FriendStatusEvent status{};
    status.guid[0] = 5;
    Copy(status.friendName, u"Dee");
    Copy(status.characterName, u"Dee Two");
    status.status = 9;
    FriendHandleEvent(FRIEND_EVENT_STATUS, &status, sizeof(status));
    EXPECT_EQ(dee->status, FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(FriendFindByCharacterName(u"Dee Two"), dee);
    EXPECT_EQ(FriendFindByCharacterName(u"Dee Char"), nullptr);
    FriendDetailEvent detail{};
    Copy(detail.friendName, u"Dee");
    detail.detail = 12;
    FriendHandleEvent(FRIEND_EVENT_DETAIL, &detail, sizeof(detail));
    EXPECT_EQ(dee->detail, 12u);
    GcFriendRenameResult rename{};
    rename.friendId[0] = 5;
    Copy(rename.name, u"Dora");
    FriendHandleEvent(FRIEND_EVENT_RENAME, &rename, sizeof(rename));
    EXPECT_EQ(FriendFindByName(u"Dora"), dee);
    EXPECT_EQ(FriendFindByName(u"Dee"), nullptr);

    // These three calls send requests and leave the entry as it was: after asking for Dot, the
    // next two requests still say Dora. Removal goes out as category 0.
    FriendRename(dee->friendId, u"Dot");
    FriendSetCategory(dee->friendId, 1);
    FriendRemove(dee->friendId);
    EXPECT_EQ(s_requests, (std::vector<std::string>{"name Dee Char Dee 1", "name Eve Char Eve 3", "rename 5 Dot",
                                                    "guid 5 Dora 1", "guid 5 Dora 0"}));
    // Category 0 for a known entry is the server's removal; for the unknown Nobody above it did
    // nothing.
    Result(0, 0, 5, u"Dee Two", u"Dora");
    EXPECT_EQ(FriendFindByName(u"Dora"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORE), 0u);
    EXPECT_EQ(Heard(), (std::vector<uint32_t>{UI_MSG_FRIEND_ADD, UI_MSG_FRIEND_UPDATE, UI_MSG_FRIEND_UPDATE,
                                              UI_MSG_FRIEND_UPDATE, UI_MSG_FRIEND_UPDATE, UI_MSG_FRIEND_UPDATE,
                                              UI_MSG_FRIEND_RENAME, UI_MSG_FRIEND_REMOVE}));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Friend event 38 dropped: category 9"}));
}

// An error result makes no entry, even with a valid category; it posts a chat line and then the
// error notice.
TEST_F(FriendTest, ErrorsReachChatAndShortRecordsAreDropped) {
    Result(23, 1, 0, u"X", u"Xan");
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_CHAT_POST, {FRIEND_CHAT_CHANNEL}},
                                                        {UI_MSG_FRIEND_ERROR, {}}}));
    EXPECT_EQ(FriendFindByName(u"Xan"), nullptr);
    // Eight bytes are too few for either record, so both events are logged and dropped by size.
    // Event 41 is ignored without a log line.
    uint8_t shortRecord[8] = {};
    FriendHandleEvent(FRIEND_EVENT_RESULT, shortRecord, sizeof(shortRecord));
    FriendHandleEvent(FRIEND_EVENT_STATUS, shortRecord, sizeof(shortRecord));
    FriendHandleEvent(41, shortRecord, sizeof(shortRecord));  // not a friend event
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Friend event 38 dropped: 8 bytes",
                                                   "Friend event 44 dropped: 8 bytes"}));
}

// Names become literal text parameters (the refusal's chat line, the lists):
// the words the coded-text format reserves are dropped, a tab becomes a space.
TEST_F(FriendTest, ReservedCharactersAreDroppedFromServerNames) {
    // The literals are split because a hex escape takes every hex digit after it: "\x01an" would
    // read as \x1A followed by n.
    Result(23, 1, 0, u"X", u"X\x01" u"an\x09");  // refused: the name goes into a chat line
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_CHAT_POST, {FRIEND_CHAT_CHANNEL}},
                                                        {UI_MSG_FRIEND_ERROR, {}}}));
    Result(0, 1, 5, u"Dee\x02 Char", u"D\x03" u"ee");
    const FriendEntry *dee = FriendFindByName(u"Dee");
    ASSERT_NE(dee, nullptr);
    EXPECT_EQ(FriendFindByCharacterName(u"Dee Char"), dee);
    FriendStatusEvent status{};
    status.guid[0] = 5;
    Copy(status.friendName, u"De\x04" u"e");
    Copy(status.characterName, u"Dee\x09Two");
    status.status = 1;
    FriendHandleEvent(FRIEND_EVENT_STATUS, &status, sizeof(status));
    EXPECT_EQ(FriendFindByCharacterName(u"Dee Two"), dee);
    GcFriendRenameResult rename{};
    rename.friendId[0] = 5;
    Copy(rename.name, u"\x05" u"Dora");
    FriendHandleEvent(FRIEND_EVENT_RENAME, &rename, sizeof(rename));
    EXPECT_EQ(FriendFindByName(u"Dora"), dee);
    // The tab counts as reserved although it becomes a space, so the refused name, with \x01 and
    // \x09, reports 2. The five lines after it are two names in the result, two in the status and
    // one in the rename.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "Friend event: 2 reserved characters dropped from a name",
                             "Friend event: 1 reserved characters dropped from a name",
                             "Friend event: 1 reserved characters dropped from a name",
                             "Friend event: 1 reserved characters dropped from a name",
                             "Friend event: 1 reserved characters dropped from a name",
                             "Friend event: 1 reserved characters dropped from a name",
                         }));
}

TEST_F(FriendTest, OwnStatusAndStop) {
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
    FriendSetPlayerStatus(2);
    EXPECT_EQ(FriendGetPlayerStatus(), 2u);
    FriendAdd(u"L", u"L", 3);
    // FriendStart empties the table, so even a client-side entry such as L does not survive it.
    FriendStart();
    EXPECT_EQ(FriendFindByName(u"L"), nullptr);
    FriendStop();
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(s_requests, (std::vector<std::string>{"status 2", "status 0"}));
}

}  // namespace
