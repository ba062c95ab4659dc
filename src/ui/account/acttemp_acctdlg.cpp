// TEMPORARY: the login client's additions the dialogs call, until they land.
#include "main/neighbours/nbrecord.h"
#include "ui/account/actdefs.h"

namespace {
const char16_t *const *s_tempNames;
uint32_t s_tempCount;
}  // namespace

void GcApiGetGameAccountList(GcGameAccountList *out) {
    out->items = s_tempNames;
    out->count = s_tempNames ? s_tempCount : 0;
}

void GcApiSendAuthCode(const char16_t *code, uint32_t remember) {
    NbRecord("GcApiSendAuthCode(%S, %u)", code, remember);
}

void GcApiTestSetGameAccountList(const char16_t *const *names, uint32_t count) {
    s_tempNames = names;
    s_tempCount = count;
}
