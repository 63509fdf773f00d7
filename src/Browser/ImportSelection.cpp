#include "Browser/ImportSelection.h"

#include "App/Constants.h"
#include "App/Globals.h"
#include "Browser/DirectoryViewController.h"
// The control kit's headers keep QPointers to classes they only declare.
#include "Controls/Loaders/LoaderView.h"
#include "Controls/Loaders/RefresherView.h"
#include "Controls/Loaders/SpinnerView.h"
#include "Controls/PassThroughView.h"
#include "Entries/Entry.h"
#include "Entries/EntryLoader.h"
#include "Entries/EntryViewModelController.h"
#include "Entries/MediaProbe.h"
#include "Import/AACConversion.h"
#include "Import/ImportItem.h"
#include "Import/ImportObject.h"
#include "Import/UserManager.h"
#include "Platform/Dispatch.h"
#include "Platform/DispatchGroup.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/AlertControllerAction.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/CollectionView.h"

namespace tarnik {

ImportSelection::ImportSelection(DirectoryViewController *level)
    : QObject(level)
    , m_level(level)
{
}

QList<BarButtonItem *> ImportSelection::makeToolbarItems()
{
    m_importBarButtonItem = new BarButtonItem(
        _localizedString(QStringLiteral("Import")), BarButtonItem::Style::plain,
        [this](BarButtonItem *sender) { importSelectedEntries(sender); }, this);
    m_selectAllBarButtonItem = new BarButtonItem(
        _localizedString(QStringLiteral("Select All")), BarButtonItem::Style::plain,
        [this](BarButtonItem *sender) { toggleAllSelection(sender); }, this);
    BarButtonItem *space = BarButtonItem::flexibleSpace(this);
    const QList<BarButtonItem *> items { m_importBarButtonItem, space, m_selectAllBarButtonItem };
    for (BarButtonItem *item : items) {
        TextAttributes normal;
        normal.font = Common::defaultFont();
        normal.foregroundColor = Common::blackColor();
        item->setTitleTextAttributes(normal, ControlState::normal);
        TextAttributes grey = normal;
        grey.foregroundColor = Common::greyColor();
        for (ControlState state : { ControlState::disabled, ControlState::highlighted, ControlState::focused })
            item->setTitleTextAttributes(grey, state);
    }
    m_importBarButtonItem->setEnabled(false);
    return items;
}

// MARK: - The chosen entries

void ImportSelection::setSelectedEntries(const QSet<std::shared_ptr<Entry>> &entries)
{
    m_selectedEntries = entries;
    QPointer<ImportSelection> self(this);
    Dispatch::main([self] {
        if (self)
            self->selectedEntriesChanged();
    });
}

void ImportSelection::selectedEntriesChanged()
{
    if (!m_importBarButtonItem)
        return;
    m_importBarButtonItem->setEnabled(!m_selectedEntries.isEmpty());
    const bool all = m_selectedEntries.size() == m_level->entryViewModelController().exportableEntries().size();
    m_selectAllBarButtonItem->setTitle(
        _localizedString(all ? QStringLiteral("Deselect All") : QStringLiteral("Select All")));
}

bool ImportSelection::choose(const std::shared_ptr<Entry> &entry)
{
    if (m_selectedEntries.size() >= maximumImportCount) {
        showCapAlert();
        return false;
    }
    if (!entry)
        return true;
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    entries.insert(entry);
    setSelectedEntries(entries);
    // The row stays chosen at once; the offer follows when a worker has read the file, unless the
    // row was let go meanwhile.
    QPointer<ImportSelection> self(this);
    askIfReadable(entry, [self, entry](bool readable) {
        if (self && !readable)
            self->offerWhenFree(entry);
    });
    return true;
}

void ImportSelection::askIfReadable(const std::shared_ptr<Entry> &entry, std::function<void(bool readable)> answer)
{
    // Whether the player reads the file may take the full probe (a file the listing probed from
    // its headers only), which reads it: never on the GUI thread, where a stalled share would hold
    // the window.
    QPointer<ImportSelection> self(this);
    const QString path = entry->path();
    Dispatch::global([self, path, answer = std::move(answer)]() mutable {
        const bool readable = MediaProbe::of(path).isReadableAudioFile();
        Dispatch::main([self, readable, answer = std::move(answer)] {
            if (self)
                answer(readable);
        });
    });
}

void ImportSelection::offerWhenFree(const std::shared_ptr<Entry> &entry)
{
    if (!m_selectedEntries.contains(entry))
        return;
    // Another offer (a row chosen just before) is answered first.
    if (m_level->presentedViewController()) {
        QPointer<ImportSelection> self(this);
        Dispatch::mainAfter(0.45, [self, entry] {
            if (self)
                self->offerWhenFree(entry);
        });
        return;
    }
    offerConversion(entry);
}

void ImportSelection::unchoose(const std::shared_ptr<Entry> &entry)
{
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    entries.remove(entry);
    setSelectedEntries(entries);
}

// A file listed as media by its name and first bytes proved no media when its row loaded.
void ImportSelection::dropEntriesThatAreNoMedia()
{
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    for (auto it = entries.begin(); it != entries.end();) {
        if ((*it)->isExportable()) {
            ++it;
            continue;
        }
        deselect(*it, false);
        it = entries.erase(it);
    }
    setSelectedEntries(entries);
}

void ImportSelection::select(const std::shared_ptr<Entry> &entry, bool animated)
{
    if (CollectionView *rows = m_level->collectionView())
        rows->selectItem(entry->indexPath(), animated, CollectionView::ScrollPosition::top);
}

void ImportSelection::deselect(const std::shared_ptr<Entry> &entry, bool animated)
{
    if (CollectionView *rows = m_level->collectionView())
        rows->deselectItem(entry->indexPath(), animated);
}

void ImportSelection::showCapAlert()
{
    _showTarnikDefaultAlert(_localizedString(QStringLiteral("Oops!")),
        _localizedString(QStringLiteral("Only a maximum of ") + QString::number(maximumImportCount)
            + QStringLiteral(" files can be simultaneously imported.\nPlease amend your selection.")),
        {}, m_level);
}

// MARK: - Importing

void ImportSelection::importSelectedEntries(BarButtonItem *sender)
{
    if (m_isImporting)
        return;
    if (m_selectedEntries.size() > maximumImportCount) {
        showCapAlert();
        return;
    }
    auto *sheet = new AlertController(_localizedString(QStringLiteral("Choose an Import destination")), QString(),
        AlertController::Style::actionSheet);
    QPointer<ImportSelection> self(this);
    for (const MediaKind &kind : MediaKind::allCases()) {
        if (kind == MediaKind::tone || kind == MediaKind::videoPodcast)
            continue;
        sheet->addAction(new AlertControllerAction(
            kind.title(), AlertControllerAction::Style::defaultStyle, [self, kind](AlertControllerAction *) {
                if (self)
                    self->importSelectedEntries(kind);
            }));
    }
    sheet->addAction(
        new AlertControllerAction(_localizedString(QStringLiteral("Cancel")), AlertControllerAction::Style::cancel));
    if (PopoverPresentationController *popover = sheet->popoverPresentationController(); popover && sender)
        popover->setSourceView(sender->view());
    m_level->present(sheet, true);
}

void ImportSelection::importSelectedEntries(MediaKind kind)
{
    if (m_isImporting)
        return;
    m_isImporting = true;
    const QSet<std::shared_ptr<Entry>> chosen = m_selectedEntries;
    m_level->toggleEditMode();

    auto *loader = new LoaderView;
    m_level->setLoaderView(loader);
    loader->setHideContentView(false);
    loader->contentViewTheme = Theme::light;
    loader->spinnerViewSize = QSizeF(35, 35);
    loader->animateAppearance = true;
    loader->show(m_level->view(), LoaderView::Position::center, backgroundImportMessage(), std::nullopt, m_level);

    auto items = std::make_shared<QList<ImportItem>>();
    auto group = std::make_shared<DispatchGroup>();
    for (const std::shared_ptr<Entry> &entry : chosen) {
        group->enter();
        // The tags are read on a worker where they must be read. An entry whose metadata cannot
        // load (its file gone since it was chosen, no longer media, one already loading) still
        // goes, with what it holds: every chosen file reaches the companion, whose notice names
        // each one it could not import and why, as it does for the import editor's record.
        EntryLoader::load(entry, [items, group, kind, entry](const std::shared_ptr<Entry> &loaded) {
            items->append(ImportItem(kind, loaded ? *loaded : *entry));
            group->leave();
        });
    }
    QPointer<ImportSelection> self(this);
    group->notify([items, self] {
        const QList<ImportItem> list = *items;
        Dispatch::global([list, self] {
            UserManager::shared()->importMedia(list, [self] {
                Dispatch::mainAfter(1.0, [self] {
                    if (!self)
                        return;
                    self->m_isImporting = false;
                    if (LoaderView *shown = self->m_level->loaderView())
                        shown->hide();
                });
            });
        });
    });
}

// MARK: - Select All

void ImportSelection::toggleAllSelection(BarButtonItem *sender)
{
    EntryViewModelController &model = m_level->entryViewModelController();
    if (sender && sender->title() == _localizedString(QStringLiteral("Select All"))) {
        // Only what the probe calls media is selected: files listed by their signature alone are
        // probed first.
        QPointer<ImportSelection> self(this);
        const quint64 walk = ++m_walk;
        model.settleExportableEntries([self, walk] {
            if (!self || walk != self->m_walk)
                return;
            self->m_indexOfPresentedAlertView = 0;
            self->selectNextEntry();
        });
        return;
    }
    // A walk still asking about its files ends here.
    ++m_walk;
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    for (const std::shared_ptr<Entry> &entry : model.exportableEntries()) {
        deselect(entry, true);
        entries.remove(entry);
    }
    setSelectedEntries(entries);
}

void ImportSelection::selectNextEntry()
{
    const QList<std::shared_ptr<Entry>> &entries = m_level->entryViewModelController().exportableEntries();
    if (m_indexOfPresentedAlertView >= 0 && m_indexOfPresentedAlertView < entries.size()) {
        waitForOfferSheet();
        return;
    }
    if (!entries.isEmpty() && m_indexOfPresentedAlertView >= 0)
        select(entries.last(), true);
}

void ImportSelection::waitForOfferSheet()
{
    if (m_indexOfPresentedAlertView == -1)
        return;
    QPointer<ImportSelection> self(this);
    if (m_level->presentedViewController()) {
        // The presentation state belongs to the GUI thread, so the re-check waits there.
        Dispatch::mainAfter(0.45, [self] {
            if (self)
                self->waitForOfferSheet();
        });
        return;
    }
    const QList<std::shared_ptr<Entry>> &entries = m_level->entryViewModelController().exportableEntries();
    // The list may have changed under the walk: a cursor outside it ends the walk.
    if (m_indexOfPresentedAlertView < 0 || m_indexOfPresentedAlertView >= entries.size())
        return;
    const std::shared_ptr<Entry> entry = entries.at(m_indexOfPresentedAlertView);
    select(entry, false);
    QSet<std::shared_ptr<Entry>> chosen = m_selectedEntries;
    chosen.insert(entry);
    setSelectedEntries(chosen);
    // The walk steps on once the file's answer is in; a walk ended or started again meanwhile
    // drops it.
    const quint64 walk = m_walk;
    askIfReadable(entry, [self, entry, walk](bool readable) {
        if (!self || walk != self->m_walk || self->m_indexOfPresentedAlertView == -1)
            return;
        if (!readable && self->m_selectedEntries.contains(entry))
            self->offerConversion(entry);
        ++self->m_indexOfPresentedAlertView;
        self->selectNextEntry();
    });
}

// MARK: - The AAC copy

void ImportSelection::offerConversion(
    const std::shared_ptr<Entry> &entry, ViewController *presenter, ConvertedHandler converted)
{
    if (!entry)
        return;
    auto *sheet = new AlertController(QString(),
        _localizedString(QStringLiteral("The file \"") + entry->name()
            + QStringLiteral(
                "\" is malformed, or is not a valid instance of an audio file of its type.\nWould you like "
                "Tarnik to attempt fixing it by creating an AAC version of it?")),
        AlertController::Style::actionSheet);
    QPointer<ImportSelection> self(this);
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("NO")),
        AlertControllerAction::Style::cancel, [self, entry](AlertControllerAction *) {
            if (!self)
                return;
            self->deselect(entry, false);
            self->unchoose(entry);
        }));
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("YES. Create it")),
        AlertControllerAction::Style::destructive, [self, entry, converted](AlertControllerAction *) {
            if (self)
                self->convertToAAC(entry, converted);
        }));
    (presenter ? presenter : m_level)->present(sheet, true);
}

