#include "Browser/DirectoryViewController.h"

#include "App/Constants.h"
#include "App/Extensions.h"
#include "App/Globals.h"
#include "App/Preferences.h"
#include "Browser/DirectoryHeader.h"
#include "Browser/DirectoryNavigationController.h"
// The control kit's headers keep QPointers to classes they only declare.
#include "Controls/Loaders/RefresherView.h"
#include "Controls/Loaders/SpinnerView.h"
#include "Controls/PassThroughView.h"
#include <QLabel>
#include "Controls/Loaders/LoaderView.h"
#include "Controls/Loaders/Refresher.h"
#include "Browser/EntryCell.h"
#include "Entries/LargeThumbnailLoader.h"
#include "Browser/FooterReusableView.h"
#include "Browser/EntryImageView.h"
#include "Browser/EntryOpener.h"
#include "Browser/EntryShareSheet.h"
#include "Browser/HandOver.h"
#include "Browser/SharedPlayerHost.h"
#include "Settings/PagingViewController.h"
#include "Player/PlayerViewController.h"
#include "Player/MiniPlayerHost.h"
#include "Browser/Visualizer.h"
#include "Entries/Entry.h"
#include "Entries/EntryImages.h"
#include "Entries/EntryViewModel.h"
#include "Entries/EntryViewModelController.h"
#include "Import/UserManager.h"
#include "Import/AACConversion.h"
#include "Import/ImportItem.h"
#include "Import/ImportObject.h"
#include "Import/Metadata.h"
#include "Platform/DispatchGroup.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/AlertControllerAction.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <cstdio>


