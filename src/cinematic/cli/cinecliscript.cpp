/*
 * Compiles a byte script into statements and plays them back as camera motion, captions, fades,
 * sounds and character effects. CineScriptCreate reads the bytes through ReadStatement, indexes
 * them with FindSections and refuses scripts whose repeats would grow too large.
 * CineScriptStartSection then turns a section's statements into camera keys or timed events, and
 * CineScriptAdvance moves the clock, blends the keys into s->camera and runs the events that are
 * due. Texts live in one pool, s->strings, and are passed around as offsets. CineScriptBegin has
 * to run before CineScriptEndSounds, which restores the volumes saved there.
 */
#include "cinematic/cli/cinecliscript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "cinematic/cli/cinecliapi.h"
#include "engine/frame/frapi.h"
#include "engine/map/mapapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "agentview/avapi.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 2.0f * PI;
constexpr uint32_t SOUND_CALLBACK = 0x9F04894D;
constexpr uint32_t SOUND_VARIABLE = 808439821;
constexpr uint32_t SPEECH_TEXT = 754;
constexpr uint32_t SPEECH_MS = 10000;
constexpr uint32_t NO_SECTION = 0xFFFFFFFF;
// Positions on the ground look for it from above anything on the map.
constexpr float CINE_GROUND_SEARCH_HEIGHT = -50000.0f;

// Field descriptors: per code, the fields after the header as pairs of
// slot ('1'-'4'; '0' a position token) and type: b u8, w u16, d u32 (as
// integers), W D as floats, Y a 16-bit angle, P an 8-bit angle, s a string.
struct Descriptor {
    uint32_t code;
    const char *fields;
};
// The slot digit picks the index in CineStatement::a, so statements of one kind can share a layout
// even when they carry fewer fields. Code 24 fills slot 4 alone, where code 23 also keeps its
// mode, and codes 26 and 32 fill slot 2 like 25 and 29. Codes 8 and 9 have empty lists because
// ReadStatement decodes them by hand before it looks at the fields.
const Descriptor s_descriptors[] = {
    {1, "1d"},          {8, ""},           {9, ""},           {10, "1w"},         {11, "1w"},
    {12, "1w2b"},       {13, "1b2b3w"},    {14, "1d2b"},      {15, "1d2d3b"},     {16, "1d2b"},
    {17, "1d2d3b"},     {18, "1d2b"},      {19, "1d2d3b"},    {20, "1w2w3w"},     {21, "1b2d"},
    {22, "1b2b3d"},     {23, "1W2Y3P4b"},  {24, "4b"},        {25, "1P2b"},       {26, "2b"},
    {27, "1d"},         {28, ""},          {29, "1b2b"},      {30, "1b2b"},       {31, "1b2b3b"},
    {32, "2b"},         {33, "1b"},        {34, "1s2b"},      {37, "1d2b3w"},     {40, "1d2s"},
    {41, "1d2s3s"},     {44, "1d2b"},      {50, "1d2d"},      {51, "1d2d"},       {52, "1d2d3d"},
    {53, "1d2d3d"},     {54, "1d"},        {55, "1d2d"},      {56, "1d2d"},       {57, "1d2d3b"},
    {58, "1d2d"},       {76, "1s2s3w"},    {82, "1w"},        {83, "1b"},         {84, "1b2b"},
    {85, "1w"},         {86, "1b2b3b"},    {89, "1b"},        {90, "1b"},
};

const Descriptor *FindDescriptor(uint32_t code) {
    for (const Descriptor &d : s_descriptors) {
        if (d.code == code)
            return &d;
    }
    return nullptr;
}

// One row of the palette that codes 12 and 86 index by number. Code 12 passes both values on to
// the screen fade, while code 86 takes just the color.
struct TableColor {
    uint32_t color, kind;
};
const TableColor s_colors[10] = {{0xFF000000, 7}, {0x8C001803, 7}, {0x55000000, 7}, {0x23288CFF, 4},
                                 {0x4600051E, 7}, {0x14FF5500, 4}, {0x5AF00050, 4}, {0xFF5E2612, 7},
                                 {0xF0FFFFFF, 4}, {0xFFFFFFFF, 4}};

// Brings an angle in radians into the range -PI to PI. fmod leaves a value strictly between minus
// and plus one full turn, so a single correction is enough: 270 degrees (4.712) becomes -90
// degrees (-1.571).
float Wrap(float a) {
    a = std::fmod(a, TWO_PI);
    if (a > PI)
        a -= TWO_PI;
    else if (a < -PI)
        a += TWO_PI;
    return a;
}

