/*
 * Shows one picture full screen inside a zoomable scroll view, with close and select buttons laid
 * over it. loadView() builds the black root, the scroll view and the buttons; viewDidLoad() adds
 * the image view, the double-tap and pan recognizers and, when a source image view is given, the
 * transitioning handler that lets a drag dismiss the viewer. The layout hooks work as a pair:
 * viewWillLayoutSubviews() saves the scroll position as fractions, and viewDidLayoutSubviews()
 * restores it for the new size and refits the zoom. Selecting dismisses the viewer first and calls
 * the delegate from the dismissal's completion.
 */
#include "ImportEditor/ImageViewerController.h"

#include "App/Globals.h"
#include "Controls/ImageView.h"
#include "Entries/EntryImages.h"
#include "ImportEditor/ImageViewerControllerDelegate.h"
#include "ImportEditor/ImageViewerTransitioningHandler.h"
#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/OneLineText.h"
#include "Platform/UI/View.h"

#include <QAccessible>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace tarnik {

namespace {

// Buttons are square; the 22px border radius in the style sheet is half this side, which makes
// them round.
constexpr int kButtonSide = 44;
constexpr int kButtonMargin = 12;
// In seconds, on the clock of AnimationDriver::shared(): both recentVelocity() and the sample
// pruning use this span.
constexpr double kVelocityWindow = 0.1;

QToolButton *makeButton(QWidget *parent, const QString &objectName, const QString &iconName, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(QIcon(QPixmap::fromImage(EntryImages::named(iconName, 56))));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: rgba(0, 0, 0, 110); border: none; border-radius: 22px; }"
                       "QToolButton:pressed { background: rgba(255, 255, 255, 60); }"));
    return button;
}

} // namespace

// Loads the view at once, so the setters below can no longer change the source or the picture
// after this constructor.
ImageViewerController::ImageViewerController(ImageView *sourceImageView, const QImage &image, QObject *parent)
    : ViewController(parent)
    , m_sourceImageView(sourceImageView)
    , m_image(image)
{
    loadViewIfNeeded();
    setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
    modalTransitionStyle = ModalTransitionStyle::crossDissolve;
}

// Leaves the view unloaded, so setSourceImageView() and setImage() still take effect until
// presentation.
ImageViewerController::ImageViewerController(QObject *parent)
    : ViewController(parent)
{
    setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
    modalTransitionStyle = ModalTransitionStyle::crossDissolve;
}

void ImageViewerController::setSourceImageView(ImageView *sourceImageView)
{
    // Ignored after loading, because viewDidLoad() has already read the source into the image view
    // and the transition handler.
    if (!isViewLoaded())
        m_sourceImageView = sourceImageView;
}

void ImageViewerController::setImage(const QImage &image)
{
    if (!isViewLoaded())
        m_image = image;
}

ImageViewerController::~ImageViewerController()
{
    if (m_scrollView)
        m_scrollView->setDelegate(nullptr);
}

ImageViewerControllerDelegate *ImageViewerController::delegate() const
{
    // A QObject delegate that has been destroyed reads as null instead of a dangling pointer; a
    // delegate that is not a QObject is returned unchecked.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void ImageViewerController::setDelegate(ImageViewerControllerDelegate *delegate)
{
    m_delegate = delegate;
    // The cast only decides whether the delegate's lifetime can be tracked through QPointer;
    // m_delegate itself stays the pointer that is called.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
    // Select appears only with both a delegate and a picture of its own; a picture borrowed from
    // the source view does not count.
    if (isViewLoaded() && m_selectButton)
        m_selectButton->setVisible(delegate && !m_image.isNull());
}

void ImageViewerController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("ImageViewerController"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::black);
    root->setPalette(palette);
    // A screen of its own to screen readers, named as it comes in (viewWillAppear).
    View::setAccessibleRole(root, QAccessible::Dialog);
    m_scrollView = new ScrollView(root);
    m_scrollView->setObjectName(QStringLiteral("ImageViewerScroll"));
    m_scrollView->setAccessibleName(_localizedString(QStringLiteral("Picture")));
    m_closeButton = makeButton(root, QStringLiteral("ImageViewerClose"), QStringLiteral("viewerClose"),
        _localizedString(QStringLiteral("Close")));
    m_selectButton = makeButton(root, QStringLiteral("ImageViewerSelect"), QStringLiteral("viewerSelect"),
        _localizedString(QStringLiteral("Select")));
    // Stays hidden until viewDidLoad() or setDelegate() finds both a delegate and a picture.
    m_selectButton->setVisible(false);
    connect(m_closeButton, &QAbstractButton::clicked, this, &ImageViewerController::closeButtonTapped);
    connect(m_selectButton, &QAbstractButton::clicked, this, &ImageViewerController::selectButtonTapped);
    setView(root);
}

