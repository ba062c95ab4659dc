/*
 * Runs cut-scene effects as child frames of one effects frame. Broadcasts arrive at OnBroadcast,
 * which checks or unpacks the payload and passes it to a private method that creates, changes or
 * destroys children; Layout later places whichever children exist. The children are the main
 * state: code looks them up by child code each time instead of storing their ids, so repeated or
 * stray notices do little harm to the display. GmCinematicFade works on the same overlay child
 * from outside the class, and GmCinematicBarHeight gives Layout and GmCinematicGetBarInsets the
 * same bar size.
 */
#include "ui/game/missions/gmcinematic.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "cinematic/cli/cinecliapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/chat/gmlabel.h"

namespace {

constexpr float LETTERBOX_ASPECT = 1.85f;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t TEX_OP_BLEND = 7;
constexpr float END_FADE_SECONDS = 0.5f;
// A start without script data shows this caption until the end removes it.
constexpr uint32_t TEXT_START_CAPTION_FIRST = 47340;
constexpr uint32_t TEXT_START_CAPTION_SECOND = 47341;
constexpr float START_CAPTION_SECONDS = 5000;
constexpr uint32_t TEXT_SKIP = 755;
constexpr uint32_t TEXT_SKIP_COUNT = 756;

constexpr uint32_t KEY_FLAGS = FRAME_KEY_BEATS_FOCUS | FRAME_KEY_CTRL | FRAME_KEY_SHIFT;
constexpr uint32_t BAR_STYLES = FRAME_STYLE_SIZE_LAYS_OUT_PARENT;
constexpr uint32_t OVERLAY_STYLES = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t SKIP_STYLES = 0x222100;
constexpr uint32_t SKIP_COUNT_STYLES = 0x101;
constexpr uint32_t SUBTITLE_STYLES = FRAME_STYLE_SIZE_LAYS_OUT_PARENT;
// The order of the layers matters: the overlay is lowest, then captions, bars, and last the skip
// button, vote count and subtitle. A start without data relies on this to keep its caption
// readable over the black overlay.
constexpr int32_t LAYER_OVERLAY = -1;
constexpr int32_t LAYER_CAPTION = 0;
constexpr int32_t LAYER_BARS = 1;
constexpr int32_t LAYER_FRONT = 2;
constexpr int32_t SUBTITLE_TEXT_STYLE = 11;
constexpr uint32_t SUBTITLE_FONT_FLAGS = 16;
constexpr float SUBTITLE_WIDTH_SHARE = 0.8f;
constexpr int32_t TIMER_SUBTITLE = 0;

// OnCreate registers the frame for these ids, and OnBroadcast has one case for each. An id handled
// there but absent here would not be registered, so add new notices in both places.
constexpr uint32_t NOTIFY_IDS[] = {GM_CINEMATIC_MSG_SKIP_VOTES, GM_CINEMATIC_MSG_START,    GM_CINEMATIC_MSG_SUBTITLE,
                                   GM_CINEMATIC_MSG_CAPTION,    GM_CINEMATIC_MSG_BARS,     GM_CINEMATIC_MSG_END,
                                   GM_CINEMATIC_MSG_NO_SKIP,    GM_CINEMATIC_MSG_FADE_OUT, GM_CINEMATIC_MSG_FADE_IN,
                                   GM_CINEMATIC_MSG_PLAYER_FLAGS};

// Times come from the server: anything not a positive finite number is "now".
float SafeSeconds(float seconds) {
    // NaN and infinity fail isfinite, and zero or negative values fail the comparison. So 2.5
    // stays 2.5, while -1 and NaN become 0.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;
}

// Builds a one-texture material from a single colour. The local texture handle is closed before
// returning; the returned material belongs to the caller, who must close it.
HGrMaterial SolidMaterial(uint32_t argb, uint32_t texOp) {
    HGrTexture texture = GrTextureCreateSolidEx(&argb, 0);
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, nullptr, nullptr, nullptr, 0, GR_SORT_DEFAULT);
    if (texture)
        GrTextureClose(texture);
    return material;
}

void SetSolidImage(FrameId image, uint32_t argb, uint32_t texOp) {
    HGrMaterial material = SolidMaterial(argb, texOp);
    const CtlImgRecord record{material, {1, 1}, {0, 0}, {4, 4}};
    // The record carries the material handle, so the handle is closed after the message has been
    // sent, not before.
    FrameSendMsg(image, CTLIMG_MSG_SET_IMAGE, &record, nullptr);
    if (material)
        GrMaterialClose(material);
}

