/*
 * Searches album artwork through its own ImageQueryService and shows the results as a grid of
 * square cells; tapping a cell loads its high-resolution image and presents an
 * ImageViewerController, whose chosen image goes on to this controller's delegate. loadView builds
 * the widgets, and layoutChildViews places them from m_searchViewHeightConstant, the bar height
 * that setSearchViewVisible animates between 0 and m_searchViewHeight. search() raises
 * m_searchGeneration, so only the newest fetch replaces m_images; an older one just hides its
 * loader. The search icon or a pull-down past the top reveals the bar, and the return key or a tap
 * on the cover hides it again and commits the term.
 */
#include "ImportEditor/ImageQueryController.h"

#include "App/Constants.h"
#include "App/Globals.h"
#include "Controls/ImageView.h"
#include "Controls/Loaders/LoaderView.h"
#include "Controls/Loaders/SpinnerView.h"
#include "Entries/EntryImages.h"
#include "ImportEditor/ImageActivityIndicatorView.h"
#include "ImportEditor/ImageCell.h"
#include "ImportEditor/ImageQueryControllerDelegate.h"
#include "ImportEditor/ImageViewerController.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/View.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace tarnik {

namespace {

// The narrowest screen width of a phone whose width counts as regular.
constexpr double kRegularPhoneWidth = 736.0;

// Rendered at size 40 and used both for the navigation bar button and for the field's leading
// action.
QIcon magnifierIcon()
{
    return QIcon(QPixmap::fromImage(EntryImages::named(QStringLiteral("magnifierSmall"), 40)));
}

} // namespace

// The view is not built here; loadView makes it on first use.
ImageQueryController::ImageQueryController(QObject *parent)
    : ViewController(parent)
    , m_queryService(std::make_unique<ImageQueryService>())
{
}