void ImageViewerController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Screen readers say the screen's name as the focus comes into it: the title it was given
    // (the picture's file), else what it is.
    const QString name = oneLineText(title());
    // A title that is empty after folding to one line falls back to the generic name.
    view()->setAccessibleName(name.isEmpty() ? _localizedString(QStringLiteral("Picture")) : name);
}

void ImageViewerController::viewDidLoad()
{
    m_imageView = new ImageView(m_scrollView);
    m_imageView->setObjectName(QStringLiteral("ImageViewerImage"));
    m_imageView->setContentMode(ImageView::ContentMode::scaleToFill);
    // Lets the clicks fall through to the scroll view, where the gesture recognizers are attached.
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    QImage shown = m_image;
    // Without its own picture, the viewer shows the source view's current image instead.
    if (shown.isNull() && m_sourceImageView)
        shown = m_sourceImageView->image();
    m_imageView->setImage(shown);
    m_imageView->sizeToFit();
    m_imageView->show();
    // The content starts at the picture's natural size; viewDidLayoutSubviews() then zooms it down
    // to fit.
    m_scrollView->setContentFrame(m_imageView, QRectF(QPointF(0, 0), m_imageView->imageSize()));
    m_scrollView->setContentSize(m_imageView->imageSize());

    m_scrollView->setDelegate(this);
    m_scrollView->decelerationRate = ScrollView::kDecelerationRateFast;
    m_scrollView->setMaximumZoomScale(4.0);

    m_doubleTap = new TapGestureRecognizer([this](GestureRecognizer *r) { handleTapGesture(r); });
    m_doubleTap->numberOfTapsRequired = 2;
    m_doubleTap->attach(m_scrollView);

    m_pan = new PanGestureRecognizer([this](GestureRecognizer *r) { handlePanGesture(r); });
    // A drag can start a dismissal only when the content is scrolled to its top, so a drag on a
    // zoomed picture scrolls it instead.
    m_pan->shouldBegin = [this](GestureRecognizer *) { return gestureShouldBegin(); };
    m_pan->attach(m_scrollView);

    // Without a source view no handler exists, so dragging does nothing and presentation uses the
    // cross-dissolve set in the constructor.
    if (m_sourceImageView) {
        m_transitioningHandler = std::make_shared<ImageViewerTransitioningHandler>(m_sourceImageView, m_imageView);
        // The controller keeps the only owning pointer to the handler and hands the transition
        // system a weak one.
        setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate>(m_transitioningHandler));
    }

    if (delegate() && !m_image.isNull())
        m_selectButton->setVisible(true);
}

double ImageViewerController::fittingScale() const
{
    if (!m_scrollView || !m_imageView)
        return 1.0;
    const QSizeF picture = m_imageView->imageSize();
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1.0;
    // For a 400×800 view and a 1000×500 picture this is min(0.4, 1.6) = 0.4, so the whole picture
    // shows width-first.
    return std::min(m_scrollView->width() / picture.width(), m_scrollView->height() / picture.height());
}

