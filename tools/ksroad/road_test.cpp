// The whole road on one machine: the client (with the road driver at the
// keys) in a child process against the demo servers in this one, headless on
// the software renderer. It logs in, plays from character select, downloads
// the sample world into its archive, stands in the outpost, takes a
// screenshot, walks and uses a skill, clicks the ground and walks there, is
// refused a travel and travels to the second place, leaves to character
// select and plays again, logs out and in, and quits; the
// servers' records, the screenshot and the client's log are then checked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "char/cli/charclichar.h"
#include "char/cli/charcliskill.h"
#include "ksauthdemo/authdemo.h"
#include "ksauthdemo/authdemocraft.h"
#include "ksauthdemo/authdemoarena.h"
#include "ksauthdemo/authdemofight.h"
#include "ksauthdemo/authdemostore.h"
#include "ksauthdemo/authdemomission.h"
#include "ksauthdemo/authdemotrade.h"
#include "ksdata/datasound.h"
#include "ksroad/roaddriver.h"
#include "ksworld/demoworld.h"
#include "main/testsupport/mainproctest.h"
#include "net/filecli/testsupport/fctestserver.h"
#include "ui/char/charsummary.h"

namespace {

constexpr char16_t CHARACTER[] = u"Tamsin Vale";
// What the client sends the login server to log in, and to travel to the
// character's map when Play is pressed.
constexpr uint32_t LOGIN_MSG_LOGIN = 56;
constexpr uint32_t LOGIN_MSG_TRAVEL = 41;

std::string Narrow(const char16_t *text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

// Whether the login server heard text (UTF-16 or narrow) in any message.
bool LoginHeard(GcLoginTestServer &server, const std::u16string &text) {
    std::string wide;
    for (char16_t c : text) {
        wide += char(c & 0xFF);
        wide += char(c >> 8);
    }
    std::vector<uint8_t> all = server.Peer().Hello();
    for (const auto &m : server.Received())
        all.insert(all.end(), m.record.begin(), m.record.end());
    const std::string bytes(all.begin(), all.end());
    return bytes.find(wide) != std::string::npos || bytes.find(Narrow(text.c_str())) != std::string::npos;
}

// A 24- or 32-bit uncompressed bitmap as 0x00RRGGBB rows, top row first.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

uint32_t Le(const std::vector<uint8_t> &d, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
        v |= uint32_t(d[at + i]) << (8 * i);
    return v;
}

bool ReadBitmap(const std::string &path, Picture *out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M')
        return false;
    const uint32_t offset = Le(d, 10, 4), bpp = Le(d, 28, 2), compression = Le(d, 30, 4);
    const int32_t w = int32_t(Le(d, 18, 4)), h = int32_t(Le(d, 22, 4));
    if ((bpp != 24 && bpp != 32) || compression != 0 || w <= 0 || h == 0)
        return false;
    const uint32_t width = uint32_t(w), height = uint32_t(h < 0 ? -h : h);
    const size_t stride = (size_t(width) * bpp / 8 + 3) & ~size_t(3);
    if (offset + stride * height > d.size())
        return false;
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const size_t row = offset + stride * (h > 0 ? height - 1 - y : y);
        for (uint32_t x = 0; x < width; ++x) {
            const size_t p = row + size_t(x) * bpp / 8;
            out->pixels[size_t(y) * width + x] = uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 1]) << 8 | d[p];
        }
    }
    return true;
}

int R(uint32_t c) { return int(c >> 16 & 255); }
int G(uint32_t c) { return int(c >> 8 & 255); }
int B(uint32_t c) { return int(c & 255); }

// The share of the pixels of rows [y0, y1) (every fourth pixel) that pass.
template <typename Pred>
// The share of every fourth pixel of rows [y0, y1) left of column x1 (0:
// the whole width) that passes.
double Share(const Picture &p, uint32_t y0, uint32_t y1, Pred pass, uint32_t x1 = 0) {
    uint32_t yes = 0, all = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = 0; x < (x1 ? x1 : p.width); x += 4, ++all)
            yes += pass(p.At(x, y)) ? 1 : 0;
    return all ? double(yes) / all : 0;
}

// The client's mix as the sound library's wav writer recorded it: 16-bit
// frames after its header (the header's sizes are written only at the end:
// the file's own size counts).
struct Recording {
    uint32_t rate = 0, channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
    size_t Seconds(double s) const { return size_t(s * rate); }
};
constexpr size_t WAV_HEADER_BYTES = 68;

bool ReadRecording(const std::string &path, Recording *out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < WAV_HEADER_BYTES || memcmp(d.data(), "RIFF", 4) != 0 || memcmp(d.data() + 8, "WAVE", 4) != 0 ||
        Le(d, 34, 2) != 16 || Le(d, 22, 2) == 0 || Le(d, 24, 4) == 0)
        return false;
    out->channels = Le(d, 22, 2);
    out->rate = Le(d, 24, 4);
    const size_t frames = (d.size() - WAV_HEADER_BYTES) / (2 * out->channels);
    out->samples.resize(frames * out->channels);
    memcpy(out->samples.data(), d.data() + WAV_HEADER_BYTES, out->samples.size() * 2);
    return true;
}

// The frame the recording had reached when the driver said `step` (its line
// ends "recorded N bytes)"); npos when it did not say it.
size_t RecordedAt(const std::string &err, const std::string &step, const Recording &r, size_t from = 0) {
    const size_t at = err.find("Road: " + step, from);
    const size_t end = at == std::string::npos ? at : err.find('\n', at);
    const size_t mark = end == std::string::npos ? end : err.rfind("recorded ", end);
    if (mark == std::string::npos || mark < at || !r.channels)
        return std::string::npos;
    const unsigned long long bytes = strtoull(err.c_str() + mark + 9, nullptr, 10);
    return bytes <= WAV_HEADER_BYTES ? 0 : std::min(size_t((bytes - WAV_HEADER_BYTES) / (2 * r.channels)), r.Frames());
}

