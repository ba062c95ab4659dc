/*
 * Shows a speaker's text with its answers and passes the player's choice to the server, using
 * three nested frame classes. The dialog builds the name label and a view hosting the page; the
 * page listens for broadcast answers, so it has to exist before they are raised. An answer becomes
 * an option in the page or is handed up to the dialog as a button. Choices return to the page,
 * from an option's notification or a button click relayed by the dialog, and end in its Answer
 * method. The icon strips are shared by the options and live from class initialisation to class
 * shutdown.
 */
#include "ui/game/dialogs/gmnpcdlg.h"

#include <algorithm>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/url.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "const/constskill.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "gadget/cli/gadcliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x4300;  // collects the links
constexpr uint32_t OPTION_TEXT_STYLE = 3;
constexpr uint32_t OPTION_TEXT_STYLE_HOVER = 5;
constexpr int32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t TEXT_NAME = 8;  // "%str1%"
constexpr float OPTION_INSET = 4;
constexpr float ICON_GAP = 4;
constexpr float SKILL_SIZE = 32;
// Keeps an option that has neither icon nor text from collapsing to no height.
constexpr float EMPTY_OPTION_HEIGHT = 16;
constexpr uint32_t MSG_ICON_STATE = 72;
constexpr uint32_t FLAG_HOVER = 0x1;
constexpr uint32_t FLAG_PRESSED = 0x2;

// Option icons: the types of each pair of strip images, large then small.
struct IconRow {
    // Several types may share one index, as 3 and 17 share large image 2. The indices are even
    // because each names the first image of a pair: the last large pair is 24 and 25, which fits
    // the 26 images the strip is created with.
    uint32_t type;
    uint32_t size;
    uint32_t index;
};
constexpr IconRow ICONS[] = {
    {16, 32, 0},  {3, 32, 2},   {17, 32, 2},  {23, 32, 4},  {7, 32, 6},   {5, 32, 8},   {6, 32, 10},
    {1, 32, 12},  {2, 32, 14},  {4, 32, 16},  {9, 32, 18},  {0, 32, 20},  {8, 32, 22},  {10, 32, 24},
    {11, 16, 0},  {15, 16, 2},  {18, 16, 4},  {21, 16, 6},  {22, 16, 8},  {13, 16, 10}, {24, 16, 10},
    {14, 16, 12}, {25, 16, 12}, {26, 16, 14}, {28, 16, 16}, {20, 16, 18}, {19, 16, 20},
};

struct LinkRow {
    uint32_t id;
    uint32_t type;
};
constexpr LinkRow LINKS[] = {{127, 26}, {GM_NPC_ANSWER_CLOSE, 15}, {130, 21}};
// Type for link ids that LINKS does not list; ICONS gives it the small image 0.
constexpr uint32_t LINK_TYPE_OTHER = 11;

HFrameImageList s_icons[2];  // large, small; made when the option class is first used

void IconsCreate() {
    // One buffer serves both paths, so the first list has to be created before the second path is
    // built over it. The large sheet holds 256/32 by 128/32, or 8 by 4 cells, of which 26 are
    // used; the small one has the same grid with 22 used.
    char16_t art[3];
    BuildArchiveFilePath(GM_NPC_ART_ICONS_LARGE, art);
    s_icons[0] = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {32, 32}, {256, 128}, art, 26);
    BuildArchiveFilePath(GM_NPC_ART_ICONS_SMALL, art);
    s_icons[1] = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {16, 16}, {128, 64}, art, 22);
}

void IconsClose() {
    for (HFrameImageList &list : s_icons) {
        if (list)
            FrameImageListClose(list);
        // Clearing the handle makes a second close harmless and lets the null check above tell a
        // live list from a closed one.
        list = nullptr;
    }
}

// Narrows a pointer-sized message field to its low 32 bits, the width the rest of this code works
// with.
uint32_t Word(uintptr_t w) {
    return uint32_t(w);
}

// ---------------------------------------------------------------- option

struct OptionCreate {
    // Creation parameter of an option. Callers build it on the stack, so it can be read only while
    // FrameCreate runs; whatever the option needs later has to be copied into its members.
    uint32_t type;
    const char16_t *codedText;
    uint32_t answerId;
    uint32_t extra;
};

