/*
 * Checks event log files on two levels. The EventRecord tests feed bytes straight to the writer,
 * parser and header check. The EventPlayback tests run whole contexts on a fake platform whose
 * clock moves only when the test advances it; their handlers append a line per event to s_log, and
 * a replay is right when its log equals the recorded one. Since s_log and the scheduler are shared
 * by all runs, they have to be reset before a second run in the same test.
 */
#include "engine/event/evtrec.h"

#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtint.h"
#include "engine/event/evtos.h"
#include "engine/event/testsupport/evtfake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Widens byte by byte, which is right only for ASCII paths such as the temporary ones used here.
std::u16string Widen(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads until the queue returns null, so a second call sees only newer lines. Narrowing each unit
// to a char suits ASCII messages only.
std::vector<std::string> ReadLog(HLogQueue queue) {
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t *text = LogQueueRead(queue, &severity))
        lines.emplace_back(text, text + std::char_traits<char16_t>::length(text));
    return lines;
}

TEST(EventRecord, RecordsParseBackAndVariableLengthIsLittleEndian) {
    EvtRecBuffer buffer;
    buffer.limit = 64;
    const uint8_t tick[4] = {1, 2, 3, 4};
    std::vector<uint8_t> message(300, 0xAB);
    // The count has to be 288, the bytes left after the 12-byte header, or EvtRecParse would
    // refuse the record below.
    const uint32_t head[3] = {8, 1, 300 - 12};  // code, origin, data bytes
    memcpy(message.data(), head, sizeof(head));
    ASSERT_TRUE(EvtRecWrite(&buffer, EVENT_TICK, 4, tick, true));
    // The tick already takes 5 bytes, and 303 more would make 308 against a limit of 64. The size
    // check further down also shows that this refused write added nothing.
    EXPECT_FALSE(EvtRecWrite(&buffer, EVENT_MESSAGE, 300, message.data(), false));  // past the limit
    buffer.limit = EVT_REC_CLIENT_LIMIT;
    ASSERT_TRUE(EvtRecWrite(&buffer, EVENT_MESSAGE, 300, message.data(), false));
    ASSERT_TRUE(EvtRecWrite(&buffer, EVENT_EXIT, 0, nullptr, true));
    ASSERT_EQ(buffer.bytes.size(), 1 + 4 + 1 + 2 + 300 + 1u);
    // Id 1 with the live bit 0x80 set.
    EXPECT_EQ(buffer.bytes[0], 0x81);
    EXPECT_EQ(buffer.bytes[5], 35);
    // 300 is 0x012C, so 0x2C comes first and 0x01 second.
    EXPECT_EQ(buffer.bytes[6], 300 & 0xFF);  // low byte of the length first
    EXPECT_EQ(buffer.bytes[7], 300 >> 8);

    const uint8_t *cursor = buffer.bytes.data();
    const uint8_t *end = cursor + buffer.bytes.size();
    EvtRecRecord rec;
    ASSERT_EQ(EvtRecParse(&cursor, end, &rec), EVT_REC_OK);
    EXPECT_EQ(rec.id, 1u);
    EXPECT_TRUE(rec.live);
    ASSERT_EQ(EvtRecParse(&cursor, end, &rec), EVT_REC_OK);
    EXPECT_EQ(rec.bytes, 300u);
    EXPECT_FALSE(rec.live);
    ASSERT_EQ(EvtRecParse(&cursor, end, &rec), EVT_REC_OK);
    EXPECT_EQ(rec.id, 6u);
    // Running out of bytes exactly between two records also reads as incomplete; there is no
    // separate result for the end.
    EXPECT_EQ(EvtRecParse(&cursor, end, &rec), EVT_REC_INCOMPLETE);

    // A truncated record leaves the cursor where it was.
    for (size_t len = 0; len < 1 + 2 + 300; ++len) {
        // Offset 5 skips the tick record, so the message is cut at every length from 0 to 302
        // bytes, inside the length field as well as the payload.
        const uint8_t *c = buffer.bytes.data() + 5;
        EXPECT_EQ(EvtRecParse(&c, buffer.bytes.data() + 5 + len, &rec), EVT_REC_INCOMPLETE) << len;
        EXPECT_EQ(c, buffer.bytes.data() + 5);
    }
    // A tick is fixed at 4 bytes, so 3 trips the assert. The call ends the process, which is why
    // it runs as a death test in a child.
    EXPECT_EXIT(EvtRecWrite(&buffer, EVENT_TICK, 3, tick, false), testing::ExitedWithCode(1), "s_sizeof");
}

