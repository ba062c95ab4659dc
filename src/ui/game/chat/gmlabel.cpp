/*
 * Shows a title and a subtitle that fade in on separate timers and fade out together, either with
 * a caller's texts or with the current map's name. GmLabelShow and GmLabelShowArea close the
 * labels still up, fill a GmLabelRecord and create a frame whose OnCreate reads it. The title's
 * timer tick arms the other two, for the subtitle and the fade-out. s_labels holds the labels that
 * GmLabelCloseAll can still reach; OnCreate adds to it and OnDestroy removes.
 */
#include "ui/game/chat/gmlabel.h"

#include <algorithm>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/gmapi.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x24100;
constexpr uint32_t TEXT_GUILD = 510;
constexpr uint32_t TEXT_HELD_BY = 33061;

// Live labels, ascending by frame id.
TArray<FrameId> s_labels;

// Binary search. On a miss *index is the place that keeps the list ascending, which Register
// needs: with ids 10, 20 and 40, a search for 30 returns false and index 2.
bool Find(FrameId label, uint32_t *index) {
    uint32_t lo = 0, hi = s_labels.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (s_labels[mid] < label)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return lo < s_labels.Count() && s_labels[lo] == label;
}

void Register(FrameId label) {
    uint32_t index;
    if (!Find(label, &index))
        *s_labels.Insert(index) = label;
}

// An unknown id is no error: GmLabelCloseAll empties the list before the fading frames are
// destroyed and get here through OnDestroy.
void Unregister(FrameId label) {
    uint32_t index;
    if (Find(label, &index))
        s_labels.Delete(index);
    if (!s_labels.Count())
        s_labels.Free();
}

// Whole seconds, held in 16 bits each; times from the server may be
// anything.
uint32_t WholeSeconds(float seconds) {
    // The comparison fails for NaN as well as for negative values, so both give 0. The cap comes
    // before the rounding to keep the result within 16 bits.
    return seconds >= 0 ? MathRoundUnsigned(std::min(seconds, 65535.0f)) : 0;
}

// Hold goes in the upper half and fade in the lower: 5 and 2 seconds give 0x00050002.
uint32_t PackTimes(float hold, float fade) {
    return WholeSeconds(hold) << 16 | WholeSeconds(fade);
}

class CGmLabel : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        // Comes before the record check, so a label without a record can be closed through the
        // list too.
        Register(id);
        const auto *record = reinterpret_cast<const GmLabelRecord *>(*static_cast<const uintptr_t *>(msg));
        if (!record) {
            LogMsgA(1, "Label: created without its record");
            return;
        }
        MakeText(GM_LABEL_CHILD_TITLE, GM_LABEL_TITLE_STYLE, record->title, record->color);
        MakeText(GM_LABEL_CHILD_SUBTITLE, int32_t(record->subtitleStyle), record->subtitle, record->color);
        // The record is a local of the function that creates the label, so the times are packed
        // into the frame's user data for the later ticks.
        FrameSetUserData(id, int32_t(PackTimes(record->hold, record->fade)));
        FrameSetTimer(id, GM_LABEL_TIMER_TITLE, record->delay);
    }

    void OnDestroy() override { Unregister(ThisFrame()); }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const FrameId title = FrameGetChild(id, GM_LABEL_CHILD_TITLE);
        const FrameId subtitle = FrameGetChild(id, GM_LABEL_CHILD_SUBTITLE);
        const float w = size->width, h = size->height;
        const FrameSize s0 = title ? FrameGetPreferredSize(title, w, h) : FrameSize{0, 0};
        const FrameSize s1 = subtitle ? FrameGetPreferredSize(subtitle, w, h) : FrameSize{0, 0};
        // Centres the block of both lines and the gap. Y grows upward, so the subtitle at y is the
        // lower line and the title stands above it.
        const float y = h / 2 - (s0.h + s1.h + GM_LABEL_LINE_GAP) / 2;
        if (subtitle)
            FrameSetRect(subtitle, {w / 2 - s1.w / 2, y}, s1);
        if (title)
            FrameSetRect(title, {w / 2 - s0.w / 2, y + s1.h + GM_LABEL_LINE_GAP}, s0);
    }

    void OnTimer(const FrameMsgTimer *timer) override {
        const FrameId id = ThisFrame();
        // Each timer serves for one tick; stopping it here keeps its fade from starting over.
        FrameKillTimer(id, timer->code);
        switch (timer->code) {
        case GM_LABEL_TIMER_TITLE:
            if (const FrameId title = FrameGetChild(id, GM_LABEL_CHILD_TITLE))
                FrameFade(title, 0, 1, Fade(), 0);
            FrameSetTimer(id, GM_LABEL_TIMER_SUBTITLE, GM_LABEL_SUBTITLE_DELAY);
            // Hold counts from the start of the title's fade-in, not from its end: with hold 5 and
            // fade 2 the title is fully visible for 3 seconds.
            FrameSetTimer(id, GM_LABEL_TIMER_FADE_OUT, float(Times() >> 16));
            break;
        case GM_LABEL_TIMER_SUBTITLE:
            if (const FrameId subtitle = FrameGetChild(id, GM_LABEL_CHILD_SUBTITLE))
                FrameFade(subtitle, 0, 1, Fade(), 0);
            break;
        case GM_LABEL_TIMER_FADE_OUT:
            FrameFade(id, 1, 0, Fade(), FRAME_FADE_DESTROY);
            break;
        default:
            break;
        }
    }

