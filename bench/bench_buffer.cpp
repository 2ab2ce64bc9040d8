// Byte buffers and streams: typed writes, fills, digests and zlib blocks,
// each beside the plain-memory baseline it should stay close to. After the
// table, one line compares a game's byte writes with the same bytes pushed
// onto a std::vector:
//
//     RATIO buffers.write_u8_vs_vector <buffer time / vector time>
//
// Both sides do what a game's loop does, one value at a time: the buffer side
// calls the "buffer_write" builtin through the builtin table, as the machine
// does, with the arguments (buffer id, buffer_u8, a real); the vector side
// makes one call per value too (through a pointer the compiler cannot see
// through), turning the real into its byte and pushing it. Each sample
// rewrites 128 KiB into the storage the previous sample grew (the buffer
// sought back to its start, the vector cleared), so neither side pays the
// system's fresh pages. The two sides alternate sample by sample; each side's
// fastest sample counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_timing.h"

#include "builtins/Builtin_Registrars.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/MD5.h"
#include "foundation/SHA1.h"
#include "foundation/Stream.h"
#include "script/Builtin_Functions.h"
#include "value/SValue.h"

namespace {

constexpr int kBytes = 1 << 20;
// The ratio's samples: short enough that many of them run without the
// scheduler taking the core away on a shared machine, long enough (a few
// hundred microseconds) that the clock's steps do not matter.
constexpr int kSampleBytes = 1 << 17;
constexpr int kSampleRounds = 200;

void WriteU8Megabyte() {
    Buffer_Standard b(0, eBuffer_Grow, 1);
    for (int i = 0; i < kBytes; ++i) {
        const double v = i & 0xFF;
        b.Write(eBuffer_U8, &v);
    }
    benchmark::DoNotOptimize(b.GetData());
}

void PushBackMegabyte() {
    std::vector<uint8_t> v;
    for (int i = 0; i < kBytes; ++i) v.push_back(static_cast<uint8_t>(i));
    benchmark::DoNotOptimize(v.data());
}

void BM_BufferWriteU8(benchmark::State& state) {
    for (auto _ : state) WriteU8Megabyte();
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BufferWriteU8);

void BM_BaselineVectorPushBack(benchmark::State& state) {
    for (auto _ : state) PushBackMegabyte();
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BaselineVectorPushBack);

void BM_BufferWriteF64Aligned(benchmark::State& state) {
    for (auto _ : state) {
        Buffer_Standard b(kBytes, eBuffer_Fixed, 8);
        for (int i = 0; i < kBytes / 8; ++i) {
            const double v = i;
            b.Write(eBuffer_F64, &v);
        }
        benchmark::DoNotOptimize(b.GetData());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BufferWriteF64Aligned);

void BM_BufferFillU32(benchmark::State& state) {
    Buffer_Standard b(kBytes, eBuffer_Fixed, 4);
    const double v = 0x01020304;
    for (auto _ : state) {
        b.Fill(0, -1, eBuffer_U32, &v, 0, false);
        benchmark::DoNotOptimize(b.GetData());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BufferFillU32);

void BM_BaselineMemset(benchmark::State& state) {
    std::vector<uint8_t> v(kBytes);
    for (auto _ : state) {
        std::memset(v.data(), 7, v.size());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BaselineMemset);

void BM_MD5(benchmark::State& state) {
    std::vector<uint8_t> data(kBytes, 0x5A);
    for (auto _ : state) {
        SMD5Context ctx;
        MD5_Init(&ctx);
        MD5_Update(&ctx, data.data(), data.size());
        MD5_Final(&ctx);
        benchmark::DoNotOptimize(ctx.digest);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MD5);

void BM_SHA1(benchmark::State& state) {
    std::vector<uint8_t> data(kBytes, 0x5A);
    for (auto _ : state) {
        SSHA1Context ctx;
        SHA1_Init(&ctx);
        SHA1_Update(&ctx, data.data(), data.size());
        SHA1_Final(&ctx);
        benchmark::DoNotOptimize(ctx.state);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_SHA1);

void BM_StreamCompressRoundTrip(benchmark::State& state) {
    CStream source(0);
    for (int i = 0; i < kBytes / 4; ++i) source.WriteInteger(i % 1000);
    for (auto _ : state) {
        CStream packed(0);
        packed.ZCompressStream(&source);
        packed.SetPosition(0);
        CStream* out = packed.ZDecompressStream();
        benchmark::DoNotOptimize(out);
        CStream_Delete(out);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_StreamCompressRoundTrip);

// The game's side of the ratio: buffer_write(buffer, buffer_u8, value) for
// 128 KiB of values, each call made as the machine makes it (the result
// cleared to real 0 before the call, the builtin reached through the table).
class CBuiltinWrites {
public:
    CBuiltinWrites() {
        int id = -1;
        if (!Code_Function_Find("buffer_write", &id)) {
            std::fprintf(stderr, "bench_buffer: no builtin buffer_write\n");
            std::exit(1);
        }
        m_builtin = Code_Function_Get(id);
        m_id = Buffer_Create(1, eBuffer_Grow, 1);
        m_args[0] = SValue_Real(m_id);
        m_args[1] = SValue_Real(eBuffer_U8);
        m_args[2] = SValue_Real(0.0);
    }
    ~CBuiltinWrites() { Buffer_Delete(m_id); }

    void Run() {
        Buffer_Get(m_id)->Seek(0, 0);
        const BuiltinFn routine = m_builtin->routine;
        bool failed = false;
        for (int i = 0; i < kSampleBytes; ++i) {
            m_args[2].real = i & 0xFF;
            SValue result = SValue_Real(0.0);
            g_CurrentBuiltin = m_builtin;
            routine(&result, nullptr, nullptr, 3, m_args);
            failed |= result.real != 0.0;
        }
        if (failed) {
            std::fprintf(stderr, "bench_buffer: a buffer_write failed\n");
            std::exit(1);
        }
    }
    const uint8_t* Data() const { return Buffer_Get(m_id)->GetData(); }

private:
    const SBuiltinFunction* m_builtin = nullptr;
    int32_t m_id = -1;
    SValue m_args[3];
};

// The vector's side: one call per value as well, the real turned into its
// byte and pushed. The call goes through a pointer read at run time, so the
// loop cannot be merged into a block copy.
[[gnu::noinline]] void PushByte(std::vector<uint8_t>* bytes, double value) { bytes->push_back(Buffer_LowByte(value)); }
void (*volatile g_pushByte)(std::vector<uint8_t>*, double) = PushByte;

class CVectorPushes {
public:
    void Run() {
        m_bytes.clear();
        auto* const push = g_pushByte;
        for (int i = 0; i < kSampleBytes; ++i) push(&m_bytes, i & 0xFF);
        benchmark::DoNotOptimize(m_bytes.data());
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The old in-line comparison, for reference: the buffer's own Write and
    // push_back, both inlined into their loops, each from an empty container.
    double direct = 1e30, inlined = 1e30;
    for (int round = 0; round < 10; ++round) {
        direct = std::min(direct, Bench_Fastest(1, WriteU8Megabyte));
        inlined = std::min(inlined, Bench_Fastest(1, PushBackMegabyte));
    }
    std::printf("one-byte writes in line, 1 MiB from empty: IBuffer::Write %.3f ms, push_back %.3f ms (%.2f)\n",
                direct * 1e3, inlined * 1e3, direct / inlined);

    Code_Function_Clear();
    InitBufferFunctions();
    double buffer = 1e30, vector = 1e30;
    {
        CBuiltinWrites writes;
        CVectorPushes pushes;
        for (int round = 0; round < kSampleRounds; ++round) {
            buffer = std::min(buffer, Bench_Fastest(1, [&] { writes.Run(); }));
            vector = std::min(vector, Bench_Fastest(1, [&] { pushes.Run(); }));
        }
        if (pushes.Bytes().size() != size_t(kSampleBytes) ||
            std::memcmp(writes.Data(), pushes.Bytes().data(), kSampleBytes) != 0) {
            std::printf("the buffer and the vector hold different bytes: no comparison\n");
            return 1;
        }
    }
    Code_Function_Clear();
    std::printf("buffer_write(b, buffer_u8, v), 128 KiB: builtin %.1f us, std::vector push %.1f us\n", buffer * 1e6,
                vector * 1e6);
    std::printf("RATIO buffers.write_u8_vs_vector %.3f\n", buffer / vector);
    return 0;
}
