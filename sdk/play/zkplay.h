#pragma once

/*
 * ZKPlay: the play and decode library. Play instances decode media frames (the wire format of
 * media/FORMAT.md) on threads of their own, pace them by their time stamps and hand each shown
 * picture to the caller as RGB32 pixels; they also record to files, take pictures, play sound,
 * run two-way talk and play record files.
 *
 * Rules for callers:
 * - Instances are small positive ints; 0 is never a valid instance.
 * - Results: 0 success, otherwise one of the ZKPLAY_E_ codes (HRESULT values).
 * - Callbacks run on library threads. After ZKPlayStopPlay or ZKPlayDestroyPlayInstance returns,
 *   no callback of that instance runs any more.
 * - A "window" is an opaque value chosen by the caller; pictures reach it only through the frame
 *   callbacks of ZKPlayImageCallback.
 * - Times are microseconds since 1970 (UTC) unless said otherwise.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZKPLAY_BUILDING)
#define ZKPLAY_API __attribute__((visibility("default")))
#else
#define ZKPLAY_API
#endif

#define ZKPLAY_OK 0
#define ZKPLAY_E_OUTOFMEMORY ((int)0x8007000E)
#define ZKPLAY_E_INVALIDARG ((int)0x80070057)
#define ZKPLAY_E_HANDLE ((int)0x80070006)
#define ZKPLAY_E_FAIL ((int)0x80004005)
#define ZKPLAY_E_BADDATA ((int)0x8007000D)
#define ZKPLAY_E_STATE ((int)0x8000000E)
#define ZKPLAY_E_FILE ((int)0x80070002)
#define ZKPLAY_E_NODEVICE ((int)0x80070015) /* the PC's audio device cannot be reached */

/* Kinds of play instance. */
#define ZKPLAY_KIND_FILE 0
#define ZKPLAY_KIND_PLAYBACK 1
#define ZKPLAY_KIND_LIVE 2
#define ZKPLAY_KIND_TALK 3
#define ZKPLAY_KIND_SYNC_MASTER 4

/* Message codes given to the message callback. */
#define ZKPLAY_MSG_NEED_DATA 1           /* playback: the buffer runs low, send more */
#define ZKPLAY_MSG_END 11                /* playback or file: everything has been shown */
#define ZKPLAY_MSG_STREAM_ERROR 12       /* the stream is damaged; the instance stopped taking it */
#define ZKPLAY_MSG_RESOURCE_SHORTAGE 21  /* decoding cannot keep up; reported once until ZKPlayClearFlag(1) */
#define ZKPLAY_MSG_RECORD_ERROR 22       /* the local record file (or its picture) cannot be written: nothing
                                            more goes into it; ZKPlayGetRecordError tells why, and
                                            ZKPlayStoplocalrecord answers ZKPLAY_E_FILE. What the
                                            file holds that plays is closed and kept: the stop's
                                            start and end give its span, both 0 when nothing of
                                            it plays (the caller removes it then) */

/* Play flags of a window, handed back with every picture. */
#define ZKPLAY_FLAG_SNAPSHOT 0x20
#define ZKPLAY_FLAG_START_AT_ONCE 0x40
#define ZKPLAY_FLAG_JOIN_MASTER 0x80

/* Play modes of ZKPlaySetPlayMode. */
#define ZKPLAY_MODE_NORMAL 1
#define ZKPLAY_MODE_REPOSITION 2   /* the stream jumps: drop what is buffered, follow the new times */
#define ZKPLAY_MODE_PAUSE 3
#define ZKPLAY_MODE_SLOW_2 4       /* 4..7: 1/2, 1/4, 1/8, 1/16 of normal speed */
#define ZKPLAY_MODE_SLOW_16 7
#define ZKPLAY_MODE_FAST_2 16      /* 16..20: 2, 4, 8, 16, 32 times normal speed */
#define ZKPLAY_MODE_FAST_32 20
#define ZKPLAY_MODE_STEP 48        /* pause and show one further picture */

