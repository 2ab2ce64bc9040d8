#!/usr/bin/env python3
"""Checks the layers of src/ by the symbols of the built libraries.

The includes are checked by Layers_test.py; a function declared by hand
would still link, since every program links all the layers. So the objects
themselves are read:

  order     each layer's library may refer only to symbols defined in itself
            or in a layer before it: a symbol one of its objects leaves
            undefined that only a later layer defines is a call against the
            order.
  os-calls  only the platform layer (the first library) calls the operating
            system. Every other layer's objects may leave undefined only
            what the layers define, the C++ standard library and the
            libraries of C++ (mangled names) but for their parts that reach
            the system (OS_CXX below: files and folders of std::filesystem,
            file streams, threads started, joined or detached, sleeping,
            the system's entropy), the compiler's and sanitizers' run-time,
            and the C library's pure functions of OS_ALLOWED below (memory,
            strings, numbers, formatting into memory, the allocator);
            anything else (a system call's wrapper such as mprotect or open,
            threads, scheduling, semaphores, the loader, sockets, stack
            traces, the wrapped libraries' own functions) is a call that
            belongs behind src/platform.

Either check fails on a library that is missing or holds no object file: a
check of nothing passes nothing.

Usage: Layers_symbols.py [--os-calls] <lib of layer 1> <lib of layer 2> ...   (in layer order)
       Layers_symbols.py --self-test [C compiler]   builds small archives
                        with each kind of violation and checks that it is found
Prints each violation as "library(object): symbol ..." and exits 1 when there
is any.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# What the C library offers that computes on memory alone: any layer may
# call these. The standard headers' inline code (std::mutex, std::condition_variable,
# std::call_once, std::this_thread::get_id, std::shared_ptr) calls a few
# functions of the C library that wait on or name threads, and flags, from
# whichever object uses them: those are listed too, as the standard
# library's own. Sleeping is not (std::this_thread::sleep_for is an inline
# nanosleep): a layer sleeps through the platform's OS_SleepMillis.
OS_ALLOWED = set("""
memcpy memmove memset memcmp memchr memrchr memmem bcmp bzero explicit_bzero
strlen strnlen strcmp strncmp strcpy strncpy strcat strncat strchr strrchr strstr strspn strcspn strpbrk
strdup strndup strtok strtok_r strcoll strxfrm strcasecmp strncasecmp strerror strerror_r strsignal
wcslen wcscmp wmemcpy wmemmove wmemset wmemcmp wmemchr wcscoll wcsxfrm
mbrtowc wcrtomb mbstowcs wcstombs mbrlen mbsrtowcs wcsrtombs btowc wctob
strtod_l strtof_l strtold_l strtol_l strtoll_l strtoul_l strtoull_l fnmatch
iswlower_l iswupper_l iswalpha_l iswdigit_l iswspace_l iswpunct_l iswalnum_l iswprint_l iswctype_l wctype_l
towlower_l towupper_l tolower_l toupper_l strcoll_l strxfrm_l wcscoll_l wcsxfrm_l strftime_l wcsftime_l
nl_langinfo_l
isalpha isdigit isalnum isspace isupper islower isxdigit ispunct isprint iscntrl isgraph isblank
toupper tolower towupper towlower iswspace iswalpha iswdigit iswupper iswlower iswalnum iswpunct iswprint
__ctype_b_loc __ctype_tolower_loc __ctype_toupper_loc __ctype_get_mb_cur_max
atoi atol atoll atof strtol strtoll strtoul strtoull strtod strtof strtold strtoimax strtoumax
wcstol wcstoul wcstoll wcstoull wcstod wcstof wcstold
snprintf sprintf vsnprintf vsprintf sscanf vsscanf swprintf vswprintf
printf vprintf fprintf vfprintf puts fputs fputc putc putchar fwrite fflush
stdout stderr stdin
malloc calloc realloc free aligned_alloc posix_memalign memalign
qsort bsearch abs labs llabs div ldiv lldiv rand srand rand_r
abort exit _exit atexit at_quick_exit quick_exit __cxa_atexit __cxa_thread_atexit_impl
__errno_location __assert_fail __stack_chk_fail __stack_chk_guard
setjmp _setjmp longjmp __longjmp_chk __sigsetjmp siglongjmp
localeconv setlocale newlocale freelocale uselocale duplocale
time gmtime gmtime_r localtime localtime_r mktime timegm difftime strftime
clock_gettime
acos acosf acosh acoshf asin asinf asinh asinhf atan atanf atan2 atan2f atanh atanhf
cbrt cbrtf ceil ceilf copysign copysignf cos cosf cosh coshf erf erff erfc erfcf exp expf exp2 exp2f expm1 expm1f
fabs fabsf fdim fdimf floor floorf fma fmaf fmax fmaxf fmin fminf fmod fmodf frexp frexpf hypot hypotf
ilogb ilogbf ldexp ldexpf lgamma lgammaf llrint llrintf llround llroundf log logf log10 log10f log1p log1pf
log2 log2f logb logbf lrint lrintf lround lroundf modf modff nan nanf nearbyint nearbyintf nextafter nextafterf
pow powf remainder remainderf remquo remquof rint rintf round roundf scalbn scalbnf scalbln sin sinf sincos sincosf
sinh sinhf sqrt sqrtf tan tanf tanh tanhf tgamma tgammaf trunc truncf
__isnan __isnanf __isinf __isinff __finite __finitef __fpclassify __fpclassifyf __signbit __signbitf
pthread_mutex_lock pthread_mutex_unlock pthread_mutex_trylock pthread_mutex_timedlock pthread_mutex_destroy
pthread_cond_wait pthread_cond_timedwait pthread_cond_clockwait pthread_cond_signal pthread_cond_broadcast
pthread_cond_destroy pthread_once pthread_self pthread_equal pthread_key_create __pthread_key_create
pthread_getspecific pthread_setspecific pthread_rwlock_rdlock pthread_rwlock_wrlock pthread_rwlock_unlock
pthread_rwlock_tryrdlock pthread_rwlock_trywrlock pthread_rwlock_destroy sched_yield
__libc_single_threaded
""".split())

# Pure C libraries of our own dependencies that compute on memory (Ogg
# Vorbis, MP3, PNG, JPEG and GIF decoding, JSON, the shader cross-compiler's
# C interface, compression): their input and output pass through our own
# functions, and they reach the system through no one. Their functions that
# open a file by name or descriptor are OS calls all the same.
OS_ALLOWED_PREFIXES = ("ov_", "vorbis_", "ogg_", "mpg123_", "png_", "jpeg_", "DGif", "GifError", "json_", "spvc_",
                       "FT_", "inflate", "deflate", "crc32", "adler32", "compress", "uncompress")
OS_DENIED = {"ov_fopen", "ov_open", "mpg123_open", "mpg123_open_fd", "mpg123_open_fixed", "png_init_io",
             "jpeg_stdio_src", "jpeg_stdio_dest", "DGifOpenFileName", "DGifOpenFileHandle", "FT_New_Face",
             "FT_Attach_File"}

# The C++ library's parts that reach the system, each a name for the reports
# and for OS_KNOWN, and a pattern of the demangled symbols that use it (the
# GNU library's spellings and LLVM's, whose names sit in std::__1 and
# std::__fs). A path of std::filesystem computes on memory alone, and so does
# a filesystem_error; everything else of std::filesystem touches the files.
OS_CXX = {
    "std::filesystem": re.compile(r"^std::(?:__1::)?(?:__fs::)?filesystem::(?!(?:__cxx11::)?(?:path|filesystem_error)\b)"),
    "file streams": re.compile(r"^std::(?:__1::)?(?:basic_(?:i|o)?fstream|basic_filebuf|__basic_file)<"),
    "threads": re.compile(r"^std::(?:__1::)?(?:thread::(?:_M_start_thread|join|detach|hardware_concurrency)|"
                          r"jthread::|__libcpp_thread_create|__thread_struct)"),
    "sleeping": re.compile(r"^std::(?:__1::)?this_thread::(?:__sleep_for|sleep_for|sleep_until)\b"),
    "entropy": re.compile(r"^std::(?:__1::)?random_device::"),
}

# Calls of the system outside src/platform that the tree still makes, each
# by its object (a C++ part by its name in OS_CXX): kept until they move behind the platform layer (files read
# and written through the C library's streams, the environment read). A
# call of one of these symbols by any other object fails, and so does an
# entry here that no object makes any more.
OS_KNOWN = {
    ("libwf_gamedata.a(Error_Window.cpp.o)", "getenv"),
    ("libwf_world.a(IO_Main.cpp.o)", "fclose"),
    ("libwf_world.a(IO_Main.cpp.o)", "fread"),
    ("libwf_world.a(IO_Main.cpp.o)", "getenv"),
    ("libwf_world.a(IO_Main.cpp.o)", "setvbuf"),
    ("libwf_world.a(HighScore.cpp.o)", "fclose"),
    ("libwf_world.a(HighScore.cpp.o)", "fopen"),
    ("libwf_builtins.a(Function_File_System.cpp.o)", "remove"),
    ("libwf_builtins.a(Function_File_System.cpp.o)", "rename"),
    ("libwf_debug.a(Debugger_Link.cpp.o)", "getenv"),
    ("libwf_debug.a(Profiler.cpp.o)", "fclose"),
    ("libwf_extensions.a(Steam_Main.cpp.o)", "fclose"),
    ("libwf_extensions.a(Steam_Main.cpp.o)", "fopen"),
}

# Symbols the compiler, its run-time and the sanitizers make, and the C++
# run-time's unmangled ones.
RUNTIME_PREFIXES = ("__asan", "___asan", "__ubsan", "__sanitizer", "__sancov", "__llvm", "__lsan", "__msan",
                    "__tsan", "__odr_asan", "__cxa_", "__gxx_personality", "_Unwind_", "__dynamic_cast",
                    "__clang_call_terminate", "_GLOBAL_OFFSET_TABLE_", "__dso_handle", "__tls_get_addr",
                    "_ITM_", "__gmon_start__", "__once_proxy", "__cpu_model", "__cpu_indicator_init",
                    "__popcount", "__mul", "__div", "__udiv", "__mod", "__umod", "__fix", "__float", "DW.ref.",
                    "__start___sancov", "__stop___sancov")

# The fortified (_FORTIFY_SOURCE) and versioned names of the same functions.
FORTIFIED = re.compile(r"^__(\w+?)_chk$|^__isoc\d\d_(\w+)$")


def members(library):
    """The object files of a static library: [(name, defined, undefined)]."""
    out = subprocess.run(["nm", "-A", "-g", "-P", library], check=True, capture_output=True, text=True).stdout
    table = {}
    listed = subprocess.run(["ar", "t", library], check=True, capture_output=True, text=True).stdout.split()
    for name in listed:
        table.setdefault(name, (set(), set()))
    for line in out.splitlines():
        # "lib.a[member.o]: name type [value size]"
        m = re.match(r"^.*\[([^\]]+)\]: (\S+) (\S)", line)
        if not m:
            continue
        member, name, kind = m.groups()
        defined, undefined = table.setdefault(member, (set(), set()))
        (undefined if kind in ("U", "w", "v") else defined).add(name)
    return [(name, d, u) for name, (d, u) in table.items()]


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def load(libraries):
    """[(library, members)] and the problems of libraries missing or empty."""
    tables, problems = [], []
    for lib in libraries:
        if not os.path.isfile(lib):
            problems.append(f"{os.path.basename(lib)}: no such library ({lib}): build it first")
            continue
        objects = members(lib)
        if not objects:
            problems.append(f"{os.path.basename(lib)}: holds no object file")
        tables.append((lib, objects))
    return tables, problems


def where(lib, member):
    return f"{os.path.basename(lib)}({member})"


def order_problems(tables):
    """Each object's symbol that only a later layer defines."""
    found = []
    for i, (lib, objects) in enumerate(tables):
        below = set()
        for _, objs in tables[: i + 1]:
            for _, defined, _ in objs:
                below |= defined
        for member, _, undefined in objects:
            for name in sorted(undefined - below):
                owners = [where(l, m) for l, objs in tables[i + 1:] for m, d, _ in objs if name in d]
                if owners:
                    found.append((where(lib, member), name, f"defined in {owners[0]}, a later layer"))
    return found


