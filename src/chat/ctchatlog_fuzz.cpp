// Fuzz target over the chat's handling of the log-in client's events: any
// sequence of whisper, notice, system, character, reply, count, friend and
// guild events, of any size and content. Nothing may end the process.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/os/osdialog.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "chat/ctapi.h"
#include "chat/ctfilter.h"
#include "friend/friendapi.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gcint.h"
#include "pref/prapi.h"

namespace {

const char16_t s_codes[] = {CHAT_EVENT_WHISPER, CHAT_EVENT_NOTICE, CHAT_EVENT_SYSTEM, CHAT_EVENT_CHARACTER,
                            CHAT_EVENT_REPLY,   CHAT_EVENT_COUNT,  CHAT_EVENT_FRIENDS, CHAT_EVENT_GUILD};
constexpr uint32_t CODES = sizeof(s_codes) / sizeof(s_codes[0]);

// The size of each code's record, chosen by a set top bit of the event's first byte.
uint32_t RecordBytes(char16_t code) {
    switch (code) {
    case CHAT_EVENT_WHISPER: return sizeof(ChatWhisperEvent);
    case CHAT_EVENT_NOTICE: return sizeof(ChatNoticeEvent);
    case CHAT_EVENT_CHARACTER: return sizeof(ChatCharacterEvent);
    case CHAT_EVENT_REPLY: return sizeof(ChatReplyEvent);
    case CHAT_EVENT_SYSTEM:
    case CHAT_EVENT_COUNT: return sizeof(ChatCodeEvent);
    default: return 0;
    }
}

// An event: {code index | 0x80 for the record's own size, else a u16 size},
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
    ChatWhisperEvent w{};
    Copy(w.sender, u"Ann");
    Copy(w.text, u"hello there");
    Put(&in, 0, &w, sizeof(w));
    for (uint32_t code : {118u, 2u, 231u, 999u}) {
        ChatNoticeEvent n{};
        n.code = code;
        Copy(n.name, u"Ann");
        Copy(n.text, u"hi");
        Put(&in, 1, &n, sizeof(n));
    }
    seeds->push_back(in);
    in.clear();
    for (uint32_t code : {0u, 4u}) {
        ChatCodeEvent c{code};
        Put(&in, 2, &c, sizeof(c));
    }
    ChatCharacterEvent ch = {{1, 2, 3}};
    Put(&in, 3, &ch, sizeof(ch));
    for (uint32_t code : {0u, 23u, 999u}) {
        ChatReplyEvent r{};
        r.code = code;
        Copy(r.text, u"t");
        Put(&in, 4, &r, sizeof(r));
    }
    for (uint32_t code : {29u, 30u}) {
        ChatCodeEvent c{code};
        Put(&in, 5, &c, sizeof(c));
    }
    Put(&in, 6, nullptr, 0);
    Put(&in, 7, nullptr, 0);
    seeds->push_back(in);
    // Names and texts with the characters 1..9 that a literal parameter
    // cannot carry.
    in.clear();
    ChatWhisperEvent cw{};
    Copy(cw.sender, u"A\x01nn");
    Copy(cw.text, u"h\x02i\tyo\x09");
    Put(&in, 0, &cw, sizeof(cw));
    ChatNoticeEvent cn{};
    cn.code = 118;
    Copy(cn.name, u"A\x03nn");
    Copy(cn.text, u"\x05x");
    Put(&in, 1, &cn, sizeof(cn));
    ChatReplyEvent cr{};
    Copy(cr.text, u"\x08t");
    Put(&in, 4, &cr, sizeof(cr));
    seeds->push_back(in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Chat dumps and logs go to a folder of this process.
    static const std::string s_dir = [] {
        char pattern[] = "/tmp/kschatfuzzXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        char16_t path[600];
        OsPathFromNative(path, pattern, 600);
        OsSetUserDataFolder(path);
        PrefInitialize();  // the whisper filter reads its level
        return std::string(pattern);
    }();
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    ChatFilterReset();
    ChatStartup();
    // One of the account's characters, for character events to name.
    if (GcCharacter *own = GcAcctFindCharacter(u"Brannoch", true))
        own->id[0] = 1;
    size_t at = 0;
    std::vector<uint8_t> record;
    while (at < size) {
        uint8_t head = data[at++];
        char16_t code = s_codes[(head & 0x7F) % CODES];
        uint32_t bytes = RecordBytes(code);
        if (!(head & 0x80)) {
            uint16_t n = 0;
            for (int i = 0; i < 2 && at < size; ++i)
                n = uint16_t(n | data[at++] << (8 * i));
            bytes = n % 4200;
        }
        record.assign(bytes, 0);
        size_t take = std::min<size_t>(bytes, size - at);
        if (take)
            memcpy(record.data(), data + at, take);
        at += take;
        ChatLogHandleEvent(code, bytes ? record.data() : nullptr, bytes);
        TimeAdvanceContext(1000);
    }
    ChatShutdown();
    FriendClear();
    GcAcctClearCharacters();
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
