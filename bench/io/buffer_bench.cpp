// Typed buffer writes and reads against memcpy of the same bytes: 16384
// values a pass, as items and bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/io/buffers/buffer.h"

namespace {

// Times the per-value cost of buffer access. Storage is set up once before the timed loop, and
// every pass covers the same bytes again, so allocation stays out of the figures. The typed
// templates take a value type and its width, the fast variant handles U8 alone, and the memcpy
// rows of equal width give the baseline.
constexpr int kValues = 16384;

template <int32_t Type, int Bytes> void BM_BufferWrite(benchmark::State& state) {
    IBuffer buffer(kValues * Bytes, kBufferFixed, 1);
    // 12345 does not fit in a U8, so that row also includes how the buffer treats an out-of-range
    // value.
    const RValue value(12345.0);
    for (auto _ : state) {
        // The buffer has room for exactly one pass (F64: 16384 * 8 = 131072 bytes), so each pass
        // must start again at offset 0.
        buffer.Seek(kBufferSeekStart, 0);
        for (int i = 0; i < kValues; ++i)
            buffer.Write(Type, value);
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * Bytes);
}

template <int32_t Type, int Bytes> void BM_BufferRead(benchmark::State& state) {
    // Nothing is written before the reads: only their cost matters, not the values.
    IBuffer buffer(kValues * Bytes, kBufferFixed, 1);
    RValue value;
    for (auto _ : state) {
        buffer.Seek(kBufferSeekStart, 0);
        for (int i = 0; i < kValues; ++i)
            buffer.Read(Type, &value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * Bytes);
}

// The same bytes moved one value at a time with memcpy.
template <int Bytes> void BM_MemcpyValues(benchmark::State& state) {
    std::vector<uint8_t> from(kValues * Bytes, 1), to(kValues * Bytes);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            std::memcpy(to.data() + i * Bytes, from.data() + i * Bytes, Bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the copied bytes count as used; otherwise the compiler could drop the copies.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * Bytes);
}

void BM_FastBufferWriteU8(benchmark::State& state) {
    Buffer_Fast buffer(kValues, 1);
    const RValue value(7.0);
    for (auto _ : state) {
        buffer.Seek(kBufferSeekStart, 0);
        for (int i = 0; i < kValues; ++i)
            buffer.Write(kBufferU8, value);
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues);
}

// The second argument must be the byte width of the first: it sizes the buffer and scales the
// bytes per second.
BENCHMARK(BM_BufferWrite<kBufferU8, 1>);
BENCHMARK(BM_BufferWrite<kBufferU32, 4>);
BENCHMARK(BM_BufferWrite<kBufferF64, 8>);
BENCHMARK(BM_BufferRead<kBufferU8, 1>);
BENCHMARK(BM_BufferRead<kBufferU32, 4>);
BENCHMARK(BM_BufferRead<kBufferF64, 8>);
BENCHMARK(BM_FastBufferWriteU8);
BENCHMARK(BM_MemcpyValues<1>);
BENCHMARK(BM_MemcpyValues<4>);
BENCHMARK(BM_MemcpyValues<8>);

} // namespace
