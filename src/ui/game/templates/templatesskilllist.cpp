/*
 * Runs a control that wraps a drop menu and keeps its state in a heap record whose pointer lives
 * in the frame's param slot. When the menu opens, Fill asks the store for the templates, judges
 * each against the agent and adds the usable ones first. If the store is not loaded yet, Fill just
 * starts the load; the ready notice then clears the entries, which makes an open menu ask again.
 * Changes to templates and a new agent take the same way through Refill. A choice comes back as a
 * child notice carrying the template id and goes to Load.
 */
#include "ui/game/templates/templatesskilllist.h"

#include <set>
#include <string>
#include <vector>

#include "account/cli/acctclictx.h"
#include "account/cli/acctclitemplate.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliagent.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "party/cli/pycliguide.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/game/templates/templatesapply.h"
#include "ui/game/templates/templatessummary.h"
#include "ui/game/templates/templatesstorage.h"
#include "ui/game/templates/templateswindows.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t MENU_STYLES = 0x280;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"
constexpr uint32_t TYPE = ACCOUNT_TEMPLATE_TYPE_SKILL;
// The store's broadcasts, registered when the control is created. Each has its case in
// TemplateSkillListProc, so a new one needs both.
constexpr uint32_t REGISTERED[] = {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATE_LIST_READY,
                                   UI_MSG_TEMPLATE_CHANGED};

// State of one control, owned by its frame: allocated on create, deleted on destroy. Agent 0 means
// no character is being edited.
struct ListRecord {
    FrameId frameId;
    uint32_t agent = 0;
};

// Null before the create message has stored a record and after destroy has cleared the slot, so
// callers must check.
ListRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<ListRecord *>(*hdr->param) : nullptr;
}

FrameId Menu(const ListRecord *r) {
    return FrameGetChild(r->frameId, TEMPLATE_SKILL_LIST_CHILD_MENU);
}

// Emptying the entries makes an open menu fill itself again.
void Refill(const ListRecord *r) {
    if (const FrameId menu = Menu(r))
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
}

struct Entry {
    uint32_t id;
    std::u16string label;
    bool usable;
    std::u16string tip;  // coded; empty for none
};

// The template's entry: whether it can go onto the agent and, coded, why
// not (empty when no reason can be given).
Entry Judge(uint32_t agent, uint32_t templateId, std::u16string label) {
    Entry entry{templateId, std::move(label), false, {}};
    AccountTemplateDataSkill data{};
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // A template that cannot be read stays in the list: it keeps usable false and gets the read
    // error as its tooltip.
    if (!AccountCliTemplateGetSkill(templateId, &data, &error)) {
        entry.tip = TextEncodeId(error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_ERROR_FILE
                                 : error == ACCOUNT_TEMPLATE_ERROR_INVALID ? TEMPLATES_TEXT_ERROR_BAD_CODE
                                                                          : TEMPLATES_TEXT_ERROR_OTHER);
        return entry;
    }
    uint32_t flags = 0;
    entry.usable = TemplatesSkillsCanApply(agent, data, &flags) && !PartyCliIsMembershipLocked();
    // An entry can be greyed without a tooltip: the party lock sets no flag, and the error text
    // may be null.
    if (const char16_t *why = flags ? TemplatesGetApplyErrorText(agent, flags, data.profPrimary, data.profSecondary)
                                    : nullptr)
        entry.tip = why;
    return entry;
}

// The templates of the folder, then those of its sub-folders; a template
// the store lists under two filters is taken once.
void Collect(uint32_t agent, const std::u16string &folder, std::set<uint32_t> *seen, std::vector<Entry> *out) {
    // The store takes the root as an empty filter and a folder with a closing backslash: "Sub"
    // becomes "Sub\".
    const std::u16string filter = folder.empty() ? folder : folder + u"\\";
    uint32_t id = 0;
    while (AccountCliTemplateNextInFolder(TYPE, filter.c_str(), &id)) {
        if (!seen->insert(id).second)
            continue;
        const char16_t *name = AccountCliTemplateGetName(id);
        std::u16string label = folder.empty() ? u"" : folder + u"\\";
        label += name ? name : u"";
        // File names are the player's: the words the encoder refuses go.
        TextCleanLiteral(label.data());
        // The cleaning works in place and may shorten the text, but the string object does not
        // notice; without the resize its length would still cover the dropped tail.
        label.resize(StrLen(label.c_str()));
        out->push_back(Judge(agent, id, std::move(label)));
    }
    // The paths are copied before descending, so the recursive calls, which query the store
    // themselves, cannot disturb this walk or the strings it reads.
    std::vector<std::u16string> folders;
    uint32_t dir = 0;
    while (AccountCliTemplateDirNext(TYPE, filter.c_str(), &dir)) {
        const char16_t *path = AccountCliTemplateDirGetPath(dir);
        if (path && *path && folder != path)
            folders.emplace_back(path);
    }
    // Just longer paths are followed. Each level is therefore strictly deeper than the last, and
    // the recursion must end.
    for (const std::u16string &sub : folders)
        if (sub.size() > folder.size())
            Collect(agent, sub, seen, out);
}

