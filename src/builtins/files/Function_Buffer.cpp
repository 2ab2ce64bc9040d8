// The buffer builtins of the "Buffers.." group.
#include "builtins/files/Function_Buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtins/Builtin_Registrars.h"
#include "builtins/files/Buffer_Values.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Surface_Services.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// Joins the prefix, which names the calling builtin or is empty, to the message. Text beyond 255
// characters is cut off by snprintf, not written past the array.
void Report(const char* prefix, const char* text) {
    char message[256];
    std::snprintf(message, sizeof message, "%s%s", prefix, text);
    Code_ReportRuntimeError(message, false);
}

bool IsNumber(const SValue& v) {
    const uint32_t k = v.kind;  // whole word: a marked ds id is not a plain number
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

int64_t Int(const SValue* args, int i) { return BufferArg_Int(args, i); }

bool IsTextType(int64_t type) { return type == eBuffer_String || type == eBuffer_Text; }

// The 8-byte payload a typed write, poke or fill takes: the text pointer for
// the text types, else the real.
struct SPayload {
    // The two members share the same eight bytes, and nothing records which one was set. The type
    // code passed along with the payload is what tells the buffer how to read it, so the two must
    // always agree.
    union {
        double real;
        const char* text;
    };
};

// The value must be a string for the text types and a real for the others;
// otherwise `refusal` is reported and the call does nothing.
bool PayloadOf(const SValue& value, int64_t type, SPayload* out, const char* refusal) {
    // The whole kind word is compared, so a number type takes a plain real only: an int32, an
    // int64 or a value with a flag set is refused here even though IsNumber accepts the first two.
    const bool text = IsTextType(type);
    if (value.kind != (text ? VALUE_STRING : VALUE_REAL)) {
        Code_ReportRuntimeError(refusal, false);
        return false;
    }
    // A string value may have a null pointer, which is passed on as empty text. The pointer is
    // borrowed from the argument and holds only while the arguments do.
    if (text)
        out->text = value.str != nullptr ? value.str : "";
    else
        out->real = value.real;
    return true;
}

// Lets a builtin set a result more than once, such as -1 at the start and the real answer at the
// end, without leaking a string or array that result held.
void SetReal(SValue* result, double d) {
    const uint32_t kind = result->Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) SValue_Free(result);  // nothing else holds memory
    *result = SValue_Real(d);
}

// A real argument as the integer Int gives, when that integer is in
// 0..INT32_MAX (which NaN never is).
bool RealToIndex(double d, int32_t* out) {
    // The lower bound is -1 and not 0 because the cast drops the fraction: -0.5 becomes 0 and is
    // accepted, as 2147483647.5 is, becoming INT32_MAX. The test is written as a negation so that
    // NaN, which fails both comparisons, is refused before a cast that would be undefined.
    if (!(d > -1.0 && d < 2147483648.0)) return false;
    *out = static_cast<int32_t>(d);
    return true;
}

// buffer_get_surface / buffer_set_surface: (buffer, surface, mode, offset, row gap).
IBuffer* SurfaceCall(int argc, SValue* args, const char* prefix) {
    // Checks run from cheap to specific: count and kinds, then the buffer, then the surface. Each
    // failure has been reported by the time null comes back, so callers just stop.
    if (!BufferArg_Check(argc, args, "nnnnn", prefix)) return nullptr;
    IBuffer* buffer = BufferArg_Get(args, 0, prefix);
    if (buffer == nullptr) return nullptr;
    if (!Surface_Exists(static_cast<int>(Int(args, 1)))) {
        Report(prefix, "surface does not exist");
        return nullptr;
    }
    return buffer;
}

// A new grow buffer filled by a loader; registered when the loader succeeds,
// else destroyed with "Cannot load buffer file".
template <typename Loader>
void LoadIntoNewBuffer(SValue* result, Loader load) {
    // The buffer belongs to this function until Buffer_Register takes it. If the loader fails it
    // was never registered, has no id, and must be deleted here. Result is not written on failure,
    // so callers put their -1 there beforehand.
    auto* buffer = new Buffer_Standard();
    if (load(buffer)) {
        SetReal(result, Buffer_Register(buffer));
        return;
    }
    delete buffer;
    Code_ReportRuntimeError("Cannot load buffer file", false);
}

}  // namespace

