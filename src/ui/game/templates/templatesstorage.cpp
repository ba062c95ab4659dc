/*
 * Builds the drop-down list of template actions behind an icon button and turns a chosen entry
 * into a broadcast that asks for the matching template window. TemplatesStorageMenuProc keeps a
 * MenuRecord with the agent and template type; a change to either clears the list, and Fill makes
 * fresh entries from the current state. While filling, AddEntry asks by broadcast whether the
 * entry's window is open and disables the entry if so. Menus also listen to the open and close
 * broadcasts, so a list can follow the windows. TemplatesStorageButtonImage picks the art for the
 * button and the entry icons.
 */
#include "ui/game/templates/templatesstorage.h"


#include "account/cli/acctclitemplate.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/controls/uictliconmenu.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/templates/templateswindows.h"

namespace {

// Broadcast ids shared with the template windows. CLOSE carries a dialog kind in its first word,
// LOAD and SAVE start with the template type, and CODE has the agent first and the type second.
enum : uint32_t {
    UI_MSG_TEMPLATE_CLOSE = 0x100001b4,
    UI_MSG_TEMPLATE_IS_OPEN = 0x100001b5,
    UI_MSG_TEMPLATE_LOAD = 0x100001b6,
    UI_MSG_TEMPLATE_MANAGE = 0x100001b7,
    UI_MSG_TEMPLATE_SAVE = 0x100001b8,
    UI_MSG_TEMPLATE_CODE = 0x100001b9,
};
// The ids a menu listens to. IS_OPEN is left out because the menu sends that question and another
// frame answers it.
constexpr uint32_t REGISTERED[] = {UI_MSG_TEMPLATE_CLOSE, UI_MSG_TEMPLATE_LOAD, UI_MSG_TEMPLATE_MANAGE,
                                   UI_MSG_TEMPLATE_SAVE, UI_MSG_TEMPLATE_CODE};

// Template dialog kinds: index + 46 is the registry row.
constexpr uint32_t KIND_CODE_EQUIP = 0;
constexpr uint32_t KIND_CODE_SKILL = 1;
constexpr uint32_t KIND_LOAD_EQUIP = 2;
constexpr uint32_t KIND_LOAD_SKILL = 3;
constexpr uint32_t KIND_MANAGE = 4;
constexpr uint32_t KIND_SAVE_EQUIP = 5;
constexpr uint32_t KIND_SAVE_SKILL = 6;

// How a dialog kind appears in the list. The icon number is not the entry code: kind 4 has code 2
// but icon 3.
struct KindEntry {
    uint32_t text;
    uint32_t code;
    uint32_t icon;
};

// Indexed by kind.
constexpr KindEntry KIND_ENTRIES[DLG_TEMPLATE_KINDS] = {
    {59953, TEMPLATES_STORAGE_ENTRY_CODE, 4},   {59953, TEMPLATES_STORAGE_ENTRY_CODE, 4},
    {54455, TEMPLATES_STORAGE_ENTRY_LOAD, 1},   {54455, TEMPLATES_STORAGE_ENTRY_LOAD, 1},
    {54456, TEMPLATES_STORAGE_ENTRY_MANAGE, 3}, {54457, TEMPLATES_STORAGE_ENTRY_SAVE, 2},
    {54457, TEMPLATES_STORAGE_ENTRY_SAVE, 2},
};
// The icon index each entry's leading control is created with.
constexpr uint32_t ICON_INDEX[STORAGE_ICONS] = {0, 1, 2, 3, 4};

// State of one menu. The type starts at ACCOUNT_TEMPLATE_TYPES, meaning none, so a menu whose
// owner has set nothing offers the manage entry alone. Created, Fill and Chosen are the hooks for
// UiCtlIconMenuTake, so their names and signatures must stay as that template expects.
struct MenuRecord {
    FrameId frameId;
    uint32_t agent = 0;
    uint32_t type = ACCOUNT_TEMPLATE_TYPES;