private:
    uint32_t Times() const { return uint32_t(FrameGetUserData(ThisFrame())); }
    float Fade() const { return float(Times() & 0xFFFF); }

    // The text stays transparent until its timer fades it in. A null or empty string still makes
    // the child, only without a text.
    void MakeText(int32_t code, int32_t style, const char16_t *coded, uint32_t color) {
        const FrameId text = FrameCreate(ThisFrame(), TEXT_STYLES, code, CtlTextProc, 0, nullptr);
        if (!text)
            return;
        FrameSetTextStyle(text, style);
        FrameSetOpacity(text, 0);
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        if (coded && *coded)
            CtlTextSetCodedText(text, coded);
    }
};

// The line under a map's name that says what kind of place it is.
uint32_t AreaSubtitleText(uint32_t type) {
    // Types without a line of their own give 0, for which GmLabelShowArea leaves out the kind
    // line.
    switch (type) {
    case 0:
        return 819;
    case 1:
    case 12:
    case 15:
        return 23682;
    case 2:
    case 14:
        return 23681;
    case 5:
    case 6:
        return 31435;
    case 7:
        return 818;
    case 8:
        return 1213;
    case 9:
        return 820;
    case 10:
        return 32240;
    case 11:
        return 31434;
    case 13:
        return 32241;
    case 18:
        return 71287;
    case 19:
        return 77605;
    default:
        return 0;
    }
}

constexpr uint32_t LOCATION_GUILD_HALL = 4;

}  // namespace

FrameId GmLabelShow(FrameId parent, int32_t code, const GmLabelParams *params) {
    if (!params) {
        LogMsgA(1, "Label: shown without its texts");
        return 0;
    }
    // Must come before the new label is created, which would otherwise be in the list and fade out
    // with the old ones.
    GmLabelCloseAll();
    const bool hasSubtitle = params->subtitle && *params->subtitle;
    // The large style needs both the flag and a subtitle that is not empty. A time of 0 or less
    // falls back to the default.
    const GmLabelRecord record{params->title,
                               params->subtitle,
                               hasSubtitle && params->subtitleLarge ? GM_LABEL_SUBTITLE_STYLE_LARGE
                                                                    : GM_LABEL_SUBTITLE_STYLE,
                               params->color,
                               0,
                               params->seconds > 0 ? params->seconds : GM_LABEL_DEFAULT_SECONDS,
                               GM_LABEL_FADE_SECONDS};
    return FrameCreate(parent, 0, code, GmLabelProc, reinterpret_cast<uintptr_t>(&record), nullptr);
}

