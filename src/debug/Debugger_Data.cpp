#include "debug/Debugger_Data.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "debug/Debugger_Link.h"
#include "debug/Debugger_Records.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/MemoryManager.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Main.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/VM_Exec.h"
#include "script/VM_Locals.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"
#include "value/SValueArray.h"
#include "world/instances/World_Instance.h"

namespace {

// ---------------------------------------------------------------------------
// Array references: (generation << 32) | (slot + 1), the top bit set so that
// no reference is 0.

constexpr size_t kMaxHeldArrays = 4096;
constexpr uint64_t kArrayMark = uint64_t(1) << 63;

struct SArrayRefs {
    std::vector<SValue> held;  // each holds one reference on its block
    std::unordered_map<const SValueArray*, uint32_t> slots;
    uint32_t generation = 1;
};

// What the data requests keep between requests: the arrays handed out by
// reference, and the blank instance watches run on when the game is not
// stopped in code. Debug_ReleaseDataState empties it.
struct SDebuggerData {
    SArrayRefs arrays;
    std::unique_ptr<CGameInstance> watchInstance;
};
SDebuggerData s_data;

constexpr int kPageBytes = 1024;
constexpr int kRowsPerRequest = 10;
constexpr uint32_t kMissing = 0xFFFFFFFFu;

}  // namespace

uint64_t Debug_ArrayReference(SValueArray* array) {
    if (array == nullptr) return 0;
    if (const auto found = s_data.arrays.slots.find(array); found != s_data.arrays.slots.end())
        return kArrayMark | (uint64_t(s_data.arrays.generation) << 32) | (found->second + 1);
    if (s_data.arrays.held.size() >= kMaxHeldArrays) Debug_ReleaseArrays();
    SValue held;
    SValue source;
    source.kind = VALUE_ARRAY;
    source.arr = array;
    SValue_Copy(&held, &source);
    const uint32_t slot = static_cast<uint32_t>(s_data.arrays.held.size());
    s_data.arrays.held.push_back(held);
    s_data.arrays.slots.emplace(array, slot);
    return kArrayMark | (uint64_t(s_data.arrays.generation) << 32) | (slot + 1);
}

SValueArray* Debug_FindArray(uint64_t reference) {
    if ((reference & kArrayMark) == 0) return nullptr;
    if (((reference >> 32) & 0x7FFFFFFFu) != s_data.arrays.generation) return nullptr;
    const uint64_t slot = (reference & 0xFFFFFFFFu);
    if (slot == 0 || slot > s_data.arrays.held.size()) return nullptr;
    return s_data.arrays.held[slot - 1].arr;
}

void Debug_ReleaseArrays() {
    for (SValue& v : s_data.arrays.held) SValue_Free(&v);
    s_data.arrays.held.clear();
    s_data.arrays.slots.clear();
    s_data.arrays.generation = (s_data.arrays.generation % 0x7FFFFFFFu) + 1;
}

void Debug_ReleaseDataState() {
    Debug_ReleaseArrays();
    s_data.watchInstance.reset();
}

// ---------------------------------------------------------------------------
// Command 11: up to ten rows of each array asked for.

bool Debug_SendArrays(CDebugReader& in, CDebugWriter* out) {
    const uint32_t n = in.U32();
    if (!in.Expect(n, 12)) return false;
    out->U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t reference = in.U64();
        const int32_t first = in.S32();
        out->U64(reference);
        const SValueArray* array = Debug_FindArray(reference);
        const int32_t rows = array != nullptr && array->rows != nullptr ? array->rowCount : 0;
        out->U32(static_cast<uint32_t>(rows));
        int32_t from = first;
        const int32_t count = Debug_PageRange(rows, &from, kRowsPerRequest);
        out->U32(static_cast<uint32_t>(from));
        out->U32(static_cast<uint32_t>(count));
        for (int32_t r = from; r < from + count; ++r) {
            const SValueArrayRow& row = array->rows[r];
            const int32_t length = row.elements != nullptr ? row.length : 0;
            out->U32(static_cast<uint32_t>(length));
            for (int32_t e = 0; e < length; ++e) Debug_WriteValue(out, &row.elements[e]);
        }
    }
    return in.Ok();
}

// ---------------------------------------------------------------------------
// Command 15: one 1024-byte page of each buffer asked for.