/* Record file kinds of ZKPlayStartlocalrecord(File). */
#define ZKPLAY_RECORD_BY_NAME 0    /* by the file name's suffix: .mp4, .avi, else own */
#define ZKPLAY_RECORD_OWN 1        /* ".rf" */
#define ZKPLAY_RECORD_AVI 2
#define ZKPLAY_RECORD_MP4 4
/* Options of ZKPlayStartlocalrecordFile. HOLD_AT_DAY_CHANGE: the file takes no picture of a new
 * device day or after the device's clock was set; the cross-day callback tells the caller, who
 * ends the file and starts the next. */
#define ZKPLAY_RECORD_HOLD_AT_DAY_CHANGE 1u

typedef uintptr_t ZKPlayWindow;

typedef int (*ZKPlayMessageCallback)(int code, void *context);

/* Where the library writes one picture: RGB32 (0xffRRGGBB words), width * 4 bytes per row
 * unless stride says more. The library hands the structure zeroed. A receiver that shows the
 * picture at another size sets width and height to that size and gives a buffer of it: the
 * picture is converted straight to it (a receiver that saves snapshots from the pictures
 * leaves them at 0). Rows with room for whole groups of 8 pixels (stride at least
 * ((width + 7) & ~7) * 4) are written in one pass; the bytes past a row's width may then be
 * overwritten. */
typedef struct ZKPlayFrameBuffer {
    uint8_t *pixels;
    void *token;
    int width;
    int height;
    int stride; /* bytes per row; 0 for width * 4 */
} ZKPlayFrameBuffer;

/* Asks the receiver for a picture buffer; 0 and a filled buffer to take the picture, anything
 * else to skip it. Every buffer taken is handed back through the completion callback.
 * 0 with pixels left null and a token set takes the picture unconverted: the completion
 * callback announces it and the receiver converts it itself with ZKPlayConvertPicture. */
typedef int (*ZKPlayFrameAllocCallback)(int width, int height, void *frameReceiver, ZKPlayFrameBuffer *buffer);
/* The picture is complete: token of the buffer, the window's play flags, 0, the user value. */
typedef void (*ZKPlayFrameDoneCallback)(void *token, unsigned int flags, int unused, void *userValue);

typedef struct ZKPlayFrameCallbacks {
    ZKPlayFrameAllocCallback alloc;
    ZKPlayFrameDoneCallback done;
    unsigned int playFlags;
    void *frameReceiver;
    void *statusReceiver; /* handed to the completion callback as its user value */
} ZKPlayFrameCallbacks;

/* Drawing over each shown picture: painter is a QPainter on the picture; (x, y) is the
 * picture position of the view area's top-left corner. */
typedef void (*ZKPlayDrawCallback)(void *painter, int width, int height, void *user, int x, int y);

/* Microphone data of two-way talk: one wire frame (length, data). */
typedef int (*ZKPlayDualCallback)(int length, const char *data, void *context);

/* Progress of a file conversion in percent; 100 ends a complete conversion, -1 a failed one. */
typedef int (*ZKPlayConvertCallback)(int percent, void *user);

typedef struct ZKPlayLocalRecord {
    uint32_t reserved;
    const char *path;          /* record file */
    const char *picturePath;   /* picture of the first shown frame (JPEG), or null/empty */
    uint32_t kind;             /* ZKPLAY_RECORD_ kind */
    uint32_t options;
} ZKPlayLocalRecord;

typedef struct ZKPlayAudioFormat {
    uint32_t sampleRate;     /* 8000 or 16000 */
    uint32_t bitsPerSample;  /* 16 */
    uint32_t encoding;       /* 1 PCM, 2 G.711 A-law, 3 G.711 mu-law */
    uint32_t reserved1;
    uint32_t reserved2;
} ZKPlayAudioFormat;

typedef struct ZKPlayPicRequest {
    const char *sourcePath;
    const char *picturePath;
} ZKPlayPicRequest;

/* A point of a render surface (x, y) of size (surfaceWidth x surfaceHeight), mapped to the
 * picture: ZKPlayGetPosImage fills pictureX and pictureY. */
typedef struct ZKPlayPosImage {
    int surfaceWidth;
    int pictureX;
    int pictureY;
    int surfaceHeight;
    int reserved;
} ZKPlayPosImage;

typedef struct ZKPlayOsdText {
    int x;
    int y;
    uint32_t color;   /* 0xRRGGBB */
    char text[128];
} ZKPlayOsdText;