void GmLabelShowArea(FrameId view) {
    const uint32_t mission = MissionCliGetMissionId();
    if (mission == GM_LABEL_MISSION_UNNAMED)
        return;
    if (mission >= MISSIONS) {
        LogMsgA(1, "Label: no map label for mission %u", mission);
        return;
    }
    const uint32_t type = GmMissionGetLocationType(mission);
    // Types 2, 14 and 18 get a label on any map; the others only on the outpost map.
    if (type != 2 && type != 14 && type != 18 && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return;
    const ConstMission &record = ConstMissionGetClientData(mission);
    if (!record.nameId)
        return;  // a map without a name has nothing to show
    const char16_t *subtitle = nullptr;
    uint32_t style = GM_LABEL_SUBTITLE_STYLE;
    if (type == LOCATION_GUILD_HALL) {
        // The guild client learns the hall's guild from the server, which
        // may not have told it yet.
        const uint32_t guild = GuildCliGetMarkedGuildId();
        const char16_t *name = guild ? GuildCliGuildGetName(guild) : nullptr;
        const char16_t *tag = guild ? GuildCliGuildGetTag(guild) : nullptr;
        // Both parts must be known, or the guild line is left out and the map's name is still
        // shown.
        if (name && tag) {
            subtitle = TextEncode(TEXT_GUILD, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1, tag, TEXT_PARAM_NONE);
            style = GM_LABEL_SUBTITLE_STYLE_LARGE;
        } else {
            LogMsgA(1, "Label: guild hall of mission %u without its guild", mission);
        }
    } else if (const uint32_t text = AreaSubtitleText(type)) {
        subtitle = TextEncodeId(text);
    }
    if (record.guildThreshold != 0) {
        // Where a guild holds the map, its name and tag form one coded text, which is then nested
        // with the kind line inside TEXT_HELD_BY.
        if (const GuildLocation *holder = GuildCliLocationFind(mission)) {
            const char16_t *guild = TextEncode(TEXT_GUILD, TEXT_PARAM_STR1, holder->guildName, TEXT_PARAM_STR1 + 1,
                                               holder->guildTag, TEXT_PARAM_NONE);
            // Without a kind line the holder's line stands alone.
            subtitle = subtitle ? TextEncode(TEXT_HELD_BY, TEXT_PARAM_CODED1, subtitle, TEXT_PARAM_CODED1 + 1, guild,
                                             TEXT_PARAM_NONE)
                                : guild;
            style = GM_LABEL_SUBTITLE_STYLE_LARGE;
        }
    }
    // Placed after the early returns, so a map that gets no label leaves the current one standing.
    GmLabelCloseAll();
    const GmLabelRecord label{TextEncodeId(record.nameId), subtitle, style, 0,
                              GM_LABEL_AREA_DELAY, GM_LABEL_AREA_HOLD, GM_LABEL_FADE_SECONDS};
    FrameCreate(view, 0, GM_LABEL_AREA_CHILD, GmLabelProc, reinterpret_cast<uintptr_t>(&label), nullptr);
}

// Stops the pending timers so that none starts another fade, then fades each label to its
// destruction. The list is emptied at once, so a second call does not restart the fade of labels
// already on their way out.
void GmLabelCloseAll() {
    for (uint32_t i = 0; i < s_labels.Count(); ++i) {
        const FrameId label = s_labels[i];
        FrameKillTimer(label, GM_LABEL_TIMER_TITLE);
        FrameKillTimer(label, GM_LABEL_TIMER_SUBTITLE);
        FrameKillTimer(label, GM_LABEL_TIMER_FADE_OUT);
        FrameFade(label, 1, 0, GM_LABEL_CLOSE_SECONDS, FRAME_FADE_DESTROY);
    }
    s_labels.Free();
}

int32_t GmLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Adds to the styles already set. Filling the parent is what makes OnLayout centre the lines
    // in the whole view.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_FILL_PARENT;
        return 0;
    }
    return UiCtlInstanceProc<CGmLabel>(hdr, msg, out);
}

// Labels closed by GmLabelCloseAll no longer count, even while they fade; one that fades by its
// own timer counts until it is destroyed.
uint32_t GmLabelGetCount() {
    return s_labels.Count();
}
