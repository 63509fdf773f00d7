#include "Import/AACConversion.h"

#include "Import/AudioConverter.h"
#include "Platform/Dispatch.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/RegularFile.h"
#include "Platform/MediaTime.h"
#include "Platform/PartialFiles.h"

#include <QFileInfo>
#include <memory>

namespace tarnik {

AACConversion::AACConversion()
    : AACConversion(AudioConverter::shared())
{
}

AACConversion::AACConversion(AudioConverter &converter)
    : m_converter(&converter)
{
}

QString AACConversion::convertedPath(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return stem + QStringLiteral("_AAC.m4a");
}

QString AACConversion::message(Failure failure)
{
    switch (failure) {
    case Failure::noAudioTrack:
        return QStringLiteral("This file has no audio tracks.");
    case Failure::noMetadata:
        return QStringLiteral("No metadata found.");
    case Failure::diskFull:
        return QStringLiteral("The disk is full. Free some space and try again.");
    case Failure::exportFailed:
        break;
    }
    return QStringLiteral("Error encountered wile converting the media.");
}

void AACConversion::convert(const QString &source, const std::optional<Metadata> &metadata,
    std::function<void(const Result &result)> completion) const
{
    AudioConverter *converter = m_converter;
    const QString output = convertedPath(source);
    Dispatch::global([converter, source, output, metadata, completion = std::move(completion)] {
        const auto fail = [&completion](Failure failure) { completion(Result { QString(), failure }); };
        // Probed and read through one descriptor: the export converts the file that was checked.
        const RegularFile file(source);
        const MediaAsset asset { file };
        const unsigned sourcePermissions = file.permissions();
        bool hasAudio = false;
        for (const MediaTrack &track : asset.tracks())
            hasAudio = hasAudio || track.mediaType == MediaType::audio;
        // A copy with nothing to say about its sound is refused: no record was loaded, or the record
        // holds no field at all. This check comes second, so it is the one reported.
        const std::optional<QVariantMap> dictionary = metadata ? metadata->dictionaryRepresentation() : std::nullopt;
        if (!dictionary) {
            fail(Failure::noMetadata);
            return;
        }
        if (!hasAudio) {
            fail(Failure::noAudioTrack);
            return;
        }
        // The export goes to a hidden file beside the copy, written only through the descriptor that
        // created it, and replaces an earlier copy only once it is complete, so a failed conversion
        // never costs the user the copy they had. The file is recorded, so a conversion cut short
        // by a kill leaves nothing after the next start.
        std::optional<PartialFiles::PartialFile> reserved = PartialFiles::create(output);
        if (!reserved) {
            fail(Failure::exportFailed);
            return;
        }
        const auto partial = std::make_shared<PartialFiles::PartialFile>(std::move(*reserved));
        converter->convertInto(asset, partial->descriptor(), dictionary, MediaTimeRange::zero(), true, 1.0f,
            [partial, output, sourcePermissions, completion](bool success) {
                // Readable by those who may read the source, then into place; a partial file that
                // is not moved goes with the last reference to it.
                success = success && partial->takePermissionsOf(sourcePermissions)
                    && partial->moveTo(output, PartialFiles::PartialFile::Existing::replace);
                if (!success) {
                    const Failure failure = partial->isOnFullDisk() ? Failure::diskFull : Failure::exportFailed;
                    // Gone before the failure is told, so nothing is left beside the source then.
                    {
                        const PartialFiles::PartialFile discarded = std::move(*partial);
                    }
                    completion(Result { QString(), failure });
                    return;
                }
                completion(Result { output, std::nullopt });
            });
    });
}

} // namespace tarnik
