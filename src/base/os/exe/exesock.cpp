/*
 * Runs outgoing TCP connections for callers that work through a notify callback instead of
 * blocking calls. ExeSocketConnect enters each socket in a table under a numeric id, and one epoll
 * thread looks it up by that id to finish the connect, read, send queued bytes and report the end.
 * Other threads send directly or queue bytes under the socket's lock, and leave work for the
 * thread as posts, waking it through an eventfd. Sockets are reference-counted, so one destroyed
 * inside its own callback lives until that dispatch returns. The first connect starts the thread;
 * ExeSocketShutdown stops and joins it.
 */
#include "base/os/exe/exesock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exethread.h"
#include "base/os/oslock.h"
#include "base/rtl/rtllog.h"

namespace {

// Both bits are only ever set, never cleared: a socket that was connected and then closed carries
// both.
enum : uint32_t {
    FLAG_CONNECTED = 1,
    FLAG_DISCONNECTED = 2,
};

enum : uint32_t {
    CMD_CONNECT = 0,
    CMD_WRITE_NOTIFY = 1,
};

// `param` comes back to the owner in the notification. `data` is likewise only handed back, never
// read through. `value` is used by the connect command alone, for the first byte of the initial
// data.
struct SockCommand {
    uint32_t code;
    uintptr_t param;
    const void *data;
    uint8_t value;
    uint32_t bytes;
};

// What the platform posted as window messages: the thread runs them in order.
enum PostKind : uint32_t {
    POST_CLOSE,          // the socket's own FD_CLOSE
    POST_ABORT_CONNECT,  // WM_USER
    POST_RUN_COMMANDS,   // WM_USER + 1
    POST_QUIT,
};

// Carries the id, not a pointer, so a post that outlives its socket finds nothing in the table and
// is dropped.
struct Post {
    PostKind kind;
    uint32_t socketId;
};

}  // namespace

struct ExeSocket {
    // Guards the command queue, the send queue and the three bools marked below. It is not held
    // while the owner's callback runs, so the callback may write, pause or destroy.
    CRITICAL_SECTION lock;
    std::deque<SockCommand> commands;
    std::vector<uint8_t> sendQueue;
    uint32_t message;
    ExeSocketNotifyProc proc;
    uint32_t id;
    int fd;
    std::atomic<uint32_t> flags;
    std::atomic<int> refs;      // the owner's, plus one per dispatch in progress
    // Set once, by exchange where two sides could race, so the owner's reference is dropped a
    // single time. Once set, Notify no longer calls the owner.
    std::atomic<bool> destroyed;
    bool wantWrite;             // EPOLLOUT armed (under lock)
    bool readPaused;            // EPOLLIN not armed (under lock)
    bool sendOverflow;          // unsent bytes passed the cap: the connection is being dropped
    // Bytes at the front of recvBuffer that the owner has not consumed yet. Touched by the socket
    // thread alone once the connect has started, so it needs no lock.
    uint32_t recvFill;
    uint32_t recvLimit;  // bytes a read notification may carry
    uint8_t recvBuffer[EXE_SOCK_RECV_BUFFER_MAX];
    // One word for the owner's use, passed by address to each callback; it starts at 0.
    uintptr_t userWord;

    bool IsConnected() const { return flags.load() & FLAG_CONNECTED; }
    bool IsDisconnected() const { return flags.load() & FLAG_DISCONNECTED; }
};

