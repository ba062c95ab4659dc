/*
 * Carries the login client's requests from connecting, through sending a message, to posting a
 * result, one request at a time. A constructor puts its request at the end of s_list, and
 * GcTransRunList drives the front one through Run, which calls Connect, Send and Complete in that
 * order unless an error cuts the way short, and then deletes the object. Answers find their
 * request by transaction id through GcTransFinish, GcTransOnText and GcTransOnAddress; these
 * record what arrived, and the next GcTransRunList completes the request. Several Complete methods
 * also bring the cached account behind GcAcct up to date before they post.
 */
#include "net/cli/gctrans.h"

#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/gamelib/gmrandom.h"
#include "net/gamelib/gmrules.h"
#include "net/services/qrlencrypt/qrlencrypt.h"

namespace {

// Oldest request first. The constructor enters a request and the destructor takes it out, so the
// list holds no pointer to a deleted one; Run and GcTransDestroyAll do the deleting.
std::vector<GcTrans *> s_list;
// The transaction id given out last; the next request gets the following one.
uint32_t s_counter;
// Set while GcTransRunList is looping, so that a nested call returns at once and does not run a
// request already inside Run.
bool s_running;

// Copies a text into a fixed array of chars characters; a null source counts as the empty string,
// so callers may leave texts out.
void CopyName(char16_t *dst, const char16_t *src, uint32_t chars) {
    StrCopy(dst, src ? src : u"", chars);
}

// A request's deadline, keyed by its id: one that finished before it leaves
// nothing to do. The login server owes every request an answer; one that
// gives none ends as a lost connection, and the connection is closed so that
// a late answer cannot land on a request given up on.
void ReplyTimeout(const EventInfo *, const EventTimerInfo *timer) {
    // The timer carries the id and not a pointer, since the request may be deleted before it
    // fires; the search then gives null.
    GcTrans *t = GcTransFind(timer->key);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING || t->m_error)
        return;
    // Send may have added GC_TRANS_STATE_CHANGED to the code, so the bit is masked out first: a
    // login that was sent has 0x90000001, which becomes 0x80000001, GC_TRANS_LOGIN.
    if ((t->m_code & ~GC_TRANS_STATE_CHANGED) == GC_TRANS_LOGIN)
        LogMsg(2, u"Login server did not answer the login within %u seconds; connection dropped",
               GC_LOGIN_REPLY_SECONDS);
    else
        LogMsg(2, u"Login server did not answer request %#x within %u seconds; connection dropped",
               t->m_code & ~GC_TRANS_STATE_CHANGED, GC_LOGIN_REPLY_SECONDS);
    // Both marks must be set before the list runs: the error makes Run skip its loop and complete
    // the request, and m_timedOut makes it close the connection afterwards.
    t->m_timedOut = true;
    t->m_error = GC_ERROR_CONNECTION_LOST;
    GcTransRunList();
}

}  // namespace

// ---- Base ----

GcTrans::GcTrans(uint32_t code, uint32_t protocol) : m_code(code), m_protocol(protocol) {
    // The counter goes from 0xFFFFFFFF to 1 and not to 0, so no request is ever given the id 0.
    s_counter = s_counter == 0xFFFFFFFFu ? 1 : s_counter + 1;
    m_transId = s_counter;
    // New requests join at the back, so the one under way keeps the front place until it is
    // deleted.
    s_list.push_back(this);
}

// Leaving the list here means a delete from any position keeps s_list valid. GcTransDestroyAll
// relies on it: its loop ends because each delete shortens the list.
GcTrans::~GcTrans() {
    for (size_t i = 0; i < s_list.size(); ++i) {
        if (s_list[i] == this) {
            s_list.erase(s_list.begin() + long(i));
            break;
        }
    }
}

// The default suits requests to the login server. A request with the game protocol has to override
// it, because ConnectAuth asserts on any other protocol.
bool GcTrans::Connect() {
    return ConnectAuth(1);
}

// Does nothing by default, so a text that arrives for a request with no use for it is ignored.
void GcTrans::OnText(const char16_t *) {}

// Also empty by default; GcTransOnAddress still finishes the request after calling it.
void GcTrans::OnAddress(const ExeAddr &, uint32_t) {}

// Returns true without waiting for a connection; whether one is up is asked later, in the
// CONNECTING step of Run.
bool GcTrans::ConnectAuth(uint32_t group) {
    if (m_protocol != GC_PROTOCOL_AUTH)
        ErrAssert("No valid case for switch variable 'protocol'", __FILE__, __LINE__);
    GcConnSelectGroup(group, nullptr);
    return true;
}

void GcTrans::Post(uint32_t msgCode, const void *data, uint32_t bytes) {
    GcPost(msgCode, data, bytes);
}

