// Tooltips of the game UI: a fixed one whose coded text is its create
// parameter, and a live one whose text comes from a content object that may
// follow UI broadcasts and rebuild its text when what it shows changes.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "engine/text/textapi.h"

// Tooltip frame styles: the text's width limit (200 wins over 600; else 400).
inline constexpr uint32_t UI_TIP_STYLE_NARROW = 0x1000;
inline constexpr uint32_t UI_TIP_STYLE_WIDE = 0x2000;

// The content of a live tooltip; made by the user's factory and deleted
// with the tooltip frame.
class CUiTipContent {
public:
    virtual ~CUiTipContent() = default;
    // The text to show; the tooltip hands it to its text control at once.
    virtual const CodedString *GetText() = 0;
    // Every frame message the tooltip does not handle itself (the
    // broadcasts of GetMessages among them); non-zero: the text changed.
    virtual int32_t OnMessage(const FrameMsgHdr *hdr, const void *msg, void *out) = 0;
    // The ids of the UI broadcasts to receive; asked once, after creation.
    virtual void GetMessages(TArray<uint32_t> *msgIds) = 0;
};

// Create parameter of the live tooltip. The factory receives the whole
// record, so a record may carry the factory's arguments after this field.
struct UiTipFactory;
using UiTipFactoryFunc = CUiTipContent *(*)(const UiTipFactory *record);
struct UiTipFactory {
    UiTipFactoryFunc factory;
};

// Tooltip frames shown for something with an id (an item's tooltip under
// the item's id), so that they can be closed when that thing changes or
// goes. A frame is registered once; a destroyed one must be unregistered.
void UiTipRegister(uint32_t id, FrameId tip);
void UiTipUnregister(FrameId tip);
// Destroys every tooltip frame registered under the id.
void UiTipClose(uint32_t id);

// Create parameter: the coded text.
int32_t UiTipProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create parameter: a UiTipFactory record.
int32_t UiTipFactoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
