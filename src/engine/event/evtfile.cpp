/*
 * Loads a recorded playback file whole, checks its header and then feeds its bytes to the
 * context's stream in as many steps as the stream needs. Attach has to succeed before the first
 * Feed, and m_curr marks how far the data has been handed over.
 */
#include "base/os/exe/errdump/ederror.h"
#include "engine/event/evtint.h"

#include <cstdio>

namespace {

std::u16string Format(const char16_t *prefix, const std::u16string &name, const char16_t *suffix) {
    return std::u16string(prefix) + name + suffix;
}

std::u16string Number(uint32_t value) {
    std::u16string out;
    char buf[16];
    snprintf(buf, sizeof(buf), "%u", value);
    for (char *p = buf; *p; ++p)
        out.push_back(char16_t(*p));
    return out;
}

}  // namespace

EvtPlayer::EvtPlayer(const char16_t *fileName) : m_fileName(fileName) {
}

// On failure neither m_open nor m_context is set, so the player stays unattached and the caller
// has the reason in *error.
bool EvtPlayer::Attach(EventContext *context, std::u16string *error) {
    ASSERTMSG(!m_context, "!m_context");
    ASSERTMSG(!m_open, "!m_file");
    if (!EvtFileReadAll(m_fileName.c_str(), &m_data)) {
        *error = Format(u"Failed to open playback file '", m_fileName, u"'");
        return false;
    }
    uint32_t build = 0;
    switch (EvtRecCheckHeader(m_data.data(), uint32_t(m_data.size()), &build)) {
        case EVT_REC_HEADER_BAD:
            *error = Format(u"Invalid playback file '", m_fileName, u"'");
            return false;
        case EVT_REC_HEADER_BUILD:
            *error = Format(u"Incorrect build id for playback file '", m_fileName, u"': found ") + Number(build) +
                     u", expected " + Number(EVT_REC_BUILD);
            return false;
        default:
            break;
    }
    m_open = true;
    m_context = context;
    m_curr = EVT_REC_HEADER_BYTES;
    // Replayed ticks are not held back to their recorded times.
    context->flags |= EVENT_CONTEXT_NO_TICK_WAIT;
    return true;
}

bool EvtPlayer::Feed() {
    ASSERTMSG(m_context, "m_context");
    ASSERTMSG(m_open, "m_file");
    uint32_t left = uint32_t(m_data.size() - m_curr);
    if (!left)
        return false;
    uint32_t count = left;
    // count goes in as the bytes offered and comes back as the bytes not taken: with 100 left and
    // 30 returned, m_curr moves on by 70 and the next call offers those 30 again.
    EventStreamWrite(m_context, m_data.data() + m_curr, &count);
    uint32_t taken = left - count;
    m_curr += taken;
    ASSERTMSG(m_curr <= m_data.size(), "m_curr <= m_term");
    return taken != 0;
}
