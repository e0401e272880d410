/* Windows part of the AWT native interface, for use with the JDK's jawt.h: what the
   platformInfo member of a drawing surface info points to on Windows. Written from the
   interface's documentation. */
#ifndef PLATFORM_JAWT_MD_H
#define PLATFORM_JAWT_MD_H

#include <windows.h>

#include "jawt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct jawt_Win32DrawingSurfaceInfo {
    /* The native window of a component; an off-screen surface gives a bitmap or
       its bits instead. */
    union {
        HWND hwnd;
        HBITMAP hbitmap;
        void* pbits;
    };
    /* A device context for drawing into the surface, valid while it is locked. */
    HDC hdc;
    HPALETTE hpalette;
} JAWT_Win32DrawingSurfaceInfo;

#ifdef __cplusplus
}
#endif

#endif
