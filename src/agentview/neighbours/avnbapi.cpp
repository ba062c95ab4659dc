/*
 * Computes a music entry from its index alone: 3 gives mode 3, parameter 30.
 */
#include "agentview/neighbours/avnbapi.h"

ConstMusicEntry ConstMusicGet(uint32_t index) {
    return {int32_t(index), int32_t(index * 10)};
}
