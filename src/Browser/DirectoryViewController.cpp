#include "Browser/DirectoryViewController.h"

#include "App/Constants.h"
#include "App/Extensions.h"
#include "App/Globals.h"
#include "App/PathExtension.h"
#include "App/Preferences.h"
#include "Browser/DirectoryHeader.h"
#include "Browser/DirectoryNavigationController.h"
// The control kit's headers keep QPointers to classes they only declare.
#include "Controls/Loaders/RefresherView.h"
#include "Controls/Loaders/SpinnerView.h"
#include "Controls/PassThroughView.h"
#include "Controls/Loaders/LoaderView.h"
#include "Controls/Loaders/Refresher.h"
#include "Browser/EntryCell.h"
#include "Entries/LargeThumbnailLoader.h"
#include "Browser/FooterReusableView.h"
#include "Browser/EntryImageView.h"
#include "Browser/EntryOpener.h"
#include "Browser/EntryShareSheet.h"
#include "Browser/HandOver.h"
#include "Browser/ImportSelection.h"
#include "Browser/SharedPlayerHost.h"
#include "Settings/PagingViewController.h"
#include "Player/PlayerViewController.h"
#include "Player/MiniPlayerHost.h"
#include "Entries/Entry.h"
#include "Entries/EntryImages.h"
#include "Entries/EntryViewModel.h"
#include "Entries/EntryViewModelController.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include <dirent.h>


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

} // namespace

DirectoryViewController::DirectoryViewController(QObject *parent)
    : ViewController(parent)
    , m_model(std::make_unique<EntryViewModelController>())
    , m_largeThumbnails(std::make_shared<LargeThumbnailLoader>())
    , m_loaderView(new LoaderView)
{
    m_importSelection = new ImportSelection(this);
    m_shareSheet = new EntryShareSheet(this, [this](const std::shared_ptr<Entry> &entry, ViewController *presenter) {
        m_importSelection->offerConversion(entry, presenter);
    });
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
    m_handOver = new HandOver(this, [this](const std::shared_ptr<Entry> &entry, ImportSelection::ConvertedHandler converted) {
        m_importSelection->offerConversion(entry, nullptr, std::move(converted));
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

BarButtonItem *DirectoryViewController::importBarButtonItem() const
{
    return m_importSelection->importBarButtonItem();
}

BarButtonItem *DirectoryViewController::selectAllBarButtonItem() const
{
    return m_importSelection->selectAllBarButtonItem();
}

const QSet<std::shared_ptr<Entry>> &DirectoryViewController::selectedEntries() const
{
    return m_importSelection->selectedEntries();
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
    const QString before = button->accessibleName();
    button->setAccessibleName(layout == Layout::list ? QStringLiteral("Grid") : QStringLiteral("List"));
    button->setToolTip(button->accessibleName());
    if (!before.isEmpty() && before != button->accessibleName())
        View::sayNewName(button);
}

void DirectoryViewController::setLayout(Layout layout)
{
    Preferences::setIsListView(layout == Layout::list);
    m_layout = layout;
    applyLayoutButtonImage(layout);
    if (!m_collectionView)
        return;
    EntryCell::refreshThumbnailSettings();
    fitRowsToCells();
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
    return tarnik::itemsPerRow(m_layout);
}

QSizeF DirectoryViewController::itemSize()
{
    return tarnik::itemSize(m_layout, isViewLoaded() ? view()->width() : DeviceProfile::screenSize().width());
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
    // A level that comes gives the keyboard to its listing, not to the layout button before it,
    // which Tab still reaches on its way to the listing.
    View::setFirstControl(root, m_collectionView);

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
    setTitle(PathExtension(m_directory).lastPathComponent());
    navigationItem()->setTitle(title());
}

void DirectoryViewController::viewDidLoad()
{
    m_collectionView->alwaysBounceVertical = true;
    setTitleFromDirectory();
    m_header->pathLabel()->setText(PathExtension(m_directory).deletingLastPathComponent());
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

    setToolbarItems(m_importSelection->makeToolbarItems());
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
    fitRowsToCells();
}

void DirectoryViewController::fitRowsToCells()
{
    if (!m_collectionView)
        return;
    const QSizeF cell = itemSize();
    // The row cache keeps a number of screens of rows: how many rows a screen holds follows the
    // window's size and the layout.
    if (cell.height() > 0) {
        const int lines = int(std::ceil(m_collectionView->height() / cell.height())) + 1;
        fitViewModelCacheToScreen(lines * int(std::max(1.0, itemsPerRow())));
    }
    // Rows decode their pictures for the pixels a cell draws them in and no more: the listing and
    // the row cache keep several hundred loaded rows, and a thumbnailSize picture in a phone's row
    // holds three times the bytes it shows. A cell's picture rectangle is rounded to whole points,
    // never beyond its side rounded up.
    const double side = std::ceil(EntryCell::pictureSide(m_layout, cell));
    const int pixels = int(std::ceil(side * m_collectionView->devicePixelRatioF()));
    if (pixels > 0)
        m_model->setPictureBox(QSize(pixels, pixels));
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

void DirectoryViewController::setLoaderView(LoaderView *loader)
{
    hideLoader();
    delete m_loaderView;
    m_loaderView = loader;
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
                // The row the user last opened is selected again, where it is: a page comes in
                // while the user scrolls on or the keyboard goes to the end, and the view stays
                // there. In edit mode the selection is the user's choice for an import and is
                // left as it is.
                if (self && self->m_collectionView && !self->m_editMode)
                    self->m_collectionView->selectItem(
                        self->m_selectedIndexPath, true, CollectionView::ScrollPosition::none);
            });
    } else {
        // A page whose files were all hidden brings no row, but fewer are still to come.
        m_collectionView->cellsToComeChanged();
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
    m_importSelection->setSelectedEntries({});
    m_editButtonItem->setTitle(_localizedString(m_editMode ? QStringLiteral("Done") : QStringLiteral("Edit")));
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(!m_editMode, true);
    playerHost()->updateMiniPlayer(m_editMode);
}

// A file listed as media by its name and first bytes proved no media when its row loaded: it
// leaves the selection, and the edit button goes when no media is left.
void DirectoryViewController::exportableEntriesChanged()
{
    navigationItem()->setRightBarButtonItem(m_model->exportableEntries().isEmpty() ? nullptr : m_editButtonItem);
    m_importSelection->dropEntriesThatAreNoMedia();
}

void DirectoryViewController::toggleEditMode()
{
    setEditMode(!m_editMode);
    if (m_collectionView)
        m_collectionView->reloadData();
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
