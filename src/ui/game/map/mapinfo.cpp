#include "ui/game/map/mapinfo.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constmission.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldistrict.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlgap.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/map/mappos.h"
#include "ui/uidefs.h"
#include "ui/uimissionimage.h"
#include "ui/uitabard.h"

namespace {

constexpr uint32_t STYLE_CLASS_ADD = 0x28;
constexpr uint32_t TEXT_STYLE_TITLE = 8;
constexpr uint32_t TEXT_DESC_HELD = 692;
constexpr uint32_t TEXT_DESC_HOLDER = 510;
constexpr uint32_t TEXT_DESC_BREAK = 2;
constexpr uint32_t TEXT_DESC_FACTION = 694;
constexpr uint32_t TEXT_DESC_UNHELD = 693;
constexpr uint32_t TEXT_DESC_SEPARATOR = 7;
constexpr uint32_t TEXT_FACTION_OTHER = 3;
constexpr uint32_t LIST_STYLES = CTL_FRAMELIST_STYLE_SELECT_FIRST | CTL_FRAMELIST_STYLE_SELECTION_MOVES;
constexpr uint32_t OP_MODULATE = 7;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t TABARD_BORDER_VALUE = 7;

bool Holdable(const ConstMission &m) {
    return m.guildThreshold != 0;
}

class CGmMapInfo : public CUiCtlInstance {
public:
    GmMapInfoDestination travelDestination = {UI_CTL_DISTRICT_LANGUAGES, -1, MISSIONS, UI_CTL_DISTRICT_TERRITORIES};
    uint32_t location = MISSIONS;
    float point[2] = {};