// Reads a number of the three numeric kinds as an integer; reals lose their fraction, so 2.9 gives
// 2. Other kinds give 0, so the kind must be checked with BufferArg_Check first wherever 0 would
// be a meaningful answer.
int64_t BufferArg_Int(const SValue* args, int i) {
    const SValue& v = args[i];
    if (v.Kind() == VALUE_INT64) return v.i64;
    if (v.Kind() == VALUE_INT32) return v.i32;
    if (v.Kind() == VALUE_REAL) return Real_Trunc64(v.real);
    return 0;
}

bool BufferArg_Check(int argc, const SValue* args, const char* pattern, const char* prefix) {
    // The pattern has one character for each argument, so its length is the exact count required:
    // "nn*" accepts three arguments and no other number. In it n is a number, * is any value, and
    // any other letter demands a string.
    if (argc != static_cast<int>(std::strlen(pattern))) {
        Report(prefix, "Illegal argument count");
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        const bool ok = pattern[i] == '*' || (pattern[i] == 'n' ? IsNumber(args[i]) : args[i].kind == VALUE_STRING);
        if (!ok) {
            Report(prefix, "Illegal argument type");
            return false;
        }
    }
    return true;
}

IBuffer* BufferArg_Find(const SValue* args, int i) {
    const int64_t id = Int(args, i);
    // The range is tested on the 64-bit value before the cast. Without that, 4294967296 would
    // shrink to 0 and name a different buffer.
    return id >= 0 && id <= INT32_MAX ? Buffer_Get(static_cast<int32_t>(id)) : nullptr;
}

// Same lookup as BufferArg_Find, but a miss is reported. Builtins that stay silent or word their
// own message use Find instead.
IBuffer* BufferArg_Get(const SValue* args, int i, const char* prefix) {
    IBuffer* buffer = BufferArg_Find(args, i);
    if (buffer == nullptr) Report(prefix, "Illegal Buffer Index");
    return buffer;
}

WF_BUILTIN(F_BUFFER_Create) {
    // The -1 goes in before any check, so each early return below hands the script a failure
    // value.
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "nnn", "buffer_create: ")) return;
    const int64_t size = Int(args, 0);
    const int64_t kind = Int(args, 1);
    const int64_t alignment = Int(args, 2);
    // The checks run in the order size, alignment, kind, and the first that fails gives the only
    // message.
    if (size < 1 || size > kBufferMaxSize) {
        Code_ReportRuntimeError("buffer_create: Illegal size", false);
        return;
    }
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        Code_ReportRuntimeError("buffer_create: Illegal alignment size", false);
        return;
    }
    if (!Buffer_KindValid(kind)) {
        VM_Error(
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
        return;
    }
    SetReal(result, Buffer_Create(size, kind, static_cast<int>(alignment)));
}

WF_BUILTIN(F_BUFFER_Delete) {
    if (!BufferArg_Check(argc, args, "n")) return;
    // An id that names no buffer is ignored without a report, so deleting the same buffer twice is
    // harmless to the script.
    IBuffer* buffer = BufferArg_Find(args, 0);
    if (buffer == nullptr) return;
    // While the count is above zero something still works on this buffer, so it is kept and the
    // script has to ask again later.
    if (buffer->m_InUseCount > 0) {
        Code_ReportRuntimeError("Cannot delete buffer, it's in use", false);
        return;
    }
    // The cast loses nothing, since BufferArg_Find has already accepted this id as within 0 to
    // INT32_MAX.
    Buffer_Delete(static_cast<int32_t>(Int(args, 0)));
}

namespace {

// buffer_write with every check; reports what is wrong.
[[gnu::noinline]] void WriteChecked(SValue* result, int argc, SValue* args) {
    // Result is -1 for a refused call and otherwise the code that the buffer's Write returns.
    // Staying out of line keeps this slower path from being merged into F_BUFFER_Write.
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "nn*")) return;
    IBuffer* buffer = BufferArg_Get(args, 0);
    if (buffer == nullptr) return;
    const int64_t type = Int(args, 1);
    SPayload payload;
    if (!PayloadOf(args[2], type, &payload, "Wrong wfl type for buffer type")) return;
    SetReal(result, buffer->Write(static_cast<int>(type), &payload));
}

}  // namespace

// Or'ing the kind words gives zero only if each of them is zero. With a nonzero real kind, say 1,
// a mix of kinds 0 and 1 would also give 1 and pass the test.
static_assert(VALUE_REAL == 0, "F_BUFFER_Write tests three kinds at once");

