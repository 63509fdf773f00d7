/*
 * Draws one browser row, as a list row or a grid tile, with a picture, title, artist, extension
 * badge, accessory button, a white cover that dims rows in edit mode, and a visualizer over the
 * picture for the playing row. configure first undoes the previous row's state, then fills the
 * texts and decides dimming, wiggling, border and pop by entry type. It lays the parts out and
 * finally asks the large-thumbnail loader for a sharper picture when the shown one has fewer
 * pixels than its view. Background, cover and pop animations run on the shared AnimationDriver;
 * their ids are kept in fields so a new run stops the old one and the destructor stops all.
 * Thumbnail settings come from a process-wide snapshot.
 */
#include "Browser/EntryCell.h"

#include "App/Constants.h"
#include "App/Preferences.h"
#include "Browser/EntryCellDelegate.h"
#include "Browser/EntryImageView.h"
#include "Browser/PaddedLabel.h"
#include "Browser/Visualizer.h"
#include "Entries/Entry.h"
#include "Entries/EntryViewModel.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/View.h"
#include "Platform/UI/OneLineText.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace tarnik {

namespace {

// Space in pixels between the cell's edges and its picture and text; kAccessorySide is the
// accessory button's square side.
constexpr double kMargin = 7.0;
// Width of the border given to real thumbnails; configure sets it to zero for every other row.
constexpr double kBorderWidth = 0.5;
constexpr int kAccessorySide = 30;
// Larger pictures are asked for in steps, so a window being resized does not ask at every pixel.
constexpr int kPictureBoxStep = 64;

// Rounds up to the next multiple of kPictureBoxStep: 100 gives 128, 128 stays 128, 129 gives 192,
// and 0 stays 0.
int roundedUpToStep(int pixels)
{
    return (pixels + kPictureBoxStep - 1) / kPictureBoxStep * kPictureBoxStep;
}

// Sets only the WindowText role, the one a QLabel draws its text with, leaving its other colours.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Starts from the app's default font; a fractional pixel size is cut down to whole pixels.
QFont sizedFont(double pixels, bool bold = false)
{
    QFont font = Common::defaultFont();
    font.setPixelSize(int(pixels));
    font.setBold(bold);
    return font;
}

// A row's title is 15 pixels and a tile's 13; artistFont keeps each 2 pixels smaller.
QFont titleFont(Layout design)
{
    return sizedFont(design == Layout::list ? 15 : 13);
}

QFont artistFont(Layout design)
{
    return sizedFont(design == Layout::list ? 13 : 11);
}

// The height a wrapping label takes for two lines of text in this font: its lines stand apart by
// the font's fractional height, so two of them can need a pixel or two more than twice its
// rounded height, and a title cut to that loses the bottoms of its second line's letters.
double twoLineHeight(const QFont &font)
{
    // The "Ag" lines reach both the font's ascent and descent, and the wide rectangle keeps either
    // line from wrapping.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, QStringLiteral("Ag\nAg")).height();
}

// The side of a cell's picture, given the heights of its title's two lines and its artist line.
double pictureSideIn(Layout design, QSizeF cellSize, double titleLines, double artistLine)
{
    // A row's picture fills its height less both margins: a 60-pixel row gets a 46-pixel picture.
    if (design == Layout::list)
        return std::max(0.0, cellSize.height() - 2 * kMargin);
    // A tile keeps room under its picture for two lines of title and one of artist.
    const double textBlock = titleLines + artistLine + 8;
    // Example: a 100 by 150 tile with a 34-pixel title and a 14-pixel artist line has a textBlock
    // of 56, so the side is min(86, 87) = 86. A negative side becomes 0.
    return std::max(0.0, std::min(cellSize.width() - 2 * kMargin, cellSize.height() - kMargin - textBlock));
}

// A row's text that does not fit ends in an ellipsis on its last line instead of being cut
// mid-letter at the edge; text() stays the whole text (screen readers read it whole).
class TruncatingLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // The lines are first worked out as they would show. Only when some text does not fit is the
    // label drawn here; otherwise QLabel draws it as usual.
    void paintEvent(QPaintEvent *event) override
    {
        const QRect room = contentsRect();
        const QString whole = text();
        const QFontMetrics metrics(font());
        QStringList lines;
        bool cut = false;
        // Without wrapping there is one line, elided at the right when wider than the room.
        if (!wordWrap()) {
            cut = metrics.horizontalAdvance(whole) > room.width();
            lines << (cut ? metrics.elidedText(whole, Qt::ElideRight, room.width()) : whole);
        } else {
            // How many lines fit, at least one: a 40-pixel room with 17-pixel lines holds 2.
            const int most = std::max(1, room.height() / std::max(1, metrics.height()));
            QTextLayout layout(whole, font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(room.width());
                const QString part = whole.mid(line.textStart(), line.textLength()).trimmed();
                // On reaching the last line that fits, the loop stops; the lines before it keep
                // their own text.
                if (lines.size() == most - 1) {
                    // The last line that shows takes the rest of the text.
                    const QString rest = whole.mid(line.textStart()).trimmed();
                    cut = metrics.horizontalAdvance(rest) > room.width();
                    lines << (cut ? metrics.elidedText(rest, Qt::ElideRight, room.width()) : rest);
                    break;
                }
                // A line wider than the room, such as one long word, also counts as cut, so the
                // label is painted here.
                cut = cut || line.naturalTextWidth() > room.width();
                // An earlier line too wide for the room is elided on its own.
                lines << (metrics.horizontalAdvance(part) > room.width()
                        ? metrics.elidedText(part, Qt::ElideRight, room.width())
                        : part);
            }
            layout.endLayout();
        }
        // When nothing is cut, QLabel paints the text, so text that fits looks exactly as an
        // ordinary label draws it.
        if (!cut) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setFont(font());
        // The pen takes the foreground colour from the label's palette, from the disabled group
        // when the label is disabled.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        // Lines stand a line spacing apart, or closer when the room is too short for all of them:
        // 3 lines in a 40-pixel room are 13 pixels apart.
        const int step = std::min(metrics.lineSpacing(), room.height() / int(lines.size()));
        const int height = step * int(lines.size());
        // The block of lines goes to the top, centre or bottom, as the label's vertical alignment
        // asks; each line keeps its horizontal alignment.
        int top = room.top();
        if (alignment() & Qt::AlignVCenter)
            top += (room.height() - height) / 2;
        else if (alignment() & Qt::AlignBottom)
            top += room.height() - height;
        const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
        for (const QString &line : lines) {
            painter.drawText(QRect(room.left(), top, room.width(), step), int(across | Qt::AlignVCenter), line);
            top += step;
        }
    }
};

