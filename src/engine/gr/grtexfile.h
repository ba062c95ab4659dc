// What the 2-D and cube texture files share: the size rule every texture
// obeys, and the queue of files read in the background, which the end of
// each frame walks from the front and in which a record sits at most once.
#pragma once
#include "engine/gr/img/imgfmt.h"

#include <list>

// At least 4 texels on a side, and powers of two.
bool GrTextureCheckDimsError(Coord2u dims);

template <class T>
void GrTextureFileUnpend(std::list<T *> &queue, T *rec) {
    if (rec->pending) {
        queue.remove(rec);
        rec->pending = false;
    }
}

template <class T>
void GrTextureFileToTail(std::list<T *> &queue, T *rec) {
    GrTextureFileUnpend(queue, rec);
    queue.push_back(rec);
    rec->pending = true;
}