void ImportSelection::convertToAAC(const std::shared_ptr<Entry> &entry, ConvertedHandler converted)
{
    if (!entry)
        return;
    m_indexOfPresentedAlertView = -1;
    if (m_level->editMode())
        m_level->setEditMode(false);
    if (LoaderView *loader = m_level->loaderView()) {
        loader->setHideContentView(false);
        loader->spinnerViewSize = QSizeF(35, 35);
        loader->animateAppearance = true;
        loader->show(m_level->view(), LoaderView::Position::center, _localizedString(QStringLiteral("Converting...")),
            std::nullopt, m_level);
    }
    // The copy carries the file's tags, from the entry the loader hands over: that may be an
    // earlier entry for the same file (one played before), whose tags this one never read. Tags not
    // loaded yet are read on a worker, the loader turning meanwhile.
    QPointer<ImportSelection> self(this);
    const QString path = entry->path();
    EntryLoader::load(entry, [self, path, converted](const std::shared_ptr<Entry> &loaded) {
        if (self)
            self->convertWithMetadata(path, loaded ? loaded->metadata() : std::nullopt, converted);
    });
}

void ImportSelection::convertWithMetadata(
    const QString &path, const std::optional<Metadata> &metadata, ConvertedHandler converted)
{
    QPointer<ImportSelection> self(this);
    AACConversion().convert(
        path, metadata, [self, converted](const AACConversion::Result &result) {
            Dispatch::main([self, converted, result] {
                if (!self)
                    return;
                DirectoryViewController *level = self->m_level;
                if (result.failure) {
                    if (LoaderView *shown = level->loaderView())
                        shown->hide();
                    _showTarnikDefaultAlert(_localizedString(QStringLiteral("Convertion Error")),
                        _localizedString(AACConversion::message(*result.failure)), {}, level);
                    return;
                }
                level->fetchViewModels();
                if (converted)
                    converted(result.convertedPath);
            });
        });
}

} // namespace tarnik
