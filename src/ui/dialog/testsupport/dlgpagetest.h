// The options pages and tool dialogs headless: the running frame system on
// the recording device, its context's properties current (the preferences
// schedule their writes on its timers), fresh preferences, and helpers that
// drive the children as their controls would and read what they show.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlprop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "pref/prapi.h"
#include "pref/print.h"

class DlgPageTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
        m_previous = PropContextGet();
        s_frameProp = nullptr;
        const FrameId capture = FrameCreate(FrameGetRoot(), 0, 99, CaptureProc, 0, nullptr);
        FrameRegisterMsg(capture, FRAME_MSG_TICK);
        for (int i = 0; i < 50 && !s_frameProp; ++i)
            Run(4);
        FrameDestroy(capture);
        ASSERT_NE(s_frameProp, nullptr);
        PropContextSet(s_frameProp);
        PrefInitialize();
    }
    void TearDown() override {
        Close();
        PrefDestroy();
        TextFlushBuffers();
        PropContextSet(m_previous);
        FrameSystemTest::TearDown();
    }

    FrameId Open(FrameProc proc, uint32_t styles = FRAME_STYLE_FILL_PARENT, int32_t code = 0) {
        page = FrameCreate(FrameGetRoot(), styles, code, proc, 0, nullptr);
        return page;
    }
    void Close() {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        page = 0;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }

    // A child's notification to the page, as its control raises it.
    void Notify(int32_t code, int32_t notifyCode, intptr_t param = 0) const {
        FrameNotifyParent(Child(code), notifyCode, param, 0);
    }
    void Click(int32_t code) const { Notify(code, CTLBTN_NOTIFY_CLICK); }
    // A check box ticked or cleared by the player.
    void Tick(int32_t code, bool checked) const {
        CtlSendMsg71Arg(Child(code), checked);
        Notify(code, checked ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED);
    }
    // A slider dragged to a value.
    void Slide(int32_t code, int32_t value) const {
        CtlSendMsg71Arg(Child(code), uintptr_t(value));
        Notify(code, CTL_SLIDER_NOTIFY_CHANGE, value);
    }

    bool Enabled(int32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    bool Checked(int32_t code) const {
        uint32_t checked = 0;
        FrameSendMsg(Child(code), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    int32_t SliderValue(int32_t code) const {
        int32_t value = -1;
        FrameSendMsg(Child(code), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // A text label's coded text.
    static std::u16string Coded(FrameId label) {
        TArray<char16_t> text;
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    std::u16string Coded(int32_t code) const { return Coded(Child(code)); }
    static std::u16string Literal(const char16_t *text) {
        return TextEncode(TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, text, TEXT_PARAM_NONE);
    }
    static std::u16string Id(uint32_t id) { return TextEncodeId(id); }

    FrameId page = 0;

private:
    static int32_t CaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == FRAME_MSG_TICK && !s_frameProp)
            s_frameProp = PropContextGet();
        return FrameDefProc(hdr, msg, out);
    }
    static inline PropContext *s_frameProp = nullptr;
    PropContext *m_previous = nullptr;
};
