/*
 * QmxCalcDll: EEG signal algorithms for a single-channel headset.
 *
 * Contract
 * --------
 * Return codes: every function returning int answers one of QMX_RET_* (0 = success).
 * Functions other than QMX_SIG_RegisterCallback, QMX_SIG_Init, the two version functions and
 * QMX_SIG_Uninit first answer QMX_RET_NOT_INIT when the library is not initialised, then
 * QMX_RET_NO_CALLBACK when no callback is registered.
 *
 * Threads: every function may be called from any host thread; the library serialises them with its
 * state lock. The library runs two threads of its own between QMX_SIG_Init and QMX_SIG_Uninit: the
 * dispatcher thread, on which the registered callback always runs (one event at a time, in the
 * order posted), and the processing thread, which analyses raw-sample blocks. The callback runs
 * with no library lock held and may call QMX_SIG_Start, QMX_SIG_Pause, QMX_SIG_Stop and
 * QMX_SIG_DataStream; it must never call QMX_SIG_Uninit. QMX_SIG_Uninit waits for calls already
 * inside the library to leave; calls arriving while it runs answer QMX_RET_NOT_INIT.
 *
 * Ownership: the library copies every value it keeps during the call, except recorded data
 * (QMX_DATA_RECORDED), which stays the caller's and must stay unchanged and alive until the library
 * has left QMX_STATE_BULK. Version texts are constant and owned by the library. Profile records
 * passed to QMX_SIG_Profile are owned by the host.
 *
 * Events: the callback receives the nine 32-bit words of a QmxEvent in order. Result values are
 * IEEE-754 single-precision numbers passed as their bit patterns.
 */
#ifndef QMXCALCDLL_H
#define QMXCALCDLL_H

#include <stdint.h>

#if defined(_WIN32)
/* QmxCalcDll.dll's export table is its .def file; hosts link its import library or bind the entry points
 * by name at run time. */
#define QMX_API
#else
#define QMX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes shared by every function. */
enum {
    QMX_RET_OK = 0,           /* success */
    QMX_RET_FAIL = 1,         /* a lock, list or thread could not be made; value not configurable; pause during bulk */
    QMX_RET_ALREADY_INIT = 2, /* QMX_SIG_Init while initialised */
    QMX_RET_BAD_STATE = 3,    /* QMX_SIG_Start in a state that cannot start */
    QMX_RET_NOT_ACTIVE = 4,   /* QMX_SIG_Stop while nothing runs, pauses or analyses */
    QMX_RET_NOT_INIT = 5,     /* library not initialised */
    QMX_RET_NO_MEMORY = 6,    /* an allocation failed */
    QMX_RET_BAD_ARG = 7,      /* invalid argument */
    QMX_RET_DATA_REFUSED = 8, /* data type not accepted in the current state */
    QMX_RET_BAD_ALGO = 9,     /* algorithm bits outside QMX_SIG_ALL */
    QMX_RET_NO_ALGO = 10,     /* no algorithm named and none selected at initialisation */
    QMX_RET_NO_CALLBACK = 11  /* no event callback registered */
};

/* Algorithm bits; a selection is the OR of these. */
enum {
    QMX_SIG_ATTENTION = 0x0100,
    QMX_SIG_MEDITATION = 0x0200,
    QMX_SIG_BLINK = 0x0400,
    QMX_SIG_BANDPOWER = 0x4000,
    QMX_SIG_ALL = 0x4700
};

/* StateWord: state in bits 8-15 (bit 12 for QMX_STATE_RESERVED), reason of the last change in bits 0-7. */
enum {
    QMX_STATE_READY = 0x0100,
    QMX_STATE_RUNNING = 0x0200,
    QMX_STATE_BASELINE = 0x0300,
    QMX_STATE_STOPPED = 0x0400,
    QMX_STATE_PAUSED = 0x0500,
    QMX_STATE_RELEASED = 0x0600,
    QMX_STATE_BULK = 0x0800,
    QMX_STATE_RESERVED = 0x1000,
    QMX_STATE_MASK = 0xFF00,
    QMX_REASON_MASK = 0x00FF,

