#include "ui/game/book/bookreader.h"

#include "engine/frame/frapi.h"

int32_t BkMainProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
void BkContextCreate() {}
void BkContextDestroy() {}
BkContext *BkContextGet() { return nullptr; }
uint32_t BkGetPageDefCount() { return 0; }
void BkPageGetState(uint32_t page, BkPageState *state) { *state = {page, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr}; }
uint32_t BkPageFindItem(uint32_t) { return 0; }
int32_t BkItemGetPage(uint32_t) { return -1; }
const char16_t *BkPageGetTitle(const BkPageState &) { return nullptr; }
std::u16string BkGetBookName() { return {}; }
bool BkMainOpenBook(FrameId, uint32_t, bool, uint32_t) { return false; }
