/*
 * Offers the client's account, character, store and game-server requests as plain functions over
 * one shared GcAccount. A typical request creates a GcTrans object and calls GcTransRunList to get
 * the list moving; the getters read what s_account holds at that moment. GcApiStartup has to run
 * before requests and GcApiShutdown takes the parts down again. Test hooks can intercept many of
 * the requests before anything is created. The character list has a name index beside it, and the
 * item list has to stay sorted, so changes to either go through the GcAcct functions.
 */
#include "net/cli/gcapi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/gcconn.h"
#include "param/param.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/gamelib/gmrules.h"
#include "net/msg/msgconn.h"

namespace {

// The login library's port: a numeric option without a command-line name.
constexpr uint32_t PARAM_PORTAL_PORT = 52;

// The single account state; GcAcct hands out a reference to it, so changes made through that are
// seen here at once.
GcAccount s_account;
// Position of each listed name (the first of equal names), so a server's
// replies never scan the list.
std::unordered_map<std::u16string, uint32_t> s_characterIndex;
// Exists between GcApiStartup and GcApiShutdown and is null outside that span.
MsgQueue *s_flushQueue;
const char16_t *s_portalOption = u"";
GcApiAuthDataHook s_authDataHook;
GcApiRequestHook s_requestHook;
// Placeholder for "the current territory": GcApiPlay replaces it with the stored one, and
// GcApiSetCurrentTerritory refuses to store it.
constexpr uint32_t TERRITORY_CURRENT = 0xFFFFFFFDu;  // -3
float s_floatValue;
constexpr uint32_t LANGUAGE_MAX = 10;

// An empty name also makes GcApiIsLoggedIn answer false.
void ClearCurrentCharacter() {
    s_account.characterName[0] = 0;
    memset(s_account.characterId, 0, sizeof(s_account.characterId));
}

}  // namespace

GcAccount &GcAcct() {
    return s_account;
}

// Looks the name up exactly, case included. With add set, an unknown name gets a new entry unless
// the list is full, in which case the result is null. The pointer leads into s_account.characters,
// so do not hold it across changes to the list.
GcCharacter *GcAcctFindCharacter(const char16_t *name, bool add) {
    auto it = s_characterIndex.find(std::u16string(name));
    if (it != s_characterIndex.end())
        return &s_account.characters[it->second];
    if (!add || s_account.characters.Count() >= GC_CHARACTERS_MAX)
        return nullptr;
    GcCharacter *c = s_account.characters.New();
    // Clears the entry, so fields other than the name start at zero.
    memset(c, 0, sizeof(*c));
    StrCopy(c->name, name, GC_NAME_CHARS);
    // New has already counted the entry, so its position is Count() - 1.
    s_characterIndex.emplace(std::u16string(c->name), s_account.characters.Count() - 1);
    return c;
}

void GcAcctRenameCharacter(GcCharacter *c, const char16_t *newName) {
    StrCopy(c->name, newName, GC_NAME_CHARS);
    // Rebuilt from scratch, because the old name may now belong to a later entry of the same name.
    // emplace does not overwrite, so with equal names at positions 1 and 3 the index keeps 1.
    s_characterIndex.clear();
    for (uint32_t i = 0; i < s_account.characters.Count(); ++i)
        s_characterIndex.emplace(std::u16string(s_account.characters[i].name), i);
}

// List and index are emptied together; a leftover index entry would point at a position that no
// longer exists.
void GcAcctClearCharacters() {
    s_account.characters.SetCount(0);
    s_characterIndex.clear();
}

// Orders items by their low 16 bits, the type. GcApiGetAccountItemCount searches by halving and
// gives wrong answers on an unsorted list.
void GcAcctSortItems() {
    std::sort(s_account.items.Ptr(), s_account.items.Term(),
              [](uint32_t a, uint32_t b) { return (a & 0xFFFF) < (b & 0xFFFF); });
}

void GcApiClearAccount() {
    ClearCurrentCharacter();
    s_account.messages.SetCount(0);
    s_account.items.SetCount(0);
    // While this is pending, GcApiSetAuthData refuses changed data and GcApiGetAuthData must not
    // be called.
    s_account.authDataError = GC_NET_PENDING;
    s_account.accountValue2 = 0;
}

