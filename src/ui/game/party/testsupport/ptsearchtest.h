// What a party search group shows, read from its rows for tests: the row of
// a listing and the shown listings in list order. Header-only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "ui/controls/uictlrows.h"
#include "ui/game/party/ptsearch.h"

// The row showing a listing of the group, 0 while it is out of view.
inline FrameId PtSearchTestRow(FrameId group, uint32_t searchId) {
    const CUiCtlRows *rows = UiCtlRowsGet(FrameGetChild(group, PT_SEARCH_GROUP_CHILD_LIST));
    return rows ? rows->RowOf(searchId) : 0;
}

// Search ids of the group's shown listings, top down.
inline std::vector<uint32_t> PtSearchTestOrder(FrameId group) {
    const CUiCtlRows *rows = UiCtlRowsGet(FrameGetChild(group, PT_SEARCH_GROUP_CHILD_LIST));
    return rows ? rows->ShownKeys() : std::vector<uint32_t>{};
}
