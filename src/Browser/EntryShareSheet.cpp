/*
 * Loads an entry through EntryLoader, then builds and presents its share sheet. presentForRow and
 * presentOver share one request counter, so only the newest load reaches present. present chooses
 * the activities and items from the entry's kind. On pads the popover uses this object as its
 * delegate. An anchor made in a row's picture lives in m_popoverSourceView until the sheet's
 * completion handler deletes it.
 */
#include "Browser/EntryShareSheet.h"

#include "App/Globals.h"
#include "Browser/EntryCell.h"
#include "Browser/EntryImageView.h"
#include "Entries/Entry.h"
#include "Entries/EntryLoader.h"
#include "Import/ImportItem.h"
#include "ImportEditor/ImportActivity.h"
#include "ImportEditor/OpenInActivity.h"
#include "ImportEditor/PreviewActivity.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/ViewController.h"

#include <QImage>

namespace tarnik {

EntryShareSheet::EntryShareSheet(ViewController *screen, ConversionOffer offerConversion)
    : QObject(screen)
    , m_screen(screen)
    , m_offerConversion(std::move(offerConversion))
{
}

void EntryShareSheet::presentForRow(const std::shared_ptr<Entry> &entry, EntryCell *cell)
{
    QPointer<EntryShareSheet> self(this);
    QPointer<EntryCell> row(cell);
    // Each request bumps the counter shared with presentOver. A load that finishes after a newer
    // request sees a different value and is dropped.
    const quint64 request = ++m_request;
    EntryLoader::load(entry, [self, row, request](const std::shared_ptr<Entry> &loaded) {
        // The row goes on even when it has gone: the null pointer then gives the popover no source
        // view.
        if (self && self->m_request == request && self->m_screen)
            self->present(loaded, row, self->m_screen);
    });
}

void EntryShareSheet::presentOver(const std::shared_ptr<Entry> &entry, QWidget *sourceView, ViewController *presenter)
{
    QPointer<EntryShareSheet> self(this);
    QPointer<ViewController> over(presenter);
    QPointer<QWidget> source(sourceView);
    const quint64 request = ++m_request;
    EntryLoader::load(entry, [self, over, source, request](const std::shared_ptr<Entry> &loaded) {
        // Unlike a row, a vanished presenter or share button drops the sheet altogether.
        if (self && self->m_request == request && over && source)
            self->present(loaded, source, over);
    });
}

void EntryShareSheet::present(
    const std::shared_ptr<Entry> &entry, QWidget *sourceView, ViewController *presentingViewController)
{
    if (!entry || !presentingViewController)
        return;
    // Unreadable audio never gets a sheet. Without a conversion offer the request simply ends.
    if (entry->isAudio() && !entry->isAudioFileReadable()) {
        if (m_offerConversion)
            m_offerConversion(entry, presentingViewController);
        return;
    }
    // Every entry is offered as a song import item, but only an exportable one carries its tags.
    ImportItem item(MediaKind::song, entry->path(), std::nullopt);
    if (entry->isExportable())
        item.metadata = entry->metadata();

    QList<Activity *> activities;
    if (entry->isExportable()) {
        // Three audio imports for any exportable entry and three more for a video, so a video
        // lists six.
        activities << new ImportiTunesAudioActivity(presentingViewController)
                   << new ImportiTunesRingtoneActivity(presentingViewController)
                   << new ImportiTunesPodcastActivity(presentingViewController);
        if (entry->isVideo())
            activities << new ImportiTunesMusicVideoActivity(presentingViewController)
                       << new ImportiTunesTVShowActivity(presentingViewController)
                       << new ImportiTunesMovieActivity(presentingViewController);
    }
    auto *sourceCell = qobject_cast<EntryCell *>(sourceView);
    // Preview and Open In are offered for every entry. Open In also gets the row's picture view
    // when the source is a cell.
    activities << new PreviewActivity(presentingViewController)
               << new OpenInActivity(
                      sourceView, presentingViewController, sourceCell ? sourceCell->imageView() : nullptr);

    // The browser screen comes first among the items, followed by the caption, the picture (a null
    // image when the entry has none), the import item and the file's URL.
    const QVariantList items { QVariant::fromValue<QObject *>(m_screen.data()),
        QVariant(_localizedString(QStringLiteral("Shared using Tarnik."))),
        QVariant(entry->image().isNull() ? QImage() : entry->image()), QVariant::fromValue(item),
        QVariant(entry->url()) };
    auto *sheet = new ActivityViewController(items, activities);
    sheet->modalTransitionStyle = ModalTransitionStyle::coverVertical;
    // Pictures keep copying and saving to the photo library. Other files keep adding to the
    // reading list instead.
    if (entry->isImage())
        sheet->setExcludedActivityTypes(
            { ActivityType::assignToContact, ActivityType::print, ActivityType::addToReadingList });
    else
        sheet->setExcludedActivityTypes({ ActivityType::assignToContact, ActivityType::copyToPasteboard,
            ActivityType::print, ActivityType::saveToCameraRoll });
    QPointer<EntryShareSheet> self(this);
    // Deletes the anchor made for a row once the sheet finishes. A sheet anchored at a button
    // leaves nothing to remove.
    sheet->setCompletionWithItemsHandler([self](const QString &, bool) {
        if (!self || !self->m_popoverSourceView)
            return;
        self->m_popoverSourceView->setParent(nullptr);
        self->m_popoverSourceView->deleteLater();
        self->m_popoverSourceView = nullptr;
    });
    if (PopoverPresentationController *popover = sheet->popoverPresentationController()) {
        popover->setDelegate(this);
        // A row with a picture view gets a fresh anchor made by makeCentreAnchor. Any other source
        // view is used as given.
        if (auto *cell = qobject_cast<EntryCell *>(sourceView); cell && cell->imageView()) {
            m_popoverSourceView = makeCentreAnchor(cell->imageView());
            popover->setSourceView(m_popoverSourceView);
        } else if (sourceView) {
            popover->setSourceView(sourceView);
        }
    }
    presentingViewController->present(sheet, true);
}

void EntryShareSheet::popoverPresentationControllerWillReposition(
    PopoverPresentationController *, QRectF &rect, QWidget *&view)
{
    // A 1 x 1 rectangle at the middle of the browser screen's frame, in the coordinates of the
    // popover's view (which stays the same).
    QWidget *screen = m_screen && m_screen->isViewLoaded() ? m_screen->view() : nullptr;
    // Nothing changes when the screen's view is not loaded or sits in another window, because the
    // mapping goes through one shared window.
    if (!screen || !view || screen->window() != view->window())
        return;
    // For an 800 x 600 screen view the point is (400, 300), mapped through the window into the
    // popover view's coordinates.
    const QPoint middle(screen->width() / 2, screen->height() / 2);
    rect = QRectF(view->mapFrom(view->window(), screen->mapTo(screen->window(), middle)), QSizeF(1, 1));
}

bool EntryShareSheet::popoverPresentationControllerShouldDismissPopover(PopoverPresentationController *popover)
{
    // A popover whose parent is an alert gets the alert's own answer. Any other popover closes on
    // an outside tap.
    if (auto *sheet = qobject_cast<AlertController *>(popover->parent()))
        return sheet->popoverPresentationControllerShouldDismissPopover(popover);
    return true;
}

} // namespace tarnik
