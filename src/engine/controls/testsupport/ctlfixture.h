// Headless controls: the frame fixture with a font and a text style, a
// recording parent that keeps the notifications it hears, and helpers that
// drive a control with synthetic input and read what it drew.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/testsupport/texttestctx.h"

// A control's text read through a getter that fills an array with it.
std::u16string CtlTestReadText(FrameId frameId, void (*get)(FrameId, TArray<char16_t> *));
// Each unit cut to a byte (the texts tests use are ASCII); null reads as "".
std::string CtlTestNarrow(const char16_t *text);

struct CtlTestNotice {
    FrameId childId;
    int32_t code;
    intptr_t param1;
    intptr_t param2;
};

class CtlTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A child of the recording parent at the given rectangle.
    FrameId Make(FrameProc proc, uint32_t styles, FrameRect rect, uintptr_t createParam = 0, int32_t code = 0,
                 FrameId parent = 0);
    // A system message as the frame system delivers it.
    static int32_t Send(FrameId frameId, uint32_t msgId, const void *msg, void *out = nullptr);
    // Layout and content rebuild, as one render does.
    void Update();
    // Notification codes the parent heard, in order; Take clears them.
    std::vector<int32_t> Codes() const;
    std::vector<int32_t> TakeCodes();
    // Code and first parameter of each notification, in order; clears them.
    using Notices = std::vector<std::pair<int32_t, intptr_t>>;
    Notices TakeNotices();
    void Mouse(FrameId frameId, uint32_t msgId, uint32_t button, FramePoint at, FrameId over, uint32_t held = 0,
               uint32_t flag = 0);
    void Key(FrameId frameId, uint32_t msgId, uint32_t code, uint32_t modifiers = 0);
    // The mouse-over state as the mouse module sets it.
    static void SetMouseOver(FrameId frameId, bool over);
    // Content models of a layer and their bounds.
    static std::vector<FrameRect> Quads(FrameId frameId, uint32_t layer);
    // Texture coordinates {u0, v0, u1, v1} a quad model spans.
    static FrameRect TexBounds(HGrModel model);
    // The frame's key registrations as "frame:key:flags", in order.
    static std::vector<std::string> Keys(FrameId frameId);
    // Text models that appeared on the text layers of the parent's frames
    // since the last call, each as TextDraw gives it.
    std::vector<std::string> TakeTextDraws();
    // "frame,rrggbb": a text model of the frame and its glyphs' colour as
    // the glyph sheets hold it.
    static std::string TextDraw(FrameId frameId, uint32_t argb);
    // Sends FRAME_MSG_TEXT as a finished decode does.
    static void Decoded(FrameId frameId, int32_t param, const char16_t *text);

    FrameId parent = 0;
    std::vector<CtlTestNotice> notices;
    std::unique_ptr<CTextTestContext> text;
};
