/*
 * Runs the tests of a diagnostic run on a worker thread and lets a dialog, or a caller without
 * one, follow and stop them. DiagRunStart copies the shared configuration into a run record and
 * starts DiagWorker, which calls the test procedures row by row, collects their output in one log
 * and writes the file before it posts its last message. Post changes the visible state under
 * msgLock, and the getters, DiagRunPollEnd and DiagRunWait read it under the same lock. Cancelling
 * goes the other way through DiagCancel, which the worker looks at between rows and targets.
 * DiagRunDestroy has to come last, since it frees the record.
 */
#include "net/diaglib/diaglib.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osdialog.h"
#include "base/services/url.h"
#include "base/rtl/rtlmem.h"
#include "net/diaglib/diagint.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

using DiagTestProc = void (*)(DiagLog *, DiagCancel *, const char *command, const char *target);

// One fixed row; the worker calls proc once per target. The array has one entry more than
// DIAG_MAX_TARGETS, so a row with four hosts still ends in a null pointer.
struct DiagTest {
    const char16_t *label;
    const char *logLabel;
    DiagTestProc proc;
    const char *command;
    const char *targets[DIAG_MAX_TARGETS + 1];
};

// The hosts are the maker's; the commands are this system's tools.
const DiagTest kTests[DIAG_TEST_COUNT] = {
    {u"Gathering adapter settings", "Gathering adapter settings", DiagTestCommand, "ip addr", {""}},
    {u"Detecting network connections", "Detecting network connections", DiagTestCommand, "ss -n", {""}},
    {u"Discovering external address", "Discovering external address", DiagTestExternalAddress, "",
     {"checkip.morvayne.net"}},
    {u"Checking server connectivity", "Checking server connectivity", DiagTestConnectivity, "",
     {"diag.morvayne.net", "file.morvayne.net", "login.morvayne.net", "gateway.morvayne.net"}},
    {u"Tracing network paths", "Tracing network paths", DiagTestRouteTrace, "tracepath -n",
     {"trace.morvayne.net"}},
    {u"Running DirectX diagnostic", "Running DirectX diagnostic", DiagTestCommand, "glxinfo -B", {""}},
};

struct DiagConfig {
    std::string command[DIAG_TEST_COUNT];
    std::string targets[DIAG_TEST_COUNT][DIAG_MAX_TARGETS];
    unsigned targetCount[DIAG_TEST_COUNT];
};

// Settings for the next run. The worker reads the copy in its own record, so a change made while a
// run is going on doesn't reach that run.
DiagConfig s_config;
bool s_configSet;

// The setters call this first; otherwise DiagRunStart would load the defaults later and overwrite
// the row just set.
void EnsureConfig() {
    if (s_configSet)
        return;
    for (unsigned row = 0; row < DIAG_TEST_COUNT; ++row) {
        s_config.command[row] = kTests[row].command;
        s_config.targetCount[row] = 0;
        for (unsigned i = 0; i < DIAG_MAX_TARGETS && kTests[row].targets[i]; ++i)
            s_config.targets[row][s_config.targetCount[row]++] = kTests[row].targets[i];
    }
    s_configSet = true;
}

const char kSeparator[] = "==============================================================================\n";

}  // namespace

// Replaces the row's list rather than adding to it. With a null list or a null first entry the row
// has no targets, and the worker passes it without calling its test. Entries after the fourth are
// ignored.
void DiagSetTargets(unsigned row, const char *const *targets) {
    ASSERT(row < DIAG_TEST_COUNT);
    EnsureConfig();
    s_config.targetCount[row] = 0;
    for (unsigned i = 0; i < DIAG_MAX_TARGETS && targets && targets[i]; ++i)
        s_config.targets[row][s_config.targetCount[row]++] = targets[i];
}

void DiagSetCommand(unsigned row, const char *command) {
    ASSERT(row < DIAG_TEST_COUNT);
    EnsureConfig();
    s_config.command[row] = command;
}