// Does nothing when the child does not exist, which lets OnEnd and SetBars run twice or without a
// start.
void DestroyChild(FrameId frame, int32_t code) {
    if (const FrameId child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

// Apart from m_startData it adds no fields; whether bars, subtitle or overlay are up is read from
// the existence of the child frames.
class CGmCinematic : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId frame = ThisFrame();
        FrameSetMouseFlags(frame, 0, ~0u);
        RegisterKeys();
        // Zero seconds gives full opacity at once, so the frame is black from its creation instead
        // of fading to black.
        if (FrameTestStyles(frame, GM_CINEMATIC_STYLE_START_BLACK))
            GmCinematicFade(frame, BLACK, TEX_OP_BLEND, 0);
        for (uint32_t id : NOTIFY_IDS)
            FrameRegisterMsg(frame, id);
    }

    void OnKeyDown(const FrameMsgKey *key) override {
        // The modifiers must match exactly, so extra or fewer ones are ignored. The player flag is
        // tested again here, not just at registration. The top bar's existence serves as the
        // on/off state of the toggle.
        if (key->code == GM_CINEMATIC_KEY_BARS && key->modifiers == GM_CINEMATIC_KEY_BARS_MODIFIERS &&
            MissionCliHasPlayerFlag4())
            SetBars(!FrameGetChild(ThisFrame(), GM_CINEMATIC_CHILD_BAR_TOP));
    }

    void OnLayout(const FrameMsgSize *size) override { Layout(size->width, size->height); }

    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = m->maxHeight;
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != GM_CINEMATIC_CHILD_SKIP || n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        // Disabled first, so one button sends one request. Nothing in this class enables it again;
        // a later cut-scene gets a fresh button because OnEnd destroys this one.
        FrameEnable(n->childId, 0);
        CinematicCliRequestSkip();
    }

    void OnTimer(const FrameMsgTimer *timer) override {
        if (timer->code != TIMER_SUBTITLE)
            return;
        // OnSubtitle starts this timer anew for each subtitle, so when it fires the child being
        // destroyed is the one it was set for.
        FrameKillTimer(ThisFrame(), TIMER_SUBTITLE);
        DestroyChild(ThisFrame(), GM_CINEMATIC_CHILD_SUBTITLE);
    }

    // The type behind msg depends on msgId, and a wrong pairing would read foreign memory. A null
    // payload is handled per case: subtitle, caption and fade-in are ignored, bars are turned off,
    // and a fade-out takes zero seconds.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        const FrameId frame = ThisFrame();
        switch (msgId) {
        case GM_CINEMATIC_MSG_SKIP_VOTES:
            OnSkipVotes(static_cast<const uint32_t *>(msg));
            break;
        case GM_CINEMATIC_MSG_START:
            // The pointer is kept as a plain number and never dereferenced; what counts is whether
            // it is zero.
            OnStart(reinterpret_cast<uintptr_t>(msg));
            break;
        case GM_CINEMATIC_MSG_SUBTITLE:
            if (msg)
                OnSubtitle(*static_cast<const GmCinematicSubtitle *>(msg));
            break;
        case GM_CINEMATIC_MSG_CAPTION:
            if (msg) {
                const auto *c = static_cast<const GmCinematicCaption *>(msg);
                ShowCaption(c->first, c->second, float(c->ms) / 1000.0f);
            }
            break;
        case GM_CINEMATIC_MSG_BARS:
            SetBars(msg && *static_cast<const uint32_t *>(msg) != 0);
            break;
        case GM_CINEMATIC_MSG_END:
            OnEnd();
            break;
        case GM_CINEMATIC_MSG_NO_SKIP:
            if (const FrameId skip = FrameGetChild(frame, GM_CINEMATIC_CHILD_SKIP))
                FrameEnable(skip, 0);
            break;
        case GM_CINEMATIC_MSG_FADE_OUT:
            FadeOut(msg ? *static_cast<const float *>(msg) : 0.0f);
            break;
        case GM_CINEMATIC_MSG_FADE_IN:
            if (msg) {
                const auto *f = static_cast<const GmCinematicFadeIn *>(msg);
                GmCinematicFade(frame, f->argb, f->texOp, f->seconds);
            }
            break;
        case GM_CINEMATIC_MSG_PLAYER_FLAGS:
            // Unregistering first drops the key for a player who has lost the flag, and keeps one
            // who still has it from registering it twice.
            FrameUnregisterKeys(frame);
            RegisterKeys();
            break;
        default:
            break;
        }
    }