namespace {

// Guards the table, the posts, the id counters and the start and stop of the thread. A table entry
// holds no reference of its own, so a socket must leave the table before the owner's reference is
// dropped.
CRITICAL_SECTION s_lock;
// Heap-held so the thread may outlive static destruction at process exit.
std::unordered_map<uint32_t, ExeSocket *> &s_table = *new std::unordered_map<uint32_t, ExeSocket *>;
HExeThread s_thread;
bool s_running;
int s_epoll = -1;
int s_wakeFd = -1;
std::deque<Post> &s_posts = *new std::deque<Post>;
// 0 is never given out: it marks the wake descriptor in epoll data, "no socket" in a failed
// connect and "every socket of this proc" in ExeSocketAbortConnect.
uint32_t s_nextId = 1;
uint32_t s_nextMessage;

// fetch_sub returns the count before the drop, so 1 means this was the last holder. Only then is
// the descriptor closed, which keeps its number from being reused while another dispatch still
// works with it.
void Release(ExeSocket *sock) {
    if (sock->refs.fetch_sub(1) != 1)
        return;
    if (sock->fd >= 0) {
        // ExeSocketShutdown closes the epoll descriptor under the same lock, so the test and the
        // call see one state.
        CCritSectLock lock(&s_lock);
        if (s_epoll >= 0)
            epoll_ctl(s_epoll, EPOLL_CTL_DEL, sock->fd, nullptr);
        close(sock->fd);
    }
    CritSectDelete(&sock->lock);
    delete sock;
}

// Looks a live socket up by id and holds it for the caller.
ExeSocket *Acquire(uint32_t id) {
    // The reference is added before the lock is let go. Whoever drops the owner's reference must
    // first pass through Unlink, which needs this lock, so the count cannot reach zero in between.
    CCritSectLock lock(&s_lock);
    auto it = s_table.find(id);
    if (it == s_table.end())
        return nullptr;
    ExeSocket *sock = it->second;
    // Holds because Close unlinks the socket before it sets the disconnected flag.
    ASSERTMSG(!sock->IsDisconnected(), "!object || !object->IsDisconnected()");
    sock->refs.fetch_add(1);
    return sock;
}

// Takes the socket out of the table and out of the event set: nothing more
// is reported for it.
void Unlink(ExeSocket *sock) {
    // May run twice for one socket, once from Close and again from ExeSocketDestroy: erasing an
    // absent id does nothing.
    CCritSectLock lock(&s_lock);
    s_table.erase(sock->id);
    if (sock->fd >= 0 && s_epoll >= 0)
        epoll_ctl(s_epoll, EPOLL_CTL_DEL, sock->fd, nullptr);
}

void Post_(PostKind kind, uint32_t id) {
    {
        // The post is queued before the wake-up is written, so the woken thread is sure to find
        // it. Wake-ups add up in the eventfd: after three quick posts one read returns 3, and
        // RunPosts then drains all three.
        CCritSectLock lock(&s_lock);
        s_posts.push_back({kind, id});
    }
    uint64_t one = 1;
    ssize_t written = write(s_wakeFd, &one, sizeof(one));
    (void)written;
}

// Ends the traffic but keeps the descriptor open. The hang-up this causes also wakes the epoll
// thread, which is how a connection shut down without a post still reaches Close.
void ShutdownBoth(ExeSocket *sock) {
    if (sock->fd >= 0)
        shutdown(sock->fd, SHUT_RDWR);
}

// Called with the socket's lock held, once connected.
void UpdateInterest(ExeSocket *sock) {
    if (sock->destroyed.load())
        return;
    // EPOLL_CTL_MOD replaces the whole mask, so it is rebuilt from both flags each time. A paused
    // socket with bytes waiting to go gets EPOLLRDHUP and EPOLLOUT.
    epoll_event ev{};
    // The peer's end stays watched while paused: after it nothing more can
    // come, so what is left is read out.
    ev.events = EPOLLRDHUP | (sock->readPaused ? 0u : uint32_t(EPOLLIN)) | (sock->wantWrite ? uint32_t(EPOLLOUT) : 0u);
    ev.data.u64 = sock->id;
    epoll_ctl(s_epoll, EPOLL_CTL_MOD, sock->fd, &ev);
}

void SetWriteInterest(ExeSocket *sock, bool want) {
    // Called with the socket's lock held.
    if (sock->wantWrite == want || sock->destroyed.load())
        return;
    sock->wantWrite = want;
    UpdateInterest(sock);
}

// `sock` supplies the callback and the user word, `arg` is what the owner gets to see: null for a
// failed connect. A zero result asks for the connection to end; a destroyed socket yields 1, so
// callers start no shutdown for it.
int Notify(ExeSocket *sock, ExeSocket *arg, uint32_t code, void *record) {
    if (sock->destroyed.load())
        return 1;
    return sock->proc(arg, code, record, &sock->userWord);
}

void GetPeer(int fd, ExeAddr *peer, int *error) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    memset(peer, 0, sizeof(*peer));
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        // ENOTCONN is how a connect that is still pending shows itself when it is aborted: the
        // socket has no error yet, but no peer either.
        if (errno == ENOTCONN)
            *error = EXE_SOCK_ENOTCONN;
        else if (!*error)
            *error = ExeSocketErrorFromErrno(errno);
        return;
    }
    // Port and address stay in network byte order, the same form ExeSocketConnect takes them in.
    peer->family = EXE_ADDR_FAMILY_INET;
    peer->port = sa.sin_port;
    peer->addr = sa.sin_addr.s_addr;
}

