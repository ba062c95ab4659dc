/*
 * Lets the player dye the starting equipment in character creation: a page frame holds one slot
 * frame per item slot, each with the item's picture and a colour pick, and the head slot adds a
 * check box. A choice travels upwards as a notification, from control to slot frame to page, and
 * the page writes it into the shared CrContext. Changes of the context come back as registered
 * CR_MSG messages, on which the page reads the context again and sends item and colour down to the
 * slots. Colours pass upwards as indices into the list of CrItemColorDyeList, so pick and page
 * must use that same list.
 */
#include "ui/game/charcreate/critemcolor.h"

#include "item/cli/itclimodel.h"

#include "base/os/exe/errdump/ederror.h"
#include "const/tool/constitemcolor.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/charcreate/crappearancepick.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictltip.h"
#include "ui/game/controls/gmctlcolorpick.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

// The only creation state in which PageNotify plays its sound.
constexpr uint32_t CREATE_STATE_BODY = 4;
constexpr uint32_t SLOT_TORSO = 1;
constexpr uint32_t PROFESSION_NO_HEAD_COLOR_A = 6;  // their head pieces take no colour
constexpr uint32_t PROFESSION_NO_HEAD_COLOR_B = 9;
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr int32_t LABEL_FONT_FLAGS = 16;
constexpr uint32_t STYLE_COLORS = 0x100;
constexpr uint32_t COLOR_PICK_ROWS = 2;
constexpr uint32_t ITEM_IMAGE_STYLES = GM_CTL_ITEM_STYLE_NO_PLATE2;
constexpr float SHOW_HEAD_BOX = 16;
constexpr float SHOW_HEAD_GAP = 2;

struct SlotNames {
    const char16_t *frame;
    const char16_t *label;
    uint32_t text;
};
// The row index is the slot number, which is also the slot frame's child code, so the order of the
// rows must match the context's slots.
constexpr SlotNames s_slotNames[CR_ITEM_COLOR_SLOTS] = {
    {u"Head", u"HeadLabel", 385},   {u"Torso", u"TorsoLabel", 386}, {u"Legs", u"LegsLabel", 387},
    {u"Hands", u"HandsLabel", 388}, {u"Feet", u"FeetLabel", 389},
};

// The first three forms are set on a slot frame, the two group forms on the page itself.
constexpr const char16_t *FORM_PICK = u"CharCreate-ItemColorPick";
constexpr const char16_t *FORM_PICK_HEAD = u"CharCreate-ItemColorPickHead";
constexpr const char16_t *FORM_NO_HELM_COLOR = u"CharCreate-ItemColorNoHelmColor";
constexpr const char16_t *FORM_GROUP = u"CharCreate-ItemColorGroup";
constexpr const char16_t *FORM_GROUP_NO_HELM_COLOR = u"CharCreate-ItemColorGroupNoHelmColor";

// The context is borrowed: it arrives as the create parameter, and since the handlers read it on
// later messages it must outlive the page.
struct CrItemColorPage {
    CrContext *context;
    FrameId frameId;
};

struct CrItemColorSlot {
    FrameId frameId;
    uint32_t slot;
    bool showingColor;  // the pick's click shows the context's colour, no choice
};

// True for professions 6 and 9. The result selects the page's group form and, on a profession
// change, the head slot's form.
bool HeadTakesNoColor(uint32_t profession) {
    return profession == PROFESSION_NO_HEAD_COLOR_A || profession == PROFESSION_NO_HEAD_COLOR_B;
}

void PlaySound() {
    char16_t path[3];
    UiPlaySound(UiArtPath(CR_ITEM_COLOR_SOUND, path), 0);
}

// The head slot's check box: a skinned check box with a 16-square box.
int32_t ShowHeadProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlBtnProc;
        return 0;
    // The caller's buffer receives box width, box height and gap, here 16, 16 and 2.
    case CTLBTN_MSG_BOX_METRICS:
        ASSERTMSG(out, "out");
        *static_cast<CtlBtnBoxMetrics *>(out) = {SHOW_HEAD_BOX, SHOW_HEAD_BOX, SHOW_HEAD_GAP};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ slot frame

const char16_t *SlotForm(uint32_t slot) {
    return slot == 0 ? FORM_PICK_HEAD : FORM_PICK;
}

