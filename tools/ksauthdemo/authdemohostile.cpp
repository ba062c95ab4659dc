/*
 * Damages a share of what the demo's servers send, so that the client meets malformed input that
 * can be replayed. Options parsed from text go to the install step, which hangs one stream on each
 * chosen server as its output filter. The login and game filters use the server's send tables to
 * find a record's fields; the file filter splits a write into packets and rolls for each one. A
 * chosen record gets one kind of change, made in the buffer the filter was handed, and a log
 * entry. A stream's generator, counters and log share one lock.
 */
#include "ksauthdemo/authdemohostile.h"

#include <cstdlib>
#include <cstring>

#include "ksauthdemo/authdemo.h"
#include "net/filecli/fcproto.h"

namespace {

// Indexed by AuthDemoHostileKind, so the order here must follow that enum; a kind added there
// needs its name at the same place.
const char *const s_kindNames[AUTH_DEMO_HOSTILE_KINDS] = {
    "bit flip", "word set to 0", "word set to 0xFFFFFFFF", "word set to 0x7FFFFFFF",
    "truncated", "duplicated", "count past its limit", "id swapped",
};

// A field of a record's wire bytes: a value (dword or integer), a count or
// length (of a block, string or structure array) with its limit, or data.
enum FieldKind { FIELD_VALUE, FIELD_COUNT, FIELD_DATA };
struct WireField {
    FieldKind kind;
    // Offset from the start of the wire bytes, the 16-bit id included, so the first field of a
    // record is at 2.
    uint32_t at;
    uint32_t bytes;
    uint32_t limit;  // counts: the largest the client takes
};

// Reads little-endian: bytes 34 12 give 0x1234. It checks no bounds, so callers test the range
// first, and `bytes` may be at most 4, as a wider shift would pass the result's 32 bits.
uint32_t Get(const std::vector<uint8_t> &w, uint32_t at, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= uint32_t(w[at + i]) << (8 * i);
    return v;
}

// Writes the low `bytes` bytes of the value, little-endian, and drops the rest: 0x7FFFFFFF into
// two bytes leaves FF FF. The range must already lie inside the vector.
void Put(std::vector<uint8_t> *w, uint32_t at, uint32_t bytes, uint32_t value) {
    for (uint32_t i = 0; i < bytes; ++i)
        (*w)[at + i] = uint8_t(value >> (8 * i));
}

// Walks the fields of `def` over the wire bytes after the id, as far as the
// bytes go.
void Walk(const uint32_t *cmd, const uint32_t *end, const std::vector<uint8_t> &w, uint32_t *at,
          std::vector<WireField> *out) {
    const uint32_t size = uint32_t(w.size());
    // Byte length of the variable block to come: set by the count field, used by the data field
    // after it.
    uint32_t varBytes = 0;
    // The first test keeps the unsigned subtraction from wrapping when the position is past the
    // end.
    auto fits = [&](uint32_t bytes) { return *at <= size && size - *at >= bytes; };
    for (; cmd < end; ++cmd) {
        const uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_ALT:
        case MSG_FIELD_DWORD2:
        case MSG_FIELD_DWORD3: {
            const uint32_t words = MSG_FIELD_TYPE_GET(*cmd) == MSG_FIELD_DWORD2   ? 2
                                   : MSG_FIELD_TYPE_GET(*cmd) == MSG_FIELD_DWORD3 ? 3
                                                                                  : 1;
            // A field of two or three dwords is listed as separate values, so that a mutation can
            // hit one of them alone.
            for (uint32_t k = 0; k < words; ++k, *at += 4) {
                if (!fits(4))
                    return;
                out->push_back({FIELD_VALUE, *at, 4, 0});
            }
            break;
        }
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
            if (!fits(count))
                return;
            out->push_back({FIELD_VALUE, *at, count, 0});
            *at += count;
            break;
        case MSG_FIELD_DATA:
        case MSG_FIELD_DATA_ALT:
            if (!fits(count))
                return;
            out->push_back({FIELD_DATA, *at, count, 0});
            *at += count;
            break;
        case MSG_FIELD_VAR_COUNT:
            if (!fits(2))
                return;
            // The limit is the table's element count, while the value on the wire is the count
            // actually sent.
            out->push_back({FIELD_COUNT, *at, 2, count});
            // The count is in elements and the table's index is the shift that turns it into
            // bytes: 3 elements with index 2 make 12 bytes.
            varBytes = Get(w, *at, 2) << MSG_FIELD_INDEX_GET(*cmd);
            *at += 2;
            break;
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_ALT:
            if (!fits(varBytes))
                return;
            out->push_back({FIELD_DATA, *at, varBytes, 0});
            *at += varBytes;
            varBytes = 0;
            break;
        case MSG_FIELD_STRING: {
            if (!fits(2))
                return;
            // The client takes at most count - 1 characters.
            out->push_back({FIELD_COUNT, *at, 2, count ? count - 1 : 0});
            // The length counts 16-bit characters, so 5 characters take 10 bytes after the length
            // word.
            const uint32_t bytes = Get(w, *at, 2) * 2;
            *at += 2;
            if (!fits(bytes))
                return;
            *at += bytes;
            break;
        }
        case MSG_FIELD_STRUCT: {
            if (!fits(1))
                return;
            out->push_back({FIELD_COUNT, *at, 1, count});
            const uint32_t n = w[*at];
            *at += 1;
            // The commands after this one describe a single element, so they are walked again for
            // each element. `at` is shared with the nested call, which lets each element start
            // where the one before it stopped. Running out of bytes ends the loop even if the
            // count promises more.
            for (uint32_t k = 0; k < n && *at < size; ++k)
                Walk(cmd + 1, end, w, at, out);
            // The rest of the table was the element's layout and has been used up by the loop;
            // going on would read it once more as fields of the outer record.
            return;
        }
        default:
            return;
        }
    }
}

