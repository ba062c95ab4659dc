#include "ui/game/controls/gmctlsklistmenu.h"

#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/controls/uictliconmenu.h"
#include "ui/uitip.h"

namespace {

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

struct MenuRecord {
    FrameId frameId;
    uint32_t mode = MODE_NONE;
    MenuValue shown{0, 17, 100298, 100298};

    void SetTip() const {
        FrameId button = 0;
        FrameSendMsg(UiCtlIconMenuGet(frameId), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        if (!button)
            return;
        uint32_t tip = shown.tip;
        if (!FrameIsEnabled(frameId))
            tip = mode == MODE_RARITY || mode == MODE_FLAG ? TEXT_TIP_DISABLED_FILTER : TEXT_TIP_DISABLED;
        const char16_t *coded = TextEncodeId(tip);
        FrameSetTooltip(button, 0, UiTipProc, coded, uint32_t((StrLen(coded) + 1) * sizeof(char16_t)));
    }

    void Show(const MenuValue &value) {
        shown = value;
        FrameSendMsg(UiCtlIconMenuGet(frameId), UI_CTL_DROP_MENU_MSG_SET_VALUE,
                     reinterpret_cast<const void *>(uintptr_t(value.icon)), nullptr);
        SetTip();
    }

    void Fill(FrameId drop) const {
        if (mode == MODE_NONE || mode >= std::size(MODES))
            return;
        const ModeValues &m = MODES[mode];
        for (uint32_t i = 0; i < m.count; ++i) {
            const UiCtlDropMenuEntryCreate entry{m.values[i].value, GmCtlSkListMenuIconProc,
                                                 reinterpret_cast<uintptr_t>(&m.values[i].icon),
                                                 TextEncodeId(m.values[i].label)};
            FrameSendMsg(drop, UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
        }
    }

    void SetMode(uint32_t newMode, uint32_t value) {
        if (newMode != mode) {
            mode = newMode;
            FrameSendMsg(UiCtlIconMenuGet(frameId), UI_CTL_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
        }
        if (const MenuValue *found = Find(newMode, value))
            Show(*found);
    }

    void Chosen(uint32_t value) {
        const MenuValue *chosen = Find(mode, value);
        if (!chosen)
            return;
        Show(*chosen);
        FrameNotifyParent(frameId, MODES[mode].notifyCode, intptr_t(value), 0);
    }
};

// ------------------------------------------------------------ menu icon

// First of the two icon images (lit, plain) of each menu icon.
constexpr uint32_t ICON_BASE[] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

HFrameImageList s_iconLists[UI_CTL_ICON_LISTS];
constexpr UiCtlIconToggleClass ICON_CLASS{{GM_CTL_SKLIST_MENU_ART_BACKGROUND, {64, 64}, 3},
                                          {GM_CTL_SKLIST_MENU_ART_ICONS, {256, 128}, 36},
                                          GM_CTL_SKLIST_MENU_ART_HIGHLIGHT,
                                          GmCtlSkListMenuIconImage,
                                          s_iconLists};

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
    return UiCtlIconToggleProc(ICON_CLASS, hdr, msg, out);
}

int32_t GmCtlSkListMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    static const UiCtlDropMenuCreate s_button{GmCtlSkListMenuIconProc, 0};
    if (int32_t result; UiCtlIconMenuTake<MenuRecord>(hdr, msg, s_button, &result))
        return result;
    MenuRecord *menu = CtlInstanceFind<MenuRecord>(hdr);
    if (!menu)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_ENABLE:
        FrameEnable(UiCtlIconMenuGet(hdr->frameId), FrameMsgValue(msg));
        if (menu->mode != MODE_NONE)
            menu->SetTip();
        break;
    case GM_CTL_SKLIST_MENU_MSG_RARITY:
    case GM_CTL_SKLIST_MENU_MSG_FLAG:
    case GM_CTL_SKLIST_MENU_MSG_SORT:
    case GM_CTL_SKLIST_MENU_MSG_VIEW:
    case GM_CTL_SKLIST_MENU_MSG_FILTER:
        menu->SetMode(hdr->msgId - GM_CTL_SKLIST_MENU_MSG_RARITY + MODE_RARITY, uint32_t(CtlMsgArg(msg)));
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