void RunCommands(ExeSocket *sock) {
    if (!sock->IsConnected() || sock->IsDisconnected())
        return;
    for (;;) {
        SockCommand cmd;
        {
            CCritSectLock lock(&sock->lock);
            if (sock->commands.empty())
                return;
            // Taken off one at a time and reported with the lock released, so a callback may queue
            // another write; the loop picks that up too.
            cmd = sock->commands.front();
            sock->commands.pop_front();
        }
        // The connect command is gone by now: ConnectCompletion removes it before it sets the
        // connected flag.
        if (cmd.code != CMD_WRITE_NOTIFY)
            ErrAssert("No valid case for switch variable 'command->code'", __FILE__, __LINE__);
        ExeSocketWriteRecord rec{cmd.param, 0, cmd.data, cmd.bytes, 0};
        // A refusal shuts the connection down, but the commands still queued are reported all the
        // same.
        if (!Notify(sock, sock, EXE_SOCK_NOTIFY_WRITE_DONE, &rec))
            ShutdownBoth(sock);
    }
}

void SendQueue(ExeSocket *sock);

// Decides the outcome of a connect, whether reached by a writable event, an error or an abort.
// Taking the connect command off the queue makes it a one-time step: a second call finds no such
// command at the front and leaves.
void ConnectCompletion(ExeSocket *sock) {
    if (sock->IsConnected())
        return;
    SockCommand cmd;
    {
        CCritSectLock lock(&sock->lock);
        if (sock->commands.empty() || sock->commands.front().code != CMD_CONNECT)
            return;
        cmd = sock->commands.front();
        sock->commands.pop_front();
    }
    int soError = 0;
    socklen_t len = sizeof(soError);
    // Reading SO_ERROR also clears it. For an aborted connect that is still pending it gives 0,
    // and GetPeer then turns the missing peer into EXE_SOCK_ENOTCONN, so the owner hears of a
    // failure.
    getsockopt(sock->fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    int error = soError ? ExeSocketErrorFromErrno(soError) : 0;
    ExeSocketConnectRecord rec{};
    rec.param = cmd.param;
    rec.firstByte = cmd.value;
    if (!error)
        GetPeer(sock->fd, &rec.peer, &error);
    if (error)
        memset(&rec.peer, 0, sizeof(rec.peer));
    rec.error = error;

    if (error) {
        Notify(sock, nullptr, EXE_SOCK_NOTIFY_CONNECT_FAILED, &rec);
        // The owner keeps only the id: the layer drops the owner's reference.
        Unlink(sock);
        if (!sock->destroyed.exchange(true))
            Release(sock);
        return;
    }
    int go = Notify(sock, sock, EXE_SOCK_NOTIFY_CONNECTED, &rec);
    // Set only after the owner was told. Writes made inside the callback therefore still go to the
    // queue, behind the initial bytes, and leave in order with SendQueue below.
    sock->flags.fetch_or(FLAG_CONNECTED);
    if (!go) {
        ShutdownBoth(sock);
        Post_(POST_CLOSE, sock->id);
        return;
    }
    {
        // Until now only the connect was watched: from here on reads, and
        // writes while bytes wait.
        CCritSectLock lock(&sock->lock);
        sock->wantWrite = true;  // the registration holds EPOLLOUT alone: replace it
        // Called directly, since SetWriteInterest would see wantWrite already true and do nothing.
        // If SendQueue then empties the queue, it disarms EPOLLOUT again.
        UpdateInterest(sock);
    }
    // Writes made before the connect completed go out now, in order.
    SendQueue(sock);
}

// The order matters: RunCommands does nothing once the disconnected flag is up, so pending write
// notifications go first, and the disconnect is the last thing reported. Later close posts no
// longer find the id. The socket itself remains until the owner calls ExeSocketDestroy.
void Close(ExeSocket *sock) {
    if (!sock->IsConnected()) {
        ConnectCompletion(sock);
        return;
    }
    if (sock->IsDisconnected())
        return;
    RunCommands(sock);
    Unlink(sock);
    sock->flags.fetch_or(FLAG_DISCONNECTED);
    Notify(sock, sock, EXE_SOCK_NOTIFY_DISCONNECTED, nullptr);
}

void SendQueue(ExeSocket *sock) {
    if (!sock->IsConnected() || sock->IsDisconnected())
        return;
    bool failed = false;
    {
        // Held across the sends, so that a write from another thread cannot slip its bytes in
        // ahead of the queued ones.
        CCritSectLock lock(&sock->lock);
        size_t queued = sock->sendQueue.size();
        size_t sent = 0;
        while (sent < queued) {
            ssize_t n = send(sock->fd, sock->sendQueue.data() + sent, queued - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                failed = true;
            break;
        }
        // With 5000 bytes queued and 3000 accepted before EAGAIN, the first 3000 are erased, 2000
        // stay and EPOLLOUT is armed for them.
        if (sent == queued)
            sock->sendQueue.clear();
        else if (sent)
            sock->sendQueue.erase(sock->sendQueue.begin(), sock->sendQueue.begin() + ptrdiff_t(sent));
        SetWriteInterest(sock, !failed && !sock->sendQueue.empty());
    }
    if (failed) {
        ShutdownBoth(sock);
        Post_(POST_CLOSE, sock->id);
    }
}

// `drain`: the peer ended the connection, so a paused socket is read to its end.
void Read(ExeSocket *sock, bool drain) {
    for (;;) {
        if (sock->IsDisconnected())
            return;
        // Checked on each turn because the callback itself may pause reading. What is left stays
        // in the kernel and raises EPOLLIN again once reads are armed.
        if (!drain) {
            CCritSectLock lock(&sock->lock);
            if (sock->readPaused)
                return;
        }
        // The limit can be lowered below what is already buffered, hence the guard against a
        // wrapped subtraction. A limit of 1000 with 300 unread leaves room for 700.
        uint32_t room = sock->recvLimit > sock->recvFill ? sock->recvLimit - sock->recvFill : 0;
        ssize_t n = 0;
        if (room) {
            n = recv(sock->fd, sock->recvBuffer + sock->recvFill, room, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
        }
        // n == 0 with no room left: the owner consumed nothing from a full
        // buffer and can never make progress, which ends the socket like a close.
        if (n <= 0) {
            ShutdownBoth(sock);
            Post_(POST_CLOSE, sock->id);
            if (sock->IsConnected())
                Close(sock);
            else
                ConnectCompletion(sock);
            return;
        }
        sock->recvFill += uint32_t(n);
        // The owner sees everything unconsumed, not just the new bytes. With 100 held over and 40
        // arriving the record offers 140; if 120 are consumed, the last 20 move to the front and
        // the next record starts with them.
        ExeSocketDataRecord rec{0, 0, sock->recvBuffer, sock->recvFill, 0};
        int go = Notify(sock, sock, EXE_SOCK_NOTIFY_READ, &rec);
        if (rec.consumed >= sock->recvFill) {
            sock->recvFill = 0;
        } else if (rec.consumed) {
            memmove(sock->recvBuffer, sock->recvBuffer + rec.consumed, sock->recvFill - rec.consumed);
            sock->recvFill -= rec.consumed;
        }
        // No close is posted: the hang-up from the shutdown brings the thread back with `drain`
        // set, and Read then runs to the end and closes.
        if (!go) {
            ShutdownBoth(sock);
            return;
        }
    }
}

void HandleEvents(uint32_t id, uint32_t events) {
    // An event may be stale, as its socket can have been closed earlier in the same batch; the
    // lookup then gives null. The reference keeps the socket alive through both the send and the
    // read.
    ExeSocket *sock = Acquire(id);
    if (!sock)
        return;
    if (!sock->IsConnected()) {
        if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
            ConnectCompletion(sock);
    } else {
        if (events & EPOLLOUT)
            SendQueue(sock);
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
            Read(sock, (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
    }
    Release(sock);
}

// Returns false once the quit post is met, leaving any posts behind it unrun. The lock is free
// during each dispatch, so callbacks may post more, and those run in the same pass.
bool RunPosts() {
    for (;;) {
        Post post;
        {
            CCritSectLock lock(&s_lock);
            if (s_posts.empty())
                return true;
            post = s_posts.front();
            s_posts.pop_front();
        }
        if (post.kind == POST_QUIT)
            return false;
        ExeSocket *sock = Acquire(post.socketId);
        if (!sock)
            continue;
        switch (post.kind) {
        case POST_CLOSE:
            Close(sock);
            break;
        case POST_ABORT_CONNECT:
            ConnectCompletion(sock);
            break;
        case POST_RUN_COMMANDS:
            RunCommands(sock);
            break;
        default:
            break;
        }
        Release(sock);
    }
}

uint32_t ThreadMain(ExeThread *) {
    epoll_event events[64];
    for (;;) {
        int n = epoll_wait(s_epoll, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bool quit = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == 0) {
                // One read sets the eventfd back to 0; without it the level-triggered descriptor
                // would stay readable and the loop would spin.
                uint64_t count;
                ssize_t got = read(s_wakeFd, &count, sizeof(count));
                (void)got;
                if (!RunPosts())
                    quit = true;
            } else {
                HandleEvents(uint32_t(events[i].data.u64), events[i].events);
            }
        }
        if (quit)
            break;
    }
    return 0;
}

// ExeSocketShutdown puts the state back, so a later connect can start a fresh thread. The wake
// descriptor is registered with id 0 before the thread exists, so the first post cannot be missed.
void StartThread() {
    // Called with s_lock held.
    if (s_running)
        return;
    ASSERTMSG(s_epoll < 0, "!s_readyEvent");
    s_epoll = epoll_create1(EPOLL_CLOEXEC);
    s_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERTMSG(s_epoll >= 0 && s_wakeFd >= 0, "!s_window");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    epoll_ctl(s_epoll, EPOLL_CTL_ADD, s_wakeFd, &ev);
    s_running = true;
    s_thread = ExeThreadCreate(ThreadMain, nullptr, u"W9xSock");
}

// Returns 1 when the bytes were sent or copied to the queue, so the caller may reuse its buffer,
// and 0 when the connection is ending. Nothing here says the peer received them.
int Queue(ExeSocket *sock, const void *data, uint32_t bytes) {
    if (sock->IsDisconnected())
        return 0;
    size_t unsent = 0;
    {
        CCritSectLock lock(&sock->lock);
        if (sock->sendOverflow)
            return 0;
        const uint8_t *p = static_cast<const uint8_t *>(data);
        size_t left = bytes;
        // Sending directly is allowed only with an empty queue; otherwise new bytes would overtake
        // older ones.
        if (sock->IsConnected() && sock->sendQueue.empty()) {
            while (left) {
                ssize_t n = send(sock->fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    p += n;
                    left -= size_t(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // A full socket buffer and a real error both end here. The rest is queued, and a
                // lasting error surfaces when SendQueue tries again.
                break;
            }
        }
        if (!left)
            return 1;
        // The cap applies to what could not be sent. With 100 bytes of space left under it, a
        // remainder of 100 is still queued and one of 101 drops the connection.
        if (sock->sendQueue.size() + left <= EXE_SOCK_SEND_QUEUE_MAX) {
            sock->sendQueue.insert(sock->sendQueue.end(), p, p + left);
            if (sock->IsConnected())
                SetWriteInterest(sock, true);
            return 1;
        }
        // Stays set, so every later write returns 0. The whole queue is discarded, not just the
        // new bytes.
        sock->sendOverflow = true;
        unsent = sock->sendQueue.size() + left;
        sock->sendQueue.clear();
        sock->sendQueue.shrink_to_fit();
    }
    LogMsgA(2, "Socket %u: %zu bytes the peer does not read; connection dropped", sock->id, unsent);
    ShutdownBoth(sock);
    // Posted rather than closed here, so the disconnect notification comes from the socket thread
    // and not from inside the caller's write.
    Post_(POST_CLOSE, sock->id);
    return 0;
}

}  // namespace

int ExeSocketErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return EXE_SOCK_EINTR;
    case EACCES: case EPERM: return EXE_SOCK_EACCES;
    case EINVAL: return EXE_SOCK_EINVAL;
    case EMFILE: case ENFILE: return EXE_SOCK_EMFILE;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so it cannot have a case of its own.
    case EAGAIN: return EXE_SOCK_EWOULDBLOCK;
    case EINPROGRESS: return EXE_SOCK_EWOULDBLOCK;
    case EALREADY: return EXE_SOCK_EALREADY;
    case EAFNOSUPPORT: return EXE_SOCK_EAFNOSUPPORT;
    case EADDRINUSE: return EXE_SOCK_EADDRINUSE;
    case EADDRNOTAVAIL: return EXE_SOCK_EADDRNOTAVAIL;
    case ENETDOWN: return EXE_SOCK_ENETDOWN;
    case ENETUNREACH: return EXE_SOCK_ENETUNREACH;
    case ECONNABORTED: return EXE_SOCK_ECONNABORTED;
    case ECONNRESET: case EPIPE: return EXE_SOCK_ECONNRESET;
    case ENOBUFS: case ENOMEM: return EXE_SOCK_ENOBUFS;
    case EISCONN: return EXE_SOCK_EISCONN;
    case ENOTCONN: return EXE_SOCK_ENOTCONN;
    case ESHUTDOWN: return EXE_SOCK_ESHUTDOWN;
    case ETIMEDOUT: return EXE_SOCK_ETIMEDOUT;
    case ECONNREFUSED: return EXE_SOCK_ECONNREFUSED;
    case EHOSTUNREACH: case EHOSTDOWN: return EXE_SOCK_EHOSTUNREACH;
    // An unlisted error still maps to a non-zero code, so a failure is never taken for success.
    default: return EXE_SOCK_EINVAL;
    }
}

// A result of 0 or EXE_SOCK_EWOULDBLOCK means the outcome will come through `proc`, even if the
// connect succeeded at once. Any other result is final: the id is 0 and no notification follows.
// The id is stored before the socket is watched, so the owner's variable is filled before the
// first callback.
int ExeSocketConnect(uint32_t *socketId, const ExeAddr *addr, ExeSocketNotifyProc proc, uintptr_t param,
                   const void *initialData, uint32_t initialBytes, uint32_t sendBufferBytes,
                   uint32_t recvBufferBytes) {
    ASSERT(socketId && addr && proc);
    ASSERT(initialData || !initialBytes);
    ExeInitialize();
    {
        CCritSectLock lock(&s_lock);
        StartThread();
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        *socketId = 0;
        return ExeSocketErrorFromErrno(errno);
    }
    if (sendBufferBytes) {
        int v = int(sendBufferBytes);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &v, sizeof(v));
    }
    // Set before connect because TCP settles its window scaling in the handshake. Zero leaves the
    // system default.
    if (recvBufferBytes) {
        int v = int(recvBufferBytes);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &v, sizeof(v));
    }

    ExeSocket *sock = new ExeSocket;
    CritSectInit(&sock->lock);
    sock->proc = proc;
    sock->fd = fd;
    sock->flags = 0;
    sock->refs = 1;
    sock->destroyed = false;
    // Matches the EPOLLOUT registration made at the end.
    sock->wantWrite = true;
    sock->readPaused = false;
    sock->sendOverflow = false;
    sock->recvFill = 0;
    sock->recvLimit = EXE_SOCK_RECV_BUFFER_BYTES;
    sock->userWord = 0;
    sock->sendQueue.reserve(256);
    {
        CCritSectLock lock(&s_lock);
        uint32_t id = s_nextId++;
        // After 0xFFFFFFFF the counter wraps to 0, which is skipped, and the next id is 1.
        if (!id)
            id = s_nextId++;
        sock->id = id;
        // Runs from 0x8000 to 0xBFFF and starts over: a counter of 0x3FFF gives 0xBFFF, 0x4000
        // gives 0x8000 again.
        sock->message = 0x8000 + (s_nextMessage++ % 0x4000);
        s_table[id] = sock;
    }
    ASSERT(!sock->IsConnected() && !sock->IsDisconnected());
    *socketId = sock->id;
    const uint8_t *bytes = static_cast<const uint8_t *>(initialData);
    {
        CCritSectLock lock(&sock->lock);
        // Must be the first command in the queue, since ConnectCompletion looks only at the front.
        sock->commands.push_back({CMD_CONNECT, param, nullptr, uint8_t(initialBytes ? bytes[0] : 0), 0});
    }
    if (initialBytes)
        Queue(sock, initialData, initialBytes);

    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = addr->port;
    sa.sin_addr.s_addr = addr->addr;
    int result = 0;
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0) {
        // Saved at once, because the clean-up calls may overwrite errno.
        int err = errno;
        if (err != EINPROGRESS && err != EAGAIN) {
            // Failed at once: no notification will come, so nothing may remain.
            Unlink(sock);
            sock->destroyed = true;
            Release(sock);
            *socketId = 0;
            return ExeSocketErrorFromErrno(err);
        }
        result = EXE_SOCK_EWOULDBLOCK;
    }
    // Watched only once the connect has started: an unconnected socket
    // reports itself writable at once.
    epoll_event ev{};
    ev.events = EPOLLOUT;
    ev.data.u64 = sock->id;
    epoll_ctl(s_epoll, EPOLL_CTL_ADD, fd, &ev);
    return result;
}

