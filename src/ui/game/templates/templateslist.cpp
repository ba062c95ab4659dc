/*
 * Turns one template type's folders and templates, read from the account store, into sorted
 * records and shows them through reusable row frames. The list object holds the type, the folder
 * path and the agent; its fill step builds the records and hands them to the rows page, which
 * creates row frames or gives existing ones another record. A record's code serves as its key, so
 * one integer travels through selection, notifications and lookups and is split into id and kind
 * only where needed. A reload must save the selection, empty the rows, reload the store and then
 * fill, either at once or when the ready message arrives. Messages first go to the objects' own
 * handlers, and a negative result passes them on to the generic control code.
 */
#include "ui/game/templates/templateslist.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "account/cli/acctclictx.h"
#include "account/cli/acctclitemplate.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlrows.h"
#include "ui/controls/uictltip.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/templates/templatesapply.h"
#include "ui/game/templates/templatessummary.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t ICON_LAYER = 5;
constexpr uint32_t ICON_COUNT = 3;
constexpr int32_t HEADER_TEXT_STYLE = 3;
constexpr uint32_t VIEW_STYLES = 0x20200;
constexpr uint32_t WAIT_STYLES = 0x80;
constexpr int32_t WAIT_LAYER = 1;
constexpr int32_t ITEM_CHILD_LABEL = 0, ITEM_CHILD_HIGHLIGHT = 1;
constexpr uint32_t TIP_BESIDE_FRAME = FRAME_TIP_RIGHT, TIP_BESIDE_TIP = FRAME_TIP_LEFT;
constexpr uint32_t TIP_BELOW_FRAME = FRAME_TIP_BOTTOM, TIP_BELOW_TIP = FRAME_TIP_TOP;
constexpr char16_t SEPARATOR = u'\\';
constexpr const char16_t *PARENT_TEXT = u"..";

HFrameImageList MakeIcons() {
    char16_t path[3];
    return FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {16, 16}, {64, 16},
                                UiArtPath(TEMPLATES_ART_LIST_ICONS, path), ICON_COUNT);
}

// ---------------------------------------------------------- records

// A folder or template the list holds; only those in view have a row.
struct TemplateRecord {
    int32_t code;         // TemplatesListItemCode of the folder or template
    uint32_t value;       // folders: the directory id (0: the parent folder); templates: 1 when it cannot be applied
    std::u16string text;  // folders: the path (".." for the parent); templates: the name
};

// The low bit of the code carries the kind: folder 5 has code 10 and template 5 has code 11, so
// equal ids of the two kinds do not collide as keys.
bool IsFolder(const TemplateRecord &r) {
    return !(r.code & 1);
}

// Folders first, the parent-folder item leading; then templates, those that
// cannot be applied last; each part in natural order of the full text.
bool RecordAfter(const TemplateRecord &a, const TemplateRecord &b) {
    // This is a strict "a comes after b" test, so two records that compare equal give false both
    // ways. With a template of value 1 against one of value 0, the first comes after the second
    // whatever their names are; the text decides only when kind and value rank agree.
    const bool folderA = IsFolder(a), folderB = IsFolder(b);
    if (folderA != folderB)
        return !folderA;
    if (folderA) {
        // Only being the parent item matters for folders here. Directory ids are not compared with
        // each other, so folders 3 and 9 are ordered by their paths.
        if ((a.value == 0) != (b.value == 0))
            return a.value != 0;
    } else if (a.value != b.value) {
        return a.value > b.value;
    }
    return CtlTextSelectableCompareStrings(a.text.c_str(), b.text.c_str()) > 0;
}