    void Created() const {
        for (uint32_t code : REGISTERED)
            FrameRegisterMsg(frameId, code);
    }
    // Empties the list and adds nothing itself. The entries come back through Fill, which reads
    // the record, so store a new agent or type before calling this.
    void Rebuild() const {
        FrameSendMsg(UiCtlIconMenuGet(frameId), UI_CTL_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
    }
    void Fill(FrameId drop) const;
    void Chosen(uint32_t code) const;
};

void AddEntry(FrameId drop, uint32_t kind) {
    const KindEntry &entry = KIND_ENTRIES[kind];
    // The query holds a pointer to this variable, and the frame that knows the window writes
    // through it during the broadcast. Without an answer it stays 0.
    uint32_t open = 0;
    const GmDialogTemplateQuery query{kind, &open};
    FrameBroadcastMsg(UI_MSG_TEMPLATE_IS_OPEN, &query, nullptr);
    const bool disabled =
        open || ((kind == KIND_LOAD_EQUIP || kind == KIND_LOAD_SKILL) && MissionCliGetMap() == MISSION_MAP_GAME);
    // The icon number travels by address, so it has to point into the static ICON_INDEX; the
    // address of a local would dangle once this function returns.
    const UiCtlDropMenuEntryCreate create{entry.code, TemplatesStorageButtonProc,
                                          reinterpret_cast<uintptr_t>(&ICON_INDEX[entry.icon]),
                                          TextEncodeId(entry.text)};
    FrameSendMsg(drop, disabled ? UI_CTL_DROP_MENU_MSG_ADD_DISABLED : UI_CTL_DROP_MENU_MSG_ADD, &create, nullptr);
}

// The order of the calls is the order of the entries. Type 0 with agent 7 gives load, save,
// manage, code; with agent 0 the first two are left out, as there is no character to load onto or
// save from.
void MenuRecord::Fill(FrameId drop) const {
    if (type == ACCOUNT_TEMPLATE_TYPES) {
        AddEntry(drop, KIND_MANAGE);
        return;
    }
    // Start reading the type's templates so the windows find them ready.
    AccountCliTemplateLoad(type);
    const bool skill = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    if (agent) {
        AddEntry(drop, skill ? KIND_LOAD_SKILL : KIND_LOAD_EQUIP);
        AddEntry(drop, skill ? KIND_SAVE_SKILL : KIND_SAVE_EQUIP);
    }
    AddEntry(drop, KIND_MANAGE);
    // Always the equipment kind: its enabled state follows that code window.
    AddEntry(drop, KIND_CODE_EQUIP);
}

// Sends the request with the menu's own agent and type. The parameter records differ in field
// order, so each initializer has to follow its own record.
void MenuRecord::Chosen(uint32_t code) const {
    switch (code) {
    case TEMPLATES_STORAGE_ENTRY_CODE: {
        const TemplatesCodeParam param{agent, type, {}, nullptr};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_CODE, &param, nullptr);
        break;
    }
    case TEMPLATES_STORAGE_ENTRY_LOAD: {
        const TemplatesLoadParam param{type, agent};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_LOAD, &param, nullptr);
        break;
    }
    case TEMPLATES_STORAGE_ENTRY_MANAGE: {
        const TemplatesManageParam param{type};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_MANAGE, &param, nullptr);
        break;
    }
    case TEMPLATES_STORAGE_ENTRY_SAVE: {
        const TemplatesSaveParam param{type, agent, {}};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_SAVE, &param, nullptr);
        break;
    }
    default:
        LogMsgA(2, "Template storage menu: unknown entry %u", code);
        break;
    }
}

