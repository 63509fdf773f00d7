#pragma once

#include "Import/Metadata.h"

#include <QString>
#include <functional>
#include <optional>

namespace tarnik {

class AudioConverter;

// The AAC copy of a media file whose audio the platform's audio service cannot read, written
// beside it as "<name>_AAC.m4a" with the file's tags, so that the copy can be imported instead.
//
// A conversion first checks that the file has an audio track and that its metadata hold at least
// one field; then the export writes a partial file beside the copy (through the descriptor that
// created it) and moves it over the copy's name only once it is complete. A failed conversion
// leaves nothing beside the source and never costs the user an earlier copy; the source itself is
// only ever read.
//
// Holds no state of its own; safe from any thread. The converter it is given must outlive every
// conversion it starts.
class AACConversion
{
public:
    enum class Failure {
        noAudioTrack, // the file has no audio track
        noMetadata, // no metadata were loaded, or they hold no field (said even without audio)
        exportFailed, // the partial file could not be made, the export failed, or the move did
        diskFull, // the export or the move failed on a full disk
    };

    // A finished conversion: the copy's path, or why there is none.
    struct Result
    {
        QString convertedPath;
        std::optional<Failure> failure;

        bool succeeded() const { return !failure; }
    };

    // Conversions through the application's shared converter.
    AACConversion();
    explicit AACConversion(AudioConverter &converter);

    // Where the copy of a file goes: beside it, "<name>_AAC.m4a".
    static QString convertedPath(const QString &path);

    // What the user is told about a failure (the text before localisation).
    static QString message(Failure failure);

    // Converts `source` with `metadata` (the file's tags, as its entry loaded them). The checks and
    // the export run on the global pool; `completion` runs exactly once, on a pool thread.
    void convert(const QString &source, const std::optional<Metadata> &metadata,
        std::function<void(const Result &result)> completion) const;

private:
    AudioConverter *m_converter;
};

} // namespace tarnik
