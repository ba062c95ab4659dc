#include "ui/game/charcreate/crcontext.h"

#include "engine/frame/frapi.h"

CrContext::CrContext(FrameId stage) : m_stage(stage) {}

uint32_t CrContext::IsReady() const {
    return m_nameValid && !m_netRequestPending && !m_pendingSlots && m_pendingProfession == CR_PROFESSION_NONE;
}

void CrContext::SetNameValid(uint32_t valid) {
    const uint32_t wasReady = IsReady();
    m_nameValid = valid != 0;
    if (IsReady() != wasReady)
        FrameBroadcastMsg(CR_MSG_READY_CHANGED, nullptr, nullptr);
}
