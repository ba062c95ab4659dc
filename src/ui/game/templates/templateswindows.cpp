/*
 * Runs the windows in which a player loads, saves, manages, renames and shares skill and equipment
 * templates. All but the manager attach a heap record to their frame on create, find it again
 * through LiveRecord and lose it on destroy. Child notifications drive them: a handler reads the
 * list selection or the edit text afresh, updates buttons and summary, and leaves store changes to
 * the TemplatesReport functions, which post the outcome as a local message. An agent's skills are
 * read at once, but its equipment comes later with UI_MSG_PVP_EQUIP, so a save or code window can
 * start without valid data.
 */
#include "ui/game/templates/templateswindows.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "account/cli/acctclitemplate.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "comm/commcli.h"
#include "const/constskill.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "party/cli/pycliguide.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/items/gmitem.h"
#include "ui/game/templates/templatesapply.h"
#include "ui/game/templates/templateslist.h"
#include "ui/uitip.h"

namespace {

// Messages broadcast between game windows. The close and save messages are sent from here; the
// other three are received, by the windows that ask for them with FrameRegisterMsg.
enum : uint32_t {
    UI_MSG_TEMPLATE_CLOSE = 0x100001b4,
    UI_MSG_TEMPLATE_SAVE = 0x100001b8,
    UI_MSG_HERO_LEFT = 0x1000003b,
    UI_MSG_PVP_EQUIP = 0x100000f8,
    UI_MSG_PARTY_CHANGED = 0x10000128,
};

constexpr uint32_t COMM_LOCAL = 10;
// Longest name an edit accepts, without the terminator, so EditText reads into NAME_CHARS + 1
// characters. Folder paths are held in NAME_CHARS characters with the terminator included.
constexpr uint32_t NAME_CHARS = ACCOUNT_TEMPLATE_PATH_CHARS;
constexpr uint32_t WARNING_COLOR = 0xFFFC423B;
constexpr uint32_t NOTE_COLOR = 0xFFFFEAB8;
// Contains TEMPLATES_SUMMARY_STYLE_CODE_BUTTON (0x1000), so the summaries of the load and save
// dialogs have the code button; CODE_SUMMARY_STYLES leaves that bit out.
constexpr uint32_t SUMMARY_STYLES = 0x1100;

// Ids for TextEncode and TextEncodeId. The TemplatesReport functions also return the one they
// posted, so a caller can tell the outcomes apart.
enum : uint32_t {
    TEXT_CANCEL = 24,
    TEXT_CLOSE = 40,
    TEXT_PARENT_FOLDER = 27,
    TEXT_LOAD = 50491,
    TEXT_SAVE = 50492,
    TEXT_OPEN_FOLDER = 59775,
    TEXT_REFRESH = 59046,
    TEXT_DELETE = 54202,
    TEXT_RENAME = 63266,
    TEXT_RENAME_LABEL = 63267,
    TEXT_RENAME_TITLE = 63268,
    TEXT_TARGET_LEFT = 54099,
    TEXT_SOURCE_LEFT = 55528,
    TEXT_NAME_HINT = 50801,
    TEXT_LOADED = 50524,
    TEXT_LOAD_INVALID = 54096,
    TEXT_LOAD_FILE = 54097,
    TEXT_LOAD_OTHER = 54098,
    TEXT_SAVED = 50529,
    TEXT_SAVE_FILE = 54103,
    TEXT_SAVE_OTHER = 54104,
    TEXT_DELETED = 54102,
    TEXT_DELETE_FILE = 54100,
    TEXT_DELETE_OTHER = 54101,
    TEXT_RENAMED = 63269,
    TEXT_RENAME_FAILED = 63270,
    TEXT_PAGE_SKILLS = 54206,
    TEXT_PAGE_EQUIP = 54205,
    TEXT_LITERAL = 8,
    TEXT_NONE = 3,
    TEXT_CAPTION_SKILLS = 58904,
    TEXT_CAPTION_EQUIP = 58903,
    TEXT_POST = 59954,
    TEXT_CODE_LABEL = 59956,
    TEXT_DEFAULT_NAME_SKILLS = 44160,
    TEXT_DEFAULT_NAME_EQUIP = 59955,
};

constexpr int32_t NOTIFY_CLICK = 6;
// Tag given to FrameDecodeText and found again in FRAME_MSG_TEXT, where it marks the text as the
// default template name.
constexpr int32_t DECODE_PARAM_NAME = 5;

template <typename T>
T *Record(const FrameMsgHdr *hdr) {
    // Null both when the frame has no parameter slot and when no record was attached, as after a
    // refused create.
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

template <typename T>
void Attach(const FrameMsgHdr *hdr, T *record) {
    // The slot must still be zero, because a second attach would lose the pointer to the first
    // record.
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    *hdr->param = reinterpret_cast<uintptr_t>(record);
}

template <typename T>
void Detach(const FrameMsgHdr *hdr) {
    // Deleting null does nothing, so this also works for a frame whose create was refused. The
    // slot is zeroed so that a later message finds no record.
    delete Record<T>(hdr);
    *hdr->param = 0;
}

// A window's record from its create to its destroy: destroy deletes it,
// and every message finds it there (null outside that span).
template <typename T> T *LiveRecord(const FrameMsgHdr *hdr) {
    if (hdr->msgId != FRAME_MSG_DESTROY)
        return Record<T>(hdr);
    // The null result makes the window procedures pass the destroy message on to FrameDefProc
    // instead of handling it with a deleted record.
    Detach<T>(hdr);
    return nullptr;
}

// The parameter record a window's create message points at.
template <typename P> const P *CreateParam(const void *msg) {
    // The message is one pointer-sized word holding the record's address. The rename and page
    // procedures read that same word as a plain number instead.
    return reinterpret_cast<const P *>(*static_cast<const uintptr_t *>(msg));
}

// The caption travels as the create parameter in coded form. The returned id lets a caller hide or
// disable the new button in the same expression.
FrameId Button(FrameId parent, int32_t code, uint32_t text) {
    return FrameCreate(parent, 0, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
}

FrameId Label(FrameId parent, int32_t code, const char16_t *coded, uint32_t color) {
    const FrameId label = FrameCreate(parent, 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(coded), nullptr);
    // A color of 0 keeps the text control's own colour.
    if (label && color)
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    return label;
}

// A missing edit reads as empty text, since the buffer starts zeroed, so callers can test for a
// name without checking the frame first.
std::u16string EditText(FrameId edit) {
    char16_t text[NAME_CHARS + 1] = {};
    if (edit)
        CtlEditGetText(edit, text, NAME_CHARS + 1);
    return text;
}

// Gives an empty string instead of null for agent 0 or an agent without a name, because the result
// goes straight into std::u16string members.
const char16_t *AgentName(uint32_t agent) {
    const char16_t *name = agent ? CharCliAgentGetName(agent) : nullptr;
    return name ? name : u"";
}

// An agent's name is coded text and goes into a text as a nested string; no
// name goes as an empty literal.
uint32_t NameParam(const char16_t *name) {
    return name && *name ? TEXT_PARAM_CODED1 : TEXT_PARAM_STR1;
}

// Starts from {0, 1}, which stands for nothing selected, so a missing list reads the same way. A
// non-zero id is a template when isTemplate is 1 and a folder when it is 0; {0, 0} is the entry
// for the parent folder.
TemplatesListSelection Selection(FrameId list) {
    TemplatesListSelection sel{0, 1};
    if (list)
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &sel);
    return sel;
}

// The list's current folder as the store names folders: the list's path
// begins with '\\' (the root is "\\"), the store's paths do not.
std::u16string Folder(FrameId list) {
    char16_t path[NAME_CHARS] = {};
    if (list)
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_FOLDER, nullptr, path);
    path[NAME_CHARS - 1] = 0;
    // "\Monk\" becomes "Monk\" and the root "\" becomes an empty string. Callers append a template
    // name directly, which relies on the separator at the end.
    return path[0] == u'\\' ? path + 1 : path;
}

// For messages whose pointer argument carries a plain number, such as an agent, a type or a
// template id.
void SendValue(FrameId frame, uint32_t msgId, uintptr_t value) {
    if (frame)
        FrameSendMsg(frame, msgId, reinterpret_cast<const void *>(value), nullptr);
}

// Shows the folder button instead of `action` while a folder is selected;
// answers whether a template (or nothing) is selected.
bool ShowFolderOrAction(FrameId action, FrameId folder, const TemplatesListSelection &sel) {
    // The two buttons share one slot in the layout, so one is hidden when the other is shown. A
    // selection of {7, 0} offers to open folder 7 and {0, 0} to go to the parent; nothing selected
    // is {0, 1} and keeps the action button.
    if (!sel.isTemplate) {
        FrameShow(action, 0);
        FrameShow(folder, 1);
        CtlBtnSetCodedText(folder, TextEncodeId(sel.id ? TEXT_OPEN_FOLDER : TEXT_PARENT_FOLDER));
        return false;
    }
    FrameShow(action, 1);
    FrameShow(folder, 0);
    return true;
}

// Registry windows close through the game view so that storage menus hear
// of it; anything else is destroyed at once.
void CloseWindow(FrameId frame) {
    // Turns the child code into a window kind counted from 0. A frame with a code below the
    // registry's range gives a negative number, which the test must reject before the unsigned
    // compare.
    const int32_t code = FrameGetChildCode(frame) - int32_t(GM_DIALOG_CHILD_FIRST + DLG_TEMPLATES_FIRST);
    if (code >= 0 && uint32_t(code) < DLG_TEMPLATE_KINDS) {
        const uint32_t kind[1] = {uint32_t(code)};
        // Closing may destroy the frame and with it the record, so callers make this their last
        // step and do not touch the record afterwards.
        FrameBroadcastMsg(UI_MSG_TEMPLATE_CLOSE, kind, nullptr);
        return;
    }
    FrameDestroy(frame);
}


constexpr float BUTTON_W = 100;
constexpr float BUTTON_H = 24;
constexpr float ROW_H = 22;
constexpr float GAP = 4;

// A child that does not exist is skipped, which lets the layouts name optional rows and dialogs.
// Negative sizes become 0, as when a window is too low for its fixed rows.
void Place(FrameId parent, int32_t code, float x, float y, float w, float h) {
    if (const FrameId c = FrameGetChild(parent, code))
        FrameSetRect(c, {x, y}, {w > 0 ? w : 0, h > 0 ? h : 0});
}

// Buttons in a row along the bottom (frames grow upward from y 0); two
// codes sharing a slot are the action and the folder button shown instead.
void PlaceButtons(FrameId parent, std::initializer_list<std::initializer_list<int32_t>> slots) {
    // Slots are 104 apart (100 wide and a gap of 4), so the third button starts at x 208.
    float x = 0;
    for (const auto &slot : slots) {
        for (int32_t code : slot)
            Place(parent, code, x, 0, BUTTON_W, BUTTON_H);
        x += BUTTON_W + GAP;
    }
}

// The row saying the agent left the party, when shown; returns the next free y.
float PlaceLeftRow(FrameId parent, int32_t code, float bottom, float width) {
    // With bottom 28 the row takes 28 to 50 and the next free y is 54; without the row it stays
    // 28.
    if (!FrameGetChild(parent, code))
        return bottom;
    Place(parent, code, 0, bottom, width, ROW_H);
    return bottom + ROW_H + GAP;
}

// The template list and its summary side by side above the given y.
void PlaceListAndSummary(FrameId parent, int32_t list, int32_t summary, float bottom, const FrameMsgSize &size) {
    // A width of 370 gives two halves of 183, with the summary starting at x 187.
    const float half = (size.width - GAP) / 2;
    Place(parent, list, 0, bottom, half, size.height - bottom);
    Place(parent, summary, half + GAP, bottom, half, size.height - bottom);
}

// The PvP equipment the server sent for the agent's inventory, without the
// pieces of equip slots 7 and 8; false when the record is not the agent's or
// not valid (logged: it comes from the server).
bool TakePvpEquip(uint32_t agent, const void *msg, AccountTemplateDataEquip *equip) {
    // The first word of the message is the inventory it concerns. A message for another inventory
    // is normal here, so it is refused without a log entry.
    if (!msg || !agent || static_cast<const uint32_t *>(msg)[0] != GmItemGetAgentInventory(agent))
        return false;
    ItemPvpSpec spec{};
    // The count is held against the capacity of equip->piece before anything is written. On either
    // failure equip keeps what it had.
    if (!ItemCliInventoryGetPvpSpec(static_cast<const uint32_t *>(msg)[0], &spec) ||
        spec.count > ACCOUNT_TEMPLATE_PIECES) {
        LogMsgA(2, "Template window: no PvP equipment for agent %u", agent);
        return false;
    }
    *equip = {};
    for (uint32_t i = 0; i < spec.count; ++i) {
        const uint32_t *entry = spec.entries[i];
        if (entry[0] == 7 || entry[0] == 8)
            continue;
        // The count moves on for kept pieces alone, so the array has no holes: entries for slots
        // 1, 7 and 2 become pieces 0 and 1.
        AccountTemplatePiece &piece = equip->piece[equip->count++];
        piece = {entry[0], entry[1], entry[2], {entry[3], entry[4], entry[5]}, entry[6]};
    }
    return true;
}

}  // namespace

