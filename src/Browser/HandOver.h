#pragma once

#include "Import/MediaKind.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tarnik {

class Entry;
class ViewController;

// Files handed to the browser from outside (a document another program opened in the app, or a
// hand-over record with its file's path) and the import editor they open in. Audio the player
// cannot read gets the offer of a copy first, and the editor opens with the copy.
//
// A child of the browser screen it serves, which presents the editor: what is still pending when
// the screen goes is dropped. GUI thread only; the handed-over file is read on a worker.
class HandOver : public QObject
{
public:
    // The offer of a copy of unreadable audio; `converted` goes on with the copy's path.
    using ConversionOffer = std::function<void(
        const std::shared_ptr<Entry> &entry, std::function<void(const QString &copyPath)> converted)>;

    HandOver(ViewController *screen, ConversionOffer offerConversion);

    // 0.5 s later, the editor for a readable regular file at path, as a song, marked as a copy in
    // the app's inbox when it is one.
    void importReceivedFile(const QString &path);
    // 0.5 s later, the editor for the record's "filePath", with the record's overrides of the tags.
    void importHandOver(const QVariantMap &record, MediaKind mediaKind);
    // The import editor for one entry, through the storyboard; nothing when the editor screen is
    // not registered. isOpenIn marks a copy in the app's own inbox the editor may delete.
    void presentImportEditor(const std::shared_ptr<Entry> &entry, bool isOpenIn, MediaKind mediaKind);

private:
    // Reads the file at path (and the record's overrides, if any) on a worker, then presents the
    // editor on the GUI thread unless this object has gone meanwhile.
    void presentWhenLoaded(
        const QString &path, const std::optional<QVariantMap> &record, bool isOpenIn, MediaKind mediaKind);

    ViewController *m_screen;
    ConversionOffer m_offerConversion;
};

} // namespace tarnik
