// Requests of the login client: each conversation with the login server, and
// the entering of a game server, is one request in a first-in-first-out list.
// Only the head request advances; its result is posted as a message event.
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"

// Error codes shared with the user interface.
enum : uint32_t {
    GC_ERROR_NONE = 0,
    // Set by GcTransCancel. Login and account creation also close the login connection when they
    // end with it.
    GC_ERROR_CANCELLED = 1,
    // Given to a login server request whose connection dropped or was replaced, and to one whose
    // deadline passed.
    GC_ERROR_CONNECTION_LOST = 7,
    GC_ERROR_CATALOGUE_FULL = 10,
    // Makes Run post the login state after the result, whichever request ended with it.
    GC_ERROR_LOGIN_STATE = 14,
};

// The way is NEW, CONNECTING, WAITING, DONE, which is not the order of the numbers, so states must
// not be compared by size. A request can also end in an earlier state when m_error is set.
enum : uint32_t {
    GC_TRANS_STATE_NEW = 0,
    GC_TRANS_STATE_DONE = 1,
    GC_TRANS_STATE_CONNECTING = 2,
    GC_TRANS_STATE_WAITING = 3,
};

// Tells Run which connection to ask for its status; other values are refused there.
enum : uint32_t {
    GC_PROTOCOL_GAME = 0,
    GC_PROTOCOL_AUTH = 3,
};

// Class bits in the upper half of a request code. GcTransCancel uses them to stop whole groups at
// once.
inline constexpr uint32_t GC_TRANS_AUTH = 0x80000000u;
inline constexpr uint32_t GC_TRANS_GAME = 0x40000000u;
// Carried by none of the request codes below; as part of a cancel mask it makes GcTransCancel call
// GcGameCancel as well.
inline constexpr uint32_t GC_TRANS_CLOSE_GAME = 0x20000000u;
// Added to m_code while a request runs and not part of the codes below, so mask it out before
// comparing m_code with one of them.
inline constexpr uint32_t GC_TRANS_STATE_CHANGED = 0x10000000u;

// The low 16 bits are the type and the upper bits the class: 0x8 for the login server alone, 0xc
// for requests that also count as game requests. GcTransCancel can match on the type alone, so
// each type number must stay unique.
enum : uint32_t {
    // Its type number is 0, so a cancel mask of 0 names this request.
    GC_TRANS_CREATE_ACCOUNT = 0x80000000u,
    GC_TRANS_LOGIN = 0x80000001u,
    GC_TRANS_CHANGE_EMAIL = 0x80000002u,
    GC_TRANS_PASSWORD_RESET = 0x80000004u,
    GC_TRANS_CHANGE_PASSWORD = 0x80000005u,
    GC_TRANS_VALIDATION = 0x80000003u,
    GC_TRANS_ACCOUNT_CONTENT = 0x8000000bu,
    GC_TRANS_DISTRICT_COUNTS = 0xc000000eu,
    GC_TRANS_FRIEND_RENAME = 0x80000018u,
    GC_TRANS_STORE_OPEN = 0x8000001cu,
    GC_TRANS_STORE_CATALOGUE = 0x8000001du,
    GC_TRANS_STORE_CREATE_ACCOUNT = 0x8000001eu,
    GC_TRANS_STORE_PAYMENT_LOGIN = 0x8000001fu,
    GC_TRANS_STORE_PURCHASE = 0x80000020u,
    GC_TRANS_STORE_PHONE_PAYMENT = 0x80000021u,
    GC_TRANS_STORE_PHONE_QUOTE = 0x80000022u,
    GC_TRANS_STORE_PRICE_QUOTE = 0x80000023u,
    GC_TRANS_STORE_CLOSE = 0x80000024u,
    GC_TRANS_ACCOUNT_VALUE = 0x80000025u,
    GC_TRANS_SET_AUTH_DATA = 0x80000007u,
    GC_TRANS_DELETE_CHARACTER = 0x8000000cu,
    GC_TRANS_PLAY = 0xc000000fu,
    GC_TRANS_ENTER_GAME = 0xc0000010u,
    GC_TRANS_SELECT_CHARACTER = 0x80000011u,
    GC_TRANS_CREATE_CHARACTER = 0x80000012u,
    GC_TRANS_RENAME_CHARACTER = 0x80000013u,
    GC_TRANS_FRIEND = 0x80000016u,
    GC_TRANS_SUBMIT_CODE = 0x80000026u,
};

