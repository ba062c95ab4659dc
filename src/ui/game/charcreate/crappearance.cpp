/*
 * Hosts four appearance pickers in one frame, telling one to open and the rest to fold. Creation
 * adds the pickers as children, registers the messages the group wants and opens the hair style
 * picker. From then on a mouse-over change opens the picker that holds the new frame. Sizing
 * stacks the pickers in two columns, and a sex or profession change asks for a new layout.
 */
#include "ui/game/charcreate/crappearance.h"

#include "base/os/exe/errdump/ederror.h"
#include "char/chardata.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "ui/game/charcreate/crappearancepick.h"
#include "ui/game/charcreate/crcontext.h"

namespace {

constexpr uint32_t STYLE_PICKER = 0x100;

struct PickerDef {
    const char16_t *name;
    uint32_t property;
    uint32_t preset;
};

// The row number doubles as the child id and picks the column in Size, so the order must match the
// CR_APPEARANCE_CHILD constants.
constexpr PickerDef s_pickers[CR_APPEARANCE_PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3},
};

struct CrAppearanceGroup {
    FrameId frameId;
    CrContext *context;
};

FrameId Picker(FrameId id, uint32_t i) {
    return FrameGetChild(id, int32_t(i));
}

void Open(FrameId id, uint32_t open) {
    // Each picker gets 1 or 0, so the one open before folds in the same pass.
    for (uint32_t i = 0; i < CR_APPEARANCE_PICKERS; ++i)
        FrameSendMsg(Picker(id, i), CR_PICK_MSG_OPEN, FrameMsgFromValue(i == open), nullptr);
}

void Create(const FrameMsgHdr *hdr, CrContext *context) {
    ASSERTMSG(context, "msg.createParam");
    const FrameId id = hdr->frameId;
    CtlInstanceCreate<CrAppearanceGroup>(hdr, id, context);
    for (uint32_t i = 0; i < CR_APPEARANCE_PICKERS; ++i) {
        // Lives only for this iteration, so the picker must copy what it needs while FrameCreate
        // runs.
        const CrAppearancePickerCreate param{context, s_pickers[i].property, s_pickers[i].preset};
        FrameCreate(id, STYLE_PICKER, int32_t(i), CrAppearancePickerProc, reinterpret_cast<uintptr_t>(&param),
                    s_pickers[i].name);
    }
    FrameSetForm(id, u"CharCreate-AppearanceGroup");
    FrameRegisterMsg(id, CR_MSG_SEX_CHANGED);
    FrameRegisterMsg(id, CR_MSG_PROFESSION_CHANGED);
    FrameRegisterMsg(id, FRAME_MSG_MOUSE_OVER_CHANGED);
    for (uint32_t i = 0; i < CR_APPEARANCE_PICKERS; ++i)
        FrameInvalidateLayout(Picker(id, i));
    FrameSendMsg(Picker(id, CR_APPEARANCE_CHILD_HAIR_STYLE), CR_PICK_MSG_OPEN, FrameMsgFromValue(1), nullptr);
}

// The picker that holds the frame now under the mouse opens.
void MouseOverChanged(FrameId id, const FrameMsgMouseOverChanged *m) {
    // With no frame under the mouse the last opened picker stays open.
    if (!m->newId)
        return;
    for (uint32_t i = 0; i < CR_APPEARANCE_PICKERS; ++i) {
        const FrameId picker = Picker(id, i);
        if (m->newId == picker || FrameIsAncestor(picker, m->newId)) {
            Open(id, i);
            return;
        }
    }
}

void Size(FrameId id, const FrameMsgSize *size) {
    // The next free upper edge of each column. With a height of 700 both start at 664; a picker
    // 173 high is placed at y 491 and the next one ends at 451.
    float top[2] = {size->height - CR_APPEARANCE_TOP, size->height - CR_APPEARANCE_TOP};
    for (uint32_t i = 0; i < CR_APPEARANCE_PICKERS; ++i) {
        const uint32_t side = i / 2;  // hair on the left, face and skin on the right
        const FrameId picker = Picker(id, i);
        const FrameSize s = FrameGetPreferredSize(picker, size->width, size->height);
        const float x = side ? size->width - s.w - CR_APPEARANCE_SIDE : CR_APPEARANCE_SIDE;
        FrameSetRect(picker, {x, top[side] - s.h}, s);
        top[side] -= s.h + CR_APPEARANCE_GAP;
    }
}

}  // namespace

int32_t CrAppearanceGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        // Frees the group's record but not the CrContext it points to; the message then still
        // reaches FrameDefProc.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<CrAppearanceGroup>(hdr));
        break;
    case FRAME_MSG_MOUSE_OVER_CHANGED:
        MouseOverChanged(hdr->frameId, static_cast<const FrameMsgMouseOverChanged *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        Size(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case CR_MSG_SEX_CHANGED:
    case CR_MSG_PROFESSION_CHANGED:
        // Picker heights follow the number of choices, which may differ now.
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
