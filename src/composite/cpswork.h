// The per-frame work pass over the work list (cpsapi.cpp). CompositeUpdateAll
// runs it from an object file of its own (cpswork.cpp).
#pragma once

void CompositeRunWorkPass();
