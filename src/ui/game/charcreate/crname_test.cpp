/*
 * Types names into the creator's edit and checks what reaches the creation context, the page's
 * text message and the layout. The fixture sets up the property context, time and preferences
 * before it makes the CrContext, then gives that context's address to the page as its create
 * parameter. Teardown runs the other way round. Each test starts with a fresh page and context.
 */
#include "ui/game/charcreate/crname.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uinamecreator.h"

namespace {

class CharCreateNameTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        GcApiTestSetAccountTerritory(0);
        context = std::make_unique<CrContext>(FrameId(0));
        page = Make(CharCreateNameProc, 0x300, {0, 0, 420, 520}, reinterpret_cast<uintptr_t>(context.get()), 6);
        creator = FrameGetChild(page, CR_NAME_CHILD_CREATOR);
        edit = FrameGetChild(creator, CHILD_EDIT);
    }
    void TearDown() override {
        // The page goes before the context, since its param slot still points there.
        FrameDestroy(page);
        context.reset();
        TextFlushBuffers();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }
    // Sets the text before sending the edit's notification, so that whoever hears it finds the new
    // text in place.
    void Type(const char16_t *text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }

    std::unique_ptr<CrContext> context;
    FrameId page = 0, creator = 0, edit = 0;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(CharCreateNameTest, TheCreatorsAnswerReachesTheContextAndReadinessIsBroadcastOnChange) {
    // Made after the page, so it counts just the broadcasts that the steps below cause.
    FrameTestRecorder ready({CR_MSG_READY_CHANGED});
    EXPECT_EQ(FrameGetFocus(), edit);
    EXPECT_FALSE(context->IsReady());
    // Each step: text typed, ready afterwards, broadcasts heard so far.
    struct Step {
        const char16_t *text;
        bool ready;
        size_t broadcasts;
    } steps[] = {
        {u"Mia", false, 0}, {u"Mia Rose", true, 1}, {u"Mia Roses", true, 1}, {u"Mia Rose3", false, 2},
        {u"", false, 2},    {u"Tom Vale", true, 3},
    };
    // The steps build on each other: going from "Mia Rose" to "Mia Roses" stays ready and keeps
    // the count at 1, while the digit in "Mia Rose3" ends readiness and raises it to 2. The empty
    // text is still not ready, so the count stays at 2.
    for (const Step &s : steps) {
        Type(s.text);
        EXPECT_EQ(bool(context->IsReady()), s.ready) << CtlTestNarrow(s.text);
        EXPECT_EQ(ready.notices.size(), s.broadcasts) << CtlTestNarrow(s.text);
    }
    // The page keeps the creator's notifications to itself.
    EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(CharCreateNameTest, MessageSeventyReadsTheNameThroughThePage) {
    Type(u"Mia Rose");
    char16_t name[20] = {};
    // The first value has to match the size of the buffer that receives the name.
    UiNameCreatorText get{20, name};
    FrameSendMsg(page, UI_NAME_CREATOR_MSG_GET_TEXT, &get, nullptr);
    EXPECT_EQ(std::u16string(name), u"Mia Rose");
}

TEST_F(CharCreateNameTest, LabelOverTheCreator) {
    const FrameId label = FrameGetChild(page, CR_NAME_CHILD_LABEL);
    const std::u16string coded = CtlTestReadText(label, [](FrameId f, TArray<char16_t> *out) {
        FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
    });
    // Compares the encoded text id, so the test doesn't depend on the wording the id stands for.
    EXPECT_EQ(coded, std::u16string(TextEncodeId(359)));
    uint32_t color = 0;
    FrameSendMsg(label, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFFFEAB8u);

    Update();
    const FrameRect top = FrameGetFrameRect(label);
    const FrameRect below = FrameGetFrameRect(creator);
    // Heights grow upwards, so the label's lower edge is y0 and the creator's upper edge is y1:
    // edges at 400 and 396 give the gap of 4.
    EXPECT_NEAR(top.y0 - below.y1, 4, 0.5f);
    const FrameSize labelSize = FrameGetPreferredSize(label, 420, 520);
    const FrameSize creatorSize = FrameGetPreferredSize(creator, 420, 520);
    const FrameSize pageSize = FrameGetPreferredSize(page, 420, 520);
    // The page's preferred height includes its insets, which come off before the comparison with
    // the two children and the gap.
    EXPECT_NEAR(pageSize.h - FrameGetInsets(page).y0 - FrameGetInsets(page).y1, labelSize.h + 4 + creatorSize.h, 0.5f);
}

}  // namespace