TEST(EventRecord, InvalidIdEndsParsingWithLogLine) {
    HLogQueue queue = LogQueueCreate(0);
    // Id 42 is the first one past the size table; the live bit must be masked off before that
    // check.
    const uint8_t bytes[] = {0x80 | 42, 0, 0, 0, 0};
    const uint8_t *cursor = bytes;
    EvtRecRecord rec;
    EXPECT_EQ(EvtRecParse(&cursor, bytes + sizeof(bytes), &rec), EVT_REC_INVALID);
    // An invalid record does not move the cursor either, so a caller that kept looping would meet
    // it again.
    EXPECT_EQ(cursor, bytes);
    EXPECT_EQ(ReadLog(queue), (std::vector<std::string>{"Event log file invalid"}));
    LogQueueDestroy(queue);
    // Random bytes never read past the end.
    srand(7);
    // The fixed seed lets a failing round be repeated. Lengths run from 0 to 39 bytes.
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> junk(size_t(rand() % 40));
        for (auto &b : junk)
            b = uint8_t(rand());
        const uint8_t *c = junk.data();
        const uint8_t *end = junk.data() + junk.size();
        // data() of an empty vector may be null, and EvtRecParse asserts on a null cursor.
        while (c && EvtRecParse(&c, end, &rec) == EVT_REC_OK)
            ASSERT_LE(rec.data + rec.bytes, end);
    }
}

// A message record whose own header disagrees with the record's length is
// refused before any handler reads it.
TEST(EventRecord, MessageRecordsMustHoldTheirHeaderAndData) {
    // recordBytes is both the record's length field and the number of payload bytes written;
    // dataBytes is the count inside the message header. They agree only when recordBytes is
    // dataBytes + 12. In the last case that sum would wrap to 4 in 32 bits, so the row guards
    // against a check written as an addition.
    const struct {
        const char *what;
        uint32_t recordBytes;
        uint32_t dataBytes;
        EvtRecParseResult result;
    } cases[] = {
        {"empty", 0, 0, EVT_REC_INVALID},
        {"shorter than the header", 8, 0, EVT_REC_INVALID},
        {"header only", 12, 0, EVT_REC_OK},
        {"data as counted", 16, 4, EVT_REC_OK},
        {"network event claiming more than it holds", 14, 60, EVT_REC_INVALID},
        {"data beyond the count", 20, 4, EVT_REC_INVALID},
        {"count near the u32 end", 12, 0xFFFFFFF8u, EVT_REC_INVALID},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rec = {35, uint8_t(c.recordBytes), uint8_t(c.recordBytes >> 8)};
        const uint32_t head[3] = {5, 0, c.dataBytes};
        const uint8_t *headBytes = reinterpret_cast<const uint8_t *>(head);
        // Copies as much of the header as fits, then fills with 0x11. The 8-byte case therefore
        // stops just before the count field.
        for (uint32_t i = 0; i < c.recordBytes; ++i)
            rec.push_back(i < sizeof(head) ? headBytes[i] : 0x11);
        HLogQueue queue = LogQueueCreate(0);
        const uint8_t *cursor = rec.data();
        EvtRecRecord out;
        EXPECT_EQ(EvtRecParse(&cursor, rec.data() + rec.size(), &out), c.result);
        EXPECT_EQ(cursor, c.result == EVT_REC_OK ? rec.data() + rec.size() : rec.data());
        // Each refusal logs one line, and accepted records log nothing.
        EXPECT_EQ(ReadLog(queue).size(), c.result == EVT_REC_INVALID ? 1u : 0u);
        LogQueueDestroy(queue);
    }
}