// File-server packet types a swapped type is drawn from.
const uint8_t s_packetTypes[] = {1, 2, 5, 6, 9, 15, 16};

}  // namespace

// Fills `out` only after the whole text is accepted, so a failed parse leaves it as it was;
// `spare` and `log` are not touched at all. For example, 7:0.1:g gives seed 7, rate 0.1 and
// servers 0x2, while 7:0.1 keeps all three servers.
bool AuthDemoHostileParse(const char *text, AuthDemoHostileOptions *out, std::string *why) {
    char *end = nullptr;
    const unsigned long seed = strtoul(text, &end, 10);
    if (end == text || *end != ':') {
        *why = "expected SEED:RATE[:SERVERS], such as 7:0.1 or 7:0.1:g";
        return false;
    }
    const char *rateText = end + 1;
    const double rate = strtod(rateText, &end);
    // Written as a negated range so that a NaN, which strtod accepts as text, fails too.
    if (end == rateText || !(rate > 0 && rate <= 1)) {
        *why = "the rate is a share of the records above 0, at most 1";
        return false;
    }
    uint32_t servers = AUTH_DEMO_HOSTILE_ALL;
    if (*end == ':') {
        // Naming servers replaces the default of all; letters add up in any order, and a repeated
        // one changes nothing.
        servers = 0;
        for (const char *c = end + 1; *c; ++c) {
            if (*c == 'l')
                servers |= AUTH_DEMO_HOSTILE_LOGIN;
            else if (*c == 'g')
                servers |= AUTH_DEMO_HOSTILE_GAME;
            else if (*c == 'f')
                servers |= AUTH_DEMO_HOSTILE_FILE;
            else {
                *why = "servers are named by the letters l (login), g (game) and f (file)";
                return false;
            }
        }
        // Reached with no bit set when the text ends right after the second colon, as in 7:0.1:
        // with nothing behind it.
        if (!servers) {
            *why = "no server named after the rate";
            return false;
        }
    } else if (*end) {
        *why = "expected SEED:RATE[:SERVERS], such as 7:0.1 or 7:0.1:g";
        return false;
    }
    out->seed = uint32_t(seed);
    out->rate = rate;
    out->servers = servers;
    return true;
}

// The seed is shifted clear of the low byte, where the salt goes: seed 7 starts at 0x701 for salt
// 1 and 0x702 for salt 2. Salts below 256 thus give the streams of one seed different starting
// states.
AuthDemoHostileStream::AuthDemoHostileStream(const char *server, uint32_t salt, const AuthDemoHostileOptions &options)
    : m_server(server), m_options(options), m_state(uint64_t(options.seed) << 8 ^ salt) {}

