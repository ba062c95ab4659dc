#pragma once
// A file whose open, close, read and seek are the caller's own functions,
// made when a sound's extended information carries all four.

#include "Sono/src/sono.h"
#include "Sono/src/sono_file.h"

class SonoUserFile : public SonoFile {
public:
    SonoUserFile();
    // A missing callback does nothing and answers 0; close answers 0 whatever
    // the caller's close said.
    SonoResult KindOpen(const void *nameOrData, uint32_t *outSize) override;
    SonoResult KindClose() override;
    SonoResult KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) override;
    SonoResult KindSeek(uint32_t position) override;

    SonoFileOpenCallback userOpen;
    SonoFileCloseCallback userClose;
    SonoFileReadCallback userRead;
    SonoFileSeekCallback userSeek;
    void *handle;
    void *userData;
};