// Takes as many steps as it can in one call. False means the request has to wait and stays at the
// front; true means the object is gone, so the caller must not touch it again. An error set from
// outside, as by GcTransCancel, keeps the loop from being entered, and the request goes straight
// to Complete.
bool GcTrans::Run() {
    while (!m_error && m_state != GC_TRANS_STATE_DONE) {
        uint32_t oldState = m_state;
        // With an unknown protocol there is no status to ask for, so the request is dropped
        // without Complete: no result is posted, only the login state.
        if (m_protocol != GC_PROTOCOL_AUTH && m_protocol != GC_PROTOCOL_GAME) {
            ErrAssert("No valid case for switch variable 'protocol'", __FILE__, __LINE__);
            GcPostLoginState();
            delete this;
            return true;
        }
        int status;
        uint32_t connId = 0;
        switch (m_state) {
        case GC_TRANS_STATE_NEW:
            // A refusal leaves the state at NEW, so Connect is tried again the next time the list
            // runs.
            if (!Connect())
                return false;
            m_state = GC_TRANS_STATE_CONNECTING;
            break;
        case GC_TRANS_STATE_CONNECTING:
            // Only the login connection fills in connId; for a game request it stays 0, which also
            // keeps the comparison in the WAITING step true.
            status = m_protocol == GC_PROTOCOL_AUTH ? GcAuthConnGetStatus(&connId) : int(GcGameGetError());
            if (status == 0) {
                // Remembered so that the WAITING step can tell this connection from a later one
                // that is also up.
                m_connId = connId;
                // The state changes before Send because GcTransFinish, GcTransOnText and
                // GcTransOnAddress accept answers only in the WAITING state.
                m_state = GC_TRANS_STATE_WAITING;
                if (m_protocol == GC_PROTOCOL_AUTH) {
                    // The deadline starts when the message goes out, so time spent in the queue or
                    // connecting does not count. Game requests get no such timer.
                    EventTimerAdd(float(GC_LOGIN_REPLY_SECONDS), ReplyTimeout, m_transId);
                    m_deadline = true;
                }
                Send();
            } else if (status == GC_STATUS_PENDING) {
                // Still connecting: the state stays as it is and the status is asked again on the
                // next run.
                return false;
            } else {
                m_error = uint32_t(status);
            }
            break;
        case GC_TRANS_STATE_WAITING:
            status = m_protocol == GC_PROTOCOL_AUTH ? GcAuthConnGetStatus(&connId) : int(GcGameGetError());
            // The reply can only come on the connection the message went out
            // on: any other state of the connection means it was lost.
            if (status == 0 && connId == m_connId)
                return false;
            // A game request gets here only with a status other than 0, since both ids are 0, and
            // that status becomes its error. For the login server even a status of 0 can lead
            // here, when the connection id has changed, so a fixed error is used.
            if (m_protocol == GC_PROTOCOL_GAME)
                m_error = uint32_t(status);
            else
                m_error = GC_ERROR_CONNECTION_LOST;
            break;
        default:
            ErrAssert("No valid case for switch variable 'm_state'", __FILE__, __LINE__);
        }
        // Every pass has to change the state or set an error; otherwise the loop would go round
        // for ever.
        ASSERTMSG(m_error || m_state != oldState, "m_error || (m_state != oldState)");
    }
    // The timer has to go while m_transId can still be read, which is before the object is
    // deleted.
    if (m_deadline)
        EventTimerRemove(ReplyTimeout, m_transId);
    // Called on success and on failure alike, so each Complete has to look at m_error before it
    // uses the reply's data.
    Complete();
    if (m_timedOut)
        GcConnClose(GC_CONN_TYPE_AUTH);
    // Tested after Complete because Complete may still set the bit, as GcTransPlay does, or change
    // the error.
    if (m_error == GC_ERROR_LOGIN_STATE || (m_code & GC_TRANS_STATE_CHANGED))
        GcPostLoginState();
    // Requests must therefore be created with new, and nothing may use a member after this.
    delete this;
    return true;
}

// ---- Login ----

GcTransLogin::GcTransLogin(const uint8_t userId[16], const uint8_t token[16], bool noCharacterName,
                           const char16_t *characterName, const char16_t *loginText)
    : GcTrans(GC_TRANS_LOGIN, GC_PROTOCOL_AUTH), m_noCharacterName(noCharacterName) {
    // The id and token are copied because the request may wait behind others long after the
    // caller's buffers are gone.
    memcpy(m_userId, userId, 16);
    memcpy(m_token, token, 16);
    CopyName(m_result.characterName, characterName, GC_NAME_CHARS);
    CopyName(m_result.loginText, loginText, GC_NAME_CHARS);
}

// Chooses connection group 0, as creating an account does; the other login server requests use
// group 1 through the base class.
bool GcTransLogin::Connect() {
    return ConnectAuth(0);
}

void GcTransLogin::Send() {
    // The name is kept in m_result before the account is cleared. Complete fills the account from
    // m_result, so it does not depend on what GcApiClearAccount leaves there.
    CopyName(m_result.accountName, GcPortalGetAccountName(), GC_EMAIL_CHARS);
    // Messages to the login server begin with the message number and, when an answer is expected,
    // the transaction id; texts and blocks follow as references to the request's own members.
    uintptr_t msg[] = {56, m_transId, MemWordOf(m_userId), MemWordOf(m_token), MemWordOf(m_result.characterName),
                       MemWordOf(m_result.loginText)};
    GcAuthSend(msg, 6);
    GcApiClearAccount();
    // Makes Run post the login state once the login is over, whether it succeeded or not, since
    // the account was cleared in either case.
    m_code |= GC_TRANS_STATE_CHANGED;
}

// For a login the value that comes with the address is the territory, which Complete stores in the
// account.
void GcTransLogin::OnAddress(const ExeAddr &address, uint32_t value) {
    m_result.address = address;
    m_result.territory = value;
}

// Settles the final error first, then fills the account on success, and posts last, so that
// whoever handles the message finds the account already up to date.
void GcTransLogin::Complete() {
    // The account data comes before the finish of a login; the account
    // screens read it at once, so a login without it fails here.
    if (!m_error && GcAcct().authDataError == GC_NET_PENDING) {
        LogMsg(2, u"Login server finished the login without its account data; login refused");
        m_error = GC_ERROR_REPLY_REFUSED;
    }
    // A late answer to a login given up on would fill the account anew.
    if (m_error == GC_ERROR_CANCELLED || m_error == GC_ERROR_REPLY_REFUSED)
        GcConnClose(GC_CONN_TYPE_AUTH);
    // Copied only now, because the check above may have turned a success into a refusal.
    m_result.error = m_error;
    if (!m_error) {
        GcAccount &a = GcAcct();
        // A fresh login starts in the account's own territory; GcTransPlay later changes only
        // currentTerritory.
        a.accountTerritory = a.currentTerritory = m_result.territory;
        memcpy(a.accountId, m_result.accountId, 16);
        memcpy(a.characterId, m_result.characterId, 16);
        a.accountType = m_result.accountType;
        a.accountValue2 = m_result.accountValue2;
        // The flags are stored twice, as the working value and as the value received.
        a.flags1Received = a.flags1 = m_result.flags1;
        a.flags2Received = a.flags2 = m_result.flags2;
        a.renameCount = m_result.renameCount;
        // Emptied first, so that items of an earlier login do not stay beside the new ones; the
        // sort follows once all are in.
        a.items.SetCount(0);
        a.items.AddRange(m_items, m_itemCount);
        GcAcctSortItems();
        StrCopy(a.accountName, m_result.accountName, GC_EMAIL_CHARS);
        // With no character named, the first one in the account's list is taken. It goes into
        // m_result as well, so the posted record and the account agree; with an empty list the
        // name stays empty.
        if (!m_result.characterName[0] && a.characters.Count())
            StrCopy(m_result.characterName, a.characters[0].name, GC_NAME_CHARS);
        StrCopy(a.characterName, m_result.characterName, GC_NAME_CHARS);
        StrCopy(a.loginText, m_result.loginText, GC_NAME_CHARS);
        if (m_noCharacterName) {
            // This message carries no transaction id, so it belongs to no request and nothing here
            // waits for an answer to it.
            uintptr_t msg[] = {14, 1};
            GcAuthSend(msg, 2);
        }
    }
    Post(GC_MSG_LOGIN, &m_result, sizeof(m_result));
}