MsgQueue *GcApiGetFlushQueue() {
    return s_flushQueue;
}

void GcPost(uint32_t code, const void *data, uint32_t bytes) {
    GcEventPost(0, code, data, bytes);
}

void GcPostLoginState() {
    uint32_t state = GcApiIsLoggedIn() ? 1 : 0;
    GcPost(GC_MSG_LOGIN_STATE, &state, sizeof(state));
}

void GcApiSetPasswordLength(uint32_t chars) {
    GcAcct().passwordChars = chars;
}

uint32_t GcApiGetPasswordLength() {
    return GcAcct().passwordChars;
}

// ---- Life cycle ----

void GcApiSetPortalOption(const char16_t *text) {
    // Keeps the pointer and not a copy, so the text has to live until GcApiStartup reads it.
    s_portalOption = text ? text : u"";
}

bool GcApiStartup(uint32_t port) {
    // Events are bound to the context active at this moment, so the call has to come from the one
    // that should receive them.
    GcEventSetContext(EventContextGetActive());
    s_flushQueue = MsgQueueCreate(16);
    bool stop = false;
    const char16_t *portal = s_portalOption[0] ? s_portalOption : ParamGetString(PARAM_PORTAL);
    // A failed portal ends the startup only when stop is set. Otherwise the failure is logged and
    // the client carries on without it.
    if (!GcPortalInit(portal, ParamGetValue(PARAM_PORTAL_PORT), &stop)) {
        if (stop)
            return false;
        LogMsg(1, u"Portal initialize failed = %u", 0u);
    }
    // On by default; PARAM_NOFQDN overrides it. The connection code gets the final value before
    // GcConnInit runs.
    ParamSetFlag(PARAM_FQDN, 1);
    if (ParamGetFlag(PARAM_NOFQDN))
        ParamSetFlag(PARAM_FQDN, 0);
    GcConnSetFqdn(ParamGetFlag(PARAM_FQDN) != 0);
    GcAuthRegister();
    GcAuthMotdOpen();
    GcGameRegister();
    GcConnInit(port);
    GcSrvRegister();
    ExeAddr last = GcConnLoadLastAddress();
    GcConnSelectGroup(0, &last);
    return true;
}

void GcApiShutdown() {
    // Requests go first, and queued messages are flushed while the connections are still up.
    GcTransDestroyAll();
    if (s_flushQueue)
        MsgQueueFlush(s_flushQueue);
    GcGameCloseBindings();
    GcConnShutdown();
    // The portal is taken down in two steps: cleanup starts here, and the unload follows after
    // GcConnWait.
    if (GcPortalIsLoaded())
        GcPortalStartCleanup();
    GcEventSetContext(nullptr);
    GcGameDestroyBindings();
    GcConnReleaseUnbound();
    GcConnWait();
    GcAuthUnregister();
    GcAuthMotdClose();
    GcGameUnregister();
    if (GcPortalIsLoaded())
        GcPortalUnload();
    GcSrvUnregister();
    if (s_flushQueue)
        MsgQueueDestroy(s_flushQueue);
    // From here on GcApiFlushMessages returns at once.
    s_flushQueue = nullptr;
}

void GcApiFlushMessages(uint32_t intervalMs) {
    if (!s_flushQueue)
        return;
    // The interval is set even when nothing is sent. The queue is flushed only if its delay has
    // run out; with time still left the messages wait for a later call.
    MsgQueueSetInterval(s_flushQueue, intervalMs);
    if (MsgQueueGetDelay(s_flushQueue) <= 0)
        MsgQueueFlush(s_flushQueue);
}

// ---- Requests ----

void GcApiLogout() {
    // All bits set, so the cancel covers every request type, and the list is run before the
    // connection logs out.
    GcTransCancel(0xFFFFFFFFu);
    GcTransRunList();
    GcAuthLogout();
    // Has to precede GcPostLoginState: it empties the character name, so the posted state is 0.
    GcApiClearAccount();
    GcPostLoginState();
    GcAcctClearCharacters();
    // The working and the received flags are reset together, so neither getter returns values of
    // the old account.
    s_account.flags1 = s_account.flags1Received = 0;
    s_account.flags2 = s_account.flags2Received = 0;
}

