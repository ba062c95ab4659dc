/*
 * Turns the records the login client would hand the store back into the server messages that
 * produce them, and installs these as answers on the test server. A reply is a run of data
 * messages, possibly none, closed by message 3 with the error. Each message carries the
 * transaction number, which the installed handler takes from the request.
 */
#include "ui/store/testsupport/storetestreplies.h"

#include <cstring>
#include <memory>

#include "net/cli/testsupport/gctestservers.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

std::vector<uint8_t> Finish(uint32_t trans, uint32_t error) {
    return MsgRecordBuilder(3).U32(trans).U32(error).Get();
}

// Copies the bit pattern, so 1.0f goes out as 0x3F800000; a plain cast would send 1.
uint32_t Bits(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

// Message 30; the client negates the third amount back.
std::vector<uint8_t> Amounts(uint32_t trans, const StoreOrderTotals &t) {
    MsgRecordBuilder b(30);
    b.U32(trans).U32(t.detail).U32(uint32_t(t.number)).U32(t.currency);
    for (int i = 0; i < 5; ++i)
        b.U32(Bits(i == 2 ? -t.amount[i] : t.amount[i]));
    return b.Get();
}

}  // namespace

StoreTestMessages StoreTestWriteOpen(uint32_t trans, const StoreOpenReply &reply, bool longForm) {
    StoreTestMessages out;
    if (longForm)
        out.push_back(MsgRecordBuilder(28).U32(trans).U32(reply.detail).Get());
    out.push_back(Finish(trans, reply.error));
    return out;
}

StoreTestMessages StoreTestWriteCatalogue(uint32_t trans, const GcCatalogueResult &catalogue) {
    StoreTestMessages out;
    // The second bound stops an oversized itemCount at GC_CATALOGUE_MAX products.
    for (uint32_t i = 0; i < catalogue.itemCount && i < GC_CATALOGUE_MAX; ++i) {
        MsgRecordBuilder b(35);
        b.U32(trans).U32(catalogue.items[i]);
        for (uint32_t block = 0; block < 3; ++block)
            for (uint32_t f = 0; f < 4; ++f)
                b.U32(Bits(catalogue.blocks[block][f][i]));
        out.push_back(b.String(u"", 16).Get());
    }
    // Sent once after the products, even when the catalogue is empty.
    out.push_back(MsgRecordBuilder(29).U32(trans).U32(catalogue.values[0]).U32(catalogue.values[1]).Get());
    out.push_back(Finish(trans, catalogue.error));
    return out;
}

StoreTestMessages StoreTestWriteTotals(uint32_t trans, const StoreOrderTotals &totals) {
    // The value message follows the amounts: it is what the detail word keeps.
    return {Amounts(trans, totals), MsgRecordBuilder(28).U32(trans).U32(totals.detail).Get(),
            Finish(trans, totals.error)};
}

StoreTestMessages StoreTestWriteQuote(uint32_t trans, const StoreQuoteReply &quote) {
    // An optionCount of 20 is sent as 16. Both arrays go out at their full size whatever the
    // count, which only tells how many entries are meant.
    const uint32_t count = quote.optionCount < 16 ? quote.optionCount : 16;
    MsgRecordBuilder lists(31);
    lists.U32(trans).U32(count).Bytes(quote.cardType, sizeof(quote.cardType)).U32(count).Bytes(
        quote.cardOption, sizeof(quote.cardOption));
    return {Amounts(trans, quote.totals), lists.Get(), Finish(trans, quote.totals.error)};
}

StoreTestMessages StoreTestWritePhoneQuote(uint32_t trans, const GcPhoneQuoteResult &quote) {
    // Stops at n characters or at the first zero, so a field filled to its end without a
    // terminator is not read past.
    auto text = [](const char16_t *t, uint32_t n) {
        std::u16string s;
        for (uint32_t i = 0; i < n && t[i]; ++i)
            s += t[i];
        return s;
    };
    MsgRecordBuilder b(36);
    b.U32(trans).U32(quote.value).U32(Bits(quote.amount));
    b.String(text(quote.text4, 4), 4).String(text(quote.text20, 20), 20).String(text(quote.text16, 16), 16);
    return {b.Get(), Finish(trans, quote.error)};
}

void StoreTestServe(GcLoginTestServer &server, const StoreTestAnswers &answers) {
    // The handlers run after this function has returned, so they share one copy of the answers.
    // Changing the caller's struct later has no effect until it is installed again.
    const auto a = std::make_shared<const StoreTestAnswers>(answers);
    using Write = StoreTestMessages (*)(const StoreTestAnswers &, uint32_t);
    // The lambdas capture nothing and so convert to plain function pointers; answers and
    // transaction number reach them as arguments.
    const std::pair<uint32_t, Write> table[] = {
        {29, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteOpen(t, {s.openError, 0}, false); }},
        {39, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteCatalogue(t, s.catalogue); }},
        {48, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteCatalogue(t, s.catalogue); }},
        {31, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteOpen(t, s.account, true); }},
        {36, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteOpen(t, s.account, true); }},
        {54, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteTotals(t, s.purchase); }},
        {43, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteQuote(t, s.quote); }},
        {45, [](const StoreTestAnswers &, uint32_t t) { return StoreTestMessages{Finish(t, 0)}; }},
        {52, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWritePhoneQuote(t, s.phoneQuote); }},
        {51, [](const StoreTestAnswers &s, uint32_t t) { return StoreTestWriteTotals(t, s.phoneOrder); }},
    };
    for (const auto &entry : table) {
        // Captured by value below, because the table is gone when a request arrives.
        const Write write = entry.second;
        server.OnMessage(entry.first, [a, write](const GcLoginTestServer::Message &m) {
            GcRecordCursor c(m.record);
            // Skips the record's first word; the second is the transaction number the reply
            // repeats.
            c.U32();
            return write(*a, c.U32());
        });
    }
}
