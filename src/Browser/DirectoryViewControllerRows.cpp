/*
 * Serves a browser level's rows to the collection view from m_model: counts, cells, the footer,
 * and prefetching that starts or cancels view-model updates. A cell whose view model is still new
 * is configured at once, then again when m_model hands back the loaded one. Outside edit mode,
 * selecting a row highlights its cell and opens it through m_opener instead of letting the
 * collection view select it. In edit mode, selection feeds m_importSelection. Playback goes
 * through the player host, and the playing row's cell follows the now-playing marker kept in
 * Preferences. Share actions, for a row or for the full player's button, go to m_shareSheet.
 */
#include "App/Preferences.h"
#include "Browser/DirectoryViewController.h"
#include "Browser/EntryCell.h"
#include "Browser/EntryOpener.h"
#include "Browser/EntryShareSheet.h"
#include "Browser/FooterReusableView.h"
#include "Browser/ImportSelection.h"
#include "Browser/Visualizer.h"
#include "Entries/Entry.h"
#include "Entries/EntryViewModel.h"
#include "Entries/EntryViewModelController.h"
#include "Platform/UI/FatalError.h"
#include "Platform/UI/NavigationController.h"
#include "Player/MiniPlayerHost.h"

#include <QAbstractButton>
#include <QLabel>

