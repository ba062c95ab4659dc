/*
 * Gives wizard tests their forms and short readers of the result. SetUp writes the forms to a file
 * and loads them, so a wizard made by Open afterwards finds them. TearDown runs the other way:
 * frames go first, then the forms, then the file.
 */
#include "ui/account/testsupport/actwizardtest.h"

#include <cstdio>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"

void ActWizardTest::SetUp() {
    ActDlgTest::SetUp();
    std::vector<DataForm> forms;
    DataShellAcct2Forms(&forms);
    m_formPath = FrameTestFormPath("actwizard");
    ASSERT_TRUE(DataFormWrite(m_formPath, forms));
    FrameLoadFormFile(m_formPath.c_str());
}

void ActWizardTest::TearDown() {
    TextFlushBuffers();
    ActDlgTest::TearDown();
    // Only once no frame is bound to them.
    FrameFormReset();
    std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
}

FrameId ActWizardTest::Open(FrameProc proc, uint32_t styles, int32_t code) {
    return Make(proc, styles, {0, 0, 1024, 768}, 0, code);
}

char ActWizardTest::Look(FrameId window, int32_t code) {
    const FrameId child = FrameGetChild(window, code);
    if (!child)
        return '-';
    // Hidden is tested before enabled, so a hidden child reads 'h' whether or not it is enabled.
    if (!FrameIsShown(child))
        return 'h';
    return FrameIsEnabled(child) ? 'S' : 's';
}

std::string ActWizardTest::Looks(FrameId window, int32_t count) {
    std::string out;
    for (int32_t code = 0; code < count; ++code)
        out += Look(window, code);
    return out;
}

std::u16string ActWizardTest::CodedText(FrameId text) {
    TArray<char16_t> coded;
    FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
    // The copy ends at the first zero character. An empty array gives an empty string without its
    // pointer being read.
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

void ActWizardTest::Press(FrameId window, int32_t code) {
    FrameNotifyParent(FrameGetChild(window, code), 6, 0, 0);
}
