// The game masters' text style sheet: a scrolling list showing each of the
// text styles with a sample line and its definition, then the named colours
// of the mark-up text. Not localised.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "engine/text/textapi.h"

struct ConstTextStyle;

inline constexpr uint32_t DLG_DEV_TEXT_SAMPLE = 41;
inline constexpr uint32_t DLG_DEV_TEXT_DESCRIPTION_COLOUR = 0xFFC7F0FE;
inline constexpr int32_t DLG_DEV_TEXT_COLOUR_STYLE = 9;
inline constexpr uint32_t DLG_DEV_TEXT_COLOURS = 15;

int32_t DlgDevTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Style i's definition as a literal coded text (valid until the thread's
// text buffers are flushed).
const CodedString *DlgDevTextDescribeStyle(uint32_t index);
// The same text for a given record and font height, appended to `out`
// (whose count includes one terminator).
void DlgDevTextFormatStyle(uint32_t index, const ConstTextStyle &style, float height, TArray<char16_t> *out);