namespace tarnik {

namespace {

std::function<MiniPlayerHost *(DirectoryViewController *)> &hostProvider()
{
    static std::function<MiniPlayerHost *(DirectoryViewController *)> provider;
    return provider;
}

// Why a directory cannot be listed, or none when it can. The listing model reads an unreadable
// directory as empty; this tells the two apart.
std::optional<QString> listingError(const QString &directory)
{
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::closedir(dir);
    return std::nullopt;
}

QString parentPath(const QString &directory)
{
    if (directory == QLatin1String("/"))
        return QStringLiteral("/");
    const int slash = directory.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : directory.left(slash);
}

QString lastComponent(const QString &directory)
{
    if (directory == QLatin1String("/"))
        return QStringLiteral("/");
    return directory.mid(directory.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

DirectoryViewController::DirectoryViewController(QObject *parent)
    : ViewController(parent)
    , m_model(std::make_unique<EntryViewModelController>())
    , m_largeThumbnails(std::make_shared<LargeThumbnailLoader>())
    , m_loaderView(new LoaderView)
{
    m_shareSheet = new EntryShareSheet(this,
        [this](const std::shared_ptr<Entry> &entry, ViewController *presenter) { offerConversion(entry, presenter); });
    m_opener = new EntryOpener(this, *m_model,
        { [this](const QString &directory) {
             DirectoryViewController *level = makeLevel();
             level->setDirectory(directory);
             if (NavigationController *nav = navigationController())
                 nav->pushViewController(level, true);
             else
                 delete level;
         },
            [this](const QList<std::shared_ptr<Entry>> &queue, int position) { playFrom(queue, position); } });
    m_handOver = new HandOver(this, [this](const std::shared_ptr<Entry> &entry, ConvertedHandler converted) {
        offerConversion(entry, nullptr, std::move(converted));
    });
    m_refresherStartTime = Dispatch::now();
    m_model->setExportableEntriesChangedHandler([this] { exportableEntriesChanged(); });
    // A deeper level shows only the back arrow.
    navigationItem()->setBackBarButtonItem(new BarButtonItem(QString()));
}

DirectoryViewController::~DirectoryViewController()
{
    // The collection view calls back into this level; it goes first.
    if (isViewLoaded())
        delete view();
    delete m_loaderView;
}

DirectoryViewController *DirectoryViewController::makeLevel()
{
    const Storyboard main(MainStoryboard::kName);
    const QString identifier = QStringLiteral("DirectoryViewController");
    if (main.contains(identifier))
        return main.instantiate<DirectoryViewController>(identifier);
    return new DirectoryViewController;
}

LoaderView *DirectoryViewController::loaderView() const
{
    return static_cast<LoaderView *>(m_loaderView.data());
}

Refresher *DirectoryViewController::refresher() const
{
    return static_cast<Refresher *>(m_refresher.data());
}

void DirectoryViewController::setPlayerHostProvider(std::function<MiniPlayerHost *(DirectoryViewController *)> provider)
{
    hostProvider() = std::move(provider);
}

MiniPlayerHost *DirectoryViewController::playerHost()
{
    if (hostProvider())
        if (MiniPlayerHost *host = hostProvider()(this))
            return host;
    if (MiniPlayerHost *host = MiniPlayerHost::of(this))
        return host;
    return &SharedPlayerHost::instance();
}

QWidget *DirectoryViewController::headerView() const
{
    return m_header ? m_header->view() : nullptr;
}

QLabel *DirectoryViewController::currentDirectoryLabel() const
{
    return m_header ? m_header->pathLabel() : nullptr;
}

QToolButton *DirectoryViewController::layoutButton() const
{
    return m_header ? m_header->layoutButton() : nullptr;
}

double DirectoryViewController::headerViewTopConstant() const
{
    return m_header ? m_header->top() : -Constants::headerHeight;
}

void DirectoryViewController::setDirectory(const QString &directory)
{
    QString normalized = directory;
    while (normalized.startsWith(QLatin1String("//")))
        normalized.remove(0, 1);
    m_directory = normalized;
}

// MARK: - Layout

Layout DirectoryViewController::layout()
{
    m_layout = Preferences::isListView() ? Layout::list : Layout::grid;
    applyLayoutButtonImage(m_layout);
    return m_layout;
}

void DirectoryViewController::applyLayoutButtonImage(Layout layout)
{
    QToolButton *button = m_header ? m_header->layoutButton() : nullptr;
    if (!button)
        return;
    const QString name = layout == Layout::list ? QStringLiteral("grid") : QStringLiteral("list");
    button->setIcon(QIcon(QPixmap::fromImage(EntryImages::named(name, 44))));
    button->setProperty("imageName", name);
    button->setAccessibleName(layout == Layout::list ? QStringLiteral("Grid") : QStringLiteral("List"));
    button->setToolTip(button->accessibleName());
}

void DirectoryViewController::setLayout(Layout layout)
{
    Preferences::setIsListView(layout == Layout::list);
    m_layout = layout;
    applyLayoutButtonImage(layout);
    if (!m_collectionView)
        return;
    EntryCell::refreshThumbnailSettings();
    m_collectionView->reloadSections({ 0 });
    m_collectionView->invalidateLayout();
}

void DirectoryViewController::changeLayout()
{
    const Layout next = layout() == Layout::list ? Layout::grid : Layout::list;
    setLayout(next);
    if (NavigationController *nav = navigationController()) {
        for (ViewController *vc : nav->viewControllers()) {
            auto *level = qobject_cast<DirectoryViewController *>(vc);
            if (level && level != this)
                level->setLayout(next);
        }
    }
}

QString DirectoryViewController::cellReuseIdentifier()
{
    return EntryCell::reuseIdentifier(m_layout);
}

double DirectoryViewController::itemsPerRow()
{
    const Device::ScreenFacts facts = Device::screenFactsFor(DeviceProfile::idiom(), DeviceProfile::screenSize());
    const bool portrait = DeviceProfile::isPortrait();
    const bool list = m_layout == Layout::list;
    if (facts.isPad() || (facts.isIPhoneX() && !portrait))
        return list ? 2 : 4;
    if (list)
        return 1;
    return portrait ? 3 : 4;
}

QSizeF DirectoryViewController::itemSize()
{
    const double n = itemsPerRow();
    // The phone adds the safe area's left inset twice; a desktop window has none.
    const double spacing = (n + 1) * 7.0;
    const double viewWidth = isViewLoaded() ? view()->width() : DeviceProfile::screenSize().width();
    const double width = (viewWidth - spacing) / n;
    const Device::ScreenFacts facts = Device::screenFactsFor(DeviceProfile::idiom(), DeviceProfile::screenSize());
    const bool list = m_layout == Layout::list;
    double height = 0;
    if (facts.isIPhone5() || facts.isIPhone4orLess())
        height = list ? 77.0 : std::max(width * 1.2, 170.0);
    else if (facts.isIPhone6())
        height = list ? 88.0 : std::max(width * 1.2, 180.0);
    else if (facts.isPad())
        height = list ? 120.0 : std::max(width * 1.1, 220.0);
    else
        height = list ? 98.0 : std::max(width * 1.2, 190.0);
    return QSizeF(std::max(0.0, width), height);
}

std::optional<QSizeF> DirectoryViewController::sizeForItem(CollectionView *, const IndexPath &)
{
    return itemSize();
}

std::optional<EdgeInsets> DirectoryViewController::insetForSection(CollectionView *, int)
{
    return EdgeInsets { 7, 7, 7, 7 };
}

std::optional<double> DirectoryViewController::minimumLineSpacing(CollectionView *, int)
{
    return m_layout == Layout::list ? 4.0 : 7.0;
}

std::optional<double> DirectoryViewController::minimumInteritemSpacing(CollectionView *, int)
{
    // The item width already counts 7 points between items; asking for them again would make a
    // row whose widths add up to the full width wrap early by a rounding error.
    return 0.0;
}

std::optional<QSizeF> DirectoryViewController::referenceSizeForFooter(CollectionView *, int)
{
    return QSizeF(isViewLoaded() ? view()->width() : 0.0, 50.0);
}

// MARK: - Life cycle

void DirectoryViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DirectoryViewController"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, colorWithHex(u"f5f6f8"));
    root->setPalette(palette);

    m_collectionView = new CollectionView(root);
    m_collectionView->setObjectName(QStringLiteral("DirectoryCollectionView"));
    m_collectionView->registerCell(EntryCell::kListIdentifier, [] { return new EntryCell(Layout::list); });
    m_collectionView->registerCell(EntryCell::kGridIdentifier, [] { return new EntryCell(Layout::grid); });
    m_collectionView->registerSupplementaryViewClass<FooterReusableView>(
        kCollectionElementKindSectionFooter, FooterReusableView::kReuseIdentifier);

    m_header = new DirectoryHeader(root, m_collectionView);
    connect(m_header->layoutButton(), &QToolButton::clicked, this, &DirectoryViewController::changeLayout);

    root->installEventFilter(this);
    setView(root);
}

void DirectoryViewController::layoutHeader()
{
    if (isViewLoaded())
        m_header->layout();
}

void DirectoryViewController::setTitleFromDirectory()
{
    setTitle(lastComponent(m_directory));
    navigationItem()->setTitle(title());
}

void DirectoryViewController::viewDidLoad()
{
    m_collectionView->alwaysBounceVertical = true;
    setTitleFromDirectory();
    m_header->pathLabel()->setText(parentPath(m_directory));
    m_header->pathLabel()->setAccessibleName(m_header->pathLabel()->text());
    m_header->reset();
    m_collectionView->setContentInset(EdgeInsets {});
    QPointer<DirectoryViewController> self(this);
    auto *pull = new Refresher([self] {
        if (self)
            self->refresh();
    });
    m_refresher = pull;
    addRefresher(this, pull);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->setPrefetchDataSource(this);
    layout();

    m_editButtonItem = new BarButtonItem(_localizedString(QStringLiteral("Edit")), BarButtonItem::Style::plain,
        [this](BarButtonItem *) { toggleEditMode(); }, this);

    m_importBarButtonItem = new BarButtonItem(_localizedString(QStringLiteral("Import")), BarButtonItem::Style::plain,
        [this](BarButtonItem *sender) { importSelectedEntries(sender); }, this);
    m_selectAllBarButtonItem = new BarButtonItem(_localizedString(QStringLiteral("Select All")),
        BarButtonItem::Style::plain, [this](BarButtonItem *sender) { toggleAllSelection(sender); }, this);
    BarButtonItem *space = BarButtonItem::flexibleSpace(this);
    for (BarButtonItem *item : { m_importBarButtonItem, space, m_selectAllBarButtonItem }) {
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
    setToolbarItems({ m_importBarButtonItem, space, m_selectAllBarButtonItem });
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(true, false);
    layoutHeader();
}

void DirectoryViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (NavigationController *nav = navigationController())
        nav->navigationBar()->setHidesShadow(true);
    navigationItem()->setHidesBackButton(m_directory == QLatin1String("/"));
    EntryCell::refreshThumbnailSettings();
    // A level can load before it is inside the tab bar, so the button is looked for on appearing.
    connectFullPlayerShareButton();
    if (!m_viewControllerIsAlreadyPushed) {
        showLoader();
        fetchViewModels();
        return;
    }
    const Preferences::NowPlaying marker = Preferences::nowPlaying();
    if (marker.identifier)
        playerViewDidChangePlayingStateOf(*marker.identifier, marker.isPlaying);
}

void DirectoryViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_viewControllerIsAlreadyPushed = true;
    Preferences::setRootDircetory(m_directory);
    m_viewDidAppear = true;
    if (m_model->nowPlayingIdentifier())
        playerHost()->setMiniPlayerDelegate(this);
}

void DirectoryViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    hideLoader();
    // The cells keep what they show; pictures kept for scrolling back are not worth holding
    // while another screen is up.
    m_largeThumbnails->removeAllPictures();
}

void DirectoryViewController::viewWillTransition(const QSizeF &size)
{
    ViewController::viewWillTransition(size);
    if (m_collectionView)
        m_collectionView->invalidateLayoutKeepingPosition();
    // The mini player slid away for edit mode; a new size must not leave it half moved.
    if (m_editMode)
        playerHost()->resetMiniPlayerTransform();
}

void DirectoryViewController::viewDidLayoutSubviews()
{
    layoutHeader();
    if (presentedViewController() && m_selectedIndexPath && m_collectionView)
        m_collectionView->scrollToItem(*m_selectedIndexPath, CollectionView::ScrollPosition::centeredVertically, false);
    updateContentInset();
    // The row cache keeps a number of screens of rows: how many rows a screen holds follows the
    // window's size and the layout.
    if (m_collectionView) {
        const double rowHeight = itemSize().height();
        if (rowHeight > 0) {
            const int lines = int(std::ceil(m_collectionView->height() / rowHeight)) + 1;
            fitViewModelCacheToScreen(lines * int(std::max(1.0, itemsPerRow())));
        }
    }
}

void DirectoryViewController::updateContentInset()
{
    if (!m_collectionView)
        return;
    // The tab bar is outside this screen's view here, so only the mini player covers the listing.
    const double bottom = playerHost()->isMiniPlayerUp() ? miniPlayerHeight : 0.0;
    // The top inset belongs to the pull-to-refresh band.
    m_collectionView->setContentInsetBottom(bottom);
}

void DirectoryViewController::showLoader()
{
    LoaderView *loader = loaderView();
    if (!loader || !isViewLoaded())
        return;
    loader->setHideContentView(true);
    loader->spinnerViewSize = QSizeF(30, 30);
    loader->show(view(), LoaderView::Position::top, std::nullopt, 0.3, this);
}

void DirectoryViewController::hideLoader()
{
    if (LoaderView *loader = loaderView())
        loader->hide();
}

void DirectoryViewController::showCopyProgress(bool copying)
{
    if (copying)
        showLoader();
    else
        hideLoader();
}

// MARK: - Listing

void DirectoryViewController::fetchViewModels()
{
    QPointer<DirectoryViewController> self(this);
    m_model->getFiles(m_directory, m_filePath,
        [self](bool success, const std::optional<QString> &error, const std::optional<QList<IndexPath>> &indexPaths,
            const std::optional<IndexPath> &selected) {
            if (self)
                self->fetchCompleted(success, error, indexPaths, selected);
        });
}

void DirectoryViewController::fetchCompleted(bool success, const std::optional<QString> &error,
    const std::optional<QList<IndexPath>> &indexPaths, const std::optional<IndexPath> &selected)
{
    m_animateEntryCell = m_model->numberOfFiles() < 100;
    std::optional<QString> failure = success ? std::nullopt : error;
    // The model lists an unreadable or vanished directory as empty; the first page of an empty
    // listing is where that shows.
    const bool firstPage = !indexPaths || (!indexPaths->isEmpty() && indexPaths->first().item == 0);
    if (!failure && firstPage && m_model->numberOfFiles() == 0)
        failure = listingError(m_directory);
    if (failure) {
        _showTarnikDefaultAlert(_localizedString(QStringLiteral("Error Occurred")),
            _localizedString(QStringLiteral("Failed to populate a list of files in the directory: ") + m_directory
                + QStringLiteral(".\nError: ") + *failure),
            {}, this);
        updateUI(std::nullopt, std::nullopt);
        return;
    }
    setTitleFromDirectory();
    updateUI(indexPaths, selected);
}

void DirectoryViewController::updateUI(
    const std::optional<QList<IndexPath>> &indexPaths, const std::optional<IndexPath> &selected)
{
    navigationItem()->setRightBarButtonItem(m_model->exportableEntries().isEmpty() ? nullptr : m_editButtonItem);
    const bool fullReload = !indexPaths || (!indexPaths->isEmpty() && indexPaths->first().item == 0);
    hideLoader();
    endRefreshingIfNeeded();
    if (!m_collectionView)
        return;
    if (fullReload) {
        setEditMode(false);
        EntryCell::refreshThumbnailSettings();
        m_collectionView->reloadData();
        QPointer<DirectoryViewController> self(this);
        Dispatch::mainAfter(0.5, [self, selected] {
            if (!self || !self->m_collectionView)
                return;
            // A revealed row may not exist when the listing changed meanwhile.
            if (selected && selected->item >= self->m_collectionView->numberOfItems(0))
                return;
            self->m_collectionView->selectItem(selected, true, CollectionView::ScrollPosition::top);
        });
        ++m_appliedListings;
        Q_EMIT listingApplied();
        return;
    }
    if (m_collectionView->numberOfItems(0) < m_model->numberOfViewModels() && indexPaths) {
        QPointer<DirectoryViewController> self(this);
        const QList<IndexPath> rows = *indexPaths;
        m_collectionView->performBatchUpdates([self, rows] {
            if (self)
                self->m_collectionView->insertItems(rows);
        },
            [self](bool) {
                // The row the user last opened is selected again. In edit mode the selection is the
                // user's choice for an import and is left as it is.
                if (self && self->m_collectionView && !self->m_editMode)
                    self->m_collectionView->selectItem(
                        self->m_selectedIndexPath, true, CollectionView::ScrollPosition::top);
            });
    }
    ++m_appliedListings;
    Q_EMIT listingApplied();
}

void DirectoryViewController::refresh()
{
    m_refresherStartTime = Dispatch::now();
    QPointer<DirectoryViewController> self(this);
    if (m_model->numberOfViewModels() == 0) {
        fetchViewModels();
        return;
    }
    m_collectionView->performBatchUpdates([self] {
        if (!self)
            return;
        QList<IndexPath> rows;
        for (int row = self->m_model->numberOfViewModels() - 1; row >= 0; --row) {
            self->m_model->removeViewModel(row);
            rows.append(IndexPath { row, 0 });
        }
        self->m_collectionView->deleteItems(rows);
    },
        [self](bool) {
            // The listing owns its state on the GUI thread, so the re-listing waits there.
            Dispatch::mainAfter(0.4, [self] {
                if (self)
                    self->fetchViewModels();
            });
        });
}

void DirectoryViewController::endRefreshingIfNeeded()
{
    if (!refresher() || refresher()->state() == RefresherState::idle)
        return;
    // The band stays open for at least a second, so a quick listing does not flicker.
    const double elapsed = Dispatch::now() - m_refresherStartTime;
    endRefreshing(this, std::max(0.0, Constants::refresherMinimumTime - elapsed));
}

// MARK: - Edit mode and selection

void DirectoryViewController::setEditMode(bool editMode)
{
    m_editMode = editMode;
    QPointer<DirectoryViewController> self(this);
    Dispatch::main([self] {
        if (self)
            self->editModeChanged();
    });
}

void DirectoryViewController::editModeChanged()
{
    if (!m_collectionView)
        return;
    m_collectionView->setAllowsMultipleSelection(m_editMode);
    for (const IndexPath &ip : m_collectionView->indexPathsForSelectedItems())
        m_collectionView->deselectItem(ip, false);
    setSelectedEntries({});
    m_editButtonItem->setTitle(_localizedString(m_editMode ? QStringLiteral("Done") : QStringLiteral("Edit")));
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(!m_editMode, true);
    playerHost()->updateMiniPlayer(m_editMode);
}

void DirectoryViewController::setSelectedEntries(const QSet<std::shared_ptr<Entry>> &entries)
{
    m_selectedEntries = entries;
    QPointer<DirectoryViewController> self(this);
    Dispatch::main([self] {
        if (self)
            self->selectedEntriesChanged();
    });
}

void DirectoryViewController::selectedEntriesChanged()
{
    if (!m_importBarButtonItem)
        return;
    m_importBarButtonItem->setEnabled(!m_selectedEntries.isEmpty());
    const bool all = m_selectedEntries.size() == m_model->exportableEntries().size();
    m_selectAllBarButtonItem->setTitle(
        _localizedString(all ? QStringLiteral("Deselect All") : QStringLiteral("Select All")));
}

// A file listed as media by its name and first bytes proved no media when its row loaded: it
// leaves the selection, and the edit button goes when no media is left.
void DirectoryViewController::exportableEntriesChanged()
{
    navigationItem()->setRightBarButtonItem(m_model->exportableEntries().isEmpty() ? nullptr : m_editButtonItem);
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    for (auto it = entries.begin(); it != entries.end();) {
        if ((*it)->isExportable()) {
            ++it;
            continue;
        }
        if (m_collectionView)
            m_collectionView->deselectItem((*it)->indexPath(), false);
        it = entries.erase(it);
    }
    setSelectedEntries(entries);
}

void DirectoryViewController::toggleEditMode()
{
    setEditMode(!m_editMode);
    if (m_collectionView)
        m_collectionView->reloadData();
}

// MARK: - Rows

int DirectoryViewController::numberOfItems(CollectionView *, int)
{
    return m_model->numberOfViewModels();
}

CollectionViewCell *DirectoryViewController::cellForItem(CollectionView *collectionView, const IndexPath &indexPath)
{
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
    const Layout current = reuse == EntryCell::kListIdentifier ? Layout::list : Layout::grid;
    cell->configure(viewModel, current, m_editMode, false);
    if (viewModel->state() == UpdateState::new_) {
        QPointer<DirectoryViewController> self(this);
        QPointer<EntryCell> target(cell);
        m_model->update(viewModel, [self, target, identifier](const std::shared_ptr<EntryViewModel> &loaded) {
            // A cell reused for another row meanwhile is left alone.
            if (!self || !target || target->identifier() != identifier || !loaded)
                return;
            const Layout now = self->cellReuseIdentifier() == EntryCell::kListIdentifier ? Layout::list : Layout::grid;
            target->configure(loaded, now, self->m_editMode, self->m_animateEntryCell);
        });
    }
    return cell;
}

CollectionReusableView *DirectoryViewController::viewForSupplementaryElement(
    CollectionView *collectionView, const QString &kind, const IndexPath &indexPath)
{
    if (kind != kCollectionElementKindSectionFooter)
        fatalError(QStringLiteral("Unexpected supplementary view kind ") + kind);
    auto *footer = collectionView->dequeueReusableSupplementaryView<FooterReusableView>(
        kind, FooterReusableView::kReuseIdentifier, indexPath);
    const int n = m_model->numberOfFiles();
    footer->label()->setText(QString::number(n) + QStringLiteral(" item") + (n == 1 ? QString() : QStringLiteral("s")));
    footer->label()->setAccessibleName(footer->label()->text());
    return footer;
}

void DirectoryViewController::didEndDisplayingCell(CollectionView *, CollectionViewCell *, const IndexPath &indexPath)
{
    if (indexPath.item >= m_model->numberOfViewModels())
        return;
    // Reading the row must not start the next page here.
    if (const auto viewModel = m_model->viewModel(indexPath.item))
        m_model->cancelUpdate(viewModel->identifier());
}

void DirectoryViewController::prefetchItems(CollectionView *, const QList<IndexPath> &indexPaths)
{
    for (const IndexPath &ip : indexPaths) {
        if (ip.item >= m_model->numberOfViewModels())
            continue;
        const auto viewModel = m_model->viewModel(ip.item);
        if (viewModel && viewModel->state() == UpdateState::new_)
            m_model->update(viewModel, [](const std::shared_ptr<EntryViewModel> &) { });
    }
}

void DirectoryViewController::cancelPrefetchingForItems(CollectionView *, const QList<IndexPath> &indexPaths)
{
    for (const IndexPath &ip : indexPaths) {
        if (ip.item >= m_model->numberOfViewModels())
            continue;
        if (const auto viewModel = m_model->viewModel(ip.item))
            m_model->cancelUpdate(viewModel->identifier());
    }
}

EntryCell *DirectoryViewController::entryCellAt(const IndexPath &indexPath) const
{
    return m_collectionView ? dynamic_cast<EntryCell *>(m_collectionView->cellForItem(indexPath)) : nullptr;
}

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
    if (!m_editMode)
        return;
    if (m_selectedEntries.size() >= Constants::maximumImportCount) {
        _showTarnikDefaultAlert(_localizedString(QStringLiteral("Oops!")),
            _localizedString(QStringLiteral("Only a maximum of ") + QString::number(Constants::maximumImportCount)
                + QStringLiteral(" files can be simultaneously imported.\nPlease amend your selection.")),
            {}, this);
        collectionView->deselectItem(indexPath, true);
        return;
    }
    const std::shared_ptr<Entry> entry = m_model->entry(indexPath.item);
    if (!entry)
        return;
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    entries.insert(entry);
    setSelectedEntries(entries);
    if (!entry->isAudioFileReadable())
        offerConversion(entry);
}