void GcApiCreateAccount(const char16_t *email, const char16_t *password) {
    // With a hook set, the call is reported to it and no request is made.
    if (s_requestHook)
        return s_requestHook("GcApiCreateAccount", email, password, 0);
    GcTransCancel(0xFFFFFFFFu);
    char16_t kept[GC_EMAIL_CHARS];
    // Null counts as an empty text. The digest is built from this same copy, so it matches the
    // address handed to the request even if that was cut.
    StrCopy(kept, email ? email : u"", GC_EMAIL_CHARS);
    char16_t pass[101];
    StrCopy(pass, password ? password : u"", 101);
    uint8_t digest[GM_DIGEST_BYTES];
    GmPasswordDigest(kept, pass, digest);
    // The pointer is not kept here: GcTransRunList takes no argument, and GcApiShutdown calls
    // GcTransDestroyAll.
    new GcTransCreateAccount(kept, digest);
    GcTransRunList();
}

void GcApiChangeEmail(const char16_t *newEmail, const char16_t *password) {
    if (s_requestHook)
        return s_requestHook("GcApiChangeEmail", newEmail, password, 0);
    new GcTransChangeEmail(newEmail, password);
    GcTransRunList();
}

void GcApiChangePassword(const char16_t *password, const char16_t *newPassword) {
    new GcTransChangePassword(password, newPassword);
    GcTransRunList();
}

// True means the data is already current or a request for it was started; false means the
// account's data is still pending and the caller has to try again. A hook replaces all of this and
// supplies the result.
bool GcApiSetAuthData(uint32_t bytes, const void *data) {
    ASSERTMSG(bytes <= GC_AUTH_DATA_MAX, "bytes <= sizeof(trans->m_authData)");
    if (s_authDataHook)
        return s_authDataHook(bytes, data);
    TArray<uint8_t> &cache = s_account.authData;
    // Unchanged data needs no request. Testing for zero bytes first keeps memcmp away from a null
    // pointer.
    if (cache.Count() == bytes && (!bytes || !memcmp(cache.Ptr(), data, bytes)))
        return true;
    if (s_account.authDataError == GC_NET_PENDING)
        return false;
    new GcTransSetAuthData(bytes, data);
    // The cache takes the new data at once, without waiting for a reply, so a repeated call with
    // the same bytes starts no second request.
    cache.SetCount(0);
    cache.AddRange(static_cast<const uint8_t *>(data), bytes);
    GcTransRunList();
    return true;
}

void GcApiGetAuthData(TArray<uint8_t> *data) {
    ASSERTMSG(data, "data");
    // Call this only once the account's data is no longer pending. The caller's array is emptied
    // and then receives a copy.
    ASSERTMSG(s_account.authDataError != GC_NET_PENDING, "s_authDataError != NET_PENDING");
    data->SetCount(0);
    data->AddArray(s_account.authData);
}

bool GcApiGetAccountMessage(const uint8_t id[16], GcAccountMessage *info) {
    ASSERTMSG(info, "info");
    for (uint32_t i = 0; i < s_account.messages.Count(); ++i) {
        if (!memcmp(s_account.messages[i].id, id, 16)) {
            *info = s_account.messages[i];
            return true;
        }
    }
    // No message has this id; info is left as it was.
    return false;
}

void GcApiRequestPasswordReset(const char16_t *email) {
    new GcTransPasswordReset(email);
    GcTransRunList();
}

void GcApiQueryAccountContent() {
    new GcTransAccountContent();
    GcTransRunList();
}

void GcApiQueryAccountValue() {
    new GcTransAccountValue();
    GcTransRunList();
}

void GcApiQueryDistrictCounts(uint32_t value1, uint32_t value2, uint32_t value3) {
    new GcTransDistrictCounts(value1, value2, value3);
    GcTransRunList();
}

void GcApiFriendAddByName(const char16_t *characterName, const char16_t *friendName, uint32_t value) {
    // Adding by name passes the character's name and no id; GcApiFriendAddById uses the same
    // request with an id and no character name.
    new GcTransFriend(characterName, friendName, nullptr, value);
    GcTransRunList();
}

