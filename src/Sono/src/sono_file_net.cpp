// Everything a server sends is untrusted: lines are read into bounded
// buffers, numbers are range-checked, and a metadata block is at most 4080
// bytes, kept terminated.
#include "Sono/src/sono_file_net.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_metadata.h"
#include "Sono/src/sono_nettext.h"

namespace {

// Size of the request text and of one reply line, and the base size of a redirect target, all held
// on the stack.
constexpr uint32_t kLineBytes = 8192;
// Upper limit for the body bytes one KindRead call delivers, whatever size was asked for.
constexpr uint32_t kReadLimit = 4096;
// Largest scratch block KindSeek allocates for the bytes it throws away.
constexpr uint32_t kSkipBytes = 16384;
constexpr int32_t kAuthBytes = 4096;

// A text shorter than the prefix fails at its terminator, so the loop does not run past its end.
// The casts matter because std::tolower is undefined for negative char values.
bool StartsWithNoCase(const char *text, const char *prefix) {
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(uint8_t(*text)) != std::tolower(uint8_t(*prefix)))
            return false;
    return true;
}

// Returns the text after the scheme, or null when no listed scheme matches. The two flags are
// written only on a match, so callers set them to false first.
const char *AfterScheme(const char *address, bool *mms, bool *https) {
    static const struct {
        const char *prefix;
        bool mms, https;
    } kSchemes[] = {{"http://", false, false},  {"http:\\\\", false, false}, {"https://", false, true},
                    {"https:\\\\", false, true}, {"mms://", true, false},       {"mms:\\\\", true, false}};
    for (const auto &s : kSchemes) {
        if (StartsWithNoCase(address, s.prefix)) {
            *mms = s.mms;
            *https = s.https;
            return address + std::strlen(s.prefix);
        }
    }
    return nullptr;
}

// The value of a header line after its name, leading white space skipped.
const char *Value(const char *line, const char *name) {
    const size_t n = std::strlen(name);
    // The comparison is case-sensitive and covers the whole name, including a colon or space that
    // is part of it.
    if (std::strncmp(line, name, n))
        return nullptr;
    line += n;
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

// Reads leading digits and stops at the first other character, so text without digits gives 0. The
// result is held at 0xFFFFFFFE, which keeps a huge announced length from turning into
// SONO_FILE_UNKNOWN_LENGTH: "5000000000" becomes 4294967294.
uint32_t Decimal(const char *text) {
    uint64_t v = 0;
    // The test on v ends the loop soon after 32 bits are exceeded, so the 64-bit value cannot wrap
    // however many digits follow.
    while (*text >= '0' && *text <= '9' && v <= 0xFFFFFFFFu)
        v = v * 10 + uint32_t(*text++ - '0');
    return v > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32_t(v);
}

}  // namespace