private:
    void RegisterKeys() {
        if (MissionCliHasPlayerFlag4())
            FrameRegisterKey(ThisFrame(), GM_CINEMATIC_KEY_BARS, KEY_FLAGS);
    }

    // Cut-scene notices come from the server and may arrive out of order: a
    // second start keeps what the first made, an end or count without a
    // start finds nothing to change.
    void OnStart(uintptr_t data) {
        const FrameId frame = ThisFrame();
        if (!FrameGetChild(frame, GM_CINEMATIC_CHILD_SKIP)) {
            const FrameId skip = FrameCreate(frame, SKIP_STYLES, GM_CINEMATIC_CHILD_SKIP, UiCtlBtnProc, 0, nullptr);
            if (skip) {
                FrameSetLayer(skip, LAYER_FRONT);
                CtlBtnSetCodedText(skip, TextEncodeId(TEXT_SKIP));
            }
        } else {
            LogMsgA(1, "Cinematic: start while one runs");
        }
        // The count is checked apart from the skip button, so a second start can restore either
        // one alone. It stays hidden until OnSkipVotes receives a vote.
        if (!FrameGetChild(frame, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
            const FrameId count =
                FrameCreate(frame, SKIP_COUNT_STYLES, GM_CINEMATIC_CHILD_SKIP_COUNT, CtlTextProc, 0, nullptr);
            if (count)
                FrameSetLayer(count, LAYER_FRONT);
        }
        // SetBars also invalidates the layout, which gets the new skip button and count placed
        // along with the bars.
        SetBars(true);
        if (!data) {
            GmCinematicFade(frame, BLACK, TEX_OP_BLEND, 0);
            ShowCaption(TextEncodeId(TEXT_START_CAPTION_FIRST), TextEncodeId(TEXT_START_CAPTION_SECOND),
                        START_CAPTION_SECONDS);
        }
        // Stored on each start, so the latest one decides whether OnEnd removes the caption.
        m_startData = data;
    }

    void OnEnd() {
        const FrameId frame = ThisFrame();
        DestroyChild(frame, GM_CINEMATIC_CHILD_SKIP);
        DestroyChild(frame, GM_CINEMATIC_CHILD_SKIP_COUNT);
        SetBars(false);
        FrameKillTimer(frame, TIMER_SUBTITLE);
        DestroyChild(frame, GM_CINEMATIC_CHILD_SUBTITLE);
        // The overlay is faded but not destroyed. It remains as a transparent child that the next
        // GmCinematicFade recolours and reuses.
        FadeOut(END_FADE_SECONDS);
        if (!m_startData)
            DestroyChild(frame, GM_CINEMATIC_CHILD_CAPTION);
    }

    void OnSkipVotes(const uint32_t *votes) {
        const FrameId count = FrameGetChild(ThisFrame(), GM_CINEMATIC_CHILD_SKIP_COUNT);
        if (!count || !votes) {
            LogMsgA(1, "Cinematic: skip votes without a cut-scene");
            return;
        }
        // votes[0] is the number of votes and votes[1] the total, so {2, 3} fills the text with 2
        // and 3. With {0, 3} the old text is left alone and the label is hidden.
        if (votes[0])
            CtlTextSetCodedText(count, TextEncode(TEXT_SKIP_COUNT, TEXT_PARAM_NUM1, votes[0], TEXT_PARAM_NUM1 + 1,
                                                  votes[1], TEXT_PARAM_NONE));
        FrameShow(count, votes[0] ? 1 : 0);
    }

    void OnSubtitle(const GmCinematicSubtitle &subtitle) {
        const FrameId frame = ThisFrame();
        // The old timer must go with the old subtitle, or it would cut the new one short. Both go
        // before the text is checked, so an invalid subtitle still clears the one on screen.
        FrameKillTimer(frame, TIMER_SUBTITLE);
        DestroyChild(frame, GM_CINEMATIC_CHILD_SUBTITLE);
        if (!subtitle.coded || !TextValidateCoded(subtitle.coded)) {
            LogMsgA(1, "Cinematic: subtitle without coded text");
            return;
        }
        const FrameId text = FrameCreate(frame, SUBTITLE_STYLES, GM_CINEMATIC_CHILD_SUBTITLE, CtlTextMlProc, 0, nullptr);
        if (!text)
            return;
        FrameSetLayer(text, LAYER_FRONT);
        FrameSetTextStyle(text, SUBTITLE_TEXT_STYLE);
        FrameSendMsg(text, CTLTEXTML_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(SUBTITLE_FONT_FLAGS)), nullptr);
        CtlTextMlSetCodedText(text, subtitle.coded);
        FrameSetTimer(frame, TIMER_SUBTITLE, float(subtitle.ms) / 1000.0f);
    }

    void ShowCaption(const char16_t *first, const char16_t *second, float seconds) {
        const GmLabelParams params{first, second, 0, SafeSeconds(seconds), 0};
        if (const FrameId label = GmLabelShow(ThisFrame(), GM_CINEMATIC_CHILD_CAPTION, &params))
            FrameSetLayer(label, LAYER_CAPTION);
    }

    void SetBars(bool on) {
        const FrameId frame = ThisFrame();
        if (!on) {
            DestroyChild(frame, GM_CINEMATIC_CHILD_BAR_BOTTOM);
            DestroyChild(frame, GM_CINEMATIC_CHILD_BAR_TOP);
            return;
        }
        // Each bar is checked on its own, so calling this with bars already up creates no
        // duplicates, and a single absent bar is filled in.
        for (int32_t code : {GM_CINEMATIC_CHILD_BAR_BOTTOM, GM_CINEMATIC_CHILD_BAR_TOP}) {
            if (FrameGetChild(frame, code))
                continue;
            const FrameId bar = FrameCreate(frame, BAR_STYLES, code, CtlImgProc, 0, nullptr);
            if (!bar)
                continue;
            FrameSetLayer(bar, LAYER_BARS);
            SetSolidImage(bar, BLACK, TEX_OP_BLEND);
        }
        FrameInvalidateLayout(frame);
    }

    void FadeOut(float seconds) {
        if (const FrameId overlay = FrameGetChild(ThisFrame(), GM_CINEMATIC_CHILD_OVERLAY))
            FrameFade(overlay, 1, 0, SafeSeconds(seconds), 0);
    }

    // The y axis starts at the bottom edge, so the bottom bar is at 0 and the top bar at h - bar.
    // At 1920 x 1080 the bar is 67.5 high and the top one starts at 1012.5. Text is placed by the
    // computed bar height even when no bars are shown.
    void Layout(float w, float h) {
        const FrameId frame = ThisFrame();
        const float bar = GmCinematicBarHeight(w, h);
        if (const FrameId bottom = FrameGetChild(frame, GM_CINEMATIC_CHILD_BAR_BOTTOM))
            FrameSetRect(bottom, {0, 0}, {w, bar});
        if (const FrameId top = FrameGetChild(frame, GM_CINEMATIC_CHILD_BAR_TOP))
            FrameSetRect(top, {0, h - bar}, {w, bar});
        if (const FrameId skip = FrameGetChild(frame, GM_CINEMATIC_CHILD_SKIP)) {
            const FrameSize size = FrameGetPreferredSize(skip, w, bar);
            FrameSetRect(skip, {w - size.w, (bar - size.h) / 2}, size);
        }
        if (const FrameId count = FrameGetChild(frame, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
            const FrameSize size = FrameGetPreferredSize(count, w, bar);
            FrameSetRect(count, {(w - size.w) / 2, h - bar + (bar - size.h) / 2}, size);
        }
        if (const FrameId subtitle = FrameGetChild(frame, GM_CINEMATIC_CHILD_SUBTITLE)) {
            // The subtitle may use 80% of the width, 1536 of 1920, and is centred in the bottom
            // bar's strip, which it shares with the skip button.
            const FrameSize size = FrameGetPreferredSize(subtitle, w * SUBTITLE_WIDTH_SHARE, bar);
            FrameSetRect(subtitle, {(w - size.w) / 2, (bar - size.h) / 2}, size);
        }
    }

    // Zero before the first start and after a start without data. OnEnd reads it but does not
    // reset it.
    uintptr_t m_startData = 0;
};

}  // namespace