bool Debug_SendBufferPages(CDebugReader& in, CDebugWriter* out) {
    const int32_t n = in.S32();
    if (!in.Ok() || n < 0 || !in.Expect(static_cast<uint32_t>(n), 8)) return false;
    out->U32(static_cast<uint32_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const int32_t id = in.S32();
        const uint32_t page = in.U32();
        out->U32(static_cast<uint32_t>(id));
        const IBuffer* buffer = Buffer_Get(id);
        if (buffer == nullptr) {
            out->U32(kMissing);
            continue;
        }
        const int64_t size = buffer->GetSize();
        out->U32(static_cast<uint32_t>(size));
        out->U32(buffer->GetKind());
        out->U32(static_cast<uint32_t>(buffer->GetAlignment()));
        out->U32(static_cast<uint32_t>(buffer->GetPosition()));
        int64_t offset = int64_t(page) * kPageBytes;
        if (offset >= size) offset = size > 0 ? ((size - 1) / kPageBytes) * kPageBytes : 0;
        int64_t count = size - offset;
        if (count < 0) count = 0;
        if (count > kPageBytes) count = kPageBytes;
        out->U32(static_cast<uint32_t>(offset));
        out->U32(static_cast<uint32_t>(count));
        if (count > 0) out->Raw(buffer->GetData() + offset, static_cast<size_t>(count));
    }
    return in.Ok();
}

// ---------------------------------------------------------------------------
// Command 17: the pixels of surfaces and textures.

bool Debug_SendSurfacePixels(CDebugReader& in, CDebugWriter* out) {
    const int32_t n = in.S32();
    if (!in.Ok() || n < 0 || !in.Expect(static_cast<uint32_t>(n), 8)) return false;
    out->U32(static_cast<uint32_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const int32_t id = in.S32();
        const uint32_t isTexture = in.U32();
        int32_t textureId = -1;
        int32_t surfaceId = -1;
        if (isTexture != 0) {
            textureId = id;
        } else if (const SSurface* surface = GR_Surface_Find(id)) {
            surfaceId = id;
            textureId = surface->texture;
        }
        CDeviceTexture* texture = textureId >= 0 ? GR_Texture_Get(textureId) : nullptr;
        void* pixels = nullptr;
        int width = 0, height = 0;
        if (GR_Device() != nullptr && texture != nullptr) {
            GraphicsFlush();
            width = texture->Width();
            height = texture->Height();
            pixels = GR_D3D_ReadTexturePixels(texture, 0, 0, width, height);
        }
        if (pixels == nullptr) {
            out->S32(-1);
            continue;
        }
        const size_t bytes = size_t(width) * size_t(height) * 4;
        out->S32(textureId);
        out->S32(surfaceId);
        out->U32(static_cast<uint32_t>(width));
        out->U32(static_cast<uint32_t>(height));
        out->U32(static_cast<uint32_t>(bytes));
        out->Raw(pixels, bytes);
        MEM_FREE(pixels);
    }
    return in.Ok();
}

// ---------------------------------------------------------------------------
// Command 9: watches. The editor sends each watch compiled, with the names
// its variable and function operands stand for and its own string table;
// the code is checked like any loaded code before it runs, with errors
// silenced, and a watch that fails answers "Unable to evaluate".

namespace {

constexpr uint32_t kMaxWatchCode = 1u << 20;
constexpr uint32_t kMaxWatchStrings = 1u << 16;
constexpr uint32_t kPushDebugString = 0xC0070000u;

struct SWatch {
    uint32_t id = 0;
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
    bool usable = true;  // every fix-up fell inside the code
};

// Replaces the bits of the word at the offset that the mask leaves out.
bool PatchWord(std::vector<uint8_t>& code, int64_t at, uint32_t keep, uint32_t value) {
    if (at < 0 || (at & 3) != 0 || at > int64_t(code.size()) - 4) return false;
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    word = (word & keep) | (value & ~keep);
    std::memcpy(code.data() + at, &word, 4);
    return true;
}

// Reads one watch with its fix-ups applied; false for a damaged request.
bool ReadWatch(CDebugReader& in, SWatch* w) {
    w->id = in.U32();
    in.String();  // the watch's own text, for the editor
    const uint32_t size = in.U32();
    if (!in.Ok() || size > kMaxWatchCode || !in.Expect(size, 1)) return false;
    w->code.resize(size);
    for (uint32_t i = 0; i < size; ++i) w->code[i] = in.U8();

    // Variables, then functions: a name and the offsets whose next word takes its id.
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t names = in.U32();
        if (!in.Expect(names, 8)) return false;
        for (uint32_t k = 0; k < names; ++k) {
            const std::string name = in.String();
            const uint32_t uses = in.U32();
            if (!in.Expect(uses, 4)) return false;
            int id = -1;
            if (pass == 0) {
                id = Code_Variable_Find(name.c_str());
            } else if (!Code_Function_Find(name.c_str(), &id)) {
                id = -1;
            }
            if (id < 0) w->usable = false;
            for (uint32_t u = 0; u < uses; ++u) {
                const int64_t at = int64_t(in.U32()) + 4;
                const uint32_t keep = pass == 0 ? 0xE0000000u : 0u;
                if (id < 0 || !PatchWord(w->code, at, keep, static_cast<uint32_t>(id))) w->usable = false;
            }
        }
    }