    void OnCreate(const void *msg) override {
        ASSERTMSG(msg, "msg.createParam");
        const auto *create = reinterpret_cast<const GmMapInfoCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(create, "msg.createParam");
        location = create->mission < MISSIONS ? create->mission : MISSIONS;
        if (location == MISSIONS) {
            LogMsgA(2, "Map info: mission %u is beyond the table; the popup stays empty.\n", create->mission);
            return;
        }
        const ConstMission &m = ConstMissionGetClientData(location);
        const bool hall = m.type == MAP_MISSION_TYPE_GUILD_HALL;
        const bool ports = !hall && (m.flags & MAP_INFO_MISSION_FLAG_PORTS);
        const FrameId id = ThisFrame();
        const FrameId border = Make(0, MAP_INFO_CHILD_BORDER_THUMB, UiCtlPanelProc, 0, u"BorderThumb");
        FrameSetClassFlags(border, UiCtlPanelProc, UI_CTL_PANEL_FLAG_OVERLAY, 0);
        FrameSetLayer(border, 2);
        Make(0x222000, MAP_INFO_CHILD_CANCEL, UiCtlBtnProc, uintptr_t(TextEncodeId(MAP_INFO_TEXT_CANCEL)), u"BtnCancel");
        Make(0x224000, MAP_INFO_CHILD_TRAVEL, UiCtlBtnProc, uintptr_t(TextEncodeId(MAP_INFO_TEXT_TRAVEL)), u"BtnTravel");
        if (!hall)
            Make(0x1000, MAP_INFO_CHILD_DISTRICT, UiCtlDistrictProc, 0, u"District");
        FrameSetLayer(Make(0x1000, MAP_INFO_CHILD_THUMB, UiMapThumbProc, UI_MISSION_IMAGE_NONE, u"ImgThumb"), 0);
        FrameSetLayer(Make(0, MAP_INFO_CHILD_TABARD, GmMapInfoTabardProc, 0, u"TabardAlliance"), 1);
        const FrameId desc = Make(0x20000, MAP_INFO_CHILD_DESC, UiCtlViewProc, 0, u"TxtDesc");
        CtlViewSetPage(desc, {0, CtlTextMlProc, 0});
        const FrameId title = Make(0xa4000, MAP_INFO_CHILD_TITLE, CtlTextProc, uintptr_t(TextEncodeId(0)), u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        if (ports) {
            Make(0x4000, MAP_INFO_CHILD_GAP_PORTS, UiCtlGapProc, 0, u"GapPorts");
            const FrameId list = Make(0x20000, MAP_INFO_CHILD_LIST_PORTS, UiCtlViewProc, 0, u"ListPorts");
            CtlViewSetPage(list, {LIST_STYLES, CtlFrameListSelectProc, 0});
            FramePushClass(list, UiCtlPanelProc, 0);
            const FrameId txt =
                Make(0x80000, MAP_INFO_CHILD_TXT_PORTS, CtlTextProc, uintptr_t(TextEncodeId(MAP_INFO_TEXT_PORTS)), u"TxtPorts");
            FrameSetTextStyle(txt, TEXT_STYLE_TITLE);
            FillPorts(m.world);
        }
        FrameSetForm(id, GmMapInfoFormName(location));
        point[0] = create->x;
        point[1] = create->y;
        uint32_t mission = location;
        if (ports) {
            int32_t selected = 0;
            // A player without a port outside this world gets none: the
            // popup still opens, with Travel off.
            mission = CtlFrameListGetSelection(Ports(), &selected) ? uint32_t(selected) : MISSIONS;
        }
        Choose(mission);
        FrameRegisterMsg(id, 0x100000cb);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case MAP_INFO_CHILD_CANCEL:
            if (n->notifyCode == 6)
                FrameDestroy(ThisFrame());
            break;
        case MAP_INFO_CHILD_TRAVEL:
            if (n->notifyCode == 6 && travelDestination.mission < MISSIONS)
                FrameNotifyParent(ThisFrame(), MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            break;
        case MAP_INFO_CHILD_DISTRICT:
            if (n->notifyCode == UI_CTL_DISTRICT_NOTIFY_CHOSEN && n->param1) {
                const auto *d = reinterpret_cast<const District *>(n->param1);
                travelDestination.territory = d->territory;
                travelDestination.language = d->language;
                travelDestination.district = int32_t(d->instance);
            }
            break;
        case MAP_INFO_CHILD_LIST_PORTS:
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
                Choose(uint32_t(n->param1) < MISSIONS ? uint32_t(n->param1) : MISSIONS);
            } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
                const auto *inner = reinterpret_cast<const FrameMsgNotify *>(n->param1);
                if (inner->notifyCode == MAP_INFO_PORT_NOTIFY_CHOSEN && (inner->param1 & 1) &&
                    travelDestination.mission < MISSIONS)
                    FrameNotifyParent(ThisFrame(), MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            }
            break;
        default:
            break;
        }
    }

    void OnRebuildContent(const FrameMsgPaint *msg) override {
        if (msg->layers & 1)
            DrawPointer(msg->frame);
    }