TEST(EventRecord, HeaderCheck) {
    uint32_t build = 0;
    // 0xB3, 0x90 read low byte first is 0x90B3, which is 37043.
    const uint8_t good[] = {'r', 't', 'v', 'e', 0xB3, 0x90, 0, 0};
    EXPECT_EQ(EvtRecCheckHeader(good, 8, &build), EVT_REC_HEADER_OK);
    EXPECT_EQ(build, 37043u);
    // All the bytes are good here, but one too few are offered, so the length alone decides.
    EXPECT_EQ(EvtRecCheckHeader(good, 7, &build), EVT_REC_HEADER_BAD);
    const uint8_t other[] = {'r', 't', 'v', 'e', 1, 0, 0, 0};
    // A different build is told apart from a bad file, and the build found is still handed back.
    EXPECT_EQ(EvtRecCheckHeader(other, 8, &build), EVT_REC_HEADER_BUILD);
    EXPECT_EQ(build, 1u);
    const uint8_t magic[] = {'e', 'v', 't', 'r', 0xB3, 0x90, 0, 0};
    EXPECT_EQ(EvtRecCheckHeader(magic, 8, &build), EVT_REC_HEADER_BAD);
}

// A name with a character outside the basic plane is one four-byte UTF-8
// sequence on disk, so the file can be found by its name.
TEST(EventRecord, FileNamesOutsideTheBasicPlaneAreFourByteUtf8) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/ksevtXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::u16string name(dir.begin(), dir.end());
    // In a char16_t string this character is the pair D83D DE00, the case NativePath has to join.
    name += u"/rec\U0001F600.rtve";
    const uint8_t head[2] = {1, 2};
    ASSERT_TRUE(EvtFileWriteAll(name.c_str(), head, 2, nullptr, 0));
    // The expected bytes are spelled out by hand and looked up with access, so a mistake shared by
    // the write and read helpers cannot hide.
    const std::string utf8 = dir + "/rec\xF0\x9F\x98\x80.rtve";
    EXPECT_EQ(access(utf8.c_str(), F_OK), 0);
    std::vector<uint8_t> back;
    EXPECT_TRUE(EvtFileReadAll(name.c_str(), &back));
    EXPECT_EQ(back.size(), 2u);
    unlink(utf8.c_str());
    rmdir(dir.c_str());
}

// One line per dispatched event, in order. Handlers are plain functions without a test object, so
// the log is shared at file level.
std::vector<std::string> s_log;

// Logs the elapsed time and the live flag, so a replay has to reproduce both to match.
void OnTick(const EventInfo *info, const void *data) {
    uint32_t elapsed;
    memcpy(&elapsed, data, 4);
    s_log.push_back("tick " + std::to_string(elapsed) + (info->flags & EVENT_FLAG_LIVE ? " live" : ""));
}

// Takes head.bytes at its word when building the body. In a replay this relies on EvtRecParse
// having refused messages whose count disagrees with their record.
void OnMessage(const EventInfo *info, const void *data) {
    EventMessageHeader head;
    memcpy(&head, data, sizeof(head));
    std::string body(static_cast<const char *>(data) + sizeof(head), head.bytes);
    s_log.push_back("message " + std::to_string(head.code) + " " + body +
                    (info->flags & EVENT_FLAG_LIVE ? " live" : ""));
}

void OnRender(const EventInfo *info, const void *) {
    static_cast<uint32_t *>(info->extra)[1] = 3;
    s_log.push_back("render");
}

// Asks for the key state during dispatch, so the log also shows whether the state had been updated
// by the time the handler ran.
void OnKey(const EventInfo *info, const void *data) {
    uint32_t key;
    memcpy(&key, data, 4);
    s_log.push_back((info->id == EVENT_KEY_DOWN ? "down " : "up ") + std::to_string(key) +
                    (EventIsKeyDown(key) ? " held" : " free"));
}

void OnExit(const EventInfo *, const void *) {
    s_log.push_back("exit");
}