// One clickable answer: coded text with an icon or skill image to its left. It knows nothing of
// what its answer does and only reports the three stored values to its parent, so broadcast
// answers and text links can share the class.
class CGmNpcOption : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points to a word that holds the creation parameter, hence the double step to
        // reach the struct.
        const auto *create = reinterpret_cast<const OptionCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        m_type = create->type;
        m_answerId = create->answerId;
        m_extra = create->extra;
        const FrameId text = FrameCreate(id, 0, GM_NPC_OPTION_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, OPTION_TEXT_STYLE);
        // Text that fails validation is left out, but the option is still created and can be
        // chosen by its icon or its empty area.
        if (create->codedText && TextValidateCoded(create->codedText))
            CtlTextMlSetCodedText(text, create->codedText);
        if (m_type == GM_NPC_TYPE_SKILL) {
            const FrameId skill = FrameCreate(id, 0, GM_NPC_OPTION_CHILD_SKILL, GmCtlSkillImageProc, 0, nullptr);
            FrameSetMouseFlags(skill, 0, ~0u);
            // The range check keeps an id from the answer from indexing past the skill table. On
            // failure the child stays without a skill, and since IconSize goes by child code the
            // 32 x 32 space remains reserved.
            if (m_extra < SKILLS)
                FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(int32_t(m_extra)), nullptr);
            else
                LogMsgA(1, "NPC dialogue: answer %u names skill %u beyond the table", m_answerId, m_extra);
        } else if (const GmNpcIcon icon = GmNpcIconForType(m_type); icon.size) {
            // The strip has to match the size the table gave, because the index counts within that
            // strip: type 11 is image 0 of the small one, type 16 image 0 of the large one.
            const FrameId image = FrameCreate(id, 0, GM_NPC_OPTION_CHILD_ICON, CtlImageListProc, 0, nullptr);
            FrameSetMouseFlags(image, 0, ~0u);
            CtlImageListSetImage(image, s_icons[icon.size == 32 ? 0 : 1], icon.index);
        }
        // Without this registration GmNpcOptionProc would not get the message that drives the
        // hover look.
        FrameRegisterMsg(id, FRAME_MSG_MOUSE_OVER_CHANGED);
    }

    void OnDrawContent(const FrameMsgDrawRect *req) override {
        // Kind 0 is the background layer, the same one OnMouseOverChanged invalidates as bit 0.
        if (req->kind == 0)
            UiCtlDrawNineGrid(ThisFrame(), req->rect, (m_flags & FLAG_HOVER) ? GM_NPC_ART_OPTION_HOVER : GM_NPC_ART_OPTION,
                              32, 32, 0, req->model);
    }

    void OnGetInsets(FrameRect *insets) override {
        // A pressed option uses 5, 3, 3, 5 in place of 4 on every side. The total stays 16, so the
        // content shifts by one unit while its space keeps its size.
        if (m_flags & FLAG_PRESSED)
            *insets = {OPTION_INSET + 1, OPTION_INSET - 1, OPTION_INSET - 1, OPTION_INSET + 1};
        else
            *insets = {OPTION_INSET, OPTION_INSET, OPTION_INSET, OPTION_INSET};
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button == 0 && mouse->over)
            SetFlag(FLAG_PRESSED, true);
    }

    void OnMouseUp(const FrameMsgMouse *mouse) override {
        if (mouse->button != 0)
            return;
        // The pressed look ends wherever the button is released, but only a release over the
        // option chooses it.
        SetFlag(FLAG_PRESSED, false);
        // Choosing has to come last: answer 128 makes the dialog close itself from within this
        // call, so no member may be touched afterwards.
        if (mouse->over)
            Choose();
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId icon = Icon();
        float left = 0;
        if (icon) {
            const FrameSize s = IconSize(icon);
            // Centres the icon vertically: in a 40 high option a 32 high icon starts at 4, and the
            // text begins at 32 + 4 = 36 from the left.
            FrameSetRect(icon, {0, (size->height - s.h) / 2}, s);
            left = s.w + ICON_GAP;
        }
        if (const FrameId text = FrameGetChild(ThisFrame(), GM_NPC_OPTION_CHILD_TEXT)) {
            // A width smaller than the icon and its gap would go negative, so it is held at 0.
            const float w = std::max(0.0f, size->width - left);
            const FrameSize t = FrameGetPreferredSize(text, w, size->height);
            FrameSetRect(text, {left, (size->height - t.h) / 2}, {w, t.h});
        }
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        // Subtracts the same icon width and gap as OnLayout. If the two differed, text could wrap
        // to another number of lines than was measured.
        const FrameId icon = Icon();
        const FrameSize i = icon ? IconSize(icon) : FrameSize{0, 0};
        const float gap = icon ? ICON_GAP : 0;
        const FrameId text = FrameGetChild(ThisFrame(), GM_NPC_OPTION_CHILD_TEXT);
        const FrameSize t =
            text ? FrameGetPreferredSize(text, std::max(0.0f, m->maxWidth - i.w - gap), m->maxHeight) : FrameSize{0, 0};
        m->size[0] = i.w + gap + t.w;
        m->size[1] = std::max(i.h, t.h);
        if (m->size[1] <= 0)
            m->size[1] = EMPTY_OPTION_HEIGHT;
    }

    // Decides whether the mouse is over this option or anything inside it, by climbing from the
    // newly hovered frame through its parents until it meets this one or runs out.
    void OnMouseOverChanged(const FrameMsgMouseOverChanged *changed) {
        const FrameId id = ThisFrame();
        bool over = false;
        for (FrameId f = changed->newId; f && !over; f = FrameGetParent(f))
            over = f == id;
        // Moving between the option's own children reports a change too; the state is then the
        // same and nothing is redrawn.
        if (over == bool(m_flags & FLAG_HOVER))
            return;
        // Set directly and not through SetFlag, since hovering alters colours and art but not the
        // insets, so no new layout is needed.
        m_flags = over ? (m_flags | FLAG_HOVER) : (m_flags & ~FLAG_HOVER);
        if (const FrameId icon = FrameGetChild(id, GM_NPC_OPTION_CHILD_ICON))
            FrameSendMsg(icon, MSG_ICON_STATE, FrameMsgFromValue(over ? 1 : 0), nullptr);
        if (const FrameId skill = FrameGetChild(id, GM_NPC_OPTION_CHILD_SKILL))
            FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_HOVER, FrameMsgFromValue(over ? 1 : 0), nullptr);
        if (const FrameId text = FrameGetChild(id, GM_NPC_OPTION_CHILD_TEXT))
            FrameSetTextStyle(text, over ? OPTION_TEXT_STYLE_HOVER : OPTION_TEXT_STYLE);
        FrameInvalidateLayers(id, 1u << 0);
    }

    // Reports the choice upwards. The struct is a local, so the receiver has to read it during the
    // notification and may not keep the pointer.
    void Choose() {
        const GmNpcChoice choice{m_type, m_answerId, m_extra};
        FrameNotifyParent(ThisFrame(), GM_NPC_OPTION_NOTIFY_CHOSEN, reinterpret_cast<intptr_t>(&choice), 0);
    }

    uint32_t Flags() const { return m_flags; }

