#include "Entries/EntryLoader.h"

#include "Entries/Entry.h"
#include "Platform/Dispatch.h"
#include "Platform/FileState.h"

namespace tarnik {

void EntryLoader::load(const std::shared_ptr<Entry> &entry, Completion completion)
{
    if (!entry || (!entry->isExportable() && !entry->isImage()) || entry->state() == UpdateState::updating) {
        Dispatch::main([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    // One stat decides whether anything must be read; a type still to be settled needs the probe,
    // which is read with the rest.
    if (!entry->isTypeProvisional()) {
        const std::optional<FileState> now = FileState::of(entry->path());
        std::shared_ptr<Entry> loaded;
        // An entry loaded from an older version of its file is not reloaded in place here (that
        // would read on the GUI thread); a copy loaded since for the file as it is now serves.
        if (entry->state() == UpdateState::updated && (!now || isSameFileState(entry->fileState(), now)))
            loaded = entry;
        else
            loaded = entry->cachedEntry(now);
        if (loaded) {
            Dispatch::main([loaded, completion = std::move(completion)] { completion(loaded); });
            return;
        }
    }
    const std::shared_ptr<Entry> copy = entry->unloadedCopy();
    const std::weak_ptr<Entry> original = entry;
    Dispatch::global([copy, original, completion = std::move(completion)] {
        const bool loaded = copy->loadWithoutCache();
        Dispatch::main([copy, original, completion, loaded] {
            if (const std::shared_ptr<Entry> held = original.lock(); held && held->isTypeProvisional())
                held->settleType(copy->type());
            if (!loaded) {
                completion(nullptr);
                return;
            }
            // An entry cached meanwhile for the same version of the file stays, so that its
            // holders and the cache agree.
            if (!copy->cachedEntry(copy->fileState()))
                metadataCache().setObject(copy->identifier(), copy);
            completion(copy);
        });
    });
}

} // namespace tarnik