// An equipment record still waiting for its PvP equipment takes it once;
// true when it did.
template <typename R> bool TakePvpEquipOnce(R *r, const void *msg) {
    // Once valid, the record ignores later equipment messages, so data already in use is not
    // replaced. A record with source 0 takes nothing, since TakePvpEquip needs an agent to match.
    if (r->valid || r->type != ACCOUNT_TEMPLATE_TYPE_EQUIP || !TakePvpEquip(r->source, msg, &r->equip))
        return false;
    r->valid = true;
    return true;
}

namespace {

// The caption naming the agent whose skills or equipment a summary shows.
const char16_t *SourceCaption(uint32_t type, const std::u16string &name) {
    return TextEncode(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_CAPTION_SKILLS : TEXT_CAPTION_EQUIP,
                      NameParam(name.c_str()), name.c_str(), 0);
}

// A window's own template data in its summary; none while it is not valid.
template <typename R> void SummaryShowData(FrameId summary, const R *r) {
    // An invalid record sends template id 0, which clears the summary instead of leaving earlier
    // content in it.
    if (!r->valid)
        SendValue(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, 0);
    else if (r->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &r->skill, nullptr);
    else
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &r->equip, nullptr);
}

// The record's data of its type, as a save parameter carries it in bytes.
template <typename R> void *DataOf(R *r) {
    // DataOf and DataBytes choose by the same test, so a memcpy between a record and the save
    // parameter's data moves exactly one structure. The bytes do not say what they are; the type
    // has to travel beside them.
    return r->type == ACCOUNT_TEMPLATE_TYPE_SKILL ? static_cast<void *>(&r->skill) : static_cast<void *>(&r->equip);
}
template <typename R> size_t DataBytes(const R *r) {
    return r->type == ACCOUNT_TEMPLATE_TYPE_SKILL ? sizeof(r->skill) : sizeof(r->equip);
}

// Whether a hero-left message names `agent` (a window's target or source).
bool AgentLeft(const void *msg, uint32_t agent) {
    // The agent is the second word of the message. Agent 0 matches nothing, so a window that has
    // cleared its target or source ignores further messages.
    return msg && agent && static_cast<const uint32_t *>(msg)[1] == agent;
}

// The agent a window works on left the party: a warning row says so (once)
// and the list no longer offers the agent's own entries.
void ShowAgentLeft(FrameId id, int32_t row, uint32_t text, const std::u16string &name, int32_t list) {
    // The row's presence is itself the mark that the warning was given. The size handlers find it
    // by its child code through PlaceLeftRow and start the rest of the layout above it.
    if (!FrameGetChild(id, row))
        Label(id, row, TextEncode(text, NameParam(name.c_str()), name.c_str(), 0), WARNING_COLOR);
    SendValue(FrameGetChild(id, list), TEMPLATES_LIST_MSG_SET_AGENT, 0);
}

}  // namespace

// ------------------------------------------------------------ actions

namespace {

// The kind name of a template type.
const char16_t *KindText(uint32_t store, uint32_t type) {
    // The store may have its own name for the type. Otherwise a general text is used, and anything
    // but equipment is called a skill template.
    const char16_t *text = TemplatesGetTypeText(store, type);
    if (text)
        return text;
    return TextEncodeId(type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? TEMPLATES_TEXT_EQUIP_TEMPLATE
                                                            : TEMPLATES_TEXT_SKILL_TEMPLATE);
}

}  // namespace

