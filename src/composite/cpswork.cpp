// CompositeUpdateAll alone in its object file: a library that still links
// a recording stand-in of it keeps that one without a clash.
#include "composite/cpsapi.h"
#include "composite/cpswork.h"

void CompositeUpdateAll() {
    CompositeRunWorkPass();
}
