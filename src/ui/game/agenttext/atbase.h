// What every text floater over an agent shares: the base object kept in the
// floater frame's instance word, its placement over the agent's projected
// head, the background plates, the default frame procedure and the child
// codes by which the game view finds an agent's floaters.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Flag bits of AtBase::m_flags.
inline constexpr uint32_t AT_FLAG_PLATE = 0x1;        // background plate behind the content
inline constexpr uint32_t AT_FLAG_PLATE_DARK = 0x2;   // the plate uses the darker material
inline constexpr uint32_t AT_FLAG_HIDDEN = 0x4;       // anchor off screen or agent gone
inline constexpr uint32_t AT_FLAG_CUT = 0x8;          // speech bubble: cut long text
inline constexpr uint32_t AT_FLAG_INTERACTIVE = 0x10; // clicks select, hovering reports
inline constexpr uint32_t AT_FLAG_ABOVE_HEAD = 0x20;  // anchor 12 units above the head
inline constexpr uint32_t AT_FLAG_CHEST = 0x40;       // anchor at 3/4 height + 12
inline constexpr uint32_t AT_FLAG_LIFE_GIVEN = 0x80;  // speech bubble: creator gave the life time
inline constexpr uint32_t AT_FLAG_STATUS = 0x80;      // name tag: status marker shown

// Child-code ranges under the game view; agent ids stay below AT_AGENT_LIMIT.
inline constexpr uint32_t AT_CODE_FLOAT = 0x1000000;    // rising text, numbers, model text (several)
inline constexpr uint32_t AT_CODE_MONOLOG = 0x2000000;  // speech bubble (one)
inline constexpr uint32_t AT_CODE_NAME = 0x3000000;     // name tag (one)
inline constexpr uint32_t AT_CODE_PARTY = 0x4000000;    // party marker (one)
inline constexpr uint32_t AT_AGENT_LIMIT = 0x1000000;
inline int32_t AtChildCode(uint32_t range, uint32_t agent) {
    return int32_t(range + agent);
}

// Notifications a floater raises.
inline constexpr uint32_t AT_MSG_SELECT = 0x100000b1;  // {flags, agent}
inline constexpr uint32_t AT_MSG_HOVER = 0x10000085;   // agent id, 0 on leaving
inline constexpr uint32_t AT_SELECT_CLICK = 0x2;
inline constexpr uint32_t AT_SELECT_DBL_CLICK = 0x1;

// Floaters render on this layer of the game view.
inline constexpr int32_t AT_LAYER = -7;

class AtBase {
public:
    explicit AtBase(FrameId frame);
    AtBase(const AtBase &) = delete;
    AtBase &operator=(const AtBase &) = delete;

    // Places the floater over its agent: centred on anchor + offset,
    // measured from child 0 (or the frame) plus 3, clamped to the view.
    virtual void Layout();
    virtual ~AtBase();

    // Projects the agent's anchor into the game view; hides the frame and
    // answers false when the agent has no view or the point is off screen.
    bool ProjectAnchor();
    // Default placement with a given size (no margin, no child adjustment).
    void SetRect(float w, float h);
    // Moves the frame to m_position (left, bottom).
    void ApplyPosition();
    void Hide();
    void Show();

    uint32_t m_agent = 0;
    float m_position[2] = {};  // left, bottom in the game view's client units
    float m_rect[4] = {};      // x0, y0, x1, y1
    float m_anchor[2] = {};
    uint32_t m_flags = 0;
    FrameId m_frame;
    float m_offset[2] = {};  // rectangle centre minus anchor
    float m_scale = 1.0f;
    uint32_t m_kind = 2;
    int32_t m_value = 0;
};

// The floater's object in its frame's instance word: stored at create,
// deleted through the virtual destructor at destroy.
void AtBaseAttach(const FrameMsgHdr *hdr, AtBase *obj);
AtBase *AtBaseFind(const FrameMsgHdr *hdr);
template <class T>
T *AtBaseGet(const FrameMsgHdr *hdr) {
    return static_cast<T *>(AtBaseFind(hdr));
}
// Deletes the object (if any) and clears the word.
void AtBaseDestroy(const FrameMsgHdr *hdr);

// Default handling of every floater: plate paint, hit test, click and hover.
int32_t AtBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The plate quad over (0, 0)-(width, height) on content layer 0.
void AtBasePaintPlate(FrameId frame, uint32_t flags, float width, float height);

// Shared resources of the floaters: set up when the game view comes up,
// released when it goes.
void AtBaseInitialize();
void AtBaseShutdown();
void AtInitialize();
void AtShutdown();

// The text as a coded string: coded texts as they are, any other text (say
// a name the agent view gives as it stands) as a literal, logged.
const char16_t *AtCodedText(const char16_t *text);

// Client size of the game view the floaters hang in (the floater's parent).
void AtGetViewSize(FrameId floater, float *w, float *h);

// Entry points of the rising-text and model floaters, called by AtInitialize,
// AtShutdown and the game view; defined by their own modules.
void AtFloatInitialize();
void AtModelFloatInitialize();
void AtModelNumberInitialize();
void AtModelNumberShutdown();
int32_t AtFloatProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtModelNumberProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtModelTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
