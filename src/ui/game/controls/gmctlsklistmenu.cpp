#include "ui/game/controls/gmctlsklistmenu.h"

#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// ------------------------------------------------------------ menu

constexpr uint32_t DROP_MENU_STYLE = 0x280;
constexpr int32_t CHILD_DROP_MENU = 0;
constexpr uint32_t MODE_NONE = 0;
constexpr uint32_t MODE_RARITY = 1;
constexpr uint32_t MODE_FLAG = 2;
constexpr uint32_t TEXT_TIP_DISABLED_FILTER = 58762;
constexpr uint32_t TEXT_TIP_DISABLED = 3;

struct MenuValue {
    uint32_t value;
    uint32_t icon;
    uint32_t label;
    uint32_t tip;
};

// Values of each mode in menu order.
constexpr MenuValue RARITY_VALUES[] = {{2, 2, 57742, 57743}, {1, 1, 57740, 57741}, {0, 0, 57738, 57739}};
constexpr MenuValue FLAG_VALUES[] = {{0, 4, 57749, 57750}, {1, 3, 57747, 57748}};
constexpr MenuValue SORT_VALUES[] = {
    {0, 5, 901, 57811},     {4, 8, 57816, 57817},  {6, 10, 57825, 57826}, {2, 7, 57814, 57815},
    {7, 11, 57827, 57828}, {5, 9, 57823, 57824}, {3, 2, 59867, 59868},   {1, 6, 57812, 57813},
};
constexpr MenuValue VIEW_VALUES[] = {{2, 14, 57751, 57752}, {1, 13, 57755, 57756}, {0, 12, 57753, 57754}};
constexpr MenuValue FILTER_VALUES[] = {{1, 15, 89070, 89071}, {0, 16, 89072, 89073}};

struct ModeValues {
    const MenuValue *values;
    uint32_t count;
    int32_t notifyCode;
    const char *switchText;
};

constexpr ModeValues MODES[] = {
    {nullptr, 0, 0, nullptr},
    {RARITY_VALUES, uint32_t(std::size(RARITY_VALUES)), GM_CTL_SKLIST_MENU_NOTIFY_RARITY,
     "No valid case for switch variable 'rarityFilter'"},
    {FLAG_VALUES, uint32_t(std::size(FLAG_VALUES)), GM_CTL_SKLIST_MENU_NOTIFY_FLAG,
     "No valid case for switch variable 'flag'"},
    {SORT_VALUES, uint32_t(std::size(SORT_VALUES)), GM_CTL_SKLIST_MENU_NOTIFY_SORT,
     "No valid case for switch variable 'sortMethod'"},
    {VIEW_VALUES, uint32_t(std::size(VIEW_VALUES)), GM_CTL_SKLIST_MENU_NOTIFY_VIEW,
     "No valid case for switch variable 'viewMode'"},
    {FILTER_VALUES, uint32_t(std::size(FILTER_VALUES)), GM_CTL_SKLIST_MENU_NOTIFY_VIEW,
     "No valid case for switch variable 'filter'"},
};

struct MenuRecord {
    FrameId frameId;
    uint32_t mode = MODE_NONE;
    MenuValue shown{0, 17, 100298, 100298};
};

MenuRecord *Menu(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<MenuRecord *>(*hdr->param) : nullptr;
}

const MenuValue *Find(uint32_t mode, uint32_t value) {
    ASSERTMSG(mode > MODE_NONE && mode < std::size(MODES), "No valid case for switch variable 'm_menuMode'");
    if (mode == MODE_NONE || mode >= std::size(MODES))
        return nullptr;
    const ModeValues &m = MODES[mode];
    for (uint32_t i = 0; i < m.count; ++i)
        if (m.values[i].value == value)
            return &m.values[i];
    ASSERTMSG(false, m.switchText);
    return nullptr;
}

