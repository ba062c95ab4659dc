// Page links of the shell's wizards (account screens, store): the current
// page and, for every page, where Next and Back lead. The way back depends on
// how a page was reached, so moving on records it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

class UiInterfaceState {
public:
    struct Link {
        int32_t next;
        int32_t back;
    };

    explicit UiInterfaceState(uint32_t count);
    UiInterfaceState(const UiInterfaceState &) = delete;
    UiInterfaceState &operator=(const UiInterfaceState &) = delete;

    // Every link cleared, start made current.
    void Init(uint32_t count, uint32_t start);
    uint32_t GetState() const { return m_state; }
    int32_t GetNextState() const;
    int32_t GetBack() const;
    void SetNext(uint32_t to);
    void SetNextOf(uint32_t from, uint32_t to);
    void SetBackOf(uint32_t from, uint32_t to);
    void Set(uint32_t state);
    // Moves to the next link; the new page's way back is the old page.
    uint32_t GoNext();
    // Moves to the back link; links stay as they are.
    uint32_t GoBack();
    // The state takes the current one's place in the chain; 0 when it is
    // already current, else 1.
    int32_t Replace(uint32_t state);
    bool ValidateState(uint32_t state) const { return state < m_links.Count(); }
    const Link &GetLinks(uint32_t state) const;

private:
    void Clear(uint32_t count);

    uint32_t m_state = UINT32_MAX;
    TArray<Link> m_links;
};
