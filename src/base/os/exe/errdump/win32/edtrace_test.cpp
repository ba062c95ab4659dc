#include "base/os/exe/errdump/win32/edtrace.h"

#include "base/os/exe/errdump/ederror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

__attribute__((noinline)) size_t TraceHere(ErrSymbolEngine *engine, char *out, size_t size) {
    CONTEXT context{};
    RtlCaptureContext(&context);
    size_t n = ErrSymbolWriteTrace(engine, GetCurrentThread(), context, out, size);
    asm volatile("" ::: "memory");  // keeps the call from becoming a jump
    return n;
}

__attribute__((noinline)) size_t TraceFromCaller(ErrSymbolEngine *engine, char *out, size_t size) {
    size_t n = TraceHere(engine, out, size);
    asm volatile("" ::: "memory");
    return n;
}

std::vector<uint64_t> ProgramCounters(const std::string &text) {
    std::vector<uint64_t> pcs;
    for (size_t at = text.find("Pc:"); at != std::string::npos; at = text.find("Pc:", at + 3))
        pcs.push_back(std::stoull(text.substr(at + 3, 16), nullptr, 16));
    return pcs;
}

// Within the first bytes of a function: where its call returns to.
bool Inside(uint64_t pc, const void *function) {
    const uint64_t start = reinterpret_cast<uintptr_t>(function);
    return pc > start && pc - start < 0x200;
}

TEST(ErrTraceWinTest, WalksFromTheCapturedContextUpThroughTheCallers) {
    ErrSymbolEngine engine;
    ErrSymbolEngineInit(&engine);
    ASSERT_NE(engine.library, nullptr);
    EXPECT_STREQ(engine.fileName, "ksos_win_tests.exe");
    char text[16384];
    const size_t n = TraceFromCaller(&engine, text, sizeof(text));
    const std::string trace(text, n);
    ASSERT_EQ(trace.rfind("*--> Trace <--*\r\nPc:", 0), 0u) << trace;
    EXPECT_EQ(trace.substr(trace.size() - 5), " \r\n\r\n");
    const std::vector<uint64_t> pcs = ProgramCounters(trace);
    ASSERT_GE(pcs.size(), 3u) << trace;
    EXPECT_TRUE(Inside(pcs[0], reinterpret_cast<const void *>(&TraceHere))) << trace;
    EXPECT_TRUE(Inside(pcs[1], reinterpret_cast<const void *>(&TraceFromCaller))) << trace;
    EXPECT_EQ(engine.SymGetModuleBase64(engine.process, pcs[0]), uint64_t(uintptr_t(GetModuleHandleA(nullptr))));
    EXPECT_LE(pcs.size(), 100u);
    ErrSymbolEngineClose(&engine);
    EXPECT_EQ(engine.library, nullptr);
}

// Without the library every entry point finds nothing: the section stays
// empty; a short buffer is cut and stays terminated.
TEST(ErrTraceWinTest, WithoutTheLibraryTheTraceIsEmpty) {
    ErrSymbolEngine engine;
    ErrSymbolEngineInit(&engine, "KsNoSuchImageHelper.dll");
    EXPECT_EQ(engine.library, nullptr);
    EXPECT_STREQ(engine.fileName, "ksos_win_tests.exe");
    char text[64];
    EXPECT_EQ(std::string(text, TraceFromCaller(&engine, text, sizeof(text))), "*--> Trace <--*\r\n\r\n");
    char small[8];
    EXPECT_EQ(TraceFromCaller(&engine, small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "*--> Tr");
    ErrSymbolEngineClose(&engine);
}

// A failed check reports its line and the trace through the checking code,
// then ends the process with exit code 1.
TEST(ErrTraceWinDeathTest, AFailedAssertionWritesItsTrace) {
    EXPECT_EXIT(ErrAssert("count == 1", "check.cpp", 12), ::testing::ExitedWithCode(1),
                "check.cpp.12.: assertion failed: count == 1\n\\*--> Trace <--\\*\r\nPc:");
}

}  // namespace