// Works from left to right with p: scheme, user information, host, port, path. The output is
// cleared first and filled as parts are accepted, so after an error it may be partly filled and
// must not be used.
SonoResult SonoNetParseAddress(const char *address, SonoNetAddress *out, char *authorisation,
                               int32_t authorisationSize) {
    if (!address || !out)
        return SONO_RESULT_BAD_ARGUMENT;
    std::memset(out, 0, sizeof(*out));
    // Emptied before the first parse error can occur, so text from an earlier address is not taken
    // for this one's.
    if (authorisation && authorisationSize > 0)
        authorisation[0] = 0;
    const char *p = AfterScheme(address, &out->mms, &out->https);
    if (!p)
        return SONO_RESULT_BAD_ARGUMENT;
    // User information: before an "@" that comes ahead of the first "/".
    const char *slash = std::strchr(p, '/');
    const char *at = std::strchr(p, '@');
    const char *user = nullptr;
    size_t userLength = 0;
    if (at && (!slash || at < slash)) {
        user = p;
        userLength = size_t(at - p);
        p = at + 1;
    }
    const size_t hostLength = std::strcspn(p, ":/");
    // The whole remainder is measured, so host, port and path together must stay under 256
    // characters. hostLength cannot exceed that, so the copy and its terminator fit.
    if (std::strlen(p) >= sizeof(out->host))
        return SONO_RESULT_BAD_ARGUMENT;
    std::memcpy(out->host, p, hostLength);
    out->host[hostLength] = 0;
    p += hostLength;
    out->port = 80;
    if (*p == ':') {
        ++p;
        uint32_t port = 0;
        int digits = 0;
        // Digits past the sixth are counted but not added, so port cannot overflow and the count
        // alone refuses the number. Leading zeros count too: "00080" is port 80, but "000080" is
        // refused.
        for (; *p >= '0' && *p <= '9'; ++p, ++digits)
            if (digits < 6)
                port = port * 10 + uint32_t(*p - '0');
        // A port is 1..65535: longer or larger numbers are refused, not cut.
        if (digits == 0 || digits > 5 || port == 0 || port > 65535)
            return SONO_RESULT_BAD_ARGUMENT;
        out->port = uint16_t(port);
    }
    if (*p == 0 || *p == ' ' || *p == '\t' || *p == '\n') {
        // A request line needs a path, so an address that ends after the host or port asks for the
        // root.
        std::strcpy(out->path, "/");
    } else {
        size_t n = std::strlen(p);
        if (n >= sizeof(out->path))
            return SONO_RESULT_BAD_ARGUMENT;
        // White space at the end would otherwise land inside the GET line, before the protocol
        // version.
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\n'))
            --n;
        std::memcpy(out->path, p, n);
        out->path[n] = 0;
    }
    // Without a buffer the user information is skipped over and not encoded, which is how the
    // redirect code calls this.
    if (user && authorisation) {
        char plain[512];
        if (userLength >= sizeof(plain))
            return SONO_RESULT_BAD_ARGUMENT;
        std::memcpy(plain, user, userLength);
        plain[userLength] = 0;
        return NetBase64Encode(plain, authorisation, authorisationSize);
    }
    return SONO_RESULT_OK;
}

// The seekable flag is cleared because a stream can only move forward, by reading and dropping
// bytes in KindSeek.
SonoNetFile::SonoNetFile()
    : socket(SONO_SOCKET_NONE), status(0), protocolKind(SONO_NET_KIND_NONE), bodyPosition(0), metaInterval(0),
      metaLeft(0), metaBuffer(nullptr), metaFormat(0), chunked(false), chunkLeft(0),
      contentLength(SONO_FILE_UNKNOWN_LENGTH), tagList(nullptr) {
    flags &= ~SONO_FILE_SEEKABLE;
}

// Closing has to happen here: once the base destructor runs, this class's KindClose can no longer
// be reached. The tag list is released here and not in KindClose, so tags outlive a close.
SonoNetFile::~SonoNetFile() {
    KindClose();
    SonoTagListRelease(tagList);
}

// Hands out the file's own list, which is null until a header or a metadata block has produced a
// tag. ParseMetadata may change it during later reads.
SonoResult SonoNetFile::GetTags(SonoTagList **outList) {
    if (!outList)
        return SONO_RESULT_BAD_ARGUMENT;
    *outList = tagList;
    return SONO_RESULT_OK;
}

// Connects, then builds the whole request in one buffer and sends it. The Icy-MetaData line asks a
// station to mix titles into the body; a server that does so announces the spacing with
// icy-metaint.
SonoResult SonoNetFile::Request(const SonoNetAddress &address, const char *authorisation) {
    SonoResult r = SonoNetConnect(address.host, address.port, &socket);
    if (r != SONO_RESULT_OK)
        return r;
    char request[kLineBytes];
    int n = std::snprintf(request, sizeof(request),
                          "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: Sono/%d.%d\r\nIcy-MetaData:1\r\n", address.path,
                          address.host, 22, 2);
    // snprintf returns the length it wanted to write, so n reaches the buffer size when text was
    // cut. Later pieces are then skipped, and the test before sending refuses the request.
    if (authorisation && authorisation[0] && n > 0 && size_t(n) < sizeof(request))
        n += std::snprintf(request + n, sizeof(request) - size_t(n), "Authorization: Basic %s\r\n", authorisation);
    if (n > 0 && size_t(n) < sizeof(request))
        n += std::snprintf(request + n, sizeof(request) - size_t(n), "Connection: close\r\n\r\n");
    if (n <= 0 || size_t(n) >= sizeof(request))
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t sent = 0;
    return SonoNetSendAll(socket, request, uint32_t(n), &sent);
}