// Item 0 stands for an empty slot. It still goes to the icon, so an earlier picture does not stay
// behind.
void SlotSetItem(const CrItemColorSlot *s, uint32_t item) {
    const FrameId id = s->frameId;
    const GmCtlItemImageSet set{0, item, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMsg(FrameGetChild(id, CR_ITEM_COLOR_CHILD_ICON), GM_CTL_ITEM_MSG_SET, &set, nullptr);
    const FrameId colors = FrameGetChild(id, CR_ITEM_COLOR_CHILD_COLORS);
    uint32_t modelType = 0;
    // Only a head piece can lack dyeable parts here, so other slots and an empty head slot skip
    // the model lookup and keep their colour pick.
    if (s->slot == 0 && item)
        modelType = ItemCliItemGetModelType(item);
    // A plain head model hides the pick and changes the form with it; the other branch undoes
    // both, so changing from a plain piece to a dyeable one brings the pick back.
    if (modelType == CR_ITEM_COLOR_HEAD_MODEL_PLAIN_A || modelType == CR_ITEM_COLOR_HEAD_MODEL_PLAIN_B) {
        FrameShow(colors, 0);
        FrameSetForm(id, FORM_NO_HELM_COLOR);
    } else {
        FrameShow(colors, 1);
        FrameSetForm(id, SlotForm(s->slot));
    }
    FrameInvalidateSize(id);
}

// Translates a colour into its index in the dye list, because the pick selects by index: a colour
// equal to list[2] sends 2. A colour outside the list leaves the pick's selection as it was.
void SlotSetColor(CrItemColorSlot *s, uint32_t color) {
    uint32_t count = 0;
    const uint32_t *list = CrItemColorDyeList(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == color) {
            // Selecting may make the pick notify as if the player had clicked. While the flag is
            // set SlotNotify drops that, otherwise merely showing a colour would write it back to
            // the context and, for the head, switch the helm on.
            s->showingColor = true;
            FrameSendMsg(FrameGetChild(s->frameId, CR_ITEM_COLOR_CHILD_COLORS), GM_CTL_COLOR_PICK_MSG_SELECT,
                         FrameMsgFromValue(int32_t(i)), nullptr);
            s->showingColor = false;
            return;
        }
    }
}

void SlotCreate(const FrameMsgHdr *hdr, uint32_t slot) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    const FrameId id = hdr->frameId;
    CtlInstanceCreate<CrItemColorSlot>(hdr, id, slot, false);
    const GmCtlItemImageCreate image{ITEM_IMAGE_STYLES, 0, 0, GM_CTL_ITEM_TYPES};
    const FrameId icon = FrameCreate(id, 0, CR_ITEM_COLOR_CHILD_ICON, GmCtlItemImageProc,
                                     reinterpret_cast<uintptr_t>(&image), u"ItemIcon");
    FrameSetMouseFlags(icon, 0, ~0u);
    uint32_t count = 0;
    const uint32_t *list = CrItemColorDyeList(&count);
    // The pick is given a pointer to the dye list, which has static storage and so stays valid for
    // as long as the frame lives. It starts with no choice; the page sends the slot's colour once
    // the frame exists.
    const GmCtlColorPickCreate pick{list, 0, 0, count, COLOR_PICK_ROWS, GM_CTL_COLOR_PICK_NONE};
    FrameCreate(id, STYLE_COLORS, CR_ITEM_COLOR_CHILD_COLORS, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&pick),
                u"Colors");
    // Only the head slot gets this child. SlotNotify relies on that when it looks the box up to
    // find out whether a colour pick must also show the head piece.
    if (slot == 0) {
        const FrameId box =
            FrameCreate(id, CTLBTN_STYLE_CHECKBOX, CR_ITEM_COLOR_CHILD_SHOW_HEAD, ShowHeadProc, 0, u"ShowHead");
        CtlBtnSetCodedText(box, TextEncodeId(CR_ITEM_COLOR_TEXT_SHOW_HEAD));
    }
    FrameSetForm(id, SlotForm(slot));
    // Brings the message on which CrItemColorSlotProc empties the slot.
    FrameRegisterMsg(id, UI_MSG_GAME_LEFT);
}

