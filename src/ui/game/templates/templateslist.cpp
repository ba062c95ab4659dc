#include "ui/game/templates/templateslist.h"

#include <algorithm>
#include <string>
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

HFrameImageList s_folderIcons, s_templateIcons;

HFrameImageList MakeIcons() {
    char16_t path[3];
    return FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {16, 16}, {64, 16},
                                UiArtPath(TEMPLATES_ART_LIST_ICONS, path), ICON_COUNT);
}

void CloseIcons(HFrameImageList *list) {
    if (*list)
        FrameImageListClose(*list);
    *list = nullptr;
}

uint32_t ItemWord(FrameId item, uint32_t msgId) {
    uint32_t value = 0;
    FrameSendMsg(item, msgId, nullptr, &value);
    return value;
}

const char16_t *ItemText(FrameId item) {
    const char16_t *text = nullptr;
    FrameSendMsg(item, TEMPLATES_ITEM_MSG_FULL_TEXT, nullptr, &text);
    return text ? text : u"";
}

// ---------------------------------------------------------- items

class CTemplatesListItem : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        Init(*static_cast<const uintptr_t *>(msg));
        const FrameId label = FrameCreate(id, 0, ITEM_CHILD_LABEL, CtlTextProc, 0, nullptr);
        FrameSetMouseFlags(label, 0, ~0u);
        const FrameId highlight = FrameCreate(id, 0, ITEM_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        FrameSetLayer(highlight, -1);
        FrameSetMouseFlags(highlight, 0, ~0u);
        m_label = Label();
        CtlTextSetCodedText(label, TextEncode(TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, m_label.c_str(), TEXT_PARAM_NONE));
        Recolor();
    }

    void OnRebuildContent(const FrameMsgPaint *paint) override {
        const HFrameImageList icons = Icons();
        if (!icons || !(paint->layers & (1u << ICON_LAYER)))
            return;
        const float y = std::max(0.0f, (paint->height - TEMPLATES_ITEM_ICON) / 2);
        const FrameRect rect{0, y, TEMPLATES_ITEM_ICON, y + TEMPLATES_ITEM_ICON};
        FrameContentAddImage(ThisFrame(), &rect, icons, Icon(), ICON_LAYER, nullptr);
    }

    void OnGetInsets(FrameRect *insets) override { *insets = {1, 0, 1, 2}; }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameSetRect(FrameGetChild(id, ITEM_CHILD_HIGHLIGHT), {0, 0}, {size->width, size->height});
        const float font = FrameGetFontHeight(id);
        FrameSetRect(FrameGetChild(id, ITEM_CHILD_LABEL), {TEMPLATES_ITEM_LABEL_X, (size->height - font) / 2},
                     {std::max(0.0f, size->width - TEMPLATES_ITEM_LABEL_X), font});
        Placed(size->width);
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId label = FrameGetChild(ThisFrame(), ITEM_CHILD_LABEL);
        const FrameSize s = label ? FrameGetPreferredSize(label, measure->maxWidth, measure->maxHeight) : FrameSize{};
        measure->size[0] = s.w + TEMPLATES_ITEM_LABEL_X;
        measure->size[1] = std::max(s.h, TEMPLATES_ITEM_LABEL_X);
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button != 0)
            return;
        const FrameId id = ThisFrame();
        FrameNotifyParent(id, TEMPLATES_ITEM_NOTIFY_PRESS, 0, 0);
        if (FrameIsValid(id) && (mouse->flag & 1))
            FrameNotifyParent(id, TEMPLATES_ITEM_NOTIFY_DOUBLE, 0, 0);
    }

    void OnMouseOver(const void *msg) override {
        FrameSendMsg(FrameGetChild(ThisFrame(), ITEM_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
    }

    virtual int32_t Message(uint32_t msgId, const void *, void *out) {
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
                *static_cast<uint32_t *>(out) = IsFolder() ? 1 : 0;
            return 1;
        case TEMPLATES_ITEM_MSG_FULL_TEXT:
            if (out)
                *static_cast<const char16_t **>(out) = m_fullText.c_str();
            return 1;
        case TEMPLATES_ITEM_MSG_GET_VALUE:
            if (out)
                *static_cast<uint32_t *>(out) = Value();
            return 1;
        default:
            return -1;
        }
    }

protected:
    virtual void Init(uintptr_t param) = 0;
    virtual std::u16string Label() const = 0;
    virtual bool IsFolder() const = 0;
    virtual uint32_t Value() const = 0;
    virtual uint32_t Icon() const = 0;
    virtual HFrameImageList Icons() const = 0;
    virtual bool Grey() const { return false; }
    virtual void Placed(float) {}

    void Recolor() {
        const uint32_t color = Grey() ? (m_selected ? TEMPLATES_ITEM_COLOR_GREY_SELECTED : TEMPLATES_ITEM_COLOR_GREY)
                                      : (m_selected ? TEMPLATES_ITEM_COLOR_SELECTED : TEMPLATES_ITEM_COLOR_NORMAL);
        FrameSendMsg(FrameGetChild(ThisFrame(), ITEM_CHILD_LABEL), CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    std::u16string m_label, m_fullText;
    bool m_selected = false;
};

class CTemplatesFolderItem final : public CTemplatesListItem {
protected:
    void Init(uintptr_t param) override {
        m_dirId = uint32_t(param);
        m_fullText = m_dirId ? AccountCliTemplateDirGetPath(m_dirId) : PARENT_TEXT;
    }
    std::u16string Label() const override {
        if (!m_dirId)
            return PARENT_TEXT;
        const size_t slash = m_fullText.rfind(SEPARATOR);
        return slash == std::u16string::npos ? m_fullText : m_fullText.substr(slash + 1);
    }
    bool IsFolder() const override { return true; }
    uint32_t Value() const override { return m_dirId; }
    uint32_t Icon() const override { return m_dirId ? TEMPLATES_ICON_FOLDER : TEMPLATES_ICON_PARENT; }
    HFrameImageList Icons() const override { return s_folderIcons; }

private:
    uint32_t m_dirId = 0;
};

class CTemplatesTemplateItem final : public CTemplatesListItem {
public:
    void OnCreate(const void *msg) override {
        CTemplatesListItem::OnCreate(msg);
        const FrameId id = ThisFrame();
        FrameRegisterMsg(id, UI_MSG_TEMPLATE_CHANGED);
        FrameRegisterMsg(id, UI_MSG_PROFESSION_BITS);
        Check();
        SetTip();
    }

    int32_t Message(uint32_t msgId, const void *msg, void *out) override {
        switch (msgId) {
        case TEMPLATES_ITEM_MSG_SET_AGENT: {
            const auto agent = uint32_t(CtlMsgArg(msg));
            if (agent == m_agent)
                return 0;
            m_agent = agent;
            Check();
            SetTip();
            return 0;
        }
        case UI_MSG_TEMPLATE_CHANGED:
            if (uint32_t(reinterpret_cast<uintptr_t>(msg)) == m_templateId)
                Check();
            return 0;
        case UI_MSG_PROFESSION_BITS:
            if (m_agent && msg && *static_cast<const uint32_t *>(msg) == m_agent)
                Check();
            return 0;
        default:
            return CTemplatesListItem::Message(msgId, msg, out);
        }
    }

protected:
    void Init(uintptr_t param) override {
        m_templateId = uint32_t(param);
        m_fullText = AccountCliTemplateGetName(m_templateId);
    }
    std::u16string Label() const override { return m_fullText; }
    bool IsFolder() const override { return false; }
    uint32_t Value() const override { return m_cannotApply ? 1 : 0; }
    uint32_t Icon() const override { return TEMPLATES_ICON_TEMPLATE; }
    HFrameImageList Icons() const override { return s_templateIcons; }
    bool Grey() const override { return m_cannotApply; }
    void Placed(float width) override {
        const bool beside = width >= TEMPLATES_ITEM_TIP_BESIDE_WIDTH;
        if (beside == m_tipBeside)
            return;
        m_tipBeside = beside;
        FrameSetTooltipPlacement(ThisFrame(), beside ? TIP_BESIDE_FRAME : TIP_BELOW_FRAME,
                                 beside ? TIP_BESIDE_TIP : TIP_BELOW_TIP, {0, 0});
    }

private:
    void Check() {
        bool applicable = true;
        if (m_agent) {
            uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
            if (AccountCliTemplateGetType(m_templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                AccountTemplateDataSkill data{};
                applicable = AccountCliTemplateGetSkill(m_templateId, &data, &error) &&
                             TemplatesSkillsCanApply(m_agent, data);
            } else {
                AccountTemplateDataEquip data{};
                applicable = AccountCliTemplateGetEquip(m_templateId, &data, &error) &&
                             TemplatesEquipmentCanApply(m_agent, data);
            }
        }
        if (applicable != m_cannotApply)
            return;
        m_cannotApply = !applicable;
        Recolor();
        FrameInvalidate(ThisFrame());
        FrameNotifyParent(ThisFrame(), TEMPLATES_ITEM_NOTIFY_CHECKED, 0, 0);
    }

    void SetTip() {
        const TemplatesTipParam tip{m_templateId, m_agent};
        FrameSetTooltip(ThisFrame(), 0, TemplatesTipProc, &tip, sizeof(tip));
        m_tipBeside = true;
        Placed(0);
    }

    uint32_t m_templateId = 0;
    uint32_t m_agent = 0;
    bool m_cannotApply = false;
    bool m_tipBeside = false;
};

template <class T>
int32_t ItemProc(const FrameMsgHdr *hdr, const void *msg, void *out, HFrameImageList *icons) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *icons = MakeIcons();
        break;
    case FRAME_MSG_CLASS_SHUTDOWN:
        CloseIcons(icons);
        break;
    default:
        if (((hdr->msgId >= 70 && hdr->msgId <= 79) || hdr->msgId >= 0x10000000) && hdr->param && *hdr->param) {
            const int32_t r = UiCtlInstancePtr<T>(hdr)->Message(hdr->msgId, msg, out);
            if (r >= 0)
                return r;
        }
        break;
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

// ---------------------------------------------------------- sort

// Non-zero when a belongs after b.
int32_t SortItems(FrameId a, FrameId b) {
    const bool folderA = ItemWord(a, TEMPLATES_ITEM_MSG_IS_FOLDER) != 0;
    const bool folderB = ItemWord(b, TEMPLATES_ITEM_MSG_IS_FOLDER) != 0;
    if (folderA != folderB)
        return folderA ? 0 : 1;
    const uint32_t valueA = ItemWord(a, TEMPLATES_ITEM_MSG_GET_VALUE);
    const uint32_t valueB = ItemWord(b, TEMPLATES_ITEM_MSG_GET_VALUE);
    if (folderA) {
        // The parent-folder item (directory id 0) leads.
        if ((valueA == 0) != (valueB == 0))
            return valueA == 0 ? 0 : 1;
    } else if (valueA != valueB) {
        return valueA > valueB ? 1 : 0;
    }
    return CtlTextSelectableCompareStrings(ItemText(a), ItemText(b)) > 0 ? 1 : 0;
}

// ---------------------------------------------------------- list

class CTemplatesList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId header = FrameCreate(id, 0, TEMPLATES_LIST_CHILD_HEADER, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        const CtlViewChild page{0, CtlFrameListSelectProc, 0};
        const FrameId view = FrameCreate(id, VIEW_STYLES, TEMPLATES_LIST_CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        FramePushClass(view, UiCtlPanelProc, 0);
        CtlFrameListSetSortFunc(List(), SortItems);
        for (const uint32_t msgId : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATE_LIST_READY})
            FrameRegisterMsg(id, msgId);
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const FrameId header = FrameGetChild(id, TEMPLATES_LIST_CHILD_HEADER);
        const float h = header ? std::min(size->height, FrameGetFontHeight(header) + 4) : 0;
        if (header)
            FrameSetRect(header, {0, size->height - h}, {size->width, h});
        const float rest = std::max(0.0f, size->height - h);
        FrameSetRect(FrameGetChild(id, TEMPLATES_LIST_CHILD_VIEW), {0, 0}, {size->width, rest});
        if (const FrameId wait = FrameGetChild(id, TEMPLATES_LIST_CHILD_WAIT))
            FrameSetRect(wait, {0, 0}, {size->width, rest});
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != TEMPLATES_LIST_CHILD_VIEW)
            return;
        const FrameId id = ThisFrame();
        // A re-checked template moves to its place even while the list fills.
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1 &&
            reinterpret_cast<const FrameMsgNotify *>(n->param1)->notifyCode == TEMPLATES_ITEM_NOTIFY_CHECKED) {
            CtlFrameListSort(List());
            return;
        }
        if (m_quiet)
            return;
        switch (n->notifyCode) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            const auto code = int32_t(n->param1);
            const TemplatesListSelection selection{uint32_t(code) / 2, uint32_t(code) & 1};
            FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_SELECTED, reinterpret_cast<intptr_t>(&selection), 0);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            if (n->param1 & 1)
                FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
            return;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (!item)
                return;
            if (item->notifyCode == TEMPLATES_ITEM_NOTIFY_DOUBLE) {
                if (item->childCode & 1) {
                    FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_ACTIVATE, item->childCode, 0);
                } else {
                    Enter(item->childId);
                    FrameNotifyParent(id, TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
                }
            }
            return;
        }
        default:
            return;
        }
    }

    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        const FrameId list = List();
        switch (msgId) {
        case TEMPLATES_LIST_MSG_GET_FOLDER:
            if (out) {
                auto *buffer = static_cast<char16_t *>(out);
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
            int32_t code = 0;
            if (list && CtlFrameListGetSelection(list, &code) && !(code & 1))
                Enter(CtlFrameListGetItemFrameId(list, code));
            return 0;
        }
        case TEMPLATES_LIST_MSG_REFRESH:
            Refresh();
            return 0;
        case TEMPLATES_LIST_MSG_SELECT: {
            const auto *s = static_cast<const TemplatesListSelection *>(msg);
            if (!s || !list)
                return 0;
            const int32_t code = TemplatesListItemCode(s->id, s->isTemplate);
            if ((s->id == 0 && s->isTemplate) || (code == 0 && AtRoot()) || !CtlFrameListGetItemFrameId(list, code))
                CtlFrameListClearSelection(list);
            else
                CtlFrameListSelectItem(list, code);
            return 0;
        }
        case TEMPLATES_LIST_MSG_SET_AGENT: {
            const auto agent = uint32_t(CtlMsgArg(msg));
            if (agent == m_agent)
                return 0;
            m_agent = agent;
            ForEachItem([&](FrameId item) {
                FrameSendMsg(item, TEMPLATES_ITEM_MSG_SET_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
            });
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
            if (const FrameId wait = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_WAIT))
                FrameDestroy(wait);
            if (type == TEMPLATES_LIST_TYPE_NONE) {
                Quiet([&] { FrameSendMsg(list, 70, nullptr, nullptr); });
                Header();
            } else {
                Refresh();
            }
            return 0;
        }
        case UI_MSG_TEMPLATE_ADDED: {
            const auto templateId = uint32_t(reinterpret_cast<uintptr_t>(msg));
            if (m_type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateGetType(templateId) == m_type)
                AddTemplate(templateId);
            return 0;
        }
        case UI_MSG_TEMPLATE_REMOVED: {
            const int32_t code = TemplatesListItemCode(uint32_t(reinterpret_cast<uintptr_t>(msg)), 1);
            if (list && CtlFrameListGetItemFrameId(list, code))
                FrameSendMsg(list, 72, FrameMsgFromValue(code), nullptr);
            return 0;
        }
        case UI_MSG_TEMPLATE_LIST_READY:
            if (uint32_t(reinterpret_cast<uintptr_t>(msg)) != m_type)
                return 0;
            if (const FrameId wait = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_WAIT))
                FrameFade(wait, 1, 0, TEMPLATES_WAIT_FADE_SECONDS, FRAME_FADE_DESTROY);
            if (!m_refreshing)
                Fill();
            return 0;
        default:
            return -1;
        }
    }

