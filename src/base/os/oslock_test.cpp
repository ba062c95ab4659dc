#include "base/os/oslock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The owner may enter again; another thread gets in only after the last leave.
TEST(CritSect, RecursiveForTheOwnerExclusiveForOthers) {
    CRITICAL_SECTION section;
    EXPECT_EQ(CritSectInit(&section), &section);
    EXPECT_EQ(CritSectEnter(&section), 0);
    EXPECT_EQ(CritSectEnter(&section), 0);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CCritSectLock lock(&section);
        entered = true;
    });
    EXPECT_EQ(CritSectLeave(&section), 0);
    // Still held once: a third thread cannot take it, so the waiting one
    // cannot have entered either.
    bool taken = true;
    std::thread([&] {
        taken = section.mutex.try_lock();
        if (taken)
            section.mutex.unlock();
    }).join();
    EXPECT_FALSE(taken);
    EXPECT_FALSE(entered);
    EXPECT_EQ(CritSectLeave(&section), 0);
    other.join();
    EXPECT_TRUE(entered);
    CritSectDelete(&section);
}
