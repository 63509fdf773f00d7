#include "Platform/FreedMemory.h"

#include "Platform/Dispatch.h"
#include "Support/VirtualTime.h"

#include <QFile>
#include <QThreadPool>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnik {

namespace {

// The heaps glibc has made so far, from its own report.
int heapCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *report = open_memstream(&text, &size);
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// What a burst of work on a worker leaves behind: 96 MiB written in 64 KiB blocks on the worker's
// heap, then all but one block in sixteen freed there. The kept blocks hold the holes between them
// in place, so only a hand-back can return those pages to the kernel. Returns the kept blocks.
std::vector<void *> burstOnAWorker()
{
    constexpr size_t kBlock = 64 * 1024;
    constexpr int kBlocks = 96 * 16;
    std::vector<void *> kept;
    std::thread worker([&] {
        std::vector<void *> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::malloc(kBlock));
            std::memset(blocks.back(), 1, kBlock);
        }
        for (int i = 0; i < kBlocks; ++i) {
            if (i % 16 == 15)
                kept.push_back(blocks[i]);
            else
                std::free(blocks[i]);
        }
    });
    worker.join();
    return kept;
}

} // namespace

TEST(FreedMemory, ThreadsShareABoundedNumberOfHeaps)
{
    // In a fresh process, as the app sets it up before its first thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FreedMemory::keepForReuse();
            constexpr int kThreads = 2 * FreedMemory::kHeapCount;
            // Every thread allocates while all the others hold their blocks: each one that finds
            // the heaps busy would get a new heap of its own without a bound.
            std::barrier allocated(kThreads + 1);
            std::barrier done(kThreads + 1);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&] {
                    void *block = std::malloc(4096);
                    allocated.arrive_and_wait();
                    done.arrive_and_wait();
                    std::free(block);
                });
            }
            allocated.arrive_and_wait();
            const int heaps = heapCount();
            done.arrive_and_wait();
            for (std::thread &thread : threads)
                thread.join();
            std::fprintf(stderr, "heaps: %d\n", heaps);
            std::exit(heaps <= FreedMemory::kHeapCount ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "heaps: ");
}

TEST(FreedMemory, AThreadsHeapKeepsNoMoreThanItsPadFreeAtItsTop)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the heaps this looks at";
#endif
    // In a fresh process, as the app sets it up before its first thread. A worker writes 24 MiB
    // in blocks the heap serves, then frees them all: they go back to its heap's top, which the
    // hand-back never trims, so what stays resident is what the heap keeps there by itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FreedMemory::keepForReuse();
            constexpr qint64 kMiB = 1024 * 1024;
            constexpr size_t kBlock = 256 * 1024;
            const qint64 before = residentBytes();
            std::thread worker([&] {
                std::vector<void *> blocks;
                for (int i = 0; i < 24 * 4; ++i) {
                    blocks.push_back(std::malloc(kBlock));
                    std::memset(blocks.back(), 1, kBlock);
                }
                for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
                    std::free(*block);
            });
            worker.join();
            const qint64 kept = (residentBytes() - before) / kMiB;
            std::fprintf(stderr, "kept: %lld MiB\n", static_cast<long long>(kept));
            std::exit(kept <= 6 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "kept: ");
}

TEST(FreedMemory, WhatABurstLeftIsHandedBackOnceNoBurstHasEndedForAWhile)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator takes the place of the C library's: it holds freed blocks in a
    // quarantine of its own, and the C library's heaps, which the hand-back trims, are not used.
    GTEST_SKIP() << "the sanitizer's allocator replaces the heaps this hands back";
#endif
    Dispatch::VirtualClock clock;
    constexpr qint64 kMiB = 1024 * 1024;
    const qint64 before = residentBytes();
    const std::vector<void *> kept = burstOnAWorker();
    const qint64 held = residentBytes();
    ASSERT_GT(held - before, 80 * kMiB) << "the freed blocks were handed back before the test asked";
    const auto stillHeld = [&] { return residentBytes() > held - 40 * kMiB; };

    // A second burst ends before the first's wait is over: the wait starts again from it, so
    // work that goes on keeps its pages.
    FreedMemory::burstEnded();
    test::tick(clock, FreedMemory::kQuietSeconds * 0.75);
    FreedMemory::burstEnded();
    test::tick(clock, FreedMemory::kQuietSeconds * 0.75);
    // A hand-back runs on the global queue: whatever was started has finished once it is idle.
    Dispatch::globalPool().waitForDone();
    EXPECT_TRUE(stillHeld()) << "handed back while bursts were still ending";

    test::tick(clock, FreedMemory::kQuietSeconds * 0.5);
    Dispatch::globalPool().waitForDone();
    EXPECT_FALSE(stillHeld())
        << "still resident: " << (residentBytes() - before) / kMiB << " MiB of the burst's "
        << (held - before) / kMiB << " MiB";
    for (void *block : kept)
        std::free(block);
}

} // namespace tarnik
