// Network diagnostics: six tests of the player's network set-up run one after
// another on the "Diag" thread; everything they print goes to a text log.
#pragma once
#include <cstdint>

inline constexpr unsigned DIAG_TEST_COUNT = 6;
inline constexpr unsigned DIAG_MAX_TARGETS = 4;

// Dialog messages posted by the worker.
enum : uint32_t {
    DIAG_MSG_END = 0x8000,
    DIAG_MSG_STATUS = 0x8001,
    DIAG_MSG_STATE = 0x8002,
};

// Dialog states: 0 running (Cancel), 1 cancelling, 2 done (View results).
enum : unsigned {
    DIAG_STATE_RUNNING = 0,
    DIAG_STATE_CANCELING = 1,
    DIAG_STATE_DONE = 2,
};

struct DiagRunRecord;
using HDiagRun = DiagRunRecord *;

// Runs the tests in a small window showing each row's progress and writes the
// log; returns 1 when the player chose to view the results (the log is then
// opened), else 0. Without a display the run ends when the tests do.
int DiagRun(const char16_t *logPath);

// The parts of a run, for callers that drive their own window (and tests).
HDiagRun DiagRunStart(const char16_t *logPath);
// The Cancel / View results button (or the window's close command).
void DiagRunButton(HDiagRun run);
unsigned DiagRunGetState(HDiagRun run);
// Status text of a row: "", "Testing..." or "Complete".
const char *DiagRunGetStatus(HDiagRun run, unsigned row);
// Waits for the worker's end message; returns the dialog's result (0 when
// cancelled; 1 when the player then presses View results).
int DiagRunWait(HDiagRun run, bool viewResults);
// True once the run's dialog should end; *result as for DiagRunWait.
bool DiagRunPollEnd(HDiagRun run, int *result);
void DiagRunDestroy(HDiagRun run);

// Targets of a row ("host" or "host:port"; null ends the list), and the
// command a command row runs; tests point them at local peers and tools.
void DiagSetTargets(unsigned row, const char *const *targets);
void DiagSetCommand(unsigned row, const char *command);
void DiagResetConfig();
// Command processes started and not yet reaped, over all runs; tests wait on it
// to know a command is under way.
uint32_t DiagCommandsRunning();