// Sends the request, follows redirects until a reply has status 200, then reads that reply's
// headers and sets up the metadata state KindRead depends on. On success the socket stands at the
// first byte of the body.
SonoResult SonoNetFile::KindOpen(const void *nameOrData, uint32_t *outSize) {
    const char *name = static_cast<const char *>(nameOrData);
    SonoNetStartup();
    *outSize = SONO_FILE_UNKNOWN_LENGTH;
    SonoNetAddress address{};
    // Kept per thread rather than on the stack, which already carries the large line buffers. The
    // text is used again for every request in the redirect loop.
    static thread_local char s_authorisation[kAuthBytes];
    SonoResult r = SonoNetParseAddress(name, &address, s_authorisation, kAuthBytes);
    if (r != SONO_RESULT_OK)
        return r;
    // No TLS here: an https address is refused, never requested in the clear.
    if (address.mms || address.https)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    char line[kLineBytes];
    for (int32_t redirects = 0;; ++redirects) {
        r = Request(address, s_authorisation);
        if (r != SONO_RESULT_OK)
            return r;
        r = SonoNetReadLine(socket, line, sizeof(line));
        if (r != SONO_RESULT_OK)
            return r;
        int32_t protocol = -1;
        status = 0;
        if (NetParseStatusLine(line, int32_t(std::strlen(line)) + 1, &protocol, &status) != SONO_RESULT_OK)
            return SONO_RESULT_BAD_ARGUMENT;
        if (status == 200)
            break;
        switch (status) {
        case 301:
        case 302:
        case 303:
        case 305:
        case 307: {
            // The count starts at 0 for the first request, so 16 redirects are followed and the
            // seventeenth is refused.
            if (redirects >= SONO_NET_MAX_REDIRECTS)
                return SONO_RESULT_HTTP;
            const char *location = nullptr;
            for (;;) {
                // A blank line ends the headers, so reaching one without a Location line is an
                // error, as is a failed read.
                if (SonoNetReadLine(socket, line, sizeof(line)) != SONO_RESULT_OK || !line[0])
                    return SONO_RESULT_HTTP;
                if (!std::strncmp(line, "Location: ", 10)) {
                    location = line + 10;
                    break;
                }
            }
            char target[kLineBytes + 8];
            bool mms = false, https = false;
            if (AfterScheme(location, &mms, &https))
                std::snprintf(target, sizeof(target), "%s", location);
            else
                std::snprintf(target, sizeof(target), "http://%s", location);
            SonoNetAddress next{};
            r = SonoNetParseAddress(target, &next, nullptr, 0);
            if (r != SONO_RESULT_OK)
                return r;
            if (next.mms || next.https)
                return SONO_RESULT_UNSUPPORTED_OPERATION;  // never follow into plain text
            // An empty host means the location named only a path, so the current host stays.
            if (next.host[0])
                std::memcpy(address.host, next.host, sizeof(address.host));
            if (next.path[0])
                std::memcpy(address.path, next.path, sizeof(address.path));
            if (next.port)
                address.port = next.port;
            // The next pass opens its own connection. The member is reset so that a later
            // KindClose does not close this socket a second time.
            SonoNetClose(socket);
            socket = SONO_SOCKET_NONE;
            continue;
        }
        case 401:
        case 403:
            return SONO_RESULT_HTTP_ACCESS;
        case 404:
            return SONO_RESULT_NOT_FOUND;
        case 407:
            return SONO_RESULT_HTTP_PROXY_AUTH;
        case 408:
            return SONO_RESULT_HTTP_TIMEOUT;
        default:
            // Only 500 to 505 count as server errors; 506, like other unlisted codes, gives the
            // general HTTP error.
            return status >= 500 && status <= 505 ? SONO_RESULT_HTTP_SERVER_ERROR : SONO_RESULT_HTTP;
        }
    }
    r = ReadHeaders();
    if (r != SONO_RESULT_OK)
        return r;
    *outSize = contentLength;
    // metaFormat decides what ReadMetadata does at an interval's end: 4 reads a length byte and a
    // block, 0 and 3 read nothing. For these two kinds it follows the ending of the name as first
    // opened, not of a redirect's target; other kinds take 4.
    if (protocolKind == SONO_NET_KIND_ICE || protocolKind == SONO_NET_KIND_HTTP) {
        metaFormat = 0;
        const size_t n = std::strlen(name);
        if (n > 4 && StartsWithNoCase(name + n - 4, ".ogg"))
            metaFormat = 3;
        else if (n > 4 && StartsWithNoCase(name + n - 4, ".mp3"))
            metaFormat = 4;
    } else {
        metaFormat = 4;
    }
    // The buffer exists only when an interval was announced, so ReadMetadata must not be called
    // while metaInterval is 0. KindRead and KindSeek both test for that first.
    if (metaInterval) {
        metaLeft = metaInterval;
        metaBuffer = static_cast<char *>(SONO_CALLOC(SONO_NET_METADATA_BYTES));
        if (!metaBuffer) {
            KindClose();
            return SONO_RESULT_OUT_OF_MEMORY;
        }
    }
    return SONO_RESULT_OK;
}