// Message codes posted to the user interface.
enum : uint32_t {
    GC_MSG_SERVER_VALUE = 10,
    GC_MSG_LOGIN = 14,
    GC_MSG_ACCOUNT_STATE_VALUE = 15,
    GC_MSG_VALIDATION = 17,
    GC_MSG_CREATE_ACCOUNT = 13,
    GC_MSG_CHANGE_EMAIL = 16,
    GC_MSG_PASSWORD_RESET = 18,
    GC_MSG_CHANGE_PASSWORD = 19,
    GC_MSG_ACCOUNT_CONTENT = 25,
    GC_MSG_DISTRICT_COUNTS = 27,
    GC_MSG_FRIEND = 38,
    GC_MSG_FRIEND_RENAME = 39,
    GC_MSG_ACCOUNT_MESSAGE = 48,
    GC_MSG_ACCOUNT_MESSAGES = 50,
    // Shared by opening the store, creating a store account and the payment login, so the code
    // alone does not tell which of them finished.
    GC_MSG_STORE = 55,
    GC_MSG_STORE_CATALOGUE = 56,
    GC_MSG_STORE_PURCHASE = 59,
    GC_MSG_STORE_PRICE_QUOTE = 60,
    GC_MSG_STORE_PHONE_QUOTE = 190,
    GC_MSG_STORE_PHONE_PAYMENT = 201,
    GC_MSG_STORE_CLOSE = 62,
    GC_MSG_ACCOUNT_VALUE = 193,
    GC_MSG_AUTH_DATA = 21,
    GC_MSG_ACCOUNT_UPDATE = 26,
    GC_MSG_PLAY = 29,
    GC_MSG_ENTER_GAME = 30,
    GC_MSG_GAME_CLOSED = 31,
    GC_MSG_DELETE_CHARACTER = 33,
    GC_MSG_SELECT_CHARACTER = 35,
    GC_MSG_CREATE_CHARACTER = 36,
    GC_MSG_RENAME_CHARACTER = 37,
    GC_MSG_LOGIN_STATE = 43,
    GC_MSG_NOTICE = 46,
    GC_MSG_MOTD = 51,
    GC_MSG_SERVER_HISTORY = 162,
    GC_MSG_SUBMIT_CODE = 191,
    GC_MSG_PAID_RENAME = 203,
    GC_MSG_SECONDARY_AUTH = 205,
};

// Array sizes in characters, not bytes: a name takes up 40 bytes in a record and an e-mail address
// 128.
inline constexpr uint32_t GC_NAME_CHARS = 20;
inline constexpr uint32_t GC_EMAIL_CHARS = 64;
inline constexpr uint32_t GC_SUMMARY_MAX = 64;

// Posted with code 14 (login results, also those of the login library).
struct GcLoginResult {
    // The records below all begin with the error, which is 0 on success. Their sizes are checked
    // at compile time because they are posted as plain bytes, so a changed field shows up at once.
    uint32_t error;
    char16_t accountName[GC_EMAIL_CHARS];
    char16_t characterName[GC_NAME_CHARS];
    char16_t loginText[GC_NAME_CHARS];
    // Filled by OnAddress together with the territory.
    ExeAddr address;
    uint32_t territory;
    uint32_t stateValue;
    uint32_t accountValue2;
    uint32_t accountType;
    uint8_t accountId[16];
    uint8_t characterId[16];
    // The 4 bytes before this field are padding: the character id ends at offset 284, and the
    // 64-bit flags begin at 288.
    uint64_t flags1;
    uint64_t flags2;
    uint32_t byteValue;
    uint32_t renameCount;
    // Message 27: the licence version the account accepted; with error 45
    // the two words are the suspension's values.
    uint32_t eulaVersion;
    uint32_t finishValue;
    // Message 34: the matrix card is asked for, and the three cells.
    uint32_t matrixCardRequested;
    uint32_t matrixCardCells[3];
    uint16_t status[4];
};
static_assert(sizeof(GcLoginResult) == 344);