void DiagResetConfig() {
    s_configSet = false;
}

// Shared by the worker and the caller's thread. msgLock guards messages, state, status and result;
// log and cancel carry their own locks. logPath and config are filled before the worker starts and
// stay unchanged, so it reads them without a lock.
struct DiagRunRecord {
    std::string logPath;
    DiagLog log;
    DiagCancel cancel;
    std::unique_ptr<CDiagThread> worker;
    DiagConfig config;
    // The dialog side: posted messages and what they showed.
    std::mutex msgLock;
    std::condition_variable msgCv;
    // Nothing takes messages out, so the end can be looked for again after it was found once.
    std::deque<uint32_t> messages;
    unsigned state = DIAG_STATE_RUNNING;
    // Static texts: a caller keeps the pointer after the lock is released
    // while the worker moves the row on.
    const char *status[DIAG_TEST_COUNT] = {};
    int result = -1;
};

// Updates the row or the state in the same locked step that queues the message, so a waiter that
// finds DIAG_MSG_STATE also finds the new state. For a status message wParam is the row and a
// nonzero lParam means it has ended.
static void Post(DiagRunRecord *run, uint32_t msg, unsigned wParam, unsigned lParam) {
    std::lock_guard<std::mutex> hold(run->msgLock);
    if (msg == DIAG_MSG_STATUS && wParam < DIAG_TEST_COUNT)
        run->status[wParam] = lParam ? "Complete" : "Testing...";
    else if (msg == DIAG_MSG_STATE)
        run->state = wParam;
    run->messages.push_back(msg);
    run->msgCv.notify_all();
}

