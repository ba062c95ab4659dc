/*
 * Keeps one process-wide table from item id to model type, filled and emptied by the UiNb calls.
 */
#include "ui/neighbours/uinbitemctl.h"

#include <unordered_map>

namespace {

std::unordered_map<uint32_t, uint32_t> s_modelTypes;

}  // namespace

uint32_t ItemCliItemGetModelType(uint32_t itemId) {
    // find, unlike operator[], adds no entry for an unknown id.
    const auto found = s_modelTypes.find(itemId);
    return found == s_modelTypes.end() ? 0 : found->second;
}

void UiNbSetItemModelType(uint32_t itemId, uint32_t modelType) {
    s_modelTypes[itemId] = modelType;
}

void UiNbClearItemModelTypes() {
    s_modelTypes.clear();
}
