#pragma once
// A file read from an HTTP server, internet radio stations included: the
// request and the response headers are exchanged at open, station headers
// and the titles sent inside the stream become tags, and the codec sees
// only the body's bytes.

#include <cstdint>

#include "Sono/src/sono_file.h"
#include "Sono/win32/src/sono_os_net.h"

enum : int32_t {
    SONO_NET_KIND_NONE = -1,
    SONO_NET_KIND_HTTP = 1,
    SONO_NET_KIND_ICY = 2,
    SONO_NET_KIND_ICE = 3,
};

enum : int32_t {
    SONO_TAGKIND_ICY = 4,
    SONO_TAGKIND_ICE = 5,
};

constexpr uint32_t SONO_NET_METADATA_BYTES = 4081;
constexpr int32_t SONO_NET_MAX_REDIRECTS = 16;

// What an address is made of. The host and path are cut to their rooms.
struct SonoNetAddress {
    char host[256];
    char path[256];
    uint16_t port;
    bool mms;
    bool https;
};

// Parses "http://[user[:password]@]host[:port][/path]"; with an
// authorisation buffer the user information is Base64-encoded into it
// (empty when there is none). 37 for another scheme, a port that is not a
// number in 1..65535, or a part too long for its room.
SonoResult SonoNetParseAddress(const char *address, SonoNetAddress *out, char *authorisation,
                               int32_t authorisationSize);

class SonoNetFile : public SonoFile {
public:
    SonoNetFile();
    ~SonoNetFile() override;

    SonoResult GetTags(SonoTagList **outList) override;
    SonoResult KindOpen(const void *nameOrData, uint32_t *outSize) override;
    SonoResult KindClose() override;
    SonoResult KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) override;
    // Forward only: 20 backwards.
    SonoResult KindSeek(uint32_t position) override;

    SonoSocket socket;
    int32_t status;
    int32_t protocolKind;
    uint32_t bodyPosition;
    uint32_t metaInterval;
    uint32_t metaLeft;
    char *metaBuffer;
    int32_t metaFormat;
    bool chunked;
    uint32_t chunkLeft;
    uint32_t contentLength;  // 0xFFFFFFFF: none announced
    SonoTagList *tagList;

private:
    SonoResult Request(const SonoNetAddress &address, const char *authorisation);
    SonoResult ReadHeaders();
    SonoResult NextChunk();
    SonoResult ReadMetadata(bool parse);
    void ParseMetadata();
};
