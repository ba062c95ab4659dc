/*
 * Builds one row of the observe list from the game record passed as create parameter: a title, an
 * event line and an icon where the game has them, and a selection child. The free functions below
 * choose the texts and the icon from the record. Icons come from one image list shared by the
 * rows, loaded at class init and closed at class shutdown, so rows with icons must be created
 * between the two. Presses go to the parent as notifications 7 and 8, and the selected look
 * follows the selected and deselected messages.
 */
#include <cstdint>

#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/observe/obgamelist.h"
#include "base/rtl/rtlfile.h"

namespace {

constexpr uint32_t LAST_EVENT_SUBTYPE = 24;
constexpr uint32_t MISSION_WITH_ICON_3 = 75;

HFrameImageList s_imageList;

// Subtypes 1 to 24 count as events; 0 and anything above 24 make an ordinary row.
bool HasEvent(const MissionObserveGame &g) {
    return g.header[3] >= 1 && g.header[3] <= LAST_EVENT_SUBTYPE;
}

class CObGameEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnMouseDown(const FrameMsgMouse *msg) override;
    void OnMouseOver(const void *msg) override;

    void SetSelected(bool selected) {
        const FrameId id = ThisFrame();
        const uint32_t color = selected ? OB_COLOR_SELECTED : OB_COLOR_TEXT;
        FrameSendMsg(FrameGetChild(id, OB_ENTRY_TITLE), CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSendMsg(FrameGetChild(id, OB_ENTRY_SELECT), GM_CTL_SELECTION_MSG_SELECTED,
                     FrameMsgFromValue(selected ? 1 : 0), nullptr);
    }
};

void CObGameEntry::OnCreate(const void *msg) {
    const uintptr_t param = msg ? *static_cast<const uintptr_t *>(msg) : 0;
    const FrameId id = ThisFrame();
    // The create parameter is the address of the game; without it the row is left with no children
    // and a log line.
    if (!param) {
        LogMsgA(2, "Observe entry %d without its game", FrameGetChildCode(id));
        return;
    }
    // The reference is used only during creation and no member keeps it; later the row is known by
    // its child code, which is the game key.
    const auto &game = *reinterpret_cast<const MissionObserveGame *>(param);
    const bool event = HasEvent(game);
    if (event) {
        const FrameId text = FrameCreate(id, 0xa0000, OB_ENTRY_EVENT, CtlTextProc, 0, u"TxtEvent");
        CtlTextSetCodedText(text, ObGameEntryGetEventText(game));
    }
    const FrameId title = FrameCreate(id, event ? 0xa0000 : 0x20000, OB_ENTRY_TITLE, CtlTextProc, 0, u"TxtTitle");
    FrameSendMsg(title, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(64), nullptr);
    CtlTextSetCodedText(title, ObGameEntryGetTitle(game));
    const uint32_t icon = ObGameEntryGetIcon(game);
    // The address of a local is passed as create parameter, so the image child has to read it
    // while FrameCreate runs.
    if (icon != OB_ICON_NONE) {
        const CtlImageListImage image{s_imageList, icon};
        FrameCreate(id, 0, OB_ENTRY_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&image), u"Icon");
    }
    const FrameId select = FrameCreate(id, 0, OB_ENTRY_SELECT, GmCtlSelectionProc, 0, u"Select");
    FrameSetLayer(select, -2);
    SetSelected(false);
    // The form has to match the children: the event form is chosen exactly when TxtEvent was
    // created.
    FrameSetForm(id, event ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry");
}

void CObGameEntry::OnMouseDown(const FrameMsgMouse *msg) {
    if (msg->button != 0)
        return;
    const FrameId id = ThisFrame();
    // The parent may destroy this row while handling 7, so the frame is tested again before 8,
    // which is sent only when bit 0 of the flag is set.
    FrameNotifyParent(id, 7, 0, 0);
    if ((msg->flag & 1) && FrameIsValid(id))
        FrameNotifyParent(id, 8, 0, 0);
}

void CObGameEntry::OnMouseOver(const void *msg) {
    FrameSendMsg(FrameGetChild(ThisFrame(), OB_ENTRY_SELECT), GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
}

}  // namespace

// The subtype is tried first and the mission second. Subtypes 4 to 12 are their own icon number,
// so 7 gives 7, while 13 gives 29 and 14 gives 28. Subtype 0 and those from 15 up fall through to
// the mission.
uint32_t ObGameEntryGetIcon(const MissionObserveGame &game) {
    const uint32_t sub = game.header[3];
    switch (sub) {
    case 1: return 22;
    case 2: return 23;
    case 3: return 24;
    case 13: return 29;
    case 14: return 28;
    default: break;
    }
    if (sub >= 4 && sub <= 12)
        return sub;
    const uint32_t mission = game.header[0];
    // The bound is tested before the mission data is looked up; a bad id costs the row its icon
    // and nothing else.
    if (mission >= MISSIONS) {
        LogMsgA(2, "Observe entry: game %u names mission %u", game.key, mission);
        return OB_ICON_NONE;
    }
    const ConstMission &record = ConstMissionGetClientData(mission);
    if (record.type == 3)
        return 0;
    if (record.type == 16)
        return 30;
    if (mission == MISSION_WITH_ICON_3)
        return 3;
    // The mission table carries no icon class: such missions show none.
    return OB_ICON_NONE;
}

// One team is paired with the no-team text, so one and two teams share the same versus pattern;
// any other team count gets the other-type text.
const char16_t *ObGameEntryGetTitle(const MissionObserveGame &game) {
    auto name = [](const MissionObserveTeam &t) {
        return t.name ? TextEncode(8, TEXT_PARAM_STR1, t.name, TEXT_PARAM_NONE) : TextEncodeId(OB_TEXT_NO_TEAM);
    };
    if (game.teamCount == 2)
        return TextEncode(OB_TEXT_VERSUS_TITLE, TEXT_PARAM_CODED1, name(game.teams[0]), uint32_t(TEXT_PARAM_CODED1 + 1),
                          name(game.teams[1]), TEXT_PARAM_NONE);
    if (game.teamCount == 1)
        return TextEncode(OB_TEXT_VERSUS_TITLE, TEXT_PARAM_CODED1, name(game.teams[0]), uint32_t(TEXT_PARAM_CODED1 + 1),
                          TextEncodeId(OB_TEXT_NO_TEAM), TEXT_PARAM_NONE);
    return TextEncodeId(OB_TEXT_OTHER_TYPE);
}

// OnCreate calls this only after HasEvent has found the subtype between 1 and 24.
const char16_t *ObGameEntryGetEventText(const MissionObserveGame &game) {
    return TextEncodeId(ConstObserveGetEventName(game.header[3]));
}

int32_t ObGameEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // A second class init keeps the loaded list, since creating another would lose the handle
        // of the first.
        if (s_imageList) {
            LogMsgA(2, "Observe entry: icons already loaded");
            return 0;
        }
        {
            char16_t path[3];
            BuildArchiveFilePath(OB_IMAGE_FILE, path);
            s_imageList = FrameImageListCreate(GR_FORMAT_ARGB4444, 7, 0, {24, 24}, {256, 128}, path, OB_IMAGE_COUNT);
        }
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_imageList)
            FrameImageListClose(s_imageList);
        // Init loads only when the handle is null, so clearing it lets a later class init load the
        // icons again.
        s_imageList = nullptr;
        return 0;
    case OB_ENTRY_MSG_DESELECTED:
    case OB_ENTRY_MSG_SELECTED:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CObGameEntry>(hdr)->SetSelected(hdr->msgId == OB_ENTRY_MSG_SELECTED);
        return 0;
    default:
        return UiCtlInstanceProc<CObGameEntry>(hdr, msg, out);
    }
}