int32_t GmCinematicProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGmCinematic>(hdr, msg, out);
}

float GmCinematicBarHeight(float w, float h) {
    // At 1920 x 1080 the picture leaves 1080 - 1037.84 = 42.16, which is raised to 1080 / 8 = 135,
    // so each bar is 67.5. h must not be negative: the lower bound would then exceed the upper,
    // which std::clamp does not allow.
    const float both = std::clamp(h - w / LETTERBOX_ASPECT, h / 8, h / 2);
    return both / 2;
}

// Uses the root size, not the effects frame, and gives the same insets whether or not the bars are
// showing.
void GmCinematicGetBarInsets(FrameRect *insets) {
    const FrameSize screen = FrameGetRootSize();
    const float bar = GmCinematicBarHeight(screen.w, screen.h);
    *insets = {0, bar, 0, bar};
}

void GmCinematicFade(FrameId frame, uint32_t argb, uint32_t texOp, float seconds) {
    FrameId overlay = FrameGetChild(frame, GM_CINEMATIC_CHILD_OVERLAY);
    if (!overlay) {
        overlay = FrameCreate(frame, OVERLAY_STYLES, GM_CINEMATIC_CHILD_OVERLAY, CtlImgProc, 0, nullptr);
        if (!overlay)
            return;
        FrameSetLayer(overlay, LAYER_OVERLAY);
        // A new overlay starts transparent, so it cannot cover the view before the fade below
        // takes hold.
        FrameSetOpacity(overlay, 0);
    }
    SetSolidImage(overlay, argb, texOp);
    seconds = SafeSeconds(seconds);
    // At once is a fade of no time, so a fade still running ends here too.
    FrameFade(overlay, seconds > 0 ? 0.0f : 1.0f, 1, seconds, FRAME_FADE_FROM_SOURCE);
}
