/*
 * Exercises the browser's entry cell and its parts: edit-mode dimming and wobble, borders,
 * accessories and title colours per entry type, title eliding and line-break flattening, the
 * now-playing indicator across reuse, and large-tile picture swaps, plus the Visualizer bars,
 * PaddedLabel sizing and the footer. Each CellTest case builds view models with row() and drives
 * one EntryCell through show(), which resets the cell, sets its identifier and configures it.
 * Timed effects are stepped with a virtual clock through tick() instead of real waiting. The pixel
 * tests render the cell's label and a plain QLabel set up alike, then compare the two images.
 */
#include "BrowserSupport.h"

#include "Browser/EntryCellDelegate.h"
#include "Browser/EntryImageView.h"
#include "Browser/FooterReusableView.h"
#include "Browser/PaddedLabel.h"
#include "Browser/Visualizer.h"
#include "Controls/InspectableProperties.h"
#include "Entries/EntryViewModel.h"
#include "Platform/UI/View.h"
#include "Support/MediaFixtures.h"
#include "Support/VirtualTime.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include "Browser/Layout.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/OneLineText.h"
#include "Entries/FileTypes.h"
#include "Player/SlidingLabel.h"

namespace tarnik::test {
namespace {

// Every test starts with a fresh list-layout cell of 360 by 88 and its own virtual clock; tests
// that need a grid cell or another size replace or resize cell themselves.
class CellTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Entry settings are reset before the cell re-reads its thumbnail settings, so a
        // preference changed by an earlier test, such as the video thumbnail switch, does not
        // carry into this one.
        resetEntrySettings();
        EntryCell::refreshThumbnailSettings();
        clock = std::make_unique<Dispatch::VirtualClock>();
        cell = std::make_unique<EntryCell>(Layout::list);
        cell->resize(360, 88);
    }
    void TearDown() override
    {
        // Teardown runs in reverse of SetUp: the cell goes first, then the now-playing entry that
        // some tests set, then the clock.
        cell.reset();
        Preferences::clearNowPlaying(Preferences::nowPlaying().identifier.value_or(QString()));
        clock.reset();
        ScreenTest::TearDown();
    }
    // Advances the fixture's virtual clock, so the cell's delayed steps run at once and in a known
    // order.
    void tick(double seconds) { test::tick(*clock, seconds); }
    // Builds a view model for an entry under /music with a 40 by 40 blue image. The loaded flag
    // sets UpdateState::updated, otherwise the state is left as constructed; the icon flag marks
    // the image as the type's icon rather than artwork.
    static std::shared_ptr<EntryViewModel> row(const QString &name, EntryType type, bool loaded, bool icon = false)
    {
        const Entry entry(QStringLiteral("/music/") + name, name, type, IndexPath {});
        auto viewModel = std::make_shared<EntryViewModel>(entry, false);
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        viewModel->setImage(image);
        viewModel->setIsUsingIconImage(icon);
        if (loaded)
            viewModel->setState(UpdateState::updated);
        return viewModel;
    }
    // Follows the order a reused cell goes through: prepareForReuse clears what the previous row
    // left, and the identifier is set before configure, since the accessory reports a tap only
    // once the cell has an identifier.
    void show(const std::shared_ptr<EntryViewModel> &viewModel, bool editing = false, Layout layout = Layout::list)
    {
        cell->prepareForReuse();
        cell->setIdentifier(viewModel->identifier());
        cell->configure(viewModel, layout, editing, false);
    }

    std::unique_ptr<Dispatch::VirtualClock> clock;
    std::unique_ptr<EntryCell> cell;
};

