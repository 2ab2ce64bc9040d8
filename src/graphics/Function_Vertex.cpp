// The vertex-buffer builtins (the second half of the "Buffers.." group) and the
// vertex-format builtins (the second half of the "Shaders.." group).
//
// The format builtins report non-fatally and change nothing; the buffer
// builtins report fatally. The element writers, vertex_submit and
// vertex_freeze come in a checked form, which validates everything and matches
// each element against the format, and an unchecked form for release mode,
// which appends the element's bytes at the used byte count.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Batch_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Texture_Main.h"
#include "graphics/Texture_PageEntry.h"
#include "graphics/Vertex_Buffer.h"
#include "graphics/Vertex_Format.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"

namespace {

// Frees whatever the result slot held before overwriting it, so a string or reference left there
// is released. Most builtins here call it first with -1, so that an early return already carries
// the failure answer.
void SetReal(SValue* result, double d) {
    SValue_Free(result);
    *result = SValue_Real(d);
}

bool IsNumber(const SValue& v) {
    const uint32_t k = v.kind;  // whole word: a marked ds id is not a plain number
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// Stops at the first argument that is not a plain number; with argc 0 the loop never runs and the
// answer is true.
bool AllNumbers(int argc, const SValue* args) {
    for (int i = 0; i < argc; ++i)
        if (!IsNumber(args[i])) return false;
    return true;
}

void Fatal(const char* message) { Code_ReportRuntimeError(message, true); }
void Warn(const char* message) { Code_ReportRuntimeError(message, false); }

// Reads through a double into 64 bits, so callers can range-check an id or size before narrowing
// it to int.
int64_t Int(int argc, const SValue* args, int i) { return Real_Trunc64(Arg_Real(argc, args, i)); }

// Nearest integer (halves to even) over the whole 64-bit range; a colour word
// keeps its low 32 bits.
uint32_t ColourWord(double d) { return uint32_t(Real_Trunc64(std::nearbyint(d))); }

// The buffer of an argument that may still be written to (exists, not frozen).
CVertexBuffer* OpenBuffer(int argc, const SValue* args) {
    // A missing buffer and a frozen one both come back as null, so callers report the two with the
    // same message. Reads that also suit a frozen buffer, such as submitting, go to
    // VertexBuffer_Get instead.
    CVertexBuffer* buffer = VertexBuffer_Get(Int(argc, args, 0));
    return buffer != nullptr && !buffer->frozen ? buffer : nullptr;
}

// ---------------------------------------------------------------------------
// Formats

// One add builtin: its name (for its reports), element type and usage.
struct SFormatAdd {
    const char* name;
    int type;
    int usage;
};

// Shared tail of the add builtins. Only the name is taken from add; type and usage are passed
// separately because vertex_format_add_custom knows them only at run time.
void AddElement(const SFormatAdd& add, int type, int usage) {
    char message[128];
    SVertexFormatBuilder& b = GR_VertexFormatBuilder();
    if (b.format == nullptr) {
        std::snprintf(message, sizeof message, "%s(): haven't started a new format.", add.name);
        Warn(message);
        return;
    }
    // Each element owns one bit: the first gets 1, the second 2, the third 4. Once the shift below
    // pushes the bit out of the word it stays 0, which marks the format as full.
    if (b.nextBit == 0) {
        std::snprintf(message, sizeof message, "%s(): Too many elements", add.name);
        Warn(message);
        return;
    }
    b.format->AddElement(type, usage, b.nextBit);
    b.nextBit <<= 1;
}

// The row is a template argument, so each add builtin becomes a separate plain function that fits
// the registration table, with its name and element fixed at compile time. The result stays -1 on
// success too.
template <const SFormatAdd& kAdd>
WF_BUILTIN(F_VertexFormat_Add) {
    SetReal(result, -1);
    if (argc != 0) {
        char message[128];
        std::snprintf(message, sizeof message, "%s(): Illegal argument count", kAdd.name);
        Warn(message);
        return;
    }
    AddElement(kAdd, kAdd.type, kAdd.usage);
}

constexpr SFormatAdd kAddPosition{"vertex_format_add_position", eVertexType_Float2, eVertexUsage_Position};
constexpr SFormatAdd kAddPosition3D{"vertex_format_add_position_3d", eVertexType_Float3, eVertexUsage_Position};
constexpr SFormatAdd kAddColour{"vertex_format_add_colour", eVertexType_Colour, eVertexUsage_Colour};
constexpr SFormatAdd kAddNormal{"vertex_format_add_normal", eVertexType_Float3, eVertexUsage_Normal};
constexpr SFormatAdd kAddTexcoord{"vertex_format_add_textcoord", eVertexType_Float2, eVertexUsage_TexCoord};
// Only the name of this row is used; its zero type and usage are placeholders for the script's own
// arguments.
constexpr SFormatAdd kAddCustom{"vertex_format_add_custom", 0, 0};

WF_BUILTIN(F_VertexFormat_Begin) {
    SetReal(result, -1);
    if (argc != 0) return Warn("vertex_format_begin(): Illegal argument count");
    SVertexFormatBuilder& b = GR_VertexFormatBuilder();
    // One format at a time is under construction. Starting another here would overwrite the only
    // pointer to the unfinished one.
    if (b.format != nullptr)
        return Warn("vertex_format_begin(): Can't start a new format, still creating another one.");
    b.format = new CVertexFormat();
    b.nextBit = 1;
}

WF_BUILTIN(F_VertexFormat_End) {
    SetReal(result, -1);
    if (argc != 0) return Warn("vertex_format_end(): Illegal argument count");
    SVertexFormatBuilder& b = GR_VertexFormatBuilder();
    if (b.format == nullptr) return Warn("vertex_format_end(): Can't end format, you haven't started one yet.");
    // The id is taken before the builder is cleared, because the builder holds the only pointer to
    // the format. Clearing it is also what lets the next vertex_format_begin pass its null check.
    const int id = VertexFormat_Register(b.format);
    b = SVertexFormatBuilder{};
    GR_VertexFormat_CreateDeclaration(id);  // made at first use when there is no device yet
    SetReal(result, id);
}

WF_BUILTIN(F_VertexFormat_AddCustom) {
    SetReal(result, -1);
    if (argc != 2) return Warn("vertex_format_add_custom(): Illegal argument count");
    if (!Arg_IsReal(argc, args, 0) || !Arg_IsReal(argc, args, 1))
        Warn("vertex_format_add_custom(): incorrect formats.");
    const int type = Arg_Round(argc, args, 0);
    const int usage = Arg_Round(argc, args, 1);
    // The builder's state is tested before the ranges, so a missing begin or a full format is
    // reported ahead of a bad type or usage. AddElement repeats both tests and returns without
    // adding anything.
    if (GR_VertexFormatBuilder().format == nullptr || GR_VertexFormatBuilder().nextBit == 0)
        return AddElement(kAddCustom, type, usage);  // reports which
    if (type < eVertexType_Float1 || type > eVertexType_UByte4)
        return Warn("vertex_format_add_custom(): illegal types");
    if (usage < eVertexUsage_Position || usage > eVertexUsage_Last)
        return Warn("vertex_format_add_custom(): illegal usage");
    AddElement(kAddCustom, type, usage);
}

WF_BUILTIN(F_VertexFormat_Delete) {
    SetReal(result, -1);
    if (argc != 1) return Warn("vertex_format_delete(): Illegal argument count");
    if (!IsNumber(args[0])) return Warn("vertex_format_delete(): Illegal argument type");
    const int64_t id = Int(argc, args, 0);
    // The range test comes before the cast: 4294967296 would otherwise narrow to 0 and name a
    // different format. An id out of range is ignored without a report, and the answer is -1
    // either way.
    if (id >= 0 && id <= INT32_MAX) VertexFormat_Delete(int(id));
}

// ---------------------------------------------------------------------------
// Buffers

// A new buffer of the size; past the count of buffers a refusal (-1) with
// one line on the debug console (once until a buffer is freed), after which
// the game goes on.
void NewBuffer(SValue* result, int size) {
    // The caller must already have stored -1 in result, since the refusal path returns without
    // touching it.
    const int id = VertexBuffer_Create(size);
    if (id < 0) {
        if (VertexBuffer_TellCountRefusal())
            DebugConsole->Output(
                "vertex_create_buffer: too many vertex buffers (at most %d at a time); creations answer -1 until one "
                "is deleted\n",
                VertexBuffer_Limits().count);
        return;
    }
    SetReal(result, id);
}

WF_BUILTIN(F_Vertex_CreateBuffer) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 0, 0, 'n', {.fatal = true, .prefix = "vertex_create_buffer: "})) return;
    NewBuffer(result, 32768);
}