struct GcPlayResult {
    uint32_t error;
    // Also what Send builds its message from; index 3 becomes the account's current territory on
    // success.
    uint32_t values[5];
    uint8_t characterId[16];
    uint8_t block[16];
    ExeAddr address;
    uint32_t value;
};
static_assert(sizeof(GcPlayResult) == 84);

struct GcEnterResult {
    uint32_t error;
    // value1 to value3 go into words 3 to 5 of the greeting to the game server, value4 and value5
    // into its last two.
    uint32_t value1;
    uint32_t value2;
    ExeAddr address;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
};
static_assert(sizeof(GcEnterResult) == 48);

struct GcSelectResult {
    uint32_t error;
    char16_t name[GC_NAME_CHARS];
    uint8_t characterId[16];
    ExeAddr address;
    uint32_t value;
};
static_assert(sizeof(GcSelectResult) == 88);

struct GcNameResult {
    uint32_t error;
    char16_t name[GC_NAME_CHARS];
};
static_assert(sizeof(GcNameResult) == 44);

struct GcCreateCharacterResult {
    uint32_t error;
    // How many bytes of summary are in use; the rest of the array stays zero.
    uint32_t summaryBytes;
    char16_t name[GC_NAME_CHARS];
    uint8_t summary[GC_SUMMARY_MAX];
};
static_assert(sizeof(GcCreateCharacterResult) == 112);

struct GcRenameResult {
    uint32_t error;
    // The new name comes before the old one here, the reverse of the constructor's arguments and
    // of the message sent.
    char16_t newName[GC_NAME_CHARS];
    char16_t oldName[GC_NAME_CHARS];
};
static_assert(sizeof(GcRenameResult) == 84);

struct GcCreateAccountResult {
    uint32_t error;
    // Puts the flags at offset 8 without hidden padding; zero2 rounds the record up to 184 bytes
    // in the same way.
    uint32_t zero;
    uint64_t flags1;
    uint64_t flags2;
    char16_t email[GC_EMAIL_CHARS];
    ExeAddr address;
    uint32_t value;
    uint32_t zero2;
};
static_assert(sizeof(GcCreateAccountResult) == 184);

struct GcChangeEmailResult {
    uint32_t error;
    char16_t email[GC_EMAIL_CHARS];
    char16_t newEmail[GC_EMAIL_CHARS];
};
static_assert(sizeof(GcChangeEmailResult) == 260);

struct GcEmailResult {
    uint32_t error;
    char16_t email[GC_EMAIL_CHARS];
};
static_assert(sizeof(GcEmailResult) == 132);

struct GcFriendResult {
    uint32_t error;
    uint32_t value;
    uint8_t friendId[16];
    char16_t characterName[GC_NAME_CHARS];
    char16_t friendName[GC_NAME_CHARS];
};
static_assert(sizeof(GcFriendResult) == 104);

struct GcFriendRenameResult {
    uint32_t error;
    uint8_t friendId[16];
    char16_t name[GC_NAME_CHARS];
};
static_assert(sizeof(GcFriendRenameResult) == 60);

struct GcDistrictResult {
    uint32_t error;
    // The values of the request, handed back in the caller's order.
    uint32_t values[3];
    uint32_t total;
    uint32_t counts[11];
};
static_assert(sizeof(GcDistrictResult) == 64);

struct GcContentResult {
    uint32_t error;
    uint32_t value;
    // How many of the eight pairs are in use.
    uint32_t pairCount;
    uint32_t pairs[8][2];
};
static_assert(sizeof(GcContentResult) == 76);

