#include "engine/frame/frkey.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Frames log "<name>:<what><code>" for key downs ("d"), ups ("u"), chars
// ("c") and focus changes ("f").
class FrameKeyTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            const std::string n = names.count(hdr->frameId) ? names[hdr->frameId] : "?";
            const auto *k = static_cast<const FrameMsgKey *>(msg);
            if (hdr->msgId == FRAME_MSG_KEY_DOWN)
                log.push_back(n + ":d" + std::to_string(k->code));
            else if (hdr->msgId == FRAME_MSG_KEY_UP)
                log.push_back(n + ":u" + std::to_string(k->code));
            else if (hdr->msgId == FRAME_MSG_CHAR)
                log.push_back(n + ":c" + std::to_string(k->code));
            else if (hdr->msgId == FRAME_MSG_FOCUS)
                log.push_back(n + ":f" + std::to_string(FrameMsgValue(msg)));
            else if (hdr->msgId >= FRAME_MSG_IME_CAND_UPDATE && hdr->msgId <= FRAME_MSG_IME_COMPOSITION)
                log.push_back(n + ":i" + std::to_string(hdr->msgId) + ImePayload(hdr->msgId, msg));
            return FRAME_TEST_PASS;
        };
    }
    FrameId Make(const char *name, FrameId parent = 0, uint32_t styles = 0) {
        const FrameId f = FrameCreate(parent, styles, 0, g_frameTestProcs[0], 0, nullptr);
        FrameSetRect(f, {0, 0}, {10, 10});
        names[f] = name;
        return f;
    }
    static void Send(uint32_t eventId, uint32_t a, uint32_t repeat = 0, uint32_t modifiers = 0) {
        const uint32_t words[3] = {a, repeat, modifiers};
        uint32_t stop = 0;
        EventInfo info{EVENT_FLAG_LIVE, eventId, sizeof(words), &stop, nullptr};
        FrameKeyHandler(eventId)(&info, words);
    }
    static void Press(uint32_t key, uint32_t modifiers = 0) {
        Send(EVENT_KEY_DOWN, key, 0, modifiers);
        Send(EVENT_KEY_UP, key, 0, modifiers);
    }
    // The payload of an input-method message as " word,word,...", with its
    // text and attribute pointers as offsets into the event sent last.
    std::string ImePayload(uint32_t msgId, const void *msg) const {
        auto words = [](const uint32_t *w, int n) {
            std::string s;
            for (int i = 0; i < n; ++i)
                s += (i ? "," : " ") + std::to_string(w[i]);
            return s;
        };
        auto at = [this](const void *p) {
            return p ? " @" + std::to_string(static_cast<const uint8_t *>(p) - lastEvent) : std::string(" null");
        };
        switch (msgId) {
        case FRAME_MSG_IME_CAND_UPDATE:
        case FRAME_MSG_IME_CAND_OPEN: {
            const auto *m = static_cast<const FrameMsgImeCand *>(msg);
            return words(m->words, 8) + at(m->data);
        }
        case FRAME_MSG_IME_STATE: {
            const auto *m = static_cast<const FrameMsgImeState *>(msg);
            return " " + std::to_string(m->value) + "," + std::to_string(m->state);
        }
        case FRAME_MSG_IME_READING: {
            const auto *m = static_cast<const FrameMsgImeReading *>(msg);
            return words(m->words, 4) + at(m->text);
        }
        case FRAME_MSG_IME_CURSOR:
            return words(static_cast<const FrameMsgImeCursor *>(msg)->words, 3);
        case FRAME_MSG_IME_COMPOSITION: {
            const auto *m = static_cast<const FrameMsgImeComposition *>(msg);
            return words(m->words, 5) + at(m->text) + " " + std::to_string(m->length) + at(m->attributes) + " " +
                   std::to_string(m->word6);
        }
        default:
            return msg ? " ?" : "";
        }
    }
    // An input-method event of words w0, w1, ... (its data follows them).
    void SendIme(uint32_t eventId, std::vector<uint32_t> words) {
        words.resize(std::max<size_t>(words.size(), 16), 0);
        lastEvent = reinterpret_cast<const uint8_t *>(words.data());
        uint32_t stop = 0;
        EventInfo info{EVENT_FLAG_LIVE, eventId, uint32_t(words.size() * 4), &stop, nullptr};
        FrameKeyHandler(eventId)(&info, words.data());
        lastEvent = nullptr;
    }
    const uint8_t *lastEvent = nullptr;
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    using L = std::vector<std::string>;
    std::map<FrameId, std::string> names;
    std::vector<std::string> log;
};

