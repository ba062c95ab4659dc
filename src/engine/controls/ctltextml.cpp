/*
 * Shows marked-up text with pictures and clickable anchors. Measuring, painting, laying out and
 * collecting anchors all run CtlTextMl::Markup over the displayed text and differ in the callbacks
 * they hand it. Plain runs are painted into the frame's own content, while layout makes child
 * frames for pictures and one text button per line of an anchor. A button's user data is an index
 * into anchorParams, so children and records are rebuilt together. Notifications and child
 * creation may destroy the frame, so FrameIsValid is asked before the record is used again.
 */
#include "engine/controls/ctltextml.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlpool.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextmlparse.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"

namespace {

using CtlTextMl::AnchorParam;
using CtlTextMl::State;

// Child codes by which ChildNotify knows what was clicked. Pictures outside an anchor get code 0,
// so their notifications are ignored.
constexpr int32_t CODE_ANCHOR_IMAGE = 1;
constexpr int32_t CODE_ANCHOR_BUTTON = 2;
constexpr uint32_t TEXT_LAYER_MASK = 1u << CTL_LAYER_TEXT;

struct CtlTextMlRec {
    CtlText text;
    // When nonzero, Decoded lets the parent edit a copy of the decoded text before it is shown.
    uint32_t routeThroughParent;
    FrameId frame;
    // The state handed to Markup at the start of a pass. The colour and font messages change it,
    // and the next pass picks that up.
    State defaultState;
    // The last collected list. The record owns the text copies made by CollectSnippet and frees
    // them with FreeAnchors.
    TArray<CtlTextMlAnchor> anchors{32};
    // Pool records whose position here is the user data of an anchor button. Removing or
    // reordering entries while buttons exist would send clicks to the wrong anchor.
    TArray<AnchorParam *> anchorParams{64};
    // Materials in the order of the file names given to SetImages, owned by the record.
    // CloseImages allows for null entries.
    TArray<HGrMaterial> images{64};
};

// Anchor parameter records of every mark-up text.
SparePool s_anchorPool;

// What the snippet and image callbacks of one pass need.
struct Pass {
    FrameId frameId;
    uint32_t styles;
    CtlTextMlRec *rec;
};

uint32_t LayoutFlags(uint32_t styles) {
    return (styles & CTLTEXTML_STYLE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
}

// In collecting mode anchors are left out of the shown text; the parent gets them as a list
// instead. Callers then return count, which uses the run up while pen and bounds stay as they
// were.
bool SkipAnchor(const Pass *pass, const State *state) {
    return state->inAnchor && (pass->styles & CTLTEXTML_STYLE_COLLECT_ANCHORS);
}

// Lays the run out without drawing; lines, when given, receive the line
// records.
uint32_t MeasureRun(const Pass *pass, const State *state, const char16_t *text, uint32_t count,
                    const FrameRect *line, FramePoint *pen, FrameRect *bounds, TArray<FrameTextLine> *lines) {
    // An inverted rect, with x0 at 1 and x1 at 0, stands for no extent until the measuring call
    // fills it in.
    float b[4] = {1, 1, 0, 0};
    uint32_t used = 0;
    // Goes in as the pen position and comes back as the new one, so the next run continues where
    // this one ended.
    float offset[2] = {pen->x, pen->y};
    uint32_t flags = FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_USE_OFFSET;
    if (lines)
        flags |= FRAME_TEXT_WANT_LINES;
    const FrameTextParams params{flags, b, &used, lines, offset};
    FrameMeasureText(pass->frameId, text, count, line, LayoutFlags(pass->styles), state->textStyle,
                     state->fontFlags, &params);
    *pen = {offset[0], offset[1]};
    *bounds = {b[0], b[1], b[2], b[3]};
    return used;
}

// Pictures are child frames made by LayoutImage, so the measuring and painting passes have nothing
// to do for them.
void NoImage(void *, const State *, HGrMaterial, const FrameRect *, const float *, const float *, const float *) {}

uint32_t MeasureSnippet(void *context, const State *state, const char16_t *text, uint32_t count,
                        const FrameRect *line, FramePoint *pen, FrameRect *bounds) {
    const auto *pass = static_cast<const Pass *>(context);
    if (SkipAnchor(pass, state))
        return count;
    return MeasureRun(pass, state, text, count, line, pen, bounds, nullptr);
}

// Draws plain runs. An anchor run is only measured, so that the pen moves past it and the text
// behind it lands where layout expects it. Painting must therefore advance just as LayoutSnippet
// does, or buttons and text would drift apart.
uint32_t PaintSnippet(void *context, const State *state, const char16_t *text, uint32_t count,
                      const FrameRect *line, FramePoint *pen, FrameRect *bounds) {
    const auto *pass = static_cast<const Pass *>(context);
    ASSERTMSG(pen->y <= 0, "offset->y <= 0");
    if (SkipAnchor(pass, state))
        return count;
    if (state->inAnchor)  // its buttons draw it
        return MeasureRun(pass, state, text, count, line, pen, bounds, nullptr);
    float b[4] = {1, 1, 0, 0};
    uint32_t used = 0;
    float offset[2] = {pen->x, pen->y};
    FrameTextParams params{FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_USE_OFFSET, b, &used, nullptr,
                           offset};
    FrameContentAddText(pass->frameId, text, count, line, LayoutFlags(pass->styles), state->textStyle,
                        state->fontFlags, state->colour, &params, nullptr, CTL_LAYER_TEXT);
    *pen = {offset[0], offset[1]};
    *bounds = {b[0], b[1], b[2], b[3]};
    return used;
}

// Makes one picture child. The frame and the new child are tested again between steps, because
// creating or setting up a child can run code that destroys either.
void LayoutImage(void *context, const State *state, HGrMaterial material, const FrameRect *rect,
                 const float *artSize, const float *viewPos, const float *viewSize) {
    const auto *pass = static_cast<const Pass *>(context);
    if (!FrameIsValid(pass->frameId))
        return;
    const FrameId image =
        FrameCreate(pass->frameId, 0, state->inAnchor ? CODE_ANCHOR_IMAGE : 0, CtlImgProc, 0, nullptr);
    if (!FrameIsValid(image))
        return;
    // An anchor's picture takes the mouse and carries the anchor id itself, unlike a button, which
    // carries an index. ChildNotify depends on that difference.
    if (state->inAnchor) {
        FrameSetMouseFlags(image, FRAME_MOUSE_DEFAULT, 0);
        FrameSetUserData(image, state->anchorId);
    } else {
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
    }
    const FrameSize size{rect->x1 - rect->x0, rect->y1 - rect->y0};
    // The view is turned from art units into fractions of the art. With artSize 64, viewSize 32
    // gives 0.5 and viewPos 16 gives 0.25.
    CtlImgSetImage(image, material, size, {viewSize[0] / artSize[0], viewSize[1] / artSize[1]},
                   {viewPos[0] / artSize[0], viewPos[1] / artSize[1]});
    if (FrameIsValid(image))
        FrameSetRect(image, {rect->x0, rect->y0}, size);
}

// An anchor may wrap, so it is laid out with line records and gets a button for each line that has
// characters. Plain and skipped runs take the measuring path and make no children.
uint32_t LayoutSnippet(void *context, const State *state, const char16_t *text, uint32_t count,
                       const FrameRect *line, FramePoint *pen, FrameRect *bounds) {
    const auto *pass = static_cast<const Pass *>(context);
    if (!state->inAnchor || SkipAnchor(pass, state))
        return MeasureSnippet(context, state, text, count, line, pen, bounds);
    TArray<FrameTextLine> lines{16};
    const uint32_t used = MeasureRun(pass, state, text, count, line, pen, bounds, &lines);
    CtlTextMlRec *rec = pass->rec;
    // The frame is asked again on each turn, since making or filling the last button may have
    // ended it, and rec with it.
    for (uint32_t i = 0; i < lines.Count() && FrameIsValid(pass->frameId); ++i) {
        const FrameTextLine &l = lines[i];
        if (!l.drawn)
            continue;  // a first line left empty by the pen's indent
        auto *param = new (SparePoolAlloc(&s_anchorPool, sizeof(AnchorParam), "CtlTextMl::AnchorParam"))
            AnchorParam{state->anchorId, {}};
        // The anchor text is copied because the button has to answer for it long after this pass
        // and its state are over. TEXT_CHARS is the limit of the copy.
        StrCopy(param->text, state->anchorText, CtlTextMl::TEXT_CHARS);
        // Added before the button exists, because the button needs the index. If creation fails,
        // the entry stays without a button until FreeAnchorParams, and later indexes still hold.
        const uint32_t index = rec->anchorParams.Add(param);
        const uint32_t styles =
            (pass->styles & CTLTEXTML_STYLE_ANCHOR_ON_PRESS) ? CTLTEXTBTN_STYLE_NOTIFY_ON_PRESS : 0;
        const FrameId button = FrameCreate(pass->frameId, styles, CODE_ANCHOR_BUTTON, CtlTextBtnProc, 0, nullptr);
        if (!FrameIsValid(button))
            continue;
        FrameSetUserData(button, int32_t(index));
        // l.drawn is the limit, so the button takes this line's characters and not the rest of the
        // run that follows them.
        CtlTextBtnSetText(button, l.text, l.drawn);
        // Colours go by address and are copied by the button, so the parser's state may change
        // afterwards.
        CtlSendMsg75Arg(button, reinterpret_cast<uintptr_t>(&state->anchorColour));
        CtlSendMsg77Arg(button, reinterpret_cast<uintptr_t>(&state->anchorHoverColour));
        CtlTextBtnSetFontFlags(button, state->anchorFontFlags);
        if (FrameIsValid(button))
            FrameMoveTo(button, {l.x0, l.y0});
    }
    lines.Free();
    return used;
}

// Lays nothing out: pen and bounds stay untouched, and each anchor run adds one entry. The run
// comes with a count rather than a terminator, hence the extra place and the 0 written at
// copy[count].
uint32_t CollectSnippet(void *context, const State *state, const char16_t *text, uint32_t count,
                        const FrameRect *, FramePoint *, FrameRect *) {
    if (!state->inAnchor)
        return count;
    CtlTextMlRec *rec = static_cast<const Pass *>(context)->rec;
    auto *copy = static_cast<char16_t *>(MEMALLOC((count + 1) * sizeof(char16_t)));
    MemCopy(copy, text, count * sizeof(char16_t));
    copy[count] = 0;
    rec->anchors.Add({state->anchorId, copy});
    return count;
}

// The common entry to the parser. Without displayed text no callback runs and bounds keeps the
// caller's value, which the measuring code relies on.
void RunMarkup(const Pass *pass, const FrameRect &area, FrameRect *bounds, CtlTextMl::ImageProc imageProc,
               CtlTextMl::SnippetProc snippetProc) {
    CtlTextMlRec *rec = pass->rec;
    const char16_t *shown = CtlTextDisplayed(&rec->text);
    if (!shown)
        return;
    CtlTextMl::Markup(&rec->defaultState, FrameGetFontHeight(pass->frameId), &area, bounds, shown,
                      rec->images.Ptr(), rec->images.Count(), imageProc, snippetProc, const_cast<Pass *>(pass));
}

void FreeAnchors(CtlTextMlRec *rec) {
    for (uint32_t i = 0; i < rec->anchors.Count(); ++i)
        MemFree(rec->anchors[i].text);
    rec->anchors.Clear();
}

// Leaves the indexes in existing anchor buttons pointing at nothing, so Layout destroys the
// children first.
void FreeAnchorParams(CtlTextMlRec *rec) {
    for (uint32_t i = 0; i < rec->anchorParams.Count(); ++i)
        SparePoolFree(&s_anchorPool, rec->anchorParams[i]);
    rec->anchorParams.Clear();
}

void CloseImages(CtlTextMlRec *rec) {
    for (uint32_t i = 0; i < rec->images.Count(); ++i) {
        if (rec->images[i])
            GrMaterialClose(rec->images[i]);
    }
    rec->images.Clear();
}

// Builds the list anew and reports it even when it is empty, then as a null pointer with count 0.
// The list itself is on this stack and its texts are freed by the next collection, so the parent
// must copy what it wants to keep.
void CollectAnchors(FrameId frameId, uint32_t styles, CtlTextMlRec *rec) {
    FreeAnchors(rec);
    const Pass pass{frameId, styles, rec};
    // The empty area does no harm, because CollectSnippet ignores line, pen and bounds.
    RunMarkup(&pass, {0, 0, 0, 0}, nullptr, nullptr, CollectSnippet);
    const CtlTextMlAnchorList list{rec->anchors.Count() ? rec->anchors.Ptr() : nullptr, rec->anchors.Count()};
    FrameNotifyParent(frameId, CTLTEXTML_NOTIFY_ANCHORS, reinterpret_cast<intptr_t>(&list), 0);
}

// The frame may be gone when this returns; a caller that goes on must ask FrameIsValid before it
// touches the record.
void InvalidateAll(FrameId frameId) {
    FrameInvalidateLayout(frameId);
    if (!FrameIsValid(frameId))
        return;
    FrameInvalidateSize(frameId);
    if (FrameIsValid(frameId))
        FrameInvalidate(frameId);
}

// Order matters: the buttons go first, then the records they index, then the pass makes both
// again. Destroying the children may end the frame as well, in which case rec must not be touched.
void Layout(FrameId frameId, uint32_t styles, const FrameMsgSize *size, CtlTextMlRec *rec) {
    FrameDestroyChildren(frameId);
    if (!FrameIsValid(frameId))
        return;
    FreeAnchorParams(rec);
    const Pass pass{frameId, styles, rec};
    RunMarkup(&pass, {0, 0, size->width, size->height}, nullptr, LayoutImage, LayoutSnippet);
}

// Takes in a finished decode: append it, let the parent edit it if asked for, refresh the frame,
// announce the text, and last collect anchors. Collecting comes at the end so that it sees the
// edited text.
void Decoded(const FrameMsgHdr *hdr, const FrameMsgText *text, CtlTextMlRec *rec) {
    const FrameId id = hdr->frameId;
    CtlTextAppendDecoded(&rec->text, text->text);
    if (rec->routeThroughParent) {
        // rec->text.chars holds the coded text first and the displayed text from decodedStart on.
        // With a start of 12 and a count of 20, eight characters go into the copy.
        const uint32_t start = uint32_t(rec->text.decodedStart);
        TArray<char16_t> edit{128};
        edit.AddRange(rec->text.chars.Ptr() + start, rec->text.chars.Count() - start);
        // The parent works on a copy, passed as param2, so the record stays whole if the frame is
        // destroyed during the notification.
        FrameNotifyParent(id, CTLTEXTML_NOTIFY_EDIT_TEXT, 0, reinterpret_cast<intptr_t>(&edit));
        if (!FrameIsValid(id)) {
            edit.Free();
            return;
        }
        // The parent may have left the text without its terminator.
        uint32_t length = 0;
        // Stops at the first 0 or at the end of the array, so both a terminated and an
        // unterminated edit give the right length.
        while (length < edit.Count() && edit[length])
            ++length;
        // Cuts the old displayed text and keeps the coded part before it. With a start of 12 and
        // an edit of "Hi", chars ends up with 12 + 2 + 1 = 15 entries.
        rec->text.chars.SetCount(start);
        rec->text.chars.AddRange(edit.Ptr(), length);
        rec->text.chars.Add(u'\0');
        edit.Free();
    }
    InvalidateAll(id);
    if (!FrameIsValid(id))
        return;
    FrameNotifyParent(id, CTLTEXTML_NOTIFY_TEXT, text->param, 0);
    // The style is asked from the frame after the notification, in which the parent may have
    // changed it, and then added to the styles handed on.
    if (FrameIsValid(id) && FrameTestStyles(id, CTLTEXTML_STYLE_COLLECT_ANCHORS))
        CollectAnchors(id, hdr->styles | CTLTEXTML_STYLE_COLLECT_ANCHORS, rec);
}

void ChildNotify(FrameId frameId, const FrameMsgNotify *n, CtlTextMlRec *rec) {
    int32_t anchorId;
    // A picture reports on mouse-down, whereas a button reports by its own click rule, on press or
    // on release.
    if (n->childCode == CODE_ANCHOR_IMAGE && n->notifyCode == CTLIMG_NOTIFY_MOUSE_DOWN) {
        anchorId = FrameGetUserData(n->childId);
    } else if (n->childCode == CODE_ANCHOR_BUTTON && n->notifyCode == CTLTEXTBTN_NOTIFY_CLICK) {
        // The cast to unsigned lets one comparison reject negative values too: -1 becomes
        // 4294967295 and fails the bound.
        const uint32_t index = uint32_t(FrameGetUserData(n->childId));
        if (index >= rec->anchorParams.Count())
            return;
        anchorId = rec->anchorParams[index]->anchorId;
    } else {
        return;
    }
    // param2 passes through from the child; for a button that notifies on press it is the flag of
    // the mouse message.
    FrameNotifyParent(frameId, CTLTEXTML_NOTIFY_ANCHOR_CLICK, anchorId, n->param2);
}

// The anchor buttons in child order whose record has the id.
template <class Visit>
void ForAnchorButtons(FrameId frameId, const CtlTextMlRec *rec, int32_t anchorId, Visit visit) {
    // visit returns true to go on to the next match and false to end the walk.
    for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(frameId, FRAME_RELATION_NEXT_CHILD, c)) {
        if (FrameGetChildCode(c) != CODE_ANCHOR_BUTTON)
            continue;
        const uint32_t index = uint32_t(FrameGetUserData(c));
        if (index < rec->anchorParams.Count() && rec->anchorParams[index]->anchorId == anchorId && !visit(c, index))
            return;
    }
}

// Joins the lines of a wrapped anchor, each button writing over the terminator of the one before.
// With maxChars 8 and a first line "Guild", used is 5 and the second line gets 3 places, two
// characters and the terminator; then used is 7 and the walk stops.
void GetAnchorText(FrameId frameId, const CtlTextMlRec *rec, const CtlTextMlAnchorQuery *query, char16_t *buffer) {
    ASSERTMSG(query && buffer && query->maxChars, "buffer");
    buffer[0] = 0;
    uint32_t used = 0;
    ForAnchorButtons(frameId, rec, query->anchorId, [&](FrameId button, uint32_t) {
        if (used + 1 >= query->maxChars)
            return false;
        CtlTextBtnGetText(button, buffer + used, query->maxChars - used);
        used += StrLen(buffer + used);
        return true;
    });
}

// The first matching button is enough, as the record behind it holds its own copy of the anchor
// text. An anchor that is only a picture has no button and leaves the buffer empty.
void GetAnchorParam(FrameId frameId, const CtlTextMlRec *rec, const CtlTextMlAnchorQuery *query, char16_t *buffer) {
    ASSERTMSG(query && buffer && query->maxChars, "buffer");
    buffer[0] = 0;
    ForAnchorButtons(frameId, rec, query->anchorId, [&](FrameId, uint32_t index) {
        StrCopy(buffer, rec->anchorParams[index]->text, query->maxChars);
        return false;
    });
}

// Messages 75, 77 and 78: a colour by pointer, changed only when it differs.
void SetColour(FrameId frameId, uint32_t *field, const void *msg) {
    ASSERTMSG(msg, "argb");
    const uint32_t argb = *static_cast<const uint32_t *>(msg);
    // An equal colour returns before InvalidateAll, which saves a needless new layout.
    if (argb == *field)
        return;
    *field = argb;
    InvalidateAll(frameId);
}

// Like SetColour, but the value is carried by the message argument itself and not behind a
// pointer.
void SetValue(FrameId frameId, uint32_t *field, const void *msg) {
    const auto value = uint32_t(CtlMsgArg(msg));
    if (value == *field)
        return;
    *field = value;
    InvalidateAll(frameId);
}

void SetCoded(FrameId frameId, CtlTextMlRec *rec, const char16_t *coded) {
    ASSERTMSG(coded, "text");
    CtlTextSetCoded(&rec->text, frameId, coded, 0);
    // The old text's anchors and picture go until the new text arrives.
    if (FrameIsValid(frameId))
        InvalidateAll(frameId);
}

// Replaces the pictures first and the text last, so that a pass over the new text finds the
// materials it refers to already in place.
void SetImages(FrameId frameId, CtlTextMlRec *rec, const CtlTextMlImages *images) {
    ASSERTMSG(images, "images");
    // A null name list is accepted only together with a count of 0.
    ASSERTMSG(images->fileNames || !images->imageCount, "images");
    CloseImages(rec);
    for (uint32_t i = 0; i < images->imageCount; ++i) {
        const char *name = images->fileNames[i];
        ASSERTMSG(name, "fileName");
        TArray<char16_t> wide{64};
        // The byte length plus one is room enough, since UTF-8 never takes fewer bytes than UTF-16
        // takes units: a two-byte character becomes one unit, a four-byte one becomes two.
        wide.SetCount(StrLenA(name) + 1);
        StrUtf8ToUnicode(wide.Ptr(), name, wide.Count());
        HGrTexture texture = GrTextureCreateFromFile(wide.Ptr(), 48);
        wide.Free();
        const uint32_t texOp = 7, layerFlags = 0x12;
        rec->images.Add(GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, 0, 0));
        // Gives up this function's own handle once the material is made; from here on the texture
        // lives through the material.
        GrTextureClose(texture);
    }
    SetCoded(frameId, rec, images->coded);
}

