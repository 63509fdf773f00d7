#pragma once

#include <functional>
#include <memory>

namespace tarnik {

class Entry;

// An entry's metadata loaded as Entry::updateMetadata loads them, but with the file read on a
// worker: what is loaded already (the entry itself, up to date with its file, or the cache's
// finished entry for the file as it is now) answers at once; otherwise an unloadedCopy() of the
// entry loads on a worker and comes back to the GUI thread, where it enters metadataCache() and
// is the answer. A type the listing only guessed is settled on the entry by the copy's probe.
//
// GUI thread only: the entry and the cache are the GUI thread's. The completion runs there once,
// always after load() returns; it gets no entry where updateMetadata would not complete: for a
// folder, a plain file (or a file the probe proves to be one) or an entry whose update is running.
// The caller drops an answer it no longer wants (its screen gone, a newer request).
class EntryLoader
{
public:
    using Completion = std::function<void(const std::shared_ptr<Entry> &)>;
    static void load(const std::shared_ptr<Entry> &entry, Completion completion);
};

} // namespace tarnik