void GcApiFriendAddById(const uint8_t friendId[16], const char16_t *name, uint32_t value) {
    new GcTransFriend(nullptr, name, friendId, value);
    GcTransRunList();
}

void GcApiFriendSetName(const uint8_t friendId[16], const char16_t *name) {
    new GcTransFriendRename(friendId, name);
    GcTransRunList();
}

void GcApiStoreOpen(uint32_t value) {
    // GcApiTestHookRequest answers true when a hook took the call, and then no request is created.
    // The other store calls follow the same pattern.
    if (GcApiTestHookRequest("GcApiStoreOpen", nullptr, nullptr, value))
        return;
    new GcTransStoreOpen(value);
    GcTransRunList();
}

void GcApiStoreGetCatalogue() {
    if (GcApiTestHookRequest("GcApiStoreGetCatalogue", nullptr, nullptr, 0))
        return;
    new GcTransStoreCatalogue(false);
    GcTransRunList();
}

void GcApiStoreGetCatalogueAlt() {
    if (GcApiTestHookRequest("GcApiStoreGetCatalogueAlt", nullptr, nullptr, 0))
        return;
    new GcTransStoreCatalogueAlt();
    GcTransRunList();
}

void GcApiStoreCreateAccount(const uint32_t values[5], const char16_t *const texts[16]) {
    // A hook sees only the first two texts and the first value; the request gets all of them.
    if (GcApiTestHookRequest("GcApiStoreCreateAccount", texts[0], texts[1], values[0]))
        return;
    new GcTransStoreCreateAccount(values, texts);
    GcTransRunList();
}

void GcApiStorePaymentLogin(const char16_t *name, const char16_t *password) {
    if (GcApiTestHookRequest("GcApiStorePaymentLogin", name, password, 0))
        return;
    new GcTransStorePaymentLogin(name, password);
    GcTransRunList();
}

void GcApiStorePurchase(uint32_t productCount, const uint32_t *productIds, const uint32_t *quantities,
                        const uint32_t values[5], const char16_t *cardNumber, const char16_t *cardCode,
                        const char16_t *expiry, const char16_t *const texts[11]) {
    // Just the product count is reported to a hook; the card details are not passed to it.
    if (GcApiTestHookRequest("GcApiStorePurchase", nullptr, nullptr, productCount))
        return;
    new GcTransStorePurchase(productCount, productIds, quantities, values, cardNumber, cardCode, expiry, texts);
    GcTransRunList();
}

void GcApiStorePhonePayment(uint32_t value1, uint32_t value2, uint32_t value3, const char16_t *phone) {
    // The hook takes two texts and one number, so value1 travels as text. Twelve characters are
    // enough for 4294967295, which has ten digits, and the terminator.
    char16_t item[12];
    StrPrintf(item, 12, u"%u", value1);
    if (GcApiTestHookRequest("GcApiStorePhonePayment", item, phone, value2))
        return;
    new GcTransStorePhonePayment(value1, value2, value3, phone);
    GcTransRunList();
}

void GcApiStorePhoneQuote(uint32_t value1, uint32_t value2) {
    char16_t product[12];
    StrPrintf(product, 12, u"%u", value1);
    if (GcApiTestHookRequest("GcApiStorePhoneQuote", product, nullptr, value2))
        return;
    new GcTransStorePhoneQuote(value1, value2);
    GcTransRunList();
}

void GcApiStorePriceQuote(uint32_t count, const uint32_t *productIds, const uint32_t *list2) {
    if (GcApiTestHookRequest("GcApiStorePriceQuote", nullptr, nullptr, count))
        return;
    new GcTransStorePriceQuote(count, productIds, list2);
    GcTransRunList();
}

void GcApiStoreClose() {
    if (GcApiTestHookRequest("GcApiStoreClose", nullptr, nullptr, 0))
        return;
    new GcTransStoreClose();
    GcTransRunList();
}

void GcApiRequestValidation() {
    if (s_requestHook)
        return s_requestHook("GcApiRequestValidation", nullptr, nullptr, 0);
    new GcTransValidationRequest();
    GcTransRunList();
}

