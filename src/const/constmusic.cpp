#include "const/constmusic.h"

namespace {

// No cue of the table names a track of its own yet: each returns the music to
// the map's normal mode, so a cue never starts a track the sound scripts do
// not have.
const ConstMusicEntry s_music[CONST_MUSIC_ENTRIES] = {};

}  // namespace

ConstMusicEntry ConstMusicGet(uint32_t index) {
    return s_music[index < CONST_MUSIC_ENTRIES ? index : 0];
}