// Empties the three arrays before freeing their storage, since their entries own memory and
// handles. The record goes last because everything else is reached through it.
void Destroy(const FrameMsgHdr *hdr) {
    auto *rec = reinterpret_cast<CtlTextMlRec *>(*hdr->param);
    if (!rec)
        return;
    FreeAnchorParams(rec);
    FreeAnchors(rec);
    CloseImages(rec);
    rec->anchors.Free();
    rec->anchorParams.Free();
    rec->images.Free();
    CtlTextFree(&rec->text);
    CtlInstanceFree(hdr, rec);
}

}  // namespace

int32_t CtlTextMlProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_SHUTDOWN:
        // The pool is shared by every mark-up text, so it is emptied at class shutdown and not
        // when a single frame is destroyed.
        SparePoolFreeAll(&s_anchorPool);
        CtlTextMl::MarkupRelease();
        return 0;
    case FRAME_MSG_CREATE: {
        auto *rec = CtlInstanceCreate<CtlTextMlRec>(hdr);
        // -1 marks that there is no decoded text yet; CTLTEXTML_MSG_REDECODE tests for a value
        // above 0.
        rec->text.decodedStart = -1;
        rec->frame = id;
        State &d = rec->defaultState;
        d.anchorColour = CTLTEXTML_ANCHOR_COLOR;
        d.anchorFontFlags = CTLTEXTML_ANCHOR_FONT_FLAGS;
        d.anchorHoverColour = CTLTEXTML_ANCHOR_HOVER_COLOR;
        d.textStyle = FRAME_TEXT_STYLE_DEFAULT;
        CtlTextCreate(&rec->text, id, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        return 0;
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return 0;  // class-wide messages carry no instance
    auto *rec = reinterpret_cast<CtlTextMlRec *>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & TEXT_LAYER_MASK) {
            const Pass pass{id, hdr->styles, rec};
            RunMarkup(&pass, paint->client, nullptr, NoImage, PaintSnippet);
        }
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        ChildNotify(id, static_cast<const FrameMsgNotify *>(msg), rec);
        break;
    case FRAME_MSG_SIZE:
        // Line breaks depend on the width, so a new size rebuilds the pictures and buttons from
        // the start.
        Layout(id, hdr->styles, static_cast<const FrameMsgSize *>(msg), rec);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Starts inverted, so a pass that lays nothing out can be told from one that does. In that
        // case m->size is left alone; bounds of 10, 0, 110, 30 give a size of 100 by 30.
        FrameRect bounds{1, 1, 0, 0};
        const Pass pass{id, hdr->styles, rec};
        RunMarkup(&pass, {0, 0, m->maxWidth, m->maxHeight}, &bounds, NoImage, MeasureSnippet);
        if (bounds.x0 <= bounds.x1 && bounds.y0 <= bounds.y1) {
            m->size[0] = bounds.x1 - bounds.x0;
            m->size[1] = bounds.y1 - bounds.y0;
        }
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        InvalidateAll(id);
        break;
    case FRAME_MSG_TEXT:
        Decoded(hdr, static_cast<const FrameMsgText *>(msg), rec);
        break;
    case FRAME_MSG_LANGUAGE: {
        const auto *lang = static_cast<const FrameMsgLanguage *>(msg);
        CtlTextRedecode(&rec->text, id, lang ? lang->flag : 0);
        break;
    }
    case CTLTEXTML_MSG_REDECODE:
        // Worth doing only when the parent edits the text, as it then gets a fresh copy to edit. A
        // start above 0 means there is coded text before the decoded part to decode again.
        if (rec->routeThroughParent && rec->text.decodedStart > 0)
            CtlTextRedecode(&rec->text, id, 0);
        break;
    case CTLTEXTML_MSG_GET_ANCHOR_TEXT:
        // The id and the limit come in through msg, while the text is written to out.
        GetAnchorText(id, rec, static_cast<const CtlTextMlAnchorQuery *>(msg), static_cast<char16_t *>(out));
        break;
    case CTLTEXTML_MSG_GET_ANCHOR_PARAM:
        GetAnchorParam(id, rec, static_cast<const CtlTextMlAnchorQuery *>(msg), static_cast<char16_t *>(out));
        break;
    case CTLTEXTML_MSG_GET_DECODED:
        CtlTextCopy(&rec->text, false, static_cast<TArray<char16_t> *>(out));
        break;
    case CTLTEXTML_MSG_GET_CODED:
        CtlTextCopy(&rec->text, true, static_cast<TArray<char16_t> *>(out));
        break;
    case CTLTEXTML_MSG_SET_ANCHOR_COLOR:
        SetColour(id, &rec->defaultState.anchorColour, msg);
        break;
    case CTLTEXTML_MSG_SET_ANCHOR_FONT_FLAGS:
        SetValue(id, &rec->defaultState.anchorFontFlags, msg);
        break;
    case CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR:
        SetColour(id, &rec->defaultState.anchorHoverColour, msg);
        break;
    case CTLTEXTML_MSG_SET_COLOR:
        SetColour(id, &rec->defaultState.colour, msg);
        break;
    case CTLTEXTML_MSG_SET_ROUTE_THROUGH_PARENT:
        // Takes effect with the next decoded text. The one on show stays as it is until something
        // decodes it again, such as CTLTEXTML_MSG_REDECODE.
        rec->routeThroughParent = uint32_t(CtlMsgArg(msg));
        break;
    case CTLTEXTML_MSG_SET_FONT_FLAGS:
        SetValue(id, &rec->defaultState.fontFlags, msg);
        break;
    case CTLTEXTML_MSG_SET_CODED_TEXT:
        // Coded text sent without pictures drops those of the text before it. SetImages does the
        // same itself before loading its own.
        CloseImages(rec);
        SetCoded(id, rec, static_cast<const char16_t *>(msg));
        break;
    case CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES:
        SetImages(id, rec, static_cast<const CtlTextMlImages *>(msg));
        break;
    default:
        break;
    }
    return 0;  // the mark-up text passes nothing on
}

void CtlTextMlGetAnchorText(FrameId frameId, int32_t anchorId, char16_t *buffer, uint32_t maxChars) {
    // The query record lives on this stack and is read before FrameSendMsg returns. maxChars
    // counts the terminator and must not be 0.
    const CtlTextMlAnchorQuery query{anchorId, maxChars};
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_ANCHOR_TEXT, &query, buffer);
}

void CtlTextMlGetAnchorParam(FrameId frameId, int32_t anchorId, char16_t *buffer, uint32_t maxChars) {
    const CtlTextMlAnchorQuery query{anchorId, maxChars};
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_ANCHOR_PARAM, &query, buffer);
}

void CtlTextMlGetDecodedText(FrameId frameId, TArray<char16_t> *out) {
    ASSERTMSG(out, "out");
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_DECODED, nullptr, out);
}

void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t> *out) {
    ASSERTMSG(out, "out");
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_CODED, nullptr, out);
}

void CtlTextMlSetCodedText(FrameId frameId, const char16_t *coded) {
    ASSERTMSG(coded, "text");
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_CODED_TEXT, coded, nullptr);
}
