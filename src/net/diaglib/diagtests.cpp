/*
 * Implements the tests that the diagnostic worker calls for each target, and writes their findings
 * to the run's log. Apart from the plain command test, they first resolve the target with Resolve,
 * then start socket connections or command threads for the addresses found. Socket and lookup
 * results arrive in callbacks, which fill a record on the caller's stack, set its done flag and
 * raise the test event. WaitOrAbort sleeps on that event and doesn't return before done holds,
 * because the callbacks still point into that record.
 */
#include "base/os/exe/exelookup.h"
#include "base/os/exe/exesock.h"
#include "net/diaglib/diagint.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static std::u16string Wide(const char *s) {
    std::u16string out;
    for (; s && *s; ++s)
        out += char16_t(static_cast<unsigned char>(*s));
    return out;
}

static std::string Narrow(const char16_t *s) {
    std::string out;
    for (; s && *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

static std::string AddrText(const ExeAddr &addr, unsigned format) {
    char16_t buf[64];
    ExeAddrToString(addr, buf, 64, format);
    return Narrow(buf);
}

void DiagTestCommand(DiagLog *log, DiagCancel *cancel, const char *command, const char *target) {
    std::string line = std::string(command) + " " + target;
    DiagExecCommand(log, cancel, line);
}

// ---- address lookup -------------------------------------------------------------

namespace {

// Filled by OnLookup. done is stored after the addresses, so once it reads true addrs can be read
// without a lock.
struct Lookup {
    DiagCancel *cancel;
    std::vector<ExeAddr> addrs;
    std::atomic<bool> done{false};
};

void OnLookup(void *user, const char16_t *, unsigned count, const ExeAddr *addrs) {
    auto *l = static_cast<Lookup *>(user);
    if (count)
        l->addrs.assign(addrs, addrs + count);
    l->done = true;
    DiagSetTestEvent(l->cancel);
}

}  // namespace

// Waits up to 10 s for `done`, woken by the test event; on time-out or
// cancel, runs `abort` and then waits in 1-second steps until `done` holds.
// An event left over from an earlier step only causes another look.
template <class Done, class Abort>
static void WaitOrAbort(DiagCancel *cancel, Done done, Abort abort) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && !DiagIsCancelled(cancel)) {
        // The time left is worked out anew on each pass, so stray events don't stretch the limit:
        // one that comes after 3 s leaves a wait of about 7000 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        DiagWaitTestEvent(cancel, uint32_t(left.count()));
    }
    while (!done()) {
        abort();
        // Passes false for wakeOnCancel: the cancel flag stays set, so a wait that it could end
        // would return at once and the loop would spin.
        DiagWaitTestEvent(cancel, 1000, false);
    }
}

// port serves targets that name none of their own. An empty list after the wait counts as a failed
// lookup, whether the name was unknown or the wait was given up; callers may rely on at least one
// address when this returns true.
static bool Resolve(DiagLog *log, DiagCancel *cancel, const char *target, uint32_t port, Lookup *l) {
    l->cancel = cancel;
    uint32_t cancelId = 0;
    std::u16string name = Wide(target);
    ExeAddrLookup(&cancelId, OnLookup, name.c_str(), port, l);
    WaitOrAbort(cancel, [&] { return l->done.load(); }, [&] { ExeAddrCancel(OnLookup, cancelId); });
    if (l->addrs.empty()) {
        DiagLogf(log, "%s - address lookup failed\n", target);
        return false;
    }
    return true;
}

// ---- external address --------------------------------------------------------------