// With an id, only that socket is asked to abort and `proc` is not compared; with 0, every socket
// using `proc` is. Sockets already connected ignore the post. Ids are gathered first because Post_
// takes s_lock itself.
void ExeSocketAbortConnect(ExeSocketNotifyProc proc, uint32_t socketId) {
    std::vector<uint32_t> ids;
    {
        CCritSectLock lock(&s_lock);
        if (!s_running)
            return;
        if (socketId) {
            ids.push_back(socketId);
        } else {
            for (auto &entry : s_table) {
                if (entry.second->proc == proc)
                    ids.push_back(entry.first);
            }
        }
    }
    for (uint32_t id : ids)
        Post_(POST_ABORT_CONNECT, id);
}

int ExeSocketWrite(ExeSocket *sock, const void *data, uint32_t bytes) {
    ASSERT(sock);
    ASSERT(data || !bytes);
    return Queue(sock, data, bytes);
}

// The notification means the bytes were taken over, by the kernel or the send queue, not that they
// arrived. It comes from the socket thread, with `data`, `bytes` and `param` as given here.
int ExeSocketWriteNotify(ExeSocket *sock, const void *data, uint32_t bytes, uintptr_t param) {
    ASSERT(sock);
    if (sock->IsDisconnected() || !Queue(sock, data, bytes))
        return 0;
    {
        CCritSectLock lock(&sock->lock);
        sock->commands.push_back({CMD_WRITE_NOTIFY, param, data, 0, bytes});
    }
    Post_(POST_RUN_COMMANDS, sock->id);
    return 1;
}