// A function-local static, read from Preferences on first use and then kept for the process. Only
// refreshThumbnailSettings changes it, and configure reads this copy rather than Preferences.
EntryCell::ThumbnailSettings &settingsSnapshot()
{
    static EntryCell::ThumbnailSettings settings { Preferences::showVideoThumbnail(), Preferences::showImageThumbnail() };
    return settings;
}

} // namespace

// Returns a copy of the shared snapshot.
EntryCell::ThumbnailSettings EntryCell::thumbnailSettings()
{
    return settingsSnapshot();
}

// Overwrites the snapshot with the current preferences; only cells configured afterwards use the
// new values.
void EntryCell::refreshThumbnailSettings()
{
    settingsSnapshot() = { Preferences::showVideoThumbnail(), Preferences::showImageThumbnail() };
}

// Every part is a child of contentView and is placed by layoutContent, not by a layout.
EntryCell::EntryCell(Layout design, QWidget *parent)
    : CollectionViewCell(parent)
    , m_design(design)
    , m_title(new TruncatingLabel(contentView()))
    , m_artist(new TruncatingLabel(contentView()))
    , m_imageView(new EntryImageView(contentView()))
    , m_accessory(new QToolButton(contentView()))
    , m_coverView(new QWidget(contentView()))
    , m_extensionLabel(new PaddedLabel(contentView()))
{
    setObjectName(reuseIdentifier(design));
    for (QLabel *label : { m_title, m_artist, static_cast<QLabel *>(m_extensionLabel) }) {
        // Names are shown as they are: a name that looks like markup is not rendered as markup.
        label->setTextFormat(Qt::PlainText);
        // Mouse events pass through the labels to what lies under them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_title->setObjectName(QStringLiteral("EntryTitle"));
    m_artist->setObjectName(QStringLiteral("EntryArtist"));
    m_extensionLabel->setObjectName(QStringLiteral("EntryExtension"));
    m_title->setFont(titleFont(design));
    m_artist->setFont(artistFont(design));
    setTextColor(m_artist, Common::greyColor());
    // Only a tile's title wraps; a row's title stays on one line and elides.
    m_title->setWordWrap(design == Layout::grid);
    if (design == Layout::grid) {
        m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_artist->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    } else {
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_artist->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    m_extensionLabel->setFont(sizedFont(9, true));
    m_extensionLabel->setAlignment(Qt::AlignCenter);
    m_extensionLabel->setAutoFillBackground(true);
    QPalette badge = m_extensionLabel->palette();
    // The badge is white text on translucent black, drawn over the picture.
    badge.setColor(QPalette::Window, QColor(0, 0, 0, 140));
    badge.setColor(QPalette::WindowText, Qt::white);
    m_extensionLabel->setPalette(badge);

    m_accessory->setObjectName(QStringLiteral("EntryAccessory"));
    m_accessory->setAutoRaise(true);
    m_accessory->setIconSize(QSize(22, 22));
    // Without focus, the keyboard never lands on the button inside a cell.
    m_accessory->setFocusPolicy(Qt::NoFocus);
    m_accessory->setAccessibleName(QStringLiteral("More"));
    // A click goes to accessoryButtonTapped, which passes the row's identifier to the delegate.
    connect(m_accessory, &QToolButton::clicked, this, &EntryCell::accessoryButtonTapped);

    m_coverView->setObjectName(QStringLiteral("EntryCover"));
    m_coverView->setAutoFillBackground(true);
    QPalette cover = m_coverView->palette();
    cover.setColor(QPalette::Window, Qt::white);
    m_coverView->setPalette(cover);
    // The cover lets mouse events through and stays hidden until configure dims a row with it.
    m_coverView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_coverView->hide();

    // What the interface file would set up: white, rounded, the badge's margins, the picture's
    // border colour and a hidden playing indicator.
    m_background = cellBackgroundColor();
    m_extensionLabel->leftInset = 4.0;
    m_extensionLabel->rightInset = 4.0;
    m_imageView->setBorderColor(entryBorderColor());
    // visualizer() creates the visualizer here, over the picture and already hidden, so
    // layoutContent can place it from the start.
    visualizer()->hide();
    // Places the parts once at construction; resizeEvent and configure do it again later.
    layoutContent();
}

EntryCell::~EntryCell()
{
    // The pending large-picture request is cancelled and each running animation is stopped, so
    // none of them outlives the cell.
    cancelLargePicture();
    auto &driver = AnimationDriver::shared();
    for (AnimationDriver::Id id : { m_backgroundAnimation, m_coverAnimation, m_popAnimation })
        if (id)
            driver.stop(id);
    View::stopWiggling(m_imageView);
}

EntryCellDelegate *EntryCell::delegate() const
{
    // The delegate is returned only while m_delegateObject is set. setDelegate sets that from a
    // dynamic_cast, so a delegate that is not a QObject is never returned.
    return m_delegateObject ? m_delegate : nullptr;
}

void EntryCell::setDelegate(EntryCellDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
}

Visualizer *EntryCell::visualizer()
{
    // Created on first use as a child of the picture, with layoutContent run again to centre it.
    if (!m_visualizer) {
        m_visualizer = new Visualizer(10, QSizeF(2, 20), 2, m_imageView);
        m_visualizer->hide();
        layoutContent();
    }
    return m_visualizer;
}

void EntryCell::setSelected(bool selected)
{
    CollectionViewCell::setSelected(selected);
    auto &driver = AnimationDriver::shared();
    // A running colour change is stopped first. The new one starts from m_background as it is now,
    // so a selection toggled mid-change goes on from its current colour.
    if (m_backgroundAnimation)
        driver.stop(std::exchange(m_backgroundAnimation, 0));
    const QColor from = m_background;
    const QColor to = selected ? selectedCellColor() : cellBackgroundColor();
    QPointer<EntryCell> self(this);
    // Each channel moves linearly over 0.25 seconds: halfway from white to black is grey 0.5. The
    // result is opaque, as no alpha is passed.
    auto animation = std::make_shared<BasicAnimation>([self, from, to](double p) {
        if (!self)
            return;
        self->setBackgroundColor(QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * p),
            float(from.greenF() + (to.greenF() - from.greenF()) * p),
            float(from.blueF() + (to.blueF() - from.blueF()) * p)));
    });
    animation->duration = 0.25;
    // The id is cleared when the animation ends, so a later call does not stop an animation that
    // has already finished.
    m_backgroundAnimation = driver.run(animation, 0.0, [self](bool) {
        if (self)
            self->m_backgroundAnimation = 0;
    });
}