// The create data starts with 16 bytes ahead of the options, so info->bytes must be at least 16.
// Only the first four option characters are logged. The other handlers are registered here, which
// makes the create line the first in the log.
void OnCreate(const EventInfo *info, const void *data) {
    s_log.push_back("create " + std::string(static_cast<const char *>(data) + 16, info->bytes - 16).substr(0, 4));
    EventRegister(EVENT_TICK, OnTick, 0);
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
    EventRegister(EVENT_RENDER, OnRender, 0);
    EventRegister(EVENT_KEY_DOWN, OnKey, 0);
    EventRegister(EVENT_KEY_UP, OnKey, 0);
    EventRegister(EVENT_EXIT, OnExit, 0);
}

// Gives each test its own directory, a fresh fake platform and an empty s_log.
class EventPlayback : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ksevtXXXXXX";
        m_dir = mkdtemp(tmpl);
        EvtFakeInstall();
        EventSchedulerReset();
        EvtOsReset();
        s_log.clear();
    }
    void TearDown() override {
        // Contexts are asked to quit and run to their end before the scheduler is reset and the
        // fake platform is removed beneath them.
        EventQuit();
        RunToEnd();
        EventSchedulerReset();
        EvtFakeRemove();
        EvtOsReset();
        std::system(("rm -rf " + m_dir).c_str());
    }
    // Moves the fake clock 7 ms a round for as long as an idle callback is set. The limit of 1000
    // rounds keeps a context that never ends from hanging the test.
    void RunToEnd() {
        for (int guard = 0; g_evtFake.idle && guard < 1000; ++guard) {
            EvtFakeAdvanceMs(7);
            EvtFakeIdle();
        }
    }
    std::string m_dir;
};

TEST_F(EventPlayback, RecordedRunPlaysBackTheSameWayWithoutThePassword) {
    std::string file = m_dir + "/run.rtve";
    std::u16string file16 = Widen(file);
    // Create data as the client passes it: e-mail, then the password.
    std::string options = "mail" + std::string(12, '\0') + "hunter2!" + std::string(8, '\0');
    // The options are two 16-byte fields, so the password begins at byte 16 and is 16 bytes long,
    // matching the mask.
    EventRecordMask mask{16, 16};
    EventContext *context = EventContextCreate(OnCreate, uint32_t(options.size()), options.data(), file16.c_str(), &mask);
    ASSERT_NE(context, nullptr);
    EvtFakeIdle();
    for (int i = 0; i < 4; ++i) {
        // The steps are 10, 11, 12 and 13 ms, while RunToEnd uses 7 ms during the replay. Equal
        // tick lines therefore have to come from the file and not from the playback's clock.
        EvtFakeAdvanceMs(10 + uint32_t(i));
        std::string body = "net" + std::to_string(i);
        EventPost(context, 0, 20 + uint32_t(i), body.data(), uint32_t(body.size()));
        // The key goes down in round 1 and up in round 3, so its state has to carry over a round
        // in between.
        if (i == 1)
            EvtQueuePost(&context->posted, EVENT_KEY_DOWN, 12, std::vector<uint32_t>{87, 0, 0}.data());
        if (i == 3)
            EvtQueuePost(&context->posted, EVENT_KEY_UP, 12, std::vector<uint32_t>{87, 0x4000, 0}.data());
        EvtFakeIdle();
    }
    EventQuit();
    RunToEnd();
    // Copied because s_log is cleared before the replay.
    std::vector<std::string> recorded = s_log;
    ASSERT_EQ(recorded.back(), "exit");
    ASSERT_EQ(recorded[0], "create mail");
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "down 87 held"), recorded.end());

    std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("rtve\xB3\x90\0\0", 8));
    EXPECT_EQ(uint8_t(bytes[8]), 0x80 | 4);  // the create event comes first, live
    // The record length covers the 16 bytes ahead of the options and the 32 option bytes, 48 in
    // all.
    EXPECT_EQ(uint8_t(bytes[9]) | uint8_t(bytes[10]) << 8, 16 + int(options.size()));
    EXPECT_NE(bytes.find("mail"), std::string::npos);
    // The whole file is searched, not just the create record, so the password must not turn up in
    // any other place either.
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos);

    // Play it back: the same dispatches, in the same order, from the file alone.
    EventSchedulerReset();
    EvtOsReset();
    s_log.clear();
    EventContext *player = EventContextCreatePlayback(OnCreate, file16.c_str());
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(EventContextGetFlags(player) & EVENT_CONTEXT_NO_TICK_WAIT);
    // Read before the replay runs, because the counter may already hold requests from the recorded
    // run. The replay must add exactly one.
    uint32_t shutdowns = g_evtFake.shutdownRequests;
    EvtFakeIdle();
    EventPost(player, 0, 99, "late", 4);  // a live network result is not part of the replay
    RunToEnd();
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), shutdowns + 1);
    // Also proves that the late post was ignored, since it would have added a message line.
    EXPECT_EQ(s_log, recorded);
}