// Filters closing dialogs by kind: 4 passes for a menu of any type, 1, 3 and 6 for a skill menu,
// 0, 2 and 5 for an equipment menu.
bool ClosingConcerns(const MenuRecord *menu, uint32_t kind) {
    if (kind >= DLG_TEMPLATE_KINDS) {
        LogMsgA(2, "Template storage menu: kind %u out of range", kind);
        return false;
    }
    if (kind == KIND_MANAGE)
        return true;
    if (menu->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        return kind == KIND_CODE_SKILL || kind == KIND_LOAD_SKILL || kind == KIND_SAVE_SKILL;
    if (menu->type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
        return kind == KIND_CODE_EQUIP || kind == KIND_LOAD_EQUIP || kind == KIND_SAVE_EQUIP;
    return false;
}

// For a null message the result is one above the highest type a menu accepts, so the type
// comparisons below match no menu.
uint32_t Word(const void *msg, uint32_t index) {
    return msg ? static_cast<const uint32_t *>(msg)[index] : ACCOUNT_TEMPLATE_TYPES + 1;
}

HFrameImageList s_iconLists[UI_CTL_ICON_LISTS];
bool ButtonImage(int32_t part, uint32_t icon, bool, uint32_t *list, uint32_t *image) {
    return TemplatesStorageButtonImage(part, icon, list, image);
}
constexpr UiCtlIconToggleClass ICON_CLASS{{TEMPLATES_STORAGE_ART_BACKGROUND, {64, 32}, 2},
                                          {TEMPLATES_STORAGE_ART_ICONS, {128, 64}, STORAGE_ICONS * 2},
                                          TEMPLATES_STORAGE_ART_HIGHLIGHT,
                                          ButtonImage,
                                          s_iconLists};

}  // namespace

// Icon images lie in pairs, closed then open: icon 3 is image 6 closed and 7 open. When the result
// is false the outputs are left untouched.
bool TemplatesStorageButtonImage(int32_t part, uint32_t icon, uint32_t *list, uint32_t *image) {
    switch (part) {
    case UI_CTL_TOGGLE_PART_BOX_OPEN:
        *list = TEMPLATES_STORAGE_LIST_BACKGROUND, *image = 1;
        return true;
    case UI_CTL_TOGGLE_PART_BOX:
        *list = TEMPLATES_STORAGE_LIST_BACKGROUND, *image = 0;
        return true;
    case UI_CTL_TOGGLE_PART_HOVER:
        *list = TEMPLATES_STORAGE_LIST_HIGHLIGHT, *image = 0;
        return true;
    case UI_CTL_TOGGLE_PART_VALUE_OPEN:
    case UI_CTL_TOGGLE_PART_VALUE:
        if (icon >= STORAGE_ICONS) {
            LogMsgA(2, "Template storage icon %u out of range", icon);
            return false;
        }
        *list = TEMPLATES_STORAGE_LIST_ICONS;
        *image = icon * 2 + (part == UI_CTL_TOGGLE_PART_VALUE_OPEN ? 1 : 0);
        return true;
    default:
        return false;
    }
}

int32_t TemplatesStorageButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlIconToggleProc(ICON_CLASS, hdr, msg, out);
}

int32_t TemplatesStorageMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    static const UiCtlDropMenuCreate s_button{TemplatesStorageButtonProc, reinterpret_cast<uintptr_t>(&ICON_INDEX[0])};
    // The shared icon menu code sees the message first and may finish it. What it declines goes on
    // to the record lookup and the cases below.
    if (int32_t result; UiCtlIconMenuTake<MenuRecord>(hdr, msg, s_button, &result))
        return result;
    MenuRecord *menu = CtlInstanceFind<MenuRecord>(hdr);
    if (!menu)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case TEMPLATES_STORAGE_MSG_SET_AGENT: {
        const uint32_t agent = uint32_t(CtlMsgArg(msg));
        if (agent != menu->agent) {
            menu->agent = agent;
            menu->Rebuild();
        }
        return 0;
    }
    case TEMPLATES_STORAGE_MSG_SET_TYPE: {
        const uint32_t type = uint32_t(CtlMsgArg(msg));
        // ACCOUNT_TEMPLATE_TYPES itself passes, since it means no type. Larger values are logged
        // and the old type stays.
        if (type > ACCOUNT_TEMPLATE_TYPES) {
            LogMsgA(2, "Template storage menu: type %u out of range", type);
            return 0;
        }
        if (type != menu->type) {
            menu->type = type;
            menu->Rebuild();
        }
        return 0;
    }
    case UI_MSG_TEMPLATE_CLOSE:
        if (ClosingConcerns(menu, Word(msg, 0)))
            menu->Rebuild();
        return 0;
    // A refill repeats the open question, so the entry's state catches up with the window.
    case UI_MSG_TEMPLATE_LOAD:
    case UI_MSG_TEMPLATE_SAVE:
        if (Word(msg, 0) == menu->type)
            menu->Rebuild();
        return 0;
    case UI_MSG_TEMPLATE_CODE:
        if (Word(msg, 1) == menu->type)
            menu->Rebuild();
        return 0;
    case UI_MSG_TEMPLATE_MANAGE:
        menu->Rebuild();
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