// The level of frames [from, to), the channels summed, of the signal's
// second differences: the noise of steps stands out there far above the
// music's plucked tones and the wind, which lie low.
double HighLevel(const Recording &r, size_t from, size_t to) {
    const auto mono = [&](size_t f) {
        double v = 0;
        for (uint32_t c = 0; c < r.channels; ++c)
            v += r.samples[f * r.channels + c];
        return v;
    };
    double sum = 0;
    size_t n = 0;
    for (size_t f = std::max<size_t>(from, 2); f < to && f < r.Frames(); ++f, ++n) {
        const double x = mono(f) - 2 * mono(f - 1) + mono(f - 2);
        sum += x * x;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
}

// The loudest stretch of 2048 frames in [from, to) by that level.
double LoudestHigh(const Recording &r, size_t from, size_t to) {
    constexpr size_t SPAN = 2048;
    double best = 0;
    for (size_t f = from; f + SPAN <= to; f += SPAN / 2)
        best = std::max(best, HighLevel(r, f, f + SPAN));
    return best;
}

// The amplitude of a tone of `hz` in frames [from, to) (the channels
// summed), through a Hann window: the music's notes a few tens of hertz
// away leak little into it.
double Tone(const Recording &r, size_t from, size_t to, double hz) {
    to = std::min(to, r.Frames());
    if (to <= from + 1)
        return 0;
    const double w = 2 * M_PI * hz / r.rate, n = double(to - from);
    double re = 0, im = 0;
    for (size_t f = from; f < to; ++f) {
        double v = 0;
        for (uint32_t c = 0; c < r.channels; ++c)
            v += r.samples[f * r.channels + c];
        v *= 0.5 - 0.5 * std::cos(2 * M_PI * double(f - from) / (n - 1));
        re += v * std::cos(w * double(f));
        im += v * std::sin(w * double(f));
    }
    return 4 * std::hypot(re, im) / n;
}

// The loudest tenth of a second of the tone in [from, to).
double LoudestTone(const Recording &r, size_t from, size_t to, double hz) {
    const size_t span = r.Seconds(0.1);
    double best = 0;
    for (size_t f = from; f + span <= to; f += span / 2)
        best = std::max(best, Tone(r, f, f + span, hz));
    return best;
}

class RoadTest : public testing::Test {
protected:
    void SetUp() override {
        // The client keeps its archive beside itself: a copy of each.
        dir = MainTestCopyClient("ksroad", KS_ROAD_BINARY, "ks_road");
        ASSERT_FALSE(dir.empty()) << KS_ROAD_BINARY;
        binary = dir + "/ks_road";
        std::error_code error;
        std::filesystem::copy_file(KS_DATA_ARCHIVE, dir + "/Ks.dat", error);
        ASSERT_FALSE(error) << KS_DATA_ARCHIVE << ": " << error.message();
        // The copy is the installed game: its update only checks the version.
        ASSERT_TRUE(MainTestRegisterInstall(dir + "/registry", binary));

        // The servers on this process's own loopback block: the client finds
        // its file and game servers at its own port there.
        AuthDemoOptions options;
        options.fileIp = FcTestLoopbackIp(3);
        options.gameIp = FcTestLoopbackIp(4);
        options.gamePort = uint16_t(FC_DEFAULT_PORT);
        ASSERT_TRUE(AuthDemoStart(&demo, options));
        started = true;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (started)
            AuthDemoStop(&demo);
        std::error_code error;
        if (!HasFailure())
            std::filesystem::remove_all(dir, error);
        else
            fprintf(stderr, "The client's folder is kept: %s\n", dir.c_str());
    }

    void Start(const std::vector<std::string> &extra = {}, const char16_t *character = CHARACTER) {
        mkdir((dir + "/run").c_str(), 0700);
        std::vector<std::string> vars = {
            "KS_REGISTRY_ROOT=" + dir + "/registry", "XDG_DATA_HOME=" + dir + "/data",
            "XDG_CONFIG_HOME=" + dir + "/config", "XDG_RUNTIME_DIR=" + dir + "/run",
            "KS_HOSTS=" + AuthDemoFileHosts(demo), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
            // The software renderer: adapter 0, as fresh preferences remember.
            "LIBGL_ALWAYS_SOFTWARE=1",
            // Each step may take long on a loaded machine under the sanitizers.
            "KS_ROAD_STEP_LIMIT_MS=400000",
            // The mix goes to a wav file, which the tests listen to.
            "KS_ROAD_SOUND_WAV=" + dir + "/mix.wav"};
        vars.insert(vars.end(), extra.begin(), extra.end());
        const std::vector<std::string> args = {"-authsrv",  "127.0.0.1:" + std::to_string(demo.login->Port()),
                                               "-email",    Narrow(AUTH_DEMO_EMAIL),
                                               "-password", "any password will do",
                                               "-character", Narrow(character),
                                               "-bmp"};
        pid = MainTestSpawn(binary, args, vars, dir + "/stderr.txt");
        ASSERT_GT(pid, 0);
    }

    // The exit status once the client has ended: it ends on its own, a step
    // that does not come within the driver's limit ending it with code 3.
    int Wait() {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Text(const std::string &name) {
        std::ifstream in(dir + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir, binary;
    AuthDemo demo;
    bool started = false;
    pid_t pid = -1;
};
}  // namespace

TEST_F(RoadTest, LoginPlayWalkSkillTravelLeaveLogOutAndQuitOnTheSampleWorld) {
    Start();
    const int code = Wait();
    const std::string err = Text("stderr.txt");
    // The driver names the step it gave up on (exit code 3) or saw go
    // wrong (4).
    ASSERT_EQ(code, 0) << err;
    const std::string second = std::to_string(DEMO_WORLD_SECOND_MAP);
    for (const std::string &step :
         {std::string("Road: character select: Play pressed"), std::string("Road: the loading screen is up"),
          std::string("Road: the game server sent the map load"), std::string("Road: first frame of the world"),
          // Tamsin's profession starts with the sword, worn in the weapon slot.
          std::string("Road: the player wears his weapon: item type 2, model file 0x7a810, in equip slot 0; his figure holds it"),
          // The walkers and the merchant hold theirs; the wolf and the
          // spider wander near the start, each with its figure-world model.
          std::string("Road: the others hold their weapons: 4 of 4"),
          std::string("Road: the creatures on the map: Wolf (model file 0x7a820), Spider (model file 0x7a822)"),
          std::string("Road: screenshot taken"), std::string("Road: walked forward"),
          std::string("Road: nearest foe targeted"),
          // The wolf, struck down: its bar drops by the blow, then to
          // nothing; it bit back; its death plays and it lies still.
          std::string("the wolf died after "), std::string("its attack played; it played its death and lies still"),
          std::string("Road: clicked the ground: the character walked"),
          "Road: travel to map " + std::to_string(DEMO_WORLD_SECOND_MAP + 1) +
              " refused by the game server (code " + std::to_string(AUTH_DEMO_TRAVEL_REFUSED) + "); still on map " +
              std::to_string(DEMO_WORLD_MAP),
          "Road: travelled to map " + second,
          "Road: \"Character selection\": back at character select, which lists the character on map " + second,
          "Road: back in the world on map " + second,
          "Road: \"Log out\": logged out and in again, at character select, which lists the character on map " +
              second + "; the chat log is empty",
          std::string("Road: done, quitting")})
        EXPECT_NE(err.find(step), std::string::npos) << step << "\n" << err;

    // What arrived: the login naming the character, the play's travel, the
    // download and the map's arrival, moves and the skill with its four
    // fields (skill, copy, target, report).
    // The log-in after logging out is the second; each play from
    // character select is a travel of the login server.
    EXPECT_EQ(demo.login->CountReceived(LOGIN_MSG_LOGIN), 2u);
    EXPECT_TRUE(LoginHeard(*demo.login, CHARACTER));
    EXPECT_EQ(demo.login->CountReceived(LOGIN_MSG_TRAVEL), 2u);
    MsgTestPeer &game = demo.game->Peer();
    EXPECT_TRUE(game.WaitForMessage(AUTH_DEMO_MSG_DOWNLOADED, nullptr, 0));
    EXPECT_TRUE(game.WaitForMessage(AUTH_DEMO_MSG_MAP_LOADED, nullptr, 0));
    EXPECT_FALSE(game.WaitForMessage(AUTH_DEMO_MSG_MAP_FAILED, nullptr, 0));
    EXPECT_TRUE(game.WaitForMessage(CHAR_MSG_MOVE_DIRECTION, nullptr, 0));
    MsgTestPeer::Message skill;
    ASSERT_TRUE(game.WaitForMessage(CHAR_MSG_SKILL_USE_ATTACK, &skill, 0));
    ASSERT_EQ(skill.record.size(), 5u * 4);
    EXPECT_EQ(Le(skill.record, 4, 4), AUTH_DEMO_SKILL_ATTACK);
    // The fight, as the client showed it and as the demo heard it: the
    // attacks at the wolf (the player's interaction, or a skill at it) are
    // the two blows its health takes; its bar stood at what the first left;
    // its attack played, and the player's bar showed its bite.
    uint32_t blowsAtWolf = 0;
    for (const MsgTestPeer::Message &m : game.Received())
        blowsAtWolf += (m.id == AUTH_DEMO_MSG_ATTACK && m.record.size() >= 8 &&
                        Le(m.record, 4, 4) == AUTH_DEMO_CREATURE_FIRST) ||
                               (m.id == CHAR_MSG_SKILL_USE_ATTACK && m.record.size() >= 16 &&
                                Le(m.record, 12, 4) == AUTH_DEMO_CREATURE_FIRST)
                           ? 1
                           : 0;
    EXPECT_EQ(blowsAtWolf, (AUTH_DEMO_CREATURE_HEALTH + AUTH_DEMO_BLOW - 1) / AUTH_DEMO_BLOW);
    const size_t fightAt = err.find("Road: the wolf died after ");
    ASSERT_NE(fightAt, std::string::npos) << err;
    unsigned blows = 0, bites = 0;
    float afterFirst = -1, last = -1, player = -1;
    ASSERT_EQ(sscanf(err.c_str() + fightAt,
                     "Road: the wolf died after %u blows: its health bar went from 100%% to %f%% to "
                     "%f%%; it bit the player %u times (his health bar down to %f%%)",
                     &blows, &afterFirst, &last, &bites, &player),
              5)
        << err.substr(fightAt, 300);
    EXPECT_EQ(blows, blowsAtWolf);
    EXPECT_NEAR(afterFirst, 100.0f * (AUTH_DEMO_CREATURE_HEALTH - AUTH_DEMO_BLOW) / AUTH_DEMO_CREATURE_HEALTH, 1.0f);
    EXPECT_EQ(last, 0.0f);
    EXPECT_EQ(bites, blows - 1) << "a bite for each blow it lived through";
    EXPECT_NEAR(player, 100.0f * (AUTH_DEMO_HEALTH - AUTH_DEMO_BITE) / AUTH_DEMO_HEALTH, 1.0f);
    // The click on the ground: a walk to a point of the map that is not
    // the start point.
    MsgTestPeer::Message walk;
    ASSERT_TRUE(game.WaitForMessage(CHAR_MSG_WALK_TO_POINT, &walk, 0));
    ASSERT_GE(walk.record.size(), 3u * 4);
    float to[2];
    memcpy(to, walk.record.data() + 4, sizeof(to));
    EXPECT_TRUE(std::isfinite(to[0]) && std::isfinite(to[1]));
    EXPECT_GT(std::fabs(to[0] - DEMO_WORLD_START_X) + std::fabs(to[1] - DEMO_WORLD_START_Y), 1.0f);
    // The two travels by the party client's request, to the place the demo
    // lacks and to its second place; then the goodbyes of leaving the game
    // twice and of the travel, and the three connections: the first play,
    // the travel's, and the play again from character select.
    std::vector<uint32_t> travels;
    uint32_t goodbyes = 0;
    for (const MsgTestPeer::Message &m : game.Received()) {
        if (m.id == AUTH_DEMO_MSG_TRAVEL_TO_MAP && m.record.size() >= 8)
            travels.push_back(Le(m.record, 4, 4));
        goodbyes += m.id == AUTH_DEMO_MSG_GOODBYE ? 1 : 0;
    }
    EXPECT_EQ(travels, (std::vector<uint32_t>{DEMO_WORLD_SECOND_MAP + 1, DEMO_WORLD_SECOND_MAP}));
    EXPECT_EQ(goodbyes, 3u);
    EXPECT_EQ(game.Connections(), 3u);

    // The screenshot of the arrival, from the start point's camera: the
    // sample world's sky (blue over a pale horizon: blue leads red in every
    // shade of its dome) fills the top fifth left of the compass (which
    // stands in the top right corner, 152 units wide and 8 from the edge),
    // its grass (green well over red and blue under the sun) the bottom
    // fifth. A tenth of the sky and a quarter of the grass may be something
    // else (the window's buttons, the experience bar, the skill bar, the chat
    // button, the weapon set's slot, a walker).
    Picture shot;
    if (const char *keep = getenv("KS_ROAD_SHOTS")) {
        std::error_code error;
        std::filesystem::copy_file(dir + "/data/Kestrune/Screens/ks001.bmp", std::string(keep) + "/world.bmp",
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    ASSERT_TRUE(ReadBitmap(dir + "/data/Kestrune/Screens/ks001.bmp", &shot));
    ASSERT_EQ(shot.width, 1024u);
    ASSERT_EQ(shot.height, 768u);
    const double sky = Share(
        shot, 0, shot.height / 5, [](uint32_t c) { return B(c) >= R(c) + 10 && B(c) >= 100; }, shot.width - 160);
    const double grass = Share(shot, shot.height * 4 / 5, shot.height,
                               [](uint32_t c) { return G(c) >= R(c) + 30 && G(c) >= B(c) + 30; });
    EXPECT_GE(sky, 0.9);
    EXPECT_GE(grass, 0.75);
    // The character stands where the camera looks, just below the middle of
    // the screen, on grass, his back to the camera: a figure of warm colours
    // (skin, hair, tunic, trousers, boots: red over blue, and not grass)
    // against the grass and the water, the tallest run of rows holding such
    // pixels (a target's red bar may stand above him). His head stands above
    // shoulders about twice as wide (at least half as wide again, as the hair
    // and the pose widen the head by a few pixels): the widest row of the
    // figure's top seventh against the widest of its second quarter.
    std::vector<uint32_t> widths, figure;
    for (uint32_t y = shot.height * 45 / 100; y < shot.height * 65 / 100; ++y) {
        uint32_t n = 0;
        for (uint32_t x = shot.width / 2 - 50; x < shot.width / 2 + 50; ++x) {
            const uint32_t c = shot.At(x, y);
            const bool grass = G(c) >= R(c) + 30 && G(c) >= B(c) + 30;
            n += R(c) >= B(c) + 16 && !grass ? 1 : 0;
        }
        if (n)
            widths.push_back(n);
        if (!n || y + 1 == shot.height * 65 / 100) {
            if (widths.size() > figure.size())
                figure = widths;
            widths.clear();
        }
    }
    EXPECT_GE(figure.size(), 40u) << "the figure is " << figure.size() << " rows tall";
    if (figure.size() >= 40) {
        const auto widest = [&](size_t from, size_t to) {
            return *std::max_element(figure.begin() + std::ptrdiff_t(from), figure.begin() + std::ptrdiff_t(to));
        };
        const uint32_t head = widest(0, figure.size() / 7), shoulders = widest(figure.size() / 4, figure.size() / 2);
        EXPECT_GE(head, 5u);
        EXPECT_GE(2 * shoulders, 3 * head) << "head " << head << ", shoulders " << shoulders;
    }

    // What was heard: the client's mix, recorded a mixer block a frame, and
    // where each step came in it (the driver's lines say). A sound lasts
    // many frames of the recording's time, so each is looked for from the
    // step that starts it to a later one.
    Recording mix;
    ASSERT_TRUE(ReadRecording(dir + "/mix.wav", &mix)) << "no recording";
    const size_t loading = RecordedAt(err, "the loading screen is up", mix);
    const size_t world = RecordedAt(err, "first frame of the world", mix);
    const size_t walkFrom = RecordedAt(err, "screenshot taken", mix);
    const size_t skillFrom = RecordedAt(err, "nearest foe targeted", mix);
    const size_t fightFrom = RecordedAt(err, "the wolf targeted", mix);
    const size_t fightTo = RecordedAt(err, "the wolf died", mix);
    const size_t walkTo = RecordedAt(err, "clicked the ground", mix);
    ASSERT_TRUE(loading != std::string::npos && world != std::string::npos && walkFrom != std::string::npos &&
                skillFrom != std::string::npos && fightFrom != std::string::npos && fightTo != std::string::npos &&
                walkTo != std::string::npos)
        << err;
    ASSERT_TRUE(loading < world && world < walkFrom && walkFrom <= skillFrom && skillFrom < fightFrom &&
                fightFrom < fightTo && fightTo <= walkTo)
        << err;
    // Silence, for the level of the channels summed: -60 dB of full scale.
    constexpr double SILENCE = 33.0;
    // The stage's music on character select (it plays on into the loading
    // screen): its key's tonic, A3.
    const double music = LoudestTone(mix, 0, loading, 220.0);
    EXPECT_GT(music, 5 * SILENCE) << "the select page's music";
    // Footsteps while walking (the walk forward and the walk to the clicked
    // ground): the loudest rush of their noise over the world's music and
    // wind, against the loudest of the stretch of standing before.
    const double standing = LoudestHigh(mix, world, walkFrom);
    const double steps = LoudestHigh(mix, walkFrom, walkTo);
    EXPECT_GT(steps, SILENCE) << "footsteps";
    EXPECT_GT(steps, 3 * standing) << "footsteps: " << steps << " walking, " << standing << " standing";
    // The skill's blow once its key is pressed, before the fight: its ring.
    const double ring = LoudestTone(mix, skillFrom, fightFrom, DATA_SOUND_BLOW_RING_HZ);
    const double ringStanding = LoudestTone(mix, world, walkFrom, DATA_SOUND_BLOW_RING_HZ);
    EXPECT_GT(ring, SILENCE) << "the skill's blow";
    EXPECT_GT(ring, 5 * ringStanding) << "the skill's blow: " << ring << " after the key, " << ringStanding
                                      << " standing";
    // The blows of the fight with the wolf, its bite among them: their ring
    // from the first attack to its death (which the driver says once the
    // last blows have rung out in the recording).
    const double fightRing = LoudestTone(mix, fightFrom, fightTo, DATA_SOUND_BLOW_RING_HZ);
    EXPECT_GT(fightRing, SILENCE) << "the fight's blows";
    EXPECT_GT(fightRing, 5 * ringStanding) << "the fight's blows: " << fightRing << ", " << ringStanding
                                           << " standing";

    // The log holds no error, and no crash was reported.
    const std::string log = Text("data/Kestrune/Kestrune.log");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("\n3 "), std::string::npos) << log;
    EXPECT_NE(log.rfind("3 ", 0), 0u) << log;
    // Every file the client opens on the road is in the packed data or the
    // sample world: none is missing, and none is asked of the file server
    // that it does not hold (a missing archive file is fetched, not logged).
    for (const char *missing : {"not found", "could not be opened", "Failed to load"})
        EXPECT_EQ(log.find(missing), std::string::npos) << missing << "\n" << log;
    for (const FcTestRequest &request : demo.files->Requests())
        EXPECT_NE(demo.store->Find(request.fileId), nullptr) << "file " << request.fileId << " is in no data";
    EXPECT_FALSE(std::filesystem::exists(dir + "/data/Kestrune/Morvayne.log")) << Text("data/Kestrune/Morvayne.log");
}

// A character the select page lists on a map the demo has no place for:
// the login server refuses his play with its code; the client takes the
// wait box down and shows the refusal.
TEST_F(RoadTest, APlayTheLoginServerRefusesTakesTheWaitBoxDownAndShowsTheError) {
    Start({"KS_ROAD_REFUSED_PLAY=1"}, u"Brisa Thornwood");
    const int code = Wait();
    const std::string err = Text("stderr.txt");
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(err.find("Road: the play was refused: the wait box is down and the refusal's error box is up"),
              std::string::npos)
        << err;
    EXPECT_EQ(demo.login->CountReceived(LOGIN_MSG_TRAVEL), 1u);
    EXPECT_EQ(demo.game->Peer().Connections(), 0u);
    const std::string log = Text("data/Kestrune/Kestrune.log");
    EXPECT_EQ(log.find("\n3 "), std::string::npos) << log;
}

namespace {

// What the driver said of one window of the expedition.
struct Visit {
    std::string name, shot;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool done = false;
    std::string failure;
};

Visit ReadVisit(const std::string &err, const std::string &name) {
    Visit v;
    v.name = name;
    const std::string head = "Road: expedition: " + name + ": ";
    for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
        const size_t end = err.find('\n', at);
        const std::string line = err.substr(at + head.size(), end == std::string::npos ? end : end - at - head.size());
        char file[64] = {};
        if (sscanf(line.c_str(), "window %63s at %d %d %d %d", file, &v.x0, &v.y0, &v.x1, &v.y1) == 5)
            v.shot = file;
        if (line.rfind("done", 0) == 0)
            v.done = true;
        if (line.rfind("failed: ", 0) == 0)
            v.failure = line;
    }
    return v;
}

// The pixel rules of a window's screenshot, computed from the picture: the
// window's place lies on the screen and is no sliver; its content is drawn
// (many colours, none covering nearly all of it); its frame is drawn (the
// band just inside each edge stands apart from the world just outside it).
// Empty when they hold, else what failed.
std::string CheckWindowPixels(const Picture &p, const Visit &v, bool framed = true) {
    const int x0 = std::max(v.x0, 0), y0 = std::max(v.y0, 0);
    const int x1 = std::min(v.x1, int(p.width)), y1 = std::min(v.y1, int(p.height));
    if (x1 - x0 < 40 || y1 - y0 < 30)
        return "the window is no more than a sliver on the screen";
    std::vector<uint32_t> colours;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2)
            colours.push_back(p.At(uint32_t(x), uint32_t(y)));
    std::sort(colours.begin(), colours.end());
    size_t distinct = 0, run = 0, longest = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        run = i && colours[i] == colours[i - 1] ? run + 1 : 1;
        distinct += run == 1 ? 1 : 0;
        longest = std::max(longest, run);
    }
    if (distinct < 16)
        return "the window holds " + std::to_string(distinct) + " colours";
    if (longest * 10 > colours.size() * 9)
        return "one colour covers nine tenths of the window";
    if (!framed)
        return "";
    // Each edge: the 3-pixel bands inside and outside differ at half the
    // places (edges on the picture's own border are left out).
    const auto differ = [&](uint32_t a, uint32_t b) {
        return std::abs(R(a) - R(b)) + std::abs(G(a) - G(b)) + std::abs(B(a) - B(b)) >= 24;
    };
    uint32_t edges = 0, drawn = 0;
    const auto edge = [&](bool horizontal, int line, int outward) {
        const int from = horizontal ? x0 : y0, to = horizontal ? x1 : y1;
        const int outside = line + outward * 4;
        if (outside < 0 || outside >= int(horizontal ? p.height : p.width))
            return;
        ++edges;
        uint32_t yes = 0, all = 0;
        for (int t = from; t < to; t += 3, ++all) {
            const int inside = line - outward;
            const uint32_t a = horizontal ? p.At(uint32_t(t), uint32_t(inside)) : p.At(uint32_t(inside), uint32_t(t));
            const uint32_t b = horizontal ? p.At(uint32_t(t), uint32_t(outside)) : p.At(uint32_t(outside), uint32_t(t));
            yes += differ(a, b) ? 1 : 0;
        }
        drawn += yes * 2 >= all ? 1 : 0;
    };
    edge(true, y0, -1);
    edge(true, y1 - 1, 1);
    edge(false, x0, -1);
    edge(false, x1 - 1, 1);
    if (drawn * 2 < edges || !edges)
        return "the frame stands apart from the world on " + std::to_string(drawn) + " of " +
               std::to_string(edges) + " edges";
    return "";
}

// A picture control's place on the screen shows a picture: many colours,
// and magenta (the colour of a picture the data lacks) on a twentieth of
// it at most. Empty when it holds.
std::string CheckPicture(const Picture &p, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, int(p.width)), y1 = std::min(y1, int(p.height));
    if (x1 - x0 < 8 || y1 - y0 < 8)
        return "the picture is no more than a sliver on the screen";
    std::vector<uint32_t> colours;
    uint32_t magenta = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = p.At(uint32_t(x), uint32_t(y));
            colours.push_back(c);
            magenta += R(c) > 200 && B(c) > 200 && G(c) < 80 ? 1 : 0;
        }
    if (magenta * 20 > colours.size())
        return "magenta on " + std::to_string(magenta) + " of " + std::to_string(colours.size()) + " pixels";
    std::sort(colours.begin(), colours.end());
    const size_t distinct = size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
    return distinct >= 16 ? "" : "the picture holds " + std::to_string(distinct) + " colours";
}

