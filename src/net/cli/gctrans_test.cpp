/*
 * Checks how requests to the login server are numbered, cancelled by mask, matched to their
 * answers and, for some kinds, laid out as messages. Making a request is enough to put it on the
 * shared list that GcTransFind and GcTransCancel search, so the tests keep bare pointers just to
 * read fields, and the teardown frees the requests through GcTransDestroyAll. Nothing is sent:
 * where a request has to be waiting, the test writes its state by hand.
 */
#include "net/cli/gctrans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/gcint.h"

namespace {

// Requests built here are never run: only their codes, ids and errors matter.
class GcTransList : public testing::Test {
protected:
    void TearDown() override {
        GcTransDestroyAll();
    }
};

TEST_F(GcTransList, TransactionIdsSkipZeroAtTheWrap) {
    // The counter holds the last id given out. From 0xFFFFFFFE the first request gets 0xFFFFFFFF;
    // the next step would wrap to 0, which is passed over, so the second gets 1.
    GcTransSetCounter(0xFFFFFFFEu);
    auto *a = new GcTransSimple(GC_TRANS_VALIDATION, 23, GC_MSG_VALIDATION, nullptr, 0);
    auto *b = new GcTransSimple(GC_TRANS_VALIDATION, 23, GC_MSG_VALIDATION, nullptr, 0);
    EXPECT_EQ(a->m_transId, 0xFFFFFFFFu);
    EXPECT_EQ(b->m_transId, 1u);
    EXPECT_EQ(GcTransFind(1), b);
    EXPECT_EQ(GcTransFind(2), nullptr);
}

TEST_F(GcTransList, CancelMasksPickClassesOrOneType) {
    const uint8_t zero[16] = {};
    const uint32_t values[5] = {};
    auto *create = new GcTransSimple(0x80000000u, 3, 13, nullptr, 0);  // type 0
    auto *friendReq = new GcTransSimple(GC_TRANS_FRIEND, 26, 38, nullptr, 0);
    auto *play = new GcTransPlay(values, zero, zero);
    auto *enter = new GcTransEnterGameServer(0, 0, ExeAddr{}, 0, 0, 0);
    auto *select = new GcTransSelectCharacter(u"x");
    struct Case {
        uint32_t mask;
        std::vector<GcTrans *> cancelled;
    };
    // A mask with no high bits is a type and is compared with the low 16 bits of the code, so
    // 0x0016 picks the friend request alone. Mask 0 therefore means type 0, neither nothing nor
    // everything.
    const Case cases[] = {
        {0x0016, {friendReq}},
        // Class masks carry no type: a request of type 0 is not named by them.
        {0x40000000u, {play, enter}},
        {0x80000000u, {create, friendReq, play, enter, select}},
        {0x0000, {create}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        // The same five requests go through every case, so an error left by the previous mask has
        // to be cleared first. The casts give the braced list the single element type it needs.
        for (GcTrans *t : {static_cast<GcTrans *>(create), static_cast<GcTrans *>(friendReq),
                           static_cast<GcTrans *>(play), static_cast<GcTrans *>(enter),
                           static_cast<GcTrans *>(select)})
            t->m_error = 0;
        // Cancelling marks a request with an error but leaves it allocated and on the list, which
        // is why it can be read below and cancelled again by a later mask.
        GcTransCancel(c.mask);
        for (GcTrans *t : {static_cast<GcTrans *>(create), static_cast<GcTrans *>(friendReq),
                           static_cast<GcTrans *>(play), static_cast<GcTrans *>(enter),
                           static_cast<GcTrans *>(select)}) {
            bool expected = false;
            for (GcTrans *x : c.cancelled)
                expected = expected || x == t;
            EXPECT_EQ(t->m_error, expected ? GC_ERROR_CANCELLED : 0u) << std::hex << t->m_code;
        }
    }
}

TEST_F(GcTransList, RepliesOnlyReachAWaitingRequest) {
    auto *t = new GcTransSelectCharacter(u"Ysolde");
    ExeAddr addr{};
    addr.port = 7;
    EXPECT_FALSE(GcTransFinish(t->m_transId, 0));  // still new
    GcTransOnAddress(t->m_transId, addr, 9, 0);
    EXPECT_EQ(t->m_result.value, 0u);
    t->m_state = GC_TRANS_STATE_WAITING;
    // An address answer carries its own error word and finishes the request in one step: value 9
    // and error 4 are both kept.
    GcTransOnAddress(t->m_transId, addr, 9, 4);
    EXPECT_EQ(t->m_result.value, 9u);
    EXPECT_EQ(t->m_state, GC_TRANS_STATE_DONE);
    EXPECT_EQ(t->m_error, 4u);
    // A late success must not wipe out the error already stored.
    EXPECT_FALSE(GcTransFinish(t->m_transId, 0));  // already finished
    EXPECT_EQ(t->m_error, 4u);
    // An answer to no waiting request is dropped with a line each: what
    // waits for the right one goes on waiting.
    HLogQueue log = LogQueueCreate(0);
    EXPECT_FALSE(GcTransFinish(0x7FFFFFFF, 0));
    GcTransOnAddress(12345, addr, 9, 0);
    // The lines are copied because the queue is destroyed before they are compared.
    std::vector<std::u16string> lines;
    int severity = 0;
    while (const char16_t *line = LogQueueRead(log, &severity))
        lines.emplace_back(line);
    LogQueueDestroy(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"Server answer 2147483647 (error 0) dropped: no request 2147483647 is waiting");
    EXPECT_EQ(lines[1], u"Server address for request 12345 dropped: no request 12345 is waiting");
}

// Store requests build their whole message when made: the transaction id is
// the only word filled in at sending.
TEST_F(GcTransList, StoreRequestsPrepareTheirMessage) {
    const uint32_t ids[2] = {5, 6}, second[2] = {7, 8};
    auto *quote = new GcTransStorePriceQuote(2, ids, second);
    ASSERT_EQ(quote->m_msgCount, 6u);
    EXPECT_EQ(quote->m_msg[0], 43u);
    EXPECT_EQ(quote->m_msg[2], 2u);
    // This word holds an address rather than a number; element 1 of the array behind it is the 8
    // from the second list.
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(quote->m_msg[5])[1], 8u);
    auto *login = new GcTransStorePaymentLogin(u"buyer", u"secret");
    ASSERT_EQ(login->m_msgCount, 4u);
    EXPECT_EQ(login->m_msg[0], 36u);
    EXPECT_EQ(StrCmp(reinterpret_cast<const char16_t *>(login->m_msg[3]), u"secret"), 0);
    auto *reset = new GcTransPasswordReset(u"Some.One@Example.COM");
    EXPECT_EQ(StrCmp(reset->m_text, u"some.one@example.com"), 0);
    EXPECT_EQ(reset->m_code, uint32_t(GC_TRANS_PASSWORD_RESET));
    EXPECT_TRUE((new GcTransStoreCatalogueAlt)->m_alt);
    EXPECT_TRUE((new GcTransPaidRename(u"a", u"b"))->m_paid);
}

}  // namespace
