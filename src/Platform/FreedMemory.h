#pragma once

namespace tarnik::FreedMemory {

// How many heaps the allocator makes at most; threads beyond that share them. glibc otherwise
// makes up to eight per core, one for each thread that finds the others busy, and each one keeps
// free memory at its top that a hand-back does not reach: the media framework's and the decoders'
// short-lived threads spread over dozens of them. As many as rows load on at once.
inline constexpr int kHeapCount = 8;
// How long no burst of work may have ended before what the heaps keep free is handed back.
inline constexpr double kQuietSeconds = 2.0;

// Lets the allocator keep up to a few tens of megabytes of freed memory for reuse instead of
// handing it back to the kernel at once, and bounds the number of heaps (kHeapCount). Rows keep a 64 KiB thumbnail each while their decoders'
// scratch memory comes and goes; with glibc's defaults that churn returns pages to the kernel and
// faults them in again on the next row, which costs more than the decoding. Called once, before
// any thread starts; does nothing on a C library without these settings.
void keepForReuse();

// Says that a burst of work which freed much memory on other threads is over: a media pipeline
// was torn down, the rows of a listing have all filled in. Once no burst has ended for
// kQuietSeconds (on the dispatch layer's clock), the memory the heaps keep free is handed back to
// the kernel on a worker, so a burst that goes on keeps its pages, and what one left behind does
// not stay resident for good. Safe from any thread once the application object exists (the wait
// runs on the GUI thread, as Dispatch::mainAfter does); does nothing on a C library without it.
void burstEnded();

} // namespace tarnik::FreedMemory