private:
    // OnCreate makes an icon or a skill image, not both, so the first one found is the only one; 0
    // means the text starts at the left edge.
    FrameId Icon() const {
        const FrameId icon = FrameGetChild(ThisFrame(), GM_NPC_OPTION_CHILD_ICON);
        return icon ? icon : FrameGetChild(ThisFrame(), GM_NPC_OPTION_CHILD_SKILL);
    }
    FrameSize IconSize(FrameId icon) const {
        if (FrameGetChildCode(icon) == GM_NPC_OPTION_CHILD_SKILL)
            return {SKILL_SIZE, SKILL_SIZE};
        return FrameGetPreferredSize(icon, SKILL_SIZE, SKILL_SIZE);
    }
    // Requests a layout only on a real change, because the pressed flag feeds into OnGetInsets.
    void SetFlag(uint32_t flag, bool on) {
        const uint32_t before = m_flags;
        m_flags = on ? (m_flags | flag) : (m_flags & ~flag);
        if (before != m_flags)
            FrameInvalidateLayout(ThisFrame());
    }

    uint32_t m_type = 0;
    uint32_t m_answerId = 0;
    uint32_t m_extra = 0;
    uint32_t m_flags = 0;
};

// ------------------------------------------------------------------ page

class CGmNpcPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *interact = reinterpret_cast<const GmNpcInteract *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(interact, "msg.createParam");
        // A page without text is a caller's error and asserts; text that is present but not valid
        // coded text is only logged below, and the page still takes answers.
        ASSERTMSG(interact->codedText && interact->codedText[0], "interactMsg.codedText && interactMsg.codedText[0]");
        const FrameId id = ThisFrame();
        m_speakerKind = Word(interact->speakerKind);
        const FrameId text = FrameCreate(id, TEXT_STYLES, GM_NPC_PAGE_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &GM_NPC_TEXT_COLOR, nullptr);
        if (TextValidateCoded(interact->codedText))
            CtlTextMlSetCodedText(text, interact->codedText);
        else
            LogMsgA(1, "NPC dialogue: the text of agent %u is not coded text", Word(interact->agent));
        // These three broadcasts reach OnBroadcast through GmNpcPageProc. The first brings the
        // answers, the other two release an answer that waits for a web page.
        FrameRegisterMsg(id, GM_NPC_MSG_ANSWER);
        FrameRegisterMsg(id, UI_MSG_URL_DECLINED);
        FrameRegisterMsg(id, UI_MSG_URL_LAUNCHED);
    }

    // Takes the anchor list from the text child and choices from the option children. Answer
    // options and link options use one notification, so both are handled by the same call to
    // Answer.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GM_NPC_PAGE_CHILD_TEXT && n->notifyCode == CTLTEXTML_NOTIFY_ANCHORS) {
            Links(reinterpret_cast<const CtlTextMlAnchorList *>(n->param1));
        } else if ((n->childCode == GM_NPC_PAGE_CHILD_OPTION || n->childCode == GM_NPC_PAGE_CHILD_LINK) &&
                   n->notifyCode == GM_NPC_OPTION_NOTIFY_CHOSEN && n->param1) {
            const auto *choice = reinterpret_cast<const GmNpcChoice *>(n->param1);
            Answer(choice->type, choice->answerId, choice->extra);
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (msgId == GM_NPC_MSG_ANSWER) {
            if (msg)
                Add(*static_cast<const GmNpcAnswer *>(msg));
        } else if ((msgId == UI_MSG_URL_DECLINED || msgId == UI_MSG_URL_LAUNCHED) && m_pendingUrl) {
            // Taken and cleared before sending, so a second report finds nothing waiting.
            const uint32_t answer = m_pendingUrl;
            m_pendingUrl = 0;
            Send(answer);
        }
    }

    // Layout and measuring share Arrange so their sums cannot drift apart: a null size places the
    // children, a non-null one only receives the extent. Measuring passes 0 as height because only
    // placement uses it.
    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height, nullptr); }
    void OnMeasure(const FrameMsgMeasure *m) override { Arrange(m->maxWidth, 0, m->size); }

    // Answers by id alone (a bottom button).
    void AnswerId(uint32_t answerId) { Answer(0, answerId, 0); }