void EntryCell::setBackgroundColor(const QColor &color)
{
    // paintEvent paints this colour, so an update is asked for.
    m_background = color;
    update();
}

void EntryCell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    // The reused cell drops its pending large picture, its row, its playing indicator and the
    // description that told of it.
    cancelLargePicture();
    m_row.reset();
    if (m_visualizer)
        m_visualizer->hide();
    setAccessibleDescription({});
}

void EntryCell::setCoverAlpha(double alpha, bool animated, bool hideWhenDone)
{
    auto &driver = AnimationDriver::shared();
    // As with the background, a running cover change is stopped before a new one starts.
    if (m_coverAnimation)
        driver.stop(std::exchange(m_coverAnimation, 0));
    // Without animation, the alpha is set at once and the cover's visibility is left as it is.
    if (!animated) {
        View::setAlpha(m_coverView, alpha);
        return;
    }
    QPointer<EntryCell> self(this);
    auto animation = BasicAnimation::fromTo(View::alpha(m_coverView), alpha, [self](double value) {
        if (self)
            View::setAlpha(self->m_coverView, value);
    });
    animation->duration = 0.25;
    // Only a change that ran to the end hides the cover, and its alpha then goes back to 1 for the
    // next time it shows.
    m_coverAnimation = driver.run(animation, 0.0, [self, hideWhenDone](bool finished) {
        if (!self)
            return;
        self->m_coverAnimation = 0;
        if (finished && hideWhenDone) {
            self->m_coverView->hide();
            View::setAlpha(self->m_coverView, 1.0);
        }
    });
}

