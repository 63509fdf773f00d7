#include "Settings/PagingViewController.h"

#include "App/ApplicationDelegate.h"
#include "App/Constants.h"
#include "App/Globals.h"
#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/OneLineText.h"
#include "Platform/UI/SvgIcon.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Platform/UrlOpener.h"
#include "Player/MiniPlayerHost.h"
#include "Settings/AppUtility.h"
#include "Settings/PreferenceViewController.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace tarnik {

namespace {

struct SlideText
{
    QString title;
    QString detail;
};

QList<SlideText> slideTexts()
{
    return {
        { QStringLiteral("Media Importer"),
            QStringLiteral("Tarnik allows you to browse your entire device and add any supported audio/video to your "
                           "Music app, Videos app, Podcasts, Ringtones, Camera Roll... without having to rely on "
                           "iTunes or connect to your Mac or PC.") },
        { QStringLiteral("Easy To Use"),
            QStringLiteral("You can import multiple files at once like all the songs in an album and let Tarnik "
                           "implicitly extract any embedded Metadata.\n\nIf you prefer to have more control, you can "
                           "single out a file to modify its matadata, its album artwork and even trim/cut the audio "
                           "to your liking before importing it, like in the case of a ringtone.") },
        { QStringLiteral("Your Ringtones"),
            QStringLiteral("Audio imported as a ringtone or a tone appears in the Ringtones tab. Tap a ringtone there "
                           "to rename it, or use Edit to delete it with its file.") },
        { QStringLiteral("The Companion Service"),
            QStringLiteral("Imports are written into your media library by the companion service. Keep it running "
                           "while you import; if something goes wrong, the Settings tab can empty the cache or "
                           "repair the downloads.") },
        { QStringLiteral("Thank You"),
            QStringLiteral("Thank you for downloading Tarnik app.\nFor queries, please don't hesitate to drop me a "
                           "line.") },
    };
}

const char *const kBackgroundColours[] = { "#17324d", "#0b6e8a", "#4a3b8f", "#8f3b5a", "#2f6f4f" };

// The maker's web page: TARNIK_WEBPAGE_URL, read on every use.
QString webpageAddress()
{
    return qEnvironmentVariable("TARNIK_WEBPAGE_URL");
}

QTransform scaleThenTranslate(double scale, double dx, double dy)
{
    // Scale first, then the translation, which the scale does not touch.
    return QTransform::fromScale(scale, scale) * QTransform::fromTranslate(dx, dy);
}

} // namespace

int PagingViewController::visiblePageIndex(double x, double width)
{
    if (width == 0.0)
        return 0;
    const double quotient = x / width;
    if (!std::isfinite(quotient))
        return 0;
    return int(std::trunc(quotient));
}

PagingViewController::Parallax PagingViewController::parallax(double x, double W, double V, double L)
{
    Parallax result;
    const int i = visiblePageIndex(x, W);
    const double p = W == 0.0 ? 0.0 : x / W - i;
    result.page = i;
    result.progress = p;
    result.backgroundAlpha.insert(i + 1, p);
    result.detailAlpha.insert(i, 1.0 - p);
    result.detailAlpha.insert(i + 1, p);
    if (i >= 1)
        result.buttonsTransform.insert(i, QTransform::fromTranslate(p * V, 0.5 * p * L));
    if (i + 1 >= 1 && i + 1 < kSlideCount)
        result.buttonsTransform.insert(i + 1, QTransform::fromTranslate(-(1.0 - p) * V, (1.0 - p) * L));
    // Every other picture and button row goes back to rest.
    for (int tag : { 0, 2, 3, 4 }) {
        if (tag != i && tag != i + 1)
            result.imageTransform.insert(tag, QTransform());
    }
    for (int tag : { 1, 2, 3, 4 }) {
        if (tag != i && tag != i + 1)
            result.buttonsTransform.insert(tag, QTransform());
    }
    const QTransform incoming = scaleThenTranslate(p, -0.5 * (1.0 - p) * V, 0.0);
    const QTransform outgoing = scaleThenTranslate(1.0 - p, 0.5 * p * V, 0.0);
    switch (i) {
    case 0:
        result.imageTransform.insert(0, QTransform::fromTranslate(p * V, -0.5 * p * L));
        break;
    case 1:
        result.imageTransform.insert(2, incoming);
        break;
    case 2:
        result.imageTransform.insert(2, outgoing);
        result.imageTransform.insert(3, incoming);
        break;
    case 3:
        result.imageTransform.insert(3, outgoing);
        result.imageTransform.insert(4, QTransform::fromTranslate(-(1.0 - p) * V, -0.5 * (1.0 - p) * L));
        break;
    default:
        break;
    }
    return result;
}