    const uint32_t count = in.U32();
    if (!in.Expect(count, 4) || count > kMaxWatchStrings) return false;
    w->strings.reserve(count);
    for (uint32_t k = 0; k < count; ++k) w->strings.push_back(in.String());

    const uint32_t pushes = in.U32();
    if (!in.Expect(pushes, 4)) return false;
    for (uint32_t k = 0; k < pushes; ++k) {
        const int64_t at = int64_t(in.U32()) - 4;
        if (!PatchWord(w->code, at, 0u, kPushDebugString)) w->usable = false;
    }
    return in.Ok();
}

// Runs a watch's code with errors silenced; false when it failed.
bool EvaluateWatch(SWatch& w, SValue* result) {
    if (Debug_OnServiceThread()) return false;  // the main thread is inside the game's code
    if (!w.usable || w.code.empty() || w.code.size() % 4 != 0) return false;
    std::vector<const char*> texts;
    texts.reserve(w.strings.size());
    for (const std::string& s : w.strings) texts.push_back(s.c_str());
    CVMStringTableScope table(static_cast<int32_t>(texts.size()), texts.data());

    uint8_t* bytes = new uint8_t[w.code.size()];
    std::memcpy(bytes, w.code.data(), w.code.size());
    VMBuffer code(bytes, static_cast<int32_t>(w.code.size()), true);
    char error[256];
    if (!VM_Verify(&code, error, sizeof error)) return false;

    SCodeErrorSettings& settings = Code_ErrorSettings();
    const bool wasEvaluating = settings.watchEvaluating;
    const bool wasPending = Code_ErrorState().pending;
    settings.watchEvaluating = true;
    Code_ErrorState().pending = false;

    CGameInstance* self;
    CGameInstance* other;
    // The stopped code's locals, as one list the watch shares: what it
    // changes of them goes back to the stopped code's frame.
    CVariableList view;
    CVariableList* locals = nullptr;
    SVMContext* const stopped = VM_CurrentContext();
    if (stopped != nullptr) {
        self = AsGameInstance(stopped->self);
        other = AsGameInstance(stopped->other);
        if (stopped->frame != nullptr) {
            VM_LocalsView(stopped->locals, stopped->frame, stopped->codeBuffer, stopped->instructionOffset, &view);
            locals = &view;
        } else {
            locals = stopped->locals;
        }
    } else {
        if (!s_data.watchInstance) s_data.watchInstance = std::make_unique<CGameInstance>(0.0f, 0.0f, 0, 0, false);
        self = other = s_data.watchInstance.get();
    }
    VM_ExecuteWithLocals("watch", self, other, locals, &code, result, nullptr, nullptr);
    if (locals == &view) VM_FrameTakeFrom(&view, stopped->frame);

    const bool failed = Code_ErrorState().pending;
    Code_ErrorState().pending = wasPending;
    settings.watchEvaluating = wasEvaluating;
    return !failed;
}

}  // namespace

bool Debug_SendWatches(CDebugReader& in, CDebugWriter* out) {
    const uint32_t n = in.U32();
    if (!in.Expect(n, 28)) return false;  // the fewest bytes a watch takes
    // Every watch is read before any runs, so a damaged request changes nothing.
    std::vector<SWatch> watches(n);
    for (SWatch& w : watches)
        if (!ReadWatch(in, &w)) return false;
    out->U32(n);
    for (SWatch& w : watches) {
        SValue value = SValue_Real(0);
        if (!EvaluateWatch(w, &value)) {
            SValue_Free(&value);
            value.kind = VALUE_STRING;
            value.str = VM_StrDup("Unable to evaluate");
        }
        out->U32(w.id);
        Debug_WriteValue(out, &value);
        SValue_Free(&value);
    }
    return true;
}