namespace tarnik {

// The rows of a browser level: the collection view's data source and prefetching, the row
// selection (opening a row, or choosing it in edit mode), the rows' accessory and the playing row.

// MARK: - Rows

int DirectoryViewController::numberOfItems(CollectionView *, int)
{
    return m_model->numberOfViewModels();
}

CollectionViewCell *DirectoryViewController::cellForItem(CollectionView *collectionView, const IndexPath &indexPath)
{
    // The reuse identifier decides both which cell is dequeued and its layout below. A cell is
    // dequeued even for a row past the model's count, since one must be returned, and is then left
    // unconfigured.
    const QString reuse = cellReuseIdentifier();
    auto *cell = collectionView->dequeueReusableCell<EntryCell>(reuse, indexPath);
    if (indexPath.item >= m_model->numberOfViewModels())
        return cell;
    const std::shared_ptr<EntryViewModel> viewModel = m_model->viewModel(indexPath.item);
    if (!viewModel)
        return cell;
    const QString identifier = viewModel->identifier();
    cell->setIdentifier(identifier);
    cell->setDelegate(this);
    cell->setLargeThumbnailLoader(m_largeThumbnails);
    // Only the list identifier maps to list; any other identifier counts as grid.
    const Layout current = reuse == EntryCell::kListIdentifier ? Layout::list : Layout::grid;
    // The first configuration never animates; only the one after a load may, as m_animateEntryCell
    // allows.
    cell->configure(viewModel, current, m_editMode, false);
    // Only a view model still new asks m_model for its update. The completion compares the
    // identifier captured here with the cell's, since the cell may be dequeued for another row
    // before the load ends.
    if (viewModel->state() == UpdateState::new_) {
        // Weak pointers, so a controller or cell destroyed before the load ends turns the
        // completion into nothing.
        QPointer<DirectoryViewController> self(this);
        QPointer<EntryCell> target(cell);
        m_model->update(viewModel, [self, target, identifier](const std::shared_ptr<EntryViewModel> &loaded) {
            // A cell reused for another row meanwhile is left alone.
            if (!self || !target || target->identifier() != identifier || !loaded)
                return;
            // The layout is read again at completion time, as it may have switched while the row
            // loaded.
            const Layout now = self->cellReuseIdentifier() == EntryCell::kListIdentifier ? Layout::list : Layout::grid;
            target->configure(loaded, now, self->m_editMode, self->m_animateEntryCell);
        });
    }
    return cell;
}

// These three serve the rows still to come: their count, fetching them all, and stopping that
// fetch.
int DirectoryViewController::numberOfItemsToCome(CollectionView *, int)
{
    return m_model->numberOfRowsToCome();
}

void DirectoryViewController::fetchItemsToCome(CollectionView *)
{
    m_model->fetchToEnd();
}

void DirectoryViewController::cancelFetchingItemsToCome(CollectionView *)
{
    m_model->stopFetchingToEnd();
}

CollectionReusableView *DirectoryViewController::viewForSupplementaryElement(
    CollectionView *collectionView, const QString &kind, const IndexPath &indexPath)
{
    // Only section footers are expected; any other kind stops the app with a fatal error.
    if (kind != kCollectionElementKindSectionFooter)
        fatalError(QStringLiteral("Unexpected supplementary view kind ") + kind);
    auto *footer = collectionView->dequeueReusableSupplementaryView<FooterReusableView>(
        kind, FooterReusableView::kReuseIdentifier, indexPath);
    // The footer counts the model's files, not its view models: 0 gives "0 items", 1 gives "1
    // item", 3 gives "3 items".
    const int n = m_model->numberOfFiles();
    footer->label()->setText(QString::number(n) + QStringLiteral(" item") + (n == 1 ? QString() : QStringLiteral("s")));
    // The accessible name repeats the text so a screen reader reads the count.
    footer->label()->setAccessibleName(footer->label()->text());
    return footer;
}

void DirectoryViewController::didEndDisplayingCell(CollectionView *, CollectionViewCell *, const IndexPath &indexPath)
{
    // The same bounds check as cellForItem comes before reading the row; a row leaving the screen
    // has its pending update cancelled.
    if (indexPath.item >= m_model->numberOfViewModels())
        return;
    // Reading the row must not start the next page here.
    if (const auto viewModel = m_model->viewModel(indexPath.item))
        m_model->cancelUpdate(viewModel->identifier());
}

// Prefetching starts the update of each new row in range with a completion that does nothing, as
// no cell shows these rows yet.
void DirectoryViewController::prefetchItems(CollectionView *, const QList<IndexPath> &indexPaths)
{
    for (const IndexPath &ip : indexPaths) {
        if (ip.item >= m_model->numberOfViewModels())
            continue;
        const auto viewModel = m_model->viewModel(ip.item);
        if (viewModel && viewModel->state() == UpdateState::new_)
            m_model->update(viewModel, [](const std::shared_ptr<EntryViewModel> &) {});
    }
}

// Undoes prefetchItems for rows the collection view no longer expects to show; rows out of range
// are skipped.
void DirectoryViewController::cancelPrefetchingForItems(CollectionView *, const QList<IndexPath> &indexPaths)
{
    for (const IndexPath &ip : indexPaths) {
        if (ip.item >= m_model->numberOfViewModels())
            continue;
        if (const auto viewModel = m_model->viewModel(ip.item))
            m_model->cancelUpdate(viewModel->identifier());
    }
}

// Returns only a visible cell that is an EntryCell, otherwise null, and callers then skip the cell
// work.
EntryCell *DirectoryViewController::entryCellAt(const IndexPath &indexPath) const
{
    return m_collectionView ? dynamic_cast<EntryCell *>(m_collectionView->cellForItem(indexPath)) : nullptr;
}

// In edit mode, a row with a view model is selectable only when exportable. Otherwise the cell is
// highlighted by hand, the row is remembered in m_selectedIndexPath and opened, and false keeps
// the collection view from selecting it. releaseCell takes the highlight off.
bool DirectoryViewController::shouldSelectItem(CollectionView *, const IndexPath &indexPath)
{
    if (m_editMode && indexPath.item < m_model->numberOfViewModels()) {
        if (const auto viewModel = m_model->viewModel(indexPath.item))
            return viewModel->type() == EntryType::exportable;
    }
    if (EntryCell *cell = entryCellAt(indexPath))
        cell->setSelected(true);
    m_selectedIndexPath = indexPath;
    openEntry(indexPath);
    return false;
}

void DirectoryViewController::didSelectItem(CollectionView *collectionView, const IndexPath &indexPath)
{
    // In edit mode, a row the import selection refuses is deselected again, with animation.
    if (m_editMode && !m_importSelection->choose(m_model->entry(indexPath.item)))
        collectionView->deselectItem(indexPath, true);
}

void DirectoryViewController::didDeselectItem(CollectionView *, const IndexPath &indexPath)
{
    if (!m_editMode)
        return;
    // Only in edit mode is the entry taken out of the import selection; a missing entry is
    // skipped.
    if (const std::shared_ptr<Entry> entry = m_model->entry(indexPath.item))
        m_importSelection->unchoose(entry);
}

void DirectoryViewController::releaseCell(const IndexPath &indexPath)
{
    if (EntryCell *cell = entryCellAt(indexPath))
        cell->setSelected(false);
}

void DirectoryViewController::openEntry(const IndexPath &indexPath)
{
    m_opener->open(indexPath, entryCellAt(indexPath));
}

void DirectoryViewController::presentImageViewer(
    const std::shared_ptr<Entry> &entry, EntryCell *cell, const QImage &picture)
{
    m_opener->presentImageViewer(entry, cell, picture);
}

PreviewDataSource *DirectoryViewController::previewDataSource() const
{
    return m_opener->previewDataSource();
}

// The current index is reset only once the view has appeared. The host gets this controller as
// delegate before play, and the content inset is recomputed after playback starts.
void DirectoryViewController::playFrom(const QList<std::shared_ptr<Entry>> &queue, int position)
{
    MiniPlayerHost *host = playerHost();
    if (m_viewDidAppear)
        host->resetCurrentIndex();
    host->setMiniPlayerDelegate(this);
    host->play(queue, position);
    updateContentInset();
}

// MARK: - Rows' accessory and the playing row

void DirectoryViewController::accessoryButtonTapped(const QString &identifier, EntryCell *sender)
{
    // The row is found by identifier among the model's entries; an unknown identifier does
    // nothing.
    const std::shared_ptr<Entry> entry = m_model->entries().value(identifier);
    if (!entry)
        return;
    m_shareSheet->presentForRow(entry, sender);
}

// Connects the full player's share button to showShareOptions at most once per button. The same
// button again is skipped, and a new one first has the old button's connections to this controller
// removed.
void DirectoryViewController::connectFullPlayerShareButton()
{
    MiniPlayerHost *host = playerHost();
    QAbstractButton *button = host ? host->fullPlayerShareButton() : nullptr;
    if (!button || button == m_fullPlayerShareButton)
        return;
    if (m_fullPlayerShareButton)
        disconnect(m_fullPlayerShareButton, nullptr, this, nullptr);
    m_fullPlayerShareButton = button;
    connect(button, &QAbstractButton::clicked, this, &DirectoryViewController::showShareOptions);
}

void DirectoryViewController::showShareOptions()
{
    // Every level of the stack listens to the one button; one sheet is enough.
    if (NavigationController *nav = navigationController(); nav && nav->topViewController() != this)
        return;
    // The sheet needs the playing entry, the full player and its button; any one missing cancels.
    MiniPlayerHost *host = playerHost();
    const std::shared_ptr<Entry> entry = host ? host->currentEntry() : nullptr;
    ViewController *player = host ? host->fullPlayer() : nullptr;
    QAbstractButton *button = host ? host->fullPlayerShareButton() : nullptr;
    if (!entry || !player || !button)
        return;
    m_shareSheet->presentOver(entry, button, player);
}

void DirectoryViewController::presentShareSheet(
    const std::shared_ptr<Entry> &entry, QWidget *sourceView, ViewController *presentingViewController)
{
    m_shareSheet->present(entry, sourceView, presentingViewController);
}

QWidget *DirectoryViewController::popoverSourceView() const
{
    return m_shareSheet->popoverSourceView();
}

// The marker in Preferences is replaced first, so cells configured later read the new row. The
// previous row's indicator is cleared only when it is another row, since this row's is set below.
void DirectoryViewController::playerViewDidChangePlayingStateOf(const QString &identifier, bool isPlaying)
{
    const std::optional<QString> previous = Preferences::nowPlaying().identifier;
    Preferences::setNowPlaying(identifier, isPlaying);
    if (previous && *previous != identifier)
        resetPlayingIndicator(*previous);
    const std::shared_ptr<Entry> entry = m_model->entries().value(identifier);
    if (!entry)
        return;
    // A row without a visible cell is skipped; an exportable row's cell reads the marker when it
    // is configured as updated.
    EntryCell *cell = entryCellAt(entry->indexPath());
    if (!cell)
        return;
    cell->showPlayingIndicator(isPlaying ? EntryCell::PlayingIndicator::playing : EntryCell::PlayingIndicator::paused);
}

// Clears the indicator on a row's visible cell; an unknown row or one off screen does nothing.
void DirectoryViewController::resetPlayingIndicator(const QString &identifier)
{
    const std::shared_ptr<Entry> entry = m_model->entries().value(identifier);
    if (!entry)
        return;
    if (EntryCell *cell = entryCellAt(entry->indexPath()))
        cell->showPlayingIndicator(EntryCell::PlayingIndicator::none);
}

} // namespace tarnik