// Stores a float in the integer slots of CineStatement::a without changing its bits; F turns it
// back when CineScriptStartSection builds the keys.
uint32_t FloatBits(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

float F(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Bounds-checked cursor over the script bytes. It does not own or copy them, so the buffer must
// outlive the reader. m_at never passes m_bytes, which keeps the subtraction in Int from wrapping
// around.
class Reader {
public:
    Reader(const uint8_t *data, uint32_t bytes) : m_data(data), m_bytes(bytes) {}
    // Reads n bytes, lowest first, so E8 03 gives 1000. When too few bytes are left it returns
    // false and moves neither the cursor nor *v.
    bool Int(uint32_t n, uint32_t *v) {
        if (m_bytes - m_at < n)
            return false;
        *v = 0;
        for (uint32_t i = 0; i < n; ++i)
            *v |= uint32_t(m_data[m_at + i]) << (8 * i);
        m_at += n;
        return true;
    }
    // Appends 16-bit units to the shared pool up to and including the zero, and returns where the
    // text starts. An offset stays valid when the pool grows and reallocates, which a pointer
    // would not. Text without a terminator fails at the end of the data.
    bool String(std::u16string *strings, uint32_t *offset) {
        *offset = uint32_t(strings->size());
        for (;;) {
            uint32_t ch;
            if (!Int(2, &ch))
                return false;
            strings->push_back(char16_t(ch));
            if (!ch)
                return true;
        }
    }
    bool AtEnd() const { return m_at == m_bytes; }

private:
    const uint8_t *m_data;
    uint32_t m_bytes;
    uint32_t m_at = 0;
};

// Reads one statement: code, group byte if the script is grouped, section byte, time in
// milliseconds, then the fields its descriptor lists. In an ungrouped script 0A 01 E8 03 00 00 F4
// 01 is code 10 in section 1 at 1.0 second with a[0] = 500. Returns false on an unknown code or on
// data that ends early; with no length in the stream, an unknown code cannot be skipped.
bool ReadStatement(Reader &r, bool grouped, CineScript *s, bool *stored, CineStatement *st) {
    uint32_t code;
    if (!r.Int(1, &code))
        return false;
    const Descriptor *d = FindDescriptor(code);
    if (!d) {
        LogMsgA(2, "Cinematic statement %u has no descriptor", code);
        return false;
    }
    *st = CineStatement{};
    st->code = code;
    // Positions have a shorter layout: a token and coordinates, with no group, section or time
    // even in a grouped script. They go straight into s->positions, so *stored is false and the
    // caller adds no statement. A token that appears again replaces the earlier point.
    if (code == 8 || code == 9) {
        uint32_t token, x, y, z = 0;
        if (!r.Int(1, &token) || !r.Int(4, &x) || !r.Int(4, &y) || (code == 8 && !r.Int(4, &z)))
            return false;
        float fx = float(int32_t(x)), fy = float(int32_t(y));
        // Code 8 carries its own height; code 9 has just x and y and takes the height from the
        // terrain below the search start.
        float fz = code == 8 ? float(int32_t(z)) : MapGetTerrainAltitude(MathVec2{fx, fy}, CINE_GROUND_SEARCH_HEIGHT);
        s->positions[token] = {fx, fy, fz};
        *stored = false;
        return true;
    }
    uint32_t ms;
    if (grouped && !r.Int(1, &st->group))
        return false;
    if (!r.Int(1, &st->section) || !r.Int(4, &ms))
        return false;
    st->time = float(ms) / 1000.0f;
    // Slots that the descriptor doesn't name stay zero from the reset above. Later code relies on
    // that: code 33 has no mode field, so its a[1] reads as 0 and the key does not blend.
    for (const char *f = d->fields; *f; f += 2) {
        uint32_t slot = uint32_t(f[0] - '1');
        uint32_t v = 0;
        switch (f[1]) {
        case 'b':
            if (!r.Int(1, &v))
                return false;
            break;
        case 'w':
            if (!r.Int(2, &v))
                return false;
            break;
        case 'd':
            if (!r.Int(4, &v))
                return false;
            break;
        case 'W':
            if (!r.Int(2, &v))
                return false;
            v = FloatBits(float(v));
            break;
        case 'D':
            if (!r.Int(4, &v))
                return false;
            v = FloatBits(float(v));
            break;
        case 'Y':
            if (!r.Int(2, &v))
                return false;
            // The angle is read as signed whole degrees and kept as wrapped radians, so 270 is
            // stored as -1.571, the same direction as -90.
            v = FloatBits(Wrap(float(int16_t(v)) * PI / 180.0f));
            break;
        case 'P':
            if (!r.Int(1, &v))
                return false;
            v = FloatBits(Wrap(float(int8_t(v)) * PI / 180.0f));
            break;
        case 's':
            if (!r.String(&s->strings, &v))
                return false;
            break;
        default:
            return false;
        }
        st->a[slot] = v;
    }
    *stored = true;
    return true;
}

bool Repeatable(uint32_t code);

// Events the repeats (90) of a script schedule when every statement runs
// once, capped just past CINE_REPEAT_EVENTS_MAX. A repeat of count c in a
// group with p repeatable statements and q repeats schedules
// E(c) = p + q * (1 + E(c - 1)) events, E(0) = 0: with two repeats in a
// group that doubles with each count.
uint32_t RepeatEvents(const CineScript *s) {
    // Clamping to one past the limit after each step keeps the growth from overflowing and still
    // lets the caller see that the limit was exceeded.
    constexpr uint64_t CAP = uint64_t(CINE_REPEAT_EVENTS_MAX) + 1;
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> groups;  // repeatable, repeats
    for (const CineStatement &st : s->statements) {
        if (Repeatable(st.code))
            ++groups[st.group].first;
        else if (st.code == 90)
            ++groups[st.group].second;
    }
    uint64_t total = 0;
    for (const CineStatement &st : s->statements) {
        if (st.code != 90)
            continue;
        auto [p, q] = groups[st.group];
        uint64_t e = 0;
        // One repeatable statement and one repeat of count 2 give E(1) = 1 + 1 * (1 + 0) = 2 and
        // E(2) = 1 + 1 * (1 + 2) = 4. The loop stops early once the cap is reached.
        for (uint32_t c = 1; c <= st.a[0] && e < CAP; ++c)
            e = std::min(CAP, p + q * (1 + e));
        total = std::min(CAP, total + e);
    }
    return uint32_t(total);
}

// Builds the first-statement and count pair of each section, which works only if a section's
// statements stand together. Section numbers 0, 0, 2, 2, 2 give {0, 2}, {0, 0} and {2, 3}: an
// unused number below the highest gets an empty entry. A section that resumes after another one
// fails the script.
bool FindSections(CineScript *s) {
    uint32_t highest = 0;
    for (const CineStatement &st : s->statements)
        highest = std::max(highest, st.section + 1);
    s->sections.assign(highest, {0, 0});
    // Section numbers come from a single byte, so this marker matches none of them and the first
    // statement opens a section.
    uint32_t current = NO_SECTION;
    std::vector<bool> seen(highest, false);
    for (uint32_t i = 0; i < s->statements.size(); ++i) {
        uint32_t sec = s->statements[i].section;
        if (sec != current) {
            if (seen[sec]) {
                LogMsgA(2, "Cinematic section %u is not contiguous", sec);
                return false;
            }
            seen[sec] = true;
            current = sec;
            s->sections[sec].first = i;
        }
        ++s->sections[sec].second;
    }
    return true;
}

// ---- Camera ----

float Ease(float t, uint32_t mode) {
    switch ((mode >> 3) & 3) {
    case 0:
        return t;
    case 1:
        return t * t * t;
    default:
        return std::pow(t, 0.333f);
    }
}

// Turns the token of a look-at key into a point in k->v. The value is first set to the camera's
// present look-at point, so a key whose actor or position can't be found holds the view where it
// is. Such a key doesn't get CINE_KEY_RESOLVED here, and ApplyKeys tries it again on the next
// advance.
bool Resolve(CineScript *s, CineKey *k) {
    const CineCamera &c = s->camera;
    for (int i = 0; i < 3; ++i)
        k->v[i] = c.lookAt[i];
    // Returns -1 for an unknown token, 0 for a known actor whose agent has no definition at the
    // moment, and 1 when out is filled.
    auto actorPoint = [&](uint32_t token, float out[3], const char *unknown) -> int {
        auto it = s->actors.find(token);
        if (it == s->actors.end()) {
            if (unknown)
                LogMsgA(2, unknown, int(token));
            return -1;
        }
        if (!AvGetAgentDef(it->second.agent))
            return 0;
        AvGetPosition(out, it->second.agent);
        return 1;
    };
    switch (k->code) {
    case 29:
    case 33: {
        float p[3];
        if (actorPoint(k->token, p, "Character token %d unavailable for resolution") != 1)
            return false;
        auto it = s->actors.find(k->token);
        // Smaller z is higher up, so this lifts the point by three quarters of the agent's height.
        p[2] -= 0.75f * AvGetHeight(it->second.agent);
        memcpy(k->v, p, sizeof(p));
        break;
    }
    case 30:
    case 31: {
        auto pos = s->positions.find(k->token);
        if (pos == s->positions.end()) {
            LogMsgA(2, "Position token %d unavailable for resolution", int(k->token));
            return false;
        }
        memcpy(k->v, pos->second.data(), sizeof(k->v));
        // Code 31 lifts the named position by the full height of a second actor, whose token is in
        // k->actor.
        if (k->code == 31) {
            auto it = s->actors.find(k->actor);
            if (it == s->actors.end()) {
                LogMsgA(2, "Relative token %d unavailable for resolution", int(k->actor));
                return false;
            }
            if (!AvGetAgentDef(it->second.agent))
                return false;
            k->v[2] -= AvGetHeight(it->second.agent);
        }
        break;
    }
    case 32:
        memcpy(k->v, c.capturedLookAt, sizeof(k->v));
        break;
    default:
        return true;  // a pinned point
    }
    // ApplyKeys skips resolved keys unless they also carry CINE_KEY_FOLLOW, so a position is
    // looked up once while a followed actor is looked up on each advance.
    k->flags |= CINE_KEY_RESOLVED;
    return true;
}

// Replaces a "return to the captured view" key with an ordinary one holding the captured values.
// Codes 24 and 26 carry no values of their own, so this has to happen before v is read. The code
// changes with it, so the conversion is done once per key.
void TakeEffect(CineScript *s, uint32_t list, CineKey *k) {
    CineCamera &c = s->camera;
    if (list == 0 && k->code == 24) {
        k->code = 23;
        k->v[0] = c.capturedAngle.distance;
        k->v[1] = c.capturedAngle.yaw;
        k->v[2] = c.capturedAngle.pitch;
    } else if (list == 1 && k->code == 26) {
        k->code = 25;
        k->v[0] = c.capturedFov;
    }
}

// Applies one key list: the key in effect moves forward to the last due
// key; then the value moves towards the next key when it asks to.
void ApplyKeys(CineScript *s, uint32_t list) {
    std::deque<CineKey> &keys = s->keys[list];
    if (!s->inEffect[list] || keys.empty())
        return;
    // Until one of the first two keys is due, the camera keeps the values it has.
    bool due = keys[0].time <= s->time || (keys.size() > 1 && keys[1].time <= s->time);
    if (!due)
        return;
    // Drops keys that have been overtaken. With keys at 0, 2 and 5 seconds and the clock at 3, the
    // key at 2 ends up in front and the one at 5 becomes the possible target. The last key is
    // kept, so its value goes on holding.
    while (keys.size() > 1 && keys[1].time <= s->time)
        keys.pop_front();
    CineKey &from = keys[0];
    TakeEffect(s, list, &from);
    if (list == 2 && ((from.flags & CINE_KEY_FOLLOW) || !(from.flags & CINE_KEY_RESOLVED)))
        Resolve(s, &from);
    // Without CINE_KEY_MOVE on the next key the present value holds until that key's time, and
    // then the camera jumps to it.
    CineKey *to = keys.size() > 1 && (keys[1].flags & CINE_KEY_MOVE) ? &keys[1] : nullptr;
    if (list == 2) {
        if (to && keys[1].flags & CINE_KEY_MOVE)
            s->flags |= CINE_FLAG_LOOK_AT_MOVING;
        else
            s->flags &= ~CINE_FLAG_LOOK_AT_MOVING;
    }
    float v[3] = {from.v[0], from.v[1], from.v[2]};
    uint32_t mode = from.mode;
    if (to) {
        TakeEffect(s, list, to);
        // The target is resolved during the move too, so a blend towards a followed actor bends as
        // the actor walks.
        if (list == 2 && ((to->flags & CINE_KEY_FOLLOW) || !(to->flags & CINE_KEY_RESOLVED)))
            Resolve(s, to);
        // Equal times would divide by zero, so they count as a finished move. With keys at 2 and 5
        // seconds and the clock at 3, t is 1/3 before easing.
        float t = to->time == from.time ? 1.0f : (s->time - from.time) / (to->time - from.time);
        t = Ease(std::min(std::max(t, 0.0f), 1.0f), to->mode);
        float target[3] = {to->v[0], to->v[1], to->v[2]};
        if (list == 0) {
            // Bits 1 and 2 of the mode choose which way the yaw turns: 0 the shorter way, 1
            // downwards, 2 or 3 upwards. From 170 to -170 degrees, the shorter way moves the
            // target to 190 and turns 20 degrees up, while downwards keeps -170 and turns 340.
            // Adding or taking a full turn changes the path but not the final direction.
            float a = Wrap(v[1]), b = Wrap(target[1]);
            uint32_t direction = (to->mode >> 1) & 3;
            if (direction == 0) {
                if (b - a > PI)
                    b -= TWO_PI;
                else if (a - b > PI)
                    b += TWO_PI;
            } else if (direction == 1) {
                if (b > a)
                    b -= TWO_PI;
            } else if (b < a) {
                b += TWO_PI;
            }
            v[1] = a;
            target[1] = b;
        }
        // The field of view uses v[0] alone; the other lists blend three components.
        uint32_t n = list == 1 ? 1 : 3;
        for (uint32_t i = 0; i < n; ++i)
            v[i] += t * (target[i] - v[i]);
        mode = to->mode;
    }
    CineCamera &c = s->camera;
    if (list == 0) {
        c.angle.distance = v[0];
        c.angle.yaw = Wrap(v[1]);
        c.angle.pitch = v[2];
        c.angle.mode = mode;
    } else if (list == 1) {
        // Anything below 30 degrees, above 180 degrees or not finite falls back to the default.
        // The isfinite test is there for NaN, which passes both comparisons.
        c.fov = v[0] < 0.5235988f || v[0] > 3.1415927f || !std::isfinite(v[0]) ? CINE_DEFAULT_FOV : v[0];
    } else {
        memcpy(c.lookAt, v, sizeof(v));
    }
}

void AddKey(CineScript *s, uint32_t list, const CineKey &k) {
    s->keys[list].push_back(k);
    if (!s->inEffect[list])
        s->inEffect[list] = true;
}

// ---- Events ----

const CineActor *Actor(CineScript *s, uint32_t token) {
    auto it = s->actors.find(token);
    return it == s->actors.end() ? nullptr : &it->second;
}

// The pointer leads into s->strings and is good until the pool next grows, for example in
// CineScriptAddActor. An offset past the end gives empty text.
const char16_t *String(CineScript *s, uint32_t offset) {
    return offset < s->strings.size() ? s->strings.c_str() + offset : u"";
}

// The empty check comes first, so empty text counts as not coded whatever the validator would say
// about it.
bool Coded(const char16_t *text) {
    return *text && TextValidateCoded(text);
}

// The message is a local struct that points at the caller's text, so both are valid just for the
// length of the broadcast.
void Caption(const char16_t *text, uint32_t ms) {
    struct {
        const char16_t *text;
        uint32_t ms;
    } msg = {text, ms};
    FrameBroadcastMsg(UI_MSG_CINEMATIC_CAPTION, &msg, nullptr);
}

void ScreenFade(float seconds, uint32_t color, uint32_t kind) {
    struct {
        float seconds;
        uint32_t color, kind;
    } msg = {seconds, color, kind};
    FrameBroadcastMsg(UI_MSG_CINEMATIC_SCREEN_FADE, &msg, nullptr);
}

// Sound scripts call it with the script that registered it.
void SoundCallback(void *param) {
    const CineScript *s = static_cast<const CineScript *>(param);
    if (!s->rememberedCaption.empty())
        Caption(s->rememberedCaption.c_str(), SPEECH_MS);
}

// Starts a sound, placed in the world if the event names an actor or a position. Codes 14, 16 and
// 18 hold the file in a[0] and the volume in a[1]; codes 15, 17 and 19 put a token first and move
// both up by one. If the token can't be found the sound still plays, without a position.
void PlaySound(CineScript *s, const CineEvent &e) {
    uint32_t fileId, volume, flags;
    const SndVec3 *position = nullptr;
    SndVec3 point;
    const CineActor *actor = nullptr;
    switch (e.code) {
    case 15:
    case 17:
    case 19:
        fileId = e.a[1];
        volume = e.a[2];
        break;
    default:
        fileId = e.a[0];
        volume = e.a[1];
        break;
    }
    if (!fileId)
        return;
    if (e.code == 15 || e.code == 19) {
        actor = Actor(s, e.a[0]);
        if (actor && AvGetAgentDef(actor->agent)) {
            float at[3];
            AvGetPosition(at, actor->agent);
            point = {at[0], at[1], at[2]};
            position = &point;
        }
    } else if (e.code == 17) {
        auto it = s->positions.find(e.a[0]);
        if (it != s->positions.end()) {
            point = {it->second[0], it->second[1], it->second[2]};
            position = &point;
        }
    }
    switch (e.code) {
    case 16:
        flags = 0x2003;
        break;
    case 18:
        flags = 0x2004;
        break;
    case 19:
        flags = 0x12004;
        break;
    default:
        flags = 0x2001;
        break;
    }
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HSound sound = position ? SndPlay3d(path, flags, position, 0) : SndPlay(path, flags);
    if (!sound)
        return;
    // Volume is a percentage, so 50 sets 0.5; 100 and above leave the sound as it was started.
    if (volume < 100)
        SndSetVolume(sound, float(volume) / 100.0f);
    // The script keeps the handle from here on, and CineScriptDestroy stops and closes it.
    s->sounds.push_back(sound);
    // Code 19 ties the sound to the agent. The agent is noted so that CineScriptDestroy can detach
    // it before the handles are closed.
    if (e.code == 19 && actor && AvGetAgentDef(actor->agent)) {
        AvCharAttachSound(actor->agent, sound);
        s->attached.push_back(actor->agent);
    }
}

// Inserts by time, after events with the same time, so statements that a repeat schedules for one
// moment run in script order.
void InsertEvent(CineScript *s, const CineEvent &e) {
    auto it = s->events.begin();
    while (it != s->events.end() && it->time <= e.time)
        ++it;
    s->events.insert(it, e);
}

// Lists the statements a repeat schedules again. RepeatEvents counts with the same list that
// Repeat schedules by, so the limit check and the playback stay in step. Camera keys and the sound
// codes 14 to 19 are not on it.
bool Repeatable(uint32_t code) {
    switch (code) {
    case 1:
    case 10:
    case 11:
    case 12:
    case 34:
    case 40:
    case 41:
    case 50:
    case 51:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 76:
    case 89:
        return true;
    default:
        return false;
    }
}

// Schedules the group again with statement times counted from the repeat itself, and lowers the
// count it passes on until it reaches 0. In a section started at 0, a repeat at 4 s with count 2
// and a caption at 1.5 s give captions at 5.5 and 9.5 s and repeats at 8 and 12 s; the last finds
// count 0 and stops. In an ungrouped script the group is 0 throughout, so statements from other
// sections match too.
void Repeat(CineScript *s, const CineEvent &e) {
    if (!e.a[0])
        return;
    for (const CineStatement &st : s->statements) {
        if (st.group != e.group)
            continue;
        if (Repeatable(st.code)) {
            InsertEvent(s, {e.time + st.time, st.code, st.group, {st.a[0], st.a[1], st.a[2]}});
        } else if (st.code == 90) {
            InsertEvent(s, {e.time + st.time, 90, st.group, {e.a[0] - 1, 0, 0}});
        }
    }
}

// Carries out one event. Script times are mostly in milliseconds and levels in percent, which the
// cases convert to seconds and fractions for the engine.
void RunEvent(CineScript *s, const CineEvent &e) {
    const uint32_t *a = e.a;
    const CineActor *actor = nullptr;
    // These codes name their actor in a[0]. Looking it up once here lets their cases below use
    // actor without a null check.
    switch (e.code) {
    case 27:
    case 37:
    case 40:
    case 41:
    case 44:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
        actor = Actor(s, a[0]);
        if (!actor)
            return;  // an unknown actor: nothing
        break;
    default:
        break;
    }
    switch (e.code) {
    case 10: {
        float seconds = float(a[0]) / 1000.0f;
        FrameBroadcastMsg(UI_MSG_CINEMATIC_FADE, &seconds, nullptr);
        break;
    }
    case 11:
        ScreenFade(float(a[0]) / 1000.0f, 0xFF000000, 7);
        break;
    case 12:
        // Ten palette rows exist; a larger index falls back to the same black fade as code 11.
        if (a[1] < 10)
            ScreenFade(float(a[0]) / 1000.0f, s_colors[a[1]].color, s_colors[a[1]].kind);
        else
            ScreenFade(float(a[0]) / 1000.0f, 0xFF000000, 7);
        break;
    case 13: {
        // Maps the script's category to an engine sound type, so category 2 with volume 50 fades
        // type 3 to 0.5. Larger categories would read past the table and are refused above the
        // call, as are volumes over 100.
        static const uint32_t s_types[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};
        if (a[1] > 100 || a[0] >= CINE_SOUND_CATEGORIES) {
            LogMsgA(2, "Cinematic sound category %u volume %u ignored", a[0], a[1]);
            break;
        }
        SndFadeTypeVolume(s_types[a[0]], float(a[1]) / 100.0f, a[2]);
        // CineScriptEndSounds does nothing unless this flag is set.
        s->flags |= CINE_FLAG_VOLUMES;
        break;
    }
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        PlaySound(s, e);
        break;
    case 20:
        MapEnvFade(a[0], a[1], float(a[2]) / 1000.0f);
        break;
    case 21: {
        float msg[2] = {float(a[0]) * 0.32f, float(a[1]) / 1000.0f};
        FrameBroadcastMsg(UI_MSG_POINT_70, msg, nullptr);
        break;
    }
    case 22: {
        float msg[3] = {float(a[0]), float(a[1]) / 100.0f, float(a[2]) / 1000.0f};
        FrameBroadcastMsg(UI_MSG_CAMERA_EFFECT, msg, nullptr);
        break;
    }
    case 27:
        if (!AvGetAgentDef(actor->agent)) {
            LogMsgA(2, "Character token %d invalid agent", int(a[0]));
            break;
        }
        // The camera height is the amount by which the actor exceeds 80 units, so one 100 units
        // tall gives 20. Code 28 sets it back to 0.
        s->camera.height = AvGetHeight(actor->agent) - 80.0f;
        break;
    case 28:
        s->camera.height = 0;
        break;
    case 34:
        Caption(String(s, a[0]), a[1] * 1000);
        break;
    case 37:
        AvCharSetAlpha(actor->agent, float(a[1]) / 100.0f, a[2]);
        break;
    case 40:
    case 41: {
        // The name and the lines are nested coded texts; the encoder asserts
        // on anything else, and both come from the server.
        const char16_t *name = String(s, actor->nameOffset);
        if (!Coded(name) || !Coded(String(s, a[1])) || (e.code == 41 && !Coded(String(s, a[2])))) {
            LogMsgA(2, "Cinematic speech of character token %d is not coded text", int(a[0]));
            break;
        }
        TArray<char16_t> text;
        TextEncodeTo(&text, SPEECH_TEXT, TEXT_PARAM_CODED1, name, uint32_t(TEXT_PARAM_CODED1 + 1), String(s, a[1]),
                     TEXT_PARAM_NONE);
        Caption(text.Ptr(), SPEECH_MS);
        if (e.code == 41) {
            TArray<char16_t> second;
            TextEncodeTo(&second, SPEECH_TEXT, TEXT_PARAM_CODED1, name, uint32_t(TEXT_PARAM_CODED1 + 1),
                         String(s, a[2]), TEXT_PARAM_NONE);
            // Copied into the script because the encoded text is freed at the end of this block,
            // while SoundCallback may show it much later.
            s->rememberedCaption = second.Ptr();
        }
        break;
    }
    case 44:
        AvCharHideHeldItems(actor->agent, a[1] != 0);
        break;
    case 50:
    case 51:
    case 52:
    case 53: {
        uint32_t loop = e.code == 51 || e.code == 53;
        // Codes 50 and 51 have no offset field and pass 0. Codes 52 and 53 with offset 0 are
        // logged but still played.
        uint32_t offset = e.code >= 52 ? a[2] : 0;
        if (e.code >= 52 && !offset)
            LogMsgA(2, e.code == 52 ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                                    : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
        AvCharAnimate(actor->agent, a[1], loop != 0, offset);
        break;
    }
    case 54:
        AvCharAnimateLoopEnd(actor->agent);
        break;
    case 55:
    case 58:
        AvCharDeformerStart(actor->agent, a[1], e.code == 58);
        break;
    case 56:
        AvCharDeformerStop(actor->agent, a[1]);
        break;
    case 57:
        AvCharDeformerSetPosition(actor->agent, a[1], float(a[2]) / 100.0f);
        break;
    case 76: {
        struct {
            const char16_t *first, *second;
            uint32_t ms;
        } msg = {String(s, a[0]), String(s, a[1]), a[2]};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_TITLE, &msg, nullptr);
        break;
    }
    case 82:
        PostProcFadeIn(float(a[0]) / 1000.0f);
        break;
    case 83:
        PostProcSetBloomTarget(float(a[0]) / 100.0f);
        break;
    case 84:
        PostProcSetSaturation(float(a[0]) / 100.0f, float(a[1]) / 100.0f);
        break;
    case 85:
        PostProcFadeOut(float(a[0]) / 1000.0f);
        break;
    case 86: {
        // A row past the table tints black.
        const uint32_t color = a[2] < 10 ? s_colors[a[2]].color : 0;
        // The top byte of the color is dropped: row 7, 0xFF5E2612, gives 0x5E, 0x26, 0x12.
        const uint8_t rgb[3] = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
        PostProcSetTint(float(a[0]) / 100.0f, rgb, float(a[1]) / 100.0f);
        break;
    }
    case 89:
        MapSetTerrainFlag(a[0]);
        break;
    case 90:
        Repeat(s, e);
        break;
    default:
        break;  // code 1 and the rest have no effect of their own
    }
}

}  // namespace

namespace {

// Hands the script pointer to the sound system and sets the sound variable for as long as the
// script exists. CineScriptDestroy undoes both.
CineScript *Register(CineScript *s) {
    SndRegisterHook(SoundCallback, SOUND_CALLBACK, s);
    SndSetVariable(SOUND_VARIABLE, 1);
    return s;
}

}  // namespace

CineScript *CineScriptCreateEmpty() {
    return Register(new CineScript);
}

// The first byte tells whether statements carry a group; the rest are statements up to the end of
// the data. Empty data fails on that first byte, while a lone first byte gives a valid script with
// no sections. The caller owns the result and releases it with CineScriptDestroy.
CineScript *CineScriptCreate(const uint8_t *data, uint32_t bytes) {
    auto *s = new CineScript;
    Reader r(data, bytes);
    uint32_t grouped = 0;
    bool ok = r.Int(1, &grouped);
    while (ok && !r.AtEnd()) {
        CineStatement st;
        bool stored = false;
        ok = ReadStatement(r, grouped != 0, s, &stored, &st);
        if (ok && stored)
            s->statements.push_back(st);
    }
    if (ok)
        ok = FindSections(s);
    if (ok && RepeatEvents(s) > CINE_REPEAT_EVENTS_MAX) {
        LogMsgA(2, "Cinematic script refused: its repeats would schedule more than %u events",
                CINE_REPEAT_EVENTS_MAX);
        ok = false;
    }
    // A failed script has not been registered with the sound system yet, so a plain delete is
    // enough here.
    if (!ok) {
        LogMsgA(2, "Invalid cinematic script received");
        delete s;
        return nullptr;
    }
    return Register(s);
}

// Takes apart what playback left behind: attached and playing sounds, the sound hook, the
// transparency of actors and the faded sound types. Null is accepted. Sounds are detached from
// agents before their handles are closed.
void CineScriptDestroy(CineScript *s) {
    if (!s)
        return;
    for (uint32_t agent : s->attached)
        AvCharDetachSounds(agent);
    for (HSound sound : s->sounds) {
        SndStop(sound, 500);
        SndClose(sound);
    }
    SndSetVariable(SOUND_VARIABLE, 0);
    SndUnregisterHook(SOUND_CALLBACK);
    for (uint32_t token : s->actorOrder) {
        auto it = s->actors.find(token);
        if (it != s->actors.end())
            AvCharSetAlpha(it->second.agent, 1.0f, 0);
    }
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
        SndFadeTypeVolume(type, 1.0f, 250);
    delete s;
}

// Asks the game camera for its view and converts it to distance, yaw and pitch around the look-at
// point. The fields start at HUGE_VALF, so one that still holds it shows that nobody answered.
void CineScriptCapture(CineScript *, CineAngle *angle, float *fov, float lookAt[3]) {
    float position[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float target[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float f = HUGE_VALF;
    CinematicCameraView view = {position, &f, target};
    FrameBroadcastMsg(UI_MSG_CAMERA_GET_VIEW, &view, nullptr);
    // The vector runs from the target to the camera, so yaw and pitch tell where the camera
    // stands. With the target at the origin and the camera at (4, 0, -3), the distance is 5, yaw 0
    // and pitch asin(0.6), about 37 degrees; a camera above its target has a positive pitch.
    float v[3] = {position[0] - target[0], position[1] - target[1], position[2] - target[2]};
    if (position[0] == HUGE_VALF || target[0] == HUGE_VALF || (v[0] == 0 && v[1] == 0)) {
        // No game camera answered, or it looks straight down: a level view
        // of the target from one unit away.
        LogMsgA(2, "Cinematic camera capture without a usable game camera");
        for (int i = 0; i < 3; ++i)
            lookAt[i] = target[0] == HUGE_VALF ? 0.0f : target[i];
        *angle = {1.0f, 0.0f, 0.0f, 0};
        *fov = f == HUGE_VALF ? CINE_DEFAULT_FOV : f;
        return;
    }
    float distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    angle->distance = distance;
    angle->yaw = Wrap(std::atan2(v[1] / distance, v[0] / distance));
    angle->pitch = Wrap(std::asin(-v[2] / distance));
    angle->mode = 0;
    memcpy(lookAt, target, sizeof(target));
    *fov = f;
}

// Saves the sound volumes and starts the camera from the game's present view. CineScriptEndSounds
// needs this call first, because savedVolumes holds zeros until then.
void CineScriptBegin(CineScript *s) {
    s->flags |= CINE_FLAG_BEGUN;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        s->savedVolumes[type] = SndGetTypeVolume(type);
        SndFadeTypeVolume(type, 1.0f, 0);
    }
    CineCamera &c = s->camera;
    float fov;
    CineScriptCapture(s, &c.capturedAngle, &fov, c.capturedLookAt);
    c.angle = c.capturedAngle;
    memcpy(c.lookAt, c.capturedLookAt, sizeof(c.lookAt));
    // The captured field of view is the default one; the value read from the game camera is not
    // used.
    c.fov = c.capturedFov = CINE_DEFAULT_FOV;
}

// Puts a section's statements on the timeline, with times counted from the clock at this call. A
// section number past the table is ignored.
void CineScriptStartSection(CineScript *s, uint32_t section) {
    if (section >= s->sections.size())
        return;
    CineCamera &c = s->camera;
    // Section 1 sets the clock to zero and captures the game view afresh, so keys that return to
    // the captured view lead back to this moment.
    if (section == 1) {
        s->time = 0;
        float fov;
        CineScriptCapture(s, &c.capturedAngle, &fov, c.capturedLookAt);
        c.angle = c.capturedAngle;
        memcpy(c.lookAt, c.capturedLookAt, sizeof(c.lookAt));
        c.fov = c.capturedFov = CINE_DEFAULT_FOV;
        s->flags |= CINE_FLAG_CAPTURED;
    }
    // Pins the camera where it is with one key per list, which gives a first moving key something
    // to blend from. The look-at key has code 0 and is marked resolved so that ApplyKeys leaves
    // its point alone.
    if (section >= 1) {
        CineKey pos{s->time, 23, 0, 0, {c.angle.distance, c.angle.yaw, c.angle.pitch}, 0, 0};
        CineKey fov{s->time, 25, 0, 0, {c.fov, 0, 0}, 0, 0};
        CineKey look{s->time, 0, CINE_KEY_RESOLVED, 0, {c.lookAt[0], c.lookAt[1], c.lookAt[2]}, 0, 0};
        AddKey(s, 0, pos);
        AddKey(s, 1, fov);
        AddKey(s, 2, look);
    }
    auto [first, count] = s->sections[section];
    for (uint32_t i = first; i < first + count; ++i) {
        const CineStatement &st = s->statements[i];
        float at = s->time + st.time;
        uint32_t code = st.code;
        if (code == 23 || code == 24) {
            // A nonzero mode byte makes the camera travel to the key; with zero it jumps there
            // when the key falls due.
            CineKey k{at, code, st.a[3] ? CINE_KEY_MOVE : 0u, st.a[3], {F(st.a[0]), F(st.a[1]), F(st.a[2])}, 0, 0};
            AddKey(s, 0, k);
        } else if (code == 25 || code == 26) {
            CineKey k{at, code, st.a[1] ? CINE_KEY_MOVE : 0u, st.a[1], {F(st.a[0]), 0, 0}, 0, 0};
            AddKey(s, 1, k);
        } else if (code >= 29 && code <= 33) {
            uint32_t flags = st.a[1] ? CINE_KEY_MOVE : 0u;
            if (code == 29)
                flags |= CINE_KEY_FOLLOW;
            if (code == 33)
                flags |= CINE_KEY_FOLLOW | CINE_KEY_NO_BLEND;
            CineKey k{at, code, flags, st.a[1], {0, 0, 0}, st.a[0], st.a[2]};
            AddKey(s, 2, k);
        } else {
            // Events are appended in statement order and not sorted, and CineScriptAdvance tests
            // just the front one, so an event behind a later one waits for it. Three values are
            // enough, as the fourth slot is used by camera codes 23 and 24 alone.
            s->events.push_back({at, code, st.group, {st.a[0], st.a[1], st.a[2]}});
        }
    }
}

// Copies the name with its terminator into the string pool, so the caller's buffer isn't needed
// afterwards; name must not be null. Adding a token again points it at the new agent and name.
void CineScriptAddActor(CineScript *s, uint32_t token, uint32_t agent, const char16_t *name) {
    uint32_t offset = uint32_t(s->strings.size());
    s->strings += name;
    s->strings.push_back(0);
    s->actors[token] = {agent, offset};
    s->actorOrder.push_back(token);
}

// Moves the clock on by a number of seconds, updates the camera and then runs the events that are
// due.
void CineScriptAdvance(CineScript *s, float seconds) {
    s->time += seconds;
    for (uint32_t list = 0; list < 3; ++list)
        ApplyKeys(s, list);
    while (!s->events.empty() && s->time >= s->events.front().time) {
        // The event is copied and removed before it runs, because a repeat inserts into the same
        // deque and would invalidate a reference. Events it adds that are already due run in this
        // same loop.
        CineEvent e = s->events.front();
        s->events.pop_front();
        RunEvent(s, e);
    }
}

// Drops pending keys and events without running them and puts the camera back on the captured
// view. Sounds already started go on until CineScriptDestroy.
void CineScriptSkip(CineScript *s) {
    s->flags |= CINE_FLAG_END;
    for (uint32_t list = 0; list < 3; ++list) {
        s->keys[list].clear();
        s->inEffect[list] = false;
    }
    s->events.clear();
    CineCamera &c = s->camera;
    c.angle = c.capturedAngle;
    memcpy(c.lookAt, c.capturedLookAt, sizeof(c.lookAt));
    c.fov = c.capturedFov;
}

void CineScriptEndSounds(CineScript *s) {
    if (!(s->flags & CINE_FLAG_VOLUMES))
        return;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        SndSetTypeVolume(type, s->savedVolumes[type]);
        SndFadeTypeVolume(type, 1.0f, 0);
    }
}