WF_BUILTIN(F_BUFFER_Write) {
    // The common call, three plain reals naming a buffer and a number type,
    // goes straight to the write (kind words or'ed: a plain real is all
    // zero, flags included); anything else takes WriteChecked, which gives
    // the same answers and reports what is wrong.
    int32_t id, type;
    // The order of the conditions matters: the count comes first because args[2] may not exist,
    // and the kinds come before the real members are read. Text types are left out because their
    // payload is a pointer.
    if (argc == 3 && (args[0].kind | args[1].kind | args[2].kind) == VALUE_REAL && RealToIndex(args[0].real, &id) &&
        RealToIndex(args[1].real, &type) && !IsTextType(type)) {
        // An id without a buffer falls through to WriteChecked, which looks it up again and makes
        // the report.
        if (IBuffer* buffer = Buffer_Get(id)) {
            // True means the value has been written and nothing more is needed; otherwise
            // WriteItem does the write and supplies the result code.
            if (buffer->WriteByteInline(type, args[2].real)) {
                SetReal(result, eBufferResult_OK);
                return;
            }
            SPayload payload;
            payload.real = args[2].real;
            SetReal(result, buffer->WriteItem(type, &payload));
            return;
        }
    }
    WriteChecked(result, argc, args);
}

WF_BUILTIN(F_BUFFER_Read) {
    if (!BufferArg_Check(argc, args, "nn")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) {
        // The old result is released only after the arguments have passed, because Buffer_Read
        // overwrites the value without freeing it. A refused call therefore leaves result
        // untouched. The code returned by Buffer_Read is not passed to the script.
        SValue_Free(result);
        Buffer_Read(buffer, static_cast<int>(Int(args, 1)), result);
    }
}

WF_BUILTIN(F_BUFFER_Poke) {
    if (!BufferArg_Check(argc, args, "nnn*")) return;
    IBuffer* buffer = BufferArg_Get(args, 0);
    if (buffer == nullptr) return;
    const int64_t type = Int(args, 2);
    SPayload payload;
    if (!PayloadOf(args[3], type, &payload, "Illegal argument type")) return;
    // The script's order is buffer, offset, type, value. The payload is filled from the fourth
    // argument but must match the third, which is why the type is read first.
    buffer->Poke(Int(args, 1), static_cast<int>(type), &payload);
}

WF_BUILTIN(F_BUFFER_Peek) {
    if (!BufferArg_Check(argc, args, "nnn")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) {
        // Released here for the same reason as in F_BUFFER_Read: Buffer_Peek writes over the value
        // as it stands.
        SValue_Free(result);
        Buffer_Peek(buffer, Int(args, 1), static_cast<int>(Int(args, 2)), result);
    }
}

WF_BUILTIN(F_BUFFER_Seek) {
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "nnn")) return;
    // A bad buffer leaves the -1 set above; otherwise the script gets whatever Seek returns.
    if (IBuffer* buffer = BufferArg_Get(args, 0))
        SetReal(result, buffer->Seek(static_cast<int>(Int(args, 1)), Int(args, 2)));
}

WF_BUILTIN(F_BUFFER_Save) {
    if (!BufferArg_Check(argc, args, "ns")) return;
    // Offset 0 with the current size covers the whole buffer, while buffer_save_ext passes the
    // script's own range.
    if (IBuffer* buffer = BufferArg_Get(args, 0)) buffer->Save(args[1].str, 0, buffer->GetSize());
}

WF_BUILTIN(F_BUFFER_Save_Ext) {
    if (!BufferArg_Check(argc, args, "nsnn")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) buffer->Save(args[1].str, Int(args, 2), Int(args, 3));
}

WF_BUILTIN(F_BUFFER_Load) {
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "s")) return;
    const char* name = args[0].str;
    // The loader runs before LoadIntoNewBuffer returns, so capturing the bare name pointer is
    // enough: the argument that owns the text outlives it.
    LoadIntoNewBuffer(result, [name](IBuffer* b) { return b->Load(name, 0, -1, 0); });
}

WF_BUILTIN(F_BUFFER_Load_Ext) {
    if (!BufferArg_Check(argc, args, "nsn")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) buffer->Load(args[1].str, 0, -1, Int(args, 2));
}