// ---- Play ----

GcTransPlay::GcTransPlay(const uint32_t values[5], const uint8_t characterId[16], const uint8_t block[16])
    : GcTrans(GC_TRANS_PLAY, GC_PROTOCOL_AUTH) {
    memcpy(m_result.values, values, sizeof(m_result.values));
    memcpy(m_result.characterId, characterId, 16);
    memcpy(m_result.block, block, 16);
}

// Picks the message by the first value: if its low five bits are 2 and its top bit is clear,
// message 37 goes out with the block and without the fifth value; otherwise 41 goes out with the
// fifth value and without the block. So 0x22 takes 37 (0x22 & 0x1F is 2), while 3 and 0x80000002
// take 41.
void GcTransPlay::Send() {
    const uint32_t *v = m_result.values;
    if ((v[0] & 0x1F) == 2 && int32_t(v[0]) >= 0) {
        uintptr_t msg[] = {37, m_transId, v[0], v[1], v[2], v[3], MemWordOf(m_result.block)};
        GcAuthSend(msg, 7);
    } else {
        uintptr_t msg[] = {41, m_transId, v[0], v[1], v[2], v[3], v[4]};
        GcAuthSend(msg, 7);
    }
}

void GcTransPlay::OnAddress(const ExeAddr &address, uint32_t value) {
    m_result.address = address;
    m_result.value = value;
}

// On success the territory asked for, values[3], becomes the current one. The state bit is set on
// failure too, and still in time for Run, which tests it after this returns.
void GcTransPlay::Complete() {
    m_result.error = m_error;
    if (!m_error)
        GcAcct().currentTerritory = m_result.values[3];
    Post(GC_MSG_PLAY, &m_result, sizeof(m_result));
    m_code |= GC_TRANS_STATE_CHANGED;
}

// ---- Entering a game server ----

GcTransEnterGameServer::GcTransEnterGameServer(uint32_t value1, uint32_t value2, const ExeAddr &address,
                                               uint32_t value3, uint32_t value4, uint32_t value5)
    : GcTrans(GC_TRANS_ENTER_GAME, GC_PROTOCOL_GAME) {
    m_result.value1 = value1;
    m_result.value2 = value2;
    m_result.address = address;
    m_result.value3 = value3;
    m_result.value4 = value4;
    m_result.value5 = value5;
}

// Holds back while another game connection is starting; Run then leaves the request in the NEW
// state and tries again. After that it resets the figures kept for the previous server and starts
// the connection with a greeting of 16 words.
bool GcTransEnterGameServer::Connect() {
    if (GcGameIsStarting())
        return false;
    GcAccount &a = GcAcct();
    memset(a.history, 0, sizeof(a.history));
    a.serverLoad = 0;
    uint8_t hello[GC_GAME_HELLO_BYTES];
    // Six leading words; the rest start at zero and are filled below: the account id in words 6 to
    // 9, the character id in 10 to 13, and two more values in 14 and 15.
    uint32_t words[16] = {0x000C0500, GC_BUILD, GC_PROGRAM_ID, m_result.value1, m_result.value2, m_result.value3};
    for (int i = 0; i < 4; ++i) {
        // Four id bytes make one word, lowest byte first. The loop that writes the greeting uses
        // the same order, so ids arrive unchanged: 01 02 03 04 becomes 0x04030201 and is written
        // as 01 02 03 04 again.
        words[6 + i] = uint32_t(a.accountId[4 * i]) | uint32_t(a.accountId[4 * i + 1]) << 8 |
                       uint32_t(a.accountId[4 * i + 2]) << 16 | uint32_t(a.accountId[4 * i + 3]) << 24;
        words[10 + i] = uint32_t(a.characterId[4 * i]) | uint32_t(a.characterId[4 * i + 1]) << 8 |
                        uint32_t(a.characterId[4 * i + 2]) << 16 | uint32_t(a.characterId[4 * i + 3]) << 24;
    }
    words[14] = m_result.value4;
    words[15] = m_result.value5;
    // Written byte by byte so that the layout does not depend on the machine's byte order:
    // 0x000C0500 gives 00 05 0C 00. The 16 words fill 64 bytes.
    for (int i = 0; i < 16; ++i) {
        for (int b = 0; b < 4; ++b)
            hello[4 * i + b] = uint8_t(words[i] >> (8 * b));
    }
    // The transaction id goes along so that the game connection can name this request when it
    // reports back.
    GcGameStart(m_transId, m_result.address, hello, sizeof(hello));
    return true;
}

// Nothing to send: the greeting given to GcGameStart already holds all the values of the request.
void GcTransEnterGameServer::Send() {}

void GcTransEnterGameServer::Complete() {
    m_result.error = m_error;
    Post(GC_MSG_ENTER_GAME, &m_result, sizeof(m_result));
}

// ---- Characters ----

GcTransSelectCharacter::GcTransSelectCharacter(const char16_t *name)
    : GcTrans(GC_TRANS_SELECT_CHARACTER, GC_PROTOCOL_AUTH) {
    CopyName(m_result.name, name, GC_NAME_CHARS);
}

