/*
 * Turns each item view call into a text line of its name and decimal arguments, appended to one
 * shared list. Tests empty the list with ItemNbViewReset, run the item client and read the calls
 * back in order. Every access to the list takes the same lock.
 */
#include "item/cli/neighbours/itnbview.h"

#include <mutex>

namespace {
std::mutex s_lock;
std::vector<std::string> s_records;

void Record(std::string line) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.push_back(std::move(line));
}

std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

void AvItemCreate(uint32_t agent, uint32_t itemId) { Record("AvItemCreate " + Num(agent) + " " + Num(itemId)); }
void AvItemRemove(uint32_t agent) { Record("AvItemRemove " + Num(agent)); }

void AvItemSetAssignee(uint32_t agent, uint32_t assignee) {
    Record("AvItemSetAssignee " + Num(agent) + " " + Num(assignee));
}

void AvItemHandOver(uint32_t itemAgent, uint32_t agent) {
    Record("AvItemHandOver " + Num(itemAgent) + " " + Num(agent));
}

void AvItemGive(uint32_t itemAgent, uint32_t receivingAgent) {
    Record("AvItemGive " + Num(itemAgent) + " " + Num(receivingAgent));
}

void AvItemRefresh(uint32_t agent) { Record("AvItemRefresh " + Num(agent)); }

std::vector<std::string> ItemNbViewRecords() {
    std::lock_guard<std::mutex> lock(s_lock);
    // The copy is made while the lock is held, so the caller can walk it while further calls are
    // recorded.
    return s_records;
}

void ItemNbViewReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.clear();
}
