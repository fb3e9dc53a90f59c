#pragma once

/*
 * NAPI: the JSON-command SDK of the second device family. Every operation is one JSON command
 * message {"KEY": name, "PARAM": {...}} handed to NAPI_JsonCommand (see
 * sdk/protocol/JSONPROTOCOL.md for the commands, their members and the wire beneath).
 *
 * Rules for callers:
 * - Handles (login, stream, decoder, command) are small positive numbers; 0 is never valid.
 * - Where a reply buffer is passed the reply is NUL-terminated JSON text (GETDEVTIME: plain
 *   "yyyyMMddHHmmss"); a reply that does not fit fails the command with NAPI_E_BUFFER.
 * - "CALLBACK" and "USERDATA" carry the callback's address and its context as unsigned 64-bit
 *   numbers. The callback runs on SDK threads (and the file player's) and must not call back
 *   into the SDK. After the stop command of a stream (or LOGOUT) returns, no callback of that
 *   stream (or login) runs any more.
 * - LOGIN returns 0 once the device has answered; statusOut then holds the device's verdict:
 *   0 logged in, 1 wrong password, 2 no such user, 3 too many sessions, 4 refused, 5 the
 *   device's certificate is not the one pinned in "FINGERPRINT" (no login was tried). The reply
 *   (when a buffer is given) is {"RESPONSE":{"FINGERPRINT"}}: the certificate the device showed.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NAPI_BUILDING)
#define NAPI_API __attribute__((visibility("default")))
#else
#define NAPI_API
#endif

#define NAPI_OK 0
#define NAPI_E_COMMAND (-1)   /* not a command message, unknown key or missing member */
#define NAPI_E_NOTINIT (-2)   /* INIT has not been sent */
#define NAPI_E_HANDLE (-3)    /* unknown handle */
#define NAPI_E_CONNECT (-4)   /* the device cannot be reached or the connection is lost */
#define NAPI_E_DEVICE (-5)    /* the device refused the command */
#define NAPI_E_BUFFER (-6)    /* the reply does not fit the caller's buffer */
#define NAPI_E_FILE (-7)      /* a local file cannot be written */
#define NAPI_E_TIMEOUT (-8)   /* the device did not answer in time */

/* Callback types. */
#define NAPI_CB_STREAM_DATA 1   /* data: one media frame; index: the frame's channel */
#define NAPI_CB_MESSAGE 2       /* data: NUL-terminated JSON message (FRAMEINFO, VIDEOPROPERTY, ALARMINFO) */
#define NAPI_CB_DISCONNECTED 3  /* the login's connection is lost */
#define NAPI_CB_CONNECTED 10    /* the login's connection is up (once, right after LOGIN) */
#define NAPI_CB_PLAY_END 7      /* a remote playback stream reached its end */
#define NAPI_CB_FILE_END 15     /* the file player reached the end of its file */
#define NAPI_CB_RECORD_ERROR 16 /* a live stream's record file cannot be written and has ended: data: the reason
                                   (NUL-terminated), index: the system's error number (0 when unknown) */

typedef int (*NAPI_Callback)(int type, void *context, const char *data, int length, int index);

NAPI_API int NAPI_JsonCommand(const char *command, uint32_t *handleOut, char *reply, int replySize, int *statusOut);

/* Request timeout in milliseconds for the commands that wait for a device (default 5000). */
NAPI_API void NAPI_SetTimeout(int milliseconds);

#ifdef __cplusplus
}
#endif