QColor PagingViewController::firstSlideBackgroundColor()
{
    return QColor(QLatin1String(kBackgroundColours[0]));
}

PagingViewController::PagingViewController(QObject *parent)
    : ViewController(parent)
{
}

void PagingViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("GuideView"));
    root->setAutoFillBackground(true);
    for (int tag = 0; tag < kSlideCount; ++tag) {
        auto *background = new QWidget(root);
        background->setObjectName(QStringLiteral("background_%1").arg(tag));
        background->setProperty("tag", tag);
        // A plain fill by the palette: a style sheet would make each one styled by rules of its own.
        QPalette fill = background->palette();
        fill.setColor(QPalette::Window, QColor(QLatin1String(kBackgroundColours[tag])));
        background->setPalette(fill);
        background->setAutoFillBackground(true);
        m_backgrounds.append(background);
        setAlpha(background, tag == 0 ? 1.0 : 0.0);
    }
    m_scrollView = new ScrollView(root);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setPagingEnabled(true);
    // The page area a screen reader announces before the page it stands on.
    View::setAccessibleRole(m_scrollView, QAccessible::Pane);
    m_scrollView->setAccessibleName(_localizedString(QStringLiteral("Guide")));
    m_scrollView->setAutoFillBackground(false);

    const QList<SlideText> texts = slideTexts();
    // White text by the palette: a style sheet on each of the ten labels made each one styled by
    // rules of its own, which costs the launch's first frame more than the texts themselves.
    QPalette whiteText = m_scrollView->palette();
    whiteText.setColor(QPalette::WindowText, Qt::white);
    for (int tag = 0; tag < kSlideCount; ++tag) {
        auto *slide = new QWidget(m_scrollView);
        slide->setObjectName(QStringLiteral("slide_%1").arg(tag));
        m_slides.append(slide);
        auto *title = new QLabel(slide);
        title->setObjectName(QStringLiteral("titleLabel_%1").arg(tag));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        title->setPalette(whiteText);
        m_titleLabels.append(title);
        auto *detail = new QLabel(slide);
        detail->setObjectName(QStringLiteral("detailLabel_%1").arg(tag));
        detail->setProperty("tag", tag);
        detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        detail->setWordWrap(true);
        detail->setPalette(whiteText);
        m_detailLabels.append(detail);
        setAlpha(detail, tag == 0 ? 1.0 : 0.0);
        if (tag != 1) {
            auto *image = new QLabel(slide);
            image->setObjectName(QStringLiteral("image_%1").arg(tag));
            image->setProperty("tag", tag);
            image->setScaledContents(true);
            image->setAccessibleName(texts.at(tag).title);
            // Drawn when its slide comes near the screen (showPicturesNear): drawing every slide's
            // picture here was a good part of the launch's time to its first paint.
            if (const auto path = Bundle::main().pathForResource(
                    QStringLiteral("guide-%1").arg(tag), QStringLiteral("svg"), QStringLiteral("images")))
                image->setProperty("picturePath", *path);
            m_imageViews.append(image);
        }
        if (tag != 0) {
            auto *row = new QWidget(slide);
            row->setObjectName(QStringLiteral("buttonsStackView_%1").arg(tag));
            row->setProperty("tag", tag);
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            const auto addButton = [&](const QString &buttonTitle, void (PagingViewController::*action)(),
                                       bool enabled = true) {
                auto *button = new QPushButton(_localizedString(buttonTitle), row);
                button->setCursor(Qt::PointingHandCursor);
                connect(button, &QPushButton::clicked, this, action);
                // A button whose address is not configured shows that it does nothing.
                button->setEnabled(enabled);
                layout->addWidget(button);
            };
            const bool tutorial = PreferenceViewController::Constants::hasTutorialPage();
            switch (tag) {
            case 1:
                addButton(QStringLiteral("Video Tutorial"), &PagingViewController::viewVideoTutorial, tutorial);
                addButton(QStringLiteral("How To Guide"), &PagingViewController::viewInstructions);
                break;
            case 2:
                addButton(QStringLiteral("How To Guide"), &PagingViewController::viewInstructions);
                break;
            case 3:
                addButton(QStringLiteral("Video Tutorial"), &PagingViewController::viewVideoTutorial, tutorial);
                break;
            default:
                addButton(QStringLiteral("Contact Developer"), &PagingViewController::sendMail);
                addButton(QStringLiteral("Website"), &PagingViewController::viewTarnikWebpage,
                    UrlOpener::webAddress(webpageAddress()).has_value());
                break;
            }
            // Shown once styled and fitted (prepareButtons(), fitButtons()), after the first frame.
            row->hide();
            m_buttonRows.append(row);
        }
    }
    m_pageControl = new PageControl(root);
    m_pageControl->setObjectName(QStringLiteral("pageControl"));
    m_pageControl->setNumberOfPages(kSlideCount);
    // A dot chosen by the user pages the pager there.
    connect(m_pageControl, &PageControl::valueChanged, this, [this] {
        if (m_scrollView && m_scrollView->width() > 0)
            m_scrollView->setContentOffset(
                QPointF(double(m_pageControl->currentPage()) * m_scrollView->width(), 0.0), true);
    });
    setView(root);
}

void PagingViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    if (TabBarController *tabs = tabBarController())
        tabs->setDelegate(this);
    m_scrollView->setDelegate(this);
    View::afterNextPaint(view(), this, [this] {
        m_firstFrameShown = true;
        fitButtons();
    });

    const QList<SlideText> texts = slideTexts();
    for (int tag = 0; tag < kSlideCount; ++tag) {
        m_titleLabels[tag]->setText(_localizedString(texts.at(tag).title));
        m_detailLabels[tag]->setText(_localizedString(texts.at(tag).detail));
        // Read as one utterance: the paragraphs' line breaks would break it in pieces.
        m_detailLabels[tag]->setAccessibleName(oneLineText(m_detailLabels[tag]->text()));
        // The pager reads the page that comes in (see ScrollView::focusedPage): a panel named by
        // its title and described by its text. Screen readers read with a panel every label in it
        // that labels nothing, the pager's too: said as the page's context, the pager read the
        // text before the page did. Title and text label the page, and the page is described by
        // its text.
        QWidget *slide = m_slides.at(tag);
        View::setAccessibleRole(slide, QAccessible::Pane);
        slide->setAccessibleName(m_titleLabels[tag]->text());
        slide->setAccessibleDescription(m_detailLabels[tag]->accessibleName());
        m_titleLabels[tag]->setBuddy(slide);
        m_detailLabels[tag]->setBuddy(slide);
    }
}

void PagingViewController::prepareButtons()
{
    if (m_buttonsPrepared)
        return;
    m_buttonsPrepared = true;
    for (QWidget *row : std::as_const(m_buttonRows)) {
        for (QPushButton *button : row->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            button->setStyleSheet(QStringLiteral("QPushButton { border: 0.3px solid white; border-radius: 5px; "
                                                 "color: white; background: transparent; padding: 4px 12px; }"
                                                 "QPushButton:pressed { background: rgba(255, 255, 255, 40); }"
                                                 "QPushButton:disabled { border-color: rgba(255, 255, 255, 90); "
                                                 "color: rgba(255, 255, 255, 110); }"));
        }
        row->show();
    }
}