void DirectoryViewController::didDeselectItem(CollectionView *, const IndexPath &indexPath)
{
    if (!m_editMode)
        return;
    const std::shared_ptr<Entry> entry = m_model->entry(indexPath.item);
    if (!entry)
        return;
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    entries.remove(entry);
    setSelectedEntries(entries);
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

void DirectoryViewController::playFrom(const QList<std::shared_ptr<Entry>> &queue, int position)
{
    MiniPlayerHost *host = playerHost();
    if (m_viewDidAppear)
        host->resetCurrentIndex();
    host->setMiniPlayerDelegate(this);
    host->play(queue, position);
    updateContentInset();
}

// MARK: - Header and scrolling

void DirectoryViewController::animateHeader(bool show)
{
    m_header->animate(show);
}

void DirectoryViewController::scrollViewWillBeginDragging(ScrollView *scrollView)
{
    m_header->willBeginDragging(scrollView->contentOffsetY());
}

void DirectoryViewController::scrollViewDidEndDragging(ScrollView *, bool)
{
    m_header->didEndDragging();
}

void DirectoryViewController::scrollViewDidScroll(ScrollView *scrollView)
{
    tarnik::scrollViewDidScroll(this, scrollView);
    m_header->didScroll(scrollView->contentOffsetY(), scrollView->isDecelerating());
}

// MARK: - Tab bar

bool DirectoryViewController::tabBarShouldSelect(TabBarController *tabBarController, ViewController *viewController)
{
    auto *nav = qobject_cast<DirectoryNavigationController *>(viewController);
    auto *top = nav ? qobject_cast<DirectoryViewController *>(nav->topViewController()) : nullptr;
    if (top) {
        if (tabBarController->selectedIndex() != 1)
            return true;
        const QString home = Preferences::browserHomeDirectory();
        if (top->directory() == home || top->directory() == QLatin1String("/"))
            return false;
        const QList<ViewController *> stack = nav->viewControllers();
        for (ViewController *vc : stack) {
            auto *level = qobject_cast<DirectoryViewController *>(vc);
            if (level && level->directory() == home) {
                nav->popToViewController(level, true);
                return false;
            }
        }
        auto *second = stack.size() > 1 ? qobject_cast<DirectoryViewController *>(stack[1]) : nullptr;
        if (second && second->directory() == QLatin1String("/"))
            nav->popToViewController(second, true);
        else
            nav->popToRootViewController(true);
        return false;
    }
    if (m_editMode) {
        setEditMode(false);
        if (m_collectionView)
            m_collectionView->reloadData();
    }
    if (Device::isPad())
        return true;
    // Once the browser has loaded it holds the tab bar's delegation for good, so the guide's own
    // landscape step runs here.
    PagingViewController::prepareToShow(viewController);
    return true;
}

// MARK: - Rows' accessory and the playing row

void DirectoryViewController::accessoryButtonTapped(const QString &identifier, EntryCell *sender)
{
    const std::shared_ptr<Entry> entry = m_model->entries().value(identifier);
    if (!entry)
        return;
    m_shareSheet->presentForRow(entry, sender);
}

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

void DirectoryViewController::playerViewDidChangePlayingStateOf(const QString &identifier, bool isPlaying)
{
    const std::optional<QString> previous = Preferences::nowPlaying().identifier;
    Preferences::setNowPlaying(identifier, isPlaying);
    if (previous && *previous != identifier)
        resetPlayingIndicator(*previous);
    const std::shared_ptr<Entry> entry = m_model->entries().value(identifier);
    if (!entry)
        return;
    EntryCell *cell = entryCellAt(entry->indexPath());
    if (!cell)
        return;
    if (isPlaying)
        cell->visualizer()->start();
    else
        cell->visualizer()->stop(false);
}

void DirectoryViewController::resetPlayingIndicator(const QString &identifier)
{
    const std::shared_ptr<Entry> entry = m_model->entries().value(identifier);
    if (!entry)
        return;
    if (EntryCell *cell = entryCellAt(entry->indexPath()))
        cell->visualizer()->stop(true);
}

// MARK: - Importing the selection

void DirectoryViewController::importSelectedEntries(BarButtonItem *sender)
{
    if (m_isImporting)
        return;
    if (m_selectedEntries.size() > Constants::maximumImportCount) {
        _showTarnikDefaultAlert(_localizedString(QStringLiteral("Oops!")),
            _localizedString(QStringLiteral("Only a maximum of ") + QString::number(Constants::maximumImportCount)
                + QStringLiteral(" files can be simultaneously imported.\nPlease amend your selection.")),
            {}, this);
        return;
    }
    auto *sheet = new AlertController(
        _localizedString(QStringLiteral("Choose an Import destination")), QString(), AlertController::Style::actionSheet);
    QPointer<DirectoryViewController> self(this);
    for (const MediaKind &kind : MediaKind::allCases()) {
        if (kind == MediaKind::tone || kind == MediaKind::videoPodcast)
            continue;
        sheet->addAction(new AlertControllerAction(kind.title(), AlertControllerAction::Style::defaultStyle,
            [self, kind](AlertControllerAction *) {
                if (self)
                    self->importSelectedEntries(kind);
            }));
    }
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("Cancel")), AlertControllerAction::Style::cancel));
    if (PopoverPresentationController *popover = sheet->popoverPresentationController(); popover && sender)
        popover->setSourceView(sender->view());
    present(sheet, true);
}

