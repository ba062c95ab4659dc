// Adding and cancelling a character view's triggers, until the character
// triggers land (then this file goes).
#pragma once
#include <cstdint>

#include "agentview/avtrigger.h"

class CCharView;

IAgentView::CTrigger *CharViewAddTrigger(CCharView *view, float delay, uint32_t code, uint32_t paramA,
                                         uint32_t paramB);
void CharViewCancelTrigger(CCharView *view, uint32_t code);