// Whether the agent (0: none) cannot take the template.
bool CannotApply(uint32_t templateId, uint32_t agent) {
    // With no agent there is nothing to check against, so every template counts as applicable and
    // none is greyed.
    if (!agent)
        return false;
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (AccountCliTemplateGetType(templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data{};
        // A template whose data cannot be fetched counts as not applicable, and the short circuit
        // keeps the apply check from seeing data that was not filled in. The error code is not
        // used further.
        return !AccountCliTemplateGetSkill(templateId, &data, &error) || !TemplatesSkillsCanApply(agent, data);
    }
    AccountTemplateDataEquip data{};
    return !AccountCliTemplateGetEquip(templateId, &data, &error) || !TemplatesEquipmentCanApply(agent, data);
}

// Builds the record from the store's present state. The applicability is worked out here once and
// kept in value, so it has to be recomputed when the agent or the template's data changes.
TemplateRecord TemplateOf(uint32_t templateId, uint32_t agent) {
    return {TemplatesListItemCode(templateId, 1), CannotApply(templateId, agent) ? 1u : 0u,
            AccountCliTemplateGetName(templateId)};
}

// Directory id 0 yields code 0 and the text "..", without asking the store for a path. Other ids
// are kept in value as well, which is how a row tells a real folder from the parent item.
TemplateRecord FolderOf(uint32_t dirId) {
    return {TemplatesListItemCode(dirId, 0), dirId, dirId ? AccountCliTemplateDirGetPath(dirId) : PARENT_TEXT};
}

// ---------------------------------------------------------- rows

// What a row shows: create param and ITEM_MSG_SET's payload.
struct RowShows {
    const TemplateRecord *record;
    uint32_t agent;  // the tooltip's
};
constexpr uint32_t ITEM_MSG_SET = 76;  // const RowShows *

// Shared by all rows: opened when the row class is initialised and closed when it shuts down, so
// no row owns it.
HFrameImageList s_icons;

class CTemplatesListItem final : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        const FrameId label = FrameCreate(id, 0, ITEM_CHILD_LABEL, CtlTextProc, 0, nullptr);
        FrameSetMouseFlags(label, 0, ~0u);
        const FrameId highlight = FrameCreate(id, 0, ITEM_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        FrameSetLayer(highlight, -1);
        FrameSetMouseFlags(highlight, 0, ~0u);
        // The create parameter arrives as an integer that holds the address of a RowShows. That
        // object lives on the stack of MakeRow, so Show takes what it needs before creation
        // returns. The label must exist by now because Show sets its text and colour.
        if (const auto *shows = reinterpret_cast<const RowShows *>(*static_cast<const uintptr_t *>(msg)))
            Show(*shows);
    }

    void OnRebuildContent(const FrameMsgPaint *paint) override {
        // Content is rebuilt per layer, so the icon is added only when its own layer is among
        // those being painted.
        if (!s_icons || !(paint->layers & (1u << ICON_LAYER)))
            return;
        // Centres the icon vertically: a row 20 high gives y = 2. The clamp keeps it from starting
        // below zero in a row shorter than the icon.
        const float y = std::max(0.0f, (paint->height - TEMPLATES_ITEM_ICON) / 2);
        const FrameRect rect{0, y, TEMPLATES_ITEM_ICON, y + TEMPLATES_ITEM_ICON};
        FrameContentAddImage(ThisFrame(), &rect, s_icons, Icon(), ICON_LAYER, nullptr);
    }

    void OnGetInsets(FrameRect *insets) override { *insets = {1, 0, 1, 2}; }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameSetRect(FrameGetChild(id, ITEM_CHILD_HIGHLIGHT), {0, 0}, {size->width, size->height});
        const float font = FrameGetFontHeight(id);
        FrameSetRect(FrameGetChild(id, ITEM_CHILD_LABEL), {TEMPLATES_ITEM_LABEL_X, (size->height - font) / 2},
                     {std::max(0.0f, size->width - TEMPLATES_ITEM_LABEL_X), font});
        // The width must be stored before PlaceTip runs, since that is what it compares. Passing
        // false leaves the tooltip alone unless the width has crossed the threshold.
        m_width = size->width;
        PlaceTip(false);
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId label = FrameGetChild(ThisFrame(), ITEM_CHILD_LABEL);
        const FrameSize s = label ? FrameGetPreferredSize(label, measure->maxWidth, measure->maxHeight) : FrameSize{};
        // The label's offset is added to its width to leave room for the icon, and the same value
        // of 20 serves as the least row height.
        measure->size[0] = s.w + TEMPLATES_ITEM_LABEL_X;
        measure->size[1] = std::max(s.h, TEMPLATES_ITEM_LABEL_X);
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button != 0)
            return;
        const FrameId id = ThisFrame();
        // The press is reported first so that a double click acts on an entry whose press the
        // parent has already handled. The parent may destroy this row while handling it, hence the
        // validity test on the local id before the second notification.
        FrameNotifyParent(id, TEMPLATES_ITEM_NOTIFY_PRESS, 0, 0);
        if (FrameIsValid(id) && (mouse->flag & 1))
            FrameNotifyParent(id, TEMPLATES_ITEM_NOTIFY_DOUBLE, 0, 0);
    }

    void OnMouseOver(const void *msg) override {
        FrameSendMsg(FrameGetChild(ThisFrame(), ITEM_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
    }

    // Returns -1 for messages it does not know, which tells TemplatesListItemProc to pass them to
    // the generic handler. The getters accept a null out and still return 1.
    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case TEMPLATES_ITEM_MSG_DESELECT:
        case TEMPLATES_ITEM_MSG_SELECT:
            m_selected = msgId == TEMPLATES_ITEM_MSG_SELECT;
            FrameSendMsg(FrameGetChild(ThisFrame(), ITEM_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                         FrameMsgFromValue(m_selected ? 1 : 0), nullptr);
            Recolor();
            return 0;
        case TEMPLATES_ITEM_MSG_IS_FOLDER:
            if (out)
                *static_cast<uint32_t *>(out) = Folder() ? 1 : 0;
            return 1;
        case TEMPLATES_ITEM_MSG_FULL_TEXT:
            // Hands out a pointer into the row's own string. It holds only until the row shows
            // another text or is destroyed, so a caller that needs it longer must copy it.
            if (out)
                *static_cast<const char16_t **>(out) = m_fullText.c_str();
            return 1;
        case TEMPLATES_ITEM_MSG_GET_VALUE:
            if (out)
                *static_cast<uint32_t *>(out) = m_value;
            return 1;
        case TEMPLATES_ITEM_MSG_GET_CODE:
            if (out)
                *static_cast<int32_t *>(out) = m_code;
            return 1;
        case ITEM_MSG_SET:
            if (msg)
                Show(*static_cast<const RowShows *>(msg));
            return 0;
        default:
            return -1;
        }
    }

private:
    bool Folder() const { return !(m_code & 1); }
    uint32_t Icon() const {
        return !Folder() ? TEMPLATES_ICON_TEMPLATE : m_value ? TEMPLATES_ICON_FOLDER : TEMPLATES_ICON_PARENT;
    }
    bool Grey() const { return !Folder() && m_value; }

    // Takes a record to show: a new row's, or a row handed from a record
    // that left the view.
    void Show(const RowShows &shows) {
        const FrameId id = ThisFrame();
        const TemplateRecord &r = *shows.record;
        // Taken before the code and value are overwritten, to compare with the new icon below. A
        // new row has code -1, whose low bit is set, so it already reports the template icon;
        // without the first flag, a first record that is a template would not request a repaint.
        const uint32_t icon = Icon();
        const bool first = m_code < 0;
        m_code = r.code;
        m_value = r.value;
        if (first || m_fullText != r.text) {
            m_fullText = r.text;
            std::u16string label = m_fullText;
            // A real folder shows only the last part of its path: "a\b" is labelled "b", while
            // m_fullText keeps "a\b". The parent item has value 0 and keeps "..", and template
            // names are shown whole even if they contain a separator.
            if (Folder() && m_value) {
                const size_t slash = m_fullText.rfind(SEPARATOR);
                if (slash != std::u16string::npos)
                    label = m_fullText.substr(slash + 1);
            }
            CtlTextSetCodedText(FrameGetChild(id, ITEM_CHILD_LABEL),
                                TextEncode(TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, label.c_str(), TEXT_PARAM_NONE));
        }
        Recolor();
        if (first || icon != Icon())
            FrameInvalidate(id);
        // Halving the code drops the kind bit, so code 11 gives template 5. Folders get id 0,
        // which stands for no tooltip. The agent is part of the comparison because the same
        // template needs a new tooltip for another agent.
        const TemplatesTipParam tip{Folder() ? 0 : uint32_t(m_code) / 2, shows.agent};
        if (first || tip.templateId != m_tip.templateId || tip.agent != m_tip.agent) {
            m_tip = tip;
            if (tip.templateId) {
                FrameSetTooltip(id, 0, TemplatesTipProc, &tip, sizeof(tip));
                // A tooltip just set needs its placement even if the row's width class is
                // unchanged, so the early return in PlaceTip is overridden. m_tip is assigned
                // beforehand because PlaceTip does nothing while its template id is 0.
                PlaceTip(true);
            } else {
                FrameClearTooltip(id);
            }
        }
    }

    // Beside a wide row, below a narrow one.
    void PlaceTip(bool always) {
        if (!m_tip.templateId)
            return;
        // The limit is inclusive: a row 250 wide puts the tip at its side, one of 249 puts it
        // underneath. The last choice is remembered so that resizing within one range does not set
        // the placement again.
        const bool beside = m_width >= TEMPLATES_ITEM_TIP_BESIDE_WIDTH;
        if (beside == m_tipBeside && !always)
            return;
        m_tipBeside = beside;
        FrameSetTooltipPlacement(ThisFrame(), beside ? TIP_BESIDE_FRAME : TIP_BELOW_FRAME,
                                 beside ? TIP_BESIDE_TIP : TIP_BELOW_TIP, {0, 0});
    }

    // Depends on m_code, m_value and m_selected together, so it has to run after any of them
    // changes. Greyed rows have their own selected colour, which keeps them distinct while
    // selected.
    void Recolor() {
        const uint32_t color = Grey() ? (m_selected ? TEMPLATES_ITEM_COLOR_GREY_SELECTED : TEMPLATES_ITEM_COLOR_GREY)
                                      : (m_selected ? TEMPLATES_ITEM_COLOR_SELECTED : TEMPLATES_ITEM_COLOR_NORMAL);
        FrameSendMsg(FrameGetChild(ThisFrame(), ITEM_CHILD_LABEL), CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    std::u16string m_fullText;
    TemplatesTipParam m_tip{0, 0};
    int32_t m_code = -1;  // none yet
    uint32_t m_value = 0;
    float m_width = 0;
    bool m_selected = false;
    bool m_tipBeside = false;
};

// The records in list order; row frames exist only for those in view.
float s_rowHeight = 20;  // as the last row measured tells it

class CTemplateRows : public CUiCtlRowsOf<TemplateRecord> {
public:
    CTemplateRows() : CUiCtlRowsOf<TemplateRecord>(~0u, TEMPLATES_ITEM_NOTIFY_PRESS, 0, &s_rowHeight) {
        SetOrdered();
    }

    // The agent the templates are checked against.
    void SetAgent(uint32_t agent) {
        // The order of steps matters: every template's flag is recomputed, then the base class is
        // told of the change because the flag affects sorting, and last the existing rows are
        // refreshed. That refresh is needed even where no flag changed, since each row's tooltip
        // carries the agent. Keys do not depend on the flag, so they stay valid throughout.
        m_agent = agent;
        ModifyAll([agent](TemplateRecord &r) {
            if (!IsFolder(r))
                r.value = CannotApply(uint32_t(r.code) / 2, agent) ? 1 : 0;
        });
        Changed();
        ShowAgain();
    }
    // Checks one template again (its data or the agent's changed).
    void Check(uint32_t templateId) {
        const uint32_t key = uint32_t(TemplatesListItemCode(templateId, 1));
        const TemplateRecord *r = Find(key);
        const uint32_t value = CannotApply(templateId, m_agent) ? 1 : 0;
        if (!r || r->value == value)
            return;
        Modify(key, [value](TemplateRecord &t) { t.value = value; });
        if (const FrameId row = RowOf(key))
            SetRow(row, *Find(key));
    }
    void AddTemplate(uint32_t templateId) {
        // The code is the key, so a template that is already listed must not be inserted twice.
        // This matters when an added message arrives for something a fill has already picked up.
        if (!Has(uint32_t(TemplatesListItemCode(templateId, 1))))
            Insert(TemplateOf(templateId, m_agent), true);
    }
    uint32_t Agent() const { return m_agent; }

protected:
    uint32_t Key(const TemplateRecord &r) const override { return uint32_t(r.code); }
    bool After(const TemplateRecord &a, const TemplateRecord &b) const override { return RecordAfter(a, b); }
    FrameId MakeRow(const TemplateRecord &r) override {
        const RowShows shows{&r, m_agent};
        // Row frames take child codes from a running counter, not from the record, because a row
        // may later show a different record. Code that needs the entry must use the record's key,
        // or ask the row for its code.
        return FrameCreate(ThisFrame(), 0, m_nextCode++, TemplatesListItemProc, reinterpret_cast<uintptr_t>(&shows),
                           nullptr);
    }
    void SetRow(FrameId row, const TemplateRecord &r) override {
        const RowShows shows{&r, m_agent};
        FrameSendMsg(row, ITEM_MSG_SET, &shows, nullptr);
    }

private:
    void ShowAgain() {
        ForEachRow([this](FrameId row, uint32_t key) {
            if (const TemplateRecord *r = Find(key))
                SetRow(row, *r);
        });
    }

    uint32_t m_agent = 0;
    int32_t m_nextCode = 0;
};

// ---------------------------------------------------------- list

class CTemplatesList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId header = FrameCreate(id, 0, TEMPLATES_LIST_CHILD_HEADER, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        // The rows object is the page inside the scrolling view, not a direct child of the list,
        // so Rows() has to go through the view to reach it.
        const CtlViewChild page{0, UiCtlRowsProc<CTemplateRows>, 0};
        const FrameId view = FrameCreate(id, VIEW_STYLES, TEMPLATES_LIST_CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        FramePushClass(view, UiCtlPanelProc, 0);
        for (const uint32_t msgId : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATE_LIST_READY,
                                     UI_MSG_TEMPLATE_CHANGED, UI_MSG_PROFESSION_BITS})
            FrameRegisterMsg(id, msgId);
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const FrameId header = FrameGetChild(id, TEMPLATES_LIST_CHILD_HEADER);
        // The y axis runs upwards: the header sits at height - h and the view starts at 0. With a
        // height of 300 and a font of 14, h is 18, the header begins at 282 and the view gets the
        // lower 282. In a list shorter than the header, the header takes the whole height and the
        // view gets none.
        const float h = header ? std::min(size->height, FrameGetFontHeight(header) + 4) : 0;
        if (header)
            FrameSetRect(header, {0, size->height - h}, {size->width, h});
        const float rest = std::max(0.0f, size->height - h);
        FrameSetRect(FrameGetChild(id, TEMPLATES_LIST_CHILD_VIEW), {0, 0}, {size->width, rest});
        if (const FrameId wait = FrameGetChild(id, TEMPLATES_LIST_CHILD_WAIT))
            FrameSetRect(wait, {0, 0}, {size->width, rest});
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // While m_quiet is set, what the rows report comes from the list's own refilling and
        // reselecting, and is not passed to the owner.
        if (n->childCode != TEMPLATES_LIST_CHILD_VIEW || m_quiet)
            return;
        const FrameId id = ThisFrame();
        switch (n->notifyCode) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            const auto code = int32_t(n->param1);
            // Splits the key for the owner: code 11 becomes {5, 1} and code 10 becomes {5, 0}. The
            // selection is a local, so the receiver may read it only during the notification.
            const TemplatesListSelection selection{uint32_t(code) / 2, uint32_t(code) & 1};
            FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_SELECTED, reinterpret_cast<intptr_t>(&selection), 0);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            if (n->param1 & 1)
                FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
            return;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // The row's own notification comes wrapped in param1. Only double clicks are acted on
            // here, since a press already reaches the owner through the selection notifications.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (!item || item->notifyCode != TEMPLATES_ITEM_NOTIFY_DOUBLE)
                return;
            // The row's child code is the record's code here.
            if (item->childCode & 1) {
                FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_ACTIVATE, item->childCode, 0);
            } else {
                Enter(item->childCode);
                FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
            }
            return;
        }
        default:
            return;
        }
    }

    // A result of -1 lets TemplatesListProc fall back to the generic handler. Rows may be null, so
    // each case that uses them tests for that first.
    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        CTemplateRows *rows = Rows();
        switch (msgId) {
        case TEMPLATES_LIST_MSG_GET_FOLDER:
            if (out) {
                auto *buffer = static_cast<char16_t *>(out);
                // Copies at most ACCOUNT_TEMPLATE_PATH_CHARS - 1 characters and adds the
                // terminator, so the caller's buffer must have room for
                // ACCOUNT_TEMPLATE_PATH_CHARS.
                const size_t n = std::min<size_t>(m_folder.size(), ACCOUNT_TEMPLATE_PATH_CHARS - 1);
                std::copy_n(m_folder.c_str(), n, buffer);
                buffer[n] = 0;
            }
            return 1;
        case TEMPLATES_LIST_MSG_GET_SELECTION:
            if (out)
                *static_cast<TemplatesListSelection *>(out) = Selection();
            return 1;
        case TEMPLATES_LIST_MSG_OPEN: {
            uint32_t code = 0;
            if (rows && rows->Selected(&code) && !(code & 1))
                Enter(int32_t(code));
            return 0;
        }
        case TEMPLATES_LIST_MSG_REFRESH:
            Refresh();
            return 0;
        case TEMPLATES_LIST_MSG_SELECT: {
            const auto *s = static_cast<const TemplatesListSelection *>(msg);
            if (!s || !rows)
                return 0;
            const int32_t code = TemplatesListItemCode(s->id, s->isTemplate);
            // Three requests clear the selection: {0, 1}, which means no selection; the parent
            // item while at the root, where it does not exist; and an entry that is not listed.
            // Neither branch runs under Quiet, so the resulting notifications can reach the owner.
            if ((s->id == 0 && s->isTemplate) || (code == 0 && AtRoot()) || !rows->Has(uint32_t(code)))
                rows->Clear();
            else
                rows->Select(uint32_t(code));
            return 0;
        }
        case TEMPLATES_LIST_MSG_SET_AGENT: {
            const auto agent = uint32_t(CtlMsgArg(msg));
            if (agent == m_agent)
                return 0;
            m_agent = agent;
            // The list and the rows each keep the agent, the list for building records and the
            // rows for later checks and tooltips. They must be changed together, or added
            // templates would be judged by another agent than filled ones.
            if (rows)
                rows->SetAgent(agent);
            return 0;
        }
        case TEMPLATES_LIST_MSG_SET_TYPE: {
            const auto type = uint32_t(CtlMsgArg(msg));
            if (type > TEMPLATES_LIST_TYPE_NONE) {
                LogMsgA(2, "Template list: type %u is not a template type; ignored", type);
                return 0;
            }
            if (type == m_type)
                return 0;
            m_type = type;
            // A wait frame belongs to the type it was made for. It is removed before Refresh,
            // which makes a new one only if none is present.
            if (const FrameId wait = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_WAIT))
                FrameDestroy(wait);
            if (type == TEMPLATES_LIST_TYPE_NONE) {
                if (rows)
                    Quiet([&] { rows->Reset({}); });
                Header();
            } else {
                Refresh();
            }
            return 0;
        }
        case UI_MSG_TEMPLATE_ADDED: {
            const auto templateId = uint32_t(reinterpret_cast<uintptr_t>(msg));
            // The message value is the template id itself, not a pointer. Additions of the other
            // type are ignored, as are all additions while no type is set.
            if (rows && m_type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateGetType(templateId) == m_type)
                rows->AddTemplate(templateId);
            return 0;
        }
        case UI_MSG_TEMPLATE_REMOVED: {
            bool shown = false;
            if (rows)
                rows->Remove(uint32_t(TemplatesListItemCode(uint32_t(reinterpret_cast<uintptr_t>(msg)), 1)), nullptr,
                             &shown);
            return 0;
        }
        case UI_MSG_TEMPLATE_CHANGED:
            if (rows)
                rows->Check(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case UI_MSG_PROFESSION_BITS:
            // Here msg does point to data, whose first word is the agent. The rows are called
            // directly with the same agent because TEMPLATES_LIST_MSG_SET_AGENT would return
            // early, and every template has to be checked again.
            if (rows && m_agent && msg && *static_cast<const uint32_t *>(msg) == m_agent)
                rows->SetAgent(m_agent);
            return 0;
        case UI_MSG_TEMPLATE_LIST_READY:
            if (uint32_t(reinterpret_cast<uintptr_t>(msg)) != m_type)
                return 0;
            if (const FrameId wait = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_WAIT))
                FrameFade(wait, 1, 0, TEMPLATES_WAIT_FADE_SECONDS, FRAME_FADE_DESTROY);
            // The store may report ready while Refresh is still inside its load call. Refresh
            // fills the list itself afterwards, so filling here as well would do the work twice.
            if (!m_refreshing)
                Fill();
            return 0;
        default:
            return -1;
        }
    }

