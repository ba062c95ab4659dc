#include "Sono/src/sono_file_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_metadata.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/testsupport/sonotesticyserver.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/src/testsupport/sonotestwav.h"

namespace {

SonoBytes Body(size_t n) {
    SonoBytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

std::string TagText(SonoTagList *list, const char *name, int32_t *outKind = nullptr) {
    SonoTagRecord record{};
    if (!list || SonoTagListGet(list, name, 0, &record) != SONO_RESULT_OK)
        return "(none)";
    if (outKind)
        *outKind = record.tagType;
    return static_cast<const char *>(record.data);
}

class NetFileTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        SonoNetSetTimeout(1000);
    }
    void TearDown() override {
        for (SonoNetFile *f : files) {
            f->Close();
            f->~SonoNetFile();
            SONO_FREE(f);
        }
        server.Stop();
        SonoNetSetTimeout(0);
        SonoNetSetResolver(nullptr);
        SonoTest::TearDown();
    }
    SonoNetFile *NewFile() {
        auto *file = new (SONO_CALLOC(sizeof(SonoNetFile))) SonoNetFile();
        files.push_back(file);
        return file;
    }
    SonoResult Open(const std::string &url, SonoNetFile **out) {
        *out = NewFile();
        return (*out)->Open(url.c_str(), 0, false, nullptr);
    }
    // Reads until an error or the end; the last result goes to outResult.
    static SonoBytes ReadAll(SonoNetFile *file, SonoResult *outResult) {
        SonoBytes out;
        uint8_t buffer[3000];
        for (int i = 0; i < 10000; ++i) {
            uint32_t got = 0;
            const SonoResult r = file->Read(buffer, 1, sizeof(buffer), &got);
            out.insert(out.end(), buffer, buffer + got);
            if (r != SONO_RESULT_OK) {
                *outResult = r;
                return out;
            }
        }
        *outResult = SONO_RESULT_OK;
        return out;
    }
    CSonoTestIcyServer server;
    std::vector<SonoNetFile *> files;
};