// The log file gets CR LF line ends and no zero bytes.
static void WriteLog(const std::string &path, const std::string &text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Dropping a CR that is already there keeps CR LF input from turning into CR CR LF.
        if (c == 0 || c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
}

// A cancel skips the remaining targets and rows, but the log still gets its result section and is
// written. The row that was interrupted gets its time line and its "Complete" like one that ran
// through.
static void DiagWorker(DiagRunRecord *run) {
    DiagLog *log = &run->log;
    DiagLogf(log, "Morvayne diagnostic utility [%u]\n\n", ProgramGetBuildId());
    utsname un{};
    uname(&un);
    DiagLogf(log, "Windows version: %u.%u\nBuild %u\n%s\n\n", 6u, 1u, 0u,
             (std::string(un.sysname) + " " + un.release + " " + un.machine).c_str());
    for (unsigned row = 0; row < DIAG_TEST_COUNT && !DiagIsCancelled(&run->cancel); ++row) {
        Post(run, DIAG_MSG_STATUS, row, 0);
        DiagLogf(log, "\n%s= %s\n%s", kSeparator, kTests[row].logLabel, kSeparator);
        auto start = std::chrono::steady_clock::now();
        const std::string &command = run->config.command[row];
        for (unsigned i = 0; i < run->config.targetCount[row] && !DiagIsCancelled(&run->cancel); ++i)
            kTests[row].proc(log, &run->cancel, command.c_str(), run->config.targets[row][i].c_str());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        DiagLogf(log, "Completed in %3.2f seconds\n\n", seconds);
        Post(run, DIAG_MSG_STATUS, row, 1);
    }
    bool cancelled = DiagIsCancelled(&run->cancel);
    DiagLogf(log, "\n%s= %s\n%s", kSeparator, "Result", kSeparator);
    DiagLogf(log, "Test %s\n<EOF>\n", cancelled ? "canceled" : "complete");
    {
        // The file is written before the end is posted, so whoever sees the end finds the log
        // already closed.
        std::lock_guard<std::mutex> hold(log->lock);
        WriteLog(run->logPath, log->text);
    }
    if (cancelled)
        Post(run, DIAG_MSG_END, 0, 0);
    else
        Post(run, DIAG_MSG_STATE, DIAG_STATE_DONE, 0);
}

// Gives fopen its byte path. U+00E9 takes the two-byte branch, where 0xC0 | 3 and 0x80 | 0x29 give
// C3 A9; U+20AC takes the three-byte branch and gives E2 82 AC.
static std::string Utf8(const char16_t *s) {
    std::string out;
    for (; s && *s; ++s) {
        uint32_t c = *s;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

HDiagRun DiagRunStart(const char16_t *logPath) {
    EnsureConfig();
    auto *run = new DiagRunRecord;
    run->logPath = Utf8(logPath);
    run->config = s_config;
    run->log.text.reserve(65536);
    run->worker = std::make_unique<CDiagThread>(u"Diag", [run] { DiagWorker(run); });
    return run;
}

// The state is tested and changed under msgLock, so a press can't act on a state the worker is
// just replacing. cancel.lock is taken inside msgLock; code that holds cancel.lock must not go on
// to take msgLock, or two threads could block each other.
void DiagRunButton(HDiagRun run) {
    std::lock_guard<std::mutex> hold(run->msgLock);
    switch (run->state) {
    case DIAG_STATE_RUNNING: {
        std::lock_guard<std::mutex> c(run->cancel.lock);
        run->cancel.cancelled = true;
        run->cancel.cv.notify_all();
        run->state = DIAG_STATE_CANCELING;
        break;
    }
    case DIAG_STATE_CANCELING:
        break;
    case DIAG_STATE_DONE:
        run->result = 1;
        run->msgCv.notify_all();
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'state'");
    }
}

unsigned DiagRunGetState(HDiagRun run) {
    std::lock_guard<std::mutex> hold(run->msgLock);
    return run->state;
}

const char *DiagRunGetStatus(HDiagRun run, unsigned row) {
    std::lock_guard<std::mutex> hold(run->msgLock);
    return row < DIAG_TEST_COUNT && run->status[row] ? run->status[row] : "";
}

// Blocks until the worker has posted its end. viewResults stands in for the press on the button:
// after a completed run true gives 1 and false gives 0, while a cancelled run gives 0 either way.
int DiagRunWait(HDiagRun run, bool viewResults) {
    std::unique_lock<std::mutex> hold(run->msgLock);
    run->msgCv.wait(hold, [&] {
        for (uint32_t m : run->messages)
            if (m == DIAG_MSG_END || (m == DIAG_MSG_STATE && run->state == DIAG_STATE_DONE))
                return true;
        return false;
    });
    bool ended = false;
    for (uint32_t m : run->messages)
        ended = ended || m == DIAG_MSG_END;
    return ended ? 0 : (viewResults ? 1 : 0);
}

void DiagRunDestroy(HDiagRun run) {
    {
        std::lock_guard<std::mutex> c(run->cancel.lock);
        run->cancel.cancelled = true;
        run->cancel.cv.notify_all();
    }
    // Joined before the delete, because messages and config are declared after worker and would be
    // destroyed before CDiagThread's own destructor could join.
    run->worker->Join();
    delete run;
}

bool DiagRunPollEnd(HDiagRun run, int *result) {
    std::lock_guard<std::mutex> hold(run->msgLock);
    for (uint32_t m : run->messages) {
        if (m == DIAG_MSG_END) {
            *result = 0;
            return true;
        }
    }
    if (run->result >= 0) {
        *result = run->result;
        return true;
    }
    return false;
}

namespace {

// The progress window: one row per test with its status, and the button
// that cancels or, at the end, offers the results.
class CDiagDialog : public COsDialogOwner {
public:
    explicit CDiagDialog(HDiagRun run) : m_run(run) {}
    void OnIdle() override {}
    // The button's rectangle is half open: x from 140 to 239 and y from 160 to 183 count as a hit.
    void OnInput(const OsInputEvent &e) override {
        bool press = (e.type == OS_INPUT_BUTTON_UP && e.value == OS_BUTTON_LEFT && e.x >= kButton[0] &&
                      e.x < kButton[2] && e.y >= kButton[1] && e.y < kButton[3]) ||
                     (e.type == OS_INPUT_KEY_DOWN &&
                      (e.value == OS_KEY_ENTER || e.value == OS_KEY_ESCAPE || e.value == OS_KEY_SPACE));
        if (press)
            DiagRunButton(m_run);
        // The timer repaints as well, since the worker changes the row texts without telling the
        // window.
        if (press || e.type == OS_INPUT_TIMER)
            OsDialogRepaint(this);
    }
    void OnPaint(uint8_t *pixels, unsigned width) override {
        (void)width;
        for (unsigned row = 0; row < DIAG_TEST_COUNT; ++row) {
            int32_t label[4] = {20, int32_t(20 + 20 * row), 270, int32_t(38 + 20 * row)};
            int32_t status[4] = {280, label[1], 376, label[3]};
            OsDialogDrawText(this, 0, 0x000000, label, 0, kTests[row].label, nullptr);
            OsDialogDrawText(this, 0, 0x000000, status, 0, Wide(DiagRunGetStatus(m_run, row)).c_str(), nullptr);
        }
        unsigned state = DiagRunGetState(m_run);
        const char16_t *caption = state == DIAG_STATE_DONE ? u"View results"
                                  : state == DIAG_STATE_CANCELING ? u"Canceling" : u"Cancel";
        for (int x = kButton[0]; x < kButton[2]; ++x)
            for (int y : {kButton[1], kButton[3] - 1})
                SetPixel(pixels, x, y);
        for (int y = kButton[1]; y < kButton[3]; ++y)
            for (int x : {kButton[0], kButton[2] - 1})
                SetPixel(pixels, x, y);
        OsDialogDrawText(this, 0, state == DIAG_STATE_CANCELING ? 0x808080 : 0x000000, kButton,
                         OS_DRAW_CENTER | OS_DRAW_VCENTER, caption, nullptr);
    }

private:
    static void SetPixel(uint8_t *pixels, int x, int y) {
        // Three bytes per pixel and no padding between rows: the button's corner (140, 160) lies
        // at (160 * 380 + 140) * 3 = 182820. kWidth has to match the width DiagRun passes to
        // OsDialogCreate.
        uint8_t *p = pixels + (size_t(y) * kWidth + size_t(x)) * 3;
        p[0] = p[1] = p[2] = 0x40;
    }
    static std::u16string Wide(const char *s) {
        std::u16string out;
        for (; *s; ++s)
            out += char16_t(static_cast<unsigned char>(*s));
        return out;
    }
    static constexpr unsigned kWidth = 380;
    static constexpr int32_t kButton[4] = {140, 160, 240, 184};
    HDiagRun m_run;
};

}  // namespace

int DiagRun(const char16_t *logPath) {
    HDiagRun run = DiagRunStart(logPath);
    CDiagDialog dialog(run);
    int result = 0;
    std::u16string title = ProgramGetName();
    if (OsDialogCreate(&dialog, title.c_str(), 380, 200, true)) {
        OsDialogAddFont(&dialog, 13, false, false);
        OsDialogSetTimer(&dialog, 100);
        while (!DiagRunPollEnd(run, &result)) {
            if (!OsDialogGetWindow(&dialog)) {
                // The window was closed: that is the button's command too.
                if (DiagRunGetState(run) != DIAG_STATE_CANCELING)
                    DiagRunButton(run);
                // Passing false makes the result 0 even when the tests were already done, so
                // closing the window doesn't open the log.
                result = DiagRunWait(run, false);
                break;
            }
            OsPumpMessages(true);
        }
        OsDialogDestroy(&dialog);
    } else {
        result = DiagRunWait(run, false);
    }
    DiagRunDestroy(run);
    if (result == 1)
        UrlOpenString(logPath);
    return result;
}