// splitmix64: every seed gives a full stream.
uint32_t AuthDemoHostileStream::Next() {
    // The state advances on each call, so a replay depends on the number and order of draws.
    // Adding, dropping or moving a draw anywhere in the mutation code changes what an old seed
    // produces from that point on.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

// Counts the record whether or not it is changed, so the numbers in the log are positions in the
// server's output. Callers hold the lock.
bool AuthDemoHostileStream::Roll() {
    ++m_records;
    // Spared records return before a number is drawn, so they use up nothing of the stream.
    if (m_records <= m_options.spare)
        return false;
    // Dividing by 2 to the 32nd gives a share from 0 up to but not including 1, so a rate of 1
    // changes every record past the spared ones.
    return double(Next()) / 4294967296.0 < m_options.rate;
}

// Runs with the lock already held by the mutating method. The mutex is not recursive, so nothing
// in here may call Records, Mutations or Log.
void AuthDemoHostileStream::Say(uint32_t id, const std::string &what) {
    ++m_mutations;
    const std::string line = "Hostile " + m_server + " server: record " + std::to_string(m_records) + " (id " +
                             std::to_string(id) + "): " + what;
    if (m_options.log)
        std::fprintf(m_options.log, "%s\n", line.c_str());
    m_log.push_back(line);
}

void AuthDemoHostileStream::MutateRecord(const std::vector<MsgSendDef> &defs, std::vector<uint8_t> *wire) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Bytes too short to hold an id are passed on without being counted or using a draw.
    if (wire->size() < 2 || !Roll())
        return;
    std::vector<uint8_t> &w = *wire;
    const uint32_t id = Get(w, 0, 2);
    // Stays empty when no table has this id; the cases below then fall back to plain byte
    // positions.
    std::vector<WireField> fields;
    for (const MsgSendDef &d : defs) {
        if (d.cmds[0] == id) {
            // Fields start behind the 2-byte id, and the table's first command is that id, so both
            // are skipped.
            uint32_t at = 2;
            Walk(d.cmds + 1, d.cmds + d.count, w, &at, &fields);
            break;
        }
    }
    // Draws one field of the wanted kind, or gives null without using a draw when there is none.
    // The pointer leads into `fields`, which must not grow while it is in use.
    auto pick = [&](FieldKind kind) -> const WireField * {
        std::vector<const WireField *> of;
        for (const WireField &f : fields)
            if (f.kind == kind)
                of.push_back(&f);
        return of.empty() ? nullptr : of[Below(uint32_t(of.size()))];
    };
    // Drawn before the size is looked at, so a record of its id alone uses this draw even when the
    // kind is then replaced.
    uint32_t kind = Below(AUTH_DEMO_HOSTILE_KINDS);
    const uint32_t size = uint32_t(w.size());
    // A record of its id alone has nothing to change but its id.
    if (size == 2 && kind != AUTH_DEMO_HOSTILE_DUPLICATE)
        kind = AUTH_DEMO_HOSTILE_ID_SWAP;
    std::string what = s_kindNames[kind];
    switch (kind) {
    case AUTH_DEMO_HOSTILE_BIT_FLIP: {
        // The id is left alone: a 6-byte record can change at bytes 2 to 5. The size is above 2
        // here, because shorter records were turned to another kind.
        const uint32_t at = 2 + Below(size - 2), bit = Below(8);
        w[at] ^= uint8_t(1u << bit);
        what += " at byte " + std::to_string(at) + " bit " + std::to_string(bit);
        break;
    }
    case AUTH_DEMO_HOSTILE_WORD_ZERO:
    case AUTH_DEMO_HOSTILE_WORD_ONES:
    case AUTH_DEMO_HOSTILE_WORD_MAX_INT: {
        const uint32_t value = kind == AUTH_DEMO_HOSTILE_WORD_ZERO   ? 0
                               : kind == AUTH_DEMO_HOSTILE_WORD_ONES ? 0xFFFFFFFFu
                                                                     : 0x7FFFFFFFu;
        const WireField *f = pick(FIELD_VALUE);
        uint32_t at, bytes;
        if (f) {
            at = f->at;
            bytes = f->bytes;
        } else {
            // No value field: any bytes after the id.
            bytes = size - 2 < 4 ? size - 2 : 4;
            // The start is drawn so that the word ends inside the record: with 10 bytes, 4 are
            // written from somewhere between 2 and 6, the last at byte 9 at most.
            at = 2 + Below(size - 2 - bytes + 1);
        }
        // A narrower integer takes the value's low bytes, but the largest
        // signed value its own width holds.
        const uint32_t put = kind == AUTH_DEMO_HOSTILE_WORD_MAX_INT && bytes < 4 ? (1u << (8 * bytes - 1)) - 1 : value;
        Put(&w, at, bytes, put);
        what += " at byte " + std::to_string(at) + " (" + std::to_string(bytes) + " bytes)";
        break;
    }
    case AUTH_DEMO_HOSTILE_TRUNCATE: {
        // Keeps at least one byte and drops at least one: 10 bytes become 1 to 9, so the cut may
        // fall inside the id.
        const uint32_t keep = 1 + Below(size - 1);
        w.resize(keep);
        what += " to " + std::to_string(keep) + " of " + std::to_string(size) + " bytes";
        break;
    }
    case AUTH_DEMO_HOSTILE_DUPLICATE:
        w.insert(w.end(), w.begin(), w.begin() + size);
        break;
    case AUTH_DEMO_HOSTILE_PAST_LIMIT: {
        if (const WireField *f = pick(FIELD_COUNT)) {
            const uint32_t max = f->bytes == 1 ? 0xFFu : 0xFFFFu;
            // Half the draws take the largest value the field can hold, the others just one past
            // the limit: a two-byte count limited to 8 becomes 65535 or 9. Where the limit already
            // fills the field, one more would wrap to 0, so the largest value is used.
            const uint32_t value = Below(2) || f->limit >= max ? max : f->limit + 1;
            Put(&w, f->at, f->bytes, value);
            what += " at byte " + std::to_string(f->at) + ": " + std::to_string(value) + " (limit " +
                    std::to_string(f->limit) + ")";
        } else {
            // No counted field: a value used as a count or size elsewhere.
            const WireField *v = pick(FIELD_VALUE);
            const uint32_t at = v ? v->at : 2;
            const uint32_t bytes = v ? v->bytes : (size - 2 < 4 ? size - 2 : 4);
            Put(&w, at, bytes, 0xFFFFFFF0u);
            what += ": no counted field, value at byte " + std::to_string(at) + " set to 0xFFFFFFF0";
        }
        break;
    }
    case AUTH_DEMO_HOSTILE_ID_SWAP: {
        // Takes an id from the server's own table, one the server could send; without a table the
        // lowest bit is flipped, so 6 becomes 7.
        const uint32_t other = defs.empty() ? id ^ 1 : defs[Below(uint32_t(defs.size()))].cmds[0];
        Put(&w, 0, 2, other);
        what += " to " + std::to_string(other);
        break;
    }
    default:
        break;
    }
    // `id` was read before the change, so the log names the message the server meant to send even
    // if its id was swapped.
    Say(id, what);
}

