/* A native library for the extension tests: what a game's extension library
   does, kept small. Lines it prints go to standard output, flushed at once. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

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
