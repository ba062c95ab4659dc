/*
 * Shows the licence text for one territory and the current text language, and reports the player's
 * answer to the parent frame. Load opens and locks the file and decides whether accept is enabled;
 * OnLayout then measures the text at the dialog's width and adds one list item per line. The items
 * keep pointers into the locked text, so Release drops them before it unlocks and closes the file.
 * A change of language runs Release, Load and a new layout, in that order.
 */
#include "ui/account/actdlgeula.h"

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constview.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

namespace {

constexpr uint32_t TEXT_TITLE = 82;
constexpr uint32_t TEXT_ACCEPT = 83;
constexpr uint32_t TEXT_DECLINE = 84;
constexpr int32_t TEXT_STYLE_TITLE = 8;
constexpr uint32_t STYLE_VIEW = 0x20000;
constexpr uint32_t STYLE_ACCEPT = 0x24000;
constexpr uint32_t STYLE_DECLINE = 0x22000;
constexpr float TEXT_MARGIN = 20;
// Tall enough that in practice the width alone decides how OnLayout breaks the text.
constexpr float TEXT_HEIGHT = 100000;
constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;

class CActDlgEula : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnDestroy() override { Release(); }
    void OnLanguageChange(const FrameMsgLanguage *) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;

private:
    FrameId List() const;
    void Load();
    void Release();

    // Held open from Load to the next Release, because m_locked and the line items refer to its
    // locked text.
    HFile m_file = nullptr;
    // Set once, before the first Load, and kept unchecked here; Load does the range check each
    // time.
    uint32_t m_territory = 0;
    const char16_t *m_locked = nullptr;  // as locked, with its byte-order mark
    // Equals m_locked, or lies one character past it when the text starts with the mark.
    // FileUnlock takes m_locked, not this.
    const char16_t *m_text = nullptr;    // what is shown
    // Counts UTF-16 units from m_text on, so the byte-order mark is not included.
    uint32_t m_chars = 0;
    uint32_t m_version = 0;
};

class CActEulaLine : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnRebuildContent(const FrameMsgPaint *paint) override;
    // The line's own size replaces what the lower classes measured.
    static int32_t Measure(const FrameMsgHdr *hdr, const void *msg, void *out);

private:

    // A copy, because the array that OnLayout measures into is gone when that call returns. The
    // text pointer inside still refers to the dialog's locked file.
    FrameTextLine m_line{};
};

FrameId MakeButton(FrameId parent, uint32_t styles, int32_t code, uint32_t textId, const char16_t *name) {
    const FrameId f = FrameCreate(parent, styles, code, UiCtlBtnProc, 0, name);
    CtlBtnSetCodedText(f, TextEncodeId(textId));
    return f;
}

void CActDlgEula::OnCreate(const void *msg) {
    // The create parameter arrives as one pointer-sized value behind msg; here it is the territory
    // number itself, not an address.
    const FrameId id = ThisFrame();
    // The territory is the account's, which the login server gave; the
    // login frame opens this only for one it knows, so another reads as no
    // text and can only be declined.
    m_territory = uint32_t(*static_cast<const uintptr_t *>(msg));
    const FrameId title = FrameCreate(id, 0, ACT_EULA_CODE_TITLE, CtlTextProc, 0, u"TxtTitle");
    FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
    const CtlViewChild page{0, CtlFrameListProc, 0};
    // The view gets a frame list as its page. List and Release fetch that list again through the
    // view, so no id of it is stored.
    FrameCreate(id, STYLE_VIEW, ACT_EULA_CODE_TEXT, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), u"TxtEula");
    MakeButton(id, STYLE_ACCEPT, ACT_EULA_CODE_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
    MakeButton(id, STYLE_DECLINE, ACT_EULA_CODE_DECLINE, TEXT_DECLINE, u"BtnDecline");
    FrameSetForm(id, u"ActDlgEula");
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    // Comes last because it sets the accept button's state, and that button has to exist by then.
    Load();
}

// For callers that cannot go on without the list. Release does its own lookup, since it has to
// cope with a view or page that is already gone.
FrameId CActDlgEula::List() const {
    const FrameId list = CtlViewGetPage(FrameGetChild(m_frameId, ACT_EULA_CODE_TEXT));
    ASSERTMSG(list, "list");
    return list;
}

// Accept is offered only for a text the player can read: no file, an
// unreadable one or an empty one leave decline alone.
void CActDlgEula::Load() {
    // Nothing is freed here, so a reload without Release first would lose the open file and its
    // lock.
    ASSERTMSG(!m_file, "!m_file");
    ASSERTMSG(!m_text, "!m_text");
    // Rows exist for territories 0 to 6. With 7 or more m_text stays null, which leaves accept
    // disabled at the end.
    if (m_territory >= TERRITORIES) {
        LogMsgA(2, "Eula: no agreement for territory %u", m_territory);
    } else {
        const uint32_t language = TextGetLanguage();
        const ConstEula &row = ConstEulaGet(m_territory);
        char16_t path[3];
        // A language past the table's columns uses column 0, so language 12 opens the same file as
        // language 0.
        BuildArchiveFilePath(row.fileIds[language < CONST_EULA_LANGUAGES ? language : 0], path);
        uint32_t error = 0;
        m_file = FileOpen(path, FILE_OPEN_READ, &error);
        if (m_file) {
            uint32_t bytes = 0;
            m_locked = FileLockText(m_file, &bytes);
            m_text = m_locked;
            // Bytes become UTF-16 units: a 12-byte file gives 6, or 5 once the mark is skipped. A
            // file with only the mark has 2 bytes, so 1 unit and then 0.
            m_chars = m_text ? bytes / sizeof(char16_t) : 0;
            // The count is tested first, so a null or empty text is not read.
            if (m_chars && m_text[0] == BYTE_ORDER_MARK) {
                ++m_text;
                --m_chars;
            }
            m_version = row.version;
        }
    }
    // Both tests are needed: after a file holding only the mark, m_text is not null but m_chars is
    // 0.
    FrameEnable(FrameGetChild(m_frameId, ACT_EULA_CODE_ACCEPT), m_text && m_chars);
}