void AuthDemoHostileStream::MutatePackets(std::vector<uint8_t> *bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint8_t> in;
    // The input moves to `in` and the caller's vector, now empty, is rebuilt packet by packet, so
    // packets may grow or shrink without shifting those still to be read.
    in.swap(*bytes);
    std::vector<uint8_t> &out = *bytes;
    out.reserve(in.size() + 64);
    size_t at = 0;
    while (at < in.size()) {
        // A packet as far as the bytes go (the rest of a write the filter
        // cannot parse goes out as one).
        size_t len = in.size() - at;
        if (len >= 4) {
            // The length is little-endian and includes the 4-byte header. One below 4 or beyond
            // the bytes left is not believed, and all the rest is taken as one packet; this also
            // means that each turn of the loop moves forward.
            const size_t stated = size_t(in[at + 2]) | size_t(in[at + 3]) << 8;
            if (stated >= 4 && stated <= len)
                len = stated;
        }
        // Works on a copy, while `at` moves on by the original length, so a changed length field
        // cannot disturb the split.
        std::vector<uint8_t> p(in.begin() + long(at), in.begin() + long(at + len));
        at += len;
        if (!Roll()) {
            out.insert(out.end(), p.begin(), p.end());
            continue;
        }
        const uint32_t type = p.size() >= 2 ? p[1] : 0;
        uint32_t kind = Below(AUTH_DEMO_HOSTILE_KINDS);
        std::string what = s_kindNames[kind];
        const uint32_t size = uint32_t(p.size());
        // Whole dwords after the 4-byte header: a 21-byte packet has 4, with one byte left over.
        const uint32_t bodyWords = size > 4 ? (size - 4) / 4 : 0;
        switch (kind) {
        case AUTH_DEMO_HOSTILE_BIT_FLIP: {
            const uint32_t byte = Below(size), bit = Below(8);
            p[byte] ^= uint8_t(1u << bit);
            what += " at byte " + std::to_string(byte) + " bit " + std::to_string(bit);
            break;
        }
        case AUTH_DEMO_HOSTILE_WORD_ZERO:
        case AUTH_DEMO_HOSTILE_WORD_ONES:
        case AUTH_DEMO_HOSTILE_WORD_MAX_INT: {
            const uint32_t value = kind == AUTH_DEMO_HOSTILE_WORD_ZERO   ? 0
                                   : kind == AUTH_DEMO_HOSTILE_WORD_ONES ? 0xFFFFFFFFu
                                                                         : 0x7FFFFFFFu;
            if (bodyWords) {
                // The body's words: a file header's id, sizes and check.
                const uint32_t word = Below(bodyWords < 4 ? bodyWords : 4);
                Put(&p, 4 + 4 * word, 4, value);
                what += " at body word " + std::to_string(word);
            } else if (size >= 4) {
                // A packet without a whole body word gets the value's low half in its length
                // instead: 0 for the zero kind, 0xFFFF for the other two.
                Put(&p, 2, 2, value & 0xFFFF);
                what += " over the length";
            }
            break;
        }
        case AUTH_DEMO_HOSTILE_TRUNCATE: {
            const uint32_t keep = size > 1 ? 1 + Below(size - 1) : 0;
            p.resize(keep);
            what += " to " + std::to_string(keep) + " of " + std::to_string(size) + " bytes";
            break;
        }
        case AUTH_DEMO_HOSTILE_DUPLICATE:
            p.insert(p.end(), p.begin(), p.begin() + size);
            break;
        case AUTH_DEMO_HOSTILE_PAST_LIMIT: {
            // Longer than a packet may be, shorter than its header, or a
            // file header's sizes past what a file may hold.
            static const uint32_t s_lengths[] = {0xFFFF, FC_PACKET_MAX + 1, 3};
            const uint32_t roll = Below(4);
            // Three of the four rolls overwrite only the length field; the bytes sent stay as many
            // as they were.
            if (roll < 3 && size >= 4) {
                Put(&p, 2, 2, s_lengths[roll]);
                what += ": length " + std::to_string(s_lengths[roll]);
            } else if (bodyWords >= 3) {
                // These two dwords end at byte 16, hence the need for three body words, the first
                // of which is kept.
                Put(&p, 8, 4, 0xFFFFFFF0u);
                Put(&p, 12, 4, 0x7FFFFFF0u);
                what += ": body sizes 0xFFFFFFF0 and 0x7FFFFFF0";
            }
            break;
        }
        case AUTH_DEMO_HOSTILE_ID_SWAP:
            if (size >= 2) {
                // sizeof serves as the number of entries because each is one byte.
                p[1] = s_packetTypes[Below(sizeof(s_packetTypes))];
                what += " to type " + std::to_string(p[1]);
            }
            break;
        default:
            break;
        }
        Say(type, what);
        out.insert(out.end(), p.begin(), p.end());
    }
}