// The world map's picture: land and water, as a map shows them. Of the
// screen's middle (clear of the title and the buttons) a tenth at least is
// green above red and blue, and a fiftieth blue above red and green.
std::string CheckMapLand(const Picture &p) {
    uint32_t green = 0, blue = 0, all = 0;
    for (uint32_t y = p.height / 8; y < p.height * 7 / 8; y += 2)
        for (uint32_t x = 0; x < p.width; x += 2, ++all) {
            const uint32_t c = p.At(x, y);
            green += G(c) > R(c) + 20 && G(c) > B(c) + 20 ? 1 : 0;
            blue += B(c) > R(c) + 20 && B(c) > G(c) + 10 ? 1 : 0;
        }
    if (green * 10 < all)
        return "land on " + std::to_string(green) + " of " + std::to_string(all) + " places";
    if (blue * 50 < all)
        return "water on " + std::to_string(blue) + " of " + std::to_string(all) + " places";
    return "";
}

// The select page's looks: the character's figure stands in the middle of
// the room, above the carousel, where the wall would otherwise be; the band
// there differs from the wall a sixth of the width to its left at a third
// of the places at least. Empty when it holds.
std::string CheckSelectFigure(const Picture &p) {
    uint32_t differ = 0, all = 0;
    for (uint32_t y = p.height * 35 / 100; y < p.height * 60 / 100; y += 2)
        for (uint32_t x = p.width * 47 / 100; x < p.width * 53 / 100; x += 2, ++all) {
            const uint32_t a = p.At(x, y), b = p.At(x - p.width / 6, y);
            differ += std::abs(R(a) - R(b)) + std::abs(G(a) - G(b)) + std::abs(B(a) - B(b)) >= 60 ? 1 : 0;
        }
    return differ * 3 >= all ? "" : "the figure differs from the wall at " + std::to_string(differ) + " of " +
                                        std::to_string(all) + " places";
}