void DirectoryViewController::importSelectedEntries(MediaKind kind)
{
    if (m_isImporting)
        return;
    m_isImporting = true;
    const QSet<std::shared_ptr<Entry>> chosen = m_selectedEntries;
    setEditMode(!m_editMode);
    if (m_collectionView)
        m_collectionView->reloadData();

    hideLoader();
    delete m_loaderView;
    auto *loader = new LoaderView;
    m_loaderView = loader;
    loader->setHideContentView(false);
    loader->contentViewTheme = Theme::light;
    loader->spinnerViewSize = QSizeF(35, 35);
    loader->animateAppearance = true;
    loader->show(view(), LoaderView::Position::center, backgroundImportMessage(), std::nullopt, this);

    auto items = std::make_shared<QList<ImportItem>>();
    auto group = std::make_shared<DispatchGroup>();
    for (const std::shared_ptr<Entry> &entry : chosen) {
        // A file that went away since it was chosen is left out.
        if (!QFileInfo::exists(entry->path()))
            continue;
        group->enter();
        bool answered = false;
        entry->updateMetadata([items, group, kind, &answered](const std::shared_ptr<Entry> &loaded) {
            answered = true;
            items->append(ImportItem(kind, *loaded));
            group->leave();
        });
        // An entry whose metadata cannot complete (a folder, a plain file, one already loading)
        // never answers; the import goes on with the others.
        if (!answered)
            group->leave();
    }
    QPointer<DirectoryViewController> self(this);
    group->notify([items, self] {
        const QList<ImportItem> list = *items;
        Dispatch::global([list, self] {
            UserManager::shared()->importMedia(list, [self] {
                Dispatch::mainAfter(1.0, [self] {
                    if (!self)
                        return;
                    self->m_isImporting = false;
                    self->hideLoader();
                });
            });
        });
    });
}

