// The SDL entry points of the platform layer, resolved at run time.
#pragma once
#include <SDL2/SDL.h>

// One list, expanded twice: into the members of OsSdlApi and into the dlsym lookups of SdlLoad, so
// the two cannot drift apart. An entry point has to be named here before it can be called through
// the table. A name that the installed library lacks ends the load early, and OsSdlVideo then
// returns null for the whole process.
#define OS_SDL_FUNCS(X)                         \
    X(SDL_InitSubSystem)                        \
    X(SDL_GetCurrentVideoDriver)                \
    X(SDL_GetError)                             \
    X(SDL_ShowSimpleMessageBox)                 \
    X(SDL_ShowMessageBox)                       \
    X(SDL_HasClipboardText)                     \
    X(SDL_GetClipboardText)                     \
    X(SDL_SetClipboardText)                     \
    X(SDL_free)                                 \
    X(SDL_CreateWindow)                         \
    X(SDL_DestroyWindow)                        \
    X(SDL_GetWindowSurface)                     \
    X(SDL_UpdateWindowSurface)                  \
    X(SDL_GetWindowID)                          \
    X(SDL_GetWindowSize)                        \
    X(SDL_GetWindowFlags)                       \
    X(SDL_SetWindowPosition)                    \
    X(SDL_MinimizeWindow)                       \
    X(SDL_RestoreWindow)                        \
    X(SDL_GetDesktopDisplayMode)                \
    X(SDL_PollEvent)                            \
    X(SDL_WaitEventTimeout)                     \
    X(SDL_PushEvent)                            \
    X(SDL_StartTextInput)                       \
    X(SDL_StopTextInput)                        \
    X(SDL_SetTextInputRect)                     \
    X(SDL_ClearComposition)                     \
    X(SDL_GetTicks)                             \
    X(SDL_ConvertPixels)                        \
    X(SDL_GetWindowFromID)                      \
    X(SDL_SetWindowSize)                        \
    X(SDL_SetHint)                              \
    X(SDL_TLSCleanup)

// decltype reads each pointer's type from SDL's own declarations without linking to the function,
// so a call through the table is type-checked like a direct one.
struct OsSdlApi {
#define OS_SDL_MEMBER(name) decltype(&::name) name;
    OS_SDL_FUNCS(OS_SDL_MEMBER)
#undef OS_SDL_MEMBER
};