void SlotNotify(const CrItemColorSlot *s, const FrameMsgNotify *n) {
    // The id is copied first because notifying the parent may destroy this frame and free s with
    // it.
    const FrameId id = s->frameId;
    if (n->childCode == CR_ITEM_COLOR_CHILD_SHOW_HEAD && s->slot == 0) {
        // The button's other notifications are no change of the check mark and must not reach the
        // page.
        if (n->notifyCode != CTLBTN_NOTIFY_CHECKED && n->notifyCode != CTLBTN_NOTIFY_UNCHECKED)
            return;
        PlaySound();
        FrameNotifyParent(id, CR_ITEM_COLOR_NOTIFY_SHOW_HEAD, n->notifyCode == CTLBTN_NOTIFY_CHECKED ? 1 : 0, 0);
        return;
    }
    if (n->childCode != CR_ITEM_COLOR_CHILD_COLORS || n->notifyCode != GM_CTL_COLOR_PICK_NOTIFY_PICK ||
        s->showingColor)
        return;
    // The page receives the slot number in param1 and the index in the dye list in param2. Picking
    // the third colour for the legs sends 2 and 2.
    FrameNotifyParent(id, CR_ITEM_COLOR_NOTIFY_COLOR, intptr_t(s->slot), n->param1);
    // From here on s may be gone, so only the copied id is used, and only while its frame still
    // exists.
    if (!FrameIsValid(id))
        return;
    // Picking a head colour shows the head piece it dyes.
    if (const FrameId box = FrameGetChild(id, CR_ITEM_COLOR_CHILD_SHOW_HEAD)) {
        // The box and the context's flag are set together, so the check mark agrees with what the
        // context holds.
        FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        FrameNotifyParent(id, CR_ITEM_COLOR_NOTIFY_SHOW_HEAD, 1, 0);
    }
}

// ------------------------------------------------------------ page

CrItemColorPage *Page(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CrItemColorPage>(hdr);
}

FrameId SlotFrame(const CrItemColorPage *page, uint32_t slot) {
    return FrameGetChild(page->frameId, int32_t(slot));
}

// Has to run again whenever the profession changes, since professions 6 and 9 use the group form
// without a helm colour.
void SetPageForm(const CrItemColorPage *page) {
    const bool noHelmColor = HeadTakesNoColor(page->context->GetProfession());
    FrameSetForm(page->frameId, noHelmColor ? FORM_GROUP_NO_HELM_COLOR : FORM_GROUP);
}

// Start and target are the same value and the fade is told to begin at its given start, so the
// slot takes this opacity directly instead of gliding from its present one as in PageMouseOver.
void SetInitialOpacity(const CrItemColorPage *page, uint32_t slot) {
    const float opacity = CrItemColorInitialOpacity(page->context->GetProfession(), slot);
    FrameFade(SlotFrame(page, slot), opacity, opacity, CR_ITEM_COLOR_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
}

// The context is the source of the colour. It travels as a signed message value and the slot frame
// casts it back to unsigned, which leaves its bits unchanged.
void SendColor(const CrItemColorPage *page, uint32_t slot) {
    FrameSendMsg(SlotFrame(page, slot), CR_ITEM_COLOR_MSG_SET_COLOR,
                 FrameMsgFromValue(int32_t(page->context->SlotGetColor(slot))), nullptr);
}

void SendItem(const CrItemColorPage *page, uint32_t slot) {
    FrameSendMsg(SlotFrame(page, slot), CR_ITEM_COLOR_MSG_SET_ITEM,
                 FrameMsgFromValue(int32_t(page->context->SlotGetEquippedItem(slot))), nullptr);
}

void PageCreate(const FrameMsgHdr *hdr, CrContext *context) {
    ASSERTMSG(context, "msg.createParam");
    const FrameId id = hdr->frameId;
    // The instance is made before the children, because the sends in the loop below need its
    // context and frame id.
    const CrItemColorPage *page = CtlInstanceCreate<CrItemColorPage>(hdr, context, id);
    for (uint32_t slot = 0; slot < CR_ITEM_COLOR_SLOTS; ++slot) {
        const SlotNames &names = s_slotNames[slot];
        // The slot number serves twice: as child code, by which SlotFrame finds the frame, and as
        // create parameter, from which the slot frame learns which slot it is.
        const FrameId frame = FrameCreate(id, 0, int32_t(slot), CrItemColorSlotProc, slot, names.frame);
        FramePushClass(frame, UiCtlTipProc, 0);
        // The offset keeps label codes apart from the slot frames' codes, which start at 0.
        const FrameId label = FrameCreate(id, 0, int32_t(slot) + CR_ITEM_COLOR_LABEL_CODE, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(TextEncodeId(names.text)), names.label);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        // The message takes the colour by pointer, so the constant needs a variable with an
        // address.
        const uint32_t color = LABEL_COLOR;
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(LABEL_FONT_FLAGS), nullptr);
        FramePushClass(label, CrLabelArtProc, 0);
        SendColor(page, slot);
        SendItem(page, slot);
        SetInitialOpacity(page, slot);
    }
    FrameRegisterMsg(id, CR_MSG_SEX_CHANGED);
    FrameRegisterMsg(id, CR_MSG_SLOT_ITEM_CHANGED);
    FrameRegisterMsg(id, CR_MSG_PROFESSION_CHANGED);
    FrameRegisterMsg(id, FRAME_MSG_MOUSE_OVER_CHANGED);
    SetPageForm(page);
}

