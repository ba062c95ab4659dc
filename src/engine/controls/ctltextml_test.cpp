#include "engine/controls/ctltextml.h"

#include <string>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextmlparse.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

class CtlTextMlTest : public CtlTest {
protected:
    // A mark-up text whose decoded text is markup at once.
    FrameId Markup(const char16_t *markup, uint32_t styles = 0, FrameRect rect = {0, 0, 300, 200}) {
        const std::u16string coded = TextEncodeId(5);
        const FrameId f = Make(CtlTextMlProc, styles, rect, reinterpret_cast<uintptr_t>(coded.c_str()), 3);
        Decoded(f, 0, markup);
        FrameCancelTextDecodes(f);
        return f;
    }
    static std::u16string DecodedText(FrameId f) {
        TArray<char16_t> out;
        CtlTextMlGetDecodedText(f, &out);
        std::u16string s(out.Ptr());
        out.Free();
        return s;
    }
    static std::u16string CodedText(FrameId f) {
        TArray<char16_t> out;
        CtlTextMlGetCodedText(f, &out);
        std::u16string s(out.Ptr());
        out.Free();
        return s;
    }
};

TEST_F(CtlTextMlTest, CodedTextShowsNothingUntilDecodedThenNotifiesAndReadsBack) {
    const std::u16string coded = TextEncodeId(7);
    const FrameId f = Make(CtlTextMlProc, 0, {0, 0, 300, 100}, reinterpret_cast<uintptr_t>(coded.c_str()));
    EXPECT_FALSE(FrameHasClass(f, CtlDefProc));  // never a Tab stop
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
    EXPECT_EQ(DecodedText(f), u"");
    EXPECT_EQ(CodedText(f), coded);
    const FrameSize none = FrameGetPreferredSize(f, 300, 100);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);

    Decoded(f, 4, u"Hello <b>world</b>");
    ASSERT_EQ(Codes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_TEXT}));
    EXPECT_EQ(notices[0].param1, 4);
    EXPECT_EQ(DecodedText(f), u"Hello <b>world</b>");
    EXPECT_EQ(CodedText(f), coded);
    Update();
    EXPECT_EQ(TakeTextDraws().size(), 2u);
    EXPECT_GT(FrameGetPreferredSize(f, 300, 100).w, 0);
    FrameCancelTextDecodes(f);
}

}  // namespace