def os_cxx_part(readable):
    """The part of the C++ library (a key of OS_CXX) a demangled symbol
    reaches the system through, or None."""
    return next((part for part, pattern in OS_CXX.items() if pattern.match(readable)), None)


def os_allowed(name):
    if name in OS_DENIED:
        return False
    if name.startswith("_Z") or name.startswith(RUNTIME_PREFIXES) or name.startswith(OS_ALLOWED_PREFIXES):
        return True
    m = FORTIFIED.match(name)
    plain = next(g for g in m.groups() if g) if m else name
    return plain in OS_ALLOWED


def os_call_problems(tables, known):
    """Each object outside the first (platform) library that calls what the
    layers do not define and OS_ALLOWED does not hold (but for the known
    calls), and each known call that no object makes any more."""
    ours = set()
    for _, objects in tables:
        for _, defined, _ in objects:
            ours |= defined
    found, made = [], set()
    outside = [(where(lib, member), name) for lib, objects in tables[1:] for member, _, undefined in objects
               for name in sorted(undefined - ours)]
    mangled = sorted({name for _, name in outside if name.startswith("_Z")})
    part_of = {name: os_cxx_part(text) for name, text in zip(mangled, demangle(mangled) if mangled else [])}
    reported = set()
    for place, name in outside:
        part = part_of.get(name)
        if part is not None:
            # One report for each part an object uses, by its first symbol.
            if (place, part) in known:
                made.add((place, part))
            elif (place, part) not in reported:
                reported.add((place, part))
                found.append((place, name, f"the C++ library's {part}: an operating-system call outside src/platform"))
        elif (place, name) in known:
            made.add((place, name))
        elif not os_allowed(name):
            found.append((place, name, "an operating-system call outside src/platform"))
    libraries = {os.path.basename(lib) for lib, _ in tables}
    for place, name in sorted(known - made):
        if place.split("(")[0] in libraries:
            found.append((place, name, "listed in OS_KNOWN but no longer called there: take it out"))
    return found


