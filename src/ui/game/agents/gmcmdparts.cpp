/*
 * Supplies the commander panels with shared pieces as free functions that keep no state: the
 * caller owns the image lists and frames and passes them in. Lists are opened once, drawn from at
 * each paint and closed at the end. The text helpers return a coded string that GmCmdSetTip hands
 * to the frame. The portrait is created first and gets its agent later.
 */
#include "ui/game/agents/gmcmdparts.h"

#include "agentview/avapi.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/hud/gmeffects.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t LAYER_IMAGE = 0;
constexpr uint32_t LAYER_HIGHLIGHT = 5;
constexpr uint32_t ALLEGIANCE_FOE = 2;
constexpr uint32_t ALLEGIANCE_NEUTRAL = 3;
constexpr uint32_t TEXT_UNKNOWN = 704;
constexpr float UPKEEP_GAP = 9;
constexpr float EFFECTS_GAP = 3;

HFrameImageList MakeList(GrFormat format, uint32_t op, uint32_t flags, Coord2u artDims, uint32_t art, uint32_t count) {
    return UiArtImageList(format, op, flags, {32, 32}, artDims, art, count);
}

}  // namespace

// Both handles must be null on entry, so a second open without a close in between trips the
// asserts.
void GmCmdListsOpen(GmCmdImageLists *lists, uint32_t art, Coord2u artDims, uint32_t count, uint32_t highlightArt) {
    ASSERTMSG(!lists->buttons, "!sm_buttonImageList");
    ASSERTMSG(!lists->highlight, "!sm_highlightImageList");
    lists->buttons = MakeList(2, 7, 18, artDims, art, count);
    lists->highlight = MakeList(21, 14, 0x100000, {32, 32}, highlightArt, 1);
}

void GmCmdListsClose(GmCmdImageLists *lists) {
    for (HFrameImageList *list : {&lists->buttons, &lists->highlight})
        UiImageListClose(list);
}

// Each bit of layers stands for one layer: layer 0 is 1 and layer 5 is 32, so a mask of 1 adds the
// image but no highlight, even with the mouse over. A null list adds nothing.
void GmCmdPaintButton(FrameId id, const GmCmdImageLists &lists, const FrameRect &rect, uint32_t image, bool over,
                      uint32_t layers) {
    if ((layers & (1u << LAYER_IMAGE)) && lists.buttons)
        FrameContentAddImage(id, &rect, lists.buttons, image, LAYER_IMAGE, nullptr);
    if (over && (layers & (1u << LAYER_HIGHLIGHT)) && lists.highlight)
        FrameContentAddImage(id, &rect, lists.highlight, 0, LAYER_HIGHLIGHT, nullptr);
}

// The size is in bytes and includes the terminator: four characters give (4 + 1) * 2 = 10.
void GmCmdSetTip(FrameId id, const char16_t *coded) {
    FrameSetTooltip(id, 0, UiTipProc, coded, uint32_t((StrLen(coded) + 1) * sizeof(char16_t)));
}

const char16_t *GmCmdEncodeName(uint32_t text, const char16_t *name) {
    if (name)
        return TextEncode(text, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
    return TextEncode(text, TEXT_PARAM_ID1, TEXT_UNKNOWN, TEXT_PARAM_NONE);
}

// An unknown name keeps its position but changes from a string to a text id parameter, hence one
// call for each combination.
const char16_t *GmCmdEncodeNames(uint32_t text, const char16_t *first, const char16_t *second) {
    if (first && second)
        return TextEncode(text, TEXT_PARAM_STR1, first, TEXT_PARAM_STR1 + 1, second, TEXT_PARAM_NONE);
    if (first)
        return TextEncode(text, TEXT_PARAM_STR1, first, TEXT_PARAM_ID1 + 1, TEXT_UNKNOWN, TEXT_PARAM_NONE);
    if (second)
        return TextEncode(text, TEXT_PARAM_ID1, TEXT_UNKNOWN, TEXT_PARAM_STR1 + 1, second, TEXT_PARAM_NONE);
    return TextEncode(text, TEXT_PARAM_ID1, TEXT_UNKNOWN, TEXT_PARAM_ID1 + 1, TEXT_UNKNOWN, TEXT_PARAM_NONE);
}

// Zero and agents not in view are turned away before the definition and allegiance are asked for.
bool GmCmdLockable(uint32_t target) {
    return target && AvAgentExists(target) && AvGetAgentDef(target) == AV_VIEW_CHAR &&
           (AvCharGetAllegiance(target) == ALLEGIANCE_FOE || AvCharGetAllegiance(target) == ALLEGIANCE_NEUTRAL);
}

FrameId GmCmdDollCreate(FrameId panel, uint32_t style, int32_t code) {
    const FrameId doll = FrameCreate(panel, style, code, GmAgentDollProc, 0, nullptr);
    const GmDollControls controls{0, 0, 14};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CONTROLS, &controls, nullptr);
    return doll;
}

void GmCmdDollShow(FrameId doll, const void *value) {
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, value, nullptr);
    const GmDollCamera camera{3, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
}

// Rows go down from the panel's lower edge at y = 0. With heights 26 and 32 the first spans -35 to
// -9 and the second -70 to -38; a row whose child does not exist takes no space.
void GmCmdPlaceEffects(FrameId panel, const GmCmdEffectRow (&rows)[2], float width, float height) {
    float below = -UPKEEP_GAP;
    for (const GmCmdEffectRow &row : rows) {
        const FrameId display = FrameGetChild(panel, row.code);
        if (!display)
            continue;
        // The icon size goes first so that the preferred size is measured with it.
        FrameSendMsg(display, GM_EFFECT_MSG_SET_ICON_SIZE, &row.iconSize, nullptr);
        const FrameSize s = FrameGetPreferredSize(display, width, height);
        below -= s.h;
        FrameSetRect(display, {0, below}, s);
        below -= EFFECTS_GAP;
    }
}