TEST_F(FrameKeyTest, RegistrationsAgainstTheFocusFrame) {
    const FrameId edit = Make("Edit");
    const FrameId hot = Make("Hot");
    FrameSetFocus(edit);
    Take();
    struct Case {
        const char *name;
        uint32_t key, flags, modifiers;
        L expected;
    } cases[] = {
        {"focus keeps a plain key", 40 + 25, 0, 0, {"Edit:d65", "Edit:u65"}},
        {"0x1 beats the focus", 66, FRAME_KEY_BEATS_FOCUS, 0, {"Hot:d66", "Hot:u66"}},
        {"a function key registration beats it anyway", 35, 0, 0, {"Hot:d35", "Hot:u35"}},
        {"a required Ctrl that is not held", 67, FRAME_KEY_BEATS_FOCUS | FRAME_KEY_CTRL, 0, {"Edit:d67", "Edit:u67"}},
        {"a required Ctrl held", 68, FRAME_KEY_BEATS_FOCUS | FRAME_KEY_CTRL, 2, {"Hot:d68", "Hot:u68"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameRegisterKey(hot, c.key, c.flags);
        Press(c.key, c.modifiers);
        EXPECT_EQ(Take(), c.expected);
    }
    // Any-modifier and Shift registrations of one key.
    const FrameId any = Make("Any");
    const FrameId shift = Make("Shift");
    FrameRegisterKey(any, 70, FRAME_KEY_ANY_MODIFIERS | FRAME_KEY_BEATS_FOCUS);
    FrameRegisterKey(shift, 70, FRAME_KEY_SHIFT | FRAME_KEY_BEATS_FOCUS);
    Press(70, 4);
    Press(70, 0);
    EXPECT_EQ(Take(), (L{"Shift:d70", "Shift:u70", "Any:d70", "Any:u70"}));
    FrameUnregisterKeys(hot);
    Press(66);
    EXPECT_EQ(Take(), (L{"Edit:d66", "Edit:u66"}));
}

TEST_F(FrameKeyTest, RemappedCodesReachRegistrationsOnly) {
    const FrameId edit = Make("Edit");
    const FrameId bound = Make("Bound");
    FrameSetFocus(edit);
    Take();
    uint32_t table[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    table[50] = 60;
    table[10] = 60;
    table[20] = 60;
    {
        FrameTestRecorder remap({FRAME_MSG_KEY_REMAP});
        FrameKeySetRemapTable(FRAME_KEYS, table);
        EXPECT_EQ(remap.Ids(), std::vector<uint32_t>{FRAME_MSG_KEY_REMAP});
    }
    Press(50);
    EXPECT_EQ(Take(), (L{"Edit:d50", "Edit:u50"}));
    FrameRegisterKey(bound, 60, FRAME_KEY_BEATS_FOCUS);
    Press(50);
    EXPECT_EQ(Take(), (L{"Bound:d60", "Bound:u60"}));
    uint32_t index = 0, osKey = 0;
    std::vector<uint32_t> found;
    while (FrameKeyFindOsKey(60, &index, &osKey))
        found.push_back(osKey);
    EXPECT_EQ(found, (std::vector<uint32_t>{10, 20, 50, 60}));
    EXPECT_DEATH(FrameKeyGetRemapTable(3, table), "count == arrsize\\(s_remapTable\\)");
}

TEST_F(FrameKeyTest, PressesAreCapturedAndCharactersFollowThem) {
    const FrameId a = Make("A");
    const FrameId b = Make("B");
    FrameSetFocus(a);
    Send(EVENT_KEY_DOWN, 65);
    Send(EVENT_KEY_DOWN, 65);  // a second press without release is ignored
    Send(EVENT_CHAR, 'a');
    FrameSetFocus(b);
    Send(EVENT_CHAR, 'b');  // b has not had a key down: nothing
    Send(EVENT_KEY_UP, 65);
    Send(EVENT_KEY_DOWN, 66);
    Send(EVENT_CHAR, 'b');
    Send(EVENT_KEY_DOWN, 66, 1);  // auto-repeat reaches the focus frame
    Send(EVENT_KEY_UP, 66);
    EXPECT_EQ(Take(), (L{"A:f1", "A:d65", "A:c97", "A:f0", "B:f1", "A:u65", "B:d66", "B:c98", "B:d66", "B:u66"}));
    // Auto-repeat of a registration without 0x10 that is not the focus is dropped.
    const FrameId hot = Make("Hot");
    FrameRegisterKey(hot, 67, FRAME_KEY_BEATS_FOCUS);
    Send(EVENT_KEY_DOWN, 67);
    Send(EVENT_KEY_DOWN, 67, 1);
    Send(EVENT_KEY_UP, 67);
    EXPECT_EQ(Take(), (L{"Hot:d67", "Hot:u67"}));
    // A character registration takes characters from the focus frame.
    FrameRegisterCharInput(hot, FRAME_KEY_BEATS_FOCUS);
    Send(EVENT_CHAR, 'x');
    EXPECT_EQ(Take(), (L{"Hot:c120"}));
}

TEST_F(FrameKeyTest, ModalFramesTakeTheFocusAndGiveItBack) {
    const FrameId edit = Make("Edit");
    const FrameId outside = Make("Outside");
    FrameRegisterKey(outside, 80, FRAME_KEY_BEATS_FOCUS);
    FrameSetFocus(edit);
    Take();
    const FrameId dialog = Make("Dialog", 0, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameGetFocus(), 0u);
    Press(80);  // hot keys outside the dialog stop working
    EXPECT_EQ(Take(), (L{"Edit:f0"}));
    FrameDestroy(dialog);
    EXPECT_EQ(FrameGetFocus(), edit);
    Press(80);
    EXPECT_EQ(Take(), (L{"Edit:f1", "Outside:d80", "Outside:u80"}));
    // The saved focus dies meanwhile: the focus stays empty.
    const FrameId second = Make("Second", 0, FRAME_STYLE_MODAL);
    FrameDestroy(edit);
    FrameDestroy(second);
    EXPECT_EQ(FrameGetFocus(), 0u);
    // Hiding the focus frame takes the focus; a hidden frame is refused.
    FrameSetFocus(outside);
    FrameShow(outside, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_EQ(FrameSetFocus(outside), 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

// Input-method events go to the focus frame alone, as messages 22-29 that
// carry the event's words and point into its data; registrations for keys
// or characters never see them, and without a focus that can take input
// they are dropped.
TEST_F(FrameKeyTest, InputMethodEventsReachOnlyTheFocusFrame) {
    const FrameId edit = Make("Edit");
    const FrameId hot = Make("Hot");
    FrameRegisterCharInput(hot, FRAME_KEY_BEATS_FOCUS);
    FrameRegisterKey(hot, 65, FRAME_KEY_BEATS_FOCUS);
    auto sendAll = [this] {
        SendIme(15, {1, 2, 3, 4, 5, 6, 7, 8});
        SendIme(16, {});
        SendIme(17, {9, 8, 7, 6, 5, 4, 3, 2});
        SendIme(20, {1, 0, 3, 4});  // second word 0: the reading window closes
        SendIme(20, {1, 2, 3, 4});
        SendIme(21, {5, 6, 7, 8});
        SendIme(22, {11, 12, 13});
        SendIme(23, {1, 2, 3, 4, 5, 2, 6, 0, 0});  // three characters, then two attribute bytes
        SendIme(23, {1, 2, 3, 4, 5, 0, 4, 0, 0});  // no attributes
        SendIme(EVENT_IME_CHAR, {0x10041, 0, 0});  // the character's 16 bits only
    };
    sendAll();
    FrameKeyImeState(7, 3);
    EXPECT_EQ(Take(), L{});  // no focus: nothing, but the state is kept
    EXPECT_EQ(FrameKeyGetImeState(), 3u);
    FrameSetFocus(edit);
    Take();
    sendAll();
    FrameKeyImeState(7, 1);
    EXPECT_EQ(Take(), (L{"Edit:i22 1,2,3,4,5,6,7,8 @32", "Edit:i23", "Edit:i24 9,8,7,6,5,4,3,2 @32", "Edit:i26",
                         "Edit:i27 1,2,3,4 @16", "Edit:i26", "Edit:i28 11,12,13",
                         "Edit:i29 1,2,3,4,5 @36 3 @42 2", "Edit:i29 1,2,3,4,5 @36 2 null 0", "Edit:c65",
                         "Edit:i25 7,1"}));
    EXPECT_EQ(FrameKeyGetImeState(), 1u);
    // A disabled focus frame keeps the focus but gets nothing.
    FrameEnable(edit, 0);
    sendAll();
    FrameKeyImeState(0, 2);
    EXPECT_EQ(Take(), L{});
    EXPECT_EQ(FrameGetFocus(), edit);
    EXPECT_EQ(FrameKeyGetImeState(), 2u);
    FrameEnable(edit, 1);
    SendIme(16, {});
    EXPECT_EQ(Take(), L{"Edit:i23"});
    // A modal frame takes the focus, and with it the input method's events.
    const FrameId dialog = Make("Dialog", 0, FRAME_STYLE_MODAL);
    Take();
    SendIme(16, {});
    EXPECT_EQ(Take(), L{});
    const FrameId field = Make("Field", dialog);
    FrameSetFocus(field);
    Take();
    SendIme(22, {1, 2, 3});
    EXPECT_EQ(Take(), L{"Field:i28 1,2,3"});
    FrameDestroy(dialog);
    EXPECT_EQ(FrameGetFocus(), edit);
    Take();
    SendIme(22, {4, 5, 6});
    EXPECT_EQ(Take(), L{"Edit:i28 4,5,6"});
}

}  // namespace