void EntryCell::popIn()
{
    auto &driver = AnimationDriver::shared();
    if (m_popAnimation)
        driver.stop(std::exchange(m_popAnimation, 0));
    QPointer<EntryImageView> image(m_imageView);
    // The picture grows from 80% to full size over 0.3 seconds, easing in and out.
    auto animation = BasicAnimation::fromTo(0.8, 1.0, [image](double scale) {
        if (image)
            View::setTransform(image, QTransform::fromScale(scale, scale));
    });
    animation->duration = 0.3;
    animation->timing = TimingFunction::easeInOut();
    // The start scale is set before the run, so the picture does not show at full size before the
    // first frame.
    View::setTransform(m_imageView, QTransform::fromScale(0.8, 0.8));
    QPointer<EntryCell> self(this);
    m_popAnimation = driver.run(animation, 0.0, [self](bool) {
        if (self)
            self->m_popAnimation = 0;
    });
}

void EntryCell::configure(
    const std::shared_ptr<EntryViewModel> &viewModel, Layout layout, bool isEditing, bool animated)
{
    if (!viewModel)
        return;

    // A reused cell first loses the previous row's border, artist, accessory, title colour and
    // cover, so each case below only adds what its row needs.
    m_imageView->setBorderWidth(0);
    m_imageView->setCornerRadius(0);
    m_artist->hide();
    m_accessory->hide();
    View::setAlpha(m_title, 1.0);
    setTextColor(m_title, dimmedTitleColor());
    if (m_coverAnimation)
        AnimationDriver::shared().stop(std::exchange(m_coverAnimation, 0));
    m_coverView->hide();
    View::setAlpha(m_coverView, 1.0);

    // A tile's title has two lines of its own; a row's has one.
    m_title->setText(m_design == Layout::list ? oneLineText(viewModel->title()) : viewModel->title());
    // A screen reader reads the title as one line, as a row draws it (a tile's two lines included).
    m_title->setAccessibleName(oneLineText(viewModel->title()));
    setAccessibleName(oneLineText(viewModel->title()));
    // The artist line shows only when the view model has an artist that is not empty; otherwise it
    // stays hidden from the reset above.
    m_artist->setText(oneLineText(viewModel->artist().value_or(QString())));
    if (viewModel->artist())
        m_artist->setVisible(!viewModel->artist()->isEmpty());
    const QString extension = viewModel->extensionString().value_or(QString());
    m_extensionLabel->setText(extension);
    m_extensionLabel->setVisible(!extension.isEmpty());
    // A null accessory image leaves the button without an icon.
    m_accessory->setIcon(viewModel->accessoryImage().isNull()
            ? QIcon()
            : QIcon(QPixmap::fromImage(viewModel->accessoryImage())));
    // A large picture still coming for another row is cancelled; one for this same row is kept.
    if (m_largeRequest && m_largeRequestRow != viewModel->identifier())
        cancelLargePicture();
    m_row = viewModel;
    m_imageView->setImage(viewModel->image());

    const EntryType type = viewModel->type();
    // Only media files can be chosen in edit mode; the others are drawn dimmed.
    setDimmed(isEditing && type != EntryType::exportable);
    // Outside edit mode, no picture wiggles. In edit mode, a non-exportable row gets its cover
    // faded in from 0 to 0.5, while exportable rows are handled in the switch.
    if (!isEditing) {
        View::stopWiggling(m_imageView);
        View::setTransform(m_imageView, QTransform());
    } else if (type != EntryType::exportable) {
        View::stopWiggling(m_imageView);
        View::setTransform(m_imageView, QTransform());
        m_coverView->show();
        m_coverView->raise();
        View::setAlpha(m_coverView, 0.0);
        setCoverAlpha(0.5, true, false);
    }

    // Only an updated row may get a border or, for exportable and image rows, a pop; a row not yet
    // updated gets neither.
    const bool updated = viewModel->state() == UpdateState::updated;
    const auto giveBorder = [this] {
        m_imageView->setBorderWidth(kBorderWidth);
        m_imageView->setCornerRadius(thumbnailCornerRadius());
    };
    switch (type) {
    case EntryType::exportable:
        if (isEditing) {
            m_coverView->hide();
            View::setAlpha(m_coverView, 1.0);
            View::startWiggling(m_imageView);
        }
        setTextColor(m_title, titleColor());
        m_accessory->setAccessibleName(QStringLiteral("More"));
        m_accessory->show();
        // An exportable row's border needs the video thumbnail setting and a picture that is not
        // an icon image; its pop needs only the setting.
        if (updated && thumbnailSettings().showVideoThumbnail) {
            if (!viewModel->isUsingIconImage())
                giveBorder();
            if (animated)
                popIn();
        }
        break;
    case EntryType::image:
        m_accessory->setAccessibleName(QStringLiteral("More"));
        m_accessory->show();
        // An image row's border and pop need only the image thumbnail setting.
        if (updated && thumbnailSettings().showImageThumbnail) {
            giveBorder();
            if (animated)
                popIn();
        }
        break;
    // A regular row pops in whenever animated, updated or not, and never gets a border.
    case EntryType::regular:
        if (animated)
            popIn();
        break;
    case EntryType::directory:
        setTextColor(m_title, titleColor());
        m_accessory->setAccessibleName(QStringLiteral("Open"));
        // A folder's accessory shows only for the list layout passed in, whatever m_design is.
        m_accessory->setVisible(layout == Layout::list);
        break;
    }
    // Layout runs after the visibility changes above, since the text's room depends on whether the
    // artist and accessory show.
    layoutContent();

    // Only updated exportable rows read the now-playing marker.
    if (updated && type == EntryType::exportable)
        refreshPlayingIndicator();
    // Runs last, once the layout has fixed the picture's size.
    showPictureForSize();
}