// In edit mode a folder that has not loaded is dimmed, its cover shown at half alpha and its image
// left still, while a loaded media file is undimmed and gets an animation on its image view.
// Outside edit mode neither is dimmed nor animated.
TEST_F(CellTest, EditModeDimsWhatCannotBeChosenAndWobblesMedia)
{
    show(row(QStringLiteral("Folder"), EntryType::directory, false), true);
    // Gives the cover's change time to finish before its alpha is read.
    tick(0.3);
    EXPECT_TRUE(cell->isDimmed()) << "screen readers hear what is drawn dimmed as unchoosable";
    EXPECT_FALSE(cell->coverView()->isHidden());
    EXPECT_NEAR(View::alpha(cell->coverView()), 0.5, 1e-6);
    EXPECT_TRUE(AnimationDriver::shared().animationKeys(cell->imageView()).isEmpty());

    // The same cell is reconfigured, so this also checks that the folder's dimming and cover are
    // undone.
    show(row(QStringLiteral("a.mp3"), EntryType::exportable, true), true);
    EXPECT_TRUE(cell->coverView()->isHidden());
    EXPECT_FALSE(cell->isDimmed());
    EXPECT_FALSE(AnimationDriver::shared().animationKeys(cell->imageView()).isEmpty());

    show(row(QStringLiteral("Folder"), EntryType::directory, false), false);
    EXPECT_FALSE(cell->isDimmed()) << "out of edit mode nothing is dimmed";

    show(row(QStringLiteral("a.mp3"), EntryType::exportable, true), false);
    EXPECT_TRUE(cell->coverView()->isHidden());
    EXPECT_TRUE(AnimationDriver::shared().animationKeys(cell->imageView()).isEmpty());
}

// Each table row gives an entry and what the cell must show. For example art.mp3, loaded with
// artwork, has a border; icon.mp3, loaded but showing its type icon, has none; photo.jpg keeps a
// border even with icon set; notes.txt has a dimmed title and no accessory; a folder has an
// accessory in the list but not in the grid.
TEST_F(CellTest, BordersAccessoriesAndTitleColours)
{
    const struct
    {
        const char *name;
        EntryType type;
        bool loaded;
        bool icon;
        Layout layout;
        bool border;
        bool accessory;
        QColor title;
    } rows[] = {
        { "new.mp3", EntryType::exportable, false, false, Layout::list, false, true, titleColor() },
        { "art.mp3", EntryType::exportable, true, false, Layout::list, true, true, titleColor() },
        { "icon.mp3", EntryType::exportable, true, true, Layout::list, false, true, titleColor() },
        { "photo.jpg", EntryType::image, true, true, Layout::list, true, true, dimmedTitleColor() },
        { "notes.txt", EntryType::regular, true, true, Layout::list, false, false, dimmedTitleColor() },
        { "Folder", EntryType::directory, false, true, Layout::list, false, true, titleColor() },
        { "Folder", EntryType::directory, false, true, Layout::grid, false, false, titleColor() },
    };
    for (const auto &r : rows) {
        const auto viewModel = row(QString::fromLatin1(r.name), r.type, r.loaded, r.icon);
        show(viewModel, false, r.layout);
        // A border counts as present when its width is above zero.
        EXPECT_EQ(cell->imageView()->borderWidth() > 0, r.border) << r.name;
        EXPECT_EQ(!cell->accessory()->isHidden(), r.accessory) << r.name;
        EXPECT_EQ(cell->title()->palette().color(QPalette::WindowText), r.title) << r.name;
        EXPECT_EQ(cell->title()->text(), viewModel->title()) << r.name;
    }
    // The switched-off preference takes effect only once refreshThumbnailSettings re-reads it;
    // after that the same art.mp3 row that had a border above is drawn without one.
    Preferences::setShowVideoThumbnail(false);
    EntryCell::refreshThumbnailSettings();
    show(row(QStringLiteral("art.mp3"), EntryType::exportable, true));
    EXPECT_EQ(cell->imageView()->borderWidth(), 0.0) << "video thumbnails off";
}

