// The registry reads that are the same on every platform, written over the
// platform's key calls.
#include "base/os/osreg.h"

#include "base/os/exe/errdump/ederror.h"

#include <string>

void OsRegGetProgramString(const char16_t *programName, const char16_t *valueName,
                           char16_t *dest, unsigned maxChars) {
    ASSERTMSG(programName, "programName");
    ASSERTMSG(valueName, "valueName");
    ASSERTMSG(dest, "dest");
    ASSERTMSG(maxChars, "maxChars");
    std::u16string sub = u"Software\\" + std::u16string(programName);
    HOsRegKey key = OsRegOpenKey(OsRegMachine(), sub.c_str(), OS_REG_READ);
    if (!key)
        key = OsRegOpenKey(OsRegUser(), sub.c_str(), OS_REG_READ);
    dest[0] = 0;
    if (!key)
        return;
    OsRegGetString(key, valueName, maxChars, dest);
    OsRegCloseKey(key);
}