ImageQueryController::~ImageQueryController()
{
    // A QPointer that is already null gives a null data(), and deleting null does nothing, so only
    // loaders still alive are deleted.
    for (const QPointer<LoaderView> &loader : std::as_const(m_loaders))
        delete loader.data();
    if (m_collectionView) {
        // Detached so that the grid keeps no pointer back to a controller that is being destroyed.
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

ImageQueryControllerDelegate *ImageQueryController::delegate() const
{
    // A delegate that is a QObject is tracked through m_delegateObject and reads as null once
    // destroyed; any other delegate is returned as the raw pointer it was set with.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void ImageQueryController::setDelegate(ImageQueryControllerDelegate *delegate)
{
    m_delegate = delegate;
    // dynamic_cast yields null for a null delegate or one that is not a QObject, and then
    // m_delegateIsObject is false.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

void ImageQueryController::setSearchTerm(const std::optional<QString> &term)
{
    m_searchTerm = term;
    // Loaded first because search() writes to the notice label and the grid.
    loadViewIfNeeded();
    // Without a window, the search waits for viewWillAppear, which runs it with the stored term.
    if (window())
        search();
}

BarButtonItem *ImageQueryController::searchBarButtonItem()
{
    // Each call makes a new item owned by this controller, and setSearchViewVisible asks for a
    // fresh one every time the bar hides.
    auto *item = new BarButtonItem(
        magnifierIcon(), BarButtonItem::Style::plain, [this](BarButtonItem *) { searchIconTapped(); }, this);
    // Shown as the icon only; the title names it for assistive technology.
    item->setTitle(_localizedString(QStringLiteral("Search")));
    return item;
}

void ImageQueryController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("ImageQueryController"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);

    m_collectionView = new CollectionView(root);
    m_collectionView->setObjectName(QStringLiteral("ImageQueryGrid"));
    m_collectionView->registerCellClass<ImageCell>(ImageCell::kReuseIdentifier);
    m_collectionView->setDataSource(this);
    // The grid asks this controller for counts, cells, sizes and spacing, and reports selection
    // and scrolling back to it.
    m_collectionView->setDelegate(this);
    m_collectionView->collectionViewLayout()->minimumInteritemSpacing = 0.0;

    // A cover laid over the grid while the field is being edited; a finished tap on it leaves
    // search mode and so blocks the grid from taking that tap.
    m_tapGestureView = new QWidget(root);
    m_tapGestureView->setObjectName(QStringLiteral("ImageQueryTapCover"));
    auto *tap = new TapGestureRecognizer([this](GestureRecognizer *r) {
        if (r->state() == GestureRecognizer::State::ended)
            exitSearchMode();
    });
    tap->attach(m_tapGestureView);
    m_tapGestureView->hide();

    m_noticeLabel = new QLabel(root);
    m_noticeLabel->setObjectName(QStringLiteral("ImageQueryNotice"));
    m_noticeLabel->setAlignment(Qt::AlignCenter);
    m_noticeLabel->setWordWrap(true);
    QFont noticeFont = Common::defaultFont();
    m_noticeLabel->setFont(noticeFont);
    m_noticeLabel->setStyleSheet(QStringLiteral("color: #999999;"));
    // Clicks pass through the notice, so the grid beneath it still scrolls and responds.
    m_noticeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_searchView = new QWidget(root);
    m_searchView->setObjectName(QStringLiteral("ImageQuerySearchBar"));
    m_searchView->setAutoFillBackground(true);
    QPalette barPalette = m_searchView->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    m_searchView->setPalette(barPalette);

    m_searchTextField = new QLineEdit(m_searchView);
    m_searchTextField->setObjectName(QStringLiteral("ImageQuerySearchField"));
    m_searchTextField->setPlaceholderText(_localizedString(QStringLiteral("Search for Album Artwork")));
    m_searchTextField->setAccessibleName(_localizedString(QStringLiteral("Search for Album Artwork")));
    m_searchTextField->addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    m_searchTextField->setFont(Common::defaultFont());
    m_searchTextField->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #efeff4; border: none; border-radius: 8px; padding: 0 8px 0 2px; color: #000000; }"));
    // The filter shows the tap cover whenever the field gains focus, not only when enterSearchMode
    // gives it focus.
    m_searchTextField->installEventFilter(this);
    connect(m_searchTextField, &QLineEdit::returnPressed, this, &ImageQueryController::textFieldShouldReturn);

    m_shadowLine = new QWidget(root);
    m_shadowLine->setObjectName(QStringLiteral("ImageQueryShadowLine"));
    m_shadowLine->setAutoFillBackground(true);
    QPalette linePalette = m_shadowLine->palette();
    linePalette.setColor(QPalette::Window, QColor(0xdd, 0xdd, 0xdd));
    m_shadowLine->setPalette(linePalette);

    setView(root);
}

void ImageQueryController::viewDidLoad()
{
    m_collectionView->alwaysBounceVertical = true;
    m_collectionView->setContentInset(EdgeInsets {});
    m_searchViewHeight = kSearchViewHeight;
    // The bar starts collapsed at height 0, while m_searchViewHeight keeps the full height to
    // reveal it to.
    m_searchViewHeightConstant = 0.0;
    navigationItem()->setRightBarButtonItem(searchBarButtonItem());
    auto *cancel = new BarButtonItem(
        _localizedString(QStringLiteral("Cancel")), BarButtonItem::Style::plain,
        [this](BarButtonItem *) { cancelButtonTapped(); }, this);
    navigationItem()->setLeftBarButtonItem(cancel);
    m_noticeLabel->hide();
    layoutChildViews();
}

void ImageQueryController::viewWillAppear(bool)
{
    if (NavigationController *navigation = navigationController())
        navigation->navigationBar()->setHidesShadow(true);
    // The search runs on every appearance with the current term; with no term it shows the "Search
    // term is empty." alert instead.
    search();
}

void ImageQueryController::viewWillTransition(const QSizeF &size)
{
    ViewController::viewWillTransition(size);
    if (m_collectionView)
        m_collectionView->invalidateLayout();
}

void ImageQueryController::setSearchViewHeightConstant(double height)
{
    m_searchViewHeightConstant = height;
    layoutChildViews();
}

void ImageQueryController::layoutChildViews()
{
    // Called from setSearchViewHeightConstant, which can run before the view exists.
    if (!isViewLoaded() || !m_collectionView)
        return;
    const QRect bounds = view()->rect();
    const int barHeight = qRound(m_searchViewHeightConstant);
    m_searchView->setGeometry(0, 0, bounds.width(), barHeight);
    m_searchView->setVisible(barHeight > 0);
    const int fieldHeight = 36;
    // The field keeps its place inside a full-height bar and slides up as the bar shrinks. With a
    // full height of 52, it sits at y = 8 when the bar is 52 high and at y = -44 when the bar is 0
    // high.
    m_searchTextField->setGeometry(8,
        qMax(0, (qRound(m_searchViewHeight) - fieldHeight) / 2) - (qRound(m_searchViewHeight) - barHeight),
        bounds.width() - 16, fieldHeight);
    m_shadowLine->setGeometry(0, barHeight, bounds.width(), 1);
    // The grid starts below the bar and the 1-pixel shadow line, and its height never drops below
    // 0.
    const QRect grid(0, barHeight + 1, bounds.width(), qMax(0, bounds.height() - barHeight - 1));
    // Setting the geometry only on a change keeps the layout stable. Only a width change alters
    // the item side, so only a width change invalidates the layout.
    if (m_collectionView->geometry() != grid) {
        const bool widthChanged = m_collectionView->width() != grid.width();
        m_collectionView->setGeometry(grid);
        if (widthChanged)
            m_collectionView->invalidateLayout();
    }
    m_tapGestureView->setGeometry(grid);
    // Raised on every layout so that the cover and the notice stay above the grid.
    m_tapGestureView->raise();
    m_noticeLabel->setGeometry(grid.adjusted(24, 0, -24, 0));
    m_noticeLabel->raise();
}

bool ImageQueryController::eventFilter(QObject *watched, QEvent *event)
{
    // The event type first: the field's own destruction passes through this filter, and reading
    // the QPointer then casts an object that is no longer a QLineEdit.
    if (event->type() == QEvent::FocusIn && watched == m_searchTextField && m_tapGestureView)
        m_tapGestureView->show();
    return ViewController::eventFilter(watched, event);
}

QString ImageQueryController::noticeText(const UserManagerError &error)
{
    // Example: Cause::refused with status 503 gives "The web service refused the search (HTTP
    // 503).". Cause::noConnection reuses noInternetError's message, and Cause::unknown falls back
    // to the case's own message.
    switch (error.cause()) {
    case UserManagerError::Cause::noService:
        return _localizedString(QStringLiteral("No web service is set up for the artwork search."));
    case UserManagerError::Cause::noConnection:
        return UserManagerError(UserManagerError::noInternetError).message();
    case UserManagerError::Cause::refused:
        if (error.httpStatus() > 0)
            return _localizedString(QStringLiteral("The web service refused the search (HTTP %1)."))
                .arg(error.httpStatus());
        return _localizedString(QStringLiteral("The web service refused the search."));
    case UserManagerError::Cause::unknown:
        break;
    }
    return error.message();
}

void ImageQueryController::showNotice(const QString &text)
{
    m_noticeLabel->setText(text);
    // Empty text hides the label, which is how a successful search clears an earlier notice.
    m_noticeLabel->setVisible(!text.isEmpty());
    // The notice stands in for the grid, which keeps the focus: screen readers are told it as it
    // appears, or a blind person hears an empty list and then nothing.
    if (!text.isEmpty())
        View::announce(m_noticeLabel, text);
}

void ImageQueryController::search()
{
    loadViewIfNeeded();
    // Any notice from the last search goes at once, so a new search never shows an old failure.
    m_noticeLabel->hide();
    m_noticeLabel->clear();
    // With no term, nothing is fetched and the images already shown stay in place.
    if (!m_searchTerm) {
        _showTarnikDefaultAlert(_localizedString(QStringLiteral("Error Occurred")),
            _localizedString(QStringLiteral("Search term is empty.")), {}, this);
        return;
    }
    // Drops each entry whose loader is gone or has no parent widget, and deletes any such loader
    // still alive. The loaders still shown are kept.
    for (auto it = m_loaders.begin(); it != m_loaders.end();) {
        if (*it && (*it)->parentWidget()) {
            ++it;
            continue;
        }
        delete it->data();
        it = m_loaders.erase(it);
    }
    auto *loader = new LoaderView;
    // The content is hidden only while there is nothing to show; a repeated search keeps the
    // current grid visible under its loader.
    loader->setHideContentView(m_images.isEmpty());
    loader->show(view());
    m_loaders.append(loader);
    QPointer<LoaderView> loaderGuard(loader);

    // Example: search 1 is still running when search 2 starts, so the generation becomes 2. When
    // search 1's results arrive, they only hide loader 1 and are dropped.
    const quint64 generation = ++m_searchGeneration;
    QPointer<ImageQueryController> self(this);
    m_queryService->fetchImages(*m_searchTerm,
        [self, generation, loaderGuard](const std::optional<ImageList> &results,
            const std::optional<UserManagerError> &error, const std::optional<QString> &,
            const std::optional<QString> &) {
            // A failed fetch without results becomes an empty list, so the grid and the title are
            // cleared and the notice explains the error.
            ImageList images = results.value_or(ImageList());
            // The results and the grid change together in one block, so the
            // grid never asks for a result the list no longer has.
            Dispatch::main([self, generation, loaderGuard, images = std::move(images), error] {
                // Each loader is hidden by its own fetch, even a stale one, or it would stay on
                // screen.
                if (loaderGuard)
                    loaderGuard->hide();
                if (!self || generation != self->m_searchGeneration)
                    return;
                self->m_images = images;
                // For example, 12 results give "12 Covers"; no results give an empty title.
                self->setTitle(images.isEmpty()
                        ? QString()
                        : QString::number(images.size()) + _localizedString(QStringLiteral(" Covers")));
                if (error)
                    self->showNotice(noticeText(*error));
                else
                    self->showNotice(QString());
                self->m_collectionView->reloadData();
            });
        });
}

void ImageQueryController::setSearchViewVisible(bool visible)
{
    // A call made during a running animation is dropped, not queued. The flag is cleared in the
    // completion, through a QPointer, in case the controller is gone by then.
    if (m_isAnimating)
        return;
    m_isAnimating = true;
    QPointer<ImageQueryController> self(this);
    View::animate(
        0.3,
        [this, visible] {
            // The bar's height goes through the property named searchViewHeightConstant. The
            // search button is removed while the bar is visible and a new one is made when it
            // hides.
            View::setValue(this, "searchViewHeightConstant", visible ? m_searchViewHeight : 0.0);
            navigationItem()->setRightBarButtonItem(visible ? nullptr : searchBarButtonItem(), true);
        },
        [self](bool) {
            if (self)
                self->m_isAnimating = false;
        });
}

void ImageQueryController::enterSearchMode()
{
    // Checked here as well, so that the focus and the cover change only when the bar will actually
    // open.
    if (m_isAnimating)
        return;
    setSearchViewVisible(true);
    m_searchTextField->setFocus(Qt::OtherFocusReason);
    m_tapGestureView->show();
}

void ImageQueryController::exitSearchMode()
{
    // textFieldShouldReturn reads the text before it calls this, because this clears the field.
    m_searchTextField->clear();
    m_searchTextField->clearFocus();
    m_tapGestureView->hide();
    setSearchViewVisible(false);
}

void ImageQueryController::cancelButtonTapped()
{
    // The fetch is cancelled before dismissal; any completion that still arrives finds the
    // controller through its QPointer, or finds it gone.
    m_queryService->cancelFetch();
    dismiss(true);
}

void ImageQueryController::searchIconTapped()
{
    enterSearchMode();
}

void ImageQueryController::textFieldShouldReturn()
{
    const QString text = m_searchTextField->text();
    exitSearchMode();
    // Empty text becomes no term, so search() shows the empty-term alert rather than fetching.
    setSearchTerm(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

double ImageQueryController::columns(bool isPad, bool isPortrait, bool regularWidth, bool isIPhoneX)
{
    // An iPad gets 3 columns in portrait and 4 in landscape. A phone gets 4 when its width is
    // regular or when it is an isIPhoneX device in landscape, and 3 otherwise.
    if (isPad)
        return isPortrait ? 3.0 : 4.0;
    if (regularWidth || (isIPhoneX && !isPortrait))
        return 4.0;
    return 3.0;
}

double ImageQueryController::numberOfColumns() const
{
    const QSizeF screen = DeviceProfile::screenSize();
    const Device::ScreenFacts facts = Device::screenFactsFor(DeviceProfile::idiom(), screen);
    // A phone counts as regular width when the screen is at least kRegularPhoneWidth wide.
    return columns(facts.isPad(), DeviceProfile::isPortrait(), facts.isPhone() && screen.width() >= kRegularPhoneWidth,
        facts.isIPhoneX());
}

double ImageQueryController::itemSide() const
{
    const double columnCount = numberOfColumns();
    // A desktop window has no safe-area insets to leave on either side.
    const double spacing = (columnCount - 1.0) * kLineSpacing;
    const double width = m_collectionView ? m_collectionView->width() : 0.0;
    // Example: with a width of 380 and a spacing of 2, three columns give (380 - 4) / 3 ≈ 125.3. A
    // grid with no width gives 0.
    return std::max(0.0, (width - spacing) / columnCount);
}

int ImageQueryController::numberOfItems(CollectionView *, int)
{
    return int(m_images.size());
}

CollectionViewCell *ImageQueryController::cellForItem(CollectionView *collectionView, const IndexPath &indexPath)
{
    auto *cell = collectionView->dequeueReusableCell<ImageCell>(ImageCell::kReuseIdentifier, indexPath);
    // QList::value returns a null pointer for an index out of range, and such a cell is returned
    // empty.
    const std::shared_ptr<Image> result = m_images.value(indexPath.item);
    cell->setAccessibleName(
        _localizedString(QStringLiteral("Cover")) + QLatin1Char(' ') + QString::number(indexPath.item + 1));
    if (!result)
        return cell;
    // Set before any load starts, so that the completion can tell whether the cell still shows
    // this result.
    cell->setRepresentedResult(result.get());
    const QImage thumbnail = result->lowResImage();
    // A cached low-resolution image is shown at once; otherwise it is loaded and applied later on
    // the main thread.
    if (!thumbnail.isNull()) {
        cell->configure(thumbnail);
        return cell;
    }
    QPointer<ImageCell> guard(cell);
    result->load(ImageType::lowRes, [guard, result](const QImage &image) {
        Dispatch::main([guard, result, image] {
            // A cell reused for another result meanwhile keeps what it shows.
            if (guard && guard->representedResult() == result.get())
                guard->configure(image);
        });
    });
    return cell;
}

void ImageQueryController::didSelectItem(CollectionView *collectionView, const IndexPath &indexPath)
{
    auto *cell = dynamic_cast<ImageCell *>(collectionView->cellForItem(indexPath));
    const std::shared_ptr<Image> result = m_images.value(indexPath.item);
    // Deselected at once, so the selection does not stay lit while the image loads.
    collectionView->deselectItem(indexPath, false);
    // A cell that is off screen, or a result that is gone, ends the tap here.
    if (!cell || !result)
        return;
    cell->activityIndicator()->startAnimating();
    QPointer<ImageCell> cellGuard(cell);
    QPointer<ImageQueryController> self(this);
    result->load(ImageType::highRes, [self, cellGuard](const QImage &image) {
        Dispatch::main([self, cellGuard, image] {
            QImage picture = image;
            // When the high-resolution load yields nothing, the viewer gets the thumbnail the cell
            // is already showing.
            if (picture.isNull() && cellGuard)
                picture = cellGuard->imageView()->image();
            if (cellGuard)
                cellGuard->activityIndicator()->stopAnimating();
            if (!self)
                return;
            // The cell's image view is passed only while the cell still exists; otherwise the
            // viewer gets null.
            auto *viewer = new ImageViewerController(cellGuard ? cellGuard->imageView() : nullptr, picture);
            viewer->setDelegate(self.data());
            self->present(viewer, true);
            // If presenting left the viewer without a presenting controller, it is scheduled for
            // deletion rather than left behind.
            if (!viewer->presentingViewController())
                viewer->deleteLater();
        });
    });
}

std::optional<QSizeF> ImageQueryController::sizeForItem(CollectionView *, const IndexPath &)
{
    // Items are square, with the side worked out from the grid's current width.
    const double side = itemSide();
    return QSizeF(side, side);
}

std::optional<EdgeInsets> ImageQueryController::insetForSection(CollectionView *, int)
{
    return EdgeInsets {};
}

std::optional<double> ImageQueryController::minimumLineSpacing(CollectionView *, int)
{
    return kLineSpacing;
}

std::optional<double> ImageQueryController::minimumInteritemSpacing(CollectionView *, int)
{
    // The item side leaves exactly the line spacing per gap; the layout
    // spreads the items to fill the line.
    return 0.0;
}

void ImageQueryController::scrollViewWillBeginDragging(ScrollView *scrollView)
{
    m_didBeginScrolling = true;
    // The offset at the start of the drag is what scrollViewDidScroll compares its movement
    // against.
    m_lastContentOffset = scrollView->contentOffset().y();
}

void ImageQueryController::scrollViewDidEndDragging(ScrollView *, bool)
{
    m_didBeginScrolling = false;
}

void ImageQueryController::scrollViewDidScroll(ScrollView *scrollView)
{
    // Reacts only during a user drag and never while the bar animates. It also ignores the
    // deceleration after a drag that started below the top.
    if (!m_didBeginScrolling || m_isAnimating || (scrollView->isDecelerating() && m_lastContentOffset > 0.0))
        return;
    const double y = scrollView->contentOffset().y();
    // Example: a drag that starts at 0 and reaches y = -12 with the bar collapsed reveals the bar.
    // Scrolling the content upward past 0 with the bar open hides it.
    if (y < m_lastContentOffset && y <= -10.0 && m_searchViewHeightConstant == 0.0)
        setSearchViewVisible(true);
    else if (y > m_lastContentOffset && y > 0.0 && m_searchViewHeightConstant > 0.0)
        setSearchViewVisible(false);
}

void ImageQueryController::imageViewerDidSelect(const QImage &image)
{
    // delegate() returns null once a QObject delegate is destroyed, and then the chosen image goes
    // nowhere.
    if (ImageQueryControllerDelegate *target = delegate())
        target->imageQueryController(this, image);
}

} // namespace tarnik