private:
    void Add(const GmNpcAnswer &a) {
        // Buttons are children of the dialog, not of the page, so the answer is passed on while
        // the broadcast's data is still valid.
        if (Word(a.type) == GM_NPC_TYPE_BUTTON) {
            FrameNotifyParent(ThisFrame(), GM_NPC_NOTIFY_BUTTON, reinterpret_cast<intptr_t>(&a), 0);
            return;
        }
        const OptionCreate create{Word(a.type), a.codedText, Word(a.answerId), Word(a.extra)};
        const FrameId option = FrameCreate(ThisFrame(), GM_NPC_OPTION_STYLE, GM_NPC_PAGE_CHILD_OPTION, GmNpcOptionProc,
                                           reinterpret_cast<uintptr_t>(&create), nullptr);
        if (!option)
            return;
        FrameSetUserData(option, int32_t(create.answerId));
        if (!m_firstOption)
            m_firstOption = option;
    }

    void Links(const CtlTextMlAnchorList *list) {
        const FrameId id = ThisFrame();
        // The new list replaces the old one, so earlier link options go first; otherwise a
        // repeated notice would show each link twice. An empty list therefore removes them all.
        while (const FrameId old = FrameGetChild(id, GM_NPC_PAGE_CHILD_LINK))
            FrameDestroy(old);
        if (!list || !list->anchors)
            return;
        for (uint32_t i = 0; i < list->count; ++i) {
            const CtlTextMlAnchor &link = list->anchors[i];
            const auto linkId = uint32_t(link.anchorId);
            // Link text is plain, so it is encoded as the parameter of a coded string. The result
            // is held in a local because the creation parameter points into it until FrameCreate
            // returns.
            const std::u16string coded = TextEncode(TEXT_NAME, TEXT_PARAM_STR1, link.text ? link.text : u"", 0u);
            // The extra value is 0, so a link is never treated as a web page answer. Link 127, for
            // instance, becomes type 26 with small image 14, and link 128 closes the dialog in
            // Answer.
            const OptionCreate create{GmNpcLinkType(linkId), coded.c_str(), linkId, 0};
            const FrameId option = FrameCreate(id, GM_NPC_OPTION_STYLE, GM_NPC_PAGE_CHILD_LINK, GmNpcOptionProc,
                                               reinterpret_cast<uintptr_t>(&create), nullptr);
            if (option)
                FrameSetUserData(option, int32_t(linkId));
        }
    }

    void Answer(uint32_t type, uint32_t answerId, uint32_t extra) {
        // Checked first, so that closing works whatever the answer's type and even after an answer
        // was sent.
        if (answerId == GM_NPC_ANSWER_CLOSE) {
            FrameNotifyParent(ThisFrame(), GM_NPC_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (type == GM_NPC_TYPE_URL && extra) {
            // An id beyond the table is logged and dropped without marking the page as answered,
            // so another option can still be chosen.
            if (extra >= URL_NUM_IDS) {
                LogMsgA(1, "NPC dialogue: answer %u names web page %u beyond the table", answerId, extra);
                return;
            }
            // Stored before the launch, so a report raised during that call would still find it.
            // Choosing another web page replaces the waiting id; choosing an ordinary answer sends
            // that one, and the later report then stops at the check in Send.
            m_pendingUrl = answerId;
            UiLaunchUrlId(extra);
            return;
        }
        Send(answerId);
    }

    // The single exit to the server. The flag is set once and never cleared, so options, links,
    // buttons and web page reports together yield one message per page.
    void Send(uint32_t answerId) {
        if (m_answered)
            return;
        m_answered = true;
        // The speaker kind picks the message: a character's answer goes out as a dialogue send,
        // any other kind as an interaction.
        if (m_speakerKind == GM_NPC_SPEAKER_CHARACTER)
            CharCliNpcDialogSend(answerId);
        else
            CharCliNpcInteractSend90(answerId);
    }

    // Stacks the text and then the options from the top down. Heights run upwards from the bottom
    // edge, so a distance y from the top becomes h - y - height. With w 300, h 400, text 100 high
    // and a font height of 14, y starts at 114; a 40 high option sits at x (300 - 250) / 2 = 25
    // and y 400 - 114 - 40 = 246, and the next one starts at 154 + 4 = 158 from the top.
    void Arrange(float w, float h, float *size) {
        const FrameId id = ThisFrame();
        const FrameId text = FrameGetChild(id, GM_NPC_PAGE_CHILD_TEXT);
        const FrameSize t = text ? FrameGetPreferredSize(text, w, 1e6f) : FrameSize{0, 0};
        const float gap = text ? FrameGetFontHeight(text) : 0;
        float y = t.h + gap;  // from the top
        if (!size && text)
            FrameSetRect(text, {0, h - t.h}, {w, t.h});
        float widest = t.w;
        bool first = true;
        for (FrameId c = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(id, FRAME_RELATION_NEXT_CHILD, c)) {
            const int32_t code = FrameGetChildCode(c);
            if (code != GM_NPC_PAGE_CHILD_OPTION && code != GM_NPC_PAGE_CHILD_LINK)
                continue;
            // Options get the full permitted width whatever their text needs, so they line up as
            // equal bars.
            const float ow = std::min(w, GM_NPC_OPTION_MAX_WIDTH);
            const FrameSize o = FrameGetPreferredSize(c, ow, 1e6f);
            const float oh = o.h;
            if (!first)
                y += GM_NPC_OPTION_GAP;
            first = false;
            if (!size)
                FrameSetRect(c, {(w - ow) / 2, h - y - oh}, {ow, oh});
            widest = std::max(widest, ow);
            y += oh;
        }
        if (size) {
            // The page fills the view's width, so the options centre in it.
            size[0] = std::max(widest, w < 1e5f ? w : widest);
            size[1] = y;
        }
    }

    uint32_t m_speakerKind = 0;
    // Answer id held back until a web page report arrives; 0 means none is waiting.
    uint32_t m_pendingUrl = 0;
    bool m_answered = false;
    FrameId m_firstOption = 0;
};

// ---------------------------------------------------------------- dialog

// A speaker that no longer exists (or is not of its kind) has no name.
const char16_t *SpeakerName(uint32_t kind, uint32_t agent) {
    uint32_t def = 0;
    void *data = nullptr;
    if (!AgentGetClientData(agent, &def, &data))
        return nullptr;
    // The agent's definition has to agree with the claimed kind before its name is asked for. Any
    // kind other than character is looked up as a gadget.
    if (kind == GM_NPC_SPEAKER_CHARACTER)
        return def == KS_AGENTDEF_CHAR ? CharCliAgentGetName(agent) : nullptr;
    return def == KS_AGENTDEF_GADGET ? GadgetCliGetName(agent) : nullptr;
}

// The outer frame: name on top, scrolling page in the middle, buttons along the bottom. It decides
// nothing about answers and leaves that to the page.
class CGmNpcDialog : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const uintptr_t param = *static_cast<const uintptr_t *>(msg);
        ASSERTMSG(param, "msg.createParam");
        const auto *interact = reinterpret_cast<const GmNpcInteract *>(param);
        const FrameId id = ThisFrame();
        const uint32_t agent = Word(interact->agent);
        if (const char16_t *name = SpeakerName(Word(interact->speakerKind), agent); name && name[0]) {
            // A name may already be coded text; a plain one is wrapped as a string parameter so
            // the label gets coded text either way.
            const std::u16string coded =
                TextValidateCoded(name) ? std::u16string(name) : TextEncode(TEXT_NAME, TEXT_PARAM_STR1, name, 0u);
            const FrameId label = FrameCreate(id, 0, GM_NPC_CHILD_NAME, CtlTextProc,
                                              reinterpret_cast<uintptr_t>(coded.c_str()), nullptr);
            FrameSetTextStyle(label, NAME_TEXT_STYLE);
        }
        // The dialog's own creation parameter is handed through unchanged, so the page reads the
        // same dialogue body.
        const CtlViewChild page{0, GmNpcPageProc, param};
        FrameCreate(id, GM_NPC_VIEW_STYLE, GM_NPC_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    nullptr);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        // Notifications from the page arrive under the view's child code, because the view sits
        // between the two.
        if (n->childCode == GM_NPC_CHILD_VIEW) {
            if (n->notifyCode == GM_NPC_NOTIFY_CLOSE)
                FrameClose(id);
            else if (n->notifyCode == GM_NPC_NOTIFY_BUTTON && n->param1)
                AddButton(*reinterpret_cast<const GmNpcAnswer *>(n->param1));
        } else if (n->childCode == GM_NPC_CHILD_BUTTON && n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // The click is sent to the page and not straight to the server, so buttons fall under
            // the same one-answer rule as options.
            if (const FrameId view = FrameGetChild(id, GM_NPC_CHILD_VIEW))
                FrameSendMsg(CtlViewGetPage(view), GM_NPC_PAGE_MSG_ANSWER,
                             FrameMsgFromValue(FrameGetUserData(n->childId)), nullptr);
        }
    }

    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height, nullptr); }
    void OnMeasure(const FrameMsgMeasure *m) override { Arrange(m->maxWidth, m->maxHeight, m->size); }

