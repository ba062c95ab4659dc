/*
 * Moves a current page through a table of next and back links, where -1 stands for no link.
 * Construction leaves no valid page current, so Init or Set has to run before any move. GoNext
 * follows the next link and records the way back that GoBack later follows, while Replace puts
 * another page in the current one's position.
 */
#include "ui/uiinterfacestate.h"

#include "base/os/exe/errdump/ederror.h"

UiInterfaceState::UiInterfaceState(uint32_t count) {
    Clear(count);
}

void UiInterfaceState::Clear(uint32_t count) {
    m_links.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        m_links[i] = Link{-1, -1};
}

void UiInterfaceState::Init(uint32_t count, uint32_t start) {
    Clear(count);
    Set(start);
}

const UiInterfaceState::Link &UiInterfaceState::GetLinks(uint32_t state) const {
    ASSERTMSG(ValidateState(state), "ValidateState(fromState)");
    return m_links[state];
}

int32_t UiInterfaceState::GetNextState() const {
    return GetLinks(m_state).next;
}

int32_t UiInterfaceState::GetBack() const {
    return GetLinks(m_state).back;
}

void UiInterfaceState::SetNext(uint32_t to) {
    SetNextOf(m_state, to);
}

void UiInterfaceState::SetNextOf(uint32_t from, uint32_t to) {
    ASSERTMSG(ValidateState(from), "ValidateState(fromState)");
    ASSERTMSG(from != to, "fromState != toState");
    m_links[from].next = int32_t(to);
}

void UiInterfaceState::SetBackOf(uint32_t from, uint32_t to) {
    ASSERTMSG(ValidateState(from), "ValidateState(fromState)");
    ASSERTMSG(from != to, "fromState != toState");
    m_links[from].back = int32_t(to);
}

void UiInterfaceState::Set(uint32_t state) {
    ASSERTMSG(ValidateState(state), "ValidateState(newState)");
    m_state = state;
}

uint32_t UiInterfaceState::GoNext() {
    const uint32_t from = m_state;
    // A missing link of -1 turns into 4294967295 here, which the range check in Set rejects before
    // a back link is written.
    const auto to = uint32_t(GetNextState());
    Set(to);
    SetBackOf(to, from);
    return to;
}

uint32_t UiInterfaceState::GoBack() {
    Set(uint32_t(GetBack()));
    return m_state;
}

int32_t UiInterfaceState::Replace(uint32_t state) {
    if (state == m_state)
        return 0;
    ASSERTMSG(ValidateState(state), "ValidateState(newState)");
    const int32_t back = GetBack();
    // A first page has back -1, which is out of range as unsigned, so no next link is redirected.
    if (ValidateState(uint32_t(back)))
        m_links[uint32_t(back)].next = int32_t(state);
    // Only the way back is inherited; the incoming page keeps its own next link.
    m_links[state].back = back;
    m_state = state;
    return 1;
}