void ExeSocketDisconnect(ExeSocket *sock, bool notify) {
    ASSERT(sock);
    if (sock->fd < 0)
        return;
    // Works without a post as well: the thread notices the hang-up and closes through Read.
    // `notify` queues the close right away.
    ShutdownBoth(sock);
    if (notify)
        Post_(POST_CLOSE, sock->id);
}

// Allowed before the connect completes or after the disconnect was reported, not on a live
// connection. It may be called from a callback, as the dispatch holds its own reference.
void ExeSocketDestroy(ExeSocket *sock) {
    ASSERT(sock);
    ASSERTMSG(sock->IsDisconnected() || !sock->IsConnected(), "IsDisconnected() || !IsConnected()");
    Unlink(sock);
    if (sock->destroyed.exchange(true))
        return;
    // The descriptor closes when the last dispatch holding the socket ends.
    Release(sock);
}

void ExeSocketSetNagle(ExeSocket *sock, bool enable) {
    ASSERT(sock);
    // The sense is inverted: TCP_NODELAY set to 1 turns Nagle's algorithm off.
    int v = enable ? 0 : 1;
    setsockopt(sock->fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v));
}

void ExeSocketPauseRead(ExeSocket *sock, bool paused) {
    ASSERT(sock);
    CCritSectLock lock(&sock->lock);
    if (sock->readPaused == paused)
        return;
    sock->readPaused = paused;
    // Before the connect completes only the connect is watched; its
    // completion arms reads as the flag then says.
    if (sock->IsConnected() && !sock->IsDisconnected())
        UpdateInterest(sock);
}