private:
    void AddButton(const GmNpcAnswer &a) {
        // A missing or invalid caption gives a button without one, which still answers with its
        // id.
        const char16_t *caption = a.codedText && TextValidateCoded(a.codedText) ? a.codedText : nullptr;
        const FrameId button = FrameCreate(ThisFrame(), GM_NPC_BUTTON_STYLE, GM_NPC_CHILD_BUTTON, UiCtlBtnProc,
                                           reinterpret_cast<uintptr_t>(caption), nullptr);
        if (!button)
            return;
        FrameSetUserData(button, int32_t(Word(a.answerId)));
        // The newest button becomes the first child. As Arrange fills from the right edge in child
        // order, the latest answer ends up rightmost and earlier ones move left.
        const FrameId first = FrameGetRelation(ThisFrame(), FRAME_RELATION_FIRST_CHILD, 0);
        if (first && first != button)
            FrameSetChildOrder(button, FRAME_ORDER_BEFORE, first);
    }

    // Measures or places, depending on size, as the page's Arrange does. Buttons run leftwards
    // from the right edge without gaps: at w 300, preferred widths of 80 and 120 give a 100 wide
    // button at x 200 and a 120 wide one at x 80.
    void Arrange(float w, float h, float *size) {
        const FrameId id = ThisFrame();
        const FrameId name = FrameGetChild(id, GM_NPC_CHILD_NAME);
        const FrameId view = FrameGetChild(id, GM_NPC_CHILD_VIEW);
        const FrameSize n = name ? FrameGetPreferredSize(name, w, h) : FrameSize{0, 0};
        const float font = view ? FrameGetFontHeight(view) : 0;
        float buttonsW = 0, buttonsH = 0;
        float right = w;
        for (FrameId c = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(id, FRAME_RELATION_NEXT_CHILD, c)) {
            if (FrameGetChildCode(c) != GM_NPC_CHILD_BUTTON)
                continue;
            const FrameSize b = FrameGetPreferredSize(c, w, h);
            const float bw = std::max(b.w, GM_NPC_BUTTON_MIN_WIDTH);
            if (!size)
                FrameSetRect(c, {right - bw, 0}, {bw, b.h});
            right -= bw;
            buttonsW += bw;
            buttonsH = std::max(buttonsH, b.h);
        }
        if (size) {
            // Asks the page and not the view for its size, as the page knows its full height. That
            // is capped, so a page 600 high adds 350 and the rest is reached by scrolling.
            const FrameSize page =
                view ? FrameGetPreferredSize(CtlViewGetPage(view), std::max(w, GM_NPC_MIN_WIDTH), 1e6f)
                     : FrameSize{0, 0};
            size[0] = std::max(GM_NPC_MIN_WIDTH, buttonsW);
            size[1] = buttonsH + n.h + font + std::min(page.h, GM_NPC_PAGE_MAX_HEIGHT);
            return;
        }
        if (name)
            FrameSetRect(name, {0, h - n.h}, {w, n.h});
        if (view) {
            // The view gets what is left between buttons and name. With h 400, name 20, font 14
            // and buttons 30, top is 366 and the view is 336 high from y 30; the clamp covers a
            // dialog too low for both.
            const float top = h - n.h - (name ? font : 0);
            FrameSetRect(view, {0, buttonsH}, {w, std::max(0.0f, top - buttonsH)});
        }
    }
};

}  // namespace