void EntryCell::setLargeThumbnailLoader(std::weak_ptr<LargeThumbnailLoader> loader)
{
    // Cancelling goes through the loader still held, so a request to the old loader is cancelled
    // before a different one replaces it; the same loader keeps its request.
    if (m_largeThumbnails.lock() != loader.lock())
        cancelLargePicture();
    m_largeThumbnails = std::move(loader);
}

QSize EntryCell::picturePixelSize() const
{
    // The image view's size in device pixels, rounded up: 45.3 by 45.3 at ratio 2 gives 91 by 91.
    const double ratio = devicePixelRatioF();
    return QSize(int(std::ceil(m_imageView->width() * ratio)), int(std::ceil(m_imageView->height() * ratio)));
}

void EntryCell::cancelLargePicture()
{
    // The loader is asked to cancel only while it still exists; the fields are cleared either way.
    if (m_largeRequest) {
        if (const auto loader = m_largeThumbnails.lock())
            loader->cancel(m_largeRequest);
    }
    m_largeRequest = 0;
    m_largeRequestRow.clear();
    m_largeRequestBox = QSize();
}

void EntryCell::showPictureForSize()
{
    const std::shared_ptr<EntryViewModel> row = m_row.lock();
    const std::shared_ptr<LargeThumbnailLoader> loader = m_largeThumbnails.lock();
    // Needs a loader and an updated row; without either, nothing is asked.
    if (!row || !loader || row->state() != UpdateState::updated)
        return;
    // A picture of the file is decoded again for the tile's pixels, and a type icon drawn again
    // from its vector image; a folder keeps its own drawing.
    if (row->type() == EntryType::directory)
        return;
    const QSize needed = picturePixelSize();
    const QImage shown = m_imageView->image();
    // An image view with no size, or a cell with no picture yet, asks for nothing.
    if (needed.isEmpty() || shown.isNull())
        return;
    // Fitted with its ratio kept, a picture is drawn at no more than its own pixels as soon as
    // one side reaches the box's.
    if (shown.width() >= needed.width() || shown.height() >= needed.height())
        return;
    // Example: a 150 by 150 pixel view showing a 96 by 96 picture asks for a 192 by 192 box.
    const QSize box(roundedUpToStep(needed.width()), roundedUpToStep(needed.height()));
    // A cached answer is used at once. Even a null one ends the call, keeping the current picture
    // and asking nothing more.
    if (const std::optional<QImage> known = loader->cachedPicture(*row, box)) {
        if (!known->isNull())
            m_imageView->setImage(*known);
        return;
    }
    // A request already pending for this row, with a box at least as large, is left to finish.
    if (m_largeRequest && m_largeRequestRow == row->identifier() && m_largeRequestBox.width() >= box.width()
        && m_largeRequestBox.height() >= box.height())
        return;
    cancelLargePicture();
    const QString identifier = row->identifier();
    QPointer<EntryCell> self(this);
    m_largeRequestRow = identifier;
    m_largeRequestBox = box;
    // The callback first checks that the cell still awaits this row, then clears the request
    // fields. It applies the picture only if the cell still shows that row.
    m_largeRequest = loader->request(row, box, [self, identifier](const QImage &picture) {
        if (!self || self->m_largeRequestRow != identifier)
            return;
        self->m_largeRequest = 0;
        self->m_largeRequestRow.clear();
        self->m_largeRequestBox = QSize();
        const std::shared_ptr<EntryViewModel> shownRow = self->m_row.lock();
        if (picture.isNull() || !shownRow || shownRow->identifier() != identifier)
            return;
        // The cell may have been configured again meanwhile: a larger picture still wins.
        const QImage current = self->m_imageView->image();
        if (current.isNull() || picture.width() > current.width() || picture.height() > current.height())
            self->m_imageView->setImage(picture);
    });
}

