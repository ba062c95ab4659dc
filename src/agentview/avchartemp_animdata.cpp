// Temporary: the animation data cache's release until its module is merged.
#include "agentview/avcharanim.h"

void AnimDataRelease(CCharAnimData *) {}