inline constexpr uint32_t GC_CATALOGUE_MAX = 128;

// Item floats are kept by component: blocks[b][f][i] is float f of block b
// of item i.
struct GcCatalogueResult {
    uint32_t error;
    uint32_t values[2];
    // How many entries of items, and of the last index of blocks, are in use; GC_CATALOGUE_MAX is
    // the limit.
    uint32_t itemCount;
    uint32_t items[GC_CATALOGUE_MAX];
    float blocks[3][4][GC_CATALOGUE_MAX];
    char16_t text[16];
    // Without it the record would be 6704 bytes: 16 for the first fields, 512 for the items, 6144
    // for the floats and 32 for the text. These 4064 bring it to 10768.
    uint8_t reserved[4064];  // the record keeps its published size
};
static_assert(sizeof(GcCatalogueResult) == 10768);

inline constexpr uint32_t GC_STORE_PRODUCTS_MAX = 128;

struct GcPurchaseResult {
    uint32_t error;
    uint32_t value1;
    // The third value comes before the second, so fill these by name and not by position.
    uint32_t value3;
    uint32_t value2;
    float floats[5];  // the third negated
};
static_assert(sizeof(GcPurchaseResult) == 36);

struct GcPriceQuoteResult {
    uint32_t error;
    uint32_t value1;
    uint32_t value3;
    uint32_t zero;
    float floats[5];  // the third negated
    // How many entries of the two lists are in use; each list has room for 16.
    uint32_t count;
    uint32_t list1[16];
    uint32_t list2[16];
};
static_assert(sizeof(GcPriceQuoteResult) == 168);

struct GcPhoneQuoteResult {
    uint32_t error;
    uint32_t value;
    float amount;
    char16_t text4[4];
    char16_t text20[20];
    char16_t text16[16];
};
static_assert(sizeof(GcPhoneQuoteResult) == 92);

struct GcValueResult {
    uint32_t error;
    uint32_t value;
};

// Base of the requests. Constructing one already puts it in the list, and Run deletes it at the
// end, so it must come from new and the caller must not delete it or keep the pointer. A derived
// class supplies Send for the message and Complete for the result, and overrides Connect or the On
// methods where the defaults do not fit.
class GcTrans {
public:
    GcTrans(uint32_t code, uint32_t protocol);
    // Virtual because Run and GcTransDestroyAll delete requests through a pointer to this base.
    virtual ~GcTrans();

    // Starts connecting and returns at once; false means not yet, and Run asks again later.
    virtual bool Connect();
    // Called once, when the connection is up; the request is then already waiting for its answer.
    virtual void Send() = 0;
    // Called once, just before the request is deleted, also after an error or a cancel and even if
    // Send never ran.
    virtual void Complete() = 0;
    virtual void OnText(const char16_t *text);
    // Stores what came with a server address; the request is marked done right after it.
    virtual void OnAddress(const ExeAddr &address, uint32_t value);

    // One step of the request; true once it finished and was destroyed.
    bool Run();

    // One of the codes above; Send or Complete may add GC_TRANS_STATE_CHANGED to it.
    uint32_t m_code;
    uint32_t m_protocol;
    uint32_t m_state = GC_TRANS_STATE_NEW;
    // Any value other than 0 ends the request at the next Run, whatever its state.
    uint32_t m_error = 0;
    // The login connection the message went out on; stays 0 for game requests.
    uint32_t m_connId = 0;
    // Matches answers to their request and is also the key of the deadline timer.
    uint32_t m_transId;
    bool m_deadline = false;  // the reply's deadline timer is set
    // Set when the deadline passes; makes Run close the login connection once the result is
    // posted.
    bool m_timedOut = false;

protected:
    bool ConnectAuth(uint32_t group);
    void Post(uint32_t msgCode, const void *data, uint32_t bytes);
};

class GcTransLogin : public GcTrans {
public:
    GcTransLogin(const uint8_t userId[16], const uint8_t token[16], bool noCharacterName,
                 const char16_t *characterName, const char16_t *loginText);
    bool Connect() override;
    void Send() override;
    void Complete() override;
    void OnAddress(const ExeAddr &address, uint32_t value) override;