void GcApiSubmitCode(const char16_t *code) {
    new GcTransSubmitCode(code);
    GcTransRunList();
}

void GcApiDeleteCharacter(const char16_t *name) {
    new GcTransDeleteCharacter(name);
    GcTransRunList();
}

void GcApiSelectCharacter(const char16_t *name) {
    if (s_requestHook)
        return s_requestHook("GcApiSelectCharacter", name, nullptr, 0);
    new GcTransSelectCharacter(name);
    GcTransRunList();
}

void GcApiCreateCharacter(const char16_t *name, const uint8_t characterId[16], uint32_t summaryBytes,
                          const void *summary) {
    new GcTransCreateCharacter(name, characterId, summaryBytes, summary);
    GcTransRunList();
}

void GcApiRenameCharacter(const char16_t *oldName, const char16_t *newName) {
    if (s_requestHook)
        return s_requestHook("GcApiRenameCharacter", oldName, newName, 0);
    new GcTransRenameCharacter(oldName, newName, false);
    GcTransRunList();
}

void GcApiPaidRename(const char16_t *oldName, const char16_t *newName) {
    if (s_requestHook)
        return s_requestHook("GcApiPaidRename", oldName, newName, 0);
    new GcTransPaidRename(oldName, newName);
    GcTransRunList();
}

void GcApiPlay(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t territory, const char16_t *characterName,
               const uint8_t characterId[16], const uint8_t block[16], uint32_t value5) {
    // Cancels what is under way in the GC_TRANS_GAME group before the new play request joins the
    // list.
    GcTransCancel(GC_TRANS_GAME);
    if (territory == TERRITORY_CURRENT)
        territory = s_account.currentTerritory;
    // A null name keeps the current character and ignores the id passed in. The request below
    // reads the stored id, so it has to be updated first.
    if (characterName) {
        StrCopy(s_account.characterName, characterName, GC_NAME_CHARS);
        memcpy(s_account.characterId, characterId, 16);
    }
    // The territory takes the fourth place, ahead of value5.
    uint32_t values[5] = {value1, value2, value3, territory, value5};
    new GcTransPlay(values, s_account.characterId, block);
    GcTransRunList();
}

void GcApiPlayDefault() {
    const uint8_t zero[16] = {};
    // Plays with the character chosen earlier. With current territory 2, the values sent on are
    // 11, 0, 0, 2, 0.
    GcApiPlay(11, 0, 0, TERRITORY_CURRENT, nullptr, zero, zero, 0);
}

void GcApiEnterGameServer(uint32_t value1, uint32_t value2, const ExeAddr &address, uint32_t value3,
                          uint32_t value4, uint32_t value5) {
    GcTransCancel(GC_TRANS_GAME | GC_TRANS_CLOSE_GAME);
    new GcTransEnterGameServer(value1, value2, address, value3, value4, value5);
    GcTransRunList();
}

void GcApiCancelRequest(uint32_t type) {
    if (s_requestHook)
        return s_requestHook("GcApiCancelRequest", nullptr, nullptr, type);
    // The hook above gets the full type, while the cancel works on the low 16 bits. A login has a
    // second half in the portal, which is cancelled first.
    type &= 0xFFFF;
    if (type == (GC_TRANS_LOGIN & 0xFFFF))
        GcPortalCancelLogin();
    GcTransCancel(type);
    GcTransRunList();
}

// ---- Direct messages ----

void GcApiSetLanguage(uint32_t index) {
    // Indices 0 to 10 are accepted. Choosing the language already set sends nothing.
    if (index > LANGUAGE_MAX || index == s_account.language)
        return;
    s_account.language = index;
    // A message is an array of words: its number, then its values. The 2 passed to GcAuthSend
    // counts both words.
    uintptr_t msg[] = {22, index};
    GcAuthSend(msg, 2);
}

void GcApiSetPlayerStatus(uint32_t status) {
    uintptr_t msg[] = {14, status};
    GcAuthSend(msg, 2);
}

bool GcApiGuildRefresh() {
    return GcAuthIsConnected();
}