void ExeSocketSetReadBytes(ExeSocket *sock, uint32_t bytes) {
    ASSERT(sock);
    if (bytes < EXE_SOCK_RECV_BUFFER_BYTES)
        bytes = EXE_SOCK_RECV_BUFFER_BYTES;
    sock->recvLimit = bytes < EXE_SOCK_RECV_BUFFER_MAX ? bytes : EXE_SOCK_RECV_BUFFER_MAX;
}

// Not supported: the callback is fixed by ExeSocketConnect, and a call here only raises the
// assertion.
void ExeSocketSetNotifyProc(ExeSocket *, ExeSocketNotifyProc) {
    ErrAssert("SocketSetNotifyProc", __FILE__, __LINE__);
}

uint32_t ExeSocketGetId(const ExeSocket *sock) {
    return sock->id;
}

uint32_t ExeSocketGetMessage(const ExeSocket *sock) {
    return sock->message;
}

// True while any socket is in the table, that is, neither closed nor destroyed.
bool ExeSocketHasNotifyProcs() {
    CCritSectLock lock(&s_lock);
    return !s_table.empty();
}

void ExeSocketSetNextId(uint32_t id) {
    CCritSectLock lock(&s_lock);
    // The value must not run into an id still in use, as the new socket would take over its table
    // entry. 0 is fine; the connect skips it.
    s_nextId = id;
}

