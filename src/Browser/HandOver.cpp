#include "Browser/HandOver.h"

#include "App/PathExtension.h"
#include "App/Preferences.h"
#include "Entries/Entry.h"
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
    const PathExtension extension(path);
    const EntryType type = extension.isImage() ? EntryType::image
        : extension.isExportable()             ? EntryType::exportable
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
            if (!self)
                return;
            handedOverEntry(copy)->updateMetadata([self, isOpenIn, mediaKind](const std::shared_ptr<Entry> &loaded) {
                Dispatch::main([self, loaded, isOpenIn, mediaKind] {
                    if (self)
                        self->presentImportEditor(loaded, isOpenIn, mediaKind);
                });
            });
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

void HandOver::importReceivedFile(const QString &path)
{
    QPointer<HandOver> self(this);
    Dispatch::mainAfter(0.5, [self, path] {
        if (!self)
            return;
        const QFileInfo info(path);
        // Only a readable regular file is opened: a FIFO would block the reader, a folder is
        // no document.
        if (!info.isFile() || !info.isReadable())
            return;
        handedOverEntry(path)->updateMetadata([self](const std::shared_ptr<Entry> &loaded) {
            Dispatch::main([self, loaded] {
                if (self)
                    self->presentImportEditor(loaded, true, MediaKind::song);
            });
        });
    });
}

void HandOver::importHandOver(const QVariantMap &record, MediaKind mediaKind)
{
    QPointer<HandOver> self(this);
    Dispatch::mainAfter(0.5, [self, record, mediaKind] {
        const QVariant value = record.value(QStringLiteral("filePath"));
        if (!self || value.metaType() != QMetaType::fromType<QString>())
            return;
        const QString path = value.toString();
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            return;
        handedOverEntry(path)->updateMetadata(record, [self, mediaKind](const std::shared_ptr<Entry> &loaded) {
            Dispatch::main([self, loaded, mediaKind] {
                if (self)
                    self->presentImportEditor(loaded, false, mediaKind);
            });
        });
    });
}

} // namespace tarnik