TEST_F(NetFileTest, AddressesGiveHostPortPathAndCredentials) {
    struct Case {
        const char *address;
        SonoResult result;
        const char *host, *path;
        uint16_t port;
        const char *authorisation;
    } const cases[] = {
        {"http://user:pw@radio.example:8000/live", SONO_RESULT_OK, "radio.example", "/live", 8000, "dXNlcjpwdw=="},
        {"HTTP:\\\\Example.com", SONO_RESULT_OK, "Example.com", "/", 80, ""},
        {"http://host/music/a.mp3  \t", SONO_RESULT_OK, "host", "/music/a.mp3", 80, ""},
        {"http://host:65535", SONO_RESULT_OK, "host", "/", 65535, ""},
        {"http://host:0/", SONO_RESULT_BAD_ARGUMENT, "", "", 0, ""},
        {"http://host:65536/", SONO_RESULT_BAD_ARGUMENT, "", "", 0, ""},
        {"http://host:4294967376/", SONO_RESULT_BAD_ARGUMENT, "", "", 0, ""},  // 80 when cut to 32 bits
        {"http://host:/", SONO_RESULT_BAD_ARGUMENT, "", "", 0, ""},
        {"ftp://host/", SONO_RESULT_BAD_ARGUMENT, "", "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        SonoNetAddress a{};
        char authorisation[64] = "#";
        ASSERT_EQ(SonoNetParseAddress(c.address, &a, authorisation, sizeof(authorisation)), c.result);
        if (c.result != SONO_RESULT_OK)
            continue;
        EXPECT_STREQ(a.host, c.host);
        EXPECT_STREQ(a.path, c.path);
        EXPECT_EQ(a.port, c.port);
        EXPECT_STREQ(authorisation, c.authorisation);
    }
    SonoNetAddress a{};
    ASSERT_EQ(SonoNetParseAddress("HTTPS://secure.example/x", &a, nullptr, 0), SONO_RESULT_OK);
    EXPECT_TRUE(a.https);
    ASSERT_EQ(SonoNetParseAddress("mms:\\\\old.example", &a, nullptr, 0), SONO_RESULT_OK);
    EXPECT_TRUE(a.mms);
    const std::string longHost = "http://" + std::string(300, 'h') + "/";
    EXPECT_EQ(SonoNetParseAddress(longHost.c_str(), &a, nullptr, 0), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(NetFileTest, ARequestCarriesItsLinesAndTheBodyIsReadToItsLength) {
    SonoTestRoute route;
    route.path = "/song.wav";
    route.body = Body(20000);
    route.requireAuthorization = "Basic dXNlcjpzZWNyZXQ=";
    server.Route(route);
    SonoNetFile *file = nullptr;
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/song.wav";
    ASSERT_EQ(Open(url, &file), SONO_RESULT_OK);
    EXPECT_EQ(file->length, 20000u);
    EXPECT_EQ(file->protocolKind, SONO_NET_KIND_HTTP);
    const std::string request = server.Requests().at(0);
    EXPECT_EQ(request, "GET /song.wav HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Sono/22.2\r\nIcy-MetaData:1\r\n"
                       "Authorization: Basic dXNlcjpzZWNyZXQ=\r\nConnection: close\r\n\r\n");
    SonoResult last = SONO_RESULT_OK;
    EXPECT_EQ(ReadAll(file, &last), route.body);
    EXPECT_EQ(last, SONO_RESULT_END_OF_DATA);
    uint32_t got = 1;
    uint8_t byte = 0;
    EXPECT_EQ(file->KindRead(&byte, 1, &got), SONO_RESULT_END_OF_DATA);  // at the announced length
    EXPECT_EQ(file->KindSeek(10), SONO_RESULT_CANNOT_SEEK);               // backwards

    // A length header in lower case is not one: the length stays unknown.
    SonoTestRoute lower;
    lower.path = "/lower";
    lower.contentLength = false;
    lower.headers = {"content-length: 5"};
    lower.body = Body(5);
    server.Route(lower);
    ASSERT_EQ(Open(server.Url("/lower"), &file), SONO_RESULT_OK);
    EXPECT_EQ(file->length, SONO_FILE_UNKNOWN_LENGTH);
    EXPECT_EQ(ReadAll(file, &last), lower.body);
}

// A look-up that answers only when the test lets it go, long after the
// caller's time-out.
struct Held {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
};
Held s_held;

SonoResult NeverResolves(const char *, uint32_t *) {
    std::unique_lock<std::mutex> guard(s_held.lock);
    s_held.released.wait(guard, [] { return s_held.release; });
    return SONO_RESULT_NOT_FOUND;
}

TEST_F(NetFileTest, StatusesRedirectsAndRefusalsGiveTheirResults) {
    auto route = [this](const char *path, const char *status, std::vector<std::string> headers = {}) {
        SonoTestRoute r;
        r.path = path;
        r.statusLine = status;
        r.headers = std::move(headers);
        r.body = Body(10);
        server.Route(r);
    };
    route("/ok", "HTTP/1.0 200 OK");
    route("/forbidden", "HTTP/1.1 403 Forbidden");
    route("/proxy", "HTTP/1.1 407 Proxy Authentication Required");
    route("/slow", "HTTP/1.1 408 Request Timeout");
    route("/broken", "HTTP/1.1 503 Service Unavailable");
    route("/teapot", "HTTP/1.1 418 Teapot");
    route("/newer", "HTTP/2 200 OK");
    route("/noise", "garbage");
    route("/moved", "HTTP/1.1 302 Found", {"Location: 127.0.0.1:" + std::to_string(server.Port()) + "/ok"});
    route("/loop", "HTTP/1.1 301 Moved", {"Location: http://127.0.0.1:" + std::to_string(server.Port()) + "/loop"});
    route("/nowhere", "HTTP/1.1 307 Moved");
    route("/secure", "HTTP/1.1 302 Found", {"Location: https://127.0.0.1/ok"});
    SonoTestRoute locked;
    locked.path = "/locked";
    locked.requireAuthorization = "Basic eDp5";
    server.Route(locked);
    struct Case {
        std::string url;
        SonoResult result;
    } const cases[] = {
        {server.Url("/ok"), SONO_RESULT_OK},
        {server.Url("/missing"), SONO_RESULT_NOT_FOUND},
        {server.Url("/locked"), SONO_RESULT_HTTP_ACCESS},
        {server.Url("/forbidden"), SONO_RESULT_HTTP_ACCESS},
        {server.Url("/proxy"), SONO_RESULT_HTTP_PROXY_AUTH},
        {server.Url("/slow"), SONO_RESULT_HTTP_TIMEOUT},
        {server.Url("/broken"), SONO_RESULT_HTTP_SERVER_ERROR},
        {server.Url("/teapot"), SONO_RESULT_HTTP},
        {server.Url("/newer"), SONO_RESULT_BAD_ARGUMENT},
        {server.Url("/noise"), SONO_RESULT_BAD_ARGUMENT},
        {server.Url("/moved"), SONO_RESULT_OK},  // no scheme: taken as http
        {server.Url("/loop"), SONO_RESULT_HTTP},
        {server.Url("/nowhere"), SONO_RESULT_HTTP},
        {server.Url("/secure"), SONO_RESULT_UNSUPPORTED_OPERATION},
        {"http://x:y@127.0.0.1:" + std::to_string(server.Port()) + "/locked", SONO_RESULT_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        SonoNetFile *file = nullptr;
        EXPECT_EQ(Open(c.url, &file), c.result);
    }
    const std::vector<std::string> requests = server.Requests();
    size_t loops = 0;
    for (const std::string &r : requests)
        loops += r.rfind("GET /loop ", 0) == 0;
    EXPECT_EQ(loops, size_t(SONO_NET_MAX_REDIRECTS) + 1);  // the first and sixteen more, then 26

    // No TLS: https is refused before anything is sent; mms is not served.
    const size_t before = requests.size();
    SonoNetFile *file = nullptr;
    EXPECT_EQ(Open("https://127.0.0.1:" + std::to_string(server.Port()) + "/ok", &file),
              SONO_RESULT_UNSUPPORTED_OPERATION);
    EXPECT_EQ(Open("mms://127.0.0.1:" + std::to_string(server.Port()) + "/ok", &file),
              SONO_RESULT_UNSUPPORTED_OPERATION);
    EXPECT_EQ(server.Requests().size(), before);

    // A port nobody listens on, and a name that never resolves in time.
    SonoSocket unused = SONO_SOCKET_NONE;
    ASSERT_EQ(SonoNetListen(0, &unused), SONO_RESULT_OK);
    const uint16_t closedPort = SonoNetLocalPort(unused);
    SonoNetClose(unused);
    EXPECT_EQ(Open("http://127.0.0.1:" + std::to_string(closedPort) + "/", &file), SONO_RESULT_NET_CONNECT);
    SonoNetSetTimeout(100);
    SonoNetSetResolver(NeverResolves);
    {
        std::lock_guard<std::mutex> guard(s_held.lock);
        s_held.release = false;
    }
    EXPECT_EQ(Open("http://never.invalid/", &file), SONO_RESULT_NET_LOOKUP);
    std::lock_guard<std::mutex> guard(s_held.lock);
    s_held.release = true;
    s_held.released.notify_all();
}

TEST_F(NetFileTest, StationStreamsLoseTheirMetadataBlocksAndReportTitles) {
    SonoTestRoute station;
    station.path = "/station";
    station.statusLine = "ICY 200 OK";
    station.contentLength = false;
    station.headers = {"icy-name: Kestrune Radio", "icy-br:128"};
    station.body = Body(6000);  // five blocks, the last one "Solo"
    station.metaInterval = 1000;
    station.titles = {"StreamTitle='Band - Song';StreamUrl='http://band.example';", "",
                      "StreamTitle='';",         // nothing between the quotes: no tag
                      "StreamTitle='",           // cut right after the key
                      "StreamTitle='Solo';"};
    station.piece = 7;  // a few bytes at a time
    server.Route(station);
    SonoNetFile *file = nullptr;
    ASSERT_EQ(Open(server.Url("/station"), &file), SONO_RESULT_OK);
    EXPECT_EQ(file->protocolKind, SONO_NET_KIND_ICY);
    EXPECT_EQ(file->metaFormat, 4);
    EXPECT_EQ(file->length, SONO_FILE_UNKNOWN_LENGTH);
    int32_t kind = 0;
    EXPECT_EQ(TagText(file->tagList, "icy-name", &kind), "Kestrune Radio");
    EXPECT_EQ(kind, SONO_TAGKIND_ICY);
    EXPECT_EQ(TagText(file->tagList, "icy-br"), "128");
    // The first block names artist and title.
    SonoBytes body;
    uint8_t buffer[1200];
    uint32_t got = 0;
    ASSERT_EQ(file->Read(buffer, 1, 1200, &got), SONO_RESULT_OK);
    body.insert(body.end(), buffer, buffer + got);
    EXPECT_EQ(TagText(file->tagList, "ARTIST"), "Band");
    EXPECT_EQ(TagText(file->tagList, "TITLE"), "Song");
    EXPECT_EQ(TagText(file->tagList, "StreamUrl"), "http://band.example");
    SonoResult last = SONO_RESULT_OK;
    const SonoBytes rest = ReadAll(file, &last);
    body.insert(body.end(), rest.begin(), rest.end());
    EXPECT_EQ(body, station.body);  // every block taken out
    EXPECT_EQ(last, SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(TagText(file->tagList, "ARTIST"), "Solo");  // replaced: one tag of each name
    EXPECT_EQ(TagText(file->tagList, "TITLE"), "Song");

    // Other body forms: chunked, and the stream headers of the other kind.
    SonoTestRoute chunked;
    chunked.path = "/chunked.OGG";
    chunked.chunked = true;
    chunked.body = Body(4500);
    chunked.headers = {"ice-name: Other Radio"};
    server.Route(chunked);
    ASSERT_EQ(Open(server.Url("/chunked.OGG"), &file), SONO_RESULT_OK);
    EXPECT_EQ(file->protocolKind, SONO_NET_KIND_ICE);  // the first header that classifies wins
    EXPECT_EQ(file->metaFormat, 3);
    EXPECT_EQ(TagText(file->tagList, "ice-name", &kind), "Other Radio");
    EXPECT_EQ(kind, SONO_TAGKIND_ICE);
    EXPECT_EQ(ReadAll(file, &last), chunked.body);
    EXPECT_EQ(last, SONO_RESULT_END_OF_DATA);
}

TEST_F(NetFileTest, FaultsEndInAnErrorOrTheEndNeverAHang) {
    struct Case {
        const char *path;
        int64_t dropAfter;
        bool badMetaLength, stall;
        size_t delivered;
        SonoResult last;
    } const cases[] = {
        {"/drop", 2500, false, false, 2500, SONO_RESULT_END_OF_DATA},
        {"/lie", -1, true, false, 1000, SONO_RESULT_END_OF_DATA},
        {"/stall", -1, false, true, 0, SONO_RESULT_NET_SOCKET},  // the read times out
    };
    SonoNetSetTimeout(300);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SonoTestRoute r;
        r.path = c.path;
        r.statusLine = "ICY 200 OK";
        r.contentLength = false;
        r.body = Body(6000);
        r.metaInterval = 1000;
        r.titles = {"StreamTitle='A - B';"};
        r.dropAfter = c.dropAfter;
        r.badMetaLength = c.badMetaLength;
        r.stall = c.stall;
        server.Route(r);
        SonoNetFile *file = nullptr;
        ASSERT_EQ(Open(server.Url(c.path), &file), SONO_RESULT_OK);
        SonoResult last = SONO_RESULT_OK;
        const SonoBytes body = ReadAll(file, &last);
        EXPECT_EQ(body.size(), c.delivered);
        EXPECT_TRUE(std::equal(body.begin(), body.end(), r.body.begin()));
        EXPECT_EQ(last, c.last);
    }
}

int16_t Slope(uint32_t i) {
    return int16_t(1000 + (i * 11) % 30000);
}

// A station sending a wav stream, heard through the wav writer while its
// titles arrive.
TEST_F(NetFileTest, StationStreamsPlayThroughTheWavWriterWithTheirTitles) {
    constexpr uint32_t kLength = 12000;
    SonoBytes pcm;
    for (uint32_t i = 0; i < kLength; ++i)
        SonoTestPut16(&pcm, uint16_t(Slope(i)));
    // What is heard: all of it, the samples before a drop (46 header bytes,
    // then 2 bytes a sample), or nothing when the station stalls at once (the
    // read times out and creation fails with the socket's error).
    struct Case {
        const char *path;
        int64_t dropAfter;
        uint32_t piece;
        bool stall;
        SonoResult created;
        uint32_t heard;
    } const cases[] = {
        {"/live", -1, 0, false, SONO_RESULT_OK, kLength},
        {"/dribble", -1, 7, false, SONO_RESULT_OK, kLength},
        {"/drop", 46 + 2 * 5000, 0, false, SONO_RESULT_OK, 5000},
        {"/stall", -1, 0, true, SONO_RESULT_NET_SOCKET, 0},
    };
    SonoNetSetTimeout(300);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SonoTestRoute station;
        station.path = c.path;
        station.statusLine = "ICY 200 OK";
        station.contentLength = false;
        station.body = SonoTestWav({1, 1, 48000, 16}, pcm);
        station.metaInterval = 4096;
        station.titles = {"StreamTitle='Kestrune - Overture';"};
        station.dropAfter = c.dropAfter;
        station.piece = c.piece;
        station.stall = c.stall;
        server.Route(station);
        const std::string path = testing::TempDir() + "sono_net_stream_" + std::to_string(getpid()) + ".wav";
        SonoSystem *system = Object(Create());
        ASSERT_EQ(system->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(system->Init(4, SONO_INIT_STREAM_FROM_UPDATE, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
        system->streamDecodeBufferMs = 50;
        SonoSound *sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, server.Url(c.path).c_str(),
                                                SONO_MODE_STREAM | SONO_MODE_LOOP_OFF | SONO_MODE_2D, nullptr, &sound),
                  c.created);
        if (c.created != SONO_RESULT_OK) {
            ASSERT_EQ(system->Close(false), SONO_RESULT_OK);
            std::remove(path.c_str());
            continue;
        }
        EXPECT_EQ(sound->length, kLength);
        HSonoChannel handle = 0;
        ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, false, &handle), SONO_RESULT_OK);
        SonoChannel *channel = &system->channels[0];
        bool playing = true;
        for (uint32_t updates = 0; playing && updates < kLength / 512 + 16; ++updates) {
            ASSERT_EQ(system->Update(), SONO_RESULT_OK);
            playing = false;
            if (channel->currentHandle == handle && channel->voices[0])
                channel->IsPlaying(&playing);
        }
        EXPECT_FALSE(playing);  // ended by the stream's end or the drop
        SonoTagRecord record{};
        ASSERT_EQ(sound->GetTag("TITLE", 0, &record), SONO_RESULT_OK);
        EXPECT_STREQ(static_cast<const char *>(record.data), "Overture");
        ASSERT_EQ(sound->GetTag("ARTIST", 0, &record), SONO_RESULT_OK);
        EXPECT_STREQ(static_cast<const char *>(record.data), "Kestrune");
        sound->Release(true);
        ASSERT_EQ(system->Close(false), SONO_RESULT_OK);
        // Every sample heard arrived in order, and nothing came after.
        std::vector<int16_t> out;
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            uint8_t header[68];
            if (std::fread(header, 1, sizeof(header), f) == sizeof(header)) {
                int16_t frame[2];
                while (std::fread(frame, 2, 2, f) == 2)
                    out.push_back(frame[0]);
            }
            std::fclose(f);
        }
        std::remove(path.c_str());
        size_t first = 0;
        while (first < out.size() && out[first] == 0)
            ++first;
        ASSERT_GE(out.size(), first + c.heard + 2);
        size_t start = 0;
        double gain = 0;
        const double worst = SonoTestFitSignal(out, first, c.heard, Slope, &start, &gain);
        EXPECT_GT(gain, 0.3);
        EXPECT_LE(worst, 3.0);  // a skipped or repeated sample is off by 11 x gain
        for (size_t i = start + c.heard + 64; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << "frame " << i - start;
    }
}

}  // namespace
