/* A native library for the extension tests: what a game's extension library
   does, kept small. Lines it prints go to standard output, flushed at once. */
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef void (*QueueEventFn)(int map, int subtype);
typedef int (*CreateMapFn)(int count, ...);
typedef void (*MapRealFn)(int map, const char* key, double value);
typedef void (*MapStringFn)(int map, const char* key, const char* value);

static int g_inits;
static int g_finals;
static char g_text[256];
static QueueEventFn g_queue;
static CreateMapFn g_createMap;
static MapRealFn g_mapReal;
static MapStringFn g_mapString;

static void Say(const char* what, int n) {
    printf("wf_test_extension: %s %d\n", what, n);
    fflush(stdout);
}

double wf_init(void) {
    Say("init", ++g_inits);
    return 0;
}

double wf_final(void) {
    Say("final", ++g_finals);
    return 0;
}

double wf_inits(void) { return g_inits; }

const char* wf_concat(const char* a, const char* b) {
    snprintf(g_text, sizeof g_text, "%s%s", a, b);
    return g_text;
}

const char* wf_null_text(void) { return NULL; }

double wf_sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
    return a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15 + a16;
}

/* Mixed kinds: the text's length times the real. */
double wf_scale_length(const char* text, double factor) { return (double)strlen(text) * factor; }

double wf_RegisterCallbacks(QueueEventFn queue, CreateMapFn createMap, MapRealFn mapReal, MapStringFn mapString) {
    g_queue = queue;
    g_createMap = createMap;
    g_mapReal = mapReal;
    g_mapString = mapString;
    Say("callbacks", 1);
    return 0;
}

/* Queues an event of the subtype with a map built through every callback. */
double wf_fire(double subtype) {
    if (!g_queue || !g_createMap || !g_mapReal || !g_mapString) return 0;
    int map = g_createMap(2, "source", 0.0, "native", "value", 42.0, (const char*)NULL);
    g_mapReal(map, "twice", 84.0);
    g_mapString(map, "word", "hello");
    g_queue(map, (int)subtype);
    return 1;
}

/* Maps built on a thread of the library's own: count maps, each made from
   pairs, added to through both callbacks and queued with the subtype. */
static pthread_t g_thread;
static int g_threadCount;
static int g_threadSubtype;
static int g_threadRunning;
static volatile int g_threadDone;

static void* BuildMaps(void* unused) {
    (void)unused;
    for (int i = 0; i < g_threadCount; ++i) {
        int map = g_createMap(2, "source", 0.0, "thread", "index", (double)i, (const char*)NULL);
        g_mapReal(map, "twice", 2.0 * i);
        g_mapString(map, "word", "hello");
        g_mapReal(map, "index", -1.0); /* the first value of a key stays */
        g_queue(map, g_threadSubtype);
    }
    __atomic_store_n(&g_threadDone, 1, __ATOMIC_RELEASE);
    return NULL;
}

double wf_thread_start(double count, double subtype) {
    if (g_threadRunning || !g_queue || !g_createMap || !g_mapReal || !g_mapString) return 0;
    g_threadCount = (int)count;
    g_threadSubtype = (int)subtype;
    g_threadDone = 0;
    if (pthread_create(&g_thread, NULL, BuildMaps, NULL) != 0) return 0;
    g_threadRunning = 1;
    return 1;
}

double wf_thread_done(void) { return __atomic_load_n(&g_threadDone, __ATOMIC_ACQUIRE); }

double wf_thread_join(void) {
    if (!g_threadRunning) return 0;
    pthread_join(g_thread, NULL);
    g_threadRunning = 0;
    return g_threadCount;
}

/* A thread adds to a map the game made and queues it. */
static int g_fillMap;

static void* FillMap(void* unused) {
    (void)unused;
    g_mapReal(g_fillMap, "from_thread", 1.0);
    g_mapString(g_fillMap, "word", "filled");
    g_queue(g_fillMap, g_threadSubtype);
    __atomic_store_n(&g_threadDone, 1, __ATOMIC_RELEASE);
    return NULL;
}

double wf_thread_fill(double map, double subtype) {
    if (g_threadRunning || !g_queue || !g_mapReal || !g_mapString) return 0;
    g_fillMap = (int)map;
    g_threadSubtype = (int)subtype;
    g_threadCount = 1;
    g_threadDone = 0;
    if (pthread_create(&g_thread, NULL, FillMap, NULL) != 0) return 0;
    g_threadRunning = 1;
    return 1;
}

/* One map made on a thread, given `count` keys of its own ("k0", "k1", ...)
   and then "k0" again (the first value of a key stays), queued with the
   subtype. */