WF_BUILTIN(F_Vertex_CreateBufferExt) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {.fatal = true, .prefix = "vertex_create_buffer: "})) return;
    const int64_t size = Int(argc, args, 0);
    // Compared while still 64 bits wide, so a huge size is refused rather than wrapped by the int
    // cast below. A request for 100 gives 256 bytes, and one for 300 gives 300.
    if (size > kVertexBufferMaxBytes) return Fatal("vertex_create_buffer: Illegal size");
    NewBuffer(result, size < 256 ? 256 : int(size));  // a negative size takes the minimum too
}

WF_BUILTIN(F_Vertex_DeleteBuffer) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {.fatal = true, .prefix = "vertex_delete_buffer: "})) return;
    if (!VertexBuffer_Delete(Int(argc, args, 0))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

WF_BUILTIN(F_Vertex_Begin) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 2, 2, 'n', {.fatal = true, .prefix = "vertex_begin: "})) return;
    CVertexBuffer* buffer = OpenBuffer(argc, args);
    if (buffer == nullptr) return Fatal("vertex_begin: Illegal vertex buffer specified.");
    const int64_t id = Int(argc, args, 1);
    // Ids outside the int range are turned into null here, so they share the report for an unknown
    // format instead of being narrowed to some other id.
    const CVertexFormat* format = id >= 0 && id <= INT32_MAX ? VertexFormat_Get(int(id)) : nullptr;
    if (format == nullptr) return Fatal("vertex_create_buffer: Illegal vertex format specified");
    VertexBuffer_Begin(buffer, format);
}

