// Headless fixture of the options window's pages: the control fixture with
// a property context, a driven clock, the preference store, a device on the
// recording driver (the graphics page reads and sets its modes) and the UI
// state the pages ask for (the game unless a test says otherwise).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/text/textapi.h"
#include "main/testsupport/nbrecord.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/uidefs.h"
#include "ui/uilanguage.h"

// The UI state the pages are told (the Game frame's answer).
inline uint32_t g_dlgOptTestState = UI_STATE_GAME;
inline int32_t DlgOptTestStateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, UI_MSG_GET_UI_STATE);
    if (hdr->msgId == UI_MSG_GET_UI_STATE) {
        *static_cast<uint32_t *>(out) = g_dlgOptTestState;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class DlgOptTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        DdiRecReset();
        GrDeviceSetDriverProc(DdiRecProc);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        if (m_device) {
            GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1024);
            GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 768);
            GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        }
        GcApiTestSetAccountTerritory(0);
        UiLanguageReset();
        NbRecordsClear();
        g_dlgOptTestState = UI_STATE_GAME;
        m_state = FrameCreate(0, FRAME_STYLE_HIDDEN, 0x5EA7E, DlgOptTestStateProc, 0, nullptr);
    }
    void TearDown() override {
        if (FrameIsValid(m_state))
            FrameDestroy(m_state);
        TextFlushBuffers();
        UiLanguageReset();
        if (m_device)
            GrDeviceDestroy(m_device);
        GrDeviceSetDriverProc(nullptr);
        PrefDestroy();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }
    // The first word of each payload a recorder heard.
    static std::vector<uint32_t> Words(const FrameTestRecorder &r) {
        std::vector<uint32_t> out;
        for (const FrameTestNotice &n : r.notices) {
            uint32_t v = 0;
            std::memcpy(&v, n.bytes.data(), std::min(sizeof(v), n.bytes.size()));
            out.push_back(v);
        }
        return out;
    }

private:
    FrameId m_state = 0;
    HGrDevice m_device = nullptr;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};
