// The download module over the real file client and loopback file servers:
// an archive in a temporary folder, a hand-driven executive clock, the fake
// executive with the client's event context (current on this thread), and
// servers named through KS_HOSTS. Files are published by base id.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "net/filecli/testsupport/fctestserver.h"

struct LogQueue;
struct PropContext;

class DownloadTestRig {
public:
    DownloadTestRig() = default;
    ~DownloadTestRig();
    DownloadTestRig(const DownloadTestRig &) = delete;
    DownloadTestRig &operator=(const DownloadTestRig &) = delete;

    // Makes the archive, the client's event context and serverCount
    // servers. (Under the fake executive the file client runs on a
    // background context: on a paced one it connects but never asks.)
    bool Open(uint32_t serverCount);
    // Publishes file base -> id with contents of `bytes` bytes, and the table.
    struct File {
        uint32_t fileId;
        uint32_t baseId;
        uint32_t bytes;
    };
    void Publish(const std::vector<File> &files);
    // Names the servers and the client port; StartFileClient also starts
    // the file client on the archive, as the download module's run does on
    // the main context.
    bool Start();
    bool StartFileClient();
    // Runs the client's context until pred holds or limitMs of real time
    // pass; the executive clock follows real time.
    bool Pump(const std::function<bool()> &pred, int limitMs = 20000);
    // Moves the executive clock on at once (a client's retry wait).
    void Skip(uint32_t ms);
    // As when the program ends and starts again: stops the file client and
    // closes the archive (what was not committed is lost), then opens it
    // anew. StartFileClient starts the client again.
    bool Reopen();
    // The stored contents of a file; empty when the archive lacks it.
    FcBytes Stored(uint32_t fileId);
    bool Matches(uint32_t fileId);
    void Close();

    HArchive archive = nullptr;
    PropContext *prop = nullptr;
    std::shared_ptr<FcTestStore> store = std::make_shared<FcTestStore>();
    std::vector<std::unique_ptr<FcTestServer>> servers;

private:
    std::string m_dir;
    std::unique_ptr<FcTestClock> m_clock;
    LogQueue *m_log = nullptr;
    bool m_open = false;
    uint32_t m_clockMs = 0;
};
