// The input recording frame.
#include "world/input/IO_Record.h"

#include <type_traits>

#include "world/input/IO_Main.h"

namespace {

// Walks the fields of a frame in file order, reading or writing each; a
// reader stops at the first field the bytes do not cover completely.
class CFrameWalk {
public:
    CFrameWalk(uint8_t* bytes, size_t size, bool write) : m_bytes(bytes), m_size(size), m_write(write) {}

    template <typename T>
    void Field(T* values, size_t count) {
        for (size_t i = 0; i < count; ++i) Value(&values[i]);
    }
    template <typename T>
    void Value(T* value) {
        using U = std::make_unsigned_t<T>;
        // The stop must stick, because a smaller later field could still fit and would be read
        // from the wrong offset. With 5 bytes, lastchar and one string unit take 4, the next unit
        // needs 2 and stops the walk, although a one-byte held flag would fit in the last byte.
        if (m_stopped || m_at + sizeof(T) > m_size) {
            m_stopped = true;
            return;
        }
        uint8_t* p = m_bytes + m_at;
        if (m_write) {
            const uint32_t bits = U(*value);
            // Shifting puts the lowest byte first on any host: 0x1234 is stored as 34 12.
            for (size_t b = 0; b < sizeof(T); ++b) p[b] = uint8_t(bits >> (8 * b));
        } else {
            uint32_t bits = 0;
            for (size_t b = 0; b < sizeof(T); ++b) bits |= uint32_t(p[b]) << (8 * b);
            *value = T(U(bits));
        }
        m_at += sizeof(T);
    }

private:
    uint8_t* m_bytes;
    size_t m_size;
    bool m_write;
    size_t m_at = 0;
    bool m_stopped = false;
};

// One list serves both directions, so its order is the file format and its sizes must add up to
// IO_RECORD_FRAME_SIZE. mousex and mousey are not in the frame, so decoding leaves them as they
// were.
void Walk(CFrameWalk& w, SInputState& s) {
    w.Value(&s.lastchar);
    w.Field(s.string, IO_STRING_LENGTH + 1);
    w.Value(&s.lastkey);
    w.Value(&s.key);
    w.Field(s.held, IO_KEY_COUNT);
    w.Field(s.released, IO_KEY_COUNT);
    w.Field(s.pressed, IO_KEY_COUNT);
    w.Field(s.lastbutton, IO_DEVICE_COUNT);
    w.Field(s.button, IO_DEVICE_COUNT);
    w.Field(&s.mheld[0][0], IO_DEVICE_COUNT * 3);
    w.Field(&s.mreleased[0][0], IO_DEVICE_COUNT * 3);
    w.Field(&s.mpressed[0][0], IO_DEVICE_COUNT * 3);
    w.Field(s.wheelup, IO_DEVICE_COUNT);
    w.Field(s.wheeldown, IO_DEVICE_COUNT);
    w.Field(s.cursor, 2);
    w.Value(&s.recordedMousex);
    w.Value(&s.recordedMousey);
}

}  // namespace

void IO_RecordEncode(const SInputState& state, uint8_t* frame) {
    SInputState copy = state;
    CFrameWalk w(frame, IO_RECORD_FRAME_SIZE, true);
    Walk(w, copy);
}

void IO_RecordDecode(const uint8_t* frame, size_t size, SInputState* state) {
    // Dropping const is allowed here because a walk with write false only reads the bytes.
    CFrameWalk w(const_cast<uint8_t*>(frame), size, false);
    Walk(w, *state);
    state->string[IO_STRING_LENGTH] = 0;
}