// Takes one line at a time until a blank one; a failed read ends the headers the same way and
// still returns OK. Lengths, chunking and the interval go into members, and station headers become
// tags.
SonoResult SonoNetFile::ReadHeaders() {
    static const char *const kIcy[] = {"icy-br:",   "icy-pub:",   "icy-notice1:", "icy-notice2:", "icy-name:",
                                       "icy-genre:", "icy-url:", "icy-irc:",     "icy-icq:",     "icy-aim:"};
    static const char *const kIce[] = {"ice-bitrate: ", "ice-description: ", "ice-public: ", "ice-name: ",
                                       "ice-genre: ",   "ice-url: ",         "ice-irc: ",    "ice-icq: ",
                                       "ice-aim: ",     "ice-audio-info: ",  "ice-private: "};
    char line[kLineBytes];
    // The first header that identifies a kind wins. If Content-Length comes before icy-name, the
    // kind stays HTTP, although the tag is still added.
    auto classify = [this](int32_t kind) {
        if (protocolKind == SONO_NET_KIND_NONE)
            protocolKind = kind;
    };
    auto addTag = [this](int32_t kind, const char *header, const char *value) -> SonoResult {
        char name[32];
        // Cuts the table entry at its colon, so "ice-bitrate: " gives a tag named "ice-bitrate".
        const size_t n = std::strcspn(header, ": ");
        std::snprintf(name, sizeof(name), "%.*s", int(n), header);
        if (!tagList && SonoTagListCreate(&tagList) != SONO_RESULT_OK)
            return SONO_RESULT_OUT_OF_MEMORY;
        return SonoTagListAdd(tagList, kind, name, value, uint32_t(std::strlen(value)), SONO_TAGDATA_STRING, false);
    };
    for (;;) {
        if (SonoNetReadLine(socket, line, sizeof(line)) != SONO_RESULT_OK || !line[0])
            return SONO_RESULT_OK;
        if (const char *v = Value(line, "Content-Length:")) {
            contentLength = Decimal(v);
            classify(SONO_NET_KIND_HTTP);
        } else if (Value(line, "Transfer-Encoding: chunked")) {
            chunked = true;
            classify(SONO_NET_KIND_HTTP);
        } else if (const char *v = Value(line, "icy-metaint:")) {
            metaInterval = Decimal(v);
            classify(SONO_NET_KIND_ICY);
        } else {
            for (const char *h : kIcy) {
                if (const char *v = Value(line, h)) {
                    // Only running out of memory stops the open; other failures to add a tag are
                    // ignored.
                    if (addTag(SONO_TAGKIND_ICY, h, v) == SONO_RESULT_OUT_OF_MEMORY)
                        return SONO_RESULT_OUT_OF_MEMORY;
                    classify(SONO_NET_KIND_ICY);
                    break;
                }
            }
        }
        for (const char *h : kIce) {
            if (const char *v = Value(line, h)) {
                if (addTag(SONO_TAGKIND_ICE, h, v) == SONO_RESULT_OUT_OF_MEMORY)
                    return SONO_RESULT_OUT_OF_MEMORY;
                classify(SONO_NET_KIND_ICE);
                break;
            }
        }
    }
}

// May be called repeatedly: the socket and buffer members are reset after release. KindOpen uses
// it on failure and the destructor calls it again.
SonoResult SonoNetFile::KindClose() {
    SonoResult r = SONO_RESULT_OK;
    if (socket != SONO_SOCKET_NONE) {
        r = SonoNetClose(socket);
        socket = SONO_SOCKET_NONE;
    }
    SONO_FREE(metaBuffer);
    metaBuffer = nullptr;
    return r;
}