WF_BUILTIN(F_BUFFER_Load_Partial) {
    if (!BufferArg_Check(argc, args, "nsnnn")) return;
    // The script's last three arguments go to Load in the order given. F_BUFFER_Load_Ext fixes the
    // first two of them at 0 and -1 and takes only the last from the script.
    if (IBuffer* buffer = BufferArg_Get(args, 0)) buffer->Load(args[1].str, Int(args, 2), Int(args, 3), Int(args, 4));
}

WF_BUILTIN(F_BUFFER_Copy) {
    if (!BufferArg_Check(argc, args, "nnnnn")) return;
    // Both buffers are looked up without a report, so that one message covers a miss on either
    // side.
    IBuffer* source = BufferArg_Find(args, 0);
    IBuffer* dest = BufferArg_Find(args, 3);
    if (source == nullptr || dest == nullptr) {
        Code_ReportRuntimeError("Illegal Source Buffer Index", false);
        return;
    }
    // Compared by pointer after the lookup, so two arguments that differ as written, such as 1 and
    // 1.5, are still recognised as the same buffer.
    if (source == dest) {
        Code_ReportRuntimeError("Source and Destination buffers can't be the same", false);
        return;
    }
    source->Copy(Int(args, 1), Int(args, 2), dest, Int(args, 4));
}

WF_BUILTIN(F_BUFFER_Fill) {
    if (!BufferArg_Check(argc, args, "nnn*n")) return;
    IBuffer* buffer = BufferArg_Get(args, 0);
    if (buffer == nullptr) return;
    const int64_t type = Int(args, 2);
    SPayload payload;
    if (!PayloadOf(args[3], type, &payload, "Illegal argument type")) return;
    // The size is the script's last argument but Fill's second, so arguments 1 and 4 stand side by
    // side here.
    buffer->Fill(Int(args, 1), Int(args, 4), static_cast<int>(type), &payload, -1, true);
}

WF_BUILTIN(F_BUFFER_Get_Size) {
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "n")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) SetReal(result, buffer->GetSize());
}

WF_BUILTIN(F_BUFFER_Tell) {
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "n")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) SetReal(result, buffer->GetPosition());
}

WF_BUILTIN(F_BUFFER_Resize) {
    if (!BufferArg_Check(argc, args, "nn")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) buffer->Resize(Int(args, 1));  // refuses a negative size
}

namespace {

using DigestFn = void (*)(IBuffer*, SValue*, int64_t, int64_t);
// Shared by both digest builtins, which differ only in the function passed in. Result becomes a
// string before any check, so a refused call or a digest that makes no text still returns a string
// value and not a number.
void Digest(SValue* result, int argc, SValue* args, DigestFn digest) {
    SValue_Free(result);
    result->kind = VALUE_STRING;  // a string without text unless one is made
    result->str = nullptr;
    if (!BufferArg_Check(argc, args, "nnn")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) digest(buffer, result, Int(args, 1), Int(args, 2));
}

}  // namespace

WF_BUILTIN(F_BUFFER_MD5) { Digest(result, argc, args, Buffer_MD5); }
WF_BUILTIN(F_BUFFER_SHA1) { Digest(result, argc, args, Buffer_SHA1); }

WF_BUILTIN(F_BUFFER_Base64_Encode) {
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "nnn")) return;
    IBuffer* buffer = BufferArg_Get(args, 0);
    if (buffer == nullptr) return;
    // The temporary starts as undefined so that its kind shows afterwards whether a text was made.
    SValue text = SValue_Real(0);
    text.kind = VALUE_UNDEFINED;
    Buffer_Base64Encode(buffer, &text, Int(args, 1), Int(args, 2));
    // The plain copy hands the text over to result, so the temporary must not be released as well.
    // If no text was made, result keeps its -1.
    if (text.kind == VALUE_STRING) {
        SValue_Free(result);
        *result = text;
    }
}

WF_BUILTIN(F_BUFFER_Base64_Decode) {
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "s")) return;
    const char* text = args[0].str;
    // Follows the same path as F_BUFFER_Load: a new buffer's id on success, and on failure a
    // report with result still -1.
    LoadIntoNewBuffer(result, [text](IBuffer* b) { return b->Base64Decode(text, 0, -1); });
}

WF_BUILTIN(F_BUFFER_Base64_Decode_Ext) {
    if (!BufferArg_Check(argc, args, "nsn")) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0)) buffer->Base64Decode(args[1].str, Int(args, 2), -1);
}

