#include "Browser/HandOver.h"

#include "App/PathExtension.h"
#include "App/Preferences.h"
#include "Entries/Entry.h"
#include "Entries/MediaProbe.h"
#include "Import/ImportItem.h"
#include "ImportEditor/ImportActivity.h"
#include "ImportEditor/ImportViewController.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/ViewController.h"

#include <QFileInfo>

namespace tarnik {

HandOver::HandOver(ViewController *screen, ConversionOffer offerConversion)
    : QObject(screen)
    , m_screen(screen)
    , m_offerConversion(std::move(offerConversion))
{
}

namespace {

std::shared_ptr<Entry> handedOverEntry(const QString &path)
{
    // The shared probe, which the entry's load and the editor's questions then find made.
    const EntryType type = PathExtension(path).isImage() ? EntryType::image
        : MediaProbe::of(path).isExportable()            ? EntryType::exportable
                                                         : EntryType::regular;
    return std::make_shared<Entry>(path, QFileInfo(path).fileName(), type, IndexPath(0, 0));
}

// Only a copy inside the app's own inbox may ever be deleted by the editor; a path that merely
// names a file elsewhere (a link, the command line) is the user's own.
bool isInInbox(const QString &path)
{
    const QString inbox = QFileInfo(Preferences::inboxPath()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !inbox.isEmpty() && !file.isEmpty() && file.startsWith(inbox + QLatin1Char('/'));
}

} // namespace

void HandOver::presentImportEditor(const std::shared_ptr<Entry> &entry, bool isOpenIn, MediaKind mediaKind)
{
    if (!entry)
        return;
    if (entry->isAudio() && !entry->isAudioFileReadable()) {
        // The copy is what the user asked for: the hand-over goes on with it, as the same kind.
        QPointer<HandOver> self(this);
        m_offerConversion(entry, [self, isOpenIn, mediaKind](const QString &copy) {
            if (self)
                self->presentWhenLoaded(copy, std::nullopt, isOpenIn, mediaKind);
        });
        return;
    }
    const Storyboard storyboard(MainStoryboard::kName);
    if (!storyboard.contains(ImportActivity::editorIdentifier))
        return;
    ImportItem item(mediaKind, entry->path(), entry->isImage() ? std::nullopt : entry->metadata());
    item.isOpenIn = isOpenIn && isInInbox(entry->path());
    auto *editor
        = qobject_cast<ImportViewController *>(storyboard.instantiateViewController(ImportActivity::editorIdentifier));
    if (!editor)
        return;
    editor->setImportItem(item);
    auto *navigation = new NavigationController(editor);
    navigation->setModalPresentationStyle(ModalPresentationStyle::formSheet);
    navigation->setPreferredContentSize(m_screen->preferredFormSheetSize());
    m_screen->present(navigation, true);
}

void HandOver::presentWhenLoaded(
    const QString &path, const std::optional<QVariantMap> &record, bool isOpenIn, MediaKind mediaKind)
{
    // The file's type, its probe, its tags and its artwork are all read here, off the GUI thread:
    // a file with a huge tag takes seconds. The editor opens back on the GUI thread.
    QPointer<HandOver> self(this);
    Dispatch::global([self, path, record, isOpenIn, mediaKind] {
        const QFileInfo info(path);
        // Only a readable regular file is opened: a FIFO would block the reader, a folder is
        // no document.
        if (!info.isFile() || !info.isReadable())
            return;
        handedOverEntry(path)->updateMetadata(
            record, [self, isOpenIn, mediaKind](const std::shared_ptr<Entry> &loaded) {
                Dispatch::main([self, loaded, isOpenIn, mediaKind] {
                    if (self)
                        self->presentImportEditor(loaded, isOpenIn, mediaKind);
                });
            });
    });
}

void HandOver::importReceivedFile(const QString &path)
{
    QPointer<HandOver> self(this);
    Dispatch::mainAfter(0.5, [self, path] {
        if (self)
            self->presentWhenLoaded(path, std::nullopt, true, MediaKind::song);
    });
}

void HandOver::importHandOver(const QVariantMap &record, MediaKind mediaKind)
{
    QPointer<HandOver> self(this);
    Dispatch::mainAfter(0.5, [self, record, mediaKind] {
        const QVariant value = record.value(QStringLiteral("filePath"));
        if (self && value.metaType() == QMetaType::fromType<QString>())
            self->presentWhenLoaded(value.toString(), record, false, mediaKind);
    });
}

} // namespace tarnik