void ExeSocketShutdown() {
    {
        CCritSectLock lock(&s_lock);
        if (!s_running)
            return;
    }
    Post_(POST_QUIT, 0);
    // Waits without s_lock, which the thread needs to reach the quit post. A notify callback must
    // not call this: the thread would wait for itself.
    ExeWaitAndCloseHandle(s_thread);
    s_thread = nullptr;
    CCritSectLock lock(&s_lock);
    s_running = false;
    close(s_wakeFd);
    close(s_epoll);
    // The -1 tells Release and Unlink to leave epoll alone for sockets that outlive the thread.
    s_wakeFd = s_epoll = -1;
    s_posts.clear();
}

namespace {

const ExeSocketHooks s_hooks = {ExeSocketHasNotifyProcs, ExeSocketShutdown};

// Fills the executive's socket slots and joins its shutdown.
struct CSockRegistration {
    // Runs during static initialisation. The casts hide the signatures from the compiler, so a
    // changed parameter list must be matched by hand wherever the slot is called.
    CSockRegistration() {
        ExeApiSetSlot(ExeApiSlot(18), reinterpret_cast<ExeApiProc>(ExeSocketConnect));
        ExeApiSetSlot(ExeApiSlot(19), reinterpret_cast<ExeApiProc>(ExeSocketAbortConnect));
        ExeApiSetSlot(ExeApiSlot(20), reinterpret_cast<ExeApiProc>(ExeSocketWrite));
        ExeApiSetSlot(ExeApiSlot(21), reinterpret_cast<ExeApiProc>(ExeSocketWriteNotify));
        ExeApiSetSlot(ExeApiSlot(22), reinterpret_cast<ExeApiProc>(ExeSocketDisconnect));
        ExeApiSetSlot(ExeApiSlot(23), reinterpret_cast<ExeApiProc>(ExeSocketDestroy));
        ExeApiSetSlot(ExeApiSlot(24), reinterpret_cast<ExeApiProc>(ExeSocketSetNotifyProc));
        ExeApiSetSlot(EXE_API_SOCK_SET_OPT, reinterpret_cast<ExeApiProc>(ExeSocketSetNagle));
        ExeSetSockHooks(&s_hooks);
    }
};
const CSockRegistration s_registration;

}  // namespace