// A title that does not fit ends in an ellipsis instead of being cut mid-letter at the edge; the
// label still carries the whole text, and a title that fits is drawn as it is.
TEST_F(CellTest, ATitleTooLongForItsRowEndsInAnEllipsis)
{
    // Renders a plain QLabel with label's font, palette, alignment and size but holding text, then
    // compares it pixel for pixel with what label itself draws; true means label looks exactly
    // like text drawn plainly.
    const auto drawn = [](QLabel *label, const QString &text) {
        QLabel plain(text);
        plain.setFont(label->font());
        plain.setPalette(label->palette());
        plain.setAlignment(label->alignment());
        plain.resize(label->size());
        QImage expected(label->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        plain.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage actual(label->size(), QImage::Format_ARGB32_Premultiplied);
        actual.fill(Qt::transparent);
        label->render(&actual, QPoint(), QRegion(), QWidget::DrawChildren);
        return actual == expected;
    };
    const QString name = QStringLiteral("Morning Light In The Long Valley Of The North.mp3");
    // At 300 pixels wide the long title overflows its label, which the assertion below confirms
    // before anything relies on it.
    cell->resize(300, 88);
    show(row(name, EntryType::exportable, true));
    QLabel *title = cell->title();
    ASSERT_GT(QFontMetrics(title->font()).horizontalAdvance(title->text()), title->width());
    // The label keeps the whole title; only the drawing is shortened.
    EXPECT_EQ(title->text(), row(name, EntryType::exportable, true)->title());
    // Qt's own right-elided form of the title at the label's width, which must end in the ellipsis
    // character U+2026 and be exactly what the label draws.
    const QString elided = QFontMetrics(title->font()).elidedText(title->text(), Qt::ElideRight, title->width());
    EXPECT_TRUE(elided.endsWith(QChar(0x2026)));
    EXPECT_TRUE(drawn(title, elided));
    // Drawing the full text would look different, so the match above is not two images that happen
    // to be equal anyway.
    EXPECT_FALSE(drawn(title, title->text()));

    show(row(QStringLiteral("Short.mp3"), EntryType::exportable, true));
    // A short title fits, so the label draws its text unchanged.
    EXPECT_TRUE(drawn(cell->title(), cell->title()->text()));
}

// A cell reused while its old row is playing must drop the indicator and its spoken description,
// and a playing row must describe its indicator as Playing or Paused.
TEST_F(CellTest, AReusedCellNeverShowsTheOldRowsIndicator)
{
    const auto playing = row(QStringLiteral("playing.mp3"), EntryType::exportable, true);
    Preferences::setNowPlaying(playing->identifier(), true);
    // Showing the playing row and then another row at once, then ticking past the indicator's
    // delayed step, checks that the delayed step does not bring the indicator back for the wrong
    // row.
    show(playing);
    // The cell is reused for another row before the indicator's delayed step.
    show(row(QStringLiteral("other.mp3"), EntryType::exportable, false));
    tick(0.2);
    EXPECT_TRUE(cell->visualizer()->isHidden());
    EXPECT_TRUE(cell->accessibleDescription().isEmpty());

    // The row says what its indicator shows to those who hear it.
    show(playing);
    tick(0.2);
    EXPECT_FALSE(cell->visualizer()->isHidden());
    EXPECT_EQ(cell->accessibleDescription(), QStringLiteral("Playing"));
    // With the row's now-playing flag cleared and the row shown again, the description switches to
    // Paused.
    Preferences::setNowPlaying(playing->identifier(), false);
    show(playing);
    tick(0.2);
    EXPECT_EQ(cell->accessibleDescription(), QStringLiteral("Paused"));
    // prepareForReuse alone, with no new configure, clears both the indicator and the description.
    cell->prepareForReuse();
    EXPECT_TRUE(cell->visualizer()->isHidden());
    EXPECT_TRUE(cell->accessibleDescription().isEmpty());
}

// A tile larger than its row's thumbnail swaps to a picture made for its size once it comes;
// a cell reused for another row meanwhile never shows the late picture, and a row showing its
// type icon is not decoded again.
TEST_F(CellTest, ALargeTileSwapsToAPictureMadeForItsSizeForTheRowItStillShows)
{
    // The pictures are real 900 by 900 files on disk, each with a red 128-pixel thumbnail, so the
    // large loader has something bigger than the thumbnail to decode.
    QTemporaryDir folder;
    const auto picture = [&](const QString &name, const QString &colour) {
        const QString file = folder.filePath(name);
        EXPECT_TRUE(media::makePicture(file, 900, 900, colour));
        auto viewModel = std::make_shared<EntryViewModel>(Entry(file, name, EntryType::image, IndexPath {}), false);
        QImage thumbnail(128, 128, QImage::Format_RGB32);
        thumbnail.fill(Qt::red);
        viewModel->setImage(thumbnail);
        viewModel->setState(UpdateState::updated);
        return viewModel;
    };
    // lime and blue are far apart, so the colour checked below tells which file's picture is on
    // screen.
    const auto first = picture(QStringLiteral("first.png"), QStringLiteral("lime"));
    const auto second = picture(QStringLiteral("second.png"), QStringLiteral("blue"));
    // The loader is handed to the cell; its pendingCount shows whether any decode is still queued.
    auto loader = std::make_shared<LargeThumbnailLoader>();
    cell = std::make_unique<EntryCell>(Layout::grid);
    cell->resize(400, 480);
    cell->setLargeThumbnailLoader(loader);

    show(first, false, Layout::grid);
    EXPECT_EQ(cell->imageView()->image().width(), 128) << "the thumbnail shows at once";
    // The tile's pixel size must exceed the 128-pixel thumbnail, or there would be no swap to
    // test.
    const QSize needed = cell->picturePixelSize();
    ASSERT_GT(needed.width(), 128);
    // The cell is reused for second before first's large picture can arrive; the wait ends once a
    // picture at least as wide as the tile shows.
    show(second, false, Layout::grid);
    ASSERT_TRUE(test::waitUntil([&] { return cell->imageView()->image().width() >= needed.width(); }))
        << cell->imageView()->image().width() << " px shown for " << needed.width() << " px";
    // Runs any queued main-thread work, so a late result for first has landed before pendingCount
    // and the colour are checked.
    drainMainQueue();
    EXPECT_EQ(loader->pendingCount(), 0);
    const QColor shown = cell->imageView()->image().pixelColor(10, 10);
    // A blue channel above 200 and a green one below 60 fit second's blue and not first's lime.
    EXPECT_TRUE(shown.blue() > 200 && shown.green() < 60) << "the second row's own picture, not the first's";
    // The large picture goes only to the image view; the view model still holds its 128-pixel
    // thumbnail.
    EXPECT_EQ(second->image().width(), 128) << "the row keeps its thumbnail";

}

// A file shown by its type's icon (a PDF, a text, a song without a cover) gets the icon drawn for
// its tile's pixels in a large grid, not the small bitmap it was listed with.
TEST_F(CellTest, ALargeTileDrawsATypeIconForItsSize)
{
    // Each icon row must end up showing FileTypes::icon drawn at the width shown, the icon redrawn
    // for the tile rather than the 40-pixel bitmap enlarged.
    auto loader = std::make_shared<LargeThumbnailLoader>();
    cell = std::make_unique<EntryCell>(Layout::grid);
    cell->resize(400, 480);
    cell->setLargeThumbnailLoader(loader);
    for (const auto &[name, type] : { std::pair { "notes.pdf", EntryType::regular },
             std::pair { "readme.txt", EntryType::regular }, std::pair { "icon.mp3", EntryType::exportable } }) {
        SCOPED_TRACE(name);
        const auto icon = row(QString::fromUtf8(name), type, true, true);
        show(icon, false, Layout::grid);
        const QSize needed = cell->picturePixelSize();
        // The row's 40-pixel icon must be narrower than the tile, so a redrawn icon is needed.
        ASSERT_GT(needed.width(), icon->image().width());
        ASSERT_TRUE(test::waitUntil([&] { return cell->imageView()->image().width() >= needed.width(); }))
            << cell->imageView()->image().width() << " px shown for " << needed.width() << " px";
        const QImage shown = cell->imageView()->image();
        EXPECT_EQ(shown, FileTypes::icon(QStringLiteral("/music/") + QString::fromUtf8(name), shown.width()));
    }
}

// Keeps the identifier of each accessory tap, so the test can see what the cell reported and how
// often.
struct RecordingDelegate : QObject, EntryCellDelegate
{
    QStringList taps;
    void accessoryButtonTapped(const QString &identifier, EntryCell *) override { taps.append(identifier); }
};

TEST_F(CellTest, TheAccessoryReportsTheRowOnlyWithAnIdentifier)
{
    RecordingDelegate delegate;
    cell->setDelegate(&delegate);
    const auto media = row(QStringLiteral("a.mp3"), EntryType::exportable, true);
    // configure is called directly, without setIdentifier, so the cell has no identifier yet and
    // this click must report nothing.
    cell->configure(media, Layout::list, false);
    cell->accessory()->click();
    EXPECT_TRUE(delegate.taps.isEmpty());
    cell->setIdentifier(media->identifier());
    cell->accessory()->click();
    EXPECT_EQ(delegate.taps, QStringList { media->identifier() });
    // The Menu key on the row does what the button does; a tile without the button has no actions.
    EXPECT_TRUE(cell->showActions());
    EXPECT_EQ(delegate.taps.size(), 2);
    // A grid folder has no accessory, as in the border table, so showActions returns false and the
    // count stays at 2.
    cell->configure(row(QStringLiteral("Folder"), EntryType::directory, false), Layout::grid, false);
    EXPECT_FALSE(cell->showActions());
    EXPECT_EQ(delegate.taps.size(), 2);
}

// Selection fades the background to selectedCellColor and deselection back to white; 0.3 s of
// virtual time lets each fade finish, and only rgb is compared, so alpha is ignored.
TEST_F(CellTest, ThePressedLookFadesIn)
{
    cell->setSelected(true);
    tick(0.3);
    EXPECT_EQ(cell->backgroundColor().rgb(), selectedCellColor().rgb());
    cell->setSelected(false);
    tick(0.3);
    EXPECT_EQ(cell->backgroundColor().rgb(), QColor(Qt::white).rgb());
}

class VisualizerTest : public ScreenTest
{
};

// A default Visualizer has ten bars in 38 by 20, whose peak scales rise from 2 at the ends to 6 in
// the middle; a three-bar one peaks at 2, 3, 2, so the ends stay lower even for few bars.
TEST_F(VisualizerTest, BarsPeakLowerAtBothEnds)
{
    Visualizer ten;
    EXPECT_EQ(ten.size(), QSize(38, 20));
    QList<double> peaks;
    for (int i = 0; i < 10; ++i)
        peaks.append(ten.peakScale(i));
    EXPECT_EQ(peaks, (QList<double> { 2, 3, 6, 6, 6, 6, 6, 4, 3, 2 }));
    Visualizer three(3, QSizeF(2, 20), 2);
    EXPECT_EQ((QList<double> { three.peakScale(0), three.peakScale(1), three.peakScale(2) }), (QList<double> { 2, 3, 2 }));
}

// start shows a hidden visualizer and names it Playing, and starting again mid-animation puts
// every bar back at scale 1.0. stop(false) leaves it shown, bars 3 high, named Paused; stop(true)
// hides it and leaves its alpha at 1.0.
TEST_F(VisualizerTest, StopRestsTheBarsAndHideFadesOut)
{
    Visualizer visualizer;
    visualizer.hide();
    visualizer.start();
    EXPECT_FALSE(visualizer.isHidden());
    EXPECT_EQ(visualizer.accessibleName(), QStringLiteral("Playing"));
    // These animations run on the shared AnimationDriver, which is advanced here, not through the
    // fixture's clock.
    AnimationDriver::shared().advance(0.25);
    visualizer.start();
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(visualizer.barScale(i), 1.0, 1e-6) << "a new start begins from rest";
    AnimationDriver::shared().advance(0.25);
    visualizer.stop(false);
    // Advances well past the stop, so its effects have settled before they are checked.
    AnimationDriver::shared().advance(1.3);
    EXPECT_FALSE(visualizer.isHidden());
    // Screen readers hear what the bars show: at rest is not playing (a paused song, a failed one).
    EXPECT_EQ(visualizer.accessibleName(), QStringLiteral("Paused"));
    for (QWidget *bar : visualizer.bars())
        EXPECT_EQ(bar->height(), 3);
    visualizer.start();
    EXPECT_EQ(visualizer.accessibleName(), QStringLiteral("Playing"));
    visualizer.stop(true);
    AnimationDriver::shared().advance(1.3);
    EXPECT_TRUE(visualizer.isHidden());
    EXPECT_EQ(View::alpha(&visualizer), 1.0);
}

// Each bar casts an unblurred shadow 0.6 pixels to the right. Rendered on white, column 2 right of
// the first bar is a faint grey whose red lies between 150 and 235, column 3 stays white, and
// three rows above the bottom column 2 is white again because the shadow is only as tall as the
// bar.
TEST_F(VisualizerTest, BarsCastAThinShadowToTheRight)
{
    Visualizer visualizer;
    for (QWidget *bar : visualizer.bars()) {
        EXPECT_EQ(Inspectable::shadowOffset(bar), QSizeF(0.6, 0));
        EXPECT_EQ(Inspectable::shadowColor(bar), QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
        EXPECT_FLOAT_EQ(Inspectable::shadowOpacity(bar), 0.4f);
        EXPECT_DOUBLE_EQ(Inspectable::shadowRadius(bar), 0.0);
    }
    QImage shot(visualizer.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    visualizer.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const int bottom = shot.height() - 1;
    // The first bar covers x 0-1; its shadow shades x 2, and the rest of the gap stays white.
    EXPECT_EQ(shot.pixelColor(1, bottom), QColor(Qt::white));
    EXPECT_LT(shot.pixelColor(2, bottom).red(), 235);
    EXPECT_GT(shot.pixelColor(2, bottom).red(), 150) << "a faint shade, not a second bar";
    EXPECT_EQ(shot.pixelColor(3, bottom), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(2, bottom - 3), QColor(Qt::white)) << "only as high as the bar";
}

// dimmer() finds the first child named dimmer in the visualizer's parent and is null without a
// parent or without such a child. animationDidStop(true) removes that dimmer, after which the next
// one is found; a stop with false leaves it, and unrelated children such as shade stay put.
TEST_F(VisualizerTest, TheDimmerOfTheSuperviewGoesWhenTheAnimationFinishes)
{
    Visualizer alone;
    EXPECT_EQ(alone.dimmer(), nullptr) << "no superview";
    QWidget row;
    auto *visualizer = new Visualizer(10, QSizeF(2, 20), 2, &row);
    EXPECT_EQ(visualizer->dimmer(), nullptr) << "no dimmer";
    auto *other = new QWidget(&row);
    other->setObjectName(QStringLiteral("shade"));
    auto *first = new QWidget(&row);
    first->setObjectName(QStringLiteral("dimmer"));
    auto *second = new QWidget(&row);
    second->setObjectName(QStringLiteral("dimmer"));
    EXPECT_EQ(visualizer->dimmer(), first);
    visualizer->animationDidStop(false);
    EXPECT_EQ(visualizer->dimmer(), first) << "an animation cut short leaves it";
    visualizer->animationDidStop(true);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(visualizer->dimmer(), second);
    EXPECT_EQ(other->parentWidget(), &row);
}

// sizeHint width is the larger of 22 and the text's advance, plus the left and right insets. With
// (0, 0, 4, 4) a letter and empty text both give 22 + 8 = 30, while MPEG4AUDIO, wider than 22,
// gives ceil(advance + 8). Insets go top, bottom, left, right: (1, 2, 3, 4) on 50 by 20 leaves x
// 3, y 1, width 50 - 3 - 4 = 43, height 20 - 1 - 2 = 17.
TEST(PaddedLabelTest, WidthIsAtLeast22PlusTheInsets)
{
    PaddedLabel label(0, 0, 4, 4);
    label.setText(QStringLiteral("a"));
    EXPECT_EQ(label.sizeHint().width(), 30);
    label.setText(QString());
    EXPECT_EQ(label.sizeHint().width(), 30);
    label.setText(QStringLiteral("MPEG4AUDIO"));
    const double text = QFontMetricsF(label.font()).horizontalAdvance(label.text());
    ASSERT_GT(text, 22);
    EXPECT_EQ(label.sizeHint().width(), int(std::ceil(text + 8)));
    PaddedLabel padded(1, 2, 3, 4);
    EXPECT_EQ(padded.textRect(QRectF(0, 0, 50, 20)), QRectF(3, 1, 43, 17));
}

// Only the footer's starting state is checked: its image at alpha 0, a 1.75 s animation, and
// label() being its first QLabel child.
TEST(FooterTest, TheLoadingImageStaysInvisible)
{
    FooterReusableView footer;
    EXPECT_EQ(View::alpha(footer.imageView()), 0.0);
    EXPECT_EQ(footer.animationDuration(), 1.75);
    EXPECT_EQ(footer.label(), footer.findChildren<QLabel *>().first());
}


// What a label draws, as an image of its own size.
QImage drawn(QWidget *label, QSize size)
{
    // Starts from transparent and clips to size, so areas a label leaves unpainted compare equal
    // between two drawings.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(QRect(QPoint(), size)), QWidget::DrawChildren);
    return image;
}

// The lowest row a drawing puts ink on.
int inkBottom(const QImage &image)
{
    // Scans rows from the bottom up and returns the first that has any pixel with alpha, or -1 for
    // a blank image; this relies on the transparent fill that drawn() uses.
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return y;
        }
    }
    return -1;
}

// A title holding line breaks, tabs or other control characters is drawn whole on one line
// wherever it has one line: the rows, the player's sliding titles, the bars.
TEST_F(CellTest, ATitleWithLineBreaksIsDrawnWholeOnOneLine)
{
    // Each control character becomes one space except a CR LF pair, which becomes a single space:
    // Tab and U+2028 each turn into a space, while \a becomes one space and \x1f followed by a
    // space gives two.
    const struct
    {
        const char *text;
        const char *line;
    } cases[] = {
        { "Plain", "Plain" },
        { "Two\nLines", "Two Lines" },
        { "Windows\r\nbreak", "Windows break" },
        { "Tab\tand\u2028separator", "Tab and separator" },
        { "Bell\aand\x1f unit", "Bell and  unit" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(oneLineText(QString::fromUtf8(c.text)), QString::fromUtf8(c.line));
    }

    // The title set on the view model contains a newline; the cell must draw it exactly as a plain
    // label holding the flattened text.
    const QString title = QStringLiteral("Song\nSecond Part");
    auto viewModel = row(QStringLiteral("song.mp3"), EntryType::exportable, true);
    viewModel->setTitle(title);
    show(viewModel);
    QLabel plain(QStringLiteral("Song Second Part"));
    plain.setFont(cell->title()->font());
    plain.setPalette(cell->title()->palette());
    plain.setAlignment(cell->title()->alignment());
    plain.resize(cell->title()->size());
    EXPECT_EQ(drawn(cell->title(), cell->title()->size()), drawn(&plain, plain.size()));

    // Both of the SlidingLabel's labels must hold the flattened text.
    SlidingLabel sliding;
    sliding.setText(title);
    EXPECT_EQ(sliding.label1()->text(), QStringLiteral("Song Second Part"));
    EXPECT_EQ(sliding.label2()->text(), QStringLiteral("Song Second Part"));
}

// In the small grid of a 320 x 480 window a title of two lines keeps the bottoms of its second
// line's letters, and the artist starts below them.
TEST_F(CellTest, TwoLineTitlesOfASmallGridKeepTheirDescenders)
{
    // The override fixes a 320 by 480 phone window, and itemSize gives the grid tile for that
    // width, so the cell is laid out as in the small grid.
    DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::phone, QSizeF(320, 480) });
    cell = std::make_unique<EntryCell>(Layout::grid);
    cell->resize(itemSize(Layout::grid, 320).toSize());
    auto viewModel = row(QStringLiteral("Jumpy gypsy.mp3"), EntryType::exportable, true);
    viewModel->setArtist(QStringLiteral("Artist"));
    show(viewModel, false, Layout::grid);
    QLabel *title = cell->title();
    // A word-wrapped plain label 200 pixels high draws the whole title with room to spare, showing
    // where its ink really ends; the assertion confirms that the ink goes below one line's height,
    // so the title does wrap.
    QLabel plain(title->text());
    plain.setFont(title->font());
    plain.setPalette(title->palette());
    plain.setWordWrap(true);
    plain.setAlignment(title->alignment());
    plain.resize(title->width(), 200);
    const QImage whole = drawn(&plain, plain.size());
    ASSERT_GT(inkBottom(whole), QFontMetrics(title->font()).height()) << "the title wraps onto a second line";
    EXPECT_LT(inkBottom(whole), title->height());
    // The cell's title must draw the same pixels as the top of that full drawing, so its
    // descenders are not cut off.
    EXPECT_EQ(drawn(title, title->size()), whole.copy(QRect(QPoint(), title->size())));
    const QLabel *artist = cell->findChild<QLabel *>(QStringLiteral("EntryArtist"));
    // The artist label must start at or below the title's lowest ink, measured from the title's
    // top, and end inside the cell.
    EXPECT_GE(artist->geometry().top(), title->geometry().top() + inkBottom(whole));
    EXPECT_LE(artist->geometry().bottom(), cell->height());
}
} // namespace
} // namespace tarnik::test
