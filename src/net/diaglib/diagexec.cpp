/*
 * Runs diagnostic commands as child processes and gathers their output in a shared log. The
 * calling thread waits for the child while two reader threads copy its output and error streams,
 * line by line, into the log. A cancel object shared with other threads ends the wait early and
 * kills the child. The same object carries a separate test event that one thread sets and another
 * waits for.
 */
#include "net/diaglib/diagint.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

extern char **environ;

void DiagLogAppend(DiagLog *log, const char *bytes, size_t count) {
    std::lock_guard<std::mutex> hold(log->lock);
    log->text.append(bytes, count);
}

void DiagLogf(DiagLog *log, const char *format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so the count is capped at the
    // 2047 characters that fit; a formatting error logs nothing.
    if (n > 0)
        DiagLogAppend(log, buf, std::min(size_t(n), sizeof(buf) - 1));
}

bool DiagIsCancelled(DiagCancel *cancel) {
    std::lock_guard<std::mutex> hold(cancel->lock);
    return cancel->cancelled;
}

// Returns true just when the event was set, and clears it, so one setting satisfies one wait. A
// timeout or a cancel gives false; an event set before the call returns at once.
bool DiagWaitTestEvent(DiagCancel *cancel, uint32_t ms, bool wakeOnCancel) {
    std::unique_lock<std::mutex> hold(cancel->lock);
    cancel->cv.wait_for(hold, std::chrono::milliseconds(ms),
                        [&] { return cancel->testEvent || (wakeOnCancel && cancel->cancelled); });
    bool got = cancel->testEvent;
    cancel->testEvent = false;
    return got;
}

void DiagSetTestEvent(DiagCancel *cancel) {
    std::lock_guard<std::mutex> hold(cancel->lock);
    cancel->testEvent = true;
    cancel->cv.notify_all();
}

namespace {

// The pointers refer to locals of DiagExecCommand, which joins both threads before they go out of
// scope.
struct Reader {
    int fd;
    DiagLog *log;
    std::mutex *lineLock;  // shared by both streams, so their lines do not mix
    std::atomic<bool> *stop;  // the process was ended: stop reading
};

// Copies a stream into the log in whole lines as they arrive.
void ReaderThread(Reader *r) {
    std::vector<char> buf(8192);
    // Bytes of an unfinished line, held at the front of the buffer until its end arrives.
    size_t kept = 0;
    for (;;) {
        // A killed command's own children may hold the pipe open: a stop
        // request ends the reading even then.
        pollfd p{r->fd, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        // The stop flag is looked at only when the pipe has been quiet for 100 ms, so output
        // already waiting is still read.
        if (ready == 0 && r->stop->load())
            break;
        if (ready <= 0)
            continue;
        ssize_t n = read(r->fd, buf.data() + kept, buf.size() - kept);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        kept += size_t(n);
        // Finds the end of the last complete line: for "ab\ncd" whole is 3, "ab\n" is logged and
        // "cd" moves to the front with kept = 2.
        size_t whole = kept;
        while (whole && buf[whole - 1] != '\n')
            --whole;
        // Without this the next read would have no room, return 0 and be taken for the end of the
        // stream.
        if (!whole && kept == buf.size())
            whole = kept;  // a full buffer without a line end goes whole
        if (whole) {
            std::lock_guard<std::mutex> hold(*r->lineLock);
            DiagLogAppend(r->log, buf.data(), whole);
            memmove(buf.data(), buf.data() + whole, kept - whole);
            kept -= whole;
        }
    }
    // Last output without a line end.
    if (kept) {
        std::lock_guard<std::mutex> hold(*r->lineLock);
        DiagLogAppend(r->log, buf.data(), kept);
    }
}

// Splits at spaces and tabs, and runs of them give no empty words. Quotes have no special meaning,
// so an argument cannot contain a space.
std::vector<std::string> SplitWords(const std::string &line) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty())
                words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        words.push_back(cur);
    return words;
}

}  // namespace

namespace {
// Children started and not yet reaped, over all concurrent calls.
std::atomic<uint32_t> s_commandsRunning{0};
}  // namespace

uint32_t DiagCommandsRunning() {
    return s_commandsRunning.load();
}

// Blocks until the command ends or is cancelled; failures go to the log, as there is no return
// value.
void DiagExecCommand(DiagLog *log, DiagCancel *cancel, const std::string &commandLine) {
    DiagLogf(log, "*--> %s <--*\n", commandLine.c_str());
    int in[2], out[2], err[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the copies made by dup2 on 0, 1
    // and 2 do not carry the flag and stay open.
    if (pipe2(in, O_CLOEXEC) != 0) {
        DiagLogf(log, "%s() failed %u\n%s", "CreatePipe", unsigned(errno), strerror(errno));
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        DiagLogf(log, "%s() failed %u\n%s", "CreatePipe", unsigned(errno), strerror(errno));
        close(in[0]);
        close(in[1]);
        return;
    }
    std::vector<std::string> words = SplitWords(commandLine);
    // Points into the strings of `words`, which must stay unchanged until the spawn.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // An empty command line has no program name to pass, so it is reported as not found without a
    // spawn.
    int spawnErr = words.empty() ? ENOENT
                                 : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the child's ends, or the readers would not see the end of
    // the streams when the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(in[1]);  // the child reads nothing
    if (spawnErr) {
        DiagLogf(log, "%s() failed %u\n%s\n", "Exec", unsigned(spawnErr), strerror(spawnErr));
        close(out[0]);
        close(err[0]);
        return;
    }

    s_commandsRunning.fetch_add(1);
    std::mutex lineLock;
    std::atomic<bool> stop{false};
    // Both streams are drained while the child runs; a full pipe would otherwise block it and it
    // would not exit.
    Reader readers[2] = {{out[0], log, &lineLock, &stop}, {err[0], log, &lineLock, &stop}};
    CDiagThread outReader(u"Reader", [&readers] { ReaderThread(&readers[0]); });
    CDiagThread errReader(u"Reader", [&readers] { ReaderThread(&readers[1]); });

    int status = 0;
    bool killed = false;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR) {
            DiagLogf(log, "'%s' failed to end\n", commandLine.c_str());
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed = true;
            break;
        }
        // After the kill, the blocking waitpid reaps the child so that no zombie remains.
        if (DiagIsCancelled(cancel)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed = true;
            break;
        }
        std::unique_lock<std::mutex> hold(cancel->lock);
        // Paces the polling at 10 ms, and a notified cancel cuts the pause short.
        cancel->cv.wait_for(hold, std::chrono::milliseconds(10), [&] { return cancel->cancelled; });
    }
    s_commandsRunning.fetch_sub(1);
    // Set after a normal exit too, since a grandchild may still hold a pipe open. The pipes are
    // closed only after both readers have joined.
    stop = true;
    outReader.Join();
    errReader.Join();
    close(out[0]);
    close(err[0]);
    // A child ended by a signal has no exit code and is reported as 1, unless it was killed here.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (!killed && code != 0)
        DiagLogf(log, "'%s' exit code %d\n", commandLine.c_str(), code);
}