PagingViewController::TypeSizes PagingViewController::designTypeSizes()
{
    // Read at each layout: the window plays the device and changes with the user's resizing.
    if (Device::isIPhone4orLess() || Device::isIPhone5())
        return { 28, 17, 20, 44 };
    if (Device::isPad())
        return { 36, 26, 26, 54 };
    return { 33, 22, 24, 48 };
}

QFont PagingViewController::slideFont(const QLabel *label, bool title, int pixelSize)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (title)
        font.setBold(true);
    return font;
}

void PagingViewController::applyTypeSizes(const TypeSizes &sizes)
{
    for (int tag = 0; tag < kSlideCount; ++tag) {
        m_titleLabels[tag]->setFont(slideFont(m_titleLabels[tag], true, sizes.title));
        m_detailLabels[tag]->setFont(slideFont(m_detailLabels[tag], false, sizes.text));
    }
    m_buttonsHeight = sizes.buttonsHeight;
}

void PagingViewController::applyButtonSize(int pixelSize)
{
    for (QWidget *row : std::as_const(m_buttonRows)) {
        for (QPushButton *button : row->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            QFont font = button->font();
            font.setPixelSize(pixelSize);
            font.setWeight(QFont::Light);
            button->setFont(font);
        }
    }
}

bool PagingViewController::buttonRowsFit(int width) const
{
    for (QWidget *row : m_buttonRows) {
        const QList<QPushButton *> buttons = row->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
        int needed = row->layout() ? row->layout()->spacing() * int(buttons.size() - 1) : 0;
        for (const QPushButton *button : buttons) {
            const QSize hint = button->sizeHint();
            needed += hint.width();
            if (hint.height() > int(m_buttonsHeight))
                return false;
        }
        if (needed > width)
            return false;
    }
    return true;
}

int PagingViewController::textHeight(int tag, bool title, int pixelSize, int width) const
{
    const QLabel *label = (title ? m_titleLabels : m_detailLabels).at(tag);
    // As a label of plain, word-wrapped text without margins measures itself for a width.
    return QFontMetrics(slideFont(label, title, pixelSize)).boundingRect(QRect(0, 0, width, 2000), Qt::TextWordWrap, label->text()).height();
}

