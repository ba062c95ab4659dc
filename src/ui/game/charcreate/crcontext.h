// The model behind the character-creation wizard. Every page reads and
// writes it, and every change is announced with a CR_MSG_ broadcast so that
// the pages, the doll and the state bar refresh themselves.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CR_MSG_APPEARANCE_CHANGED = 0x20000000;  // property
inline constexpr uint32_t CR_MSG_SEX_CHANGED = 0x20000001;
inline constexpr uint32_t CR_MSG_CHAPTER_CHANGED = 0x20000002;  // chapter
inline constexpr uint32_t CR_MSG_READY_CHANGED = 0x20000003;
inline constexpr uint32_t CR_MSG_SLOT_ITEM_CHANGED = 0x20000004;  // slot
inline constexpr uint32_t CR_MSG_FLAGS_CHANGED = 0x20000005;
inline constexpr uint32_t CR_MSG_PROFESSION_CHANGED = 0x20000006;
inline constexpr uint32_t CR_MSG_STATE_CHANGED = 0x20000008;

inline constexpr uint32_t CREATE_STATES = 6;
inline constexpr uint32_t EQUIPMENT_SLOTS = 9;
// pendingProfession when no profession request waits.
inline constexpr uint32_t CR_PROFESSION_NONE = 11;

class CrContext {
public:
    explicit CrContext(FrameId stage);

    // The name page's answer; a change of readiness is broadcast.
    void SetNameValid(uint32_t valid);
    // Only a ready context may commit: a valid name and no request out or
    // waiting.
    uint32_t IsReady() const;
    FrameId GetStageFrame() const { return m_stage; }

private:
    // What readiness needs; the wizard's other fields come with its pages.
    uint32_t m_nameValid = 0;
    uint32_t m_netRequestPending = 0;
    FrameId m_stage = 0;
    uint32_t m_pendingSlots = 0;
    uint32_t m_pendingProfession = CR_PROFESSION_NONE;
};
