/*
 * Draws speech bubbles whose tail points at an anchor, and ends them by a timer. On creation the
 * proc hands the coded text to a text child, which serves as decoder; when the child reports its
 * text, TextArrived fetches it, keeps a raw copy, cleans the working copy and shows the bubble.
 * Measuring and painting then use the cleaned copy, and a change of filter level rebuilds it from
 * the raw one. Both copies end in a terminator, so a count of 1 means an empty text.
 */
#include "ui/game/agenttext/atmonolog.h"

#include <algorithm>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "chat/ctfilter.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "pref/prapi.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t TEXT_CHILD_STYLE = 0x100001;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr float WIDTH_LIMIT = 256;
constexpr int32_t TIMER_FADE = 0;
constexpr uint32_t ART_TEXTURE_FLAGS = 0x30;
constexpr uint32_t ART_OP = 7;
constexpr uint32_t ART_LAYER_PARAM = 402;
constexpr uint32_t ART_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t LAYER_BUBBLE = 0x1;
constexpr uint32_t LAYERS_ALL = 0x3FF;
constexpr uint32_t CONTENT_LAYER_TEXT = 6;
constexpr uint32_t COLUMNS = 6, ROWS = 4;
constexpr float CORNER = 4, TAIL_WIDTH = 8, TAIL_HEIGHT = 10, TAIL_RIGHT_ROOM = 12;

// Shortens each "[shown;rest]" to "[shown]": "a [b;c] d" becomes "a [b] d". The closing bracket is
// kept because copying resumes at it. At the first group without a semicolon or closing bracket,
// or with an empty half, the remaining text is copied unchanged.
std::u16string Reduce(const std::u16string &s) {
    std::u16string out;
    size_t pos = 0;
    for (;;) {
        const size_t open = s.find(u'[', pos);
        if (open == std::u16string::npos)
            break;
        const size_t semi = s.find(u';', open + 1);
        if (semi == std::u16string::npos || semi == open + 1)
            break;
        const size_t close = s.find(u']', semi + 1);
        if (close == std::u16string::npos || close == semi + 1)
            break;
        out.append(s, pos, semi - pos);
        pos = close;
    }
    out.append(s, pos, std::u16string::npos);
    return out;
}

// Drops "<p>" marks up to the first '<' that starts anything else; from there on the text is
// copied as it is.
std::u16string DropParagraphs(const std::u16string &s) {
    std::u16string out;
    size_t pos = 0;
    for (size_t lt; (lt = s.find(u'<', pos)) != std::u16string::npos && s.compare(lt, 3, u"<p>") == 0; pos = lt + 3)
        out.append(s, pos, lt - pos);
    out.append(s, pos, std::u16string::npos);
    return out;
}

void Assign(TArray<char16_t> *to, const TArray<char16_t> &from) {
    to->Clear();
    for (uint32_t i = 0; i < from.Count(); ++i)
        to->Add(from[i]);
}

}  // namespace

// Cleans the text in place. The filter runs before the cut, so it sees whole words and not one
// broken off at the limit. Input may lack a terminator only if it is empty; the result has one in
// either case.
void AtMonologCleanText(TArray<char16_t> *text, uint32_t filterLevel, bool cut) {
    std::u16string s;
    for (uint32_t i = 0; i < text->Count() && (*text)[i]; ++i)
        s.push_back((*text)[i]);
    s = DropParagraphs(Reduce(s));
    ChatFilterText(s.data(), filterLevel);
    // The filter writes into the string's own buffer and may end the text early, so the size is
    // taken again from the first null.
    s.resize(std::char_traits<char16_t>::length(s.c_str()));
    if (cut && s.size() > AT_MONOLOG_CUT_OVER)
        s = s.substr(0, AT_MONOLOG_CUT_KEEP) + u"...";
    ASSERTMSG(text->Count() >= s.size() + 1 || (text->Count() == 0 && s.empty()), "text->Count() >= newText.Count()");
    text->Clear();
    for (char16_t c : s)
        text->Add(c);
    text->Add(0);
}