// The client log's lines of one window's step.
std::string LogOf(const std::string &log, const std::string &name) {
    const size_t at = log.find("Road: expedition: " + name + ": begin");
    if (at == std::string::npos)
        return "";
    const size_t end = log.find("Road: expedition: ", log.find('\n', at));
    size_t next = end;
    while (next != std::string::npos && log.compare(next, 18 + name.size() + 2, "Road: expedition: " + name + ": ") == 0)
        next = log.find("Road: expedition: ", next + 1);
    return log.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

}  // namespace

// The expedition: from the world, each window one step, as the driver
// names them; every step stands alone and a failure names its window. Each
// group of steps plays from a log-in of its own, in a process of its own
// in the test command.
class RoadExpedition : public RoadTest, public testing::WithParamInterface<RoadExpeditionGroup> {};
void PrintTo(const RoadExpeditionGroup &group, std::ostream *out) {
    *out << group.steps;
}

INSTANTIATE_TEST_SUITE_P(Group, RoadExpedition, testing::ValuesIn(ROAD_EXPEDITION_GROUPS),
                         [](const testing::TestParamInfo<RoadExpeditionGroup> &info) {
                             return std::string(info.param.name);
                         });

TEST_P(RoadExpedition, OpensEachWindowOfItsGroupAndDoesItsMainAction) {
    const RoadExpeditionGroup &group = GetParam();
    Start({std::string("KS_ROAD_EXPEDITION=") + group.name, "KS_ROAD_WINDOW_LIMIT_MS=120000"},
          group.character ? group.character : CHARACTER);
    const int code = Wait();
    const std::string err = Text("stderr.txt");
    const std::string log = Text("data/Kestrune/Kestrune.log");
    EXPECT_EQ(code, 0) << err;
    MsgTestPeer &game = demo.game->Peer();
    const auto received = [&](uint32_t id, uint32_t word, uint32_t value) {
        for (const MsgTestPeer::Message &m : game.Received())
            if (m.id == id && m.record.size() >= 4 * (word + 2) && Le(m.record, 4 * (word + 1), 4) == value)
                return true;
        return false;
    };
    // A message of the game server's record whose words after its id begin
    // with these.
    const auto receivedWords = [&](uint32_t id, std::vector<uint32_t> words) {
        for (const MsgTestPeer::Message &m : game.Received()) {
            bool match = m.id == id && m.record.size() >= 4 * (words.size() + 1);
            for (size_t i = 0; match && i < words.size(); ++i)
                match = Le(m.record, 4 * (i + 1), 4) == words[i];
            if (match)
                return true;
        }
        return false;
    };
    // What the driver read on the screen: the text after `said` on its line.
    const auto saidText = [&](const std::string &said) {
        const size_t at = err.find(said);
        if (at == std::string::npos)
            return std::string();
        const size_t end = err.find('"', at + said.size());
        return end == std::string::npos ? std::string() : err.substr(at + said.size(), end - at - said.size());
    };
    struct Window {
        const char *name;
        // What the servers must have received.
        std::function<std::string()> heard;
        // The world map fills the screen without a frame: its picture is
        // asked to show the sample world's land and water.
        bool fullScreen = false;
        // The quit dialog is modal: the screenshot key does not reach the
        // root while it is up, and the driver takes no picture.
        bool shot = true;
        // A page of the whole screen (the select page): drawn, without a
        // frame of its own.
        bool page = false;
        // Rules of the window's own on its screenshot (empty: they hold).
        std::function<std::string(const Picture &)> looks = nullptr;
    } windows[] = {
        {"merchant",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_TALK, 0, AUTH_DEMO_MERCHANT))
                 return "no talk to the merchant";
             if (!received(AUTH_DEMO_MSG_VENDOR, 0, AUTH_DEMO_SERVICE_BUY) &&
                 !received(AUTH_DEMO_MSG_VENDOR_COUNTED, 0, AUTH_DEMO_SERVICE_BUY))
                 return "no purchase";
             // His ware's row shows its name.
             if (saidText("Road: expedition: merchant: his first ware's row names \"") != Narrow(AuthDemoStock(0).name))
                 return "his first ware's row does not name it";
             return "";
         }},
        {"sell page",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_VENDOR, 0, AUTH_DEMO_SERVICE_SELL) &&
                 !received(AUTH_DEMO_MSG_VENDOR_COUNTED, 0, AUTH_DEMO_SERVICE_SELL))
                 return "no sale";
             return "";
         }},
        {"skill trainer",
         [&]() -> std::string {
             return received(AUTH_DEMO_MSG_DIALOG_ANSWER, 0, AUTH_DEMO_LEARN_ANSWER | AUTH_DEMO_TRAINER_SKILLS[0])
                        ? ""
                        : "no purchase of the first skill he teaches";
         }},
        {"storage",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_DIALOG_ANSWER, 0, AUTH_DEMO_ANSWER_STORAGE))
                 return "no choice of the storage in the merchant's dialogue";
             if (!receivedWords(AUTH_DEMO_MSG_ITEM_MOVE, {AUTH_DEMO_CARRIED_FIRST, AUTH_DEMO_STORAGE, 0}))
                 return "no move of the pelts into the storage";
             return receivedWords(AUTH_DEMO_MSG_ITEM_MOVE, {AUTH_DEMO_CARRIED_FIRST, AUTH_DEMO_PACK})
                        ? ""
                        : "no move of the pelts back to the pack";
         }},
        {"trader",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_DIALOG_ANSWER, 0, AUTH_DEMO_ANSWER_TRADER))
                 return "no choice of the trader in the merchant's dialogue";
             if (!receivedWords(AUTH_DEMO_MSG_QUOTE, {AUTH_DEMO_SERVICE_TRADE_BUY, 0}))
                 return "no quote asked";
             if (!receivedWords(AUTH_DEMO_MSG_VENDOR, {AUTH_DEMO_SERVICE_TRADE_BUY, AUTH_DEMO_MATERIAL_QUOTE}))
                 return "no purchase at the quote";
             // His material's row shows the batch and its name.
             return saidText("Road: expedition: trader: his material's row names \"") ==
                            std::to_string(AUTH_DEMO_MATERIAL_BATCH) + " Iron Ingot"
                        ? ""
                        : "his material's row does not name its batch";
         }},
        {"trader sell page",
         [&]() -> std::string {
             if (!receivedWords(AUTH_DEMO_MSG_QUOTE, {AUTH_DEMO_SERVICE_TRADE_SELL, 1}))
                 return "no price look-up of the player's items";
             if (!receivedWords(AUTH_DEMO_MSG_QUOTE, {AUTH_DEMO_SERVICE_TRADE_SELL, 0, 0, 1, AUTH_DEMO_CARRIED_PLANKS}))
                 return "no quote asked for the planks";
             bool sold = false;
             for (const uint32_t id : {AUTH_DEMO_MSG_VENDOR, AUTH_DEMO_MSG_VENDOR_COUNTED})
                 sold = sold || receivedWords(id, {AUTH_DEMO_SERVICE_TRADE_SELL, 0, 1, AUTH_DEMO_CARRIED_PLANKS});
             if (!sold)
                 return "no sale of the planks";
             return saidText("Road: expedition: trader sell page: the planks' row names \"").find("Wood Plank") !=
                            std::string::npos
                        ? ""
                        : "the planks' row does not name them";
         }},
        {"crafter",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_DIALOG_ANSWER, 0, AUTH_DEMO_ANSWER_CRAFTER))
                 return "no choice of the crafter in the merchant's dialogue";
             // One piece for the formula's gold, paid with the carried ingots.
             if (!receivedWords(AUTH_DEMO_MSG_VENDOR_COUNTED, {AUTH_DEMO_SERVICE_CRAFT, 2, 1, AUTH_DEMO_CARRIED_MATERIAL}))
                 return "no craft paid with the carried ingots";
             return saidText("Road: expedition: crafter: his piece's row names \"") == "Iron Dagger"
                        ? ""
                        : "his piece's row does not name it";
         }},
        {"collector",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_DIALOG_ANSWER, 0, AUTH_DEMO_ANSWER_COLLECTOR))
                 return "no choice of the collector in the merchant's dialogue";
             // The carried trophies, for his reward.
             bool collected = false;
             for (const uint32_t id : {AUTH_DEMO_MSG_VENDOR, AUTH_DEMO_MSG_VENDOR_COUNTED})
                 collected = collected || receivedWords(id, {AUTH_DEMO_SERVICE_COLLECT, 0, 1, AUTH_DEMO_CARRIED_TROPHIES});
             if (!collected)
                 return "no collection of the carried trophies";
             if (saidText("his request says \"") != "Bring me three bone charms and take a shield.")
                 return "his request is not shown";
             return saidText("Road: expedition: collector: his reward's row names \"") == "Warded Shield"
                        ? ""
                        : "his reward's row does not name it";
         }},
        {"guild registrar",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_DIALOG_ANSWER, 0, AUTH_DEMO_ANSWER_REGISTRAR))
                 return "no choice of the registrar in the merchant's dialogue";
             // The cost, then the typed name and tag in their slots.
             for (const MsgTestPeer::Message &m : game.Received())
                 if (m.id == AUTH_DEMO_MSG_GUILD_REGISTER && m.record.size() >= 84 &&
                     Le(m.record, 4, 4) == AUTH_DEMO_GUILD_COST && Le(m.record, 8, 2) == 'S' &&
                     Le(m.record, 72, 2) == 'S' && Le(m.record, 74, 2) == 'K')
                     return "";
             return "no registration of the typed guild for its cost";
         }},
        {"tabard",
         [&]() -> std::string {
             return received(AUTH_DEMO_MSG_GUILD_TABARD, 0, AUTH_DEMO_TABARD_COST) ? "" : "no tabard bought for its cost";
         }},
        {"character", [] { return std::string(); }},
        {"quest log",
         [&]() -> std::string {
             return received(AUTH_DEMO_MSG_QUEST_CHOOSE, 0, AUTH_DEMO_QUESTS[0]) ? "" : "no choice of the first quest";
         }},
        {"friends", [] { return std::string(); }},
        {"guild", [] { return std::string(); }},
        {"map window", [] { return std::string(); }},
        {"inventory",
         [&]() -> std::string {
             if (!receivedWords(AUTH_DEMO_MSG_ITEM_MOVE, {AUTH_DEMO_CARRIED_FIRST, AUTH_DEMO_PACK, 5}))
                 return "no move of the pelts to the pack's sixth slot";
             // The weapon off the doll into the pack's seventh slot, and
             // worn again; the figure's hand followed.
             if (!receivedWords(AUTH_DEMO_MSG_ITEM_UNEQUIP, {AUTH_DEMO_WEAPON_SLOT, AUTH_DEMO_PACK, 6}))
                 return "no taking off of the weapon into the pack's seventh slot";
             if (!received(AUTH_DEMO_MSG_ITEM_EQUIP, 0, AUTH_DEMO_WEAPON))
                 return "no wearing of the weapon again";
             if (err.find("Road: expedition: inventory: the weapon taken off into the pack; his figure's hand is "
                          "empty") == std::string::npos ||
                 err.find("Road: expedition: inventory: the weapon worn again; his figure holds it") ==
                     std::string::npos)
                 return "his figure's hand did not follow";
             return "";
         }},
        {"world map",
         [&]() -> std::string {
             return received(AUTH_DEMO_MSG_TRAVEL_TO_MAP, 0, DEMO_WORLD_SECOND_MAP) ? "" : "no travel to the second place";
         },
         true},
        {"skills",
         [&]() -> std::string {
             return receivedWords(AUTH_DEMO_MSG_SKILLBAR_SET, {AUTH_DEMO_AGENT, 2, AUTH_DEMO_TRAINER_SKILLS[0]})
                        ? ""
                        : "no learned skill put on the bar's third slot";
         }},
        {"henchmen",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_HENCHMAN_HIRE, 0, AUTH_DEMO_HENCHMAN_FIRST))
                 return "no hire of the first henchman";
             // His row names him, and the party holds him alone.
             const std::string row = saidText("Road: expedition: henchmen: his row names \"");
             if (row.find(Narrow(AuthDemoHenchmanOf(0).name)) == std::string::npos)
                 return "his row does not name him";
             return err.find("; the party holds 1 henchman") != std::string::npos ? ""
                                                                                 : "the party does not hold him";
         }},
        {"heroes",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_HERO_ADD, 0, AUTH_DEMO_HERO))
                 return "no addition of the account's hero";
             // His row names him by the packed data's text.
             const std::string row = saidText("Road: expedition: heroes: his row names \"");
             if (row.find(Narrow(AUTH_DEMO_HERO_NAME)) == std::string::npos)
                 return "his row does not name him";
             return err.find("; the party holds 1 hero of player " + std::to_string(AUTH_DEMO_PLAYER)) !=
                            std::string::npos
                        ? ""
                        : "the party does not hold him as the player's";
         }},
        {"party window",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_HENCHMAN_DISMISS, 0, AUTH_DEMO_HENCHMAN_FIRST))
                 return "no dismissal of the henchman";
             return err.find("Road: expedition: party window: the party holds 1 player and 0 henchmen") !=
                            std::string::npos
                        ? ""
                        : "the party still holds the henchman";
         }},
        {"trade",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_TRADE_REQUEST, 0, AUTH_DEMO_PARTNER_AGENT))
                 return "no trade asked of the second player";
             // The axe dragged into the offer, the typed gold, the acceptance.
             if (!receivedWords(AUTH_DEMO_MSG_TRADE_ADD, {AuthDemoCarried(1).item, 1}))
                 return "no axe offered";
             if (!receivedWords(AUTH_DEMO_MSG_TRADE_GOLD, {25}))
                 return "no gold offered";
             bool accepted = false;
             for (const MsgTestPeer::Message &m : game.Received())
                 accepted = accepted || m.id == AUTH_DEMO_MSG_TRADE_ACCEPT;
             if (!accepted)
                 return "no acceptance";
             // The client's pack and gold followed the completion.
             return err.find("Road: expedition: trade: the pack holds the second player's item in slot 1; gold " +
                             std::to_string(AUTH_DEMO_GOLD) + " -> " + std::to_string(AUTH_DEMO_GOLD - 25)) !=
                            std::string::npos
                        ? ""
                        : "the pack and the gold did not change as the demo reported";
         }},
        {"quit dialog",
         [&]() -> std::string {
             for (const MsgTestPeer::Message &m : game.Received())
                 if (m.id == AUTH_DEMO_MSG_GOODBYE)
                     return "";
             return "no goodbye to the game server";
         },
         false, false},
        {"mission",
         [&]() -> std::string {
             bool entered = false;
             for (const MsgTestPeer::Message &m : game.Received())
                 entered = entered || m.id == AUTH_DEMO_MSG_MISSION_ENTER;
             if (!entered)
                 return "no Enter from the outpost";
             if (!received(AUTH_DEMO_MSG_TALK, 0, AUTH_DEMO_MISSION_SCOUT))
                 return "no talk to the scout";
             if (err.find("Road: expedition: mission: the quest log shows the mission's entry; its objective is "
                          "open; the bar at 0.00") == std::string::npos)
                 return "the quest log and the bar did not show the mission open";
             // The rewards' gold came on top of what he arrived with.
             return err.find("Road: expedition: mission: the objective done; the bar full; gold " +
                             std::to_string(AUTH_DEMO_GOLD) + " -> " +
                             std::to_string(AUTH_DEMO_GOLD + AUTH_DEMO_MISSION_GOLD)) != std::string::npos
                        ? ""
                        : "the completion was not seen with the rewards' gold";
         }},
        {"customizer",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_DIALOG_ANSWER, 0, AUTH_DEMO_ANSWER_CUSTOMIZER))
                 return "no choice of the customizer in the merchant's dialogue";
             // The weapon, for his price.
             bool customized = false;
             for (const uint32_t id : {AUTH_DEMO_MSG_VENDOR, AUTH_DEMO_MSG_VENDOR_COUNTED})
                 customized = customized ||
                              receivedWords(id, {AUTH_DEMO_SERVICE_CUSTOMIZE, AUTH_DEMO_CUSTOMIZE_PRICE, 1, AUTH_DEMO_WEAPON});
             if (!customized)
                 return "no customization of the weapon for his price";
             return saidText("Road: expedition: customizer: the weapon's row names \"").empty()
                        ? "the weapon's row does not name it"
                        : "";
         }},
        {"salvage",
         [&]() -> std::string {
             // The kit used on the shield (its inventory, as the item client
             // sends it, in the low half of the first word), then the
             // first material chosen.
             bool used = false;
             for (const MsgTestPeer::Message &m : game.Received())
                 used = used || (m.id == AUTH_DEMO_MSG_SALVAGE_USE && m.record.size() >= 16 &&
                                 (Le(m.record, 4, 4) & 0xFFFF) == AUTH_DEMO_INVENTORY &&
                                 Le(m.record, 8, 4) == AUTH_DEMO_SALVAGE_KIT && Le(m.record, 12, 4) == AUTH_DEMO_SALVAGED);
             if (!used)
                 return "no use of the kit on the shield";
             if (!received(AUTH_DEMO_MSG_SALVAGE_CHOICE, 0, 0))
                 return "no salvage into the first material";
             if (saidText("Road: expedition: salvage: the window asks \"").find("Cracked Shield") == std::string::npos)
                 return "the window's question does not name the shield";
             if (err.find("Road: expedition: salvage: the pouch's slot 1 holds " +
                          std::to_string(AUTH_DEMO_SALVAGE_YIELD) + " of the first material") == std::string::npos)
                 return "the material did not take the shield's slot";
             return err.find("the first material; the kit has " + std::to_string(AUTH_DEMO_SALVAGE_USES - 1) +
                             " uses left") != std::string::npos
                        ? ""
                        : "the kit's uses did not count down by one";
         }},
        {"book",
         [&]() -> std::string {
             if (!received(AUTH_DEMO_MSG_ITEM_USE, 0, AUTH_DEMO_BOOK))
                 return "no use of the book";
             return err.find("Road: expedition: book: the first page is shown with its title and body") !=
                            std::string::npos
                        ? ""
                        : "the book did not turn to its first page";
         }},
        {"pvp items",
         [&]() -> std::string {
             // The table asked for, then a piece for the pack (no equip
             // slot) of the first the list offered.
             if (!received(AUTH_DEMO_MSG_PVP_TABLE, 0, AUTH_DEMO_INVENTORY))
                 return "no PvP equipment table asked for";
             const size_t first = err.find("its first piece ");
             if (first == std::string::npos)
                 return "the list offered no piece";
             const uint32_t piece = uint32_t(strtoul(err.c_str() + first + 16, nullptr, 10));
             if (saidText("its first piece " + std::to_string(piece) + " is named \"") !=
                 "Arena Piece " + std::to_string(piece))
                 return "the piece's entry does not name it";
             bool made = false;
             for (const MsgTestPeer::Message &m : game.Received())
                 made = made || (m.id == AUTH_DEMO_MSG_PVP_CREATE && m.record.size() >= 36 &&
                                 Le(m.record, 4, 4) == AUTH_DEMO_INVENTORY && Le(m.record, 8, 4) == piece &&
                                 Le(m.record, m.record.size() - 8, 4) == 9);
             if (!made)
                 return "no creation of the piece for the pack";
             return err.find("Road: expedition: pvp items: the pack holds 1 PvP piece") != std::string::npos
                        ? ""
                        : "the piece did not arrive in the pack";
         }},
        {"observer",
         [&]() -> std::string {
             bool asked = false;
             for (const MsgTestPeer::Message &m : game.Received())
                 asked = asked || m.id == AUTH_DEMO_MSG_OBSERVE_LIST;
             if (!asked)
                 return "no request of the observable games";
             if (saidText("Road: expedition: observer: the list names \"") !=
                 Narrow(AUTH_DEMO_ARENA_TEAMS[0]) + " vs. " + Narrow(AUTH_DEMO_ARENA_TEAMS[1]))
                 return "the match's entry does not name its teams";
             if (!received(AUTH_DEMO_MSG_OBSERVE, 0, AUTH_DEMO_ARENA_GAME))
                 return "no request to observe the match";
             // The card tells how long the match has run.
             const std::string card = saidText("Road: expedition: observer: the card shows \"");
             if (card.empty())
                 return "the card names no mission";
             if (saidText("Road: expedition: observer: the card shows \"" + card + "\", \"") !=
                 "Running: " + std::to_string(AUTH_DEMO_ARENA_MINUTES) + " minutes")
                 return "the card does not show the match's running time";
             if (err.find("Road: expedition: observer: watching map " + std::to_string(DEMO_WORLD_MAP)) ==
                 std::string::npos)
                 return "the match was not watched";
             // Watching moved him nowhere: the account lists him in the
             // outpost he watched from.
             std::vector<uint8_t> kept;
             CharSummary summary;
             uint32_t convert = 0;
             if (!demo.login->GetCharacterSummary(AUTH_DEMO_EMAIL, group.character ? group.character : CHARACTER,
                                                  &kept) ||
                 !CharSummaryRead(&summary, uint32_t(kept.size()), kept.data(), &convert))
                 return "the character is not listed";
             return summary.map == DEMO_WORLD_SECOND_MAP
                        ? ""
                        : "the listing shows him on map " + std::to_string(summary.map) + ", where he watched";
         },
         false, true, false,
         // The card's mission picture is the place's, drawn.
         [&](const Picture &shot) -> std::string {
             const size_t at = err.find("Road: expedition: observer: the card shows \"");
             const size_t rect = at == std::string::npos ? at : err.find("its picture at ", at);
             int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
             if (rect == std::string::npos ||
                 sscanf(err.c_str() + rect, "its picture at %d %d %d %d", &x0, &y0, &x1, &y1) != 4)
                 return "the card's picture is not told";
             return CheckPicture(shot, x0, y0, x1, y1);
         }},
        {"score chart",
         [&]() -> std::string {
             // The history's slices, then at least one more; the last
             // scores of both teams as the demo's table has them.
             const size_t at = err.find("Road: expedition: score chart: 2 series over ");
             if (at == std::string::npos)
                 return "the chart did not show both teams";
             uint32_t slices = 0, opening = 0, team1 = 0, last1 = 0, team2 = 0, last2 = 0;
             if (sscanf(err.c_str() + at,
                        "Road: expedition: score chart: 2 series over %u slices (%u at the opening); the last "
                        "scores: team %u %u, team %u %u",
                        &slices, &opening, &team1, &last1, &team2, &last2) != 6)
                 return "the chart's reading is not told";
             if (opening < AUTH_DEMO_ARENA_SLICES || slices <= opening)
                 return "the scores did not grow while watched";
             if (team1 != 1 || team2 != 2 || last1 != AuthDemoArenaScore(0, slices - 1, 2) ||
                 last2 != AuthDemoArenaScore(1, slices - 1, 2))
                 return "the scores read are not the demo's";
             return "";
         }},
        {"character select",
         [&]() -> std::string {
             // The panel names the place he was last seen in.
             const std::string seen = saidText("Road: expedition: character select: the panel says \"Last seen: ");
             return seen.empty() ? "the panel's \"Last seen\" names no place" : "";
         },
         false, true, true},
    };
    // The group's windows, in its order; every window is in some group.
    const auto names = [](const char *list) {
        std::vector<std::string> out;
        for (const char *at = list; *at;) {
            const char *end = strchr(at, ',');
            out.emplace_back(at, end ? size_t(end - at) : strlen(at));
            at = end ? end + 1 : at + strlen(at);
        }
        return out;
    };
    std::vector<const Window *> visited;
    for (const std::string &name : names(group.steps)) {
        const Window *w =
            std::find_if(std::begin(windows), std::end(windows), [&](const Window &x) { return name == x.name; });
        ASSERT_NE(w, std::end(windows)) << "the group's window \"" << name << "\" has no checks";
        visited.push_back(w);
    }
    for (const Window &w : windows) {
        bool grouped = false;
        for (const RoadExpeditionGroup &g : ROAD_EXPEDITION_GROUPS)
            for (const std::string &name : names(g.steps))
                grouped = grouped || name == w.name;
        EXPECT_TRUE(grouped) << w.name << " is in no group";
    }
    for (const Window *visit : visited) {
        const Window &w = *visit;
        SCOPED_TRACE(w.name);
        const Visit v = ReadVisit(err, w.name);
        EXPECT_TRUE(v.done) << w.name << ": " << (v.failure.empty() ? "not visited" : v.failure);
        if (!w.shot) {
            EXPECT_NE(err.find("Road: expedition: " + std::string(w.name) + ": open without a screenshot"),
                      std::string::npos)
                << w.name << ": not open";
        } else if (v.shot.empty()) {
            ADD_FAILURE() << w.name << ": no screenshot";
        } else {
            Picture shot;
            // KS_ROAD_SHOTS names a folder that keeps each window's picture
            // under the window's name (the README's pictures come from it).
            if (const char *keep = getenv("KS_ROAD_SHOTS")) {
                std::string name = w.name;
                std::replace(name.begin(), name.end(), ' ', '-');
                std::error_code error;
                std::filesystem::copy_file(dir + "/data/Kestrune/Screens/" + v.shot,
                                           std::string(keep) + "/" + name + ".bmp",
                                           std::filesystem::copy_options::overwrite_existing, error);
            }
            if (!ReadBitmap(dir + "/data/Kestrune/Screens/" + v.shot, &shot))
                ADD_FAILURE() << w.name << ": screenshot " << v.shot << " unreadable";
            else
                EXPECT_EQ(CheckWindowPixels(shot, v, !w.fullScreen && !w.page), "") << w.name << " in " << v.shot;
            if (w.fullScreen && shot.width) {
                EXPECT_EQ(CheckMapLand(shot), "") << w.name << " in " << v.shot;
            }
            if (w.page && shot.width) {
                EXPECT_EQ(CheckSelectFigure(shot), "") << w.name << " in " << v.shot;
            }
            if (w.looks && shot.width) {
                EXPECT_EQ(w.looks(shot), "") << w.name << " in " << v.shot;
            }
        }
        EXPECT_EQ(w.heard(), "") << w.name;
        const std::string lines = LogOf(log, w.name);
        EXPECT_FALSE(lines.empty()) << w.name << ": no log";
        EXPECT_EQ(lines.find("\n3 "), std::string::npos) << w.name << ": an error in the log\n" << lines;
    }
    EXPECT_NE(err.find("Road: expedition: " + std::to_string(visited.size()) + " windows visited, 0 failed"),
              std::string::npos)
        << err;
    // A window's sound: the merchant's coins, as his window sells a ware
    // and buys one (no window of the game sounds as it merely opens), in the
    // recording from the merchant's step to the end of his sell page's,
    // against the steps of windows that only open and close (the friends
    // and the map window), in the group that visits them.
    const auto visits = [&](const std::string &name) {
        return std::any_of(visited.begin(), visited.end(), [&](const Window *w) { return name == w->name; });
    };
    if (visits("merchant")) {
        Recording mix;
        ASSERT_TRUE(ReadRecording(dir + "/mix.wav", &mix)) << "no recording";
        const size_t opening = RecordedAt(err, "expedition: merchant: begin", mix);
        const size_t next = RecordedAt(err, "expedition: sell page: done", mix);
        const size_t quietFrom = RecordedAt(err, "expedition: friends: begin", mix);
        const size_t quietTo = RecordedAt(err, "expedition: map window: done", mix);
        ASSERT_TRUE(opening < next && quietFrom < quietTo && quietTo != std::string::npos) << err;
        const double coins = LoudestTone(mix, opening, next, DATA_SOUND_COIN_HZ);
        const double quiet = LoudestTone(mix, quietFrom, quietTo, DATA_SOUND_COIN_HZ);
        EXPECT_GT(coins, 33.0) << "the merchant's coins";
        EXPECT_GT(coins, 5 * quiet) << "the merchant's coins: " << coins << " in his window, " << quiet
                                    << " in windows without a sound";
    }
    // The windows open no file that is missing either.
    for (const char *missing : {"not found", "could not be opened", "Failed to load"})
        EXPECT_EQ(log.find(missing), std::string::npos) << missing << "\n" << log;
    EXPECT_FALSE(std::filesystem::exists(dir + "/data/Kestrune/Morvayne.log")) << Text("data/Kestrune/Morvayne.log");
}