    void Refresh() {
        const uint32_t shown = travelDestination.mission < MISSIONS ? travelDestination.mission : location;
        if (shown >= MISSIONS)
            return;
        const ConstMission &m = ConstMissionGetClientData(shown);
        const GuildLocation *holder = Holdable(m) ? GuildCliLocationFind(shown) : nullptr;
        if (const FrameId district = Child(MAP_INFO_CHILD_DISTRICT)) {
            uint32_t mission = travelDestination.mission;
            if (mission < MISSIONS && (ConstMissionGetClientData(mission).flags & MAP_MISSION_FLAG_SUCCESSOR)) {
                const uint32_t successor = ConstMissionGetClientData(mission).successor;
                if (successor < MISSIONS)
                    mission = successor;
                else
                    LogMsgA(2, "Map info: mission %u has no successor; its own district shown.\n", mission);
            }
            const District d = {mission, travelDestination.territory, travelDestination.language,
                                uint32_t(travelDestination.district)};
            FrameSendMsg(district, UI_CTL_DISTRICT_MSG_SET, &d, nullptr);
        }
        if (const FrameId thumb = Child(MAP_INFO_CHILD_THUMB))
            FrameSendMsg(thumb, UI_MISSION_IMAGE_MSG_SET, FrameMsgFromValue(int32_t(shown)), nullptr);
        CtlTextSetCodedText(Child(MAP_INFO_CHILD_TITLE), TextEncodeId(m.nameId));
        TArray<char16_t> buffer{64};
        if (Holdable(m) && holder) {
            const char16_t *who = TextEncode(TEXT_DESC_HOLDER, TEXT_PARAM_STR1, holder->guildName, TEXT_PARAM_STR1 + 1,
                                             holder->guildTag, TEXT_PARAM_NONE);
            TextEncodeTo(&buffer, TEXT_DESC_HELD, TEXT_PARAM_CODED1, who, TEXT_PARAM_NONE);
            TextAppendIdTo(&buffer, TEXT_DESC_BREAK);
            const uint32_t faction = holder->side <= 1 ? ConstCharGetFactionNameId(holder->side) : TEXT_FACTION_OTHER;
            TextAppendTo(&buffer, TEXT_DESC_FACTION, TEXT_PARAM_CODED1 + 1, TextEncodeId(faction), TEXT_PARAM_NUM1,
                         holder->number, TEXT_PARAM_NONE);
        } else if (Holdable(m)) {
            TextEncodeIdTo(&buffer, TEXT_DESC_UNHELD);
        }
        if (Holdable(m)) {
            TextAppendIdTo(&buffer, TEXT_DESC_SEPARATOR);
            TextAppendIdTo(&buffer, m.descId);
        } else {
            TextEncodeIdTo(&buffer, m.descId);
        }
        if (const FrameId page = CtlViewGetPage(Child(MAP_INFO_CHILD_DESC)))
            CtlTextMlSetCodedText(page, buffer.Ptr());
        if (const FrameId tabard = Child(MAP_INFO_CHILD_TABARD)) {
            if (holder) {
                const UiTabardRecord record = {0, holder->cape};
                FrameSendMsg(tabard, UI_TABARD_MSG_SET, &record, nullptr);
            }
            FrameShow(tabard, holder != nullptr);
        }
        FrameEnable(Child(MAP_INFO_CHILD_TRAVEL), travelDestination.mission < MISSIONS);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId Ports() const { return CtlViewGetPage(Child(MAP_INFO_CHILD_LIST_PORTS)); }
    FrameId Make(uint32_t styles, int32_t code, FrameProc proc, uintptr_t param, const char16_t *name) {
        return FrameCreate(ThisFrame(), styles, code, proc, param, name);
    }

    void FillPorts(uint32_t world) {
        TArray<uint32_t> portList{8};
        MapGetPortList(world, &portList);
        const FrameId list = Ports();
        for (uint32_t i = 0; i < portList.Count() && list; ++i) {
            const uint32_t port = portList[i];
            if (port >= MISSIONS || ConstMissionGetClientData(port).world == world)
                continue;
            CtlFrameListAddItem(list, 0x4000, int32_t(port), GmMapInfoPortItemProc, port);
        }
    }

    void Choose(uint32_t mission) {
        travelDestination = {UI_CTL_DISTRICT_LANGUAGES, -1, MISSIONS, UI_CTL_DISTRICT_TERRITORIES};
        if (mission < MISSIONS) {
            int32_t territory = 0, language = 0;
            UiGetPreferredDistrict(mission, &territory, &language);
            travelDestination = {uint32_t(language), 0, mission, uint32_t(territory)};
        }
        Refresh();
    }

    void DrawPointer(const FrameRect &r) {
        const FramePoint a = FrameMapPoint(FrameGetParent(ThisFrame()), {point[0], point[1]}, ThisFrame());
        const float ix0 = r.x0 + 5, iy0 = r.y0 + 4, ix1 = r.x1 - 4, iy1 = r.y1 + 3;
        float nearX = ix0, farX = ix1, nearY = iy0, farY = iy1;
        if (a.x >= (r.x0 + r.x1) / 2)
            std::swap(nearX, farX);
        if (a.y >= (r.y0 + r.y1) / 2)
            std::swap(nearY, farY);
        struct Pos {
            float x, y, z;
        };
        // V1 the nearest corner, V2 along x, V3 along y.
        const Pos vertices[4] = {{a.x, a.y, 0}, {nearX, nearY, 0}, {farX, nearY, 0}, {nearX, farY, 0}};
        uint16_t indices[6];
        uint32_t count = 0;
        auto triangle = [&](uint16_t p, uint16_t q, uint16_t s) {
            indices[count++] = p;
            indices[count++] = q;
            indices[count++] = s;
        };
        if (a.y < iy0 || a.y > iy1)
            triangle(0, 2, 1);
        if (a.x < ix0 || a.x > ix1)
            triangle(0, 1, 3);
        if (!count)
            return;
        const uint32_t argb = MAP_INFO_POINTER_ARGB;
        HGrTexture texture = GrTextureCreateSolid(&argb);
        const uint32_t op = OP_MODULATE, arg = 0;
        HGrMaterial material =
            texture ? GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0) : nullptr;
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, vertices, count, indices, 0);
        HGrModel model = nullptr;
        if (geoset && material) {
            HandleRec *geometry = HandleToRec(geoset);
            model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        }
        HandleCloseSafe(HandleToRec(geoset));
        if (material)
            GrMaterialClose(material);
        if (texture)
            GrTextureClose(texture);
        if (!model)
            return;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        FrameContentAddModels(ThisFrame(), 1, &model, 0);
        HandleClose(HandleToRec(model));
    }
};

}  // namespace