// Runs on each arrival of decoded text, not just the first.
void AtMonolog::TextArrived() {
    m_text.Clear();
    CtlTextGetDecodedText(FrameGetChild(m_frame, AT_MONOLOG_CHILD_TEXT), &m_text);
    if (!m_text.Count() || m_text[m_text.Count() - 1])
        m_text.Add(0);
    // Must come before the cleaning, which loses characters that Refilter needs to start from.
    Assign(&m_raw, m_text);
    AtMonologCleanText(&m_text, PrefGetChatFilterLevel(), (m_flags & AT_FLAG_CUT) != 0);
    // A later arrival (the text decoded again) restarts the reading time.
    if (!(m_flags & AT_FLAG_LIFE_GIVEN)) {
        FrameKillTimer(m_frame, TIMER_FADE);
        // The time is worked out from the cleaned text, so a cut bubble is timed by what it shows.
        FrameSetTimer(m_frame, TIMER_FADE, GmTextGetDisplaySeconds(m_text.Ptr()));
    }
    Show();
    FrameInvalidateLayers(m_frame, LAYERS_ALL);
}

// Starts from the raw text, since what a strict level has masked could not be brought back for a
// looser one. The timer is left alone, so a new level does not lengthen the bubble's life.
void AtMonolog::Refilter(uint32_t level) {
    if (m_text.Count() < 2 || m_raw.Count() < 2)
        return;
    Assign(&m_text, m_raw);
    AtMonologCleanText(&m_text, level, (m_flags & AT_FLAG_CUT) != 0);
    FrameInvalidate(m_frame);
}

// Left edge of the tail, measured from the bubble's left, with the tail's middle at the anchor
// where there is room. In a bubble 100 wide an anchor at 50 gives 46, one at 0 gives 4 and one at
// 100 gives 88, where the tail ends at 96, just before the right corner. From a width of 16 up the
// columns in Paint therefore stay in order.
float AtMonolog::TailLeft(const FrameRect &frame) const {
    const float width = frame.x1 - frame.x0;
    const float t = std::clamp(m_anchor[0] - m_position[0], 0.0f, width);
    return std::max(std::min(t - CORNER, width - TAIL_RIGHT_ROOM), CORNER);
}

// Builds the bubble as a grid of 6 by 4 vertices, so that corners and tail keep their size while
// the cells between them stretch. It is rebuilt on each paint of this layer, as size and tail
// position may have changed.
void AtMonolog::Paint(const FrameMsgPaint &paint) const {
    if (!(paint.layers & LAYER_BUBBLE))
        return;
    const FrameRect &r = paint.frame;
    const float f = TailLeft(r);
    const float xs[COLUMNS] = {r.x0, r.x0 + CORNER, r.x0 + f, r.x0 + f + TAIL_WIDTH, r.x1 - CORNER, r.x1};
    const float us[COLUMNS] = {0, 1 / 16.0f, 7 / 16.0f, 9 / 16.0f, 15 / 16.0f, 1};
    // Rows run from the top down, as y grows upwards here; the last strip is the tail's.
    const float ys[ROWS] = {r.y1, r.y1 - CORNER, r.y0 + TAIL_HEIGHT, r.y0};
    const float vs[ROWS] = {0, 1 / 16.0f, 27 / 32.0f, 1};
    float vertices[COLUMNS * ROWS][5];
    for (uint32_t c = 0; c < COLUMNS; ++c)
        for (uint32_t row = 0; row < ROWS; ++row)
        {
            float *v = vertices[ROWS * c + row];
            v[0] = xs[c];
            v[1] = ys[row];
            v[2] = 0;
            v[3] = us[c];
            v[4] = vs[row];
        }
    uint16_t indices[(COLUMNS - 1) * (ROWS - 1) * 6];
    uint32_t n = 0;
    for (uint32_t row = 0; row + 1 < ROWS; ++row)
        for (uint32_t c = 0; c + 1 < COLUMNS; ++c) {
            // Vertices are stored column by column, so i + 4 is the same row in the next column
            // and i + 1 the next row. The first cell gives the triangles 0, 4, 5 and 0, 5, 1.
            const uint16_t i = uint16_t(ROWS * c + row);
            for (uint16_t k : {i, uint16_t(i + 4), uint16_t(i + 5), i, uint16_t(i + 5), uint16_t(i + 1)})
                indices[n++] = k;
        }
    const HGrGeoset geoset = GrGeosetCreate(COLUMNS * ROWS, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, n,
                                            indices, 0);
    char16_t path[3];
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(AT_MONOLOG_ART, path), ART_TEXTURE_FLAGS);
    const uint32_t op = ART_OP, param = ART_LAYER_PARAM;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &param, nullptr, nullptr, ART_MATERIAL_FLAGS, 0);
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (model) {
        // Puts the frame's opacity in the alpha byte over white, so the art fades with the frame:
        // 0.5 gives 127, or 0x7FFFFFFF.
        const uint32_t colour = uint32_t(FrameGetOpacity(m_frame) * 255) << 24 | 0xFFFFFF;
        GrModelSetColor(model, &colour);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        FrameContentAddModels(m_frame, 1, &model, 0);
        HandleClose(HandleToRec(model));
    }
    GrMaterialClose(material);
    GrTextureClose(texture);
    HandleClose(HandleToRec(geoset));
    if (m_text.Count() > 1) {
        const FrameRect client = paint.client;
        FrameContentAddText(m_frame, m_text.Ptr(), m_text.Count() - 1, &client, 0, FRAME_TEXT_STYLE_DEFAULT, 0, WHITE,
                            nullptr, nullptr, CONTENT_LAYER_TEXT);
    }
}

