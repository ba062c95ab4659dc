// Fuzz target over the account creation result: any bytes arrive as the
// login client's reply 13 at a wizard on its start page or on its e-mail
// page waiting for the reply (the first byte chooses), and whatever box the
// reply opened is dismissed. Nothing may end the process.
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gctrans.h"
#include "ui/account/actcreate.h"
#include "pref/prapi.h"
#include "param/param.h"

namespace {

FuzzInput Record(uint8_t mode, uint32_t error, const char16_t *email) {
    GcCreateAccountResult r{};
    r.error = error;
    for (uint32_t i = 0; email[i] && i + 1 < GC_EMAIL_CHARS; ++i)
        r.email[i] = email[i];
    FuzzInput in = {mode};
    const auto *bytes = reinterpret_cast<const uint8_t *>(&r);
    in.insert(in.end(), bytes, bytes + sizeof(r));
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    for (uint8_t mode : {0, 1}) {
        seeds->push_back(Record(mode, 0, u""));
        seeds->push_back(Record(mode, 1, u""));
        seeds->push_back(Record(mode, 22, u"taken@kestrune.example"));
        seeds->push_back(Record(mode, 35, u""));
        seeds->push_back({mode, 7, 0});
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 12))
        return 0;
    PropContext *saved = PropContextGet();
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetContext(uint64_t(1) << 40, 0);
    // The client always has its preferences; a fuzz run starts from the defaults.
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrefInitialize();
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    const uint8_t mode = size ? data[0] : 0;
    const FrameId holder = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    const FrameId wizard = FrameCreate(holder, 0, 1, ActCreateProc, 0, nullptr);
    if (mode & 1) {
        FrameNotifyParent(FrameGetChild(FrameGetChild(wizard, ACT_CREATE_LOGIN), ACT_CREATE_LOGIN_BTN), 6, 0, 0);
        FrameNotifyParent(FrameGetChild(wizard, ACT_CREATE_BTN_NEXT), 6, 0, 0);
        FrameCreate(wizard, 0, ACT_CREATE_NET_WAIT, FrameDefProc, 0, nullptr);
    }
    const FrameMsgClientMsg reply{ACT_CREATE_REPLY, 0, uint32_t(size ? size - 1 : 0), size > 1 ? data + 1 : nullptr};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &reply, nullptr);
    if (const FrameId box = FrameGetChild(wizard, ACT_CREATE_ERROR_BOX))
        FrameNotifyParent(box, 6, 0, 0);
    FrameLayoutUpdate();
    FrameDestroy(holder);
    TextFlushBuffers();
    if (ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    PropContextSet(saved);
    PropContextDestroy(context);
    return 0;
}
