// Stand-in of the item client's model-type query until the item client
// reports model types.
#pragma once
#include <cstdint>

// Item client: the model type of a high-detail item (0 until the item
// client reports it; tests set it).
uint32_t ItemCliItemGetModelType(uint32_t itemId);
void UiNbSetItemModelType(uint32_t itemId, uint32_t modelType);
void UiNbClearItemModelTypes();