def report(problems, found):
    readable = demangle([name for _, name, _ in found]) if found else []
    lines = problems + [f"{place}: {text} ({why})" for (place, _, why), text in zip(found, readable)]
    return lines


def check(libraries, os_calls, known=None):
    tables, problems = load(libraries)
    found = os_call_problems(tables, OS_KNOWN if known is None else known) if os_calls else order_problems(tables)
    return report(problems, found)


def self_test(compiler):
    """Builds three small layer libraries (platform, a middle one and a later
    one) of C objects; the clean set passes both checks, and each planted
    fault, alone, must be found naming its object and symbol."""
    clean = {
        "platform": {"Pages.c": "int mprotect(void*, unsigned long, int);\n"
                                "int Pages_Protect(void* p) { return mprotect(p, 4096, 1); }\n"},
        "value": {"Value.c": "#include <string.h>\nint Pages_Protect(void*);\n"
                             "int Value_Copy(char* d, const char* s) { memcpy(d, s, strlen(s)); "
                             "return Pages_Protect(d); }\n"},
        "world": {"World.c": "int Value_Copy(char*, const char*);\n"
                             "int World_Step(char* d) { return Value_Copy(d, \"x\"); }\n"},
    }
    plants = {
        "a call to a later layer": ("value", "Up.c", "int World_Step(char*);\nint Up(char* d) { return World_Step(d); }\n",
                                    False, "libwf_value.a(Up.o): World_Step (defined in libwf_world.a(World.o)"),
        "a system call declared by hand": ("value", "Hand.c", "int mprotect(void*, unsigned long, int);\n"
                                           "int Hand(void* p) { return mprotect(p, 4096, 3); }\n",
                                           True, "libwf_value.a(Hand.o): mprotect (an operating-system call"),
        "a thread made outside the platform": ("world", "Spawn.c", "#include <pthread.h>\nstatic void* Run(void* a) "
                                               "{ return a; }\nint Spawn(pthread_t* t) { return pthread_create(t, 0, "
                                               "Run, 0); }\n", True, "libwf_world.a(Spawn.o): pthread_create"),
        "the loader outside the platform": ("world", "Load.c", "#include <dlfcn.h>\nvoid* Load(const char* n) "
                                            "{ return dlopen(n, 0); }\n", True, "libwf_world.a(Load.o): dlopen"),
        "an empty library": ("value", None, None, False, "libwf_value.a: holds no object file"),
        "a known call made by another object": ("world", "Other.c", "#include <stdio.h>\nvoid* Other(void) "
                                                "{ return fopen(\"x\", \"r\"); }\n", True,
                                                "libwf_world.a(Other.o): fopen (an operating-system call"),
    }
    # The C++ library's parts that reach the system, each in a layer other
    # than the platform; what computes on memory (a path, a string, a lock,
    # the thread's own id) passes in the clean set.
    clean["value"]["Pure.cpp"] = ("#include <filesystem>\n#include <mutex>\n#include <string>\n#include <thread>\n"
                                  "std::mutex lock;\nstd::string Leaf(const char* p) { std::lock_guard<std::mutex> "
                                  "hold(lock); return std::filesystem::path(p).filename().string(); }\n"
                                  "bool Mine(std::thread::id id) { return id == std::this_thread::get_id(); }\n")
    cxx = {
        "std::filesystem::remove": ("Remove.cpp", "#include <filesystem>\nbool Drop(const char* p) "
                                                  "{ return std::filesystem::remove(p); }\n", "std::filesystem"),
        "a folder walked with std::filesystem": (
            "Walk.cpp", "#include <filesystem>\nint Count(const char* p) { int n = 0; for (auto& e : "
                        "std::filesystem::directory_iterator(p)) n += e.is_regular_file(); return n; }\n",
            "std::filesystem"),
        "a file stream": ("Stream.cpp", "#include <fstream>\n#include <string>\nstd::string Read(const char* p) "
                                        "{ std::ifstream f(p); std::string s; f >> s; return s; }\n", "file streams"),
        "a std::thread started": ("Thread.cpp", "#include <thread>\nvoid Start() { std::thread t([] {}); "
                                                "t.join(); }\n", "threads"),
        "std::this_thread::sleep_for": ("Sleep.cpp", "#include <chrono>\n#include <thread>\nvoid Nap() "
                                                     "{ std::this_thread::sleep_for(std::chrono::milliseconds(1)); }\n",
                                        "sleep"),
        "the system's entropy": ("Entropy.cpp", "#include <random>\nunsigned Seed() { std::random_device d; "
                                                "return d(); }\n", "entropy"),
    }
    for what, (name, text, part) in cxx.items():
        stem = name.split(".")[0]
        plants[what + " outside the platform"] = ("value", name, text, True, f"libwf_value.a({stem}.o): ")
        plants[what + " outside the platform"] += (part,)
    # A call kept on purpose: the clean set makes it, so it passes there; an
    # entry that nothing makes any more fails (the empty library's case).
    clean["value"]["Known.c"] = "#include <stdio.h>\nvoid* Known(void) { return fopen(\"x\", \"r\"); }\n"
    clean["world"]["Pool.cpp"] = "#include <thread>\nvoid Pool() { std::thread([] {}).detach(); }\n"
    known = {("libwf_value.a(Known.o)", "fopen"), ("libwf_world.a(Pool.o)", "threads")}
    plants["a known part of the C++ library used by another object"] = (
        "value", "Other.cpp", "#include <thread>\nvoid Other() { std::thread([] {}).detach(); }\n", True,
        "libwf_value.a(Other.o): ", "threads")
    plants["an empty library"] = ("value", None, None, False, ["libwf_value.a: holds no object file",
                                                               "libwf_value.a(Known.o): fopen (listed in OS_KNOWN"])
    failures = []
    compiled = {}  # (layer, name, text): its object, each compiled once
    objects_root = tempfile.mkdtemp()

    def build(root, layers):
        libs = []
        for layer, files in layers.items():
            lib = os.path.join(root, f"libwf_{layer}.a")
            objects = []
            for name, text in files.items():
                key = (layer, name, text)
                if key not in compiled:
                    folder = os.path.join(objects_root, str(len(compiled)))
                    os.makedirs(folder)
                    src = os.path.join(folder, name)
                    stem, suffix = os.path.splitext(name)
                    with open(src, "w", encoding="utf-8") as f:
                        f.write(text)
                    compiled[key] = os.path.join(folder, stem + ".o")
                    language = ["-x", "c++", "-std=c++17"] if suffix == ".cpp" else []
                    subprocess.run([compiler] + language + ["-c", "-O0", "-w", src, "-o", compiled[key]], check=True)
                objects.append(compiled[key])
            subprocess.run(["ar", "rcs", lib] + objects, check=True)
            libs.append(lib)
        return libs

    for what, (layer, name, text, os_calls, expected, *also) in [("the clean set", (None, None, None, None, None))] + list(
            plants.items()):
        layers = {k: dict(v) for k, v in clean.items()}
        if name is not None:
            layers[layer][name] = text
        elif layer is not None:
            layers[layer] = {}
        with tempfile.TemporaryDirectory() as root:
            libs = build(root, layers)
            found = check(libs, False) + check(libs, True, known)
        if expected is None and found:
            failures.append(f"{what} fails: {found}")
        elif expected is not None and not all(any(e in p and all(a in p for a in also) for p in found)
                                              for e in ([expected] if isinstance(expected, str) else expected)):
            failures.append(f"{what} is not found (expected '{expected}'): {found}")
    shutil.rmtree(objects_root, ignore_errors=True)
    for f in failures:
        print("self-test:", f)
    if failures:
        return 1
    print(f"self-test: the clean libraries pass and all {len(plants)} planted faults are found")
    return 0


def main(argv):
    if argv[:1] == ["--self-test"]:
        compiler = argv[1] if len(argv) > 1 else (shutil.which("cc") or shutil.which("clang") or "gcc")
        return self_test(compiler)
    os_calls = argv[:1] == ["--os-calls"]
    libraries = argv[1:] if os_calls else argv
    if len(libraries) < 2:
        print(__doc__)
        return 2
    lines = check(libraries, os_calls)
    for line in lines:
        print(line)
    if lines:
        return 1
    what = "no operating-system call outside src/platform" if os_calls else "no call against the layer order"
    print(f"{len(libraries)} libraries: {what}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
