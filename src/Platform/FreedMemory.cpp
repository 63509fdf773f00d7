#include "Platform/FreedMemory.h"

#include "Platform/Dispatch.h"

#include <atomic>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnik::FreedMemory {

namespace {

#if defined(__GLIBC__)
constexpr int kTopPad = 2 * 1024 * 1024;

// Counts the bursts that ended; a hand-back waits until no later one has.
std::atomic<std::uint64_t> &endedBursts()
{
    static std::atomic<std::uint64_t> count { 0 };
    return count;
}
#endif

} // namespace

void keepForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 1 MiB come from the heap rather than their own mapping. Measured on rows of
    // covered songs: about 1.5x faster, for 13-18 MB more at peak.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // A heap trims its free top once it passes this, down to the pad below. The threads' heaps
    // are trimmed by nothing else: the hand-back (burstEnded()) reaches their holes but not their
    // tops. With 32 MiB here each of them could keep up to 40 MiB free at its top for good: seven
    // were seen holding 76 MiB in a long session while everything live came to 33 MB. At the pad's
    // own size a heap keeps the pad and no more; a top that only comes back to the pad after a
    // block is freed is not trimmed, so the rows' churn stays free of hand-backs.
    mallopt(M_TRIM_THRESHOLD, kTopPad);
    // The worker threads' heaps were still seen handing their free top back (a madvise on nearly
    // every thumbnail the GUI thread freed after a worker had decoded it), so the next rows
    // faulted every page in again; the top pad is what those heaps keep, and what a row's decode
    // needs (a 500 x 500 cover decodes into 1 MB) fits in 2 MiB. Each of the eight heaps keeps its
    // top for good, filled by whichever burst last passed through it: with 8 MiB in a wide window
    // (larger rows and player pictures) the resident size rose 1.5-2.5 MiB a minute for a quarter
    // of an hour while what was live stayed at 47 MB from the third minute on.
    mallopt(M_TOP_PAD, kTopPad);
    // What the heaps keep in the holes between live blocks is handed back once a burst is over
    // (burstEnded()); what each keeps at its top only a bound on their number bounds. On eight
    // heaps rows fill in as fast as without a bound; on four, 10-20% slower (the GUI thread then
    // shares its heap's lock with the rows' readers).
    mallopt(M_ARENA_MAX, kHeapCount);
#endif
}

void burstEnded()
{
#if defined(__GLIBC__)
    // A heap keeps what its threads freed: its free top up to the trim threshold and the pad, and
    // every hole between live blocks. A video's pipeline and decoders start threads of their own
    // each time, whose heaps left 5-10 MiB more resident with each video played.
    const std::uint64_t burst = ++endedBursts();
    Dispatch::mainAfter(kQuietSeconds, [burst] {
        if (burst != endedBursts().load())
            return; // a later burst ended meanwhile: its own wait hands the memory back
        // Walking every heap and advising the kernel of each free page takes milliseconds, up to
        // a tenth of a second on a busy machine, with the heaps' locks held in turn: not on the
        // GUI thread. The main heap keeps its pad, as it does after any free.
        Dispatch::global([] { malloc_trim(kTopPad); });
    });
#endif
}

} // namespace tarnik::FreedMemory