// Reads the size line of the next chunk into chunkLeft. KindRead calls it when the current chunk
// is used up, which includes the very first read.
SonoResult SonoNetFile::NextChunk() {
    char line[64];
    // The line break that closes the previous chunk's data reads as a blank line, so one is passed
    // over. The first chunk has none and its size line is taken at once.
    for (int blank = 0; blank < 2; ++blank) {
        const SonoResult r = SonoNetReadLine(socket, line, sizeof(line));
        if (r != SONO_RESULT_OK)
            return r;
        if (line[0])
            break;
    }
    char *end = nullptr;
    // The number is hexadecimal and parsing stops at the first other character, so "1a;x" gives
    // 26.
    const unsigned long size = std::strtoul(line, &end, 16);
    if (end == line || size == 0 || size > 0xFFFFFFFFul)
        return SONO_RESULT_END_OF_DATA;  // not a number, or the last chunk
    chunkLeft = uint32_t(size);
    return SONO_RESULT_OK;
}

// Runs when metaLeft has reached 0, consumes the block between two stretches of body, and restarts
// the interval. With parse false, as in a seek, the text is dropped and read failures are reported
// as SONO_RESULT_CANNOT_SEEK.
SonoResult SonoNetFile::ReadMetadata(bool parse) {
    if (metaFormat == 4) {
        uint8_t length = 0;
        uint32_t got = 0;
        SonoResult r = SonoNetReceiveAll(socket, &length, 1, &got);
        if (got != 1) {
            // A station that closes where a block would start has ended.
            if (!parse)
                return SONO_RESULT_CANNOT_SEEK;
            return r == SONO_RESULT_END_OF_DATA ? r : SONO_RESULT_NET_SOCKET;
        }
        // Clearing the whole buffer puts a terminator after the new text and removes the rest of a
        // longer earlier block.
        std::memset(metaBuffer, 0, SONO_NET_METADATA_BYTES);
        // The length byte counts units of 16: 3 means 48 bytes, and 255 gives 4080, one less than
        // the buffer. Zero means no new text, and the tags stay as they are.
        const uint32_t bytes = 16u * length;  // at most 4080: the text stays terminated
        if (bytes) {
            r = SonoNetReceiveAll(socket, metaBuffer, bytes, &got);
            if (r != SONO_RESULT_OK)
                return parse ? r : SONO_RESULT_CANNOT_SEEK;
        }
        if (parse && bytes)
            ParseMetadata();
    } else if (metaFormat != 0 && metaFormat != 3) {
        return SONO_RESULT_BAD_ARGUMENT;
    }
    metaLeft = metaInterval;
    return SONO_RESULT_OK;
}

// Turns the block's text into tags, working inside metaBuffer. Values are cut out by writing
// temporary terminators, which must be put back because the next strstr would stop at them.
void SonoNetFile::ParseMetadata() {
    // The value after a key runs to the character before the next ";" (the
    // closing quote dropped), or to the text's end less its last character.
    auto value = [this](const char *key, char **outStart, size_t *outLength) {
        char *start = std::strstr(metaBuffer, key);
        if (!start)
            return false;
        start += std::strlen(key);
        // For "StreamTitle='A - B';" the start is at "A" and the end at the closing quote, which
        // gives the five characters "A - B".
        const char *semicolon = std::strchr(start, ';');
        const char *end = semicolon ? semicolon - 1 : start + std::strlen(start) - 1;
        // A value with nothing before its closing quote (or a text cut
        // right after the key) has no length: it is not copied.
        if (end <= start)
            return false;
        *outStart = start;
        *outLength = size_t(end - start);
        return true;
    };
    if (!tagList && SonoTagListCreate(&tagList) != SONO_RESULT_OK)
        return;
    char *start = nullptr;
    size_t length = 0;
    if (value("StreamTitle='", &start, &length)) {
        const char saved = start[length];
        start[length] = 0;
        // Splits at the first " - ": "A - B" gives ARTIST "A" and TITLE "B", the latter starting
        // three characters after the dash pointer. Text without the separator is stored whole as
        // ARTIST.
        if (char *dash = std::strstr(start, " - ")) {
            *dash = 0;
            SonoTagListAdd(tagList, SONO_TAGKIND_ICY, "ARTIST", start, uint32_t(dash - start), SONO_TAGDATA_STRING,
                           true);
            SonoTagListAdd(tagList, SONO_TAGKIND_ICY, "TITLE", dash + 3, uint32_t(std::strlen(dash + 3)),
                           SONO_TAGDATA_STRING, true);
            *dash = ' ';
        } else {
            SonoTagListAdd(tagList, SONO_TAGKIND_ICY, "ARTIST", start, uint32_t(length), SONO_TAGDATA_STRING, true);
        }
        start[length] = saved;
    }
    if (value("StreamUrl='", &start, &length)) {
        const char saved = start[length];
        start[length] = 0;
        SonoTagListAdd(tagList, SONO_TAGKIND_ICY, "StreamUrl", start, uint32_t(length), SONO_TAGDATA_STRING, true);
        start[length] = saved;
    }
}