void CActDlgEula::Release() {
    // The line items point into the text.
    if (const FrameId view = FrameGetChild(m_frameId, ACT_EULA_CODE_TEXT)) {
        if (const FrameId list = CtlViewGetPage(view))
            FrameSendMsg(list, 70, nullptr, nullptr);
    }
    // The unlock needs the file still open, so it goes before the close.
    if (m_file) {
        if (m_locked)
            FileUnlock(m_file, m_locked);
        FileClose(m_file);
    }
    // Load asserts on these being null, and OnLayout takes a null m_text as nothing to lay out.
    m_file = nullptr;
    m_locked = nullptr;
    m_text = nullptr;
    m_chars = 0;
}

void CActDlgEula::OnLanguageChange(const FrameMsgLanguage *) {
    Release();
    Load();
    // Load does not touch the list; the new lines appear with the layout this asks for.
    FrameInvalidateLayout(m_frameId);
}

void CActDlgEula::OnNotify(const FrameMsgNotify *msg) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    if (n->notifyCode != CTLBTN_NOTIFY_CLICK ||
        (n->childCode != ACT_EULA_CODE_ACCEPT && n->childCode != ACT_EULA_CODE_DECLINE))
        return;
    // Both buttons go off before the parent hears, so one showing gives one answer. Accept sends
    // notice 6 with the agreement's version, decline sends 7 with 0.
    FrameEnable(FrameGetChild(m_frameId, ACT_EULA_CODE_ACCEPT), 0);
    FrameEnable(FrameGetChild(m_frameId, ACT_EULA_CODE_DECLINE), 0);
    if (n->childCode == ACT_EULA_CODE_ACCEPT)
        FrameNotifyParent(m_frameId, 6, m_version, 0);
    else
        FrameNotifyParent(m_frameId, 7, 0, 0);
}

// The lines are laid out again for every width, not scaled.
void CActDlgEula::OnLayout(const FrameMsgSize *msg) {
    if (!m_text)
        return;
    const FrameId list = List();
    // The old lines go first, because the whole text is added again below with codes from 0.
    FrameSendMsg(list, 70, nullptr, nullptr);
    const auto *size = static_cast<const FrameMsgSize *>(msg);
    TArray<FrameTextLine> lines;
    FrameTextParams params{FRAME_TEXT_WANT_LINES, nullptr, nullptr, &lines, nullptr};
    // A width of 400 leaves 380 for the text.
    const FrameRect rect{0, 0, size->width - TEXT_MARGIN, TEXT_HEIGHT};
    FrameMeasureText(m_frameId, m_text, m_chars, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    // Each item is given the address of its array element and copies it in its OnCreate, while the
    // array still exists.
    for (uint32_t i = 0; i < lines.Count(); ++i)
        CtlFrameListAddItem(list, 0, int32_t(i), ActEulaLineProc, reinterpret_cast<uintptr_t>(&lines[i]));
}

void CActEulaLine::OnCreate(const void *msg) {
    const auto *line = reinterpret_cast<const FrameTextLine *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(line && line->text, "m_lineData.text");
    m_line = *line;
    FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
}

int32_t CActEulaLine::Measure(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The usual handling runs first and the size is written after it, otherwise it would overwrite
    // these values.
    UiCtlInstanceProc<CActEulaLine>(hdr, msg, out);
    const CActEulaLine *line = UiCtlInstancePtr<CActEulaLine>(hdr);
    float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
    size[0] = line->m_line.x1 - line->m_line.x0;
    // The 2 is space between lines: a line from 0 to 14 measures 16 high.
    size[1] = line->m_line.y1 - line->m_line.y0 + 2;
    return 1;
}

void CActEulaLine::OnRebuildContent(const FrameMsgPaint *paint) {
    // Layers are a bit mask, so layer 6 is bit 0x40. A repaint of other layers adds no text.
    if (paint->layers & (1u << ACT_EULA_LINE_LAYER))
        FrameContentAddText(m_frameId, m_line.text, m_line.drawn, &paint->client, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr, ACT_EULA_LINE_LAYER);
}

}  // namespace

int32_t ActDlgEulaProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CActDlgEula>(hdr, msg, out);
}

int32_t ActEulaLineProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Measure reads m_line from the instance, so it is used only once hdr->param leads to one;
    // until then the message takes the usual way.
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param)
        return CActEulaLine::Measure(hdr, msg, out);
    return UiCtlInstanceProc<CActEulaLine>(hdr, msg, out);
}