/* Counters of an instance, for monitoring and benchmarks. */
typedef struct ZKPlayStatistics {
    uint64_t framesReceived;
    uint64_t framesDecoded;
    uint64_t framesShown;
    uint64_t framesDropped;     /* decoded but not shown: late live pictures or no buffer */
    uint64_t framesRefused;     /* input refused because the buffer was full */
    uint64_t audioSamplesPlayed;
    uint32_t queuedFrames;      /* taken in and not yet played, the one being played included */
    uint32_t peakQueuedFrames;
} ZKPlayStatistics;

/* What the library holds in memory, for monitoring and benchmarks: each count goes back to 0 once
 * every instance is destroyed. */
typedef struct ZKPlayResources {
    uint32_t instances;         /* created and not yet destroyed */
    uint32_t retired;           /* destroyed from one of their own callbacks, kept until their thread ends */
    uint32_t decoders;          /* video decoders open (each with its picture pools) */
    uint32_t pictures;          /* decoded pictures kept for repaints and captures */
} ZKPlayResources;

ZKPLAY_API int ZKPlayInitPlayLib(int reserved1, int reserved2, int reserved3);
ZKPLAY_API void ZKPlayDeinitPlayLib(void);
ZKPLAY_API const char *ZKPlayGetLastError(int instance);
ZKPLAY_API int ZKPlayGetStatistics(int instance, ZKPlayStatistics *statistics);
ZKPLAY_API int ZKPlayGetResources(ZKPlayResources *resources);

ZKPLAY_API int ZKPlayCreatePlayInstance(int kind);
ZKPLAY_API int ZKPlayDestroyPlayInstance(int instance);

ZKPLAY_API int ZKPlaySetPlayWnd(int instance, ZKPlayWindow window);
ZKPLAY_API int ZKPlayStartPlay(int instance);
ZKPLAY_API int ZKPlayStopPlay(int instance);
ZKPLAY_API int ZKPlayInputNetFrame(int instance, const void *data, int length);
ZKPLAY_API int ZKPlaySetCushionRange(int instance, int enabled, int milliseconds);
ZKPLAY_API int ZKPlaySetCallbackMessageEx(int instance, ZKPlayMessageCallback callback, void *context);
// Told when a stream's pictures pass into the next day of the device's clock (code
// ZKPLAY_CROSS_DAY), or when a live stream's times go back (ZKPLAY_CLOCK_SET_BACK) or leap ahead
// of the time that passed between the pictures' arrivals (ZKPLAY_CLOCK_SET_FORWARD): the
// device's clock was set, as at daylight saving. Device times are its wall clock labelled UTC:
// the day is the UTC one.
enum { ZKPLAY_CROSS_DAY = 1, ZKPLAY_CLOCK_SET_BACK = 2, ZKPLAY_CLOCK_SET_FORWARD = 3 };
ZKPLAY_API int ZKPlaySetCrossDayCallbackMessageEx(int instance, ZKPlayMessageCallback callback, void *context);
ZKPLAY_API int ZKPlayImageCallback(int instance, const ZKPlayFrameCallbacks *callbacks, ZKPlayWindow window);

ZKPLAY_API int ZKPlayAddSyncPlayInstance(int master, int instance);
ZKPLAY_API int ZKPlaySetPlayMode(int instance, int mode, int value);
ZKPLAY_API int ZKPlayGetPlayMode(int instance);
ZKPLAY_API uint64_t ZKPlayGetCurPlayedTime(int instance);
ZKPLAY_API int ZKPlayClearFrameBuffer(int instance);
ZKPLAY_API int ZKPlayRePaint(int instance);
ZKPLAY_API int ZKPlayNSynchroRePaint(int instance);
/* Converts the instance's last picture (view area applied) to RGB32 at width x height into
 * pixels, which holds height rows of stride bytes, and draws the OSD texts and the draw callback
 * over it, as a frame receiver gets it. Only the width x height pixels are written, though
 * bytes beside them may be read and written back meanwhile. Runs on the caller's thread;
 * nonzero without a picture, once the instance is stopped, or on bad arguments. */
ZKPLAY_API int ZKPlayConvertPicture(int instance, uint8_t *pixels, int stride, int width, int height);

