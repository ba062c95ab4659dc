/*
 * Checks tips made in two ways: UiTipProc takes a coded text as its create parameter, while
 * UiTipFactoryProc takes a record whose function builds a content object. The content objects
 * report into a Trace owned by the test and encode a running count as their text, so the text on
 * show tells which GetText call it came from. Each test creates a tip, broadcasts messages or asks
 * for its size, then compares the trace or the text of child 0. A tip with content must be
 * destroyed before its Trace goes out of scope.
 */
#include "ui/uitip.h"

#include <string>

#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictltip.h"

namespace {

constexpr uint32_t MSG_WATCHED = 0x10000300;
constexpr uint32_t MSG_OTHER = 0x10000301;

// Drops one trailing zero, so that {a, b, 0} gives length 2 and compares equal to a string built
// from a terminated pointer. The count is tested first, which keeps Top from being called on an
// empty array.
std::u16string Coded(FrameId tip) {
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded);
    return std::u16string(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
}

// What the content objects of a test did.
struct Trace {
    uint32_t texts = 0;     // GetText calls
    uint32_t offered = 0;   // OnMessage calls for MSG_WATCHED
    int32_t answer = 0;     // OnMessage's result for MSG_WATCHED
    bool deleted = false;
    std::vector<uint32_t> msgIds;
};

class Content : public CUiTipContent {
public:
    explicit Content(Trace *trace) : m_trace(trace) {}
    // Writes through m_trace, so the trace has to outlive the content.
    ~Content() override { m_trace->deleted = true; }
    // Counts before encoding: the first call yields number 1, the second 2.
    const CodedString *GetText() override { return TextEncode(500, TEXT_PARAM_NUM1, ++m_trace->texts, 0u); }
    int32_t OnMessage(const FrameMsgHdr *hdr, const void *, void *) override {
        if (hdr->msgId != MSG_WATCHED)
            return 0;
        ++m_trace->offered;
        return m_trace->answer;
    }
    void GetMessages(TArray<uint32_t> *msgIds) override {
        for (uint32_t id : m_trace->msgIds)
            msgIds->Add(id);
    }

private:
    Trace *m_trace;
};

// The factory's arguments follow the function in the record.
struct ContentFactory {
    // Must stay the first member: MakeContent casts the pointer to it back to the whole record.
    UiTipFactory base;
    Trace *trace;
};
CUiTipContent *MakeContent(const UiTipFactory *record) {
    return new Content(reinterpret_cast<const ContentFactory *>(record)->trace);
}

class UiTipTest : public CtlTest {
protected:
    FrameId Live(Trace *trace) {
        // This record dies on return, so the content has to be built while FrameCreate runs.
        const ContentFactory factory{{MakeContent}, trace};
        return FrameCreate(parent, 0, 1, UiTipFactoryProc, reinterpret_cast<uintptr_t>(&factory), nullptr);
    }
};

TEST_F(UiTipTest, FixedTipShowsItsTextWithoutMouseInput) {
    const FrameId tip = FrameCreate(parent, 0, 1, UiTipProc, reinterpret_cast<uintptr_t>(TextEncodeId(77)), nullptr);
    EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
    EXPECT_EQ(Coded(tip), std::u16string(TextEncodeId(77)));
    EXPECT_EQ(FrameSetMouseFlags(FrameGetChild(tip, 0), 0, 0), 0u);
    // A death test runs its statement in a child process, so no second tip is left under parent
    // here.
    EXPECT_DEATH(FrameCreate(parent, 0, 2, UiTipProc, 0, nullptr), "msg.createParam");
}

TEST_F(UiTipTest, LiveTipRefreshesOnlyWhenItsContentSaysSo) {
    Trace trace;
    trace.msgIds = {MSG_WATCHED};
    const FrameId tip = Live(&trace);
    EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
    const std::u16string first = TextEncode(500, TEXT_PARAM_NUM1, 1u, 0u);
    EXPECT_EQ(Coded(tip), first);

    FrameBroadcastMsg(MSG_WATCHED, nullptr, nullptr);  // answered 0
    EXPECT_EQ(trace.offered, 1u);
    EXPECT_EQ(trace.texts, 1u);
    EXPECT_EQ(Coded(tip), first);

    trace.answer = 1;
    FrameBroadcastMsg(MSG_OTHER, nullptr, nullptr);  // not registered
    FrameBroadcastMsg(MSG_WATCHED, nullptr, nullptr);
    EXPECT_EQ(trace.offered, 2u);
    // Number 2 means one refresh: the count stood at 1 after the broadcast answered with 0.
    EXPECT_EQ(Coded(tip), std::u16string(TextEncode(500, TEXT_PARAM_NUM1, 2u, 0u)));

    FrameDestroy(tip);
    EXPECT_TRUE(trace.deleted);
    FrameBroadcastMsg(MSG_WATCHED, nullptr, nullptr);
    EXPECT_EQ(trace.offered, 2u);
}

TEST_F(UiTipTest, ContentWithoutMessagesNeverRefreshes) {
    Trace trace;
    // With this answer a delivered message would ask for a refresh, so the unchanged text comes
    // from the empty id list.
    trace.answer = 1;
    const FrameId tip = Live(&trace);
    FrameBroadcastMsg(MSG_WATCHED, nullptr, nullptr);
    EXPECT_EQ(trace.offered, 0u);
    EXPECT_EQ(trace.texts, 1u);
    EXPECT_EQ(Coded(tip), std::u16string(TextEncode(500, TEXT_PARAM_NUM1, 1u, 0u)));
    FrameDestroy(tip);  // before the trace goes
}

TEST_F(UiTipTest, WidthLimitByStyleAndTheNarrowerMaximumWins) {
    float offered = 0;
    FrameTestGetClass(1).hook = [&offered](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_MEASURE)
            offered = static_cast<const FrameMsgMeasure *>(msg)->maxWidth;
        return FRAME_TEST_PASS;
    };
    // The limit is the lesser of the style's width and maxWidth: wide allows 600, but a maximum of
    // 150 gives 150. With both styles set, narrow's 200 holds.
    struct Case {
        uint32_t styles;
        float maxWidth;
        float limit;
    } cases[] = {
        {0, 1000, 400},
        {UI_TIP_STYLE_NARROW, 1000, 200},
        {UI_TIP_STYLE_WIDE, 1000, 600},
        {UI_TIP_STYLE_NARROW | UI_TIP_STYLE_WIDE, 1000, 200},
        {UI_TIP_STYLE_WIDE, 150, 150},
        {0, 399, 399},
    };
    Trace trace;
    for (const Case &c : cases) {
        for (bool live : {false, true}) {
            const ContentFactory factory{{MakeContent}, &trace};
            const FrameId tip =
                live ? FrameCreate(parent, c.styles, 1, UiTipFactoryProc, reinterpret_cast<uintptr_t>(&factory), nullptr)
                     : FrameCreate(parent, c.styles, 1, UiTipProc, reinterpret_cast<uintptr_t>(TextEncodeId(3)), nullptr);
            // Puts the hooked test class on the tip's child, where it sees the maximum width the
            // tip passes down.
            FramePushClass(FrameGetChild(tip, 0), g_frameTestProcs[1], 0);
            // Cleared so that a width left from an earlier pass cannot satisfy the check.
            offered = 0;
            FrameGetPreferredSize(tip, c.maxWidth, 500);
            EXPECT_EQ(offered, c.limit) << std::hex << c.styles << " " << c.maxWidth << " " << live;
            FrameDestroy(tip);
        }
    }
    // The hook holds a reference to the local offered, so it must not outlast this test.
    FrameTestGetClass(1) = FrameTestClass{};
}

}  // namespace
