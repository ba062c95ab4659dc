#include "base/rtl/rtlcrc.h"

#include <zlib.h>

#include "base/os/exe/errdump/ederror.h"

// zlib's crc32 uses the same polynomial and inversions, and folds several
// bytes per step with carry-less multiplies where the processor has them.
uint32_t CrcCompute(uint32_t previous, const void *data, size_t bytes) {
    ASSERT(data || !bytes);
    if (!bytes)
        return previous;
    return uint32_t(crc32_z(previous, static_cast<const Bytef *>(data), bytes));
}
