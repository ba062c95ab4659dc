#include "base/os/osinput.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

#include <vector>

namespace {

struct OsInputQueue {
    std::vector<OsInputMsg> msgs;
    size_t read = 0;
    long close = -1;
    size_t marks[2] = {0, 0};
    uint32_t parity = 0;
};

OsInputQueue s_queue;

bool IsRecord(UINT message) {
    return message >= OS_MSG_IME_CHAR && message <= OS_MSG_IME_READING_CLOSE && message != OS_MSG_IME_CHAR;
}

void FreeMsg(OsInputMsg &msg) {
    if (IsRecord(msg.message) && msg.record.data) {
        MemFree(msg.record.data);
        msg.record.data = nullptr;
    }
}

void QueueMsg(const OsInputMsg &msg) {
    if (msg.message == WM_CLOSE)
        s_queue.close = long(s_queue.msgs.size());
    s_queue.msgs.push_back(msg);
}

void ClearQueue() {
    s_queue.msgs.clear();
    s_queue.read = 0;
    s_queue.close = -1;
    s_queue.marks[0] = s_queue.marks[1] = 0;
}

}  // namespace

int OsInputPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OsInputMsg msg{};
    msg.window = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    QueueMsg(msg);
    return 0;
}

void OsInputPostRecord(UINT message, const OsInputEvent &record) {
    ASSERT(IsRecord(message));
    OsInputMsg msg{};
    msg.message = message;
    msg.record = record;
    QueueMsg(msg);
}

int OsInputTranslate(const OsInputMsg &msg, OsInputEvent *event) {
    ASSERTMSG(event, "osMsg");
    if (IsRecord(msg.message)) {
        *event = msg.record;
        return 1;
    }
    return 0;
}

bool OsInputGetEvent(OsInputEvent *event) {
    ASSERTMSG(event, "osMsg");
    while (s_queue.read < s_queue.msgs.size()) {
        OsInputMsg msg = s_queue.msgs[s_queue.read++];
        if (s_queue.read == s_queue.msgs.size())
            ClearQueue();
        if (OsInputTranslate(msg, event))
            return true;
    }
    return false;
}

void OsInputCompact(HWND window) {
    s_queue.parity ^= 1;
    size_t old = s_queue.marks[s_queue.parity];
    s_queue.marks[s_queue.parity] = s_queue.msgs.size();
    size_t cut = s_queue.read > old ? s_queue.read : old;
    if (cut > s_queue.msgs.size())
        cut = s_queue.msgs.size();
    if (!cut)
        return;
    for (size_t i = s_queue.read; i < cut; ++i)
        FreeMsg(s_queue.msgs[i]);
    s_queue.msgs.erase(s_queue.msgs.begin(), s_queue.msgs.begin() + long(cut));
    auto reduce = [cut](size_t v) { return v > cut ? v - cut : 0; };
    s_queue.read = reduce(s_queue.read);
    s_queue.marks[0] = reduce(s_queue.marks[0]);
    s_queue.marks[1] = reduce(s_queue.marks[1]);
    if (s_queue.close >= 0) {
        if (size_t(s_queue.close) < cut) {
            s_queue.close = -1;
            DestroyWindow(window);
        } else {
            s_queue.close -= long(cut);
        }
    }
}

void OsInputReset() {
    for (size_t i = s_queue.read; i < s_queue.msgs.size(); ++i)
        FreeMsg(s_queue.msgs[i]);
    ClearQueue();
    s_queue.parity = 0;
}