WF_BUILTIN(F_Vertex_End) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {.fatal = true, .prefix = "vertex_end: "})) return;
    CVertexBuffer* buffer = OpenBuffer(argc, args);
    if (buffer == nullptr) return Fatal("vertex_end: Illegal vertex buffer specified.");
    // Refuses to end in the middle of a vertex. The checked writers leave their progress in
    // writtenMask and the unchecked ones in elementsWritten, so both must be zero whichever form
    // did the filling.
    if (buffer->writtenMask != 0 || buffer->elementsWritten != 0)
        return Fatal("vertex_end: Must finish writing vertex before end.");
    VertexBuffer_End(buffer);
}

// ---- Element writers

// How a writer turns its arguments into the element's bytes.
enum EEncode { eEncode_Floats, eEncode_ColourAlpha, eEncode_Argb, eEncode_Bytes };

// Constant description of one writer builtin. It is the template argument of both the checked and
// the unchecked form, so the two agree on the element's type and encoding.
struct SWriter {
    int usage;  // 0: any usage (matched by type alone)
    int type;
    EEncode encode;
    int argumentCount;  // with the buffer
};

// Writes the element at out, which must have room for its full size; both writers reserve space
// first. Argument 0 is the buffer, so values start at argument 1.
void Encode(const SWriter& w, int argc, const SValue* args, uint8_t* out) {
    switch (w.encode) {
        case eEncode_Floats:
            for (int i = 1; i < w.argumentCount; ++i) {
                const float f = float(Arg_Real(argc, args, i));
                // Copied bytewise because an element's offset need not be aligned for a float. For
                // vertex_position_3d, argumentCount is 4, so i runs from 1 to 3 and writes at
                // offsets 0, 4 and 8, 12 bytes in all.
                std::memcpy(out + (i - 1) * 4, &f, 4);
            }
            break;
        case eEncode_ColourAlpha: {
            // Colour and alpha arrive as two arguments and are merged into one 32-bit word,
            // whereas the case below stores the script's word as it is, alpha included.
            const uint32_t c = Colour_MakeARGB(ColourWord(Arg_Real(argc, args, 1)), float(Arg_Real(argc, args, 2)));
            std::memcpy(out, &c, 4);
            break;
        }
        case eEncode_Argb: {
            const uint32_t c = ColourWord(Arg_Real(argc, args, 1));
            std::memcpy(out, &c, 4);
            break;
        }
        case eEncode_Bytes:
            // Only the low eight bits are kept, so values wrap instead of clamping: 256 becomes 0,
            // 300 becomes 44 and -1 becomes 255.
            for (int i = 1; i < 5; ++i) out[i - 1] = uint8_t(Int(argc, args, i) & 0xFF);
            break;
    }
}