void SetTip(const MenuRecord *menu) {
    const FrameId drop = FrameGetChild(menu->frameId, CHILD_DROP_MENU);
    FrameId button = 0;
    FrameSendMsg(drop, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    if (!button)
        return;
    uint32_t tip = menu->shown.tip;
    if (!FrameIsEnabled(menu->frameId))
        tip = menu->mode == MODE_RARITY || menu->mode == MODE_FLAG ? TEXT_TIP_DISABLED_FILTER : TEXT_TIP_DISABLED;
    const char16_t *coded = TextEncodeId(tip);
    FrameSetTooltip(button, 0, UiTipProc, coded, uint32_t((StrLen(coded) + 1) * sizeof(char16_t)));
}

void Show(MenuRecord *menu, const MenuValue &value) {
    menu->shown = value;
    FrameSendMsg(FrameGetChild(menu->frameId, CHILD_DROP_MENU), UI_CTL_DROP_MENU_MSG_SET_VALUE,
                 reinterpret_cast<const void *>(uintptr_t(value.icon)), nullptr);
    SetTip(menu);
}

void Fill(const MenuRecord *menu, FrameId drop) {
    if (menu->mode == MODE_NONE || menu->mode >= std::size(MODES))
        return;
    const ModeValues &m = MODES[menu->mode];
    for (uint32_t i = 0; i < m.count; ++i) {
        const UiCtlDropMenuEntryCreate entry{m.values[i].value, GmCtlSkListMenuIconProc,
                                             reinterpret_cast<uintptr_t>(&m.values[i].icon),
                                             TextEncodeId(m.values[i].label)};
        FrameSendMsg(drop, UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
    }
}

void SetMode(MenuRecord *menu, uint32_t mode, uint32_t value) {
    const FrameId drop = FrameGetChild(menu->frameId, CHILD_DROP_MENU);
    if (mode != menu->mode) {
        menu->mode = mode;
        FrameSendMsg(drop, UI_CTL_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
    }
    if (const MenuValue *shown = Find(mode, value))
        Show(menu, *shown);
}

void Chosen(MenuRecord *menu, uint32_t value) {
    const MenuValue *shown = Find(menu->mode, value);
    if (!shown)
        return;
    Show(menu, *shown);
    FrameNotifyParent(menu->frameId, MODES[menu->mode].notifyCode, intptr_t(value), 0);
}

// ------------------------------------------------------------ menu icon

HFrameImageList sm_backgroundImageList;
HFrameImageList sm_iconImageList;
HFrameImageList sm_highlightImageList;

constexpr GrFormat ICON_FORMAT = 19;
constexpr uint32_t ICON_OP = 7;
constexpr uint32_t ICON_FLAGS = 18;
constexpr GrFormat HIGHLIGHT_FORMAT = 21;
constexpr uint32_t HIGHLIGHT_OP = 14;
constexpr uint32_t HIGHLIGHT_FLAGS = 0x100000;
constexpr float ICON_SIDE = 23;

// First of the two icon images (lit, plain) of each menu icon.
constexpr uint32_t ICON_BASE[] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

HFrameImageList ListOf(uint32_t which) {
    switch (which) {
    case GM_CTL_SKLIST_MENU_ICON_LIST_BACKGROUND: return sm_backgroundImageList;
    case GM_CTL_SKLIST_MENU_ICON_LIST_ICONS: return sm_iconImageList;
    default: return sm_highlightImageList;
    }
}

}  // namespace

bool GmCtlSkListMenuIconImage(int32_t part, uint32_t icon, bool enabled, uint32_t *list, uint32_t *image) {
    switch (part) {
    case UI_CTL_TOGGLE_PART_HOVER:
        *list = GM_CTL_SKLIST_MENU_ICON_LIST_HIGHLIGHT, *image = 0;
        return true;
    case UI_CTL_TOGGLE_PART_BOX_OPEN:
    case UI_CTL_TOGGLE_PART_BOX:
        *list = GM_CTL_SKLIST_MENU_ICON_LIST_BACKGROUND;
        *image = !enabled ? 0 : part == UI_CTL_TOGGLE_PART_BOX_OPEN ? 2 : 1;
        return true;
    case UI_CTL_TOGGLE_PART_VALUE_OPEN:
    case UI_CTL_TOGGLE_PART_VALUE:
        *list = GM_CTL_SKLIST_MENU_ICON_LIST_ICONS;
        if (enabled) {
            if (icon >= std::size(ICON_BASE))
                return false;
            *image = ICON_BASE[icon] + (part == UI_CTL_TOGGLE_PART_VALUE_OPEN ? 1 : 0);
            return true;
        }
        if (icon == 3 || icon == 4) {
            *image = 6;
            return true;
        }
        if (icon <= 2) {
            *image = 11;
            return true;
        }
        ASSERTMSG(false, "No valid case for switch variable 'skillMenuIconIndex'");
        return false;
    default:
        return false;
    }
}

int32_t GmCtlSkListMenuIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlToggleProc;
        return 0;
    case FRAME_MSG_CLASS_INIT:
        ASSERTMSG(!sm_backgroundImageList, "!sm_backgroundImageList");
        ASSERTMSG(!sm_iconImageList, "!sm_iconImageList");
        ASSERTMSG(!sm_highlightImageList, "!sm_highlightImageList");
        sm_backgroundImageList = UiArtImageList(ICON_FORMAT, ICON_OP, ICON_FLAGS, {24, 24}, {64, 64},
                                          GM_CTL_SKLIST_MENU_ART_BACKGROUND, 3);
        sm_iconImageList =
            UiArtImageList(ICON_FORMAT, ICON_OP, ICON_FLAGS, {24, 24}, {256, 128}, GM_CTL_SKLIST_MENU_ART_ICONS, 36);
        sm_highlightImageList = UiArtImageList(HIGHLIGHT_FORMAT, HIGHLIGHT_OP, HIGHLIGHT_FLAGS, {32, 32}, {32, 32},
                                         GM_CTL_SKLIST_MENU_ART_HIGHLIGHT, 1);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(sm_backgroundImageList, "sm_backgroundImageList");
        ASSERTMSG(sm_iconImageList, "sm_iconImageList");
        ASSERTMSG(sm_highlightImageList, "sm_highlightImageList");
        UiImageListClose(&sm_backgroundImageList);
        UiImageListClose(&sm_iconImageList);
        UiImageListClose(&sm_highlightImageList);
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        uint32_t which = 0, image = 0;
        if (GmCtlSkListMenuIconImage(req->kind, uint32_t(req->param), FrameIsEnabled(id) != 0, &which, &image))
            if (const HFrameImageList list = ListOf(which))
                FrameContentAddImage(id, &req->rect, list, image, uint32_t(req->layer),
                                     reinterpret_cast<HGrModel *>(req->model));
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = ICON_SIDE;
        m->size[1] = ICON_SIDE;
        return 0;
    }
    case FRAME_MSG_ENABLE:
        FrameInvalidate(id);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlSkListMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr->param && !*hdr->param, "!obj");
        *hdr->param = reinterpret_cast<uintptr_t>(new MenuRecord{id});
        static const UiCtlDropMenuCreate s_button{GmCtlSkListMenuIconProc, 0};
        FrameCreate(id, DROP_MENU_STYLE, CHILD_DROP_MENU, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&s_button),
                    nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (MenuRecord *menu = Menu(hdr)) {
            delete menu;
            *hdr->param = 0;
        }
        break;
    default:
        break;
    }
    MenuRecord *menu = Menu(hdr);
    if (!menu)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_ENABLE: {
        const FrameId drop = FrameGetChild(id, CHILD_DROP_MENU);
        FrameEnable(drop, FrameMsgValue(msg));
        if (menu->mode != MODE_NONE)
            SetTip(menu);
        break;
    }
    case FRAME_MSG_MEASURE:
        if (UiCtlDropMenuMeasureOwner(FrameGetChild(id, CHILD_DROP_MENU), msg))
            return 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode != CHILD_DROP_MENU)
            break;
        if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED)
            Fill(menu, n->childId);
        else if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Chosen(menu, uint32_t(n->param1));
        return 0;
    }
    case GM_CTL_SKLIST_MENU_MSG_RARITY:
    case GM_CTL_SKLIST_MENU_MSG_FLAG:
    case GM_CTL_SKLIST_MENU_MSG_SORT:
    case GM_CTL_SKLIST_MENU_MSG_VIEW:
    case GM_CTL_SKLIST_MENU_MSG_FILTER:
        SetMode(menu, hdr->msgId - GM_CTL_SKLIST_MENU_MSG_RARITY + MODE_RARITY, uint32_t(CtlMsgArg(msg)));
        return 0;
    case GM_CTL_SKLIST_MENU_MSG_GET_SHOWN:
        ASSERTMSG(out, "shown");
        *static_cast<GmCtlSkListMenuShown *>(out) = {menu->mode, menu->shown.value, menu->shown.icon,
                                                     menu->shown.label, menu->shown.tip};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