// The usable templates first, then the greyed ones, each in store order.
void Fill(const ListRecord *r, FrameId menu) {
    if (!r->agent)
        return;
    if (!AccountCliTemplateIsReady(TYPE)) {
        AccountCliTemplateLoad(TYPE);  // its ready notice fills the menu
        return;
    }
    std::set<uint32_t> seen;
    std::vector<Entry> entries;
    Collect(r->agent, u"", &seen, &entries);
    const FrameId list = FrameGetChild(menu, CTL_LIST_ENTRIES);
    // Two passes over the same entries keep the store's order within each group without sorting.
    for (bool usable : {true, false}) {
        for (const Entry &e : entries) {
            if (e.usable != usable)
                continue;
            // The label goes in as a parameter of a literal text, so a player's file name is shown
            // as it is and not read as coded text. The template id is the entry's value and comes
            // back when it is chosen.
            const UiCtlDropMenuEntryCreate create{e.id, nullptr, 0,
                                                  TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, e.label.c_str(),
                                                             TEXT_PARAM_NONE)};
            FrameSendMsg(menu, usable ? UI_CTL_DROP_MENU_MSG_ADD : UI_CTL_DROP_MENU_MSG_ADD_DISABLED, &create,
                         nullptr);
            if (e.tip.empty() || !list)
                continue;
            FrameId item = 0;
            int32_t code = 0;
            // The add message hands back no frame, so the entry just added is fetched as the last
            // one to hang the tooltip on.
            CtlFrameListGetItem(list, CTL_FRAMELIST_LAST, 0, &item, &code);
            // The size is in bytes and includes the terminator: a tip of 5 units takes (5 + 1) * 2
            // = 12 bytes.
            if (item)
                FrameSetTooltip(item, 0, UiTipProc, e.tip.c_str(), uint32_t((e.tip.size() + 1) * sizeof(char16_t)));
        }
    }
}

// The menu, disabled until a character is edited. The store is read when
// the menu is first opened.
void Build(const ListRecord *r) {
    // A second create message leaves the existing menu alone.
    if (Menu(r))
        return;
    // Static, because the menu gets pointers to both and they must stay valid after this function
    // has returned.
    static const uint32_t s_icon = TEMPLATE_SKILL_LIST_ICON;
    static const UiCtlDropMenuCreate s_button{TemplatesStorageButtonProc, reinterpret_cast<uintptr_t>(&s_icon)};
    const FrameId menu = FrameCreate(r->frameId, MENU_STYLES, TEMPLATE_SKILL_LIST_CHILD_MENU, UiCtlDropMenuProc,
                                     reinterpret_cast<uintptr_t>(&s_button), nullptr);
    if (menu)
        FrameEnable(menu, r->agent ? 1 : 0);
}

// Does not check again whether the template fits; that is left to TemplatesReportLoad, which also
// gets the character's name for its report.
void Load(const ListRecord *r, uint32_t templateId) {
    if (!r->agent) {
        LogMsgA(2, "Skill template list: no character to load template %u onto", templateId);
        return;
    }
    const char16_t *name = CharCliAgentGetName(r->agent);
    TemplatesReportLoad(templateId, TYPE, r->agent, name ? name : u"");
}

}  // namespace

int32_t TemplateSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Without a param slot, or with one already in use, no record is made, so an existing one
        // is neither leaked nor replaced.
        if (!hdr->param || *hdr->param)
            break;
        *hdr->param = reinterpret_cast<uintptr_t>(new ListRecord{id});
        for (uint32_t code : REGISTERED)
            FrameRegisterMsg(id, code);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (ListRecord *r = Record(hdr)) {
            // The slot is cleared along with the delete, so Record gives null below and the
            // message goes on to the default handler.
            delete r;
            *hdr->param = 0;
        }
        break;
    default:
        break;
    }
    ListRecord *r = Record(hdr);
    if (!r)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
        if (UiCtlDropMenuMeasureOwner(Menu(r), msg))
            return 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode != TEMPLATE_SKILL_LIST_CHILD_MENU)
            break;
        // Entries are made on opening, not on creation, so they are judged by the state at that
        // moment.
        if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED)
            Fill(r, n->childId);
        else if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Load(r, uint32_t(n->param1));
        return 0;
    }
    case TEMPLATE_SKILL_LIST_MSG_CREATE:
        Build(r);
        return 0;
    case TEMPLATE_SKILL_LIST_MSG_AGENT: {
        const uint32_t agent = uint32_t(CtlMsgArg(msg));
        // Entries depend on the agent, so just a real change throws them away. The enabling below
        // runs each time, which lets the agent message come before or after the create message.
        if (agent != r->agent) {
            r->agent = agent;
            Refill(r);
        }
        if (const FrameId menu = Menu(r))
            FrameEnable(menu, agent ? 1 : 0);
        return 0;
    }
    case UI_MSG_TEMPLATE_LIST_READY:
        // The message pointer carries the type itself and must not be dereferenced. Lists of other
        // types are ignored.
        if (uint32_t(reinterpret_cast<uintptr_t>(msg)) == TYPE)
            Refill(r);
        return 0;
    case UI_MSG_TEMPLATE_ADDED:
    case UI_MSG_TEMPLATE_REMOVED:
    case UI_MSG_TEMPLATE_CHANGED:
        Refill(r);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
