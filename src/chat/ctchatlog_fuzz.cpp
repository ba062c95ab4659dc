// Fuzz target over the chat's handling of the log-in client's events
// (whispers, notices, replies, counts) whose names and texts come from other
// players and servers. Input: events of {code selector u8, size u16, record
// bytes}. Nothing may end the process.
#include <algorithm>
#include <cstring>
#include <utility>
#include <string>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "chat/ctapi.h"
#include "chat/ctfilter.h"
#include "fuzz/fuzzseed.h"

namespace {

const char16_t s_codes[] = {CHAT_EVENT_WHISPER, CHAT_EVENT_NOTICE, CHAT_EVENT_SYSTEM,  CHAT_EVENT_CHARACTER,
                            CHAT_EVENT_REPLY,   CHAT_EVENT_COUNT,  CHAT_EVENT_FRIENDS, CHAT_EVENT_GUILD};

void Event(FuzzInput *in, uint8_t selector, const void *record, size_t bytes) {
    in->push_back(selector);
    in->push_back(uint8_t(bytes));
    in->push_back(uint8_t(bytes >> 8));
    const auto *p = static_cast<const uint8_t *>(record);
    in->insert(in->end(), p, p + bytes);
}

template <size_t N>
void Copy(char16_t (&field)[N], const char16_t *text) {
    std::char_traits<char16_t>::copy(field, text, std::char_traits<char16_t>::length(text));
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // A whisper, a notice, a reply and counts; then the same with the words
    // 1..9 that a literal parameter cannot carry.
    const std::pair<const char16_t *, const char16_t *> texts[] = {{u"Ann", u"hello"},
                                                                   {u"A\x01nn", u"h\x02i\tyo\x09"}};
    for (const auto &[sender, text] : texts) {
        FuzzInput in;
        ChatWhisperEvent whisper{};
        Copy(whisper.sender, sender);
        Copy(whisper.text, text);
        Event(&in, 0, &whisper, 46 + 2 * (std::char_traits<char16_t>::length(text) + 1));
        ChatNoticeEvent notice{};
        notice.code = 118;
        Copy(notice.name, whisper.sender);
        Copy(notice.text, text);
        Event(&in, 1, &notice, sizeof(notice));
        ChatReplyEvent reply{};
        Copy(reply.text, text);
        Event(&in, 4, &reply, sizeof(reply));
        ChatCodeEvent count{30};
        Event(&in, 5, &count, sizeof(count));
        Event(&in, 6, nullptr, 0);
        seeds->push_back(in);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    ChatFilterReset();
    ChatSetPrefFlagProc([](uint32_t) { return 0u; });
    ChatStartup();
    ChatEditActivate();
    ChatLogSetReady();
    std::vector<uint8_t> record;
    for (size_t at = 0; at + 3 <= size;) {
        char16_t code = s_codes[data[at] % (sizeof(s_codes) / sizeof(s_codes[0]))];
        size_t bytes = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        record.assign(data + at + 3, data + at + 3 + bytes);
        ChatLogHandleEvent(code, record.empty() ? nullptr : record.data(), uint32_t(bytes));
        at += 3 + bytes;
    }
    ChatShutdown();
    ChatSetPrefFlagProc(nullptr);
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