void DirectoryViewController::toggleAllSelection(BarButtonItem *sender)
{
    if (sender && sender->title() == _localizedString(QStringLiteral("Select All"))) {
        // Only what the probe calls media is selected: files listed by their signature alone are
        // probed first.
        QPointer<DirectoryViewController> self(this);
        m_model->settleExportableEntries([self] {
            if (!self)
                return;
            self->m_indexOfPresentedAlertView = 0;
            self->selectNextEntry();
        });
        return;
    }
    QSet<std::shared_ptr<Entry>> entries = m_selectedEntries;
    for (const std::shared_ptr<Entry> &entry : m_model->exportableEntries()) {
        if (m_collectionView)
            m_collectionView->deselectItem(entry->indexPath(), true);
        entries.remove(entry);
    }
    setSelectedEntries(entries);
}

void DirectoryViewController::selectNextEntry()
{
    const QList<std::shared_ptr<Entry>> &entries = m_model->exportableEntries();
    if (m_indexOfPresentedAlertView >= 0 && m_indexOfPresentedAlertView < entries.size()) {
        waitForOfferSheet();
        return;
    }
    if (!entries.isEmpty() && m_collectionView && m_indexOfPresentedAlertView >= 0)
        m_collectionView->selectItem(entries.last()->indexPath(), true, CollectionView::ScrollPosition::top);
}