// Drops the cached character as soon as the message is out, so the account does not name the old
// one while the answer is awaited; Complete stores the new id on success.
void GcTransSelectCharacter::Send() {
    uintptr_t msg[] = {10, m_transId, MemWordOf(m_result.name)};
    GcAuthSend(msg, 3);
    GcAccount &a = GcAcct();
    a.characterName[0] = 0;
    memset(a.characterId, 0, 16);
    m_code |= GC_TRANS_STATE_CHANGED;
}

// The address ends the request, because GcTransOnAddress marks it done right after this call.
void GcTransSelectCharacter::OnAddress(const ExeAddr &address, uint32_t value) {
    m_result.address = address;
    m_result.value = value;
}

void GcTransSelectCharacter::Complete() {
    m_result.error = m_error;
    if (!m_error)
        memcpy(GcAcct().characterId, m_result.characterId, 16);
    Post(GC_MSG_SELECT_CHARACTER, &m_result, sizeof(m_result));
}

GcTransDeleteCharacter::GcTransDeleteCharacter(const char16_t *name)
    : GcTrans(GC_TRANS_DELETE_CHARACTER, GC_PROTOCOL_AUTH) {
    CopyName(m_result.name, name, GC_NAME_CHARS);
}

void GcTransDeleteCharacter::Send() {
    uintptr_t msg[] = {7, m_transId, MemWordOf(m_result.name)};
    GcAuthSend(msg, 3);
    GcAccount &a = GcAcct();
    // Only when the character being deleted is the cached one is that choice cleared and the login
    // state posted; deleting another leaves both alone.
    if (!StrCmp(a.characterName, m_result.name)) {
        a.characterName[0] = 0;
        memset(a.characterId, 0, 16);
        m_code |= GC_TRANS_STATE_CHANGED;
    }
}

void GcTransDeleteCharacter::Complete() {
    m_result.error = m_error;
    if (!m_error) {
        // The entry stays in the character list and only its state changes; a name that is not
        // found is passed over.
        if (GcCharacter *c = GcAcctFindCharacter(m_result.name, true))
            c->state = 3600;
    }
    Post(GC_MSG_DELETE_CHARACTER, &m_result, sizeof(m_result));
}