// Reads the template, applies it when there is a target, and posts one message for the outcome.
// With target 0 a readable template is still reported as loaded, though nothing is applied.
uint32_t TemplatesReportLoad(uint32_t templateId, uint32_t type, uint32_t target, const char16_t *targetName) {
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    bool loaded = false;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data{};
        loaded = AccountCliTemplateGetSkill(templateId, &data, &error);
        if (loaded && target)
            TemplatesSkillsApply(target, data);
    } else {
        AccountTemplateDataEquip data{};
        loaded = AccountCliTemplateGetEquip(templateId, &data, &error);
        if (loaded && target)
            TemplatesEquipmentApply(target, data);
    }
    // The error counts only when loading failed: an invalid template gives 54096, a file error
    // 54097 and anything else 54098.
    const uint32_t text = loaded                                    ? TEXT_LOADED
                          : error == ACCOUNT_TEMPLATE_ERROR_INVALID ? TEXT_LOAD_INVALID
                          : error == ACCOUNT_TEMPLATE_ERROR_FILE    ? TEXT_LOAD_FILE
                                                                    : TEXT_LOAD_OTHER;
    const char16_t *name = AccountCliTemplateGetName(templateId);
    // The target name is the first text parameter, the kind the second (hence CODED1 + 1) and the
    // template name the third. The kind is coded text, while the template name is plain.
    CommPostCodedText(COMM_LOCAL, TextEncode(text, NameParam(targetName), targetName ? targetName : u"",
                                             TEXT_PARAM_CODED1 + 1, KindText(0, type),
                                             TEXT_PARAM_STR3, name ? name : u"", 0));
    return text;
}

// The type decides which of the two data arguments is read; the other is ignored. fullName is the
// path within the local store, folder included.
uint32_t TemplatesReportSave(uint32_t type, const char16_t *fullName, const AccountTemplateDataSkill &skill,
                             const AccountTemplateDataEquip &equip) {
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool saved = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                           ? AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, fullName, skill, &error)
                           : AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, fullName, equip, &error);
    const uint32_t text = saved ? TEXT_SAVED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_SAVE_FILE : TEXT_SAVE_OTHER;
    CommPostCodedText(COMM_LOCAL, TextEncode(text, TEXT_PARAM_CODED1, KindText(0, type),
                                             TEXT_PARAM_STR1 + 1, fullName, 0));
    return text;
}

uint32_t TemplatesReportDelete(uint32_t templateId) {
    // Name, store and type are taken before the delete, because the message needs them once the
    // template is gone. The name is copied into a string so that it does not depend on the store's
    // entry.
    const char16_t *stored = AccountCliTemplateGetName(templateId);
    const std::u16string name = stored ? stored : u"";
    const uint32_t store = AccountCliTemplateGetStore(templateId);
    const uint32_t type = AccountCliTemplateGetType(templateId);
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool deleted = AccountCliTemplateDelete(templateId, &error);
    const uint32_t text =
        deleted ? TEXT_DELETED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_DELETE_FILE : TEXT_DELETE_OTHER;
    CommPostCodedText(COMM_LOCAL, TextEncode(text, TEXT_PARAM_CODED1, KindText(store, type),
                                             TEXT_PARAM_STR1 + 1, name.c_str(), 0));
    return text;
}

// The old name is copied before the rename, since the message quotes it afterwards. The success
// text also takes the new path as a third parameter; the failure text has no place for it.
uint32_t TemplatesReportRename(uint32_t templateId, uint32_t type, const char16_t *newPath) {
    const char16_t *stored = AccountCliTemplateGetName(templateId);
    const std::u16string oldName = stored ? stored : u"";
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // The store answers false for a refused rename and may leave the error
    // word untouched; either way it is a failure.
    const bool renamed = AccountCliTemplateRename(templateId, newPath, &error) && error == ACCOUNT_TEMPLATE_ERROR_NONE;
    const char16_t *kind = KindText(0, type);
    const uint32_t text = renamed ? TEXT_RENAMED : TEXT_RENAME_FAILED;
    if (renamed)
        CommPostCodedText(COMM_LOCAL, TextEncode(text, TEXT_PARAM_CODED1, kind, TEXT_PARAM_STR1 + 1, oldName.c_str(),
                                                 TEXT_PARAM_STR3, newPath, 0));
    else
        CommPostCodedText(COMM_LOCAL,
                          TextEncode(text, TEXT_PARAM_CODED1, kind, TEXT_PARAM_STR1 + 1, oldName.c_str(), 0));
    return text;
}