PagingViewController::Fit PagingViewController::fitSlides(int w, int h)
{
    // The design's type, made smaller where a small window would cut a text: the texts down to
    // three quarters, then the picture down to a third, then the texts down to the smallest
    // readable size.
    const TypeSizes design = designTypeSizes();
    if (m_fit && m_fit->size == QSize(w, h) && m_fit->design == design)
        return *m_fit;
    const int margin = std::max(16, w / 12);
    // The buttons are fitted apart (fitButtons()): they take the row's height whatever their type.
    m_buttonsFitted = false;

    // The steps the texts and the picture take, largest first.
    const int fullImageSide = std::min(int(w * 0.6), int(h * 0.32));
    QList<Fit> steps { { QSize(w, h), design, design, fullImageSide } };
    for (Fit step = steps.first();;) {
        const auto smallerText = [&step] {
            --step.type.text;
            step.type.title = std::max(step.type.text + 4, step.type.title - 1);
        };
        if (step.type.text > design.text * 3 / 4)
            smallerText();
        else if (step.imageSide > fullImageSide / 3)
            step.imageSide -= 8;
        else if (step.type.text > kSmallestType)
            smallerText();
        else
            break;
        steps.append(step);
    }
    // Each step leaves more room than the one before, so "fits" turns true once along them. The
    // search measures as few of them as it can, and each as little: the slides are tried longest
    // text first, a step stops at the first text it cuts, and a text keeps its height for a size
    // (while the picture shrinks, the texts stay as they are). Measuring every step set every
    // slide's texts in every size on the way to the launch's first frame.
    const int textWidth = w - 2 * margin;
    const int buttonsTop = h - kPageControlHeight - int(design.buttonsHeight) - 16;
    QList<int> longestFirst;
    for (int tag = 0; tag < kSlideCount; ++tag)
        longestFirst.append(tag);
    std::stable_sort(longestFirst.begin(), longestFirst.end(), [this](int a, int b) {
        return m_detailLabels.at(a)->text().size() > m_detailLabels.at(b)->text().size();
    });
    QHash<int, int> heights;
    const auto keyOf = [](int tag, bool title, int pixelSize) { return (pixelSize * kSlideCount + tag) * 2 + int(title); };
    const auto heightOf = [&](int tag, bool title, int pixelSize) {
        const int key = keyOf(tag, title, pixelSize);
        auto found = heights.constFind(key);
        if (found == heights.cend())
            found = heights.insert(key, textHeight(tag, title, pixelSize, textWidth));
        return *found;
    };
    // The room a step leaves a slide's title and text together, between the picture and the buttons.
    const auto room = [&](const Fit &step) { return buttonsTop - (int(h * 0.08) + step.imageSide + 24) - 12 - 8; };
    const auto fits = [&](qsizetype index) {
        const Fit &step = steps.at(index);
        return std::all_of(longestFirst.cbegin(), longestFirst.cend(), [&](int tag) {
            // A text with no room even without its title needs no title measured to tell.
            const int text = heightOf(tag, false, step.type.text);
            return text <= room(step) && text + heightOf(tag, true, step.type.title) <= room(step);
        });
    };
    qsizetype low = 0;
    qsizetype high = steps.size() - 1;
    if (high > 0 && !fits(0)) {
        low = 1;
        // A text's height grows about as the square of its size: the first guess is the step whose
        // text is as large as that leaves room for, in the slides measured so far.
        double scale = 1.0;
        for (int tag = 0; tag < kSlideCount; ++tag) {
            if (!heights.contains(keyOf(tag, false, design.text)))
                continue;
            const double needed = heightOf(tag, false, design.text);
            const auto title = heights.constFind(keyOf(tag, true, design.title));
            // (A title not measured yet counts as one line.)
            const double left = room(steps.first()) - (title == heights.cend() ? 1.2 * design.title : *title);
            if (needed > 0)
                scale = std::min(scale, std::sqrt(std::max(0.0, left) / needed));
        }
        qsizetype guess = low;
        while (guess < high && steps.at(guess).type.text > design.text * scale)
            ++guess;
        // From the guess, one step at a time: a step that keeps the texts' sizes (the picture's)
        // costs no measuring, and the guess is seldom more than a size or two out.
        if (fits(guess)) {
            while (guess > low && fits(guess - 1))
                --guess;
        } else {
            while (guess < high && !fits(guess + 1))
                ++guess;
            // (None fitting leaves the last, the smallest.)
            guess = std::min(guess + 1, high);
        }
        low = guess;
    }
    m_fit = steps.at(low);
    return *m_fit;
}

void PagingViewController::fitButtons()
{
    if (!m_fit || m_buttonsFitted)
        return;
    prepareButtons();
    // The design's type, made smaller until each row's buttons fit side by side.
    const int width = m_fit->size.width() - 2 * std::max(16, m_fit->size.width() / 12);
    int button = m_fit->design.button;
    applyButtonSize(button);
    while (button > kSmallestType && !buttonRowsFit(width))
        applyButtonSize(--button);
    m_fit->type.button = button;
    m_buttonsFitted = true;
}

