// Fuzz target over the preference blocks the servers keep for the account
// and for a character (the login server's account data, game message 182):
// the input's first byte chooses the block's kind, the rest is the block.
// Older versions go through the upgrade stages. A block is refused or read;
// either way every flag and choice stays in range and the block built from
// the state reads back to the same block.
#include <cstdlib>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "fuzz/fuzzseed.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/prconst.h"
#include "pref/print.h"

namespace {

// The preference store inside a context of its own for one input or for
// the seeds; the store itself is made once, as the client makes it.
class Context {
public:
    Context() : m_previous(PropContextGet()), m_prop(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
        PropContextSet(m_prop);
        TimeSetContext(uint64_t(1) << 40, 0);
        static const bool s_done = [] {
            ParamSetFlag(PARAM_PREFRESETLOCAL, 1);  // no local file is read
            PrefInitialize();
            return true;
        }();
        (void)s_done;
    }
    ~Context() {
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

private:
    PropContext *m_previous;
    PropContext *m_prop;
};

std::vector<uint8_t> Build(uint32_t location) {
    TArray<uint8_t> block;
    PrefDataBuild(location, &block);
    return std::vector<uint8_t>(block.Ptr(), block.Ptr() + block.Count());
}

void Check(uint32_t location) {
    for (uint32_t i = 0; PrefNextFlag(location, &i); ++i)
        if (PrefGetFlag(i) > 1)
            abort();
    for (uint32_t i = 0; PrefNextEnum(location, &i); ++i)
        if (PrefGetEnumChoice(i) >= PrefGetEnumInfo(i).count)
            abort();
    const std::vector<uint8_t> built = Build(location);
    PrefDataRead(location, uint32_t(built.size()), built.data());
    if (Build(location) != built)
        abort();
}

FuzzInput Seed(uint8_t kind, uint32_t location) {
    FuzzInput in{kind};
    const std::vector<uint8_t> block = Build(location);
    in.insert(in.end(), block.begin(), block.end());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    Context context;
    seeds->push_back(Seed(0, PREF_LOCATION_ACCT));
    seeds->push_back(Seed(1, PREF_LOCATION_CHAR));
    // Changed windows, flags and values make longer records.
    for (uint32_t pref = 0; pref < PREF_WINDOWS; pref += 7) {
        PrefWindow w;
        PrefGetWindow(pref, &w);
        w.flags |= PREF_WINDOW_SHOWN;
        PrefSetWindowInternal(pref, w, false);
    }
    for (uint32_t i = 0; PrefNextFlag(PREF_LOCATION_ACCT, &i); i += 3)
        PrefSetFlagInternal(i, !PrefGetFlag(i), false);
    seeds->push_back(Seed(0, PREF_LOCATION_ACCT));
    seeds->push_back(Seed(1, PREF_LOCATION_CHAR));
    // An older version: its upgrade stages run.
    FuzzInput old = Seed(0, PREF_LOCATION_ACCT);
    old[1] = 1;
    old[2] = 0;
    seeds->push_back(old);
    PrefResetServerLocations();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    Context context;
    const uint32_t location = (data[0] & 1) ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
    if (data[0] & 2) {
        // Through the client's entry points, as the login client and the
        // character client hand the blocks over.
        const uint8_t *block = size > 1 ? data + 1 : nullptr;
        if (location == PREF_LOCATION_ACCT)
            PrefLoadAccountData(uint32_t(size - 1), block);
        else
            PrefLoadCharacterData(uint32_t(size - 1), block);
    } else {
        PrefDataRead(location, uint32_t(size - 1), data + 1);
    }
    Check(location);
    PrefResetServerLocations();
    return 0;
}
