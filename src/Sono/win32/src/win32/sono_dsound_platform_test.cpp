// The system's DirectSound results in the library's terms. Wine never loses
// a buffer, so the lost buffer's code is checked here on the system's value.
#include "Sono/win32/src/win32/sono_dsound_platform.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

namespace {

TEST(DSoundSystemResult, SuccessesAreZeroALostBufferIsTheRestoreCode) {
    const struct {
        HRESULT system;
        int32_t library;
    } cases[] = {
        {DS_OK, 0},
        {DS_NO_VIRTUALIZATION, 0},  // a 3-D algorithm that fell back still made the buffer
        {S_FALSE, 0},
        {DSERR_BUFFERLOST, 2},
        {DSERR_INVALIDPARAM, int32_t(0x80070057u)},
        {DSERR_OUTOFMEMORY, int32_t(0x8007000Eu)},
        {DSERR_PRIOLEVELNEEDED, int32_t(DSERR_PRIOLEVELNEEDED)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DSoundSystemResult(c.system), c.library) << std::hex << c.system;
}

}  // namespace