// Returned as a string because the limits are known only at run time. The temporary at the call
// site lives until the full expression ends, so its c_str() remains valid throughout the Fatal
// call.
std::string TooLarge() {
    char message[160];
    std::snprintf(
        message, sizeof message,
        "VERTEX BUILDER: vertex buffer too large (at most %lld bytes in one buffer, %lld bytes in all of them)",
        static_cast<long long>(kVertexBufferMaxBytes), static_cast<long long>(VertexBuffer_Limits().bytes));
    return message;
}

// Places one element at its own offset inside the vertex being built, so the script may write a
// vertex's elements in any order. The vertex counts only when every bit of the format's mask is
// set. The result slot is left alone.
template <const SWriter& kW>
WF_BUILTIN(F_Vertex_WriteChecked) {
    if (argc != kW.argumentCount) return Fatal("VERTEX BUILDER: Illegal argument count");
    if (!AllNumbers(argc, args)) return Fatal("VERTEX BUILDER: Illegal argument type");
    CVertexBuffer* buffer = OpenBuffer(argc, args);
    if (buffer == nullptr) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    const CVertexFormat* format = VertexFormat_Get(buffer->buildingFormat);
    if (format == nullptr) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // Room for the whole stride is reserved when a vertex starts, so its remaining elements need
    // no further check. A zero mask means that no element of the current vertex has been written
    // yet.
    if (buffer->writtenMask == 0 && !buffer->Reserve(format->stride)) return Fatal(TooLarge().c_str());
    int element = -1;
    bool matched = false;
    // Takes the first matching element not yet written. With two texture coordinates in the
    // format, the first vertex_texcoord call fills the earlier one and the second call the later
    // one; a third call before the vertex is complete finds none free.
    for (int i = 0; i < format->count && element < 0; ++i) {
        if (format->types[i] != kW.type || (kW.usage != 0 && format->usages[i] != kW.usage)) continue;
        matched = true;
        if (!(buffer->writtenMask & format->bits[i])) element = i;
    }
    // The matched flag separates two failures: the format has such an element but it is already
    // filled, or it has none at all.
    if (element < 0)
        return Fatal(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                             : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // The address must be taken before used moves on. Take offsets 0 and 8, stride 12 and bits 1
    // and 2: writing the second element first goes to used + 8 and leaves the mask at 2; the first
    // then goes to used + 0, makes the mask 3 and advances used by 12. Computed afterwards, the
    // address would fall in the next vertex.
    uint8_t* at = buffer->data + buffer->used + format->offsets[element];
    buffer->writtenMask |= format->bits[element];
    if (buffer->writtenMask == format->mask) {
        buffer->writtenMask = 0;
        ++buffer->vertexCount;
        buffer->used += format->stride;
    }
    Encode(kW, argc, args, at);
}

// Release mode: one cheap check (a buffer being filled), then the element's
// bytes go at the used byte count.
template <const SWriter& kW>
WF_BUILTIN(F_Vertex_WriteUnchecked) {
    CVertexBuffer* buffer = VertexBuffer_Get(Int(argc, args, 0));
    const int size = VertexElement_Size(kW.type);
    if (buffer == nullptr || buffer->buildingFormat == 0 || !buffer->Reserve(size)) return;
    Encode(kW, argc, args, buffer->data + buffer->used);
    buffer->used += size;
    // Counts elements instead of tracking bits: with three per vertex, the third write resets the
    // counter to 0 and adds one vertex. The used count has already grown element by element, so no
    // stride is added here.
    if (++buffer->elementsWritten >= buffer->elementsPerVertex) {
        buffer->elementsWritten = 0;
        ++buffer->vertexCount;
    }
}

constexpr SWriter kPosition{eVertexUsage_Position, eVertexType_Float2, eEncode_Floats, 3};
constexpr SWriter kPosition3D{eVertexUsage_Position, eVertexType_Float3, eEncode_Floats, 4};
constexpr SWriter kColour{eVertexUsage_Colour, eVertexType_Colour, eEncode_ColourAlpha, 3};
// Shares usage and type with vertex_colour, so either writer can fill the same colour element;
// they differ only in how the word is made.
constexpr SWriter kArgb{eVertexUsage_Colour, eVertexType_Colour, eEncode_Argb, 2};
constexpr SWriter kTexcoord{eVertexUsage_TexCoord, eVertexType_Float2, eEncode_Floats, 3};
constexpr SWriter kNormal{eVertexUsage_Normal, eVertexType_Float3, eEncode_Floats, 4};
// With usage 0 the checked form matches on type alone, so vertex_float2 can fill a position or a
// texture coordinate, whichever unwritten two-float element comes first in the format.
constexpr SWriter kFloat1{0, eVertexType_Float1, eEncode_Floats, 2};
constexpr SWriter kFloat2{0, eVertexType_Float2, eEncode_Floats, 3};
constexpr SWriter kFloat3{0, eVertexType_Float3, eEncode_Floats, 4};
constexpr SWriter kFloat4{0, eVertexType_Float4, eEncode_Floats, 5};
constexpr SWriter kUByte4{0, eVertexType_UByte4, eEncode_Bytes, 5};

// ---- Submitting and freezing

bool IsTextureArgument(const SValue& v) { return IsNumber(v) || v.kind == VALUE_PTR; }

// A texture id, -1, or the handle of a texture-page entry; null for none.
CDeviceTexture* TextureOf(int64_t texture) {
    if (texture == -1) return nullptr;
    // An existing texture id wins over a page-entry lookup. Only values above 16384 are tried as
    // entry handles, and whatever resolves to nothing gives null, the same answer as -1.
    if (texture >= 0 && texture <= INT32_MAX && GR_Texture_Exists(int(texture))) return GR_Texture_Get(int(texture));
    const STexturePageEntry* entry = texture > 16384 ? g_TexturePageEntries->Find(texture) : nullptr;
    return entry != nullptr ? GR_Texture_Get(entry->texture) : nullptr;
}

void Submit(CVertexBuffer* buffer, int kind, const SValue* args) {
    // Read as integer or pointer because IsTextureArgument lets both through.
    VertexBuffer_Submit(buffer, kind, TextureOf(int64_t(Arg_GetIntOrPointer(args, 2))));
}

WF_BUILTIN(F_Vertex_SubmitChecked) {
    SetReal(result, -1);
    if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
    if (!IsNumber(args[0]) || !IsNumber(args[1]) || !IsTextureArgument(args[2]))
        return Fatal("vertex_submit: Illegal argument type");
    // Looked up directly and not through OpenBuffer, since a frozen buffer can no longer be
    // written but may still be submitted.
    CVertexBuffer* buffer = VertexBuffer_Get(Int(argc, args, 0));
    if (buffer == nullptr) return Fatal("vertex_submit: Illegal vertex buffer specified.");
    // Two states are refused: a buffer still being filled, and one whose format does not resolve,
    // as when it was never ended.
    if (buffer->buildingFormat != 0 || VertexFormat_Get(buffer->format) == nullptr)
        return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    const int64_t kind = Int(argc, args, 1);
    // Tested at 64 bits, so the narrowing in the call below cannot turn a bad value into a valid
    // primitive type.
    if (kind < ePrim_PointList || kind > ePrim_TriangleStrip) return Fatal("vertex_submit: Primitive type error.");
    Submit(buffer, int(kind), args);
}

WF_BUILTIN(F_Vertex_SubmitUnchecked) {
    SetReal(result, -1);
    CVertexBuffer* buffer = VertexBuffer_Get(Int(argc, args, 0));
    // A missing buffer or a wrong argument count is passed over silently; primitive type and
    // building state are not examined here.
    if (buffer != nullptr && argc == 3) Submit(buffer, int(Int(argc, args, 1)), args);
}

WF_BUILTIN(F_Vertex_FreezeChecked) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {.fatal = true, .prefix = "vertex_freeze: "})) return;
    // OpenBuffer gives null for a frozen buffer, so freezing the same buffer twice is reported as
    // an illegal buffer.
    CVertexBuffer* buffer = OpenBuffer(argc, args);
    if (buffer == nullptr) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
    // A buffer never ended has nothing to freeze: refused as while building.
    if (buffer->buildingFormat != 0 || VertexFormat_Get(buffer->format) == nullptr)
        return Fatal("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(buffer);
}

