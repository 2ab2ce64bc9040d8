// The debugger link's wire encoding: little-endian, packed. The writer grows
// a reply; the reader takes a request's fields and fails (sticky) the first
// time a field would pass the bytes received, so that a damaged request is
// recognised before anything is answered or changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CDebugWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    // u32 n (length + 1), the bytes and a terminating zero; null is "<null>".
    void String(const char* text) {
        if (text == nullptr) text = "<null>";
        const size_t n = std::strlen(text) + 1;
        U32(static_cast<uint32_t>(n));
        Raw(text, n);
    }
    void String(const std::string& text) { String(text.c_str()); }
    // u32 n, the bytes, zero bytes up to a multiple of 4.
    void Bytes(const void* data, size_t n) {
        U32(static_cast<uint32_t>(n));
        Raw(data, n);
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
    }
    void Raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    // A place for a count written later.
    size_t Reserve32() {
        const size_t at = m_bytes.size();
        U32(0);
        return at;
    }
    void Patch32(size_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    void Clear() { m_bytes.clear(); }

private:
    std::vector<uint8_t> m_bytes;
};

class CDebugReader {
public:
    CDebugReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_ok ? m_size - m_at : 0; }
    uint8_t U8() { return Take<uint8_t>(); }
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return static_cast<int32_t>(Take<uint32_t>()); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    // A text: u32 n, then n bytes whose last is a zero.
    std::string String() {
        const uint32_t n = U32();
        if (!m_ok || n == 0 || n > m_size - m_at || m_data[m_at + n - 1] != 0) {
            m_ok = false;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_data + m_at), n - 1);
        m_at += n;
        return text;
    }
    // Fails unless at least count items of itemSize bytes can still follow.
    bool Expect(uint64_t count, uint64_t itemSize) {
        if (m_ok && count * itemSize > Left()) m_ok = false;
        return m_ok;
    }

private:
    template <typename T>
    T Take() {
        T v{};
        if (!m_ok || m_size - m_at < sizeof v) {
            m_ok = false;
            return v;
        }
        std::memcpy(&v, m_data + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};