private:
    CTemplateRows *Rows() const {
        const FrameId view = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_VIEW);
        return view ? UiCtlRowsGet<CTemplateRows>(CtlViewGetPage(view)) : nullptr;
    }

    // The path begins and ends with a separator, and the root is the single character "\". A
    // length of 1 therefore means the root, while a folder "a" is held as "\a\".
    bool AtRoot() const { return m_folder.size() <= 1; }

    template <typename F>
    void Quiet(F &&f) {
        // The former value is restored instead of false so that calls can nest: Enter fills under
        // Quiet, and Fill uses Quiet again inside. It silences only what passes through OnNotify;
        // a direct FrameNotifyParent still reaches the owner.
        const bool was = m_quiet;
        m_quiet = true;
        f();
        m_quiet = was;
    }

    TemplatesListSelection Selection() const {
        const CTemplateRows *rows = Rows();
        uint32_t code = 0;
        // Nothing selected is reported as {0, 1}, because {0, 0} already means the parent item.
        if (!rows || !rows->Selected(&code))
            return {0, 1};
        return {code / 2, code & 1};
    }

    // Keeps the selection by kind and name: ids change when the store reads
    // the type again.
    void KeepSelection() {
        const CTemplateRows *rows = Rows();
        uint32_t code = 0;
        // The text is copied out of the record, so the saved selection survives the rows being
        // emptied. This must therefore run before Reset.
        const TemplateRecord *r = rows && rows->Selected(&code) ? rows->Find(code) : nullptr;
        m_keep = r != nullptr;
        m_keepKind = code & 1;
        m_keepText = r ? r->text : u"";
    }

    void Header() {
        const FrameId header = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_HEADER);
        if (!header)
            return;
        // With no type set there is no root folder to ask for, so the header is blanked. Otherwise
        // the store's root path and the current folder are joined, the folder bringing its own
        // leading separator.
        if (m_type >= ACCOUNT_TEMPLATE_TYPES) {
            CtlTextSetCodedText(header, TextEncode(TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, u"", TEXT_PARAM_NONE));
            return;
        }
        char16_t root[ACCOUNT_TEMPLATE_PATH_CHARS];
        AccountCliTemplateGetFolder(m_type, 0, root);
        TArray<char16_t> text;
        TextEncodeTo(&text, TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, root, TEXT_PARAM_NONE);
        TextAppendTo(&text, TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, m_folder.c_str(), TEXT_PARAM_NONE);
        CtlTextSetCodedText(header, text.Ptr());
    }

    void Refresh() {
        if (m_type >= ACCOUNT_TEMPLATE_TYPES)
            return;
        // Saved first, because the rows are emptied next. If the store is not ready at the end,
        // m_keep stays set until the ready message leads to Fill.
        KeepSelection();
        m_refreshing = true;
        Quiet([&] {
            // Emptied at once: the store forgets its templates one by one.
            if (CTemplateRows *rows = Rows())
                rows->Reset({});
            AccountCliTemplateUnload(m_type);
            AccountCliTemplateLoad(m_type);
        });
        m_refreshing = false;
        Header();
        if (AccountCliTemplateIsReady(m_type)) {
            Fill();
        } else if (!FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_WAIT)) {
            const TemplatesWaitParam wait{m_type, 0};
            const FrameId frame = FrameCreate(ThisFrame(), WAIT_STYLES, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc,
                                              reinterpret_cast<uintptr_t>(&wait), nullptr);
            FrameSetLayer(frame, WAIT_LAYER);
        }
    }

    void Fill() {
        CTemplateRows *rows = Rows();
        if (!rows || m_type >= ACCOUNT_TEMPLATE_TYPES || !AccountCliTemplateIsReady(m_type))
            return;
        // A selection saved by Refresh must not be replaced here, since the rows are empty by then
        // and the result would be none. Without one, as when Enter calls, the present selection is
        // taken.
        if (!m_keep)
            KeepSelection();
        std::vector<TemplateRecord> records;
        if (!AtRoot())
            records.push_back(FolderOf(0));
        // The store's filter has no leading separator: "\a\b\" becomes "a\b\", and the root
        // becomes an empty filter.
        const std::u16string filter = m_folder.substr(1);
        std::unordered_set<uint32_t> folders;
        for (uint32_t dir = 0; AccountCliTemplateDirNext(m_type, filter.c_str(), &dir);) {
            // The directory id makes the record's key, so a repeated id would put two records
            // under one key.
            if (!folders.insert(dir).second) {
                LogMsgA(2, "Template list: folder %u listed twice; skipped", dir);
                continue;
            }
            records.push_back(FolderOf(dir));
        }
        for (uint32_t id = 0; AccountCliTemplateNextInFolder(m_type, filter.c_str(), &id);)
            records.push_back(TemplateOf(id, m_agent));
        Quiet([&] { rows->Reset(std::move(records)); });
        bool reselected = false;
        if (m_keep) {
            for (const uint32_t code : rows->ShownKeys()) {
                const TemplateRecord *r = rows->Find(code);
                // The kind is compared as well as the text, since a folder and a template may have
                // the same name. The first match is taken.
                if ((code & 1) == m_keepKind && r && r->text == m_keepText) {
                    Quiet([&] { rows->Select(code); });
                    reselected = true;
                    break;
                }
            }
        }
        // The owner hears of a selection that did not survive.
        if (m_keep && !reselected)
            FrameNotifyParent(ThisFrame(), TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
        m_keep = false;
        m_keepText.clear();
    }

    void Enter(int32_t code) {
        const CTemplateRows *rows = Rows();
        const TemplateRecord *r = rows ? rows->Find(uint32_t(code)) : nullptr;
        // Ignores unknown codes and templates. At the root there is no record for code 0, so going
        // up from there also ends here.
        if (!r || !IsFolder(*r))
            return;
        if (r->value) {
            std::u16string path = u"\\";
            path += r->text;
            path += SEPARATOR;
            // The limit leaves room for the terminator in buffers of ACCOUNT_TEMPLATE_PATH_CHARS.
            // A path that is too long leaves folder and rows as they were.
            if (path.size() >= ACCOUNT_TEMPLATE_PATH_CHARS) {
                LogMsgA(2, "Template list: folder path too long; not entered");
                return;
            }
            m_folder = path;
        } else if (!AtRoot()) {
            // Drops the closing separator, then everything after the one before it: "\a\b\"
            // becomes "\a\b" and then "\a\", while "\a\" becomes "\".
            m_folder.pop_back();
            m_folder.erase(m_folder.rfind(SEPARATOR) + 1);
        }
        // Discards a selection saved for a fill that has not happened yet, since it belongs to the
        // folder being left. The record r must not be used after Fill, which replaces the rows'
        // contents.
        m_keep = false;
        Header();
        Quiet([&] { Fill(); });
    }

    std::u16string m_folder = u"\\";
    std::u16string m_keepText;
    uint32_t m_agent = 0;
    uint32_t m_type = TEMPLATES_LIST_TYPE_NONE;
    uint32_t m_keepKind = 0;
    bool m_keep = false, m_quiet = false, m_refreshing = false;
};