WF_BUILTIN(F_BUFFER_Sizeof) {
    SetReal(result, -1);
    if (!BufferArg_Check(argc, args, "n")) return;
    // The second SetReal replaces the -1 only once the argument has proved to be a number.
    SetReal(result, Buffer_SizeOf(static_cast<int>(Int(args, 0))));
}

WF_BUILTIN(F_BUFFER_Get_Address) {
    // A null pointer is in place before the checks, so a refused call gives a pointer value too,
    // not a number. It owns no memory, so the assignment at the end needs no release.
    SValue_Free(result);
    *result = SValue_Pointer(nullptr);
    const char* prefix = "buffer_get_address: ";
    if (!BufferArg_Check(argc, args, "n", prefix)) return;
    if (IBuffer* buffer = BufferArg_Get(args, 0, prefix)) *result = SValue_Pointer(buffer->GetData());
}

WF_BUILTIN(F_BUFFER_Get_Surface) {
    SetReal(result, -1);
    // SurfaceCall has made every check and report by now. Result stays -1 whether or not the copy
    // runs, so it tells the script nothing about success.
    if (IBuffer* buffer = SurfaceCall(argc, args, "Error in buffer_get_surface(): "))
        buffer->GetSurface(static_cast<int>(Int(args, 1)), static_cast<int>(Int(args, 2)), Int(args, 3), Int(args, 4));
}

WF_BUILTIN(F_BUFFER_Set_Surface) {
    SetReal(result, -1);
    if (IBuffer* buffer = SurfaceCall(argc, args, "Error in buffer_set_surface(): "))
        buffer->SetSurface(static_cast<int>(Int(args, 1)), Int(args, 3), Int(args, 4));
}

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kBufferRows[] = {
    {"buffer_create", 3, F_BUFFER_Create},
    {"buffer_delete", 1, F_BUFFER_Delete},
    {"buffer_write", 3, F_BUFFER_Write},
    {"buffer_read", 2, F_BUFFER_Read},
    {"buffer_poke", 4, F_BUFFER_Poke},
    {"buffer_peek", 3, F_BUFFER_Peek},
    {"buffer_seek", 3, F_BUFFER_Seek},
    {"buffer_save", 2, F_BUFFER_Save},
    {"buffer_save_ext", 4, F_BUFFER_Save_Ext},
    {"buffer_load", 1, F_BUFFER_Load},
    {"buffer_load_ext", 3, F_BUFFER_Load_Ext},
    {"buffer_load_partial", 5, F_BUFFER_Load_Partial},
    {"buffer_save_async", 4, F_BUFFER_Save_Async},
    {"buffer_load_async", 4, F_BUFFER_Load_Async},
    {"buffer_async_group_begin", 1, F_BUFFER_Async_Group_Begin},
    {"buffer_async_group_end", 0, F_BUFFER_Async_Group_End},
    {"buffer_async_group_option", 2, F_BUFFER_Async_Group_Option},
    {"buffer_copy", 5, F_BUFFER_Copy},
    {"buffer_fill", 5, F_BUFFER_Fill},
    {"buffer_get_size", 1, F_BUFFER_Get_Size},
    {"buffer_tell", 1, F_BUFFER_Tell},
    {"buffer_resize", 2, F_BUFFER_Resize},
    {"buffer_md5", 3, F_BUFFER_MD5},
    {"buffer_sha1", 3, F_BUFFER_SHA1},
    {"buffer_base64_encode", 3, F_BUFFER_Base64_Encode},
    {"buffer_base64_decode", 1, F_BUFFER_Base64_Decode},
    {"buffer_base64_decode_ext", 3, F_BUFFER_Base64_Decode_Ext},
    {"buffer_sizeof", 1, F_BUFFER_Sizeof},
    {"buffer_get_address", 1, F_BUFFER_Get_Address},
    {"buffer_get_surface", 5, F_BUFFER_Get_Surface},
    {"buffer_set_surface", 5, F_BUFFER_Set_Surface},
    {"buffer_create_from_vertex_buffer", 3, F_BUFFER_Create_From_Vertex_Buffer},
    {"buffer_create_from_vertex_buffer_ext", 5, F_BUFFER_Create_From_Vertex_Buffer_Ext},
    {"buffer_copy_from_vertex_buffer", 5, F_BUFFER_Copy_From_Vertex_Buffer},
};

}  // namespace

// Hands over the whole table in one call, keeping the row order and so the ids. A row inserted in
// the middle would shift the id of every row after it.
void InitBufferFunctions() { Code_Function_AddRows(kBufferRows); }