// Builds the chat form "[name;code]". The name "Heal" with the code "ABC" gives "[Heal;ABC]",
// which is 10 characters and is stored as 11 with the terminator. A null name or an empty code
// leaves its part blank, as in "[Heal;]".
void TemplatesCodeMakeLink(uint32_t type, const AccountTemplateDataSkill &skill, const AccountTemplateDataEquip &equip,
                           const char16_t *name, TArray<char16_t> *link) {
    TArray<char16_t> code;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        // Works on a copy, so the caller's data keeps its own skill ids. Ids below SKILLS are
        // swapped for their template skill; the bound keeps larger ids out of the lookup, and they
        // go into the code as they are.
        AccountTemplateDataSkill copy = skill;
        for (uint32_t &id : copy.skill)
            if (id < SKILLS)
                id = ConstSkillGetTemplateSkill(id);
        AccountTemplateSkillToCode(copy, &code);
    } else {
        AccountTemplateEquipToCode(equip, &code);
    }
    std::u16string text = u"[";
    text += name ? name : u"";
    text += u";";
    text += code.Count() ? code.Ptr() : u"";
    text += u"]";
    link->SetCount(uint32_t(text.size() + 1));
    std::memcpy(link->Ptr(), text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// ------------------------------------------------------------ load dialog

namespace {

enum : int32_t {
    LOAD_CLOSE,
    LOAD_LOAD,
    LOAD_FOLDER,
    LOAD_REFRESH,
    LOAD_LIST,
    LOAD_SUMMARY,
    LOAD_TARGET_LEFT,
};

// target drops to 0 when the agent leaves the party, while targetName stays for the warning row.
struct LoadRecord {
    FrameId frameId;
    uint32_t type;
    uint32_t target;
    std::u16string targetName;
};

// Starts from disabled and enables Load when a template is selected, there is a target, the
// template can be read and the target can take it. It has to run after a change to the selection,
// the target or the party state, as nothing is remembered between calls.
void LoadButtons(const LoadRecord *r) {
    const FrameId id = r->frameId;
    const FrameId load = FrameGetChild(id, LOAD_LOAD);
    const TemplatesListSelection sel = Selection(FrameGetChild(id, LOAD_LIST));
    if (!ShowFolderOrAction(load, FrameGetChild(id, LOAD_FOLDER), sel))
        return;
    bool enabled = false;
    uint32_t flags = 0, primary = 0, secondary = 0;
    if (sel.id && r->target) {
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        if (r->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            AccountTemplateDataSkill data{};
            if (AccountCliTemplateGetSkill(sel.id, &data, &error)) {
                // A skill template waits while a party request is outstanding.
                enabled = TemplatesSkillsCanApply(r->target, data, &flags) && !PartyCliIsMembershipLocked();
                primary = data.profPrimary, secondary = data.profSecondary;
            }
        } else {
            AccountTemplateDataEquip data{};
            // The equipment test fills in one profession, so secondary stays 0 for the error text.
            if (AccountCliTemplateGetEquip(sel.id, &data, &error))
                enabled = TemplatesEquipmentCanApply(r->target, data, &flags, &primary);
        }
    }
    FrameEnable(load, enabled ? 1 : 0);
    // The reasons come as flags from the can-apply tests. The party lock adds no flag, so it
    // brings no tooltip of its own.
    const char16_t *tip = flags && r->target ? TemplatesGetApplyErrorText(r->target, flags, primary, secondary) : nullptr;
    // The size is in bytes and includes the terminator: a text of 10 characters gives 22. The
    // other branch removes a reason left from an earlier selection.
    if (tip)
        FrameSetTooltip(load, 0, UiTipProc, tip, uint32_t((StrLen(tip) + 1) * sizeof(char16_t)));
    else
        FrameClearTooltip(load);
}

// Makes the children first and runs LoadButtons last, because LoadButtons looks them up by child
// code. The folder button starts hidden, as it stands in for Load while a folder is selected.
void LoadCreate(LoadRecord *r, const TemplatesLoadParam *param) {
    const FrameId id = r->frameId;
    Button(id, LOAD_CLOSE, TEXT_CANCEL);
    Button(id, LOAD_LOAD, TEXT_LOAD);
    FrameShow(Button(id, LOAD_FOLDER, TEXT_OPEN_FOLDER), 0);
    Button(id, LOAD_REFRESH, TEXT_REFRESH);
    const FrameId list = FrameCreate(id, 0, LOAD_LIST, TemplatesListProc, 0, nullptr);
    SendValue(list, TEMPLATES_LIST_MSG_SET_AGENT, r->target);
    SendValue(list, TEMPLATES_LIST_MSG_SET_TYPE, r->type);
    const FrameId summary = FrameCreate(id, SUMMARY_STYLES, LOAD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
    SendValue(summary, TEMPLATES_SUMMARY_MSG_AGENT, r->target);
    (void)param;
    // Needed for the broadcasts that clear the target and test the party lock again;
    // TemplatesLoadProc handles both.
    FrameRegisterMsg(id, UI_MSG_HERO_LEFT);
    FrameRegisterMsg(id, UI_MSG_PARTY_CHANGED);
    LoadButtons(r);
}

// Does not look at the button's state itself. It is reached by a click on Load, or from the list
// after LoadNotify has checked that the button is shown and enabled.
void LoadAction(LoadRecord *r) {
    const TemplatesListSelection sel = Selection(FrameGetChild(r->frameId, LOAD_LIST));
    if (!sel.id || !sel.isTemplate) {
        LogMsgA(2, "Template load: nothing selected");
        return;
    }
    TemplatesReportLoad(sel.id, r->type, r->target, r->targetName.c_str());
    CloseWindow(r->frameId);
}

// The target is cleared before LoadButtons runs, so that Load ends up disabled. The list and the
// summary are told agent 0 as well, which ends their tie to the agent that left.
void LoadTargetLeft(LoadRecord *r, const void *msg) {
    if (!AgentLeft(msg, r->target))
        return;
    r->target = 0;
    ShowAgentLeft(r->frameId, LOAD_TARGET_LEFT, TEXT_TARGET_LEFT, r->targetName, LOAD_LIST);
    SendValue(FrameGetChild(r->frameId, LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_AGENT, 0);
    LoadButtons(r);
}

void LoadNotify(LoadRecord *r, const FrameMsgNotify &n) {
    const FrameId id = r->frameId;
    switch (n.childCode) {
    case LOAD_CLOSE:
        if (n.notifyCode == NOTIFY_CLICK)
            CloseWindow(id);
        break;
    case LOAD_LOAD:
        if (n.notifyCode == NOTIFY_CLICK)
            LoadAction(r);
        break;
    case LOAD_FOLDER:
        if (n.notifyCode == NOTIFY_CLICK) {
            FrameSendMsg(FrameGetChild(id, LOAD_LIST), TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
            LoadButtons(r);
        }
        break;
    case LOAD_REFRESH:
        if (n.notifyCode == NOTIFY_CLICK)
            FrameSendMsg(FrameGetChild(id, LOAD_LIST), TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
        break;
    case LOAD_LIST:
        if (n.notifyCode == TEMPLATES_LIST_NOTIFY_CLEARED) {
            LoadButtons(r);
            SendValue(FrameGetChild(id, LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_TEMPLATE, 0);
        } else if (n.notifyCode == TEMPLATES_LIST_NOTIFY_ACTIVATE) {
            // Activating an entry does what the Load button would do, so it is held to that
            // button's state. With a folder selected the button is hidden and nothing is loaded.
            const FrameId load = FrameGetChild(id, LOAD_LOAD);
            if (load && FrameIsEnabled(load) && FrameIsShown(load))
                LoadAction(r);
        } else if (n.notifyCode == TEMPLATES_LIST_NOTIFY_SELECTED) {
            LoadButtons(r);
            const TemplatesListSelection sel = Selection(FrameGetChild(id, LOAD_LIST));
            // A selected folder leaves the summary as it was; a cleared selection empties it in
            // the branch above.
            if (sel.isTemplate && sel.id)
                SendValue(FrameGetChild(id, LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_TEMPLATE, sel.id);
        }
        break;
    default:
        break;
    }
}

}  // namespace

int32_t TemplatesLoadProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto *param = CreateParam<TemplatesLoadParam>(msg);
        // A refused create leaves the frame without a record. LiveRecord then returns null and
        // later messages go to FrameDefProc.
        if (!param || !param->agent || param->type >= ACCOUNT_TEMPLATE_TYPES) {
            LogMsgA(2, "Template load dialog: no target or bad type");
            return 0;
        }
        auto *r = new LoadRecord{id, param->type, param->agent, AgentName(param->agent)};
        // Attached before the children are made, so a notification raised during LoadCreate
        // already finds the record.
        Attach(hdr, r);
        LoadCreate(r, param);
        return 0;
    }
    LoadRecord *r = LiveRecord<LoadRecord>(hdr);
    if (!r)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
        LoadNotify(r, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        PlaceButtons(id, {{LOAD_CLOSE}, {LOAD_LOAD, LOAD_FOLDER}, {LOAD_REFRESH}});
        // List and summary begin at y 28, just above the buttons, or at 54 when the warning row is
        // there.
        const float bottom = PlaceLeftRow(id, LOAD_TARGET_LEFT, BUTTON_H + GAP, size->width);
        PlaceListAndSummary(id, LOAD_LIST, LOAD_SUMMARY, bottom, *size);
        return 0;
    }
    case UI_MSG_HERO_LEFT:
        LoadTargetLeft(r, msg);
        return 0;
    case UI_MSG_PARTY_CHANGED:
        // The party lock may have changed, and it decides whether a skill template can be loaded.
        LoadButtons(r);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ save dialog

namespace {

enum : int32_t {
    SAVE_CANCEL,
    SAVE_FOLDER,
    SAVE_SAVE,
    SAVE_REFRESH,
    SAVE_NAME,
    SAVE_LIST,
    SAVE_SUMMARY,
    SAVE_SOURCE_LEFT,
    SAVE_HINT,
};

// type tells which of equip and skill is in use. valid is false while an agent's equipment is
// still awaited, and nothing can be saved before it turns true.
struct SaveRecord {
    FrameId frameId;
    uint32_t source;
    std::u16string sourceName;
    uint32_t type;
    bool valid;
    AccountTemplateDataEquip equip;
    AccountTemplateDataSkill skill;
};

void SaveButtons(const SaveRecord *r) {
    const FrameId id = r->frameId;
    const FrameId save = FrameGetChild(id, SAVE_SAVE);
    // Without data there is nothing to save, so Save is shown disabled and the folder button put
    // away, whatever the list has selected.
    if (!r->valid) {
        FrameShow(save, 1);
        FrameShow(FrameGetChild(id, SAVE_FOLDER), 0);
        FrameEnable(save, 0);
        return;
    }
    if (!ShowFolderOrAction(save, FrameGetChild(id, SAVE_FOLDER), Selection(FrameGetChild(id, SAVE_LIST))))
        return;
    FrameEnable(save, !EditText(FrameGetChild(id, SAVE_NAME)).empty() ? 1 : 0);
}

// The caption is the typed name if there is one, else the agent the data came from, else
// TEXT_NONE. The typed name is plain text and is wrapped in TEXT_LITERAL, because the caption goes
// out as coded text.
void SaveSummary(const SaveRecord *r) {
    const FrameId id = r->frameId;
    const FrameId summary = FrameGetChild(id, SAVE_SUMMARY);
    const std::u16string name = EditText(FrameGetChild(id, SAVE_NAME));
    const char16_t *caption = nullptr;
    if (!name.empty())
        caption = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, name.c_str(), 0);
    else if (!r->sourceName.empty())
        caption = SourceCaption(r->type, r->sourceName);
    else
        caption = TextEncodeId(TEXT_NONE);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CAPTION, caption, nullptr);
    SummaryShowData(summary, r);
}

// Compares a typed name with the last component of a store path, leaving out a separator at the
// end: "Builds\Monk\" gives "Monk", which matches "monk". Case is folded for A to Z alone, so "É"
// and "é" differ. A null path matches nothing.
bool SameNameIgnoringCase(const char16_t *path, const std::u16string &name) {
    if (!path)
        return false;
    const char16_t *last = path;
    for (const char16_t *c = path; *c; ++c)
        if (*c == u'\\' && c[1])
            last = c + 1;
    std::u16string component = last;
    if (!component.empty() && component.back() == u'\\')
        component.pop_back();
    if (component.size() != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t a = component[i], b = name[i];
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = char16_t(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

// Keeps the list in step with the typed name. A name ending in a separator is a folder command:
// "Monk\" selects that folder inside the current one and "..\" selects the parent. Any other text
// selects the template of that name, or nothing.
void SaveTyped(SaveRecord *r) {
    const FrameId id = r->frameId;
    const FrameId list = FrameGetChild(id, SAVE_LIST);
    const FrameId edit = FrameGetChild(id, SAVE_NAME);
    std::u16string name = EditText(edit);
    const std::u16string folder = Folder(list);
    if (!name.empty() && name.back() == u'\\') {
        name.pop_back();
        // dir is both cursor and result: it starts at 0 and holds the next folder's id after a
        // successful call.
        for (uint32_t dir = 0; AccountCliTemplateDirNext(r->type, folder.c_str(), &dir);) {
            if (SameNameIgnoringCase(AccountCliTemplateDirGetPath(dir), name)) {
                const TemplatesListSelection sel{dir, 0};
                FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
                CtlEditSetText(edit, u"");
                SaveButtons(r);
                SaveSummary(r);
                return;
            }
        }
        // The folder is empty at the root, where there is no parent to select. A folder name
        // without a match ends here too, with the typed text and the list left alone.
        if (name == u".." && !folder.empty()) {
            const TemplatesListSelection sel{0, 0};
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
            CtlEditSetText(edit, u"");
            SaveButtons(r);
            SaveSummary(r);
        }
        return;
    }
    // Stays {0, 1} when no template has the name, which drops the list's selection. That also
    // brings Save back if a folder was selected before, since ShowFolderOrAction then sees no
    // folder.
    TemplatesListSelection sel{0, 1};
    for (uint32_t tpl = 0; AccountCliTemplateNextInFolder(r->type, folder.c_str(), &tpl);) {
        if (SameNameIgnoringCase(AccountCliTemplateGetName(tpl), name)) {
            sel.id = tpl;
            break;
        }
    }
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    SaveButtons(r);
    SaveSummary(r);
}

void SaveAction(SaveRecord *r) {
    const FrameId id = r->frameId;
    const std::u16string name = EditText(FrameGetChild(id, SAVE_NAME));
    if (name.empty() || !r->valid) {
        LogMsgA(2, "Template save: no name or no data");
        return;
    }
    // The folder ends with a separator or is empty at the root, so "Monk\" and "Heal" make
    // "Monk\Heal", and at the root the path is just "Heal".
    const std::u16string full = Folder(FrameGetChild(id, SAVE_LIST)) + name;
    TemplatesReportSave(r->type, full.c_str(), r->skill, r->equip);
    CloseWindow(id);
}

// Enter does what the visible button would do. A hidden Save means the folder button stands in its
// place, so the selected folder is opened instead.
void SaveClickDefault(SaveRecord *r) {
    const FrameId save = FrameGetChild(r->frameId, SAVE_SAVE);
    if (FrameIsShown(save)) {
        if (FrameIsEnabled(save))
            SaveAction(r);
    } else {
        FrameSendMsg(FrameGetChild(r->frameId, SAVE_LIST), TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
        SaveButtons(r);
    }
}

void SaveSourceLeft(SaveRecord *r, const void *msg) {
    if (!AgentLeft(msg, r->source))
        return;
    r->source = 0;
    // Data already held is the record's own copy, so saving can go on without the agent. Otherwise
    // the awaited equipment can no longer be taken, because TakePvpEquip refuses source 0, and
    // Save stays disabled.
    if (r->valid)
        return;
    ShowAgentLeft(r->frameId, SAVE_SOURCE_LEFT, TEXT_SOURCE_LEFT, r->sourceName, SAVE_LIST);
    SaveButtons(r);
}

void SaveNotify(SaveRecord *r, const FrameMsgNotify &n) {
    const FrameId id = r->frameId;
    const FrameId list = FrameGetChild(id, SAVE_LIST);
    switch (n.childCode) {
    case SAVE_CANCEL:
        if (n.notifyCode == NOTIFY_CLICK)
            CloseWindow(id);
        break;
    case SAVE_SAVE:
        if (n.notifyCode == NOTIFY_CLICK)
            SaveAction(r);
        break;
    case SAVE_FOLDER:
        if (n.notifyCode == NOTIFY_CLICK) {
            FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
            SaveButtons(r);
        }
        break;
    case SAVE_REFRESH:
        if (n.notifyCode == NOTIFY_CLICK)
            FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
        break;
    case SAVE_NAME:
        // Typing matches the name against the list, Enter presses the visible button, and Escape
        // gives up the keyboard focus but leaves the dialog open.
        if (n.notifyCode == CTL_EDIT_NOTIFY_TEXT)
            SaveTyped(r);
        else if (n.notifyCode == CTL_EDIT_NOTIFY_ENTER)
            SaveClickDefault(r);
        else if (n.notifyCode == CTL_EDIT_NOTIFY_ESCAPE)
            FrameSetFocus(0);
        break;
    case SAVE_LIST:
        if (n.notifyCode == TEMPLATES_LIST_NOTIFY_ACTIVATE) {
            const FrameId save = FrameGetChild(id, SAVE_SAVE);
            if (FrameIsShown(save) && FrameIsEnabled(save))
                SaveAction(r);
            // Leaves at once, because SaveAction may have closed the dialog and deleted the record
            // that the code below uses.
            break;
        }
        if (n.notifyCode == TEMPLATES_LIST_NOTIFY_SELECTED) {
            const TemplatesListSelection sel = Selection(list);
            const FrameId edit = FrameGetChild(id, SAVE_NAME);
            // Picking a template puts its name into the edit and picking a folder empties the
            // edit. The parent entry {0, 0} leaves the text as it is.
            if (sel.isTemplate && sel.id) {
                const char16_t *name = AccountCliTemplateGetName(sel.id);
                CtlEditSetText(edit, name ? name : u"");
            } else if (!sel.isTemplate && sel.id) {
                CtlEditSetText(edit, u"");
            }
        }
        if (n.notifyCode == TEMPLATES_LIST_NOTIFY_SELECTED || n.notifyCode == TEMPLATES_LIST_NOTIFY_CLEARED) {
            SaveButtons(r);
            SaveSummary(r);
        }
        break;
    default:
        break;
    }
}

void SaveCreate(SaveRecord *r, const TemplatesSaveParam &param) {
    const FrameId id = r->frameId;
    // A source agent supplies the data; without one the parameter's bytes are copied, which is how
    // the code window hands over a template. Skills can be read at once and make the record valid,
    // while equipment leaves it invalid until UI_MSG_PVP_EQUIP comes.
    if (r->source) {
        r->sourceName = AgentName(r->source);
        if (r->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            TemplatesSkillsCollect(r->source, &r->skill);
            r->valid = true;
        } else {
            // The equipment arrives with the inventory's PvP equipment.
            ItemCliPvpEquipClear(GmItemGetAgentInventory(r->source));
        }
    } else {
        std::memcpy(DataOf(r), param.data, DataBytes(r));
        r->valid = true;
    }
    Button(id, SAVE_CANCEL, TEXT_CANCEL);
    FrameShow(Button(id, SAVE_FOLDER, TEXT_OPEN_FOLDER), 0);
    Button(id, SAVE_SAVE, TEXT_SAVE);
    Button(id, SAVE_REFRESH, TEXT_REFRESH);
    const FrameId edit = FrameCreate(id, 0, SAVE_NAME, UiCtlEditProc, 0, nullptr);
    // The limit matches the buffer in EditText, so the longest name allowed is read in full with
    // its terminator.
    CtlEditSetMaxCount(edit, NAME_CHARS);
    const FrameId list = FrameCreate(id, 0, SAVE_LIST, TemplatesListProc, 0, nullptr);
    SendValue(list, TEMPLATES_LIST_MSG_SET_AGENT, r->source);
    SendValue(list, TEMPLATES_LIST_MSG_SET_TYPE, r->type);
    FrameCreate(id, SUMMARY_STYLES, SAVE_SUMMARY, TemplatesSummaryProc, 0, nullptr);
    Label(id, SAVE_HINT, TextEncodeId(TEXT_NAME_HINT), NOTE_COLOR);
    FrameRegisterMsg(id, UI_MSG_HERO_LEFT);
    FrameRegisterMsg(id, UI_MSG_PVP_EQUIP);
    SaveButtons(r);
    SaveSummary(r);
}

}  // namespace

int32_t TemplatesSaveProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto *param = CreateParam<TemplatesSaveParam>(msg);
        if (!param || param->type >= ACCOUNT_TEMPLATE_TYPES) {
            LogMsgA(2, "Template save dialog: no record or bad type");
            return 0;
        }
        auto *r = new SaveRecord{id, param->agent, {}, param->type, false, {}, {}};
        Attach(hdr, r);
        SaveCreate(r, *param);
        return 0;
    }
    SaveRecord *r = LiveRecord<SaveRecord>(hdr);
    if (!r)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
        SaveNotify(r, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        PlaceButtons(id, {{SAVE_CANCEL}, {SAVE_SAVE, SAVE_FOLDER}, {SAVE_REFRESH}});
        // Without the warning row the edit sits at y 28, the hint at 50 and the list and summary
        // at 76. With the row all of them move up by 26.
        float bottom = PlaceLeftRow(id, SAVE_SOURCE_LEFT, BUTTON_H + GAP, size->width);
        Place(id, SAVE_NAME, 0, bottom, size->width, ROW_H);
        bottom += ROW_H;
        Place(id, SAVE_HINT, 0, bottom, size->width, ROW_H);
        bottom += ROW_H + GAP;
        PlaceListAndSummary(id, SAVE_LIST, SAVE_SUMMARY, bottom, *size);
        return 0;
    }
    case UI_MSG_HERO_LEFT:
        SaveSourceLeft(r, msg);
        return 0;
    case UI_MSG_PVP_EQUIP:
        // The first matching message fills in the equipment and makes the record valid, which can
        // enable Save; repeats change nothing.
        if (TakePvpEquipOnce(r, msg)) {
            SaveButtons(r);
            SaveSummary(r);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ manager

namespace {

enum : int32_t {
    PAGE_CLOSE,
    PAGE_DELETE,
    PAGE_FOLDER,
    PAGE_REFRESH,
    PAGE_RENAME,
    PAGE_LIST,
    PAGE_RENAME_DIALOG,
};

enum : int32_t {
    RENAME_CANCEL,
    RENAME_RENAME,
    RENAME_EDIT,
    RENAME_LABEL,
};

constexpr int32_t MANAGE_CHILD_PAGES = 0;
// Notification codes are judged together with the child that sent them, so this,
// RENAME_NOTIFY_FOLDER and NOTIFY_CLICK can share the value 6.
constexpr int32_t PAGE_NOTIFY_CLOSE = 6;
// The two RENAME_NOTIFY codes are questions from the rename dialog to its page. param1 is the
// address the page writes its answer to: a buffer of NAME_CHARS characters for the folder, a
// uint32_t for the type.
constexpr int32_t RENAME_NOTIFY_FOLDER = 6;
constexpr int32_t RENAME_NOTIFY_TYPE = 7;
constexpr uint32_t RENAME_STYLES = 0x30;
constexpr uint32_t RENAME_SKIN_FLAGS = 65;

struct PageRecord {
    FrameId frameId;
    uint32_t type;
};

struct RenameRecord {
    FrameId frameId;
    uint32_t templateId;
};

// Delete shares its slot with the folder button and, when shown, needs a non-zero id, so it is
// disabled while nothing is selected.
void PageButtons(const PageRecord *r) {
    const FrameId id = r->frameId;
    const TemplatesListSelection sel = Selection(FrameGetChild(id, PAGE_LIST));
    const FrameId del = FrameGetChild(id, PAGE_DELETE);
    if (ShowFolderOrAction(del, FrameGetChild(id, PAGE_FOLDER), sel))
        FrameEnable(del, sel.id ? 1 : 0);
    FrameEnable(FrameGetChild(id, PAGE_RENAME), sel.isTemplate ? 1 : 0);
}

void PageNotify(PageRecord *r, const FrameMsgNotify &n) {
    const FrameId id = r->frameId;
    const FrameId list = FrameGetChild(id, PAGE_LIST);
    switch (n.childCode) {
    case PAGE_CLOSE:
        if (n.notifyCode == NOTIFY_CLICK)
            FrameNotifyParent(id, PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case PAGE_DELETE:
        if (n.notifyCode == NOTIFY_CLICK) {
            // The selection is read at the moment of the click. The buttons are worked out again
            // afterwards, since the deleted template was the selected one.
            const TemplatesListSelection sel = Selection(list);
            if (sel.isTemplate && sel.id)
                TemplatesReportDelete(sel.id);
            PageButtons(r);
        }
        break;
    case PAGE_FOLDER:
        if (n.notifyCode == NOTIFY_CLICK) {
            FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
            PageButtons(r);
        }
        break;
    case PAGE_REFRESH:
        if (n.notifyCode == NOTIFY_CLICK)
            FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
        break;
    case PAGE_RENAME:
        if (n.notifyCode == NOTIFY_CLICK) {
            const TemplatesListSelection sel = Selection(list);
            // isTemplate is also 1 when nothing is selected, so the id is tested too. The child
            // lookup keeps a second rename dialog from being opened beside the first.
            if (sel.isTemplate && sel.id && !FrameGetChild(id, PAGE_RENAME_DIALOG))
                FrameCreate(id, RENAME_STYLES, PAGE_RENAME_DIALOG, TemplatesRenameProc, sel.id, nullptr);
        }
        break;
    case PAGE_LIST:
        if (n.notifyCode == TEMPLATES_LIST_NOTIFY_CLEARED || n.notifyCode == TEMPLATES_LIST_NOTIFY_SELECTED)
            PageButtons(r);
        break;
    case PAGE_RENAME_DIALOG:
        // The answer is written through the pointer while the notification is being handled. The
        // copy is bounded by NAME_CHARS, so the asking side has to provide a buffer of that size.
        if (n.notifyCode == RENAME_NOTIFY_FOLDER && n.param1) {
            const std::u16string folder = Folder(list);
            auto *buffer = reinterpret_cast<char16_t *>(n.param1);
            StrCopy(buffer, folder.c_str(), NAME_CHARS);
        } else if (n.notifyCode == RENAME_NOTIFY_TYPE && n.param1) {
            *reinterpret_cast<uint32_t *>(n.param1) = r->type;
        }
        break;
    default:
        break;
    }
}

// The dialog knows its template's id and nothing more, so it asks the page for the folder and the
// type. The answers are written during FrameNotifyParent, which is why locals can be passed and
// read right after it. The dialog closes whether or not the rename worked; TemplatesReportRename
// posts the result.
void RenameAction(RenameRecord *r) {
    const FrameId id = r->frameId;
    const std::u16string name = EditText(FrameGetChild(id, RENAME_EDIT));
    if (name.empty()) {
        LogMsgA(2, "Template rename: empty name");
        return;
    }
    char16_t folder[NAME_CHARS] = {};
    FrameNotifyParent(id, RENAME_NOTIFY_FOLDER, reinterpret_cast<intptr_t>(folder), 0);
    folder[NAME_CHARS - 1] = 0;
    // Starts out of range, so it does not pass for a real type unless the page fills it in.
    uint32_t type = ACCOUNT_TEMPLATE_TYPES;
    FrameNotifyParent(id, RENAME_NOTIFY_TYPE, reinterpret_cast<intptr_t>(&type), 0);
    // The new path lies in the folder the list shows now: "Monk\" and "Heal" make "Monk\Heal".
    const std::u16string path = std::u16string(folder) + name;
    TemplatesReportRename(r->templateId, type, path.c_str());
    FrameDestroy(id);
}

}  // namespace

int32_t TemplatesRenameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The create word is the template id itself and not the address of a record.
        const uint32_t templateId = uint32_t(*static_cast<const uintptr_t *>(msg));
        auto *r = new RenameRecord{id, templateId};
        Attach(hdr, r);
        FramePushClass(id, UiCtlDlgProc, RENAME_SKIN_FLAGS);
        const char16_t *name = AccountCliTemplateGetName(templateId);
        FrameSetTitle(id, TextEncode(TEXT_RENAME_TITLE, TEXT_PARAM_STR1, name ? name : u"", 0));
        Button(id, RENAME_CANCEL, TEXT_CANCEL);
        // Disabled because the edit starts empty. The edit's text notification below enables the
        // button while there is a name and disables it again when the text is removed.
        FrameEnable(Button(id, RENAME_RENAME, TEXT_RENAME), 0);
        const FrameId edit = FrameCreate(id, 0, RENAME_EDIT, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxCount(edit, NAME_CHARS);
        Label(id, RENAME_LABEL, TextEncodeId(TEXT_RENAME_LABEL), 0);
        FrameSetFocus(edit);
        return 0;
    }
    RenameRecord *r = LiveRecord<RenameRecord>(hdr);
    if (hdr->msgId == FRAME_MSG_SIZE) {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        PlaceButtons(id, {{RENAME_CANCEL}, {RENAME_RENAME}});
        Place(id, RENAME_EDIT, 0, BUTTON_H + GAP, size->width, ROW_H);
        Place(id, RENAME_LABEL, 0, BUTTON_H + GAP + ROW_H, size->width, ROW_H);
        return 0;
    }
    if (r && hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto &n = *static_cast<const FrameMsgNotify *>(msg);
        if (n.childCode == RENAME_EDIT && n.notifyCode == CTL_EDIT_NOTIFY_TEXT)
            FrameEnable(FrameGetChild(id, RENAME_RENAME), EditText(n.childId).empty() ? 0 : 1);
        else if (n.childCode == RENAME_RENAME && n.notifyCode == NOTIFY_CLICK)
            RenameAction(r);
        else if (n.childCode == RENAME_CANCEL && n.notifyCode == NOTIFY_CLICK)
            FrameDestroy(id);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t TemplatesManagePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // A type out of range falls back to skills, so the page has a usable type for the list and
        // for its answer to the rename dialog.
        const uint32_t type = uint32_t(*static_cast<const uintptr_t *>(msg));
        auto *r = new PageRecord{id, type < ACCOUNT_TEMPLATE_TYPES ? type : ACCOUNT_TEMPLATE_TYPE_SKILL};
        Attach(hdr, r);
        Button(id, PAGE_CLOSE, TEXT_CLOSE);
        FrameEnable(Button(id, PAGE_DELETE, TEXT_DELETE), 0);
        FrameShow(Button(id, PAGE_FOLDER, TEXT_OPEN_FOLDER), 0);
        Button(id, PAGE_REFRESH, TEXT_REFRESH);
        FrameEnable(Button(id, PAGE_RENAME, TEXT_RENAME), 0);
        const FrameId list = FrameCreate(id, 0, PAGE_LIST, TemplatesListProc, 0, nullptr);
        SendValue(list, TEMPLATES_LIST_MSG_SET_TYPE, r->type);
        PageButtons(r);
        return 0;
    }
    PageRecord *r = LiveRecord<PageRecord>(hdr);
    if (hdr->msgId == FRAME_MSG_SIZE) {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        PlaceButtons(id, {{PAGE_CLOSE}, {PAGE_DELETE, PAGE_FOLDER}, {PAGE_RENAME}, {PAGE_REFRESH}});
        const float bottom = BUTTON_H + GAP;
        Place(id, PAGE_LIST, 0, bottom, size->width, size->height - bottom);
        // The rename dialog covers the same area as the list. While it is not open, Place finds no
        // such child and does nothing.
        Place(id, PAGE_RENAME_DIALOG, 0, bottom, size->width, size->height - bottom);
        return 0;
    }
    if (r && hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        PageNotify(r, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Keeps no record, since the selection and type live in the pages. It makes the page control,
// gives it the whole window and closes when a page asks for it.
int32_t TemplatesManageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *param = CreateParam<TemplatesManageParam>(msg);
        // This is a page number, 0 for skills and 1 for equipment, matching the two page items
        // below. A missing parameter or any other type opens the skill page.
        const uint32_t type = param && param->type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? 1 : 0;
        const FrameId pages = FrameCreate(id, 0, MANAGE_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
        const CtlPageItem skills{TextEncodeId(TEXT_PAGE_SKILLS), 0, 0, TemplatesManagePageProc,
                                 ACCOUNT_TEMPLATE_TYPE_SKILL};
        const CtlPageItem equip{TextEncodeId(TEXT_PAGE_EQUIP), 0, 1, TemplatesManagePageProc,
                                ACCOUNT_TEMPLATE_TYPE_EQUIP};
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD_PAGE, &skills, nullptr);
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD_PAGE, &equip, nullptr);
        SendValue(pages, CTL_PAGE_MSG_SELECT, type);
        FrameSetDefaultSize(id, 370, 200);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto &n = *static_cast<const FrameMsgNotify *>(msg);
        // A page's Close button notifies the page control, its parent, and not this window. The
        // control passes that on as a CtlPageNotify in param1, so the page's own code has to be
        // read from there.
        if (n.childCode == MANAGE_CHILD_PAGES && n.notifyCode == CTL_PAGE_NOTIFY_PAGE_NOTIFY && n.param1 &&
            reinterpret_cast<const CtlPageNotify *>(n.param1)->notifyCode == PAGE_NOTIFY_CLOSE)
            CloseWindow(id);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Place(id, MANAGE_CHILD_PAGES, 0, 0, size->width, size->height);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ code window

namespace {

enum : int32_t {
    CODE_CLOSE,
    CODE_APPLY,
    CODE_SAVE,
    CODE_POST,
    CODE_CODE,
    CODE_NAME,
    CODE_SUMMARY,
    CODE_CODE_LABEL = 8,
    CODE_NAME_LABEL = 9,
};

constexpr uint32_t CODE_EDIT_STYLES = 0x300;
constexpr uint32_t NAME_EDIT_STYLES = 0x20300;
constexpr uint32_t CODE_SUMMARY_STYLES = 0x300;
constexpr uint32_t CODE_CHARS = 300;
constexpr float CODE_EDIT_WIDTH = 300;

// equip and skill hold the decoded data, and both are zeroed when the code cannot be read. source
// is the agent the data came from, or 0 when the window was opened with a ready code.
struct CodeRecord {
    FrameId frameId;
    AccountTemplateDataEquip equip;
    AccountTemplateDataSkill skill;
    std::u16string sourceName;
    uint32_t source;
    bool valid;
    uint32_t type;
};

// Loading is aimed at the agent the player controls now, which need not be the source. Save needs
// a readable code, and Post needs a name as well.
void CodeButtons(CodeRecord *r, bool codeValid) {
    const FrameId id = r->frameId;
    bool apply = false;
    const uint32_t controlled = CharCliAgentGetControlled();
    if (codeValid && controlled)
        apply = r->type == ACCOUNT_TEMPLATE_TYPE_SKILL
                    ? TemplatesSkillsCanApply(controlled, r->skill) && !PartyCliIsMembershipLocked()
                    : TemplatesEquipmentCanApply(controlled, r->equip);
    FrameEnable(FrameGetChild(id, CODE_APPLY), apply ? 1 : 0);
    FrameEnable(FrameGetChild(id, CODE_SAVE), codeValid ? 1 : 0);
    FrameEnable(FrameGetChild(id, CODE_POST),
                codeValid && !EditText(FrameGetChild(id, CODE_NAME)).empty() ? 1 : 0);
    // Wipes whatever a failed decode may have written, so the summary and later actions do not
    // work with half-filled data.
    if (!codeValid) {
        r->equip = {};
        r->skill = {};
    }
}

// Without a source no caption is sent, so this does not replace the name that CodeCreate gave the
// summary.
void CodeSummary(const CodeRecord *r) {
    const FrameId summary = FrameGetChild(r->frameId, CODE_SUMMARY);
    if (r->source)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CAPTION, SourceCaption(r->type, r->sourceName), nullptr);
    SummaryShowData(summary, r);
    FrameInvalidate(r->frameId);
}

// Goes from data to text, the reverse of CodeDecode: it encodes the record into the code edit and
// then enables the buttons for a valid code.
void CodePresent(CodeRecord *r) {
    if (!r->valid)
        return;
    const FrameId id = r->frameId;
    TArray<char16_t> code;
    if (r->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AccountTemplateSkillToCode(r->skill, &code);
    else
        AccountTemplateEquipToCode(r->equip, &code);
    CtlEditSetText(FrameGetChild(id, CODE_CODE), code.Count() ? code.Ptr() : u"");
    // A default name is offered when the source is the agent the player controls. The decoded text
    // comes back as FRAME_MSG_TEXT tagged DECODE_PARAM_NAME, and TemplatesCodeProc puts it into
    // the name edit.
    if (r->source && r->source == CharCliAgentGetControlled())
        FrameDecodeText(id,
                        TextEncode(r->type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_DEFAULT_NAME_SKILLS
                                                                          : TEXT_DEFAULT_NAME_EQUIP,
                                   NameParam(r->sourceName.c_str()), r->sourceName.c_str(), 0),
                        DECODE_PARAM_NAME);
    CodeButtons(r, true);
}

// Goes from text to data. CodeButtons has to run before CodeSummary, because it clears the data of
// an unreadable code before the summary is given it.
void CodeDecode(CodeRecord *r) {
    const FrameId edit = FrameGetChild(r->frameId, CODE_CODE);
    // Reads at most 300 characters and leaves room for the terminator. A missing edit gives an
    // empty code.
    char16_t code[CODE_CHARS + 1] = {};
    if (edit)
        CtlEditGetText(edit, code, CODE_CHARS + 1);
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool ok = r->type == ACCOUNT_TEMPLATE_TYPE_SKILL ? AccountTemplateSkillFromCode(code, &r->skill, &error)
                                                           : AccountTemplateEquipFromCode(code, &r->equip, &error);
    CodeButtons(r, ok);
    // Set after a failed decode too. The summary is then sent the zeroed data of the window's type
    // instead of template id 0.
    r->valid = true;
    CodeSummary(r);
}

void CodePost(const CodeRecord *r) {
    const std::u16string name = EditText(FrameGetChild(r->frameId, CODE_NAME));
    TArray<char16_t> link;
    // The link's code is encoded anew from the decoded data, with skill ids mapped to template
    // skills, and is not copied from the edit.
    TemplatesCodeMakeLink(r->type, r->skill, r->equip, name.c_str(), &link);
    FrameBroadcastMsg(UI_MSG_CHAT_APPEND, link.Ptr(), nullptr);
}

void CodeNotify(CodeRecord *r, const FrameMsgNotify &n) {
    const FrameId id = r->frameId;
    switch (n.childCode) {
    case CODE_CLOSE:
        if (n.notifyCode == NOTIFY_CLICK)
            CloseWindow(id);
        break;
    case CODE_APPLY:
        if (n.notifyCode == NOTIFY_CLICK) {
            // Looked up again at the click, since the controlled agent may have changed after the
            // button was enabled; 0 means there is none. The window stays open after loading.
            const uint32_t controlled = CharCliAgentGetControlled();
            if (!controlled)
                break;
            if (r->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
                TemplatesSkillsApply(controlled, r->skill);
            else
                TemplatesEquipmentApply(controlled, r->equip);
        }
        break;
    case CODE_SAVE:
        if (n.notifyCode == NOTIFY_CLICK) {
            // Agent 0 makes the save dialog take the data bytes instead of reading an agent, so
            // the decoded template is what gets saved.
            TemplatesSaveParam param{r->type, 0, {}};
            std::memcpy(param.data, DataOf(r), DataBytes(r));
            FrameBroadcastMsg(UI_MSG_TEMPLATE_SAVE, &param, nullptr);
        }
        break;
    case CODE_POST:
        if (n.notifyCode == NOTIFY_CLICK)
            CodePost(r);
        break;
    // A change of name decodes the code again as well, because that path runs CodeButtons, which
    // tests the name for the Post button.
    case CODE_CODE:
    case CODE_NAME:
        if (n.notifyCode == CTL_EDIT_NOTIFY_TEXT)
            CodeDecode(r);
        break;
    default:
        break;
    }
}

void CodeCreate(CodeRecord *r, const TemplatesCodeParam &param) {
    const FrameId id = r->frameId;
    if (r->source)
        r->sourceName = AgentName(r->source);
    Button(id, CODE_CLOSE, TEXT_CANCEL);
    Button(id, CODE_APPLY, TEXT_LOAD);
    Button(id, CODE_SAVE, TEXT_SAVE);
    Button(id, CODE_POST, TEXT_POST);
    FrameCreate(id, CODE_EDIT_STYLES, CODE_CODE, UiCtlEditProc, 0, nullptr);
    const FrameId name = FrameCreate(id, NAME_EDIT_STYLES, CODE_NAME, UiCtlEditProc, 0, nullptr);
    CtlEditSetMaxCount(name, NAME_CHARS);
    const FrameId summary = FrameCreate(id, CODE_SUMMARY_STYLES, CODE_SUMMARY, TemplatesSummaryProc, 0, nullptr);
    SendValue(summary, TEMPLATES_SUMMARY_MSG_AGENT, r->source);
    Label(id, CODE_CODE_LABEL, TextEncodeId(TEXT_CODE_LABEL), 0);
    Label(id, CODE_NAME_LABEL, TextEncodeId(TEXT_NAME_HINT), 0);
    // There are three ways to start. An agent's skills are read and shown as a code at once; an
    // agent's equipment is awaited with the action buttons disabled; without an agent the given
    // code is decoded. The children have to exist by now, as these paths fill and read the edits.
    if (r->source && r->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        TemplatesSkillsCollect(r->source, &r->skill);
        r->valid = true;
        CodePresent(r);
    } else if (r->source) {
        ItemCliPvpEquipClear(GmItemGetAgentInventory(r->source));
        CodeButtons(r, false);
    } else {
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_NAME, param.name ? param.name : u"", nullptr);
        // The name goes in before CodeDecode runs, so that the Post button is judged with it.
        CtlEditSetText(name, param.name ? param.name : u"");
        CtlEditSetText(FrameGetChild(id, CODE_CODE), param.code.Count() ? param.code.Ptr() : u"");
        CodeDecode(r);
    }
    CodeSummary(r);
    FrameRegisterMsg(id, UI_MSG_PVP_EQUIP);
    FrameRegisterMsg(id, UI_MSG_PARTY_CHANGED);
}

}  // namespace

int32_t TemplatesCodeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto *param = CreateParam<TemplatesCodeParam>(msg);
        if (!param || param->type >= ACCOUNT_TEMPLATE_TYPES) {
            LogMsgA(2, "Template code window: no record or bad type");
            return 0;
        }
        auto *r = new CodeRecord{id, {}, {}, {}, param->agent, false, param->type};
        Attach(hdr, r);
        CodeCreate(r, *param);
        return 0;
    }
    CodeRecord *r = LiveRecord<CodeRecord>(hdr);
    if (!r)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
        CodeNotify(r, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_TEXT: {
        // The answer to CodePresent's request. The tag keeps any other decoded text out of the
        // name edit.
        const auto *text = static_cast<const FrameMsgText *>(msg);
        if (text && text->param == DECODE_PARAM_NAME && text->text)
            CtlEditSetText(FrameGetChild(id, CODE_NAME), text->text);
        return 0;
    }
    case UI_MSG_PARTY_CHANGED:
        // Decoding the edit's text again also works out the buttons again, including the party
        // lock's effect on loading skills.
        CodeDecode(r);
        return 0;
    case UI_MSG_PVP_EQUIP:
        if (TakePvpEquipOnce(r, msg)) {
            // Writes the code for the equipment that has just arrived and enables the buttons,
            // after which the summary can show it.
            CodePresent(r);
            CodeSummary(r);
        }
        return 0;
    case FRAME_MSG_SIZE: {
        // Labelled edits at the top, the buttons under them, the summary beneath.
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // At 400 by 300 the edits are 300 wide, the four label and edit rows start at y 278, 256,
        // 234 and 212, the buttons at 184, and the summary fills 0 to 180.
        const float w = size->width < CODE_EDIT_WIDTH ? size->width : CODE_EDIT_WIDTH;
        float top = size->height;
        for (int32_t code : {CODE_CODE_LABEL, CODE_CODE, CODE_NAME_LABEL, CODE_NAME}) {
            top -= ROW_H;
            Place(id, code, 0, top, w, ROW_H);
        }
        top -= BUTTON_H + GAP;
        float x = 0;
        for (int32_t code : {CODE_CLOSE, CODE_APPLY, CODE_SAVE, CODE_POST}) {
            Place(id, code, x, top, BUTTON_W, BUTTON_H);
            x += BUTTON_W + GAP;
        }
        Place(id, CODE_SUMMARY, 0, 0, size->width, top - GAP);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