static void* AddKeys(void* unused) {
    (void)unused;
    int map = g_createMap(1, "source", 0.0, "keys");
    char key[32];
    for (int i = 0; i < g_threadCount; ++i) {
        snprintf(key, sizeof key, "k%d", i);
        g_mapReal(map, key, (double)i);
    }
    g_mapReal(map, "k0", -1.0);
    g_queue(map, g_threadSubtype);
    __atomic_store_n(&g_threadDone, 1, __ATOMIC_RELEASE);
    return NULL;
}

double wf_thread_keys(double count, double subtype) {
    if (g_threadRunning || !g_queue || !g_createMap || !g_mapReal) return 0;
    g_threadCount = (int)count;
    g_threadSubtype = (int)subtype;
    g_threadDone = 0;
    if (pthread_create(&g_thread, NULL, AddKeys, NULL) != 0) return 0;
    g_threadRunning = 1;
    return 1;
}

/* Maps queued from a thread until `count` were tried: each made from pairs
   with a text of `bytes` bytes and queued with the subtype, or refused
   (-1). The thread keeps going after a refusal; join answers how many were
   made. */
static int g_floodBytes;
static int g_floodMade;

static void* Flood(void* unused) {
    (void)unused;
    static char text[1 << 20];
    int bytes = g_floodBytes < (int)sizeof text ? g_floodBytes : (int)sizeof text - 1;
    memset(text, 'x', (size_t)bytes);
    text[bytes] = '\0';
    g_floodMade = 0;
    for (int i = 0; i < g_threadCount; ++i) {
        int map = g_createMap(2, "index", (double)i, (const char*)NULL, "text", 0.0, text);
        if (map < 0) continue;
        g_queue(map, g_threadSubtype);
        ++g_floodMade;
    }
    __atomic_store_n(&g_threadDone, 1, __ATOMIC_RELEASE);
    return NULL;
}

double wf_flood_start(double count, double bytes, double subtype) {
    if (g_threadRunning || !g_queue || !g_createMap) return 0;
    g_threadCount = (int)count;
    g_floodBytes = (int)bytes;
    g_threadSubtype = (int)subtype;
    g_threadDone = 0;
    if (pthread_create(&g_thread, NULL, Flood, NULL) != 0) return 0;
    g_threadRunning = 1;
    return 1;
}

double wf_flood_made(void) { return g_floodMade; }

/* A thread that calls every callback in a tight loop until the process
   ends, and a destructor (run by the loader at the process's exit, after
   the runner's own exit handlers) that waits until the thread has made 1000
   more rounds of calls: calls after the runner's end are certain. */
static volatile long g_spinRounds;
static int g_spinning;
static int g_spinSubtype;
static int g_spinPoolMap; /* a map of the game's, added to */

static void* Spin(void* unused) {
    (void)unused;
    for (;;) {
        int map = g_createMap(1, "k", 1.0, (const char*)NULL);
        g_mapReal(map, "r", 2.0);
        g_mapString(map, "s", "t");
        g_queue(map, g_spinSubtype);
        g_mapReal(g_spinPoolMap, "r", 3.0);
        __atomic_add_fetch(&g_spinRounds, 1, __ATOMIC_RELEASE);
    }
    return NULL;
}

double wf_spin_start(double poolMap, double subtype) {
    if (g_spinning || !g_queue || !g_createMap || !g_mapReal || !g_mapString) return 0;
    g_spinPoolMap = (int)poolMap;
    g_spinSubtype = (int)subtype;
    pthread_t thread;
    if (pthread_create(&thread, NULL, Spin, NULL) != 0) return 0;
    pthread_detach(thread);
    g_spinning = 1;
    /* The thread is running before the game goes on. */
    while (__atomic_load_n(&g_spinRounds, __ATOMIC_ACQUIRE) < 100) sched_yield();
    return 1;
}

__attribute__((destructor)) static void AtExit(void) {
    if (!g_spinning) return;
    long from = __atomic_load_n(&g_spinRounds, __ATOMIC_ACQUIRE);
    long waited = 0;
    /* A stalled thread is reported rather than waited for without end. */
    while (__atomic_load_n(&g_spinRounds, __ATOMIC_ACQUIRE) < from + 1000 && waited < 100000000L) {
        sched_yield();
        ++waited;
    }
    char line[80];
    int n = snprintf(line, sizeof line, "wf_test_extension: rounds after the end %ld\n",
                     __atomic_load_n(&g_spinRounds, __ATOMIC_ACQUIRE) - from >= 1000 ? 1000L : -1L);
    if (write(1, line, (size_t)n) < 0) return;
}