namespace {

// A store request's cart as the demo reads it: the products' codes and
// their quantities, each list a count and room for 128 words.
struct StoreCart {
    std::vector<uint32_t> codes, quantities;
};
StoreCart ReadStoreCart(GcRecordCursor *c) {
    StoreCart cart;
    for (std::vector<uint32_t> *list : {&cart.codes, &cart.quantities}) {
        const uint32_t count = c->U32();
        for (uint32_t i = 0; i < 128; ++i) {
            const uint32_t word = c->U32();
            if (i < count)
                list->push_back(word);
        }
    }
    return cart;
}

}  // namespace

// The store, as a player reaches it: the select page's Store button opens
// it, the start page lists a product the demo's catalogue priced, its page
// in the catalogue puts it in the cart, the checkout shows the quote with
// the one card the demo takes, the forms are typed in and the purchase is
// confirmed, and the store closes back to the select page; the demo heard
// each request and accepted the purchase.
TEST_F(RoadTest, TheSelectPagesStoreButtonOpensTheStoreWhereAProductIsBought) {
    Start({"KS_ROAD_STORE=1"});
    const int code = Wait();
    const std::string err = Text("stderr.txt");
    ASSERT_EQ(code, 0) << err;
    for (const char *step :
         {"Road: character select: Store pressed", "Road: store: opened", "Road: store: the start page lists product",
          "Road: store: the catalogue shows product", "Road: store: the checkout shows the quote",
          "Road: store: the card and billing forms are filled in", "Road: store: the purchase is confirmed",
          "Road: store: closed; back at character select"})
        EXPECT_NE(err.find(step), std::string::npos) << step << "\n" << err;
    // The product the start page listed, by its catalogue code: one of the
    // demo's.
    uint32_t product = 0, productCode = 0;
    const size_t listed = err.find("Road: store: the start page lists product ");
    ASSERT_NE(listed, std::string::npos) << err;
    ASSERT_EQ(sscanf(err.c_str() + listed, "Road: store: the start page lists product %u (product code %u)", &product,
                     &productCode),
              2);
    bool sold = false;
    for (uint32_t i = 0; i < AUTH_DEMO_PRODUCTS; ++i)
        sold = sold || AuthDemoProductOf(i).code == productCode;
    EXPECT_TRUE(sold) << productCode;

    // What the login server heard: the opening, the catalogue, a quote of
    // that one product and its purchase with the card offered, the holder
    // and the card's last four digits typed.
    GcLoginTestServer &login = *demo.login;
    EXPECT_EQ(login.CountReceived(AUTH_DEMO_MSG_STORE_OPEN), 1u);
    EXPECT_GE(login.CountReceived(AUTH_DEMO_MSG_STORE_CATALOGUE), 1u);
    EXPECT_EQ(login.CountReceived(AUTH_DEMO_MSG_STORE_PURCHASE), 1u);
    EXPECT_EQ(login.CountReceived(AUTH_DEMO_MSG_STORE_CLOSE), 1u);
    bool quoted = false;
    for (const GcLoginTestServer::Message &m : login.Received()) {
        if (m.id == AUTH_DEMO_MSG_STORE_QUOTE) {
            GcRecordCursor c(m.record);
            c.U32();
            c.U32();
            const StoreCart cart = ReadStoreCart(&c);
            quoted = quoted || (cart.codes == std::vector<uint32_t>{productCode} &&
                                cart.quantities == std::vector<uint32_t>{1});
        }
        if (m.id != AUTH_DEMO_MSG_STORE_PURCHASE)
            continue;
        GcRecordCursor c(m.record);
        c.U32();
        c.U32();
        uint32_t values[5];
        for (uint32_t &v : values)
            v = c.U32();
        EXPECT_EQ(values[1], AUTH_DEMO_STORE_CARD);
        c.Bytes(256);
        EXPECT_EQ(c.Text(32), u"1111");
        EXPECT_EQ(c.Text(64), u"Tamsin Vale");
        EXPECT_EQ(c.Text(64), u"1 Harbour Road");
        EXPECT_EQ(c.Text(28), u"Eastmarch");
        for (const uint32_t chars : {4u, 4u, 12u, 8u, 32u, 28u, 64u, 64u, 10u})
            c.Text(chars);
        const StoreCart cart = ReadStoreCart(&c);
        EXPECT_EQ(cart.codes, std::vector<uint32_t>{productCode});
        EXPECT_EQ(cart.quantities, std::vector<uint32_t>{1});
    }
    EXPECT_TRUE(quoted) << "no quote of the product alone";

    // The confirmation's picture by the expedition's rules: its panel and
    // content drawn, its frame apart from what lies around it.
    Visit v;
    const size_t at = err.find("Road: store: confirmation ");
    ASSERT_NE(at, std::string::npos) << err;
    char file[64] = {};
    ASSERT_EQ(sscanf(err.c_str() + at, "Road: store: confirmation %63s at %d %d %d %d", file, &v.x0, &v.y0, &v.x1,
                     &v.y1),
              5);
    if (const char *keep = getenv("KS_ROAD_SHOTS")) {
        std::error_code error;
        std::filesystem::copy_file(dir + "/data/Kestrune/Screens/" + file, std::string(keep) + "/store.bmp",
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    Picture shot;
    ASSERT_TRUE(ReadBitmap(dir + "/data/Kestrune/Screens/" + file, &shot)) << file;
    EXPECT_EQ(CheckWindowPixels(shot, v), "") << file;

    // The client's log holds no error.
    const std::string log = Text("data/Kestrune/Kestrune.log");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("\n3 "), std::string::npos) << log;
    EXPECT_NE(log.rfind("3 ", 0), 0u) << log;
}
