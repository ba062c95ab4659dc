#include "ksauthdemo/authdemostore.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/rtllog.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

// The login server's store replies: a request's finish {transaction,
// error}, a value {transaction, value}, the amounts {transaction, value,
// number, currency, five amounts (the third negated)}, the card lists
// {transaction, count, 16 card types, count, 16 options}, a catalogue
// product {transaction, code, three blocks of four prices, a text} and the
// catalogue's values {transaction, currency, discount}.
constexpr uint32_t REPLY_FINISH = 3;
constexpr uint32_t REPLY_VALUE = 28;
constexpr uint32_t REPLY_AMOUNTS = 30;
constexpr uint32_t REPLY_CARDS = 31;
constexpr uint32_t REPLY_PRODUCT = 35;
constexpr uint32_t REPLY_CATALOGUE = 29;
constexpr uint32_t CARD_LIST = 16;
constexpr uint32_t PRODUCT_TEXT_CHARS = 16;
// A request's lists of products and quantities: each a count, then room for
// this many words.
constexpr uint32_t LIST_ROOM = 128;
// The purchase's head: five values (the second the card type), the card's
// encrypted block; then its texts: the card's last four, the holder, the
// address lines and codes, the expiry and the bank's fields.
constexpr uint32_t CARD_BLOCK_BYTES = 256;
constexpr uint32_t PURCHASE_TEXTS[] = {32, 64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10};

// Product codes of the store's own tables, priced in its currency: two
// bonus packs and a chapter key, sold in every region, which the demo
// account (it owns no chapter) may buy and whose product pages show them;
// the first is on the store's start page.
const AuthDemoProduct s_products[AUTH_DEMO_PRODUCTS] = {{43, 4.99f}, {23, 9.99f}, {16, 14.99f}};

GcRecord Finish(uint32_t trans, uint32_t error) {
    return MsgRecordBuilder(REPLY_FINISH).U32(trans).U32(error).Get();
}

uint32_t Bits(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

const AuthDemoProduct *ProductFind(uint32_t code) {
    for (const AuthDemoProduct &p : s_products)
        if (p.code == code)
            return &p;
    return nullptr;
}

std::vector<GcRecord> Refuse(uint32_t trans, uint32_t id, const char *what) {
    LogMsgA(2, "Demo login: store request %u refused: %s", id, what);
    return {Finish(trans, AUTH_DEMO_STORE_REFUSED)};
}

// A cart's two lists as the request lays them out; false when they
// disagree or hold what the demo does not sell. *total is its price.
bool ReadCart(GcRecordCursor *c, float *total, const char **why) {
    const uint32_t count = c->U32();
    uint32_t codes[LIST_ROOM] = {}, quantities[LIST_ROOM] = {};
    for (uint32_t i = 0; i < LIST_ROOM; ++i)
        codes[i] = c->U32();
    const uint32_t quantityCount = c->U32();
    for (uint32_t i = 0; i < LIST_ROOM; ++i)
        quantities[i] = c->U32();
    if (!count || count > LIST_ROOM || quantityCount != count) {
        *why = "no cart, or lists that disagree";
        return false;
    }
    *total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const AuthDemoProduct *p = ProductFind(codes[i]);
        if (!p || !quantities[i] || quantities[i] > AUTH_DEMO_STORE_QUANTITY_MAX ||
            std::find(codes, codes + i, codes[i]) != codes + i) {
            *why = "a product it does not sell, twice, or in a quantity out of range";
            return false;
        }
        *total += p->price * float(quantities[i]);
    }
    return true;
}

// The totals of a cart: its price, nothing more, the same to pay.
GcRecord Amounts(uint32_t trans, float total) {
    MsgRecordBuilder b(REPLY_AMOUNTS);
    b.U32(trans).U32(0).U32(0).U32(AUTH_DEMO_STORE_CURRENCY);
    for (const float amount : {total, 0.0f, 0.0f, 0.0f, total})
        b.U32(Bits(amount));
    return b.Get();
}

std::vector<GcRecord> Catalogue(uint32_t trans) {
    std::vector<GcRecord> out;
    for (const AuthDemoProduct &p : s_products) {
        MsgRecordBuilder b(REPLY_PRODUCT);
        b.U32(trans).U32(p.code);
        for (uint32_t block = 0; block < 3; ++block)
            for (uint32_t region = 0; region < 4; ++region)
                b.U32(Bits(p.price));
        out.push_back(b.String(u"", PRODUCT_TEXT_CHARS).Get());
    }
    out.push_back(MsgRecordBuilder(REPLY_CATALOGUE).U32(trans).U32(AUTH_DEMO_STORE_CURRENCY).U32(0).Get());
    out.push_back(Finish(trans, 0));
    return out;
}

