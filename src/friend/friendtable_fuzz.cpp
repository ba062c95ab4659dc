// Fuzz target over the friend list's handling of the log-in client's
// events: any sequence of results, renames, details and status changes, of
// any size and content, against a table that already holds local and server
// entries. Nothing may end the process.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "comm/commcli.h"
#include "comm/testsupport/socialtest.h"
#include "friend/friendapi.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gctrans.h"

namespace {

const uint32_t s_kinds[] = {FRIEND_EVENT_RESULT, FRIEND_EVENT_RENAME, FRIEND_EVENT_DETAIL, FRIEND_EVENT_STATUS};
constexpr uint32_t KINDS = sizeof(s_kinds) / sizeof(s_kinds[0]);

uint32_t RecordBytes(uint32_t kind) {
    switch (kind) {
    case FRIEND_EVENT_RESULT: return sizeof(GcFriendResult);
    case FRIEND_EVENT_RENAME: return sizeof(GcFriendRenameResult);
    case FRIEND_EVENT_DETAIL: return sizeof(FriendDetailEvent);
    default: return sizeof(FriendStatusEvent);
    }
}

// Requests to the log-in server go nowhere: only the events are under test.
const FriendRequests s_quiet = {
    [](const char16_t *, const char16_t *, uint32_t) {},
    [](const uint8_t *, const char16_t *, uint32_t) {},
    [](const uint8_t *, const char16_t *) {},
    [](uint32_t) {},
};

// An event: {kind index | 0x80 for the record's own size, else a u16 size},
// then its bytes (zeros past the input's end).
void Put(FuzzInput *in, uint32_t index, const void *record, size_t bytes) {
    in->push_back(uint8_t(index | 0x80));
    const uint8_t *p = static_cast<const uint8_t *>(record);
    in->insert(in->end(), p, p + bytes);
}

template <size_t N>
void Copy(char16_t (&dest)[N], const char16_t *text) {
    std::char_traits<char16_t>::copy(dest, text, std::char_traits<char16_t>::length(text));
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    FuzzInput in;
    // A friend the server adds, one it refuses, one moved to the ignore list.
    for (uint32_t category : {3u, 4u, 0u, 9u}) {
        GcFriendResult r{};
        r.value = category;
        r.friendId[0] = uint8_t(category + 1);
        Copy(r.characterName, u"Ana Char");
        Copy(r.friendName, category == 4 ? u"Bo" : u"Ana");
        Put(&in, 0, &r, sizeof(r));
    }
    GcFriendResult refused{};
    refused.error = 23;
    Copy(refused.friendName, u"Cy");
    Put(&in, 0, &refused, sizeof(refused));
    GcFriendRenameResult rename{};
    rename.friendId[0] = 4;
    Copy(rename.name, u"Anabel");
    Put(&in, 1, &rename, sizeof(rename));
    FriendDetailEvent detail{};
    Copy(detail.friendName, u"Bo");
    detail.detail = 7;
    Put(&in, 2, &detail, sizeof(detail));
    FriendStatusEvent status{};
    status.guid[0] = 5;
    Copy(status.friendName, u"Bo");
    Copy(status.characterName, u"Bo Char");
    status.status = 2;
    Put(&in, 3, &status, sizeof(status));
    seeds->push_back(in);
    // Names with the characters 1..9 that a literal text parameter cannot carry.
    in.clear();
    GcFriendResult coded{};
    coded.error = 23;
    Copy(coded.friendName, u"C\x01y\x09");
    Put(&in, 0, &coded, sizeof(coded));
    coded.error = 0;
    coded.value = 3;
    Copy(coded.characterName, u"\x02x");
    Put(&in, 0, &coded, sizeof(coded));
    seeds->push_back(in);
}

// Every input reads and changes the whole table: the test run tries fewer
// mutations, campaigns explore.
unsigned long FuzzSmokeRuns() {
    return 500;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    FriendClear();
    FriendSetRequests(&s_quiet);
    {
        // A frame hears every notification, as the friends window does.
        SocialTestFrame frame({{UI_MSG_FRIEND_ADD, 0},
                               {UI_MSG_FRIEND_ERROR, 0},
                               {UI_MSG_FRIEND_REMOVE, 1},
                               {UI_MSG_FRIEND_RENAME, 0},
                               {UI_MSG_FRIEND_UPDATE, 0},
                               {UI_MSG_CHAT_POST, 1}});
        FriendAdd(u"Local Char", u"Local", 3);
        FriendAdd(u"Shunned", u"Shunned", 4);
        size_t at = 0;
        std::vector<uint8_t> record;
        while (at < size) {
            uint8_t head = data[at++];
            uint32_t kind = s_kinds[(head & 0x7F) % KINDS];
            uint32_t bytes = RecordBytes(kind);
            if (!(head & 0x80)) {
                uint16_t n = 0;
                for (int i = 0; i < 2 && at < size; ++i)
                    n = uint16_t(n | data[at++] << (8 * i));
                bytes = n % 256;
            }
            record.assign(bytes, 0);
            size_t take = std::min<size_t>(bytes, size - at);
            if (take)
                memcpy(record.data(), data + at, take);
            at += take;
            FriendHandleEvent(kind, bytes ? record.data() : nullptr, bytes);
        }
        frame.Take();
        FriendClear();
    }
    FriendSetRequests(nullptr);
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
