/*
 * Procedures for a name and value row, a panel with a title strip, a plus button and a text label.
 * The row owns two text children: its set messages put coded text into one of them and then
 * invalidate the row's size, because its measure is built from what the children prefer. The plus
 * button and the label are thin layers that name a base class, let it act first and then adjust
 * the outcome. The titled panel paints its own strip and title before handing the paint on.
 */
#include "ui/controls/uictlstat.h"

#include <algorithm>
#include <cstdlib>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t STYLE_NAME = 0x80300;
constexpr uint32_t STYLE_VALUE_ADDED = 0xa4000;  // single line, centred both ways
constexpr uint32_t VALUE_FONT_FLAGS = 64;
constexpr FrameRect STAT_INSETS{0, 2, 0, 2};
// Each mask places a child at one side, centred in height, and takes its width out of the
// remaining rectangle.
constexpr uint32_t MARGINS_VALUE = P::RIGHT | P::CENTER | P::CONSUME_H;
constexpr uint32_t MARGINS_NAME = P::LEFT | P::CENTER | P::CONSUME_H;
constexpr float VALUE_PANEL_BOTTOM_TRIM = 2;

constexpr float TITLED_STRIP_HEIGHT = 32;
constexpr FrameBorders TITLED_STRIP_BORDERS{8, 8, 8, 8};
constexpr float TITLED_GROW_SIDE = 3, TITLED_GROW_DOWN = 5, TITLED_GROW_UP = 12;
constexpr float TITLED_TITLE_INDENT = 32, TITLED_TITLE_HEIGHT = 20;
constexpr uint32_t TITLED_TITLE_ALIGN = 20;
constexpr int32_t TITLED_TITLE_STYLE = 1;
constexpr uint32_t TITLED_TITLE_FONT_FLAGS = 64;
constexpr uint32_t TITLED_TITLE_COLOR = 0xffdcdcdc;
constexpr uint32_t TITLED_LAYER_STRIP = 0;
constexpr uint32_t TITLED_LAYER_TITLE = 3;
constexpr FrameRect TITLED_INSETS{0, 0, 0, 20};

constexpr uint32_t PLUS_STYLE_ADDED = 0x20000;
constexpr uint32_t PLUS_CLASS_FLAG = 1;
constexpr float PLUS_EXTRA_WIDTH = 16;
constexpr int32_t PLACE_LABEL_TEXT_STYLE = 3;

FrameId Child(FrameId id, int32_t code) {
    return FrameGetChild(id, code);
}

// Sits over the panel skin of the value box and trims its bottom inset.
int32_t ValueInsetsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        // The procedure beneath has to fill in the insets first, as they are trimmed in place. The
        // result stops at 0: 5 becomes 3 and 1 becomes 0.
        const int32_t result = FrameDefProc(hdr, msg, out);
        auto *insets = static_cast<FrameRect *>(out);
        insets->y0 = std::max(insets->y0 - VALUE_PANEL_BOTTOM_TRIM, 0.0f);
        return result;
    }
    return FrameDefProc(hdr, msg, out);
}

// The value's text control. It adds its style bits to those the creator gave and keeps the box
// from shrinking around short text.
int32_t ValueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= STYLE_VALUE_ADDED;
        *base->baseProc = CtlTextProc;
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Only a lower limit: longer text keeps the width the base measured, and the height is
        // untouched.
        m->size[0] = std::max(m->size[0], UI_CTL_STAT_VALUE_MIN_WIDTH);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Creates both children with placeholder texts, which stay until a set message replaces them.
void StatCreate(FrameId id) {
    const FrameId name = FrameCreate(id, STYLE_NAME, UI_CTL_STAT_CHILD_NAME, CtlTextProc, 0, u"Name");
    const uint32_t nameColor = UI_CTL_STAT_NAME_COLOR;
    // The colour is passed by address, which is why it is first put in a local variable.
    FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &nameColor, nullptr);
    FrameSetMouseFlags(name, 0, FRAME_MOUSE_DEFAULT);

    const FrameId value = FrameCreate(id, 0, UI_CTL_STAT_CHILD_VALUE, ValueProc, 0, u"Value");
    const uint32_t valueColor = UI_CTL_STAT_VALUE_COLOR;
    FrameSendMsg(value, CTLTEXT_MSG_SET_COLOR, &valueColor, nullptr);
    CtlSendMsgValue(value, CTLTEXT_MSG_SET_FONT_FLAGS, VALUE_FONT_FLAGS);
    // The order matters. The inset procedure goes on after the panel skin, so its call to the
    // default procedure gets the panel's insets and can trim them.
    FramePushClass(value, UiCtlPanelProc, 0);
    FramePushClass(value, ValueInsetsProc, 0);
}

void StatLayout(FrameId id, const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    // The value is placed first and uses up its width at the right; the name then gets what is
    // left of the same rectangle. In a narrow row it is therefore the name that runs short of
    // room.
    FrameMarginsPlace(Child(id, UI_CTL_STAT_CHILD_VALUE), MARGINS_VALUE, &m, nullptr);
    FrameMarginsPlace(Child(id, UI_CTL_STAT_CHILD_NAME), MARGINS_NAME, &m, nullptr);
}

// The width is both children plus the gap, and the height is the taller one. A name of 80 by 14
// and a value of 60 by 20 need 140 plus the gap, by 20.
void StatMeasure(FrameId id, const FrameMsgMeasure *m) {
    const FrameSize name = FrameGetPreferredSize(Child(id, UI_CTL_STAT_CHILD_NAME), 0, 0);
    const FrameSize value = FrameGetPreferredSize(Child(id, UI_CTL_STAT_CHILD_VALUE), 0, 0);
    m->size[0] = name.w + UI_CTL_STAT_GAP + value.w;
    m->size[1] = std::max(name.h, value.h);
}

}  // namespace