uint32_t AuthDemoHostileStream::Records() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_records;
}

uint32_t AuthDemoHostileStream::Mutations() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mutations;
}

// Returns a copy made under the lock, so the caller can read it while the server goes on adding
// lines.
std::vector<std::string> AuthDemoHostileStream::Log() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

std::shared_ptr<AuthDemoHostile> AuthDemoHostileInstall(AuthDemo *demo, const AuthDemoHostileOptions &options) {
    auto hostile = std::make_shared<AuthDemoHostile>();
    hostile->options = options;
    // With the mode off no filter is set and all three streams stay null, so callers must check a
    // stream before using it.
    if (options.rate <= 0)
        return hostile;
    if (options.servers & AUTH_DEMO_HOSTILE_LOGIN) {
        auto stream = std::make_shared<AuthDemoHostileStream>("login", 1, options);
        MsgTestPeer &peer = demo->login->Peer();
        const std::vector<MsgSendDef> *defs = &peer.SendDefs();
        // The filter shares ownership of the stream, which therefore lives on if the returned
        // object is dropped first. The table is held by plain pointer and must stay in place as
        // long as the filter can run.
        peer.SetWireFilter([stream, defs](std::vector<uint8_t> *wire) { stream->MutateRecord(*defs, wire); });
        hostile->login = stream;
    }
    if (options.servers & AUTH_DEMO_HOSTILE_GAME) {
        auto stream = std::make_shared<AuthDemoHostileStream>("game", 2, options);
        MsgTestPeer &peer = demo->game->Peer();
        const std::vector<MsgSendDef> *defs = &peer.SendDefs();
        peer.SetWireFilter([stream, defs](std::vector<uint8_t> *wire) { stream->MutateRecord(*defs, wire); });
        hostile->game = stream;
    }
    if (options.servers & AUTH_DEMO_HOSTILE_FILE) {
        auto stream = std::make_shared<AuthDemoHostileStream>("file", 3, options);
        // Packets carry their own type and length, so this filter needs no send table.
        demo->files->SetWriteFilter([stream](std::vector<uint8_t> *bytes) { stream->MutatePackets(bytes); });
        hostile->file = stream;
    }
    return hostile;
}
