/*
 * Drives edit controls with synthetic key, character and input-method events and reads back their
 * state. Event hands a payload straight to the handler the frame system has for that event id;
 * Compose, Candidates and Reading first build the byte layout of their event with Put and
 * PutStrings. The graphics device made in SetUp has its requests recorded, and TakeImeOps picks
 * the window operations out of that log and empties it. SetUp comes first, since the edits hang
 * under the parent frame it makes and the log comes from its device.
 */
#include "engine/controls/testsupport/ctleditfixture.h"

#include <cstddef>
#include <cstring>

#include "base/os/osshell.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtgr.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frint.h"
#include "engine/frame/frkey.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grddirec.h"

namespace {
// A key that no control acts on: it only carries the character events.
constexpr uint32_t CARRIER_KEY = 81;

template <class T>
void Put(std::vector<uint8_t> *bytes, const T &value) {
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    bytes->insert(bytes->end(), p, p + sizeof(T));
}

void PutStrings(std::vector<uint8_t> *bytes, const std::vector<std::u16string> &strings) {
    for (const std::u16string &s : strings) {
        for (char16_t c : s)
            Put(bytes, c);
        // The terminator is what separates the strings, so an empty string still takes two bytes.
        Put(bytes, char16_t(0));
    }
}
}  // namespace

void CtlEditTest::SetUp() {
    CtlTest::SetUp();
    DdiRecReset();
    GrDeviceSetDriverProc(nullptr);
    device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (device)
        EventSetGrDevice(device);
    // Drops what device creation logged, so the first TakeImeOps starts with the test's own
    // requests.
    DdiRecClearLog();
}

void CtlEditTest::TearDown() {
    // The frames go while the device still exists; then the event layer lets go of the device
    // before it is destroyed.
    CtlTest::TearDown();
    EventReleaseGrDevice();
    if (device)
        GrDeviceDestroy(device);
    DdiRecReset();
}

FrameId CtlEditTest::Edit(uint32_t styles, FrameRect rect, FrameProc proc) {
    const FrameId f = Make(proc, styles, rect);
    Update();
    return f;
}

void CtlEditTest::Event(uint32_t eventId, const void *data, uint32_t bytes) {
    uint32_t stop = 0;
    EventInfo info{EVENT_FLAG_LIVE, eventId, bytes, &stop, nullptr};
    FrameKeyHandler(eventId)(&info, data);
}

void CtlEditTest::Press(uint32_t key, uint32_t modifiers) {
    FrameKeyDown(key, 0, modifiers);
    FrameKeyUp(key, 0, modifiers);
}

void CtlEditTest::Type(const std::u16string &text) {
    // A character above U+FFFF is two units here and so becomes two events.
    for (char16_t c : text) {
        FrameKeyDown(CARRIER_KEY, 0, 0);
        const uint32_t words[3] = {c, 0, 0};
        Event(EVENT_CHAR, words, sizeof(words));
        FrameKeyUp(CARRIER_KEY, 0, 0);
    }
}

std::u16string CtlEditTest::Text(FrameId frameId) {
    char16_t buffer[512];
    CtlEditGetText(frameId, buffer, 512);
    return buffer;
}

CtlEdit *CtlEditTest::Rec(FrameId frameId) {
    // The last matching class wins; with no match the index stays 0, so the frame must really be
    // an edit.
    uint32_t index = 0;
    Frame *frame = FrameLookup(frameId);
    for (uint32_t i = 0; i < frame->msg.m_classes.Count(); ++i) {
        if (frame->msg.m_classes[i].proc == CtlEditProc)
            index = i;
    }
    return reinterpret_cast<CtlEdit *>(frame->msg.m_classes[index].param);
}

void CtlEditTest::ImeState(uint32_t value, uint32_t open) {
    FrameKeyImeState(value, open);
}

void CtlEditTest::Compose(uint32_t cursor, uint32_t selection, uint32_t composing, uint32_t blink,
                          const std::u16string &text, const std::vector<CtlEditRange> &ranges) {
    // Sizes are in bytes: "ab" with one range gives 6 for the text with its terminator, 12 for the
    // range and 18 for both. Ranges are counted as 12 bytes but appended with their sizeof, so the
    // two must agree.
    const uint32_t textBytes = uint32_t((text.size() + 1) * 2);
    const uint32_t runBytes = uint32_t(ranges.size() * 12);
    std::vector<uint8_t> bytes;
    for (uint32_t w : {cursor, selection, 0u, composing, blink, uint32_t(ranges.size()), textBytes, runBytes,
                       textBytes + runBytes})
        Put(&bytes, w);
    PutStrings(&bytes, {text});
    for (const CtlEditRange &r : ranges)
        Put(&bytes, r);
    Event(EVENT_IME_23, bytes.data(), uint32_t(bytes.size()));
}

void CtlEditTest::ImeCursor(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t words[3] = {a, b, c};
    Event(EVENT_IME_22, words, sizeof(words));
}

void CtlEditTest::Candidates(bool open, const uint32_t (&words)[8], const std::vector<std::u16string> &strings) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        Put(&bytes, w);
    PutStrings(&bytes, strings);
    // Event 15 is the list's change, 17 its opening.
    Event(open ? EVENT_IME_17 : EVENT_IME_COMPOSITION, bytes.data(), uint32_t(bytes.size()));
}

void CtlEditTest::Reading(uint32_t sideBySide, uint32_t highlighted, const std::vector<std::u16string> &strings) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : {sideBySide, uint32_t(strings.size()), highlighted, 0u})
        Put(&bytes, w);
    PutStrings(&bytes, strings);
    Event(EVENT_IME_20, bytes.data(), uint32_t(bytes.size()));
}

std::vector<std::string> CtlEditTest::TakeImeOps() {
    std::vector<std::string> out;
    for (const DdiRecRequest &req : DdiRecGetLog()) {
        if (req.type != DDI_CMD_WINDOW)
            continue;
        const uint32_t op = req.Word(offsetof(DdiCmdWindow, op));
        const uint32_t a = req.Word(offsetof(DdiCmdWindow, a));
        const uint32_t b = req.Word(offsetof(DdiCmdWindow, b));
        // Operation 5 with both arguments 0 reads "5"; with a = 1 and b = 0 it reads "5:1:0".
        out.push_back(a || b ? std::to_string(op) + ":" + std::to_string(a) + ":" + std::to_string(b)
                             : std::to_string(op));
    }
    DdiRecClearLog();
    return out;
}

bool CtlEditTest::ClipboardReady() {
    return OsSdlVideo() != nullptr;
}
