// Byte buffers and streams: typed writes, fills, digests and zlib blocks,
// each beside the plain-memory baseline it should stay close to. After the
// table, one line compares a megabyte of one-byte writes into a grow buffer
// with the same bytes pushed onto a std::vector (the fastest of interleaved
// rounds of each):
//
//     RATIO buffers.write_u8_vs_vector <buffer time / vector time>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_timing.h"

#include "foundation/Buffer.h"
#include "foundation/MD5.h"
#include "foundation/SHA1.h"
#include "foundation/Stream.h"

namespace {

constexpr int kBytes = 1 << 20;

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double buffer = 1e30, vector = 1e30;
    for (int round = 0; round < 20; ++round) {
        buffer = std::min(buffer, Bench_Fastest(1, WriteU8Megabyte));
        vector = std::min(vector, Bench_Fastest(1, PushBackMegabyte));
    }
    std::printf("one-byte writes, 1 MiB: buffer %.3f ms, std::vector %.3f ms\n", buffer * 1e3, vector * 1e3);
    std::printf("RATIO buffers.write_u8_vs_vector %.3f\n", buffer / vector);
    return 0;
}