// Delivers body bytes only; chunk size lines and metadata blocks are consumed on the way. The size
// is cut in turn by the chunk, the metadata interval, the announced length and the read limit, so
// a call may return fewer bytes than asked for without the body having ended.
SonoResult SonoNetFile::KindRead(void *buffer, uint32_t size, uint32_t *outRead) {
    *outRead = 0;
    if (socket == SONO_SOCKET_NONE)
        return SONO_RESULT_NET_SOCKET;
    for (;;) {
        if (chunked && chunkLeft == 0) {
            const SonoResult r = NextChunk();
            if (r != SONO_RESULT_OK)
                return r;
        }
        if (size == 0)
            return SONO_RESULT_END_OF_DATA;
        if (chunked && size > chunkLeft)
            size = chunkLeft;
        if (metaInterval && metaLeft == 0) {
            const SonoResult r = ReadMetadata(true);
            if (r != SONO_RESULT_OK)
                return r;
            // ReadMetadata has set metaLeft back to the non-zero interval, so the next pass leaves
            // the loop instead of reading another block.
            continue;
        }
        break;
    }
    // Stopping exactly at the interval's end keeps the block's length byte out of the codec's
    // data, and keeps the subtraction below from wrapping.
    if (metaInterval && size > metaLeft)
        size = metaLeft;
    if (contentLength != SONO_FILE_UNKNOWN_LENGTH) {
        // Tested before the subtraction, which would wrap if the position were past the length.
        if (bodyPosition >= contentLength)
            return SONO_RESULT_END_OF_DATA;
        if (size > contentLength - bodyPosition)
            size = contentLength - bodyPosition;
    }
    if (size > kReadLimit)
        size = kReadLimit;
    uint32_t got = 0;
    const SonoResult r = SonoNetReceiveAll(socket, buffer, size, &got);
    // The counters move by what arrived, even when the receive failed, so they stay in step with
    // the socket. Metadata bytes are not part of bodyPosition.
    bodyPosition += got;
    if (metaInterval)
        metaLeft -= got;
    if (chunked)
        chunkLeft -= got;
    *outRead = got;
    return r;
}

// Moves forward by receiving body bytes into a scratch block and dropping them. A target behind
// bodyPosition is refused because those bytes are gone from the socket.
SonoResult SonoNetFile::KindSeek(uint32_t target) {
    if (target < bodyPosition)
        return SONO_RESULT_CANNOT_SEEK;
    if (target == bodyPosition)
        return SONO_RESULT_OK;
    const uint32_t distance = target - bodyPosition;
    const uint32_t room = distance < kSkipBytes ? distance : kSkipBytes;
    auto *scratch = static_cast<uint8_t *>(SONO_ALLOC(room));
    if (!scratch)
        return SONO_RESULT_OUT_OF_MEMORY;
    SonoResult r = SONO_RESULT_OK;
    while (bodyPosition < target) {
        if (metaInterval && metaLeft == 0) {
            r = ReadMetadata(false);
            if (r != SONO_RESULT_OK)
                break;
        }
        // The last piece is cut to what remains: without metadata, skipping 40000 bytes takes
        // pieces of 16384, 16384 and 7232.
        uint32_t piece = target - bodyPosition < room ? target - bodyPosition : room;
        if (metaInterval && piece > metaLeft)
            piece = metaLeft;
        uint32_t got = 0;
        r = SonoNetReceiveAll(socket, scratch, piece, &got);
        bodyPosition += got;
        if (metaInterval)
            metaLeft -= got;
        // Zero bytes count as failure too, since the loop would otherwise repeat without progress.
        // bodyPosition keeps the distance already covered, so the file does not return to where it
        // was.
        if (r != SONO_RESULT_OK || got == 0) {
            r = SONO_RESULT_CANNOT_SEEK;
            break;
        }
    }
    SONO_FREE(scratch);
    return r;
}
