// The demo game server's crafts: the customizer among the merchant's
// services, a salvage kit with an item to salvage, and a book to read. The
// kit, the item and the book arrive in a belt pouch of their own (the
// pack's slots stay as the other services use them).
#pragma once
#include <cstdint>
#include <vector>

#include "ksauthdemo/authdemoplay.h"

// The belt pouch: a bag of the pack's kind at bag slot 1, and what it
// holds on each arrival (slot by slot).
inline constexpr uint32_t AUTH_DEMO_POUCH = 103;
inline constexpr uint32_t AUTH_DEMO_POUCH_BAG_SLOT = 1;
inline constexpr uint32_t AUTH_DEMO_SALVAGE_KIT = 0x970;
inline constexpr uint32_t AUTH_DEMO_SALVAGED = 0x971;
inline constexpr uint32_t AUTH_DEMO_BOOK = 0x972;

// The customizer: the merchant's option opens his page, which binds the
// player's weapon to him for the price.
inline constexpr uint32_t AUTH_DEMO_ANSWER_CUSTOMIZER = 0x106;
inline constexpr uint32_t AUTH_DEMO_SERVICE_CUSTOMIZE = 4;
inline constexpr uint32_t AUTH_DEMO_CUSTOMIZE_PRICE = 30;
// The item data flag of an item a customizer takes.
inline constexpr uint32_t AUTH_DEMO_ITEM_FLAG_CUSTOMIZABLE = 0x2000000;
// The customized item's extra line (plain text).
inline constexpr char16_t AUTH_DEMO_CUSTOMIZED_TEXT[] = u"Bound to its wielder";

// Salvage: the kit (a tool of the salvage kind with a few uses, which its
// quantity counts) used on the item (client message: the item's inventory,
// the kit, the item) is answered with the materials it may give; the
// player's choice of one of them (or none: the first) salvages it into a
// stack of that material in the item's slot, and the kit has a use less
// (its last takes it). The server's close of the salvage refuses what
// cannot be salvaged.
inline constexpr uint32_t AUTH_DEMO_MSG_SALVAGE_USE = 126;
inline constexpr uint32_t AUTH_DEMO_MSG_SALVAGE_CANCEL = 127;
inline constexpr uint32_t AUTH_DEMO_MSG_SALVAGE_PLAIN = 129;
inline constexpr uint32_t AUTH_DEMO_MSG_SALVAGE_CHOICE = 130;
inline constexpr uint32_t AUTH_DEMO_MSG_SALVAGE_OFFER = 359;
inline constexpr uint32_t AUTH_DEMO_MSG_SALVAGE_CLOSE = 360;
inline constexpr uint32_t AUTH_DEMO_SALVAGE_TOOL_KIND = 2;
inline constexpr uint32_t AUTH_DEMO_SALVAGE_OFFERS = 2;
inline constexpr uint32_t AUTH_DEMO_SALVAGE_OFFERED[AUTH_DEMO_SALVAGE_OFFERS] = {0x973, 0x974};
inline constexpr uint32_t AUTH_DEMO_SALVAGE_YIELD = 3;
inline constexpr uint32_t AUTH_DEMO_SALVAGE_USES = 5;

// The book: a page-turning book of the book table with its first two pages
// present; its use (item message: the item) opens it with its pages' texts
// (titles and bodies are the packed data's texts).
inline constexpr uint32_t AUTH_DEMO_MSG_ITEM_USE = 133;
inline constexpr uint32_t AUTH_DEMO_MSG_BOOK_OPEN = 314;
inline constexpr uint32_t AUTH_DEMO_BOOK_NUMBER = 8;
inline constexpr uint32_t AUTH_DEMO_BOOK_PAGES = 2;
inline constexpr uint32_t AUTH_DEMO_BOOK_TEXTS[AUTH_DEMO_BOOK_PAGES][2] = {{98911, 98912}, {98913, 98914}};

// On arrival: the pouch with the kit, the item to salvage and the book.
std::vector<AuthDemoRecord> AuthDemoCraftOpen(AuthDemoCraft *craft);
// The customizer's option and customization, the kit's use and the
// salvage's choice, cancel and plain salvage, the book's use; empty for
// other messages and for one it cannot read (logged and dropped).
std::vector<AuthDemoRecord> AuthDemoCraftAnswer(AuthDemoCraft *craft, AuthDemoShop *shop,
                                                const MsgTestPeer::Message &message);