std::vector<GcRecord> Quote(uint32_t trans, GcRecordCursor *c) {
    float total = 0;
    const char *why = "";
    if (!ReadCart(c, &total, &why))
        return Refuse(trans, AUTH_DEMO_MSG_STORE_QUOTE, why);
    // One card, with no option of its own.
    MsgRecordBuilder cards(REPLY_CARDS);
    cards.U32(trans).U32(1).U32(AUTH_DEMO_STORE_CARD).Zeros(4 * (CARD_LIST - 1));
    cards.U32(1).U32(0xFFFFFFFFu).Zeros(4 * (CARD_LIST - 1));
    return {Amounts(trans, total), cards.Get(), Finish(trans, 0)};
}

std::vector<GcRecord> Purchase(uint32_t trans, GcRecordCursor *c, size_t bytes) {
    uint32_t values[5] = {};
    for (uint32_t &v : values)
        v = c->U32();
    c->Bytes(CARD_BLOCK_BYTES);
    std::u16string texts[std::size(PURCHASE_TEXTS)];
    for (size_t i = 0; i < std::size(PURCHASE_TEXTS); ++i)
        texts[i] = c->Text(PURCHASE_TEXTS[i]);
    // The lists follow the texts; a record that ends before them carries none.
    size_t need = 4 * (2 + 5) + CARD_BLOCK_BYTES + 4 * 2 * (1 + LIST_ROOM);
    for (const uint32_t chars : PURCHASE_TEXTS)
        need += 2 * chars;
    if (bytes < need)
        return Refuse(trans, AUTH_DEMO_MSG_STORE_PURCHASE, "cut short");
    float total = 0;
    const char *why = "";
    if (!ReadCart(c, &total, &why))
        return Refuse(trans, AUTH_DEMO_MSG_STORE_PURCHASE, why);
    if (values[1] != AUTH_DEMO_STORE_CARD || texts[0].empty() || texts[1].empty())
        return Refuse(trans, AUTH_DEMO_MSG_STORE_PURCHASE, "not the card offered, or no holder or number");
    LogMsgA(1, "Demo login: store purchase accepted: %.2f", double(total));
    return {Amounts(trans, total), MsgRecordBuilder(REPLY_VALUE).U32(trans).U32(0).Get(), Finish(trans, 0)};
}

}  // namespace

const AuthDemoProduct &AuthDemoProductOf(uint32_t index) {
    return s_products[index % AUTH_DEMO_PRODUCTS];
}

std::vector<GcRecord> AuthDemoStoreAnswer(const GcLoginTestServer::Message &m) {
    const uint32_t id = m.id;
    if (id != AUTH_DEMO_MSG_STORE_OPEN && id != AUTH_DEMO_MSG_STORE_CATALOGUE &&
        id != AUTH_DEMO_MSG_STORE_CATALOGUE_ALT && id != AUTH_DEMO_MSG_STORE_QUOTE &&
        id != AUTH_DEMO_MSG_STORE_PURCHASE && id != AUTH_DEMO_MSG_STORE_CLOSE)
        return {};
    if (m.record.size() < 8) {
        LogMsgA(2, "Demo login: store request %u dropped: %zu bytes name no transaction", id, m.record.size());
        return {};
    }
    GcRecordCursor c(m.record);
    c.U32();
    const uint32_t trans = c.U32();
    switch (id) {
    case AUTH_DEMO_MSG_STORE_CATALOGUE:
    case AUTH_DEMO_MSG_STORE_CATALOGUE_ALT:
        return Catalogue(trans);
    case AUTH_DEMO_MSG_STORE_QUOTE:
        if (m.record.size() < 4 * (2 + 2 * (1 + LIST_ROOM)))
            return Refuse(trans, id, "cut short");
        return Quote(trans, &c);
    case AUTH_DEMO_MSG_STORE_PURCHASE:
        return Purchase(trans, &c, m.record.size());
    default:
        // The opening (the account's store is linked) and the closing.
        return {Finish(trans, 0)};
    }
}

void AuthDemoStoreServe(GcLoginTestServer *server) {
    for (const uint32_t id : {AUTH_DEMO_MSG_STORE_OPEN, AUTH_DEMO_MSG_STORE_CATALOGUE, AUTH_DEMO_MSG_STORE_CATALOGUE_ALT,
                              AUTH_DEMO_MSG_STORE_QUOTE, AUTH_DEMO_MSG_STORE_PURCHASE, AUTH_DEMO_MSG_STORE_CLOSE})
        server->OnMessage(id, [](const GcLoginTestServer::Message &m) { return AuthDemoStoreAnswer(m); });
}
