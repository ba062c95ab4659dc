/*
 * Starts libcrypto from a local static, initialised once even across threads.
 */
#include "base/crypt/cptlib.h"

#include <openssl/crypto.h>

#include "base/os/exe/errdump/ederror.h"

void CptLibInit() {
    static const bool s_ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    ASSERT(s_ready);
}