void PageNotify(const CrItemColorPage *page, const FrameMsgNotify *n) {
    // Child codes outside the slots, such as those of the labels, are ignored. The sign is tested
    // before the cast, which would turn a negative code into a large number.
    if (n->childCode < 0 || uint32_t(n->childCode) >= CR_ITEM_COLOR_SLOTS)
        return;
    if (page->context->GetState() == CREATE_STATE_BODY)
        PlaySound();
    if (n->notifyCode == CR_ITEM_COLOR_NOTIFY_SHOW_HEAD) {
        if (n->param1)
            page->context->SetFlags(CR_FLAG_SHOW_HELM);
        else
            page->context->ClearFlags(CR_FLAG_SHOW_HELM);
    } else if (n->notifyCode == CR_ITEM_COLOR_NOTIFY_COLOR) {
        // Fetches the same list the pick was built from, so the index means the same colour on
        // both sides.
        uint32_t count = 0;
        const uint32_t *list = CrItemColorDyeList(&count);
        const auto slot = uint32_t(n->param1);
        const auto index = uint32_t(n->param2);
        // Both values were cast to unsigned, so a negative one becomes large and fails these tests
        // too. Nothing is written to the context then.
        if (slot < CR_ITEM_COLOR_SLOTS && index < count)
            page->context->SetSlotColor(slot, list[index]);
    }
}

void PageMouseOver(const CrItemColorPage *page, const FrameMsgMouseOverChanged *m) {
    // The slot count stands for no slot found. A newId of 0 ends the loop before its first pass,
    // and the function then returns without a fade, so the slot lit last stays lit when the mouse
    // leaves the slots.
    uint32_t over = CR_ITEM_COLOR_SLOTS;
    for (uint32_t slot = 0; slot < CR_ITEM_COLOR_SLOTS && m->newId; ++slot)
        if (FrameIsAncestor(SlotFrame(page, slot), m->newId))
            over = slot;
    if (over == CR_ITEM_COLOR_SLOTS)
        return;
    // Fades go on from the opacity of the moment: moving between a slot
    // frame and its own controls keeps it lit.
    for (uint32_t slot = 0; slot < CR_ITEM_COLOR_SLOTS; ++slot) {
        // One slot is lit at a time: with the mouse over slot 2, that slot goes to full opacity
        // and the other slots go to CR_ITEM_COLOR_DIM.
        if (slot == over)
            FrameFade(SlotFrame(page, slot), CR_ITEM_COLOR_DIM, 1, CR_ITEM_COLOR_FADE_SECONDS, 0);
        else
            FrameFade(SlotFrame(page, slot), 1, CR_ITEM_COLOR_DIM, CR_ITEM_COLOR_FADE_SECONDS, 0);
    }
}

void PageRepaintAll(const CrItemColorPage *page) {
    for (uint32_t slot = 0; slot < CR_ITEM_COLOR_SLOTS; ++slot)
        FrameSendMsg(SlotFrame(page, slot), CR_ITEM_COLOR_MSG_REPAINT, nullptr, nullptr);
}

// The message carries a pointer to the slot number. A null pointer, or a slot this page has no
// frame for, is ignored.
void PageSlotItemChanged(const CrItemColorPage *page, const uint32_t *slot) {
    if (!slot || *slot >= CR_ITEM_COLOR_SLOTS)
        return;
    SendItem(page, *slot);
    SendColor(page, *slot);
    FrameSendMsg(SlotFrame(page, *slot), CR_ITEM_COLOR_MSG_REPAINT, nullptr, nullptr);
}