private:
    FrameId List() const {
        const FrameId view = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }

    bool AtRoot() const { return m_folder.size() <= 1; }

    template <typename F>
    void Quiet(F &&f) {
        const bool was = m_quiet;
        m_quiet = true;
        f();
        m_quiet = was;
    }

    template <typename F>
    void ForEachItem(F &&f) {
        // Items move while they re-check: visit a copy of the order.
        const FrameId list = List();
        std::vector<FrameId> items;
        for (FrameId item = list ? FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, item))
            items.push_back(item);
        for (const FrameId item : items)
            if (FrameIsValid(item))
                f(item);
    }

    TemplatesListSelection Selection() const {
        const FrameId list = List();
        int32_t code = 0;
        if (!list || !CtlFrameListGetSelection(list, &code))
            return {0, 1};
        return {uint32_t(code) / 2, uint32_t(code) & 1};
    }

    void Header() {
        const FrameId header = FrameGetChild(ThisFrame(), TEMPLATES_LIST_CHILD_HEADER);
        if (!header)
            return;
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
        // Ids change when the store reads the type again: keep the selection by kind and name.
        const FrameId list = List();
        int32_t code = 0;
        const bool had = list && CtlFrameListGetSelection(list, &code);
        m_keepKind = had ? uint32_t(code & 1) : 0;
        m_keepText = had ? ItemText(CtlFrameListGetItemFrameId(list, code)) : u"";
        m_keep = had;
        m_refreshing = true;
        Quiet([&] {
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

    void AddTemplate(uint32_t templateId) {
        const FrameId list = List();
        const int32_t code = TemplatesListItemCode(templateId, 1);
        if (!list || CtlFrameListGetItemFrameId(list, code))
            return;
        const FrameId item = CtlFrameListAddItem(list, 0, code, TemplatesListTemplateItemProc, templateId);
        FrameSendMsg(item, TEMPLATES_ITEM_MSG_SET_AGENT, FrameMsgFromValue(int32_t(m_agent)), nullptr);
    }

    void Fill() {
        const FrameId list = List();
        if (!list || m_type >= ACCOUNT_TEMPLATE_TYPES || !AccountCliTemplateIsReady(m_type))
            return;
        int32_t selected = 0;
        bool had = CtlFrameListGetSelection(list, &selected);
        if (had && !m_keep) {
            m_keep = true;
            m_keepKind = uint32_t(selected & 1);
            m_keepText = ItemText(CtlFrameListGetItemFrameId(list, selected));
        }
        Quiet([&] {
            FrameSendMsg(list, 70, nullptr, nullptr);
            // Filled unordered and sorted once: placing each item as it
            // comes walks the whole list per item.
            CtlFrameListSetSortFunc(list, nullptr);
            if (!AtRoot())
                CtlFrameListAddItem(list, 0, 0, TemplatesListFolderItemProc, 0);
            const std::u16string filter = m_folder.substr(1);
            for (uint32_t dir = 0; AccountCliTemplateDirNext(m_type, filter.c_str(), &dir);) {
                const int32_t code = TemplatesListItemCode(dir, 0);
                if (CtlFrameListGetItemFrameId(list, code)) {
                    LogMsgA(2, "Template list: folder %u listed twice; skipped", dir);
                    continue;
                }
                CtlFrameListAddItem(list, 0, code, TemplatesListFolderItemProc, dir);
            }
            for (uint32_t id = 0; AccountCliTemplateNextInFolder(m_type, filter.c_str(), &id);)
                AddTemplate(id);
            CtlFrameListSetSortFunc(list, SortItems);
        });
        bool reselected = false;
        if (m_keep) {
            for (FrameId item = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); item && !reselected;
                 item = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, item)) {
                const int32_t code = FrameGetChildCode(item);
                if (uint32_t(code & 1) == m_keepKind && m_keepText == ItemText(item)) {
                    Quiet([&] { CtlFrameListSelectItem(list, code); });
                    reselected = true;
                }
            }
        }
        // The owner hears of a selection that did not survive.
        if (m_keep && !reselected)
            FrameNotifyParent(ThisFrame(), TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
        m_keep = false;
        m_keepText.clear();
    }

    void Enter(FrameId item) {
        if (!item)
            return;
        const uint32_t dir = ItemWord(item, TEMPLATES_ITEM_MSG_GET_VALUE);
        if (dir) {
            std::u16string path = u"\\";
            path += ItemText(item);
            path += SEPARATOR;
            if (path.size() >= ACCOUNT_TEMPLATE_PATH_CHARS) {
                LogMsgA(2, "Template list: folder path too long; not entered");
                return;
            }
            m_folder = path;
        } else if (!AtRoot()) {
            m_folder.pop_back();
            m_folder.erase(m_folder.rfind(SEPARATOR) + 1);
        }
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
    if (((hdr->msgId >= 70 && hdr->msgId <= 79) || hdr->msgId >= 0x10000000) && hdr->param && *hdr->param) {
        const int32_t r = UiCtlInstancePtr<CTemplatesList>(hdr)->Message(hdr->msgId, msg, out);
        if (r >= 0)
            return r;
    }
    return UiCtlInstanceProc<CTemplatesList>(hdr, msg, out);
}

int32_t TemplatesListFolderItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return ItemProc<CTemplatesFolderItem>(hdr, msg, out, &s_folderIcons);
}

int32_t TemplatesListTemplateItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return ItemProc<CTemplatesTemplateItem>(hdr, msg, out, &s_templateIcons);
}

int32_t TemplatesWaitProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_SIZE)
        return 0;  // nothing to lay out
    return UiCtlInstanceProc<CTemplatesWait>(hdr, msg, out);
}
