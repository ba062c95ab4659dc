#include "ksauthdemo/authdemocraft.h"

#include "base/rtl/rtllog.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/text/textapi.h"
#include "item/cli/itclimsg.h"

namespace {

// Character messages of the merchant's dialog: its opening, a service
// description with a value (the customizer's price), a transaction's
// success.
constexpr uint32_t MSG_DIALOG_OPEN = 197;
constexpr uint32_t MSG_SERVICE_VALUE = 196;
constexpr uint32_t MSG_TRANSACTION_DONE = 205;
// Item messages: an item with its details, a bag, an item into a bag slot,
// an item replaced (here by none: destroyed), gold spent, an item's extra
// line, a book page's texts, an item's quantity.
constexpr uint32_t MSG_ITEM = 357;
constexpr uint32_t MSG_ITEM_QUANTITY = 316;
constexpr uint32_t MSG_BAG = 322;
constexpr uint32_t MSG_ITEM_PLACE = 321;
constexpr uint32_t MSG_ITEM_REPLACE = 353;
constexpr uint32_t MSG_GOLD_SPEND = 338;
constexpr uint32_t MSG_EXTRA_TEXT = 317;
constexpr uint32_t MSG_BOOK_PAGE = 315;
constexpr uint32_t BAG_KIND_PACK = 1;
// The item types of the kit, the salvaged shield, the materials and the
// book; the item modifiers of a tool's kind and a book's number and pages.
constexpr uint32_t ITEM_TYPE_TOOL = 29;
constexpr uint32_t ITEM_TYPE_SHIELD = 24;
constexpr uint32_t ITEM_TYPE_MATERIAL = 11;
constexpr uint32_t ITEM_TYPE_BOOK = 43;
constexpr uint32_t MODIFIER_TOOL_KIND = 606;
constexpr uint32_t MODIFIER_BOOK = 647;
constexpr uint32_t MODIFIER_BOOK_PAGES = 648;
// The item data flag of a salvaged item that gives a choice of materials,
// and of a stackable one.
constexpr uint32_t ITEM_FLAG_SALVAGE_CHOICE = 0x20000;
constexpr uint32_t ITEM_FLAG_STACKABLE = 0x80000;
// The item data flag of an item the player uses (its double click).
constexpr uint32_t ITEM_FLAG_USABLE = 0x1000000;
// The salvaged shield's formula (as the record carries it: formula + 1).
constexpr uint32_t SALVAGE_FORMULA = 6;
// The goods' file: the item client only wants an id.
constexpr uint32_t ITEM_FILE = 0x7E000;

struct Goods {
    uint32_t item, type, value, flags;
    const char16_t *name;
};
const Goods s_kit = {AUTH_DEMO_SALVAGE_KIT, ITEM_TYPE_TOOL, 10, ITEM_FLAG_USABLE, u"Salvage Kit"};
const Goods s_salvaged = {AUTH_DEMO_SALVAGED, ITEM_TYPE_SHIELD, 20, ITEM_FLAG_SALVAGE_CHOICE, u"Cracked Shield"};
const Goods s_book = {AUTH_DEMO_BOOK, ITEM_TYPE_BOOK, 5, ITEM_FLAG_USABLE, u"Wayfarer's Almanac"};
const Goods s_offered[AUTH_DEMO_SALVAGE_OFFERS] = {
    {AUTH_DEMO_SALVAGE_OFFERED[0], ITEM_TYPE_MATERIAL, 2, ITEM_FLAG_STACKABLE, u"Iron Ingot"},
    {AUTH_DEMO_SALVAGE_OFFERED[1], ITEM_TYPE_MATERIAL, 2, ITEM_FLAG_STACKABLE, u"Wood Plank"},
};

// An item's record with a coded name and its modifiers (words).
AuthDemoRecord ItemRecord(uint32_t item, const Goods &g, uint32_t quantity, std::vector<uint32_t> modifiers = {},
                          uint32_t formula = 0) {
    const std::u16string coded = AuthDemoCoded(g.name);
    switch (modifiers.size()) {
    case 1:
        return CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM,
                                  {item, ITEM_FILE, g.type, 0u, 0u, formula, 0u, g.flags, g.value, 0u, quantity,
                                   coded.c_str(), 1u, modifiers[0]});
    case 2:
        return CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM,
                                  {item, ITEM_FILE, g.type, 0u, 0u, formula, 0u, g.flags, g.value, 0u, quantity,
                                   coded.c_str(), 2u, modifiers[0], modifiers[1]});
    default:
        return CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM, {item, ITEM_FILE, g.type, 0u, 0u, formula, 0u, g.flags,
                                                             g.value, 0u, quantity, coded.c_str(), 0u});
    }
}