const char16_t *GmMapInfoFormName(uint32_t mission) {
    if (mission >= MISSIONS)
        return u"GmMapInfo";
    const ConstMission &m = ConstMissionGetClientData(mission);
    if (m.type == MAP_MISSION_TYPE_GUILD_HALL) {
        if (m.flags & MAP_INFO_MISSION_FLAG_PORTS)
            LogMsgA(2, "Map info: guild hall %u is marked as reached through ports; shown as a hall.\n", mission);
        return u"GmMapInfo-GuildHall";
    }
    return (m.flags & MAP_INFO_MISSION_FLAG_PORTS) ? u"GmMapInfo-UsingPortList" : u"GmMapInfo";
}

int32_t GmMapInfoProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlDlgProc;
        *base->styles |= STYLE_CLASS_ADD;
        return 0;
    }
    case MAP_INFO_MSG_GET_DESTINATION:
        if (!out) {
            LogMsgA(2, "Map info: destination asked without a record.\n");
            return 0;
        }
        if (hdr->param && *hdr->param)
            *static_cast<GmMapInfoDestination *>(out) = UiCtlInstancePtr<CGmMapInfo>(hdr)->travelDestination;
        return 0;
    case 0x100000cb:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CGmMapInfo>(hdr)->Refresh();
        break;
    default:
        break;
    }
    return UiCtlInstanceProc<CGmMapInfo>(hdr, msg, out);
}

int32_t GmMapInfoTabardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiTabardProc;
        return 0;
    case FRAME_MSG_GET_INSETS: {
        auto *insets = static_cast<FrameRect *>(out);
        if (insets)
            *insets = {8, 5, 8, 8};
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & 1) {
            char16_t path[3];
            BuildArchiveFilePath(MAP_INFO_FILE_TABARD_BORDER, path);
            FrameContentAddNineGridThirds(hdr->frameId, &paint->frame, path, {32, 32}, TABARD_BORDER_VALUE, 0, 0,
                                          nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmMapInfoPortItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlTextProc;
        if (base->baseParam) {
            const uint32_t port = uint32_t(base->createParam);
            *base->baseParam = uintptr_t(TextEncodeId(port < MISSIONS ? ConstMissionGetClientData(port).nameId : 0));
        }
        return 0;
    }
    case 70:  // the list cleared or set the selection
    case 71: {
        const uint32_t colour = hdr->msgId == 71 ? UI_CTL_COLOR_SELECTED : UI_CTL_COLOR_ITEM;
        FrameSendMsg(hdr->frameId, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button != 0)
            break;
        FrameNotifyParent(hdr->frameId, MAP_INFO_PORT_NOTIFY_SELECT, 0, 0);
        if (mouse->flag)
            FrameNotifyParent(hdr->frameId, MAP_INFO_PORT_NOTIFY_CHOSEN, 1, 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