void ImageViewerController::viewWillLayoutSubviews()
{
    if (!m_scrollView)
        return;
    const QSizeF content = m_scrollView->contentSize();
    const QPointF offset = m_scrollView->contentOffset();
    const double spanX = content.width() - m_scrollView->width();
    const double spanY = content.height() - m_scrollView->height();
    // The offset is saved as a fraction of the scrollable span: an offset of 400 on 1200 of
    // content in a 400-wide view gives 0.5. A span of zero saves 0.
    const double x = spanX != 0.0 ? offset.x() / spanX : 0.0;
    const double y = spanY != 0.0 ? offset.y() / spanY : 0.0;
    m_currentOffsetPercentage = QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
    // Back at the fitting scale, the earlier zoom no longer counts, so the next layout refits
    // freely.
    if (m_scrollView->zoomScale() == fittingScale())
        m_userdidInteract = false;
}

void ImageViewerController::layoutChildViews()
{
    QWidget *root = view();
    if (m_scrollView)
        m_scrollView->setGeometry(root->rect());
    if (m_closeButton)
        m_closeButton->move(kButtonMargin, kButtonMargin);
    // Pinned to the top-right corner, mirroring the close button on the left.
    if (m_selectButton)
        m_selectButton->move(root->width() - kButtonMargin - kButtonSide, kButtonMargin);
    // Raised after every layout so the buttons stay above the scroll view.
    if (m_closeButton)
        m_closeButton->raise();
    if (m_selectButton)
        m_selectButton->raise();
}

void ImageViewerController::viewDidLayoutSubviews()
{
    if (!m_scrollView || !m_imageView)
        return;
    const QSizeF content = m_scrollView->contentSize();
    // Restores the saved fractions for the new size: 0.5 of a span of 1200 − 600 gives an offset
    // of 300.
    m_scrollView->setContentOffset(QPointF(m_currentOffsetPercentage.x() * (content.width() - m_scrollView->width()),
        m_currentOffsetPercentage.y() * (content.height() - m_scrollView->height())));
    const double fitting = fittingScale();
    m_scrollView->setMinimumZoomScale(fitting);
    centerImage();
    const QSize frame = m_imageView->size();
    const bool coversBounds = frame.width() >= m_scrollView->width() && frame.height() >= m_scrollView->height();
    // Keeps the user's zoom only when the user zoomed, the scale differs from fitting, and the
    // picture still covers the view; otherwise it snaps back to fitting.
    if (!(coversBounds && m_userdidInteract && m_scrollView->zoomScale() != fitting))
        m_scrollView->setZoomScale(fitting, false);
}

void ImageViewerController::centerImage()
{
    if (!m_scrollView || !m_imageView)
        return;
    // Half of the leftover space becomes the inset on each side: a 400-high image in an 800-high
    // view gets 200 above and below. It is zero once the image is larger than the view.
    const double vertical = std::max(0.0, (m_scrollView->height() - m_imageView->height()) / 2.0);
    const double horizontal = std::max(0.0, (m_scrollView->width() - m_imageView->width()) / 2.0);
    m_scrollView->setContentInset(EdgeInsets { vertical, horizontal, vertical, horizontal });
}

QWidget *ImageViewerController::viewForZooming(ScrollView *)
{
    return m_imageView;
}

// Recentered on every zoom step, because the image view's size changes with the scale.
void ImageViewerController::scrollViewDidZoom(ScrollView *)
{
    centerImage();
}

void ImageViewerController::scrollViewDidEndZooming(ScrollView *, QWidget *, double)
{
    // Tells viewDidLayoutSubviews() to keep this zoom rather than refit.
    m_userdidInteract = true;
}

void ImageViewerController::closeButtonTapped()
{
    dismiss(true);
}

void ImageViewerController::selectButtonTapped()
{
    if (m_image.isNull())
        return;
    QPointer<ImageViewerController> self(this);
    const QImage image = m_image;
    // Captured now: the viewer is deleted once its dismissal has finished.
    ImageViewerControllerDelegate *target = delegate();
    QPointer<QObject> targetObject = m_delegateObject;
    const bool targetIsObject = m_delegateIsObject;
    dismiss(true, [target, targetObject, targetIsObject, image] {
        // Checked at call time, so a QObject delegate destroyed during the animation is not
        // called.
        if (!target || (targetIsObject && !targetObject))
            return;
        target->imageViewerDidSelect(image);
    });
}