void EntryCell::refreshPlayingIndicator()
{
    // Needs both the cell's identifier and a now-playing marker; without a marker nothing changes.
    if (!m_identifier)
        return;
    const Preferences::NowPlaying marker = Preferences::nowPlaying();
    if (!marker.identifier)
        return;
    // The decision is taken now and applied a tenth of a second later on the main queue.
    const QString shown = *m_identifier;
    const bool mine = *marker.identifier == shown;
    const bool playing = marker.isPlaying;
    QPointer<EntryCell> self(this);
    Dispatch::mainAfter(0.1, [self, shown, mine, playing] {
        // The cell may show another row by now; that row's own configuration decides for it.
        if (!self || self->m_identifier != shown)
            return;
        // The marker's row shows playing or paused. Any other row only loses an indicator that
        // exists and shows, so no visualizer is created for it.
        if (mine)
            self->showPlayingIndicator(playing ? PlayingIndicator::playing : PlayingIndicator::paused);
        else if (self->hasVisualizer() && !self->m_visualizer->isHidden())
            self->showPlayingIndicator(PlayingIndicator::none);
    });
}

void EntryCell::showPlayingIndicator(PlayingIndicator indicator)
{
    // visualizer() creates the visualizer when needed. The accessible description tells the state
    // and is cleared for none.
    switch (indicator) {
    case PlayingIndicator::playing:
        visualizer()->start();
        setAccessibleDescription(QStringLiteral("Playing"));
        break;
    case PlayingIndicator::paused:
        visualizer()->stop(false);
        setAccessibleDescription(QStringLiteral("Paused"));
        break;
    case PlayingIndicator::none:
        visualizer()->stop(true);
        setAccessibleDescription({});
        break;
    }
}

