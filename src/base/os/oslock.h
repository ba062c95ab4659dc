// Every lock of the system is a recursive, owner-held critical section.
#pragma once
#include <mutex>

struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

CRITICAL_SECTION *CritSectInit(CRITICAL_SECTION *section);
void CritSectDelete(CRITICAL_SECTION *section);
int CritSectEnter(CRITICAL_SECTION *section);
int CritSectLeave(CRITICAL_SECTION *section);

// Scoped holder for code that leaves on several paths.
class CCritSectLock {
public:
    explicit CCritSectLock(CRITICAL_SECTION *section) : m_section(section) { CritSectEnter(section); }
    ~CCritSectLock() { CritSectLeave(m_section); }
    CCritSectLock(const CCritSectLock &) = delete;
    CCritSectLock &operator=(const CCritSectLock &) = delete;
private:
    CRITICAL_SECTION *m_section;
};