uint32_t PouchSlotOf(const AuthDemoCraft &craft, uint32_t item) {
    uint32_t slot = 0;
    while (slot < AUTH_DEMO_POUCH_SLOTS && (!item || craft.pouch[slot] != item))
        ++slot;
    return slot;
}

// The weapon for the customizer's price, once: its extra line and the gold.
std::vector<AuthDemoRecord> Customize(AuthDemoCraft *craft, AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    AuthDemoTransaction t;
    if (!AuthDemoReadTransaction(m, &t))
        return {};
    const uint32_t gold = t.goldGiven, item = t.given[0];
    bool owned = shop->worn[AUTH_DEMO_WEAPON_SLOT] == AUTH_DEMO_WEAPON;
    for (const uint32_t held : shop->pack)
        owned = owned || held == AUTH_DEMO_WEAPON;
    if (t.givenCount != 1 || item != AUTH_DEMO_WEAPON || !owned || craft->customized || t.askedCount ||
        t.goldAsked || gold != AUTH_DEMO_CUSTOMIZE_PRICE || gold > shop->gold) {
        LogMsgA(2, "Demo game: customization of item %u for %u gold refused", item, gold);
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_CUSTOMIZE)};
    }
    craft->customized = true;
    shop->gold -= gold;
    // The extra line is plain text: the client shows it as it is.
    return {CharTestEncodeRecv(g_itemRecvDefs, MSG_EXTRA_TEXT, {item, AUTH_DEMO_CUSTOMIZED_TEXT}),
            CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, gold}),
            CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_CUSTOMIZE})};
}

// The kit on the item: the materials it may give, known to the item client.
std::vector<AuthDemoRecord> SalvageOffer(AuthDemoCraft *craft, const MsgTestPeer::Message &m) {
    uint32_t w[3] = {};
    if (!AuthDemoWords(m, 3, w))
        return {};
    const uint32_t inventory = w[0] & 0xFFFF, kit = w[1], item = w[2];
    if (inventory != AUTH_DEMO_INVENTORY || kit != AUTH_DEMO_SALVAGE_KIT || item != AUTH_DEMO_SALVAGED ||
        PouchSlotOf(*craft, kit) == AUTH_DEMO_POUCH_SLOTS || PouchSlotOf(*craft, item) == AUTH_DEMO_POUCH_SLOTS ||
        craft->salvaging) {
        LogMsgA(2, "Demo game: kit %u on item %u of inventory %u refused", kit, item, inventory);
        craft->salvaging = 0;
        return {CharTestEncodeRecv(g_itemRecvDefs, AUTH_DEMO_MSG_SALVAGE_CLOSE, {})};
    }
    craft->salvaging = item;
    std::vector<AuthDemoRecord> out;
    // The offer's items name the materials: without the stackable flag, for
    // the window names no item that has it.
    for (const Goods &g : s_offered)
        out.push_back(ItemRecord(g.item, Goods{g.item, g.type, g.value, 0, g.name}, AUTH_DEMO_SALVAGE_YIELD));
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, AUTH_DEMO_MSG_SALVAGE_OFFER,
                                     {0u, item,
                                      std::vector<uint32_t>(std::begin(AUTH_DEMO_SALVAGE_OFFERED),
                                                            std::end(AUTH_DEMO_SALVAGE_OFFERED)),
                                      0u}));
    return out;
}

// The salvage of the item into the chosen material: the item gone, a
// stack of the material in the item's slot, the kit's uses down by one
// (gone with its last).
std::vector<AuthDemoRecord> Salvage(AuthDemoCraft *craft, AuthDemoShop *shop, uint32_t choice) {
    const uint32_t slot = PouchSlotOf(*craft, craft->salvaging), kitSlot = PouchSlotOf(*craft, AUTH_DEMO_SALVAGE_KIT);
    if (!craft->salvaging || choice >= AUTH_DEMO_SALVAGE_OFFERS || slot == AUTH_DEMO_POUCH_SLOTS ||
        kitSlot == AUTH_DEMO_POUCH_SLOTS) {
        LogMsgA(2, "Demo game: salvage of item %u into choice %u refused", craft->salvaging, choice);
        craft->salvaging = 0;
        return {CharTestEncodeRecv(g_itemRecvDefs, AUTH_DEMO_MSG_SALVAGE_CLOSE, {})};
    }
    const Goods &g = s_offered[choice];
    const uint32_t material = shop->nextItem++;
    std::vector<AuthDemoRecord> out{CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_REPLACE, {0u, craft->salvaging})};
    if (craft->kitUses > 1) {
        --craft->kitUses;
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_QUANTITY, {AUTH_DEMO_SALVAGE_KIT, craft->kitUses}));
    } else {
        craft->kitUses = 0;
        craft->pouch[kitSlot] = 0;
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_REPLACE, {0u, AUTH_DEMO_SALVAGE_KIT}));
    }
    out.push_back(ItemRecord(material, g, AUTH_DEMO_SALVAGE_YIELD));
    out.push_back(
        CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, material, AUTH_DEMO_POUCH, slot}));
    craft->pouch[slot] = material;
    craft->salvaging = 0;
    return out;
}