int32_t AtMonologProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    // Null until the create message has attached a bubble; messages that need one are handled
    // after the check below.
    AtMonolog *bubble = AtBaseGet<AtMonolog>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_HIDDEN;
        return 0;
    case FRAME_MSG_CREATE: {
        const auto *record = reinterpret_cast<const AtMonologCreate *>(*static_cast<const uintptr_t *>(msg));
        bubble = new AtMonolog(id);
        AtBaseAttach(hdr, bubble);
        ASSERTMSG(record, "msg.createParam");
        bubble->m_agent = uint32_t(record->agent);
        if (record->cut)
            bubble->m_flags |= AT_FLAG_CUT;
        // A given life counts from creation, 1500 being 1.5 seconds, and the flag keeps
        // TextArrived from replacing this timer. Without one, the time starts when the text
        // arrives.
        if (record->lifeMs) {
            FrameSetTimer(id, TIMER_FADE, float(record->lifeMs) / 1000);
            bubble->m_flags |= AT_FLAG_LIFE_GIVEN;
        }
        // The child decodes the text and reports back through FRAME_MSG_CHILD_NOTIFY.
        const FrameId text = FrameCreate(id, TEXT_CHILD_STYLE, AT_MONOLOG_CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(text, AtCodedText(record->text));
        FrameSendMsg(text, CTLTEXT_MSG_SET_MODEL_COLOR, &WHITE, nullptr);
        FrameRegisterMsg(id, AT_MONOLOG_MSG_FILTER);
        FrameEnable(id, 0);
        bubble->m_flags |= AT_FLAG_ABOVE_HEAD;
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_CREATED:
        FrameShow(id, 0);  // until its text is decoded
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, msg, out);
    default:
        break;
    }
    if (!bubble)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        bubble->Paint(*static_cast<const FrameMsgPaint *>(msg));
        return 1;
    // Matches the art: 10 at the bottom for the tail and 4, the corner size, on the other sides.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {4, 10, 4, 4};
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == AT_MONOLOG_CHILD_TEXT && n->notifyCode == CTLTEXT_NOTIFY_TEXT)
            bubble->TextArrived();
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Long lines wrap at 256 even where the parent offers more. A text measured at 100 by 20
        // asks for 102 by 22, and before any text has come the size is 2 by 2.
        const float limit = std::min(m->maxWidth, WIDTH_LIMIT);
        FrameSize s{0, 0};
        if (bubble->m_text.Count() > 1) {
            const FrameRect rect{0, 0, limit, m->maxHeight};
            s = FrameMeasureText(id, bubble->m_text.Ptr(), bubble->m_text.Count() - 1, &rect, 0,
                                 FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        }
        m->size[0] = s.w + 2;
        m->size[1] = s.h + 2;
        return 1;
    }
    case FRAME_MSG_TIMER:
        // The bubble is not removed at once: it fades from 1 to 0 and the flag has the fade end
        // the frame.
        if (static_cast<const FrameMsgTimer *>(msg)->code == TIMER_FADE)
            FrameFade(id, 1, 0, AT_MONOLOG_FADE_SECONDS, FRAME_FADE_DESTROY);
        return 1;
    case AT_MONOLOG_MSG_FILTER:
        bubble->Refilter(uint32_t(FrameMsgValue(msg)));
        return 1;
    default:
        break;
    }
    return AtBaseProc(hdr, msg, out);
}