void DirectoryViewController::waitForOfferSheet()
{
    if (m_indexOfPresentedAlertView == -1)
        return;
    QPointer<DirectoryViewController> self(this);
    if (presentedViewController()) {
        // The presentation state belongs to the GUI thread, so the re-check waits there.
        Dispatch::mainAfter(0.45, [self] {
            if (self)
                self->waitForOfferSheet();
        });
        return;
    }
    const QList<std::shared_ptr<Entry>> &entries = m_model->exportableEntries();
    // The list may have changed under the walk: a cursor outside it ends the walk.
    if (m_indexOfPresentedAlertView < 0 || m_indexOfPresentedAlertView >= entries.size())
        return;
    const std::shared_ptr<Entry> entry = entries.at(m_indexOfPresentedAlertView);
    if (m_collectionView)
        m_collectionView->selectItem(entry->indexPath(), false, CollectionView::ScrollPosition::top);
    QSet<std::shared_ptr<Entry>> chosen = m_selectedEntries;
    chosen.insert(entry);
    setSelectedEntries(chosen);
    if (!entry->isAudioFileReadable())
        offerConversion(entry);
    ++m_indexOfPresentedAlertView;
    selectNextEntry();
}

void DirectoryViewController::offerConversion(
    const std::shared_ptr<Entry> &entry, ViewController *presenter, ConvertedHandler converted)
{
    if (!entry)
        return;
    auto *sheet = new AlertController(QString(),
        _localizedString(QStringLiteral("The file \"") + entry->name()
            + QStringLiteral("\" is malformed, or is not a valid instance of an audio file of its type.\nWould you like "
                             "Tarnik to attempt fixing it by creating an AAC version of it?")),
        AlertController::Style::actionSheet);
    QPointer<DirectoryViewController> self(this);
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("NO")), AlertControllerAction::Style::cancel,
        [self, entry](AlertControllerAction *) {
            if (!self)
                return;
            if (self->m_collectionView)
                self->m_collectionView->deselectItem(entry->indexPath(), false);
            QSet<std::shared_ptr<Entry>> chosen = self->m_selectedEntries;
            chosen.remove(entry);
            self->setSelectedEntries(chosen);
        }));
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("YES. Create it")),
        AlertControllerAction::Style::destructive, [self, entry, converted](AlertControllerAction *) {
            if (self)
                self->convertToAAC(entry, converted);
        }));
    (presenter ? presenter : this)->present(sheet, true);
}