WF_BUILTIN(F_Vertex_FreezeUnchecked) {
    SetReal(result, -1);
    if (CVertexBuffer* buffer = VertexBuffer_Get(Int(argc, args, 0))) VertexBuffer_Freeze(buffer);
}

// ---- Queries

WF_BUILTIN(F_Vertex_GetNumber) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {.fatal = true, .prefix = "vertex_get_number: "})) return;
    const CVertexBuffer* buffer = VertexBuffer_Get(Int(argc, args, 0));
    if (buffer == nullptr) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    // Counts completed vertices only, because both writers raise vertexCount when the last element
    // of a vertex is written. A half-written vertex does not show.
    SetReal(result, buffer->vertexCount);
}

WF_BUILTIN(F_Vertex_GetBufferSize) {
    SetReal(result, -1);
    const CVertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (buffer == nullptr) return VM_Error("Vertex Buffer index is out of range");
    SetReal(result, VertexBuffer_Size(buffer));
}

// ---- From byte buffers

// A new buffer ended in the format with the bytes (count vertices); its id,
// or -1 when the block would be too large.
int NewEndedBuffer(const CVertexFormat* format, int64_t bytes, int64_t vertices) {
    // Callers pass -1 for a size they already know to be bad, and this test also makes the int
    // cast below lossless.
    if (bytes < 0 || bytes > kVertexBufferMaxBytes) return -1;
    const int id = VertexBuffer_Create(int(bytes));
    CVertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr) return -1;
    // The buffer already occupies an id at this point, so a failed reservation has to delete it
    // again before answering -1.
    if (!buffer->Reserve(bytes)) {
        VertexBuffer_Delete(id);
        return -1;
    }
    VertexBuffer_Begin(buffer, format);
    // Count and used bytes are set between begin and end, standing in for the element writers. The
    // caller copies the actual bytes into data afterwards.
    buffer->vertexCount = int(vertices);
    buffer->used = int(vertices * format->stride);
    VertexBuffer_End(buffer);
    return id;
}

