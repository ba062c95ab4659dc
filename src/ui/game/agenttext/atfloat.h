// Rising texts over agents and the float list they share with the model
// floaters: a new floater is pushed sideways, alternately left and right,
// until it overlaps none already floating; each moves itself on every
// update and destroys its frame when its motion ends.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/game/agenttext/atbase.h"

// The record of the rising-text notification.
struct AtFloatCreate {
    uint32_t agent;
    uint32_t kind;
    const char16_t *text;  // coded
    uint32_t color;        // ARGB
    uint32_t textStyle;
    uint32_t rowSelector;  // 0: the slow row
};

inline constexpr int32_t AT_FLOAT_CHILD_TEXT = 2;
inline constexpr float AT_FLOAT_START_Y = -15;
inline constexpr float AT_FLOAT_GAP = 4;

// One row of the rise table; progress is the risen distance over the row's.
struct AtFloatRise {
    float distance;
    float speed;    // units per second
    float fadeIn;   // alpha rises until this progress
    float fadeOut;  // and falls from this one
};
inline constexpr AtFloatRise AT_FLOAT_RISE[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};

class AtFloat : public AtBase {
public:
    explicit AtFloat(FrameId frame);
    ~AtFloat() override;

    // Per update, with the smoothed elapsed seconds; may destroy the frame
    // (the object with it), so the caller touches nothing afterwards.
    virtual void Update(float seconds);
    // From the create message's record (null: a floater with nothing to
    // show that rises and goes).
    virtual void Create(const void *record);
    virtual void Measure(const FrameMsgMeasure *measure);

    // Pushes a floater not yet in the float list clear of those in it.
    void Separate(float gap);
    // The float list, in creation order.
    void Append();
    void Unlink();
    static AtFloat *Head();
    AtFloat *Next() const { return m_next; }

    uint32_t m_color = 0;
    uint32_t m_row = 0;

private:
    AtFloat *m_prev = nullptr;
    AtFloat *m_next = nullptr;
    bool m_linked = false;
};

// Alpha of a rise row at a progress, 0..255.
uint32_t AtFloatAlpha(uint32_t row, float progress);
uint32_t AtFloatGetCount();
// The frame procedure's share of the model floaters' messages: create and
// destroy go through the object, update and measure to its operations.
int32_t AtFloatProcWith(const FrameMsgHdr *hdr, const void *msg, void *out, AtFloat *(*make)(FrameId));