void PagingViewController::layoutSlides()
{
    QWidget *root = view();
    const int w = root->width();
    const int h = root->height();
    for (QWidget *background : std::as_const(m_backgrounds))
        background->setGeometry(0, 0, w, h);
    const int pageControlHeight = kPageControlHeight;
    m_scrollView->setGeometry(0, 0, w, h);
    m_scrollView->setContentSize(QSizeF(double(w) * kSlideCount, h));
    m_pageControl->setGeometry(0, h - pageControlHeight, w, pageControlHeight);
    m_pageControl->raise();
    const int margin = std::max(16, w / 12);
    const Fit fit = fitSlides(w, h);
    applyTypeSizes(fit.type);
    // No button shows on the first slide: the buttons wait until the guide's first frame is out
    // (see viewDidLoad()), or until the pager moves towards them.
    if (m_firstFrameShown || (m_scrollView && m_scrollView->contentOffset().x() > 0))
        fitButtons();
    const int imageSide = fit.imageSide;
    for (int tag = 0; tag < kSlideCount; ++tag) {
        QWidget *slide = m_slides.at(tag);
        m_scrollView->setContentFrame(slide, QRectF(double(w) * tag, 0, w, h));
        const int titleTop = int(h * 0.08) + imageSide + 24;
        QLabel *title = m_titleLabels.at(tag);
        const int titleHeight = title->heightForWidth(w - 2 * margin);
        title->setGeometry(margin, titleTop, w - 2 * margin, titleHeight);
        QLabel *detail = m_detailLabels.at(tag);
        const int buttonsTop = h - pageControlHeight - int(m_buttonsHeight) - 16;
        detail->setGeometry(margin, titleTop + titleHeight + 12, w - 2 * margin,
            std::max(0, buttonsTop - (titleTop + titleHeight + 12) - 8));
        for (QLabel *image : std::as_const(m_imageViews)) {
            if (image->property("tag").toInt() == tag)
                m_baseGeometry.insert(image, QRect((w - imageSide) / 2, int(h * 0.08), imageSide, imageSide));
        }
        for (QWidget *row : std::as_const(m_buttonRows)) {
            if (row->property("tag").toInt() == tag)
                m_baseGeometry.insert(row, QRect(margin, buttonsTop, w - 2 * margin, int(m_buttonsHeight)));
        }
    }
    for (auto it = m_baseGeometry.cbegin(); it != m_baseGeometry.cend(); ++it)
        setTransform(const_cast<QWidget *>(it.key()), m_transforms.value(it.key()));
    showPicturesNear(m_scrollView ? m_scrollView->contentOffset().x() : 0.0);
    showSlidesInView();
}

void PagingViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    layoutSlides();
    const int page = m_pageControl->currentPage();
    const QSize size = view()->size();
    QPointer<PagingViewController> guard(this);
    // After a rotation or resize the current slide stays in view.
    Dispatch::mainAfter(0.1, [guard, page, size] {
        if (guard && guard->m_scrollView)
            guard->m_scrollView->scrollRectToVisible(
                QRectF(double(page) * size.width(), 0, size.width(), size.height()), true);
    });
}

int PagingViewController::visiblePageIndex() const
{
    return m_scrollView ? visiblePageIndex(m_scrollView->contentOffset().x(), m_scrollView->width()) : 0;
}

void PagingViewController::showPicturesNear(double offset)
{
    const double pageWidth = m_scrollView ? std::max(1, m_scrollView->width()) : 1;
    const int from = int(std::floor(offset / pageWidth)) - 1;
    const int to = int(std::ceil(offset / pageWidth)) + 1;
    for (QLabel *image : std::as_const(m_imageViews)) {
        const int tag = image->property("tag").toInt();
        const QString path = image->property("picturePath").toString();
        if (tag < from || tag > to || path.isEmpty() || !image->pixmap().isNull())
            continue;
        image->setPixmap(svgIcon(path).pixmap(QSize(320, 320)));
    }
}

void PagingViewController::showSlidesInView()
{
    if (!m_scrollView)
        return;
    // The slides side by side are all the pager's children: clipped, but shown to Qt. Left so,
    // Tab stopped on the buttons of slides out of view and screen readers heard them showing.
    // A slide shows while any of it is in view (both, during a drag between two).
    const QRect inView = m_scrollView->rect();
    for (QWidget *slide : std::as_const(m_slides)) {
        const bool shows = slide->geometry().intersects(inView);
        if (shows == slide->isVisibleTo(m_scrollView))
            continue;
        // The keyboard on a slide that goes stays on the guide: the pager pages with the keys.
        const bool hadFocus = !shows && View::containsFocus(slide);
        slide->setVisible(shows);
        if (hadFocus)
            m_scrollView->setFocus(Qt::OtherFocusReason);
    }
}