    uint8_t m_userId[16];
    uint8_t m_token[16];
    // When set, a successful login is followed by message 14 with the value 1.
    bool m_noCharacterName;
    // Starts zeroed and takes in the answers as they arrive; Complete sets its error and posts it.
    GcLoginResult m_result{};
    // Collected while the login runs and copied to the account only on success; m_itemCount must
    // not go beyond the 50 places.
    uint32_t m_items[50] = {};
    uint32_t m_itemCount = 0;
};

class GcTransPlay : public GcTrans {
public:
    // values: the three values, the territory, the last value.
    GcTransPlay(const uint32_t values[5], const uint8_t characterId[16], const uint8_t block[16]);
    void Send() override;
    void Complete() override;
    void OnAddress(const ExeAddr &address, uint32_t value) override;

    GcPlayResult m_result{};
};

// The one request here that uses the game protocol. Its data leaves with Connect, so Send is
// empty, and it has no reply deadline.
class GcTransEnterGameServer : public GcTrans {
public:
    GcTransEnterGameServer(uint32_t value1, uint32_t value2, const ExeAddr &address, uint32_t value3,
                           uint32_t value4, uint32_t value5);
    bool Connect() override;
    void Send() override;
    void Complete() override;

    GcEnterResult m_result{};
};

class GcTransSelectCharacter : public GcTrans {
public:
    explicit GcTransSelectCharacter(const char16_t *name);
    void Send() override;
    void Complete() override;
    void OnAddress(const ExeAddr &address, uint32_t value) override;

    GcSelectResult m_result{};
};

class GcTransDeleteCharacter : public GcTrans {
public:
    explicit GcTransDeleteCharacter(const char16_t *name);
    void Send() override;
    void Complete() override;

    GcNameResult m_result{};
};

class GcTransCreateCharacter : public GcTrans {
public:
    GcTransCreateCharacter(const char16_t *name, const uint8_t characterId[16], uint32_t summaryBytes,
                           const void *summary);
    void Send() override;
    void Complete() override;

    // Kept out of the posted record and not sent; it goes into the cached character once the
    // server has agreed.
    uint8_t m_characterId[16];
    GcCreateCharacterResult m_result{};
};

class GcTransRenameCharacter : public GcTrans {
public:
    GcTransRenameCharacter(const char16_t *oldName, const char16_t *newName, bool paid);
    void Send() override;
    void Complete() override;

    // Chooses message 55 over 42, and result code 203 over 37.
    bool m_paid;
    GcRenameResult m_result{};
};

// A rename the account pays for: message 55, result code 203.
class GcTransPaidRename : public GcTransRenameCharacter {
public:
    GcTransPaidRename(const char16_t *oldName, const char16_t *newName)
        : GcTransRenameCharacter(oldName, newName, true) {}
};

// Requests that send one message {transaction id [, value] [, text]} and
// post only their error (and the value a reply left).
class GcTransSimple : public GcTrans {
public:
    GcTransSimple(uint32_t code, uint32_t messageId, uint32_t resultCode, const char16_t *text, uint32_t textChars);
    void Send() override;
    void Complete() override;

    uint32_t m_messageId;
    uint32_t m_resultCode;
    char16_t m_text[GC_EMAIL_CHARS] = {};
    // The width given to the constructor, not the length of the text: an empty text is still sent
    // when this is not 0.
    uint32_t m_textChars;
    // Needed beside m_value because 0 is a value that can be sent.
    bool m_hasValue = false;
    uint32_t m_value = 0;
    bool m_postValue = false;      // result {error, value}
    bool m_postText = false;       // result {error, text}
    GcValueResult m_result{};
};

class GcTransValidationRequest : public GcTransSimple {
public:
    GcTransValidationRequest();
};