bool EntryCell::showActions()
{
    // Only a visible accessory acts, and true then reports that the same path as a tap has run.
    if (!m_accessory->isVisibleTo(this))
        return false;
    accessoryButtonTapped();
    return true;
}

void EntryCell::accessoryButtonTapped()
{
    EntryCellDelegate *owner = delegate();
    // A cell with no identifier or no delegate ignores the tap.
    if (!m_identifier || !owner)
        return;
    owner->accessoryButtonTapped(*m_identifier, this);
}

void EntryCell::resizeEvent(QResizeEvent *event)
{
    // A new size moves the parts and may call for a larger picture.
    CollectionViewCell::resizeEvent(event);
    layoutContent();
    showPictureForSize();
}

double EntryCell::pictureSide(Layout design, QSizeF cellSize)
{
    // Works out the picture side from a design's own fonts, without a cell; for a list row the
    // text heights do not matter.
    return design == Layout::list
        ? pictureSideIn(design, cellSize, 0, 0)
        : pictureSideIn(design, cellSize, twoLineHeight(titleFont(design)), QFontMetrics(artistFont(design)).height());
}

void EntryCell::layoutContent()
{
    const double w = width();
    const double h = height();
    const QFontMetrics titleMetrics(m_title->font());
    const QFontMetrics artistMetrics(m_artist->font());
    const bool showArtist = !m_artist->isHidden();
    QRectF imageRect;
    // The side comes from the same pictureSideIn that pictureSide uses, here with the labels'
    // current fonts.
    const double side = pictureSideIn(m_design, QSizeF(w, h), twoLineHeight(m_title->font()), artistMetrics.height());
    if (m_design == Layout::list) {
        imageRect = QRectF(kMargin, kMargin, side, side);
        const double textX = imageRect.right() + 10;
        // The text stops short of the accessory, with a 4-pixel gap, only when the accessory
        // shows.
        const double right = w - kMargin - (m_accessory->isHidden() ? 0 : kAccessorySide + 4);
        const double textW = std::max(0.0, right - textX);
        const double titleH = titleMetrics.height();
        const double artistH = artistMetrics.height();
        const double block = titleH + (showArtist ? artistH + 2 : 0);
        // Title and artist are centred as one block: in a 60-pixel row with an 18-pixel title and
        // a 15-pixel artist line, the block is 35 and starts at 12.5.
        const double top = (h - block) / 2.0;
        m_title->setGeometry(QRectF(textX, top, textW, titleH).toRect());
        m_artist->setGeometry(QRectF(textX, top + titleH + 2, textW, artistH).toRect());
        m_accessory->setGeometry(QRectF(w - kMargin - kAccessorySide, (h - kAccessorySide) / 2.0, kAccessorySide,
                                     kAccessorySide)
                .toRect());
    } else {
        imageRect = QRectF((w - side) / 2.0, kMargin, side, side);
        const double titleTop = imageRect.bottom() + 4;
        // Up to two lines of title, the artist right under what the title uses.
        const double needed = m_title->heightForWidth(int(w - 2 * kMargin));
        // The title takes what it needs at this width, but at least one line and at most two.
        const double titleH = std::clamp(needed, double(titleMetrics.height()), twoLineHeight(m_title->font()));
        m_title->setGeometry(QRectF(kMargin, titleTop, w - 2 * kMargin, titleH).toRect());
        m_artist->setGeometry(
            QRectF(kMargin, titleTop + titleH, w - 2 * kMargin, artistMetrics.height()).toRect());
        // A tile's accessory sits in its top right corner, over the picture.
        m_accessory->setGeometry(QRectF(w - kAccessorySide - 2, 2, kAccessorySide, kAccessorySide).toRect());
    }
    m_imageView->setGeometry(imageRect.toRect());
    const QSize badge = m_extensionLabel->sizeHint();
    // The badge sits in the picture's bottom right corner, 3 pixels in, and is raised above it.
    m_extensionLabel->setGeometry(QRectF(imageRect.right() - badge.width() - 3, imageRect.bottom() - badge.height() - 3,
                                      badge.width(), badge.height())
            .toRect());
    m_extensionLabel->raise();
    // The cover spans the whole cell.
    m_coverView->setGeometry(QRect(0, 0, int(w), int(h)));
    if (m_visualizer) {
        // The visualizer is a child of the picture, so it is centred in the picture's own
        // coordinates.
        m_visualizer->move(int((imageRect.width() - m_visualizer->width()) / 2.0),
            int((imageRect.height() - m_visualizer->height()) / 2.0));
    }
    // The accessory is raised last, so neither the badge nor the cover lies over it.
    m_accessory->raise();
}

void EntryCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    // Fills the cell with m_background, the colour setSelected animates, as a rounded rectangle
    // with the thumbnails' corner radius.
    const double radius = thumbnailCornerRadius();
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace tarnik
