// Headless frame trees for tests: a fixture that builds the root and resets
// every frame table afterwards, and recording classes whose behaviour each
// test sets.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"

// What a recording class does with a message before logging; answer
// FRAME_TEST_PASS to hand the message to FrameDefProc.
inline constexpr int32_t FRAME_TEST_PASS = 0x7FFF0000;
using FrameTestHook = std::function<int32_t(const FrameMsgHdr *hdr, const void *msg, void *out)>;

struct FrameTestClass {
    FrameProc base = nullptr;  // answered to FRAME_MSG_GET_BASE_CLASS
    uint32_t baseFlags = 0;
    FrameTestHook hook;
};

inline constexpr int FRAME_TEST_CLASSES = 8;
// Recording class procedures; class n logs "<n>:<frame>:<msg>" for every
// message except the notification pair, which logs its code as well.
extern const FrameProc g_frameTestProcs[FRAME_TEST_CLASSES];
FrameTestClass &FrameTestGetClass(int n);
std::vector<std::string> &FrameTestLog();
// Lines of the log that start with prefix.
std::vector<std::string> FrameTestLogFor(const std::string &prefix);
// Logged messages of one id, as "<class>:<frame>".
std::vector<std::string> FrameTestLogOf(uint32_t msgId);

// A box class for geometry tests: it answers FRAME_MSG_MEASURE and
// FRAME_MSG_GET_INSETS from the tables below and logs like the recording
// classes, as class "B".
int32_t FrameTestBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out);
struct FrameTestBox {
    FrameSize preferred{0, 0};
    FrameRect insets{0, 0, 0, 0};
    FrameMsgSize lastSize{};
    FrameMsgMoved lastMoved{};
    FrameMsgMeasure lastMeasure{};
    FrameTestHook hook;
};
FrameTestBox &FrameTestGetBox(FrameId frameId);

// A frame registered for broadcast ids that keeps what it receives, for the
// tests of the libraries that raise UI notifications. It builds the root
// when there is none and destroys what it built.
struct FrameTestNotice {
    uint32_t msgId;
    std::vector<uint8_t> bytes;  // the payload's first bytes (none for null)
};
class FrameTestRecorder {
public:
    explicit FrameTestRecorder(std::initializer_list<uint32_t> msgIds, size_t payloadBytes = 8);
    ~FrameTestRecorder();
    FrameTestRecorder(const FrameTestRecorder &) = delete;
    FrameTestRecorder &operator=(const FrameTestRecorder &) = delete;
    // The ids received, in order.
    std::vector<uint32_t> Ids() const;

    std::vector<FrameTestNotice> notices;
    FrameId frame = 0;
    size_t payloadBytes;

private:
    bool m_ownsRoot = false;
};

// The bounds of a content model's vertices (relative to the client origin),
// its alpha and whether it is shown.
FrameRect FrameTestModelBounds(HGrModel model);
uint32_t FrameTestModelAlpha(HGrModel model);
bool FrameTestModelVisible(HGrModel model);
// RGB of the first opaque texel of a text model's rectangle in its glyph
// sheet, as the driver reads it; 0 when there is none.
uint32_t FrameTestTextColor(HGrModel model);
// An ARGB colour as the glyph sheets hold it (4 bits a channel), RGB only.
uint32_t FrameTestSheetColor(uint32_t argb);

class FrameTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    FrameId root = 0;
};

// Resets every table of the frame system; no frame may live.
void FrameTestResetAll();