// The e-mail goes out lower-cased and comes back in the result.
class GcTransPasswordReset : public GcTransSimple {
public:
    explicit GcTransPasswordReset(const char16_t *email);
};

// Result {error, value of reply 38}.
class GcTransAccountValue : public GcTransSimple {
public:
    GcTransAccountValue();
};

class GcTransStoreOpen : public GcTransSimple {
public:
    explicit GcTransStoreOpen(uint32_t value);
};

class GcTransStoreClose : public GcTransSimple {
public:
    GcTransStoreClose();
};

class GcTransSubmitCode : public GcTransSimple {
public:
    explicit GcTransSubmitCode(const char16_t *code);
};

class GcTransCreateAccount : public GcTrans {
public:
    GcTransCreateAccount(const char16_t *email, const uint8_t digest[20]);
    bool Connect() override;
    void Send() override;
    void Complete() override;
    void OnText(const char16_t *text) override;
    void OnAddress(const ExeAddr &address, uint32_t value) override;

    uint8_t m_digest[20];
    char16_t m_text[GC_EMAIL_CHARS] = {};
    GcCreateAccountResult m_result{};
};

// Changes of e-mail or password prove the current password by a response to
// the connection's challenge.
class GcTransChangeEmail : public GcTrans {
public:
    GcTransChangeEmail(const char16_t *newEmail, const char16_t *password);
    void Send() override;
    void Complete() override;

    // Proves the current password: Send turns it into a response and does not send the digest
    // itself.
    uint8_t m_digestCurrent[20];
    // Made from the new address and the same password, and sent as it is.
    uint8_t m_digestNew[20];
    // Read from the account when the request is made, so a change while it waits does not affect
    // what Complete does.
    uint32_t m_stateValue;
    GcChangeEmailResult m_result{};
};

class GcTransChangePassword : public GcTrans {
public:
    GcTransChangePassword(const char16_t *password, const char16_t *newPassword);
    void Send() override;
    void Complete() override;

    uint8_t m_digestOld[20];
    uint8_t m_digestNew[20];
    GcEmailResult m_result{};
};

class GcTransStoreCatalogue : public GcTrans {
public:
    explicit GcTransStoreCatalogue(bool alt = false);
    void Send() override;
    void Complete() override;

    bool m_alt;
    GcCatalogueResult m_result{};
};

// The same catalogue, asked for with message 48.
class GcTransStoreCatalogueAlt : public GcTransStoreCatalogue {
public:
    GcTransStoreCatalogueAlt() : GcTransStoreCatalogue(true) {}
};

// Store requests that send one prepared message (values and texts as
// message values) and fill their result from replies 28, 30, 31 and 36.
class GcTransStore : public GcTrans {
public:
    // A derived constructor adds the message number, then a 0 that Send replaces with the
    // transaction id, then the rest in message order.
    GcTransStore(uint32_t code, uint32_t resultCode, uint32_t resultBytes);
    void Send() override;
    void Complete() override;
    // Keeps a text for the message; the message refers to the copy.
    void AddText(const char16_t *text, uint32_t chars);
    void AddValue(uintptr_t value);

    uint32_t m_resultCode;
    uint32_t m_resultBytes;
    // Slots of the message; the purchase fills the most, 25 of 48.
    uintptr_t m_msg[48] = {};
    uint32_t m_msgCount = 0;
    // Must be part of the object, because m_msg holds pointers into it from the constructor until
    // Send.
    char16_t m_texts[1024] = {};
    uint32_t m_textUsed = 0;
    // One row for the product ids, one for the quantities or other values that go with them, index
    // by index.
    uint32_t m_lists[2][GC_STORE_PRODUCTS_MAX] = {};
    uint8_t m_cardBlock[256] = {};
    // One request fills one of these records. The error is the first field in each, so Complete
    // can set it without knowing which record is in use.
    union {
        uint32_t error;
        GcValueResult value;
        GcPurchaseResult purchase;
        GcPriceQuoteResult quote;
        GcPhoneQuoteResult phone;
    } m_result{};
};

