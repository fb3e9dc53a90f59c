#pragma once

/*
 * NAV: the local file player of the second device family, on the play library's decoding.
 * It plays the family's record files into windows, and decodes the live and remote streams
 * that the JSON-command SDK receives (one player per stream, one window per channel).
 *
 * Rules for callers:
 * - Players and windows are small positive numbers; 0 is never valid.
 * - A window is a value from NAV_RegisterWindow: pictures shown in it go out through the frame
 *   callbacks registered with it (RGB32 pictures, see play/zkplay.h).
 * - The file player's callback gets type 2 with {"KEY":"FRAMEINFO","PARAM":{"CURSEC":c,
 *   "TOTALSEC":t}} whenever the played second changes, and type 15 at the end of the file.
 *   After NAV_Close returns no callback of that player runs any more.
 * - Results: 0 success, -1 failure.
 */

#include "play/zkplay.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NAV_BUILDING)
#define NAV_API __attribute__((visibility("default")))
#else
#define NAV_API
#endif

#define NAV_MAX_WINDOWS 16

/* Callback of file players: same form as the JSON-command SDK's callback. */
typedef int (*NAV_Callback)(int type, void *context, const char *data, int length, int index);
/* Drawing hook: called on the render thread after each picture of the window. */
typedef void (*NAV_OSDCallback)(void *context, void *painter, int width, int height);

typedef struct NAV_Rect {
    int left;   /* percent of the picture width */
    int top;    /* percent of the picture height */
    int right;
    int bottom;
} NAV_Rect;

NAV_API uint32_t NAV_RegisterWindow(const ZKPlayFrameCallbacks *callbacks);
NAV_API void NAV_UnregisterWindow(uint32_t window);

NAV_API uint32_t NAV_PlayFile(const char *path, uint32_t window, NAV_Callback callback, void *context);
NAV_API int NAV_Close(uint32_t player);
NAV_API int NAV_Seek(uint32_t player, uint32_t seconds);
NAV_API int NAV_Pause(uint32_t player, int pause);
/* 1 normal; -2, -4, -8, -16 slow; 2, 4, 8, 16, 32 fast. */
NAV_API int NAV_SetSpeed(uint32_t player, int speed);
NAV_API int NAV_PlayFrame(uint32_t player, int frames);
NAV_API int NAV_SetSound(uint32_t player, int window, int on);
/* One volume (0..100) for every window of every player. */
NAV_API int NAV_SetVolume(int volume);
NAV_API int NAV_GetVolume(void);
NAV_API int NAV_CapturePicture(uint32_t player, int window, const char *path);
NAV_API int NAV_RegisterOSDCallBack(uint32_t player, int window, NAV_OSDCallback callback, void *context);
NAV_API int NAV_Zoom(uint32_t player, int window, int on, const NAV_Rect *area, int reserved);

/* Stream players for the JSON-command SDK: kind 0 live, 1 remote playback; one window each. */
NAV_API uint32_t NAV_OpenStream(int kind, const uint32_t *windows, int count);
/* The stream jumps: what is buffered is dropped and the new times are followed. */
NAV_API int NAV_Reposition(uint32_t player);
/* One media frame for window index window. */
NAV_API int NAV_InputData(uint32_t player, int window, const void *frame, int length);

/* Diagnostics for tests: the play library instance of a window of a player (0 when none). */
NAV_API int NAV_PlayInstance(uint32_t player, int window);

#ifdef __cplusplus
}
#endif
