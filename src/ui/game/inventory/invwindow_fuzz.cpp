// Fuzz target over the item client's handlers with the inventory windows
// open: any sequence of item messages the game server may send, with any
// field values, goes through the message layer into the handlers, and the
// bag, item and inventory notices they raise reach the open windows (the
// inventory window with a bag open, and a bare bag view). Nothing may end
// the process. More windows join by a row of WINDOWS.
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
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invwindow.h"

namespace {

struct FuzzWindow {
    FrameProc proc;
    uint32_t styles;
    uintptr_t createParam;
    FrameSize size;
};
const FuzzWindow WINDOWS[] = {
    {InventoryProc, 0, 0, {400, 700}},
    {InvBagProc, INV_BAG_STYLE_CONTINUOUS | INV_BAG_STYLE_NO_FRAME, 1, {211, 300}},
};

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_itemRecvDefs, ITEM_MSG_RECV_COUNT, msgs);
}

}  // namespace

// Every input sets up the whole window and the client around it: the test
// command's run tries fewer mutations than the default.
unsigned long FuzzSmokeRuns() {
    return 500;
}

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // An inventory with two carried bags, items coming and going, bags
    // swapped, resized and removed.
    Seed(seeds, {{327, {3, 0}},
                 {354, {50, 0x80000000u | 7, 3, 0, 0, 0, 0, 0, 1}},
                 {354, {51, 0x80000000u | 8, 29, 0, 0, 0, 0, 0x1000000, 1}},
                 {322, {3, 1, 0, 60, 5, 0}},
                 {322, {3, 1, 1, 61, 12, 50}},
                 {321, {3, 51, 60, 0}},
                 {321, {3, 51, 61, 11}},
                 {335, {3, 0, 1}},
                 {332, {3, 61, 3}},
                 {336, {3, 51}},
                 {326, {3, 60}},
                 {337, {3, 61}},
                 {325, {3}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The window remembers its bag in the preferences, kept in a folder of
    // this process.
    static const std::string s_dir = [] {
        char pattern[] = "/tmp/ksinvfuzzXXXXXX";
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
        std::vector<FrameId> open;
        for (const FuzzWindow &w : WINDOWS) {
            const FrameId f = FrameCreate(0, w.styles, int32_t(open.size() + 1), w.proc, w.createParam, nullptr);
            FrameSetRect(f, {0, 0}, w.size);
            open.push_back(f);
        }
        // The first carried bag is asked open; it opens once the server names it.
        FrameSendMsg(open[0], INVENTORY_MSG_OPEN_BAG, FrameMsgFromValue(0), nullptr);
        CharTestFuzzRun(data, size, g_itemRecvDefs, ITEM_MSG_RECV_COUNT, {{g_itemSendDefs, ITEM_MSG_SEND_COUNT}},
                        CharTestFuzzAdvance);
        FrameSendMsg(open[0], INVENTORY_MSG_OPEN_BAG, FrameMsgFromValue(0), nullptr);
        FrameLayoutUpdate();
        for (FrameId f : open)
            if (FrameIsValid(f))
                FrameDestroy(f);
        if (ownsRoot) {
            FrameDestroyRoot();
            FrameIdFlush();
        }
    }
    ItemCliMsgClearHandlers();
    DownloadTestSetFileClient(nullptr);
    return 0;
}