// Each bad file must still give a context that ends by itself: there is no EventQuit in the loop.
// A null message marks the header-only file, which is valid and ends without a log line.
TEST_F(EventPlayback, BadFilesEndThePlaybackInOrder) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"missing.rtve", "", "Failed to open playback file '"},
        {"magic.rtve", std::string("evtr\xB3\x90\0\0", 8), "Invalid playback file '"},
        {"short.rtve", "rtv", "Invalid playback file '"},
        {"build.rtve", std::string("rtve\x01\0\0\0", 8), "': found 1, expected 37043"},
        {"empty.rtve", std::string("rtve\xB3\x90\0\0", 8), nullptr},
    };
    for (const Case &c : cases) {
        std::string path = m_dir + "/" + c.name;
        // The first case has no bytes and is not written, so its open fails.
        if (!c.bytes.empty())
            WriteFile(path, c.bytes);
        HLogQueue queue = LogQueueCreate(0);
        EventSchedulerReset();
        s_log.clear();
        std::u16string path16 = Widen(path);
        ASSERT_NE(EventContextCreatePlayback(OnCreate, path16.c_str()), nullptr);
        RunToEnd();
        // No idle callback left means that the playback has finished.
        EXPECT_EQ(g_evtFake.idle.load(), nullptr) << c.name;
        EXPECT_TRUE(s_log.empty()) << c.name;  // nothing was replayed, not even a create
        std::vector<std::string> lines = ReadLog(queue);
        if (c.message) {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
        LogQueueDestroy(queue);
    }
}

}  // namespace

namespace {

TEST_F(EventPlayback, ReplayWaitsForTheRecordedSignal) {
    std::string file = m_dir + "/signal.rtve";
    std::u16string file16 = Widen(file);
    EventContext *context = EventContextCreate(OnCreate, 4, "sign", file16.c_str());
    EvtFakeIdle();
    EvtFakeAdvanceMs(5);
    // Signalled ahead of both posts, so the replay must hold back even the message called
    // "before".
    EventSignal(context, 3);
    EventPost(context, 0, 1, "before", 6);
    EvtFakeIdle();
    EvtFakeAdvanceMs(5);
    EventPost(context, 0, 2, "after", 5);
    EvtFakeIdle();
    EventQuit();
    RunToEnd();
    std::vector<std::string> recorded = s_log;

    EventSchedulerReset();
    s_log.clear();
    EventContext *player = EventContextCreatePlayback(OnCreate, file16.c_str());
    // 20 rounds of 5 ms are 100 ms of fake time, far beyond the 10 ms of the recorded steps, so
    // the replay is held by the missing signal and not by the clock.
    for (int i = 0; i < 20; ++i) {
        EvtFakeAdvanceMs(5);
        EvtFakeIdle();
    }
    // Held at the signal: nothing recorded after it has been replayed.
    auto before = std::find(s_log.begin(), s_log.end(), "message 1 before live");
    EXPECT_EQ(before, s_log.end());
    // The context must be waiting, not finished; otherwise the missing message would prove
    // nothing.
    EXPECT_NE(g_evtFake.idle.load(), nullptr);
    // The same signal number as in the recording lets the rest play, and the full log must then
    // match.
    EventSignal(player, 3);
    RunToEnd();
    EXPECT_EQ(s_log, recorded);
}

TEST_F(EventPlayback, FullRecordBufferStopsRecordingAndKeepsTheRunGoing) {
    std::string file = m_dir + "/big.rtve";
    std::u16string file16 = Widen(file);
    EventContext *context = EventContextCreate(OnCreate, 4, "big!", file16.c_str());
    EvtFakeIdle();
    std::string body(60000, 'z');
    // 0x500000 bytes hold about 87 such messages.
    for (int i = 0; i < 100; ++i) {
        // Each message takes 60015 bytes in the record: the body, its 12-byte header and 3 bytes
        // of id and length. 5242880 / 60015 is a little over 87, so the buffer fills well before
        // round 100.
        EventPost(context, 0, 5, body.data(), uint32_t(body.size()));
        EvtFakeAdvanceMs(5);
        EvtFakeIdle();
    }
    EXPECT_FALSE(context->recording);
    // All 100 messages reach the handler, including those posted after recording stopped.
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "message 5 " + body + " live"), 100);
    EventQuit();
    RunToEnd();
    // ReadFile returns the same for a missing and an empty file, so this accepts either.
    EXPECT_EQ(ReadFile(file), "");  // the record was given up, nothing is saved
}

}  // namespace

