// Fuzz target over the item client's handlers with a host that opens the
// book reader as the game view does: any sequence of item messages the game
// server may send (books opened and closed, page masks, page texts, items
// placed and removed) reaches the reader and its book layouts. Nothing may
// end the process.
#include <cstdlib>
#include <string>

#include "base/os/osdialog.h"
#include "base/os/ostext.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "item/cli/testsupport/itclitestfiles.h"
#include "pref/prapi.h"
#include "ui/game/book/bookreader.h"

namespace {

constexpr uint32_t BOOK = 50, PAGE = 51, INV = 3;

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_itemRecvDefs, ITEM_MSG_RECV_COUNT, msgs);
}

uint32_t Mod(uint32_t id, uint32_t value) { return (id << 20) | value; }

// The game view's part: an open notification makes or finds child 10.
int32_t HostProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, UI_MSG_ITEM_BOOK_OPEN);
    if (hdr->msgId == UI_MSG_ITEM_BOOK_OPEN && msg) {
        FrameId reader = FrameGetChild(hdr->frameId, BK_MAIN_CHILD_CODE);
        if (!reader) {
            reader = FrameCreate(hdr->frameId, 0x20, BK_MAIN_CHILD_CODE, BkMainProc, 0, u"Book");
            FrameSetRect(reader, {0, 0}, {500, 400});
        }
        if (reader)
            FrameSendMsg(reader, BK_MAIN_MSG_OPEN, msg, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Each kind opened, its mask and texts changed, a page taken, closed.
    for (const uint32_t book : {0u, 1u, 4u, 12u}) {
        Seed(seeds, {{327, {INV, 0}},
                     {322, {INV, 1, 0, 60, 20, 0}},
                     {354, {BOOK, 1000, 43, 0, 0, 0, 0, 0, 1}},
                     {356, {BOOK, 0, 1, u"", 2, Mod(647, book), Mod(648, 1)}},
                     {321, {INV, BOOK, 60, 0}},
                     {354, {PAGE, 1000, 0, 0, 0, 0, 0, 0, 1}},
                     {356, {PAGE, 910, 1, u"", 0}},
                     {321, {INV, PAGE, 60, 1}},
                     {314, {BOOK, 0}},
                     {315, {book, 0, u"", u"", u"", u""}},
                     {356, {BOOK, 0, 1, u"", 2, Mod(647, book), Mod(648, 0x3FFFF)}},
                     {356, {BOOK, 0, 1, u"", 2, Mod(647, book), Mod(648, 3)}},
                     {336, {INV, PAGE}},
                     {314, {BOOK, 0}},
                     {314, {BOOK, 0}},
                     {313, {0}},
                     {336, {INV, BOOK}}});
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string s_dir = [] {
        char pattern[] = "/tmp/ksbookfuzzXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        char16_t path[600];
        OsPathFromNative(path, pattern, 600);
        OsSetUserDataFolder(path);
        PrefInitialize();
        return std::string(pattern);
    }();
    {
        CharTestFuzzContext context(0x01DD000000000000ull);
        ItemCliTestSetFiles();
        ItemCliMsgClearHandlers();
        ItemCliMsgRegister();
        const bool ownsRoot = !FrameRootGet();
        if (ownsRoot)
            FrameCreateRoot();
        const FrameId host = FrameCreate(0, 0, 1, HostProc, 0, nullptr);
        FrameSetRect(host, {0, 0}, {800, 600});
        CharTestFuzzRun(data, size, g_itemRecvDefs, ITEM_MSG_RECV_COUNT, {{g_itemSendDefs, ITEM_MSG_SEND_COUNT}},
                        CharTestFuzzAdvance);
        FrameLayoutUpdate();
        if (FrameIsValid(host))
            FrameDestroy(host);
        if (ownsRoot) {
            FrameDestroyRoot();
            FrameIdFlush();
        }
    }
    ItemCliMsgClearHandlers();
    DownloadTestSetFileClient(nullptr);
    return 0;
}