namespace {

struct HttpGet {
    DiagLog *log;
    DiagCancel *cancel;
    std::string reply;
    std::atomic<bool> done{false};
};

// The HttpGet pointer comes as the connect record's param at first. On connecting it is kept in
// *userWord, because the later notifications bring other records, which have no param to take it
// from.
int HttpNotify(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord) {
    auto *h = reinterpret_cast<HttpGet *>(*userWord ? *userWord
                                                    : static_cast<ExeSocketConnectRecord *>(record)->param);
    switch (code) {
    case EXE_SOCK_NOTIFY_CONNECT_FAILED:
        DiagLogf(h->log, "Connect failed\n");
        h->done = true;
        DiagSetTestEvent(h->cancel);
        return 0;
    case EXE_SOCK_NOTIFY_CONNECTED:
        *userWord = reinterpret_cast<uintptr_t>(h);
        return 1;
    case EXE_SOCK_NOTIFY_READ: {
        auto *data = static_cast<ExeSocketDataRecord *>(record);
        h->reply.append(reinterpret_cast<const char *>(data->data), data->bytes);
        // Marks the whole block as taken, since it has just been appended to reply.
        data->consumed = data->bytes;
        return 1;
    }
    case EXE_SOCK_NOTIFY_DISCONNECTED: {
        std::string lower = h->reply;
        for (char &c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        size_t body = lower.find("<body>");
        size_t end = body == std::string::npos ? body : lower.find("</body>", body + 6);
        if (end == std::string::npos)
            DiagLogf(h->log, "Invalid http response\n");
        else
            DiagLogf(h->log, "%.*s\n\n", int(end - body - 6), h->reply.c_str() + body + 6);
        ExeSocketDestroy(sock);
        h->done = true;
        DiagSetTestEvent(h->cancel);
        return 0;
    }
    default:
        return 1;
    }
}

}  // namespace

void DiagTestExternalAddress(DiagLog *log, DiagCancel *cancel, const char *, const char *target) {
    Lookup l;
    if (!Resolve(log, cancel, target, 80, &l))
        return;
    std::string host = target;
    // The Host line gets the name alone: "peer:8080" becomes "peer", and a target without a colon
    // stays whole.
    host = host.substr(0, host.find(':'));
    std::string request = "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    HttpGet h;
    h.log = log;
    h.cancel = cancel;
    uint32_t id = 0;
    int err = ExeSocketConnect(&id, &l.addrs[0], HttpNotify, reinterpret_cast<uintptr_t>(&h), request.data(),
                             uint32_t(request.size()), 65535, 65535);
    // EXE_SOCK_EWOULDBLOCK means the connect is under way and HttpNotify will report it; any other
    // error ends the test here, without a wait.
    if (err && err != EXE_SOCK_EWOULDBLOCK) {
        DiagLogf(log, "Connect failed\n");
        return;
    }
    WaitOrAbort(cancel, [&] { return h.done.load(); }, [&] { ExeSocketAbortConnect(HttpNotify, id); });
}

// ---- server connectivity ---------------------------------------------------------------

namespace {

// Shared by the attempts on one target. lock keeps their result lines apart, and whoever brings
// pending to 0 writes the closing blank line, so it appears once.
struct Connectivity {
    DiagLog *log;
    DiagCancel *cancel;
    std::mutex lock;
    std::atomic<int> pending{0};
    std::atomic<bool> done{false};
};

struct Attempt {
    Connectivity *test;
    std::string addr;
};

void AttemptFinished(Attempt *a, bool ok) {
    Connectivity *c = a->test;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        DiagLogf(c->log, "%20s - connect %s\n", a->addr.c_str(), ok ? "succeeded" : "failed");
    }
    if (--c->pending == 0) {
        DiagLogf(c->log, "\n");
        c->done = true;
        DiagSetTestEvent(c->cancel);
    }
}

// Runs for every attempt of the test. The param leads to the Attempt, and through it to the shared
// counter.
int ConnectNotify(ExeSocket *sock, uint32_t code, void *record, uintptr_t *) {
    if (code == EXE_SOCK_NOTIFY_DISCONNECTED) {
        ExeSocketDestroy(sock);
        return 0;
    }
    if (code == EXE_SOCK_NOTIFY_CONNECT_FAILED || code == EXE_SOCK_NOTIFY_CONNECTED) {
        auto *a = reinterpret_cast<Attempt *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        AttemptFinished(a, code == EXE_SOCK_NOTIFY_CONNECTED);
    }
    return 0;  // a connected socket is closed at once
}

}  // namespace

void DiagTestConnectivity(DiagLog *log, DiagCancel *cancel, const char *, const char *target) {
    Lookup l;
    if (!Resolve(log, cancel, target, 6112, &l))
        return;
    DiagLogf(log, "%s\n", target);
    Connectivity c;
    c.log = log;
    c.cancel = cancel;
    std::vector<Attempt> attempts;
    // The list is built completely before the first connect, because the callbacks keep pointers
    // to its elements and a growing vector would move them.
    attempts.reserve(l.addrs.size() * 2);
    for (uint32_t port : {6112u, 80u}) {
        for (ExeAddr addr : l.addrs) {
            ExeAddrSetPort(port, &addr);
            attempts.push_back({&c, AddrText(addr, 1)});
        }
    }
    // With two addresses there are four attempts and pending starts at 5. Without the extra one,
    // an attempt that finished early could bring it to 0 and end the test while others were still
    // to be started.
    c.pending = int(attempts.size()) + 1;  // held until every attempt is started
    size_t i = 0;
    for (uint32_t port : {6112u, 80u}) {
        for (ExeAddr addr : l.addrs) {
            ExeAddrSetPort(port, &addr);
            Attempt *a = &attempts[i++];
            uint32_t id = 0;
            int err = ExeSocketConnect(&id, &addr, ConnectNotify, reinterpret_cast<uintptr_t>(a), nullptr, 0, 0, 0);
            // An attempt that fails at once is counted here, or pending would never reach 0.
            if (err && err != EXE_SOCK_EWOULDBLOCK)
                AttemptFinished(a, false);
        }
    }
    // Gives up the extra count. If attempts are still open, the last of them finishes the test in
    // AttemptFinished.
    if (--c.pending == 0) {
        DiagLogf(log, "\n");
        c.done = true;
    }
    WaitOrAbort(cancel, [&] { return c.done.load(); }, [&] { ExeSocketAbortConnect(ConnectNotify, 0); });
}

// ---- route trace -----------------------------------------------------------------------------

namespace {

// One address's command with a log of its own, so that the outputs of commands running side by
// side don't mix.
struct Trace {
    DiagCancel *cancel;
    std::string commandLine;
    DiagLog out;
};

void TraceThread(Trace *t) {
    DiagExecCommand(&t->out, t->cancel, t->commandLine);
}

}  // namespace

void DiagTestRouteTrace(DiagLog *log, DiagCancel *cancel, const char *command, const char *target) {
    Lookup l;
    if (!Resolve(log, cancel, target, 80, &l))
        return;
    // Sized once and never grown, since each thread keeps a pointer to its element.
    std::vector<Trace> traces(l.addrs.size());
    std::vector<std::unique_ptr<CDiagThread>> threads;
    for (size_t i = 0; i < l.addrs.size(); ++i) {
        traces[i].cancel = cancel;
        traces[i].commandLine = std::string(command) + " " + AddrText(l.addrs[i], 0);
        Trace *t = &traces[i];
        threads.push_back(std::make_unique<CDiagThread>(u"Exec", [t] { TraceThread(t); }));
    }
    for (auto &t : threads)
        t->Join();
    // The threads have been joined, so the texts are final and read without their locks. They are
    // appended in address order, whichever command ended first.
    for (Trace &t : traces)
        DiagLogAppend(log, t.out.text.data(), t.out.text.size());
}