void GcApiSendText(const char16_t *text) {
    char16_t buf[256];
    // Null is sent as an empty text, and longer text is cut to 255 characters. The message holds a
    // pointer to this local buffer, which is gone once the function returns.
    StrCopy(buf, text ? text : u"", 256);
    uintptr_t msg[] = {17, MemWordOf(buf)};
    GcAuthSend(msg, 2);
}

void GcApiSendChoice(uint8_t choice) {
    uintptr_t msg[] = {38, choice};
    GcAuthSend(msg, 2);
}

// ---- Queries ----

void GcApiGetAccountName(char16_t *buffer, uint32_t chars) {
    ASSERTMSG(buffer, "buffer");
    StrCopy(buffer, s_account.accountName, chars);
}

uint32_t GcApiGetAccountType() {
    return s_account.accountType;
}

uint32_t GcApiGetAccountTerritory() {
    return s_account.accountTerritory;
}

void GcApiTestSetAuthDataHook(GcApiAuthDataHook hook) {
    s_authDataHook = hook;
}

// Returns false when no hook is set, which tells the caller to go on with the real request.
bool GcApiTestHookRequest(const char *call, const char16_t *text1, const char16_t *text2, uint32_t value) {
    if (!s_requestHook)
        return false;
    s_requestHook(call, text1, text2, value);
    return true;
}

// Null removes the hook, and requests run normally again.
void GcApiTestSetRequestHook(GcApiRequestHook hook) {
    s_requestHook = hook;
}

void GcApiTestSetAccountName(const char16_t *name) {
    StrCopy(s_account.accountName, name, GC_EMAIL_CHARS);
}

void GcApiTestSetAccountTerritory(uint32_t territory) {
    s_account.accountTerritory = territory;
}

void GcApiTestSetAccountFlags(uint64_t flags1, uint64_t flags2) {
    s_account.flags1 = s_account.flags1Received = flags1;
    s_account.flags2 = s_account.flags2Received = flags2;
}

void GcApiTestSetAccountItems(const uint32_t *items, uint32_t count) {
    s_account.items.SetCount(0);
    s_account.items.AddRange(items, count);
    // The caller's items may come in any order, and the count lookup needs them sorted.
    GcAcctSortItems();
}

void GcApiTestSetServerHistory(const uint32_t *values, uint32_t count) {
    constexpr uint32_t slots = sizeof(s_account.history) / sizeof(s_account.history[0]);
    // Unused slots become zero, which is where GcApiGetServerStats stops averaging. Values beyond
    // the last slot are ignored.
    memset(s_account.history, 0, sizeof(s_account.history));
    for (uint32_t i = 0; i < count && i < slots; ++i)
        s_account.history[i] = values[i];
}

uint32_t GcApiGetCurrentTerritory() {
    return s_account.currentTerritory;
}

void GcApiSetCurrentTerritory(uint32_t territory) {
    // Storing the placeholder would leave GcApiPlay with no real territory to put in its place.
    if (territory != TERRITORY_CURRENT)
        s_account.currentTerritory = territory;
}

void GcApiSetFloatValue(uint32_t bits) {
    // Copies the bit pattern without converting the number: 0x3F800000 becomes 1.0.
    memcpy(&s_floatValue, &bits, sizeof(bits));
}

float GcApiGetFloatValue() {
    return s_floatValue;
}

uint32_t GcApiGetRenameCreditsUsed() {
    return s_account.renameCount;
}

void GcApiCountRenameCreditUsed() {
    ++s_account.renameCount;
}

uint32_t GcApiGetLanguage() {
    return s_account.language;
}

// A non-zero argument selects the working flags, zero the flags as received.
uint64_t GcApiGetAccountFlags(uint32_t working) {
    return working ? s_account.flags1 : s_account.flags1Received;
}

uint64_t GcApiGetAccountFlags2(uint32_t working) {
    return working ? s_account.flags2 : s_account.flags2Received;
}