ZKPLAY_API int ZKPlayCapturePicture(int instance, const char *path);
ZKPLAY_API int ZKPlayStartlocalrecord(int instance, const char *path, int kind, int reserved);
ZKPLAY_API int ZKPlayStartlocalrecordFile(int instance, const ZKPlayLocalRecord *record);
ZKPLAY_API int ZKPlayStoplocalrecord(int instance, uint64_t *start, uint64_t *end);
/* Why the running local record file failed, "" while it is written well; *systemError (may be
 * null) gets the system's error number of it (ENOSPC for a full disk), 0 when not known. The text
 * stays valid until the calling thread's next call. */
ZKPLAY_API const char *ZKPlayGetRecordError(int instance, int *systemError);
ZKPLAY_API int ZKPlaySwitchRecordFile(int instance, const char *path, int kind, int reserved);

ZKPLAY_API int ZKPlayOpenSound(int instance);
ZKPLAY_API int ZKPlayCloseSound(int instance);
ZKPLAY_API int ZKPlaySetPlayVolume_s(int instance, int volume);
ZKPLAY_API int ZKPlayGetPlayVolume_s(int instance);
ZKPLAY_API int ZKPlaySetMute_s(int instance, int mute);
ZKPLAY_API int ZKPlayGetMute_s(int instance);
ZKPLAY_API int ZKPlaySetMicPlayVolume(int volume);
ZKPLAY_API int ZKPlayGetMicPlayVolume(void);
ZKPLAY_API int ZKPlaySetMicMute(int mute);
ZKPLAY_API int ZKPlayGetMicMute(void);
/* 1 when sound reaches a real audio device, 0 when the silent output stands in. */
ZKPLAY_API int ZKPlayHasAudioDevice(void);

ZKPLAY_API int ZKPlayStartDualTalk(int instance, const ZKPlayAudioFormat *format);
ZKPLAY_API int ZKPlayRegisterSetDualCallback(int instance, ZKPlayDualCallback callback, void *context);
ZKPLAY_API int ZKPlayStopDualTalk(int instance);

ZKPLAY_API int ZKPlayOpenPlayFile(int instance, const char *path);
ZKPLAY_API int ZKPlayOpenPlayFileListEx(int instance, const char *const *list, int count);
/* The list with each file's own times moved by shiftsUs[i] microseconds: the list plays, seeks
 * and reports its times on that time line, in its order. */
ZKPLAY_API int ZKPlayOpenPlayFileListShifted(int instance, const char *const *list, const int64_t *shiftsUs, int count);
ZKPLAY_API int ZKPlaySetCurPlayedTime(int instance, uint64_t position);
ZKPLAY_API int ZKPlaySetCurPlayedTimeEX(int instance, uint64_t position);
ZKPLAY_API int ZKPlayGetPlayFileTimeRange(int instance, uint64_t *start, uint64_t *end);
ZKPLAY_API int ZKPlayClosePlayFile(int instance);

ZKPLAY_API int ZKPlayAdjustViewArea(int instance, int left, int right, int top, int bottom);
ZKPLAY_API int ZKPlayGetPlayPicSize(int instance, int *width, int *height);
ZKPLAY_API int ZKPlayGetImageiBpp(int instance);
ZKPLAY_API int ZKPlayGetPosImage(int instance, int x, int y, ZKPlayPosImage *position);
ZKPLAY_API int ZKPlayRegisterDrawFun_s(int instance, ZKPlayDrawCallback callback, void *user, ZKPlayWindow window);
ZKPLAY_API int ZKPlayRenderActualProportion(int instance, int on);
ZKPLAY_API int ZKPlaySetOsdString(int instance, int index, const ZKPlayOsdText *text);
ZKPLAY_API int ZKPlayRemoveOsdstring(int instance, int index);

ZKPLAY_API int ZKPlayCreatePicbylocalFile(int instance, const ZKPlayPicRequest *request);
ZKPLAY_API int ZKPlayConvertFileStart(int instance, const char *source, const char *target,
                                      void *user, ZKPlayConvertCallback callback);
ZKPLAY_API int ZKPlayConvertFileStop(int instance);

ZKPLAY_API int ZKPlayClearFlag(int flag);

#ifdef __cplusplus
}
#endif