    /* Reasons; one enumeration with the states so that state | reason stays one type. */
    QMX_REASON_NONE = 0,
    QMX_REASON_PROFILE = 2,
    QMX_REASON_CALLBACK = 3,
    QMX_REASON_USER = 4,
    QMX_REASON_BASELINE = 6,
    QMX_REASON_SIGNAL = 7
};

/* Event kinds (word 0 of an event). */
enum { QMX_EVENT_STATE = 0x01000000, QMX_EVENT_SIGNAL = 0x02000000, QMX_EVENT_RESULT = 0x04000000 };

/* Signal-quality levels (word 1 of a SIGNAL event). */
enum { QMX_SIGNAL_GOOD = 0, QMX_SIGNAL_MEDIUM = 1, QMX_SIGNAL_POOR = 2, QMX_SIGNAL_NONE = 3 };

/* Data types taken by QMX_SIG_DataStream. */
enum {
    QMX_DATA_RAW = 1,         /* exactly 512 signed 16-bit samples */
    QMX_DATA_ATTENTION = 2,   /* exactly 1 value */
    QMX_DATA_MEDITATION = 3,  /* exactly 1 value */
    QMX_DATA_POOR_SIGNAL = 4, /* exactly 1 value: 0 perfect contact, 200 sensor off the head */
    QMX_DATA_RECORDED = 5     /* a positive multiple of 512 samples, kept by reference */
};

/* Operations of QMX_SIG_Profile. */
enum { QMX_PROFILE_SAVE = 0, QMX_PROFILE_DELETE = 1, QMX_PROFILE_LIST = 2, QMX_PROFILE_SELECT = 3 };

/* The record behind every event: nine 32-bit words. */
typedef struct QmxEvent {
    int32_t kind;      /* QMX_EVENT_* */
    int32_t code;      /* STATE: the new StateWord; SIGNAL: the level; RESULT: the algorithm bit */
    int32_t value[5];  /* RESULT only: float bit patterns */
    int32_t extra;     /* band power: analysis time in ms; blink: -1 */
    int32_t user_data; /* the value registered beside the callback */
} QmxEvent;

/* Host callback: the nine words of a QmxEvent in order. Its result is ignored. */
typedef int (*QmxEventCallback)(int32_t kind, int32_t code, int32_t value0, int32_t value1, int32_t value2,
                                int32_t value3, int32_t value4, int32_t extra, int32_t userData);

/* A user profile, exchanged with the host. */
typedef struct QmxProfile {
    int32_t id;
    char name[129]; /* at most 128 characters, zero-terminated */
    char dob[11];   /* at most 10 characters, zero-terminated */
    int32_t height;
    int32_t weight;
    uint8_t gender; /* 1 or 0 */
} QmxProfile;

QMX_API int QMX_SIG_Init(int algorithms, const char* directory);
QMX_API int QMX_SIG_Uninit(void);
QMX_API int QMX_SIG_RegisterCallback(QmxEventCallback callback, int userData);
QMX_API int QMX_SIG_Start(int forceBaseline);
QMX_API int QMX_SIG_Pause(void);
QMX_API int QMX_SIG_Stop(void);
QMX_API const char* QMX_SIG_SdkVersion(void);
QMX_API const char* QMX_SIG_AlgoVersion(int algorithms);
QMX_API int QMX_SIG_SetConfig(int algorithm, int setting, int unused1, int unused2);
QMX_API int QMX_SIG_DataStream(int type, const int16_t* data, int count);
/* Profiles live in "config.ini" of the directory given to QMX_SIG_Init, which is replaced whole through a
 * temporary file beside it. A save answers QMX_RET_BAD_ARG and writes nothing when a record's name or dob
 * is not zero-terminated within its field or holds a line break, '[', ']' or '='. */
QMX_API int QMX_SIG_Profile(int operation, QmxProfile*** profiles, int* count);

#ifdef __cplusplus
}
#endif

#endif /* QMXCALCDLL_H */