// The summary must fit GC_SUMMARY_MAX bytes. With a length of 0 the pointer is not read and may be
// null.
GcTransCreateCharacter::GcTransCreateCharacter(const char16_t *name, const uint8_t characterId[16],
                                               uint32_t summaryBytes, const void *summary)
    : GcTrans(GC_TRANS_CREATE_CHARACTER, GC_PROTOCOL_AUTH) {
    ASSERTMSG(summaryBytes <= GC_SUMMARY_MAX, "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    CopyName(m_result.name, name, GC_NAME_CHARS);
    memcpy(m_characterId, characterId, 16);
    m_result.summaryBytes = summaryBytes;
    if (summaryBytes)
        memcpy(m_result.summary, summary, summaryBytes);
}

void GcTransCreateCharacter::Send() {
    uintptr_t msg[] = {9, m_transId, MemWordOf(m_result.name), m_result.summaryBytes, MemWordOf(m_result.summary)};
    GcAuthSend(msg, 5);
}

void GcTransCreateCharacter::Complete() {
    m_result.error = m_error;
    if (!m_error) {
        // The cached entry is filled only after the server has agreed. The whole summary array is
        // copied, and since m_result starts zeroed, bytes past summaryBytes overwrite older data
        // with zeros.
        if (GcCharacter *c = GcAcctFindCharacter(m_result.name, true)) {
            memcpy(c->id, m_characterId, 16);
            c->summaryBytes = m_result.summaryBytes;
            memcpy(c->summary, m_result.summary, GC_SUMMARY_MAX);
        }
    }
    Post(GC_MSG_CREATE_CHARACTER, &m_result, sizeof(m_result));
}

GcTransRenameCharacter::GcTransRenameCharacter(const char16_t *oldName, const char16_t *newName, bool paid)
    : GcTrans(GC_TRANS_RENAME_CHARACTER, GC_PROTOCOL_AUTH), m_paid(paid) {
    CopyName(m_result.oldName, oldName, GC_NAME_CHARS);
    CopyName(m_result.newName, newName, GC_NAME_CHARS);
}

// Paid and unpaid renames differ only in the message number sent and in the code posted by
// Complete.
void GcTransRenameCharacter::Send() {
    uintptr_t msg[] = {m_paid ? 55u : 42u, m_transId, MemWordOf(m_result.oldName), MemWordOf(m_result.newName)};
    GcAuthSend(msg, 4);
}

void GcTransRenameCharacter::Complete() {
    m_result.error = m_error;
    if (!m_error) {
        // Looked up by the old name, because the cache still holds that one until the next line
        // changes it.
        if (GcCharacter *c = GcAcctFindCharacter(m_result.oldName, true)) {
            GcAcctRenameCharacter(c, m_result.newName);
            c->value = 0;
        }
    }
    Post(m_paid ? GC_MSG_PAID_RENAME : GC_MSG_RENAME_CHARACTER, &m_result, sizeof(m_result));
}

// ---- Requests with an error-only result ----

GcTransSimple::GcTransSimple(uint32_t code, uint32_t messageId, uint32_t resultCode, const char16_t *text,
                             uint32_t textChars)
    : GcTrans(code, GC_PROTOCOL_AUTH), m_messageId(messageId), m_resultCode(resultCode), m_textChars(textChars) {
    // The limit is the size of m_text, into which the text is copied.
    ASSERT(textChars <= GC_EMAIL_CHARS);
    if (textChars)
        CopyName(m_text, text, textChars);
}

// The optional parts keep a fixed order, value before text, and count tells how many words are in
// use. Opening the store sends {29, id, value}, submitting a code {50, id, text}, and a validation
// request just {23, id}. With both parts the four slots are full.
void GcTransSimple::Send() {
    uintptr_t msg[4] = {m_messageId, m_transId};
    uint32_t count = 2;
    if (m_hasValue)
        msg[count++] = m_value;
    if (m_textChars)
        msg[count++] = MemWordOf(m_text);
    GcAuthSend(msg, count);
}

// Posts one of three records: error and e-mail when m_postText is set, error and value (8 bytes)
// when m_postValue is set, otherwise the error alone (4 bytes).
void GcTransSimple::Complete() {
    m_result.error = m_error;
    if (m_postText) {
        GcEmailResult res{};
        res.error = m_error;
        StrCopy(res.email, m_text, GC_EMAIL_CHARS);
        Post(m_resultCode, &res, sizeof(res));
    } else {
        Post(m_resultCode, &m_result, m_postValue ? sizeof(m_result) : sizeof(m_result.error));
    }
}

GcTransValidationRequest::GcTransValidationRequest()
    : GcTransSimple(GC_TRANS_VALIDATION, 23, GC_MSG_VALIDATION, nullptr, 0) {}

GcTransPasswordReset::GcTransPasswordReset(const char16_t *email)
    : GcTransSimple(GC_TRANS_PASSWORD_RESET, 24, GC_MSG_PASSWORD_RESET, email, GC_EMAIL_CHARS) {
    // Lowers A to Z only, by adding 32 ('A', 65, becomes 'a', 97); other characters stay as they
    // are. It works on the copy, so the result carries the lowered address too.
    for (char16_t *c = m_text; *c; ++c) {
        if (*c >= u'A' && *c <= u'Z')
            *c = char16_t(*c + 32);
    }
    m_postText = true;
}

GcTransAccountValue::GcTransAccountValue()
    : GcTransSimple(GC_TRANS_ACCOUNT_VALUE, 53, GC_MSG_ACCOUNT_VALUE, nullptr, 0) {
    m_postValue = true;
}

GcTransStoreOpen::GcTransStoreOpen(uint32_t value) : GcTransSimple(GC_TRANS_STORE_OPEN, 29, GC_MSG_STORE, nullptr, 0) {
    m_hasValue = true;
    m_value = value;
}

GcTransStoreClose::GcTransStoreClose() : GcTransSimple(GC_TRANS_STORE_CLOSE, 45, GC_MSG_STORE_CLOSE, nullptr, 0) {}

GcTransSubmitCode::GcTransSubmitCode(const char16_t *code)
    : GcTransSimple(GC_TRANS_SUBMIT_CODE, 50, GC_MSG_SUBMIT_CODE, code, 10) {}

// ---- Account and credentials ----

namespace {

// Copies like CopyName and lowers A to Z in the copy, so addresses that differ only in the case of
// these letters give the same digest input.
void LowerCopy(char16_t *dst, const char16_t *src, uint32_t chars) {
    StrCopy(dst, src ? src : u"", chars);
    for (char16_t *c = dst; *c; ++c) {
        if (*c >= u'A' && *c <= u'Z')
            *c = char16_t(*c + 32);
    }
}

}  // namespace

GcTransCreateAccount::GcTransCreateAccount(const char16_t *email, const uint8_t digest[20])
    : GcTrans(GC_TRANS_CREATE_ACCOUNT, GC_PROTOCOL_AUTH) {
    CopyName(m_result.email, email, GC_EMAIL_CHARS);
    memcpy(m_digest, digest, 20);
}

bool GcTransCreateAccount::Connect() {
    return ConnectAuth(0);
}

// Clears the cached account like a login does, and marks the state as changed so that Run posts it
// afterwards.
void GcTransCreateAccount::Send() {
    uintptr_t msg[] = {3, m_transId, MemWordOf(m_result.email), MemWordOf(m_digest)};
    GcAuthSend(msg, 4);
    GcApiClearAccount();
    m_code |= GC_TRANS_STATE_CHANGED;
}

void GcTransCreateAccount::OnText(const char16_t *text) {
    CopyName(m_text, text, GC_EMAIL_CHARS);
}

void GcTransCreateAccount::OnAddress(const ExeAddr &address, uint32_t value) {
    m_result.address = address;
    m_result.value = value;
}

// Closes the connection when cancelled, so that no late answer comes in on it. The cached account
// is not filled here; the outcome travels in the posted record alone.
void GcTransCreateAccount::Complete() {
    if (m_error == GC_ERROR_CANCELLED)
        GcConnClose(GC_CONN_TYPE_AUTH);
    m_result.error = m_error;
    Post(GC_MSG_CREATE_ACCOUNT, &m_result, sizeof(m_result));
}

GcTransChangeEmail::GcTransChangeEmail(const char16_t *newEmail, const char16_t *password)
    : GcTrans(GC_TRANS_CHANGE_EMAIL, GC_PROTOCOL_AUTH), m_stateValue(GcAcct().stateValue) {
    // The addresses have to be lowered before the digests are made from them. A digest depends on
    // address and password together, so a new address needs a new digest even though the password
    // stays the same.
    LowerCopy(m_result.email, GcAcct().accountName, GC_EMAIL_CHARS);
    LowerCopy(m_result.newEmail, newEmail, GC_EMAIL_CHARS);
    GmPasswordDigest(m_result.email, password, m_digestCurrent);
    GmPasswordDigest(m_result.newEmail, password, m_digestNew);
}

// The response is worked out here and not in the constructor, because the challenge belongs to the
// connection and the request may be queued before one exists. A fresh nonce is drawn for each
// message.
void GcTransChangeEmail::Send() {
    uint32_t nonce = 0;
    GmRandomGet(sizeof(nonce), &nonce);
    uint8_t response[20];
    GmChallengeResponse(nonce, GcAuthGetChallenge(), m_digestCurrent, response);
    // When the new address equals the old one after lowering, an empty text is sent in its place.
    const char16_t *newEmail = StrCmp(m_result.email, m_result.newEmail) ? m_result.newEmail : u"";
    uintptr_t msg[] = {5, m_transId, nonce, MemWordOf(response), MemWordOf(m_digestNew), MemWordOf(newEmail)};
    GcAuthSend(msg, 6);
}

void GcTransChangeEmail::Complete() {
    m_result.error = m_error;
    // The cached account name follows the change only if the state value, read when the request
    // was made, was 2 or 3.
    if (!m_error && (m_stateValue == 2 || m_stateValue == 3))
        StrCopy(GcAcct().accountName, m_result.newEmail, GC_EMAIL_CHARS);
    Post(GC_MSG_CHANGE_EMAIL, &m_result, sizeof(m_result));
}

// Both digests use the current address, since only the password changes. The passwords themselves
// are not kept in the request.
GcTransChangePassword::GcTransChangePassword(const char16_t *password, const char16_t *newPassword)
    : GcTrans(GC_TRANS_CHANGE_PASSWORD, GC_PROTOCOL_AUTH) {
    LowerCopy(m_result.email, GcAcct().accountName, GC_EMAIL_CHARS);
    GmPasswordDigest(m_result.email, password, m_digestOld);
    GmPasswordDigest(m_result.email, newPassword, m_digestNew);
}

// Answers the connection's challenge with the old digest, as a change of e-mail does, and sends
// the new digest beside it.
void GcTransChangePassword::Send() {
    uint32_t nonce = 0;
    GmRandomGet(sizeof(nonce), &nonce);
    uint8_t response[20];
    GmChallengeResponse(nonce, GcAuthGetChallenge(), m_digestOld, response);
    uintptr_t msg[] = {25, m_transId, nonce, MemWordOf(response), MemWordOf(m_digestNew)};
    GcAuthSend(msg, 5);
}

void GcTransChangePassword::Complete() {
    m_result.error = m_error;
    Post(GC_MSG_CHANGE_PASSWORD, &m_result, sizeof(m_result));
}

// ---- Store ----

GcTransStoreCatalogue::GcTransStoreCatalogue(bool alt)
    : GcTrans(GC_TRANS_STORE_CATALOGUE, GC_PROTOCOL_AUTH), m_alt(alt) {}

// Both variants share the result record and the posted code; only the message number differs.
void GcTransStoreCatalogue::Send() {
    uintptr_t msg[] = {m_alt ? 48u : 39u, m_transId};
    GcAuthSend(msg, 2);
}

void GcTransStoreCatalogue::Complete() {
    m_result.error = m_error;
    Post(GC_MSG_STORE_CATALOGUE, &m_result, sizeof(m_result));
}

// resultBytes says how much of the union is posted, so it has to match the record that belongs to
// resultCode.
GcTransStore::GcTransStore(uint32_t code, uint32_t resultCode, uint32_t resultBytes)
    : GcTrans(code, GC_PROTOCOL_AUTH), m_resultCode(resultCode), m_resultBytes(resultBytes) {
    ASSERT(resultBytes <= sizeof(m_result));
}

void GcTransStore::AddValue(uintptr_t value) {
    ASSERT(m_msgCount < sizeof(m_msg) / sizeof(m_msg[0]));
    m_msg[m_msgCount++] = value;
}

// Takes up the full width of chars even for a short text, so the space needed follows from the
// widths alone. The message keeps a pointer into m_texts, which stays good as long as the request
// lives.
void GcTransStore::AddText(const char16_t *text, uint32_t chars) {
    ASSERT(m_textUsed + chars <= sizeof(m_texts) / sizeof(m_texts[0]));
    char16_t *at = m_texts + m_textUsed;
    CopyName(at, text, chars);
    m_textUsed += chars;
    AddValue(MemWordOf(at));
}

void GcTransStore::Send() {
    // Fills the slot that the derived constructors leave at 0. They must therefore add the message
    // number first and a 0 second, before anything else.
    m_msg[1] = m_transId;
    GcAuthSend(m_msg, m_msgCount);
}

void GcTransStore::Complete() {
    m_result.error = m_error;
    Post(m_resultCode, &m_result, m_resultBytes);
}

GcTransStoreCreateAccount::GcTransStoreCreateAccount(const uint32_t values[5], const char16_t *const texts[16])
    : GcTransStore(GC_TRANS_STORE_CREATE_ACCOUNT, GC_MSG_STORE, 8) {
    // Width of each text in characters. They add up to 680 of the 1024 in m_texts, and the message
    // uses 2 + 5 + 16 = 23 of its 48 slots.
    static const uint32_t chars[16] = {64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64};
    AddValue(31);
    AddValue(0);
    for (int i = 0; i < 5; ++i)
        AddValue(values[i]);
    for (int i = 0; i < 16; ++i)
        AddText(texts[i], chars[i]);
}

GcTransStorePaymentLogin::GcTransStorePaymentLogin(const char16_t *name, const char16_t *password)
    : GcTransStore(GC_TRANS_STORE_PAYMENT_LOGIN, GC_MSG_STORE, 8) {
    AddValue(36);
    AddValue(0);
    AddText(name, 64);
    AddText(password, 16);
}

GcTransStorePurchase::GcTransStorePurchase(uint32_t productCount, const uint32_t *productIds,
                                           const uint32_t *quantities, const uint32_t values[5],
                                           const char16_t *cardNumber, const char16_t *cardCode,
                                           const char16_t *expiry, const char16_t *const texts[11])
    : GcTransStore(GC_TRANS_STORE_PURCHASE, GC_MSG_STORE_PURCHASE, sizeof(GcPurchaseResult)) {
    ASSERTMSG(productCount <= GC_STORE_PRODUCTS_MAX, "itemCount <= arrsize(trans->m_productIds)");
    // Widths of the texts passed in; with 32 for the card's digits and 8 for the expiry the
    // request uses 414 characters of m_texts.
    static const uint32_t chars[11] = {64, 64, 28, 4, 4, 12, 32, 28, 64, 64, 10};
    char16_t card[32], code[6];
    StrCopy(card, cardNumber ? cardNumber : u"", 32);
    StrCopy(code, cardCode ? cardCode : u"", 6);
    // The number and code are encrypted into a member because the message points at the block, and
    // this constructor's local arrays are gone by the time Send runs.
    QrlEncryptCredentials(sizeof(m_cardBlock), m_cardBlock, card, code);
    // The card's last four characters travel in the clear.
    uint32_t len = StrLen(card);
    char16_t expiryText[8];
    // Puts a zero before a month of one digit: "1/2025" becomes "01/2025", which with its
    // terminator just fills the eight characters, while "12/25" is copied as it is. The first
    // character is tested so that an empty text is not read past its end.
    if (expiry && expiry[0] && expiry[1] == u'/')
        StrPrintf(expiryText, 8, u"0%s", expiry);
    else
        StrCopy(expiryText, expiry ? expiry : u"", 8);
    AddValue(54);
    AddValue(0);
    for (int i = 0; i < 5; ++i)
        AddValue(values[i]);
    AddValue(MemWordOf(m_cardBlock));
    // For a number of 16 characters the copy starts at offset 12; with four or fewer it starts at
    // 0.
    AddText(card + (len > 4 ? len - 4 : 0), 32);
    // The order of the message is fixed: six texts, then the expiry, then the other five.
    for (int i = 0; i < 6; ++i)
        AddText(texts[i], chars[i]);
    AddText(expiryText, 8);
    for (int i = 6; i < 11; ++i)
        AddText(texts[i], chars[i]);
    // With no products the pointers are not read and may be null; the message then carries two
    // counts of 0.
    if (productCount) {
        memcpy(m_lists[0], productIds, productCount * 4);
        memcpy(m_lists[1], quantities, productCount * 4);
    }
    // Each list goes out as its length followed by its address, so the count appears twice.
    AddValue(productCount);
    AddValue(MemWordOf(m_lists[0]));
    AddValue(productCount);
    AddValue(MemWordOf(m_lists[1]));
}

GcTransStorePhonePayment::GcTransStorePhonePayment(uint32_t value1, uint32_t value2, uint32_t value3,
                                                   const char16_t *phone)
    : GcTransStore(GC_TRANS_STORE_PHONE_PAYMENT, GC_MSG_STORE_PHONE_PAYMENT, sizeof(GcPurchaseResult)) {
    AddValue(51);
    AddValue(0);
    AddValue(value1);
    AddValue(value2);
    AddValue(value3);
    AddText(phone, 18);
}

GcTransStorePhoneQuote::GcTransStorePhoneQuote(uint32_t value1, uint32_t value2)
    : GcTransStore(GC_TRANS_STORE_PHONE_QUOTE, GC_MSG_STORE_PHONE_QUOTE, sizeof(GcPhoneQuoteResult)) {
    AddValue(52);
    AddValue(0);
    AddValue(value1);
    AddValue(value2);
}

GcTransStorePriceQuote::GcTransStorePriceQuote(uint32_t count, const uint32_t *productIds, const uint32_t *list2)
    : GcTransStore(GC_TRANS_STORE_PRICE_QUOTE, GC_MSG_STORE_PRICE_QUOTE, sizeof(GcPriceQuoteResult)) {
    // Guards the copies below, since each row of m_lists holds GC_STORE_PRODUCTS_MAX entries.
    ASSERTMSG(count <= GC_STORE_PRODUCTS_MAX, "itemCount <= arrsize(trans->m_productIds)");
    if (count) {
        memcpy(m_lists[0], productIds, count * 4);
        memcpy(m_lists[1], list2, count * 4);
    }
    AddValue(43);
    AddValue(0);
    AddValue(count);
    AddValue(MemWordOf(m_lists[0]));
    AddValue(count);
    AddValue(MemWordOf(m_lists[1]));
}

// ---- Account data ----

GcTransSetAuthData::GcTransSetAuthData(uint32_t bytes, const void *data)
    : GcTrans(GC_TRANS_SET_AUTH_DATA, GC_PROTOCOL_AUTH), m_bytes(bytes) {
    ASSERTMSG(bytes <= sizeof(m_authData), "bytes <= sizeof(trans->m_authData)");
    if (bytes)
        memcpy(m_authData, data, bytes);
}

// Announces the total with message 33 and then sends the data in pieces of at most 512 bytes with
// message 32, all under one transaction id. 1300 bytes go as 512, 512 and 276. As the loop tests
// at its end, 0 bytes still send one empty piece.
void GcTransSetAuthData::Send() {
    constexpr uint32_t CHUNK = 512;
    uintptr_t total[] = {33, m_transId, m_bytes};
    GcAuthSend(total, 3);
    uint32_t at = 0;
    do {
        uint32_t n = m_bytes - at < CHUNK ? m_bytes - at : CHUNK;
        uintptr_t chunk[] = {32, m_transId, n, MemWordOf(m_authData + at)};
        GcAuthSend(chunk, 4);
        at += n;
    } while (at < m_bytes);
}

void GcTransSetAuthData::Complete() {
    // The error word comes from the server; its all-ones value is the cache's
    // "still pending" mark, which would keep the data unreadable.
    if (m_error == GC_NET_PENDING) {
        LogMsg(2, u"Login server answered the account data with error %u; taken as refused", m_error);
        m_error = GC_ERROR_REPLY_REFUSED;
    }
    // GcTransLogin::Complete reads this same field to see whether the account data has arrived.
    GcAcct().authDataError = m_error;
    uint32_t error = m_error;
    Post(GC_MSG_AUTH_DATA, &error, sizeof(error));
}

// ---- Friends ----

GcTransFriend::GcTransFriend(const char16_t *characterName, const char16_t *friendName, const uint8_t *friendId,
                             uint32_t value)
    : GcTrans(GC_TRANS_FRIEND, GC_PROTOCOL_AUTH), m_byId(friendId != nullptr) {
    m_result.value = value;
    if (friendId)
        memcpy(m_result.friendId, friendId, 16);
    CopyName(m_result.characterName, characterName, GC_NAME_CHARS);
    CopyName(m_result.friendName, friendName, GC_NAME_CHARS);
}

void GcTransFriend::Send() {
    // A friend known by id goes out with message 12; otherwise message 26 names both the character
    // and the friend.
    if (m_byId) {
        uintptr_t msg[] = {12, m_transId, m_result.value, MemWordOf(m_result.friendId)};
        GcAuthSend(msg, 4);
    } else {
        uintptr_t msg[] = {26, m_transId, m_result.value, MemWordOf(m_result.characterName),
                           MemWordOf(m_result.friendName)};
        GcAuthSend(msg, 5);
    }
}

// An empty or null text is ignored, so the name given by the caller stays in the result.
void GcTransFriend::OnText(const char16_t *text) {
    if (text && text[0])
        StrCopy(m_result.friendName, text, GC_NAME_CHARS);
}

void GcTransFriend::Complete() {
    m_result.error = m_error;
    Post(GC_MSG_FRIEND, &m_result, sizeof(m_result));
}

GcTransFriendRename::GcTransFriendRename(const uint8_t friendId[16], const char16_t *name)
    : GcTrans(GC_TRANS_FRIEND_RENAME, GC_PROTOCOL_AUTH) {
    memcpy(m_result.friendId, friendId, 16);
    CopyName(m_result.name, name, GC_NAME_CHARS);
}

void GcTransFriendRename::Send() {
    uintptr_t msg[] = {27, m_transId, MemWordOf(m_result.friendId), MemWordOf(m_result.name)};
    GcAuthSend(msg, 4);
}

// Unlike GcTransFriend, this takes any text: null or empty leaves the name empty in the posted
// result.
void GcTransFriendRename::OnText(const char16_t *text) {
    CopyName(m_result.name, text, GC_NAME_CHARS);
}

void GcTransFriendRename::Complete() {
    m_result.error = m_error;
    Post(GC_MSG_FRIEND_RENAME, &m_result, sizeof(m_result));
}

// ---- Counts ----

GcTransDistrictCounts::GcTransDistrictCounts(uint32_t value1, uint32_t value2, uint32_t value3)
    : GcTrans(GC_TRANS_DISTRICT_COUNTS, GC_PROTOCOL_AUTH) {
    m_result.values[0] = value1;
    m_result.values[1] = value2;
    m_result.values[2] = value3;
}

void GcTransDistrictCounts::Send() {
    // The second and third values change places in the message: a request made with 1, 2, 3 sends
    // 1, 3, 2, while the posted record keeps the caller's order.
    uintptr_t msg[] = {11, m_transId, m_result.values[0], m_result.values[2], m_result.values[1]};
    GcAuthSend(msg, 5);
}

void GcTransDistrictCounts::Complete() {
    m_result.error = m_error;
    Post(GC_MSG_DISTRICT_COUNTS, &m_result, sizeof(m_result));
}

GcTransAccountContent::GcTransAccountContent() : GcTrans(GC_TRANS_ACCOUNT_CONTENT, GC_PROTOCOL_AUTH) {}

void GcTransAccountContent::Send() {
    uintptr_t msg[] = {21, m_transId};
    GcAuthSend(msg, 2);
}

void GcTransAccountContent::Complete() {
    m_result.error = m_error;
    Post(GC_MSG_ACCOUNT_CONTENT, &m_result, sizeof(m_result));
}

// ---- The list ----

void GcTransRunList() {
    // A request may make another (the login library's notifications do):
    // the outer run picks it up.
    if (s_running)
        return;
    s_running = true;
    // The front is read afresh each time, because Run deletes a finished request. False from Run
    // means the front one must wait, and those behind it wait too.
    while (!s_list.empty()) {
        if (!s_list.front()->Run())
            break;
    }
    s_running = false;
}

void GcTransCancel(uint32_t mask) {
    for (GcTrans *t : s_list) {
        // A bare type names one request type; a mask with class bits names
        // classes only, so its empty type part matches nothing.
        bool byClass = (mask & t->m_code & 0xFFFF0000u) != 0;
        // For example, mask 0x000C names deleting a character alone, while 0x40000000 hits each
        // request whose code has the game bit, such as GC_TRANS_PLAY.
        bool byType = !(mask & 0xFFFF0000u) && (mask & 0xFFFF) == (t->m_code & 0xFFFF);
        if (byClass || byType)
            t->m_error = GC_ERROR_CANCELLED;
    }
    if (mask & GC_TRANS_CLOSE_GAME)
        GcGameCancel();
}

GcTrans *GcTransFind(uint32_t transId) {
    for (GcTrans *t : s_list) {
        if (t->m_transId == transId)
            return t;
    }
    return nullptr;
}

bool GcTransFinish(uint32_t transId, uint32_t error) {
    GcTrans *t = GcTransFind(transId);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING) {
        // A server's answer to no request of ours (a mangled id, or one we
        // stopped waiting for): dropped, and said, since whatever waits for
        // the right one goes on waiting.
        LogMsgA(2, "Server answer %u (error %u) dropped: no request %u is waiting", transId, error, transId);
        return false;
    }
    // Only recorded here; the result is posted when GcTransRunList next reaches the request.
    t->m_state = GC_TRANS_STATE_DONE;
    t->m_error = error;
    return error == 0;
}

void GcTransOnText(uint32_t transId, const char16_t *text) {
    GcTrans *t = GcTransFind(transId);
    if (t && t->m_state == GC_TRANS_STATE_WAITING)
        t->OnText(text);
}

void GcTransOnAddress(uint32_t transId, const ExeAddr &address, uint32_t value, uint32_t error) {
    GcTrans *t = GcTransFind(transId);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING) {
        LogMsgA(2, "Server address for request %u dropped: no request %u is waiting", transId, transId);
        return;
    }
    // Handed over before the request is marked done, so that the address is in the result by the
    // time Complete posts it.
    t->OnAddress(address, value);
    t->m_state = GC_TRANS_STATE_DONE;
    t->m_error = error;
}

void GcTransDestroyAll() {
    // Timers still set for these requests do no harm, as ReplyTimeout looks the id up and finds
    // nothing.
    while (!s_list.empty())
        delete s_list.front();
}

uint32_t GcTransGetCount() {
    return uint32_t(s_list.size());
}

void GcTransSetCounter(uint32_t value) {
    s_counter = value;
}