// The byte buffer and format of (buffer id, format id), or a report.
bool SourceAndFormat(int argc, const SValue* args, int expected, const char* prefix, IBuffer** buffer,
                     const CVertexFormat** format) {
    char message[128];
    if (!Arg_CheckEach(argc, args, expected, expected, 'n', {.fatal = true, .prefix = prefix})) return false;
    // Kept at 64 bits until the range test has passed, so an oversized id becomes null and is
    // reported as missing.
    const int64_t bufferId = Int(argc, args, 0);
    *buffer = bufferId >= 0 && bufferId <= INT32_MAX ? Buffer_Get(int32_t(bufferId)) : nullptr;
    if (*buffer == nullptr) {
        std::snprintf(message, sizeof message, "%sspecified buffer doesn't exists", prefix);
        Fatal(message);
        return false;
    }
    const int64_t formatId = Int(argc, args, 1);
    *format = formatId >= 0 && formatId <= INT32_MAX ? VertexFormat_Get(int(formatId)) : nullptr;
    // A format with no stride is refused as well, because vertex_create_buffer_from_buffer divides
    // by the stride.
    if (*format == nullptr || (*format)->stride <= 0) {
        std::snprintf(message, sizeof message, "%sspecified vertex format doesn't exist", prefix);
        Fatal(message);
        return false;
    }
    return true;
}