void PagingViewController::scrollViewDidScroll(ScrollView *scrollView)
{
    fitButtons();
    showPicturesNear(scrollView->contentOffset().x());
    showSlidesInView();
    applyParallax(parallax(scrollView->contentOffset().x(), scrollView->width(), view()->width(), Device::maxLength()));
}

void PagingViewController::scrollViewDidEndDecelerating(ScrollView *)
{
    m_pageControl->setCurrentPage(visiblePageIndex());
}

void PagingViewController::scrollViewDidEndScrollingAnimation(ScrollView *)
{
    m_pageControl->setCurrentPage(visiblePageIndex());
}

void PagingViewController::applyParallax(const Parallax &parallax)
{
    const auto firstWithTag = [](const auto &list, int tag) -> QWidget * {
        for (QWidget *view : list) {
            if (view && view->property("tag").toInt() == tag)
                return view;
        }
        return nullptr;
    };
    for (auto it = parallax.backgroundAlpha.cbegin(); it != parallax.backgroundAlpha.cend(); ++it)
        setAlpha(firstWithTag(m_backgrounds, it.key()), it.value());
    for (auto it = parallax.detailAlpha.cbegin(); it != parallax.detailAlpha.cend(); ++it)
        setAlpha(firstWithTag(m_detailLabels, it.key()), it.value());
    for (auto it = parallax.buttonsTransform.cbegin(); it != parallax.buttonsTransform.cend(); ++it)
        setTransform(firstWithTag(m_buttonRows, it.key()), it.value());
    for (auto it = parallax.imageTransform.cbegin(); it != parallax.imageTransform.cend(); ++it)
        setTransform(firstWithTag(m_imageViews, it.key()), it.value());
}

void PagingViewController::setAlpha(QWidget *view, double alpha)
{
    if (!view)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(alpha, 0.0, 1.0));
}

double PagingViewController::alphaOf(const QWidget *view) const
{
    const auto *effect = view ? qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

void PagingViewController::setTransform(QWidget *view, const QTransform &transform)
{
    if (!view)
        return;
    m_transforms.insert(view, transform);
    const QRect base = m_baseGeometry.value(view);
    if (base.isNull())
        return;
    // As the toolkit does, the transform works about the view's centre.
    const QPointF centre = QRectF(base).center();
    const QTransform about = QTransform::fromTranslate(-centre.x(), -centre.y()) * transform
        * QTransform::fromTranslate(centre.x(), centre.y());
    const QRect mapped = about.mapRect(QRectF(base)).toRect();
    view->setGeometry(mapped);
    view->setVisible(!mapped.isEmpty());
}

QTransform PagingViewController::transformOf(const QWidget *view) const
{
    return m_transforms.value(view);
}

void PagingViewController::setPagerAlpha(double alpha)
{
    m_pagerAlpha = alpha;
    setAlpha(m_scrollView, alpha);
}

void PagingViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (!Device::isPad()) {
        QPointer<PagingViewController> guard(this);
        Dispatch::main([guard] {
            if (!guard)
                return;
            if (!Device::isPortrait() && guard->shouldRotateBackToPortraitIfRequired) {
                guard->setPagerAlpha(0.0);
                guard->shouldRotateBackToPortraitIfRequired = false;
            }
            AppUtility::lockOrientation(ApplicationDelegate::portrait, 1);
            if (guard->m_pagerAlpha == 0.0) {
                Dispatch::mainAfter(0.5, [guard] {
                    if (!guard)
                        return;
                    auto fade = BasicAnimation::fromTo(0.0, 1.0, [guard](double value) {
                        if (guard)
                            guard->setPagerAlpha(value);
                    });
                    fade->duration = 0.3;
                    fade->timing = TimingFunction::easeInOut();
                    AnimationDriver::shared().addAnimation(guard, QStringLiteral("pagerAlpha"), fade);
                });
            }
        });
    }
    if (MiniPlayerHost *host = MiniPlayerHost::of(this); host && host->isMiniPlayerUp()) {
        restoreMiniPlayerView = true;
        host->updateMiniPlayer(true);
    }
}

void PagingViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (!Device::isPad())
        AppUtility::lockOrientation(ApplicationDelegate::allOrientations);
    if (restoreMiniPlayerView) {
        restoreMiniPlayerView = false;
        if (MiniPlayerHost *host = MiniPlayerHost::of(this))
            host->updateMiniPlayer(false);
    }
}

void PagingViewController::viewWillTransition(const QSizeF &size)
{
    ViewController::viewWillTransition(size);
    if (presentedViewController())
        shouldRotateBackToPortraitIfRequired = true;
}

bool PagingViewController::shouldSelect(TabBarController *, ViewController *viewController)
{
    if (Device::isPad())
        return true;
    prepareToShow(viewController);
    return true;
}

void PagingViewController::prepareToShow(ViewController *tab)
{
    PagingViewController *guide = qobject_cast<PagingViewController *>(tab);
    if (!guide && tab) {
        // A tab usually holds the guide inside a navigation controller.
        guide = tab->findChild<PagingViewController *>(QString(), Qt::FindDirectChildrenOnly);
    }
    if (guide && !Device::isPortrait()) {
        guide->loadViewIfNeeded();
        guide->setPagerAlpha(0.0);
        guide->shouldRotateBackToPortraitIfRequired = true;
    }
}

void PagingViewController::viewTarnikWebpage()
{
    if (const std::optional<QUrl> url = UrlOpener::webAddress(webpageAddress()))
        UrlOpener::shared().openUrl(*url);
}

void PagingViewController::viewVideoTutorial()
{
    PreferenceViewController::viewVideoTutorial();
}

void PagingViewController::viewInstructions()
{
    PreferenceViewController::viewInstructions(this);
}

void PagingViewController::sendMail()
{
    PreferenceViewController::sendMail(this);
}

PageControl::PageControl(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Page 1 of 0"));
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    setCurrentPage(m_current);
}

void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    setAccessibleName(QStringLiteral("Page %1 of %2").arg(m_current + 1).arg(m_pages));
    update();
}

namespace {
constexpr double kDot = 7.0;
constexpr double kDotGap = 9.0;
} // namespace

double PageControl::dotsLeft() const
{
    const double total = m_pages * kDot + std::max(0, m_pages - 1) * kDotGap;
    return (width() - total) / 2.0;
}

int PageControl::pageAt(double x) const
{
    if (m_pages <= 0)
        return 0;
    // Each dot owns the space up to halfway to its neighbours; beside the
    // dots a click steps toward its side.
    const double left = dotsLeft();
    const double pitch = kDot + kDotGap;
    const double right = left + m_pages * pitch - kDotGap;
    if (x < left - kDotGap / 2.0)
        return std::max(0, m_current - 1);
    if (x > right + kDotGap / 2.0)
        return std::min(m_pages - 1, m_current + 1);
    return std::clamp(int(std::floor((x - left + kDotGap / 2.0) / pitch)), 0, m_pages - 1);
}

void PageControl::choose(int page)
{
    page = std::clamp(page, 0, std::max(0, m_pages - 1));
    if (page == m_current)
        return;
    setCurrentPage(page);
    Q_EMIT valueChanged();
}

void PageControl::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void PageControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    choose(pageAt(event->position().x()));
}

void PageControl::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        choose(m_current - 1);
        break;
    case Qt::Key_Right:
        choose(m_current + 1);
        break;
    case Qt::Key_Home:
        choose(0);
        break;
    case Qt::Key_End:
        choose(m_pages - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PageControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = dotsLeft();
    painter.setPen(Qt::NoPen);
    for (int page = 0; page < m_pages; ++page) {
        painter.setBrush(page == m_current ? QColor(Qt::white) : QColor(255, 255, 255, 90));
        painter.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
        x += kDot + kDotGap;
    }
    if (hasFocus()) {
        const double total = m_pages * kDot + std::max(0, m_pages - 1) * kDotGap;
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(dotsLeft() - 8, (height() - kDot) / 2.0 - 6, total + 16, kDot + 12), 9, 9);
    }
}

} // namespace tarnik