// The book opened at its use, with its pages' texts.
std::vector<AuthDemoRecord> UseItem(const AuthDemoCraft &craft, const MsgTestPeer::Message &m) {
    uint32_t w[1] = {};
    if (!AuthDemoWords(m, 1, w))
        return {};
    if (w[0] != AUTH_DEMO_BOOK || PouchSlotOf(craft, w[0]) == AUTH_DEMO_POUCH_SLOTS) {
        LogMsgA(2, "Demo game: use of item %u refused: no book of the player's", w[0]);
        return {};
    }
    std::vector<AuthDemoRecord> out;
    for (uint32_t page = 0; page < AUTH_DEMO_BOOK_PAGES; ++page) {
        const std::u16string title = TextEncodeId(AUTH_DEMO_BOOK_TEXTS[page][0]);
        const std::u16string body = TextEncodeId(AUTH_DEMO_BOOK_TEXTS[page][1]);
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_BOOK_PAGE,
                                         {AUTH_DEMO_BOOK_NUMBER, page, title.c_str(), u"", body.c_str(), u""}));
    }
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, AUTH_DEMO_MSG_BOOK_OPEN, {AUTH_DEMO_BOOK, 0u}));
    return out;
}

}  // namespace

std::vector<AuthDemoRecord> AuthDemoCraftOpen(AuthDemoCraft *craft) {
    *craft = {};
    std::vector<AuthDemoRecord> out{CharTestEncodeRecv(
        g_itemRecvDefs, MSG_BAG,
        {AUTH_DEMO_INVENTORY, BAG_KIND_PACK, AUTH_DEMO_POUCH_BAG_SLOT, AUTH_DEMO_POUCH, AUTH_DEMO_POUCH_SLOTS, 0u})};
    const uint32_t pageMask = (1u << AUTH_DEMO_BOOK_PAGES) - 1;
    out.push_back(ItemRecord(s_kit.item, s_kit, AUTH_DEMO_SALVAGE_USES,
                             {MODIFIER_TOOL_KIND << 20 | AUTH_DEMO_SALVAGE_TOOL_KIND << 8}));
    craft->kitUses = AUTH_DEMO_SALVAGE_USES;
    out.push_back(ItemRecord(s_salvaged.item, s_salvaged, 1, {}, SALVAGE_FORMULA + 1));
    out.push_back(ItemRecord(s_book.item, s_book, 1,
                             {MODIFIER_BOOK << 20 | AUTH_DEMO_BOOK_NUMBER, MODIFIER_BOOK_PAGES << 20 | pageMask}));
    uint32_t slot = 0;
    for (const uint32_t item : {AUTH_DEMO_SALVAGE_KIT, AUTH_DEMO_SALVAGED, AUTH_DEMO_BOOK}) {
        craft->pouch[slot] = item;
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, item, AUTH_DEMO_POUCH, slot++}));
    }
    return out;
}

std::vector<AuthDemoRecord> AuthDemoCraftAnswer(AuthDemoCraft *craft, AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    uint32_t w[1] = {};
    switch (m.id) {
    case AUTH_DEMO_MSG_DIALOG_ANSWER:
        if (!AuthDemoWords(m, 1, w) || w[0] != AUTH_DEMO_ANSWER_CUSTOMIZER)
            return {};
        return {CharTestRecv(MSG_DIALOG_OPEN, {AUTH_DEMO_MERCHANT}),
                CharTestRecv(MSG_SERVICE_VALUE, {AUTH_DEMO_SERVICE_CUSTOMIZE, AUTH_DEMO_CUSTOMIZE_PRICE})};
    case AUTH_DEMO_MSG_VENDOR:
    case AUTH_DEMO_MSG_VENDOR_COUNTED:
        if (!AuthDemoWords(m, 1, w) || w[0] != AUTH_DEMO_SERVICE_CUSTOMIZE)
            return {};
        return Customize(craft, shop, m);
    case AUTH_DEMO_MSG_SALVAGE_USE:
        return SalvageOffer(craft, m);
    case AUTH_DEMO_MSG_SALVAGE_CHOICE:
        if (!AuthDemoWords(m, 1, w))
            return {};
        return Salvage(craft, shop, w[0] & 0xFF);
    case AUTH_DEMO_MSG_SALVAGE_PLAIN:
        return Salvage(craft, shop, 0);
    case AUTH_DEMO_MSG_SALVAGE_CANCEL:
        craft->salvaging = 0;
        return {};
    case AUTH_DEMO_MSG_ITEM_USE:
        return UseItem(*craft, m);
    default:
        return {};
    }
}