void ImageViewerController::handleTapGesture(GestureRecognizer *recognizer)
{
    if (!m_scrollView || recognizer->state() != GestureRecognizer::State::ended)
        return;
    const double fitting = fittingScale();
    // A double tap on a zoomed-in picture returns it to the fitting scale.
    if (m_scrollView->zoomScale() > fitting) {
        m_scrollView->setZoomScale(fitting, true);
        return;
    }
    if (m_imageView->image().isNull())
        return;
    const QPointF p = recognizer->location(m_scrollView->window());
    const QSizeF picture = m_imageView->imageSize();
    const double maximum = m_scrollView->maximumZoomScale();
    // The target rect is the picture divided by the maximum zoom, centered on where the tap falls
    // in proportion to the view: for a 2000×1000 picture and zoom 4 it is 500×250, so a tap at the
    // view's center gives (750, 375).
    const double width = picture.width() / maximum;
    const double height = picture.height() / maximum;
    const QRectF rect(p.x() / m_scrollView->width() * picture.width() - width / 2.0,
        p.y() / m_scrollView->height() * picture.height() - height / 2.0, width, height);
    m_scrollView->zoomToRect(rect, true);
}

bool ImageViewerController::gestureShouldBegin()
{
    return m_scrollView && m_scrollView->contentOffset().y() <= 0.0;
}

QPointF ImageViewerController::recentVelocity() const
{
    // Returns zero with fewer than two samples, when the last sample is older than the window (the
    // finger rested), or when no time passed between the samples.
    if (m_dragSamples.size() < 2)
        return {};
    const double now = AnimationDriver::shared().currentTime();
    const DragSample &last = m_dragSamples.back();
    if (now - last.time > kVelocityWindow)
        return {};
    const DragSample &first = m_dragSamples.front();
    const double dt = last.time - first.time;
    if (dt <= 0.0)
        return {};
    // For example, a move from 0 to 60 across 0.1 s gives 600 points per second.
    return (last.translation - first.translation) / dt;
}

void ImageViewerController::handlePanGesture(GestureRecognizer *recognizer)
{
    if (!m_transitioningHandler || !m_scrollView)
        return;
    auto *pan = static_cast<PanGestureRecognizer *>(recognizer);
    const QPointF translation = pan->translation(m_scrollView);
    const double now = AnimationDriver::shared().currentTime();
    switch (recognizer->state()) {
    case GestureRecognizer::State::began:
        m_dragSamples.clear();
        m_dragSamples.push_back({ now, translation });
        // Set before dismiss(), so the dismissal starts in interactive mode and follows the
        // interactor.
        m_transitioningHandler->dismissInteractively = true;
        dismiss(true);
        break;
    case GestureRecognizer::State::changed: {
        m_dragSamples.push_back({ now, translation });
        // Drops samples older than the window but always keeps two, so recentVelocity() can still
        // compute a difference.
        while (m_dragSamples.size() > 2 && now - m_dragSamples.front().time > kVelocityWindow)
            m_dragSamples.pop_front();
        // At least 1 so the division below never uses zero; a 200-point drag in an 800-high view
        // gives a progress of 0.25.
        const double height = std::max(1, m_scrollView->height());
        const double progress = std::abs(translation.y()) / height;
        ImageViewerDismissalInteractor *interactor = m_transitioningHandler->dismissalInteractor.get();
        interactor->update(progress);
        interactor->update(QTransform::fromTranslate(translation.x(), translation.y()));
        break;
    }
    case GestureRecognizer::State::ended:
    case GestureRecognizer::State::cancelled: {
        m_transitioningHandler->dismissInteractively = false;
        const double height = std::max(1, m_scrollView->height());
        const double velocity = recentVelocity().y();
        m_dragSamples.clear();
        ImageViewerDismissalInteractor *interactor = m_transitioningHandler->dismissalInteractor.get();
        // The velocity adds a throw to the distance: a 100-point drag at 300 points per second in
        // 800 gives 0.5 and finishes, while the same drag with no velocity gives 0.125 and springs
        // back.
        if (std::abs(translation.y() + velocity) / height > kDismissThreshold)
            interactor->finish();
        else
            interactor->cancel();
        break;
    }
    default:
        break;
    }
}

} // namespace tarnik