// An item packs its type in the low 16 bits and its count in the high 16, so 0x0003000A is type 10
// with count 3. Types not in the list give 0.
uint32_t GcApiGetAccountItemCount(uint32_t type) {
    const uint32_t *items = s_account.items.Ptr();
    uint32_t lo = 0, hi = s_account.items.Count();
    // Narrows down to the first item whose type is not below the wanted one. For types 2, 5, 5, 9
    // and a search for 5, hi drops to 2 and then 1, lo rises to 1, and the first 5 is found.
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if ((items[mid] & 0xFFFF) < type)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_account.items.Count() && (items[lo] & 0xFFFF) == type)
        return items[lo] >> 16;
    return 0;
}

bool GcApiGetCharacter(uint32_t index, GcCharacter *out) {
    if (index >= s_account.characters.Count()) {
        // An index past the end gives a zeroed record as well as false.
        memset(out, 0, sizeof(*out));
        return false;
    }
    *out = s_account.characters[index];
    return true;
}

void GcApiGetCharacterByName(const char16_t *name, GcCharacter *out) {
    // Zeroed first, so a name that is not found leaves an empty record. A null name stands for the
    // current character.
    memset(out, 0, sizeof(*out));
    if (const GcCharacter *c = GcAcctFindCharacter(name ? name : s_account.characterName, false))
        *out = *c;
}

bool GcApiSendCharacterSummary(const char16_t *name, const uint8_t key[16], uint32_t bytes, const uint8_t *data) {
    // The record the login server keeps for the character and hands back
    // with the character list; the game server tells the server itself.
    GcCharacter *c = name ? GcAcctFindCharacter(name, false) : nullptr;
    // Zero bytes is allowed, even with null data, and stores an empty summary.
    if (!c || bytes > GC_SUMMARY_MAX || (bytes && !data)) {
        LogMsgA(2, "Character summary of %u bytes not stored: %s", bytes, c ? "too long" : "no such character");
        return false;
    }
    static const uint8_t s_noKey[16] = {};
    // The key is compared only if one was passed and both it and the stored id differ from
    // s_noKey; otherwise the name alone decides.
    if (key && memcmp(key, s_noKey, 16) && memcmp(c->id, s_noKey, 16) && memcmp(key, c->id, 16)) {
        LogMsgA(2, "Character summary not stored: the key names another character");
        return false;
    }
    // Clears the whole buffer, so a shorter summary leaves no tail of a longer one behind.
    memset(c->summary, 0, sizeof(c->summary));
    if (bytes)
        memcpy(c->summary, data, bytes);
    c->summaryBytes = bytes;
    return true;
}

void GcApiGetCurrentCharacter(char16_t name[GC_NAME_CHARS], uint8_t id[16]) {
    StrCopy(name, s_account.characterName, GC_NAME_CHARS);
    memcpy(id, s_account.characterId, 16);
}

void GcApiGetMachineId(uint8_t *guid) {
    ASSERTMSG(guid, "guid");
    GcAuthGetMachineId(guid);
}

int GcApiGetServerValue(uint32_t *out) {
    uint32_t connId;
    // A connection error takes precedence: its status is returned and the value set to all ones.
    // Otherwise the stored value comes with its own status, which the caller still has to check.
    int status = GcAuthConnGetStatus(&connId);
    if (status) {
        *out = 0xFFFFFFFFu;
        return status;
    }
    *out = s_account.serverValue;
    return int(s_account.serverValueStatus);
}

uint32_t GcApiGetMotdState() {
    return s_account.motdState;
}

void GcApiGetServerStats(uint32_t *latest, uint32_t *average) {
    *latest = s_account.history[0];
    uint32_t sum = 0, n = 0;
    // Averages at most ten leading entries and stops at the first zero. A history of 30, 50, 40, 0
    // gives latest 30 and average 120 / 3 = 40; an empty history gives 0 for both.
    while (n < 10 && s_account.history[n])
        sum += s_account.history[n++];
    *average = n ? sum / n : 0;
}

float GcApiGetServerLoad() {
    return s_account.serverLoad;
}

void GcApiSetServerLoad(float load) {
    s_account.serverLoad = load;
}

bool GcApiIsLoggedIn() {
    // A connection login is not enough: a current character has to be set too, for example by
    // GcApiPlay.
    return s_account.characterName[0] && GcAuthConnIsLoggedIn();
}
