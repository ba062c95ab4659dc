/*
 * Shows a score banner from a UiRecord158: two team texts side by side, or one single text when
 * both team colours are 0. SetData is the one path for content, called from OnCreate with the
 * initial record and from SCORE_SUMMARY_MSG_SET for later ones. It creates or reuses the child
 * text frames, then invalidates the size so that Measure and OnLayout follow the new text. On a
 * later record, a team text that differs from the stored copy also starts a pulse effect on that
 * team's line.
 */
#include "ui/game/score/scoresummary.h"

#include <algorithm>
#include <bit>
#include <string>

#include "char/cli/charclirelay.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/compass/compasstarget.h"

namespace {

constexpr uint32_t TEAM1_STYLES = 0xA2300, TEAM2_STYLES = 0xA8300, SINGLE_STYLES = 0xA4300;
constexpr uint32_t PULSE_STYLES = 0x20;

// Turns null into an empty string, so null and empty texts compare equal, and gives an owned copy
// that does not depend on the record's lifetime.
std::u16string Copy(const char16_t *coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

class CScoreSummary : public CUiCtlInstance {
public:
    // The message points to a word holding the record's address, and not to the record. A zero
    // address leaves the banner without lines until the first set message. Passing false keeps the
    // first texts from flashing.
    void OnCreate(const void *msg) override {
        FrameSetMouseFlags(ThisFrame(), 0, ~0u);
        const auto *record = reinterpret_cast<const UiRecord158 *>(*static_cast<const uintptr_t *>(msg));
        if (record)
            SetData(*record, false);
    }
    // The single line takes the full width at y 0, and the team lines start at its height, or at 0
    // without one. Both get the taller line's height; at width 400 the second starts at x = 200.
    void OnLayout(const FrameMsgSize *size) override {
        const float w = std::max(size->width, 0.0f), h = std::max(size->height, 0.0f);
        float bottom = 0;
        if (const FrameId single = Child(SCORE_SUMMARY_CHILD_SINGLE)) {
            const FrameSize s = FrameGetPreferredSize(single, w, h);
            FrameSetRect(single, {0, 0}, {w, s.h});
            bottom = s.h;
        }
        const float lineH = TeamHeight(w);
        for (int32_t team : {0, 1})
            if (const FrameId line = Child(team))
                FrameSetRect(line, {team ? w / 2 : 0, bottom}, {w / 2, lineH});
    }
    // Takes the whole offered width and adds up the same heights that OnLayout stacks. The two
    // must stay in step, or lines would be cut off or leave a gap.
    void Measure(const FrameMsgMeasure *m) const {
        float h = TeamHeight(m->maxWidth);
        if (const FrameId single = Child(SCORE_SUMMARY_CHILD_SINGLE))
            h += FrameGetPreferredSize(single, m->maxWidth, m->maxHeight).h;
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

    void SetData(const UiRecord158 &r, bool update) {
        const auto colour1 = uint32_t(r.a), colour2 = uint32_t(r.b);
        const bool teams = colour1 || colour2;
        if (teams) {
            SetLine(SCORE_SUMMARY_CHILD_TEAM1, TEAM1_STYLES, colour1, r.text1);
            SetLine(SCORE_SUMMARY_CHILD_TEAM2, TEAM2_STYLES, colour2, r.text2);
            // The comparison has to run before m_text is overwritten below, or no change would be
            // seen. It also follows SetLine, so Flash finds a line to attach to.
            if (update) {
                if (Copy(r.text1) != m_text[0])
                    Flash(0);
                if (Copy(r.text2) != m_text[1])
                    Flash(1);
            }
        } else {
            for (int32_t team : {SCORE_SUMMARY_CHILD_TEAM1, SCORE_SUMMARY_CHILD_TEAM2})
                if (const FrameId line = Child(team))
                    FrameDestroy(line);
            FrameId single = Child(SCORE_SUMMARY_CHILD_SINGLE);
            if (!single)
                single = FrameCreate(ThisFrame(), SINGLE_STYLES, SCORE_SUMMARY_CHILD_SINGLE, CtlTextProc, 0, nullptr);
            FrameSendMsg(single, CTLTEXT_MSG_SET_COLOR, &SCORE_SUMMARY_SINGLE_COLOR, nullptr);
            FrameSetTextStyle(single, SCORE_SUMMARY_SINGLE_TEXT_STYLE);
            SetCoded(single, r.text1);
        }
        // Stored in both modes and on creation too, so the next update compares with what was last
        // received.
        m_text[0] = Copy(r.text1);
        m_text[1] = Copy(r.text2);
        FrameInvalidateSize(ThisFrame());
    }

    uint32_t m_flashes[2] = {};

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // Server text that is not coded text shows nothing.
    static void SetCoded(FrameId text, const char16_t *coded) {
        if (coded && coded[0] && TextValidateCoded(coded))
            CtlTextSetCodedText(text, coded);
        else
            CtlTextSetText(text, u"");
    }
    // Each line is measured at half the width because that is the width it is laid out in, where
    // text may wrap to more rows. Without team lines the height is 0.
    float TeamHeight(float w) const {
        float h = 0;
        for (int32_t team : {0, 1})
            if (const FrameId line = Child(team))
                h = std::max(h, FrameGetPreferredSize(line, w / 2, 10000).h);
        return h;
    }
    // Creates the line on first use and reuses it afterwards. A colour of 0 sends no colour
    // message, so a reused line keeps the one it had.
    void SetLine(int32_t code, uint32_t styles, uint32_t colour, const char16_t *coded) {
        FrameId line = Child(code);
        if (!line)
            line = FrameCreate(ThisFrame(), styles, code, CtlTextProc, 0, nullptr);
        if (colour) {
            const uint32_t argb = ConstColorGetTeamTextColor(colour);
            FrameSendMsg(line, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
        }
        FrameSetTextStyle(line, SCORE_SUMMARY_TEAM_TEXT_STYLE);
        SetCoded(line, coded);
    }
    // Counts the change even when there is no line to draw on. An earlier pulse under the same
    // child code is destroyed, so a quick second change restarts the effect.
    void Flash(int32_t team) {
        ++m_flashes[team];
        const int32_t code = team ? SCORE_SUMMARY_CHILD_PULSE2 : SCORE_SUMMARY_CHILD_PULSE1;
        if (const FrameId old = Child(code))
            FrameDestroy(old);
        const FrameId line = Child(team);
        if (!line)
            return;
        const FrameRect r = FrameGetFrameRect(line);
        const FrameRect me = FrameGetFrameRect(ThisFrame());
        const float h = r.y1 - r.y0;
        // Keeps the square at least 1 unit wide when the line has no height yet.
        const float side = std::max(h, 1.0f);
        // Subtracting the banner's own corner turns frame rectangles into positions inside it. The
        // centre is inset from the outer edge, left for team 0 and right for team 1.
        const float x = team ? r.x1 - me.x0 - SCORE_SUMMARY_PULSE_INSET : r.x0 - me.x0 + SCORE_SUMMARY_PULSE_INSET;
        const float y = r.y0 - me.y0 + h / 2;
        // The creation parameter carries the side as raw float bits, so 1.0f is passed as
        // 0x3F800000 and not as the integer 1.
        const FrameId pulse = FrameCreate(ThisFrame(), PULSE_STYLES, code, CompassQuestEffectProc,
                                          std::bit_cast<uint32_t>(side), nullptr);
        if (pulse)
            FrameSetRect(pulse, {x - side / 2, y - side / 2}, {side, side});
    }

    std::u16string m_text[2];
};

}  // namespace

// Each message handled here first checks that the instance slot is filled, since one may arrive
// when no instance exists. A measure then still returns 1 but leaves the size untouched.
int32_t ScoreSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CScoreSummary>(hdr)->Measure(static_cast<const FrameMsgMeasure *>(msg));
        return 1;
    case SCORE_SUMMARY_MSG_SET:
        if (msg && hdr->param && *hdr->param)
            UiCtlInstancePtr<CScoreSummary>(hdr)->SetData(*static_cast<const UiRecord158 *>(msg), true);
        return 0;
    case SCORE_SUMMARY_MSG_GET_FLASHES:
        if (out && hdr->param && *hdr->param)
            std::copy_n(UiCtlInstancePtr<CScoreSummary>(hdr)->m_flashes, 2, static_cast<uint32_t *>(out));
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CScoreSummary>(hdr, msg, out);
}

// The array starts at zero, so a banner that does not answer reads as no flashes. It must hold two
// counters because the handler copies both, whichever team is asked for.
uint32_t ScoreSummaryGetFlashCount(FrameId banner, uint32_t team) {
    uint32_t flashes[2] = {};
    FrameSendMsg(banner, SCORE_SUMMARY_MSG_GET_FLASHES, nullptr, flashes);
    return team < 2 ? flashes[team] : 0;
}