// A typed shorthand for the set-value message; the work is done in the row's procedure.
void UiCtlStatSetValue(FrameId frameId, int32_t value) {
    FrameSendMsg(frameId, UI_CTL_STAT_MSG_SET_VALUE, FrameMsgFromValue(value), nullptr);
}

int32_t UiCtlStatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        // The row handles its creation completely here and does not pass the message on to its
        // base.
        StatCreate(id);
        return 0;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = STAT_INSETS;
        return 0;
    case FRAME_MSG_SIZE:
        StatLayout(id, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        StatMeasure(id, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case UI_CTL_STAT_MSG_SET_NAME: {
        const auto *coded = static_cast<const char16_t *>(msg);
        ASSERTMSG(coded, "codedName");
        CtlTextSetCodedText(Child(id, UI_CTL_STAT_CHILD_NAME), coded);
        // A new name changes the row's preferred width, so the row has to be measured again. The
        // other two set messages do the same.
        FrameInvalidateSize(id);
        return 0;
    }
    // Writes to the same child as the set-value message, so whichever of the two comes last is
    // what shows.
    case UI_CTL_STAT_MSG_SET_TEXT: {
        const auto *coded = static_cast<const char16_t *>(msg);
        ASSERTMSG(coded, "codedText");
        CtlTextSetCodedText(Child(id, UI_CTL_STAT_CHILD_VALUE), coded);
        FrameInvalidateSize(id);
        return 0;
    }
    case UI_CTL_STAT_MSG_SET_VALUE: {
        const int32_t value = FrameMsgValue(msg);
        // The magnitude of INT32_MIN does not fit a signed word; it does an
        // unsigned one.
        const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        // The sign is carried by the choice of text, and the number in it is always the magnitude:
        // -5 becomes the negative text with 5. Zero takes the positive text.
        const uint32_t textId = value < 0 ? UI_CTL_STAT_TEXT_NEGATIVE : UI_CTL_STAT_TEXT_POSITIVE;
        CtlTextSetCodedText(Child(id, UI_CTL_STAT_CHILD_VALUE), TextEncode(textId, TEXT_PARAM_NUM1, magnitude,
                                                                           TEXT_PARAM_NONE));
        FrameInvalidateSize(id);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlPanelTitledProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    // The top inset of 20 matches the height of the title's rectangle, so the content starts below
    // the title.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = TITLED_INSETS;
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const FrameRect &f = paint->frame;
        // Strip and title are on separate layers, 0 and 3, and a paint may ask for either, so each
        // has its own test of the mask.
        if (paint->layers & (1u << TITLED_LAYER_STRIP)) {
            const FrameRect grown{f.x0 - TITLED_GROW_SIDE, f.y0 - TITLED_GROW_DOWN, f.x1 + TITLED_GROW_SIDE,
                                  f.y1 + TITLED_GROW_UP};
            // The strip hangs from the top of the grown rectangle and reaches past the frame. For
            // a frame from 0, 0 to 100, 50 it covers x -3 to 103 and y 30 to 62: the top 20 of the
            // frame and 12 above it.
            const FrameRect strip{grown.x0, grown.y1 - TITLED_STRIP_HEIGHT, grown.x1, grown.y1};
            char16_t art[3];
            BuildArchiveFilePath(UI_CTL_PANEL_TITLED_ART, art);
            FrameContentAddNineGrid(id, &strip, &TITLED_STRIP_BORDERS, art, FramePixelSize{128, 32}, 0, 0,
                                    TITLED_LAYER_STRIP, nullptr);
        }
        if ((paint->layers & (1u << TITLED_LAYER_TITLE)) && FrameHasTitle(id)) {
            const char16_t *title = FrameGetTitle(id);
            uint32_t length = 0;
            while (title[length])
                ++length;
            // The title gets the top 20 of the frame, 32 in from each side. In the same example
            // that is x 32 to 68 and y 30 to 50.
            const FrameRect rect{f.x0 + TITLED_TITLE_INDENT, f.y1 - TITLED_TITLE_HEIGHT, f.x1 - TITLED_TITLE_INDENT,
                                 f.y1};
            // A title can exist and still be empty, in which case no text is added.
            if (length)
                FrameContentAddText(id, title, length, &rect, TITLED_TITLE_ALIGN, TITLED_TITLE_STYLE,
                                    TITLED_TITLE_FONT_FLAGS, TITLED_TITLE_COLOR, nullptr, nullptr,
                                    TITLED_LAYER_TITLE);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlBtnPlusProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // Style and class flag are added with OR, so those already asked for stay in force.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= PLUS_STYLE_ADDED;
        *base->baseProc = UiCtlBtnProc;
        *base->baseFlags |= PLUS_CLASS_FLAG;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The base button handles its creation before it is given a text.
        const int32_t result = FrameDefProc(hdr, msg, out);
        CtlBtnSetText(hdr->frameId, u"+");
        return result;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        // The base has written its own width by now, so the extra 16 is added to that and the
        // height stays as measured.
        static_cast<const FrameMsgMeasure *>(msg)->size[0] += PLUS_EXTRA_WIDTH;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlPlaceLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The base text control is created first and the text style is set after it, so the style
        // chosen here is the later setting.
        const int32_t result = FrameDefProc(hdr, msg, out);
        FrameSetTextStyle(hdr->frameId, PLACE_LABEL_TEXT_STYLE);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
