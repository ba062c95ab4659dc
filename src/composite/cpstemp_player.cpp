// Temporary module state for the class tree's tests until the entry points
// land: the list of all composites, the work list and the work pass.
#include "composite/cpsint.h"

#include <algorithm>
#include <vector>

namespace {

// Keeps two ordered lists of unowned pointers: all composites, and those with work waiting. The
// pass runs Update on the waiting ones and drops each that returns true.
std::vector<CCompositeBase *> s_all;
std::vector<CCompositeBase *> s_work;

void Erase(std::vector<CCompositeBase *> *list, CCompositeBase *composite) {
    list->erase(std::remove(list->begin(), list->end(), composite), list->end());
}

}  // namespace

CCompositeBase *CompositeResolve(const void *) {
    return nullptr;
}

CICompositePlayer *CompositeGetControlledPlayer() {
    return nullptr;
}

void CompositeListAdd(CCompositeBase *composite) {
    s_all.push_back(composite);
}

// When the last composite goes, the shared texture cache is emptied too.
void CompositeListRemove(CCompositeBase *composite) {
    Erase(&s_all, composite);
    if (s_all.empty())
        CompositeTextureCacheClear();
}

void CompositeQueueWork(CCompositeBase *composite) {
    // Erasing first keeps each composite in the list once and moves it to the end: queueing A on
    // {A, B} gives {B, A}.
    Erase(&s_work, composite);
    s_work.push_back(composite);
}

void CompositeUnqueueWork(CCompositeBase *composite) {
    Erase(&s_work, composite);
}

CCompositeBase *CompositeListFirst() {
    return s_all.empty() ? nullptr : s_all.front();
}

CCompositeBase *CompositeListNext(CCompositeBase *composite) {
    auto it = std::find(s_all.begin(), s_all.end(), composite);
    return it == s_all.end() || it + 1 == s_all.end() ? nullptr : *(it + 1);
}

void CompositeUpdateAll() {
    // Update may change the work list, so the pass walks a copy and skips those unqueued
    // meanwhile.
    const std::vector<CCompositeBase *> pass = s_work;
    for (CCompositeBase *composite : pass)
        if (std::find(s_work.begin(), s_work.end(), composite) != s_work.end() && composite->Update())
            Erase(&s_work, composite);
}

bool CompositeIsIdle() {
    return s_work.empty();
}