// ---------------------------------------------------------- wait frame

struct TemplatesWait {
    FrameId frameId;
    uint32_t templateType;
    uint32_t waitType;
};

class CTemplatesWait : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // A null create parameter leaves both values at 0. Values out of range are only logged and
        // are stored all the same.
        TemplatesWaitParam param{0, 0};
        if (const auto *p = reinterpret_cast<const TemplatesWaitParam *>(*static_cast<const uintptr_t *>(msg)))
            param = *p;
        if (param.templateType >= ACCOUNT_TEMPLATE_TYPES || param.waitType >= TEMPLATES_WAIT_TYPES)
            LogMsgA(2, "Template wait frame: type %u, wait %u out of range", param.templateType, param.waitType);
        m_wait = {ThisFrame(), param.templateType, param.waitType};
        FramePushClass(ThisFrame(), UiCtlTipProc, 0);
    }

private:
    TemplatesWait m_wait{};
};

}  // namespace

int32_t TemplatesListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Only these two message ranges go to Message, and only once the instance exists; before that,
    // and for everything else, the generic handler is used. The broadcasts registered in OnCreate
    // come in through the upper range.
    if (((hdr->msgId >= 70 && hdr->msgId <= 79) || hdr->msgId >= 0x10000000) && hdr->param && *hdr->param) {
        const int32_t r = UiCtlInstancePtr<CTemplatesList>(hdr)->Message(hdr->msgId, msg, out);
        if (r >= 0)
            return r;
    }
    return UiCtlInstanceProc<CTemplatesList>(hdr, msg, out);
}

int32_t TemplatesListItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // The icons are made once for the class, before rows paint. Both class messages then
        // continue to the generic handler, so they must break and not return.
        s_icons = MakeIcons();
        break;
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_icons)
            FrameImageListClose(s_icons);
        // Cleared after closing, because painting tests this handle and would otherwise use a
        // closed list.
        s_icons = nullptr;
        break;
    default:
        if (hdr->msgId >= 70 && hdr->msgId <= 79 && hdr->param && *hdr->param) {
            const int32_t r = UiCtlInstancePtr<CTemplatesListItem>(hdr)->Message(hdr->msgId, msg, out);
            if (r >= 0)
                return r;
        }
        break;
    }
    return UiCtlInstanceProc<CTemplatesListItem>(hdr, msg, out);
}

int32_t TemplatesWaitProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_SIZE)
        return 0;  // nothing to lay out
    return UiCtlInstanceProc<CTemplatesWait>(hdr, msg, out);
}