GmNpcIcon GmNpcIconForType(uint32_t type) {
    for (const IconRow &row : ICONS)
        if (row.type == type)
            return {row.size, row.index};
    // Size 0 tells OnCreate to make no image child, so the text uses the full width.
    return {0, 0};
}

uint32_t GmNpcLinkType(uint32_t linkId) {
    for (const LinkRow &row : LINKS)
        if (row.id == linkId)
            return row.type;
    return LINK_TYPE_OTHER;
}

int32_t GmNpcOptionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // Class messages concern no single option, so the shared strips are handled here before any
    // instance is looked up.
    case FRAME_MSG_CLASS_INIT:
        IconsCreate();
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        IconsClose();
        return 0;
    case FRAME_MSG_MOUSE_OVER_CHANGED:
        // The instance pointer is checked because the message could come when the frame has no
        // object attached.
        if (hdr->param && *hdr->param && msg)
            UiCtlInstancePtr<CGmNpcOption>(hdr)->OnMouseOverChanged(static_cast<const FrameMsgMouseOverChanged *>(msg));
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CGmNpcOption>(hdr, msg, out);
}

int32_t GmNpcPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const bool live = hdr->param && *hdr->param;
    if (hdr->msgId == GM_NPC_PAGE_MSG_ANSWER) {
        if (live)
            UiCtlInstancePtr<CGmNpcPage>(hdr)->AnswerId(uint32_t(FrameMsgValue(msg)));
        return 0;
    }
    // Registered broadcasts have ids from here up, such as 0x100000A1 for an answer, and bypass
    // the common instance dispatch.
    if (hdr->msgId >= 0x10000000) {
        if (live)
            UiCtlInstancePtr<CGmNpcPage>(hdr)->OnBroadcast(hdr->msgId, msg);
        return 1;
    }
    return UiCtlInstanceProc<CGmNpcPage>(hdr, msg, out);
}

int32_t GmNpcDialogProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CGmNpcDialog>(hdr, msg, out);
}