class GcTransStoreCreateAccount : public GcTransStore {
public:
    // Five values and sixteen texts in the order the store screen gives them.
    GcTransStoreCreateAccount(const uint32_t values[5], const char16_t *const texts[16]);
};

class GcTransStorePaymentLogin : public GcTransStore {
public:
    GcTransStorePaymentLogin(const char16_t *name, const char16_t *password);
};

// The products and quantities are two lists of productCount entries each. Card number, code and
// expiry may be null and then count as empty.
class GcTransStorePurchase : public GcTransStore {
public:
    GcTransStorePurchase(uint32_t productCount, const uint32_t *productIds, const uint32_t *quantities,
                         const uint32_t values[5], const char16_t *cardNumber, const char16_t *cardCode,
                         const char16_t *expiry, const char16_t *const texts[11]);
};

class GcTransStorePhonePayment : public GcTransStore {
public:
    GcTransStorePhonePayment(uint32_t value1, uint32_t value2, uint32_t value3, const char16_t *phone);
};

class GcTransStorePhoneQuote : public GcTransStore {
public:
    GcTransStorePhoneQuote(uint32_t value1, uint32_t value2);
};

class GcTransStorePriceQuote : public GcTransStore {
public:
    GcTransStorePriceQuote(uint32_t count, const uint32_t *productIds, const uint32_t *list2);
};

class GcTransSetAuthData : public GcTrans {
public:
    GcTransSetAuthData(uint32_t bytes, const void *data);
    void Send() override;
    void Complete() override;

    uint32_t m_bytes;
    // A copy of the caller's data, since the request may wait in the list; only the first m_bytes
    // bytes are set.
    uint8_t m_authData[2048];
};

class GcTransFriend : public GcTrans {
public:
    // By names when friendId is null, else by id.
    GcTransFriend(const char16_t *characterName, const char16_t *friendName, const uint8_t *friendId,
                  uint32_t value);
    void Send() override;
    void Complete() override;
    void OnText(const char16_t *text) override;

    // Remembers whether an id was given, as the zeroed id in the result would not tell an absent
    // one from an id of zeros.
    bool m_byId;
    GcFriendResult m_result{};
};

class GcTransFriendRename : public GcTrans {
public:
    GcTransFriendRename(const uint8_t friendId[16], const char16_t *name);
    void Send() override;
    void Complete() override;
    void OnText(const char16_t *text) override;

    GcFriendRenameResult m_result{};
};

class GcTransDistrictCounts : public GcTrans {
public:
    GcTransDistrictCounts(uint32_t value1, uint32_t value2, uint32_t value3);
    void Send() override;
    void Complete() override;

    GcDistrictResult m_result{};
};

class GcTransAccountContent : public GcTrans {
public:
    GcTransAccountContent();
    void Send() override;
    void Complete() override;

    GcContentResult m_result{};
};

// Has to be called again after an answer, a cancel or a change of connection, since those only
// leave marks on the requests. Calls from within a running request return at once.
void GcTransRunList();
// Only marks the matching requests; each posts its result when it reaches the front, and one that
// was not yet started never connects.
void GcTransCancel(uint32_t mask);
// Gives null for an id that is not in the list. The pointer is good only until the list next runs,
// because a finished request is deleted there.
GcTrans *GcTransFind(uint32_t transId);
// True only if a waiting request took the answer and the error is 0, so false covers both a
// failure and an answer that was dropped.
bool GcTransFinish(uint32_t transId, uint32_t error);
// Passes a text on without ending the request; a text for a request that is not waiting is dropped
// without a log line.
void GcTransOnText(uint32_t transId, const char16_t *text);
// Passes the address on and ends the request with the given error, so no separate GcTransFinish is
// needed.
void GcTransOnAddress(uint32_t transId, const ExeAddr &address, uint32_t value, uint32_t error);
// Shutdown: every request is destroyed without completing.
void GcTransDestroyAll();
uint32_t GcTransGetCount();
// Test hook: the transaction counter.
void GcTransSetCounter(uint32_t value);
