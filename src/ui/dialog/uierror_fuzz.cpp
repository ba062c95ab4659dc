// Fuzz target over the texts of failed requests: any result record of any
// error context, with any field values (server texts without their end,
// control characters, odd territories, addresses and store details), must
// give a valid coded text and never end the process.
#include <cstring>

#include "base/rtl/rtlprop.h"
#include "fuzz/fuzzseed.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gctrans.h"
#include "ui/dialog/uierror.h"

namespace {

// A seed's first byte is an index into this table, so its order matters: 1 picks the login
// context, 3 the password reset, 6 entering the game and 11 the store. Moving an entry turns the
// seeds below into records of another context without any error.
const uint32_t s_contexts[] = {
    UI_ERROR_CONTEXT_CREATE_ACCOUNT, UI_ERROR_CONTEXT_LOGIN,          UI_ERROR_CONTEXT_CHANGE_EMAIL,
    UI_ERROR_CONTEXT_PASSWORD_RESET, UI_ERROR_CONTEXT_SERVER,         UI_ERROR_CONTEXT_CONNECT,
    UI_ERROR_CONTEXT_ENTER_GAME,     UI_ERROR_CONTEXT_GAME_LEFT,      UI_ERROR_CONTEXT_PLAY,
    UI_ERROR_CONTEXT_RENAME,         UI_ERROR_CONTEXT_PAID_RENAME,    UI_ERROR_CONTEXT_STORE,
    UI_ERROR_CONTEXT_STORE_PURCHASE, UI_ERROR_CONTEXT_STORE_QUOTE,    2,
};
constexpr size_t CONTEXTS = sizeof(s_contexts) / sizeof(s_contexts[0]);
constexpr size_t RECORD_BYTES = sizeof(GcLoginResult);  // the largest record read

// {context index, connected flag, record bytes...}
FuzzInput Seed(uint8_t context, uint8_t connected, const void *record, size_t bytes) {
    FuzzInput in = {context, connected};
    const auto *p = static_cast<const uint8_t *>(record);
    in.insert(in.end(), p, p + bytes);
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    GcLoginResult login{};
    login.error = 45;
    // For error 45 the login result carries the suspension in these two fields: eulaVersion holds
    // the minutes and finishValue the reason.
    login.eulaVersion = 59;
    login.finishValue = 25;
    login.status[0] = 0xFFFF;
    seeds->push_back(Seed(1, 0, &login, sizeof(login)));
    login.error = 8;
    login.territory = 3;
    login.address.family = 2;
    login.address.addr = 0x0100007F;
    seeds->push_back(Seed(1, 1, &login, sizeof(login)));
    GcEmailResult email{};
    email.error = 21;
    // Filled to the last unit, so a reader meets no terminator inside the array.
    for (char16_t &c : email.email)
        c = u'x';
    seeds->push_back(Seed(3, 0, &email, sizeof(email)));
    const UiErrorStoreRecord store{175, 1205};
    seeds->push_back(Seed(11, 0, &store, sizeof(store)));
    GcEnterResult enter{};
    enter.error = 7;
    enter.address.port = 0x1234;
    seeds->push_back(Seed(6, 1, &enter, sizeof(enter)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    // An input that gets this far runs in a property context of its own, and the previous one is
    // put back at the end.
    PropContext *saved = PropContextGet();
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    // Zeroed and as large as the largest record, so a short input still gives a whole record whose
    // missing tail is zeros.
    uint8_t record[RECORD_BYTES] = {};
    std::memcpy(record, data + 2, size - 2 < RECORD_BYTES ? size - 2 : RECORD_BYTES);
    MissionCliContext *mission = MissionCliContextGet();
    if (data[1] & 1) {
        mission->playerFlags |= PLAYER_FLAG_CONNECTED;
        // The server address is cut from the end of the same buffer, so the input needs no further
        // field for it and mutations still reach it.
        std::memcpy(mission->transfer.server, record + RECORD_BYTES - sizeof(mission->transfer.server),
                    sizeof(mission->transfer.server));
    }
    uint32_t code = 0;
    const CodedString *text = UiErrorText(s_contexts[data[0] % CONTEXTS], record, &code);
    // The trap turns an invalid coded text into a crash, which is how the fuzzer learns of it.
    if (!TextValidateCoded(text))
        __builtin_trap();
    TextFlushBuffers();
    PropContextDestroy(context);
    PropContextSet(saved);
    return 0;
}