void PageProfessionChanged(const CrItemColorPage *page) {
    const bool noHelmColor = HeadTakesNoColor(page->context->GetProfession());
    for (uint32_t slot = 0; slot < CR_ITEM_COLOR_SLOTS; ++slot) {
        const FrameId frame = SlotFrame(page, slot);
        // A slot with nothing equipped gets no item message and keeps the picture it has.
        if (page->context->SlotGetEquippedItem(slot))
            SendItem(page, slot);
        SendColor(page, slot);
        SetInitialOpacity(page, slot);
        // Comes after SendItem because SlotSetItem sets a form of its own from the item's model
        // alone; in the other order it would replace the form chosen here for the profession.
        FrameSetForm(frame, slot == 0 && noHelmColor ? FORM_NO_HELM_COLOR : SlotForm(slot));
        FrameSendMsg(frame, CR_ITEM_COLOR_MSG_REPAINT, nullptr, nullptr);
    }
    SetPageForm(page);
}

}  // namespace

// The list is built once, on the first call, and the returned pointer stays valid until the
// program ends. Callers must not read past the count.
const uint32_t *CrItemColorDyeList(uint32_t *count) {
    static const struct List {
        uint32_t colors[ITEM_COLOR_CREATION_CHOICES];
        uint32_t count;
        List() : colors{}, count(0) {
            // Stops at the first choice that is 0 or when the array is full, so the list has no
            // gaps. If choices 0 to 2 are set and choice 3 is 0, the count is 3.
            while (count < ITEM_COLOR_CREATION_CHOICES && ConstItemColorGetCreationChoice(count)) {
                colors[count] = ConstItemColorGetCreationChoice(count);
                ++count;
            }
        }
    } s_list;
    *count = s_list.count;
    return s_list.colors;
}

// Profession 6 lights slot 1, the torso, and any other profession slot 0. So profession 9 starts
// with its head slot at 1.0 and the rest dimmed.
float CrItemColorInitialOpacity(uint32_t profession, uint32_t slot) {
    // The slot a profession's look is known by starts lit.
    const uint32_t lit = profession == PROFESSION_NO_HEAD_COLOR_A ? SLOT_TORSO : 0;
    return slot == lit ? 1.0f : CR_ITEM_COLOR_DIM;
}

int32_t CrItemColorPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        PageCreate(hdr, reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        // The instance is freed only if one was stored, since a frame can be destroyed without it.
        // The default procedure still handles the message afterwards.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, Page(hdr));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        PageNotify(Page(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_MOUSE_OVER_CHANGED:
        PageMouseOver(Page(hdr), static_cast<const FrameMsgMouseOverChanged *>(msg));
        // Leaves the switch instead of returning, so the default procedure sees the mouse message
        // as well.
        break;
    case CR_MSG_SEX_CHANGED:
        PageRepaintAll(Page(hdr));
        return 0;
    case CR_MSG_SLOT_ITEM_CHANGED:
        PageSlotItemChanged(Page(hdr), static_cast<const uint32_t *>(msg));
        return 0;
    case CR_MSG_PROFESSION_CHANGED:
        PageProfessionChanged(Page(hdr));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CrItemColorSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The create parameter is the slot number itself, not a pointer to a structure as for the
        // icon and the pick.
        SlotCreate(hdr, uint32_t(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<CrItemColorSlot>(hdr));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        SlotNotify(CtlInstanceGet<CrItemColorSlot>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case CR_ITEM_COLOR_MSG_SET_COLOR:
        SlotSetColor(CtlInstanceGet<CrItemColorSlot>(hdr), uint32_t(FrameMsgValue(msg)));
        return 0;
    case CR_ITEM_COLOR_MSG_SET_ITEM:
        SlotSetItem(CtlInstanceGet<CrItemColorSlot>(hdr), uint32_t(FrameMsgValue(msg)));
        return 0;
    case CR_ITEM_COLOR_MSG_REPAINT:
        // Only the icon is redrawn; the page sends this when the item's look may have changed with
        // sex, item or profession.
        FrameInvalidate(FrameGetChild(hdr->frameId, CR_ITEM_COLOR_CHILD_ICON));
        return 0;
    case UI_MSG_GAME_LEFT:
        // Item 0 empties the icon when the game is left. The context is not touched.
        SlotSetItem(CtlInstanceGet<CrItemColorSlot>(hdr), 0);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