QString DirectoryViewController::convertedPath(const QString &path)
{
    return AACConversion::convertedPath(path);
}

void DirectoryViewController::convertToAAC(const std::shared_ptr<Entry> &entry, ConvertedHandler converted)
{
    if (!entry)
        return;
    m_indexOfPresentedAlertView = -1;
    if (m_editMode)
        setEditMode(false);
    if (LoaderView *loader = loaderView()) {
        loader->setHideContentView(false);
        loader->spinnerViewSize = QSizeF(35, 35);
        loader->animateAppearance = true;
        loader->show(view(), LoaderView::Position::center, _localizedString(QStringLiteral("Converting...")),
            std::nullopt, this);
    }
    // The copy carries the file's tags, from the entry the update hands over: that may be an
    // earlier entry for the same file (one played before), whose tags this one never read.
    std::shared_ptr<Entry> loaded;
    entry->updateMetadata([&loaded](const std::shared_ptr<Entry> &e) { loaded = e; });
    QPointer<DirectoryViewController> self(this);
    AACConversion().convert(entry->path(), loaded ? loaded->metadata() : std::nullopt,
        [self, converted](const AACConversion::Result &result) {
            Dispatch::main([self, converted, result] {
                if (!self)
                    return;
                if (result.failure) {
                    self->hideLoader();
                    _showTarnikDefaultAlert(_localizedString(QStringLiteral("Convertion Error")),
                        _localizedString(AACConversion::message(*result.failure)), {}, self);
                    return;
                }
                self->fetchViewModels();
                if (converted)
                    converted(result.convertedPath);
            });
        });
}

// MARK: - Files handed over

void DirectoryViewController::presentImportEditor(
    const std::shared_ptr<Entry> &entry, bool isOpenIn, MediaKind mediaKind)
{
    m_handOver->presentImportEditor(entry, isOpenIn, mediaKind);
}

void DirectoryViewController::importReceivedFile(const QString &path)
{
    m_handOver->importReceivedFile(path);
}

void DirectoryViewController::importHandOver(const QVariantMap &record, MediaKind mediaKind)
{
    m_handOver->importHandOver(record, mediaKind);
}

} // namespace tarnik