namespace {

// A file's clock starts at its create record: a tick before it, a second
// create or one too short to hold the start time is dropped with one line,
// and the rest of the file plays.
TEST_F(EventPlayback, RecordsOutOfOrderAreDroppedWithALogLine) {
    // 16 bytes ahead of the options, then "file", which OnCreate logs. The short case passes only
    // the first 8 of them.
    const uint8_t create[20] = {1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 'f', 'i', 'l', 'e'};
    const uint8_t tick[4] = {10, 0, 0, 0};
    struct Case {
        const char *name;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
        std::vector<std::string> log;
    } cases[] = {
        {"tick first",
         {{EVENT_TICK, {tick, tick + 4}}, {EVENT_CREATE, {create, create + 20}}, {EVENT_TICK, {tick, tick + 4}}},
         {"create file", "tick 10 live", "exit"}},
        {"second create",
         {{EVENT_CREATE, {create, create + 20}}, {EVENT_CREATE, {create, create + 20}}, {EVENT_TICK, {tick, tick + 4}}},
         {"create file", "tick 10 live", "exit"}},
        {"short create", {{EVENT_CREATE, {create, create + 8}}, {EVENT_TICK, {tick, tick + 4}}}, {}},
    };
    // In the short case the dropped create leaves the tick with no create ahead of it, so nothing
    // is dispatched and the log stays empty.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EvtRecBuffer buffer;
        buffer.limit = EVT_REC_CLIENT_LIMIT;
        // A create record has variable size, so the writer accepts the 8-byte one and the playback
        // has to catch it. Records are written in the order given, with no check of their
        // sequence.
        for (const auto &[id, bytes] : c.records)
            ASSERT_TRUE(EvtRecWrite(&buffer, id, uint32_t(bytes.size()), bytes.data(), true));
        const std::string path = m_dir + "/order.rtve";
        WriteFile(path, std::string("rtve\xB3\x90\0\0", 8) +
                            std::string(reinterpret_cast<const char *>(buffer.bytes.data()), buffer.bytes.size()));
        HLogQueue queue = LogQueueCreate(0);
        EventSchedulerReset();
        s_log.clear();
        const std::u16string path16 = Widen(path);
        ASSERT_NE(EventContextCreatePlayback(OnCreate, path16.c_str()), nullptr);
        RunToEnd();
        // None of these files holds an exit record, so the records are played out first and the
        // quit comes after them.
        EventQuit();
        RunToEnd();
        EXPECT_EQ(s_log, c.log);
        std::vector<std::string> lines = ReadLog(queue);
        // Exactly one line is expected, even in the short case, where neither record is
        // dispatched.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Event log file out of order"), std::string::npos) << lines[0];
        LogQueueDestroy(queue);
    }
}

}  // namespace
