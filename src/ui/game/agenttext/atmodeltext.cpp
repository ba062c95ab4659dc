/*
 * Turns a coded text into one drawn model in two stages. Create stores the coded text and asks the
 * frame to decode it; the answer comes back as a text message, from which OnTextDecoded measures
 * the text, lays it out into a model and calls Start. Until then the floater has no model and does
 * not move.
 */
#include "ui/game/agenttext/atmodeltext.h"

#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"

namespace {

constexpr float GLYPH_GUESS = 32;

uint32_t Length(const char16_t *text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

}  // namespace

AtModelText::AtModelText(FrameId frame) : AtModelFloat(frame) {}

AtModelText::~AtModelText() {
    m_text.Free();
}

// The record is read only here; the text is copied with its terminator, so the caller's string may
// go afterwards.
void AtModelText::Create(const void *record) {
    const auto *create = static_cast<const AtModelTextCreate *>(record);
    m_value = 0;
    m_elapsed = 0;
    m_spline = AT_SPLINE_TEXT;
    if (!create || !create->text) {
        // Without a text it never gets a model: it draws nothing and stays.
        LogMsgA(1, "Floater: model text without its record");
        Hide();
        return;
    }
    m_agent = create->agent;
    m_textColor = create->color;
    m_source = create->source;
    m_kind = create->kind;
    m_textStyle = create->textStyle;
    FrameSetTextStyle(m_frame, int32_t(m_textStyle));
    m_text.AddRange(create->text, Length(create->text) + 1);
    m_decoded = -1;
    FrameDecodeText(m_frame, m_text.Ptr(), 0);
}

// m_text holds the coded text and, from index m_decoded on, the decoded one: five coded characters
// and their terminator put it at 6. A message without text cuts the array back to the coded part.
void AtModelText::OnTextDecoded(const FrameMsgText *msg) {
    if (!msg->text) {
        if (m_decoded >= 0) {
            m_text.SetCount(uint32_t(m_decoded));
            m_decoded = -1;
        }
        return;
    }
    if (m_model)
        return;  // the model is made once
    m_decoded = int32_t(m_text.Count());
    const uint32_t e = Length(msg->text);
    m_text.AddRange(msg->text, e + 1);
    // Taken only after AddRange, which may move the array's storage.
    const char16_t *text = m_text.Ptr() + m_decoded;
    const FrameRect guess{0, 0, GLYPH_GUESS * float(e), GLYPH_GUESS};
    const FrameSize size = FrameMeasureText(m_frame, text, e, &guess, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    m_width = size.w;
    m_height = size.h;
    const FrameRect rect{0, 0, m_width, m_height};
    TArray<HGrModel> models;
    FrameLayoutText(m_frame, text, e, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, m_textColor, nullptr, &models);
    if (!models.Count()) {
        LogMsgA(1, "Floater: model text laid out to nothing");
        return;
    }
    // The floater keeps the first model's handle; the others are closed here, as nothing else
    // would release them.
    m_model = models[0];
    for (uint32_t i = 1; i < models.Count(); ++i)
        HandleClose(HandleToRec(models[i]));
    models.Free();
    Start();
}

int32_t AtModelTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        return AtFloatProcWith(hdr, msg, out, [](FrameId frame) -> AtFloat * { return new AtModelText(frame); });
    case FRAME_MSG_TEXT:
        if (auto *t = static_cast<AtModelText *>(AtBaseFind(hdr)))
            t->OnTextDecoded(static_cast<const FrameMsgText *>(msg));
        return AtBaseProc(hdr, msg, out);
    default:
        return AtModelFloatProc(hdr, msg, out);
    }
}
