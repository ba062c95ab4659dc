/*
 * Creates, resets and destroys the item client's context, which lives in a property slot and is
 * fetched through ContextGet.
 */
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlprop.h"
#include "item/cli/itcliassign.h"
#include "item/cli/itcliint.h"
#include "item/cli/itclimsg.h"

using namespace ItemClient;

namespace {

void *ItemCliContextCreate() {
    ItemCliAgentsInstall();
    return new Context;
}

void ItemCliContextDestroy(void *value) {
    auto *c = static_cast<Context *>(value);
    if (!c)
        return;
    // Bags go before items, as in ItemCliReset. Destroying items still uses the context's tables,
    // so the delete comes last.
    BagsReset(c);
    ItemDestroyAll(c);
    FileTableClear(c);
    MarketFree(c);
    ItemCliAgentsFree();
    NameBuilderFree(c);
    delete c;
}

// The comma expression registers both procedures during static initialisation.
const bool s_registered = (PropRegisterCreateProc(PROP_SLOT_ITEM, ItemCliContextCreate),
                           PropRegisterDestroyProc(PROP_SLOT_ITEM, ItemCliContextDestroy), true);

}  // namespace

Context *ItemClient::ContextGet() {
    (void)s_registered;
    auto *c = static_cast<Context *>(PropGetValue(PROP_SLOT_ITEM));
    ASSERTMSG(c, "ItemCliContext");
    return c;
}

void ItemCliReset() {
    Context *c = ContextGet();
    BagsReset(c);
    ItemDestroyAll(c);
    FileTableClear(c);
    ItemCliMarketClear();
}

void ItemCliEnableFileNotify() { ContextGet()->fileTable.notify = true; }