WF_BUILTIN(F_Vertex_CreateBufferFromBuffer) {
    SetReal(result, -1);
    IBuffer* source = nullptr;
    const CVertexFormat* format = nullptr;
    if (!SourceAndFormat(argc, args, 2, "vertex_create_buffer_from_buffer: ", &source, &format)) return;
    const int bytes = source->GetUsedSize();
    // Integer division drops an incomplete last vertex: 50 bytes at stride 20 give 2 vertices and
    // 40 used bytes. The block is still reserved for all 50, so the copy below fits.
    const int id = NewEndedBuffer(format, bytes, bytes / format->stride);
    if (id < 0) return Fatal("vertex_create_buffer_from_buffer: could not create vertex buffer");
    // The id was just created, so the lookup finds the buffer. An empty source skips the copy and
    // yields a buffer with no vertices.
    if (bytes > 0) std::memcpy(VertexBuffer_Get(id)->data, source->GetData(), size_t(bytes));
    SetReal(result, id);
}

WF_BUILTIN(F_Vertex_CreateBufferFromBufferExt) {
    SetReal(result, -1);
    IBuffer* source = nullptr;
    const CVertexFormat* format = nullptr;
    if (!SourceAndFormat(argc, args, 4, "vertex_create_buffer_from_buffer_ext: ", &source, &format)) return;
    const int64_t count = Int(argc, args, 3);
    // Count is bounded before multiplying, which keeps the product within 64 bits; 3 vertices at
    // stride 12 ask for 36 bytes. A zero or negative count becomes -1, which NewEndedBuffer
    // refuses, so an empty result is an error here, unlike in the plain form.
    const int64_t bytes = count > 0 && count <= kVertexBufferMaxBytes ? count * format->stride : -1;
    const int id = NewEndedBuffer(format, bytes, count);
    if (id < 0) return Fatal("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    // Argument 2 is the starting offset in the source. The full source size is passed, not the
    // used size, and the last argument tells the copy whether the source is a wrap buffer.
    Buffer_CopyMemoryToMemory(VertexBuffer_Get(id)->data, bytes, source->GetData(), source->GetSize(),
                              Int(argc, args, 2), -1, 0, false, source->GetKind() == eBuffer_Wrap);
    SetReal(result, id);
}

// Every builtin of the group in registration order, which fixes their ids.
constexpr SBuiltinRow kVertexBufferRows[] = {
    {"vertex_create_buffer", 0, F_Vertex_CreateBuffer},
    {"vertex_create_buffer_ext", 1, F_Vertex_CreateBufferExt},
    {"vertex_delete_buffer", 1, F_Vertex_DeleteBuffer},
    {"vertex_begin", 2, F_Vertex_Begin},
    {"vertex_end", 1, F_Vertex_End},
    {"vertex_position", 3, F_Vertex_WriteChecked<kPosition>, F_Vertex_WriteUnchecked<kPosition>},
    {"vertex_position_3d", 4, F_Vertex_WriteChecked<kPosition3D>, F_Vertex_WriteUnchecked<kPosition3D>},
    {"vertex_colour", 3, F_Vertex_WriteChecked<kColour>, F_Vertex_WriteUnchecked<kColour>},
    {"vertex_argb", 2, F_Vertex_WriteChecked<kArgb>, F_Vertex_WriteUnchecked<kArgb>},
    {"vertex_texcoord", 3, F_Vertex_WriteChecked<kTexcoord>, F_Vertex_WriteUnchecked<kTexcoord>},
    {"vertex_normal", 4, F_Vertex_WriteChecked<kNormal>, F_Vertex_WriteUnchecked<kNormal>},
    {"vertex_float1", 2, F_Vertex_WriteChecked<kFloat1>, F_Vertex_WriteUnchecked<kFloat1>},
    {"vertex_float2", 3, F_Vertex_WriteChecked<kFloat2>, F_Vertex_WriteUnchecked<kFloat2>},
    {"vertex_float3", 4, F_Vertex_WriteChecked<kFloat3>, F_Vertex_WriteUnchecked<kFloat3>},
    {"vertex_float4", 5, F_Vertex_WriteChecked<kFloat4>, F_Vertex_WriteUnchecked<kFloat4>},
    {"vertex_ubyte4", 5, F_Vertex_WriteChecked<kUByte4>, F_Vertex_WriteUnchecked<kUByte4>},
    {"vertex_submit", 3, F_Vertex_SubmitChecked, F_Vertex_SubmitUnchecked},
    {"vertex_freeze", 1, F_Vertex_FreezeChecked, F_Vertex_FreezeUnchecked},
    {"vertex_get_number", 1, F_Vertex_GetNumber},
    {"vertex_get_buffer_size", 1, F_Vertex_GetBufferSize},
    {"vertex_create_buffer_from_buffer", 2, F_Vertex_CreateBufferFromBuffer},
    {"vertex_create_buffer_from_buffer_ext", 4, F_Vertex_CreateBufferFromBufferExt},
};

// Each row gives name, argument count and function. These rows have no second function because the
// format builtins have no unchecked form. Keep the order, since it fixes the ids here too.
constexpr SBuiltinRow kVertexFormatRows[] = {
    {"vertex_format_begin", 0, F_VertexFormat_Begin},
    {"vertex_format_end", 0, F_VertexFormat_End},
    {"vertex_format_add_position", 0, F_VertexFormat_Add<kAddPosition>},
    {"vertex_format_add_position_3d", 0, F_VertexFormat_Add<kAddPosition3D>},
    {"vertex_format_add_colour", 0, F_VertexFormat_Add<kAddColour>},
    {"vertex_format_add_normal", 0, F_VertexFormat_Add<kAddNormal>},
    {"vertex_format_add_textcoord", 0, F_VertexFormat_Add<kAddTexcoord>},
    {"vertex_format_add_custom", 2, F_VertexFormat_AddCustom},
    {"vertex_format_delete", 1, F_VertexFormat_Delete},
};

}  // namespace

void VertexBuffer_RegisterBuiltins() { Code_Function_AddRows(kVertexBufferRows); }

void VertexFormat_RegisterBuiltins() { Code_Function_AddRows(kVertexFormatRows); }
