/*
 * Exercises the media import editor through a fixture that installs a recording user manager, a
 * virtual clock and a presenting root controller, then opens each editor inside a navigation
 * controller. Tests drive the editor by calling its delegate callbacks, emitting text-field
 * signals and feeding gestures. They advance time with tick, then read the outcome from the
 * table's cells, their accessibility interfaces and what the recording manager received. Several
 * tests check that cover decoding, picture picking and file probing stay off the GUI thread,
 * timing event-loop gaps while a gate or a large JPEG keeps a worker busy. The photo picker is
 * also tested alone, for its dialog's starting folder and for refusing unreadable pictures.
 */
#include "Tools/VolumeEditorViewController.h"
#include "Tools/TrimmerViewController.h"
#include "Tools/TransparentNavigationController.h"
#include "ImportEditor/ImageQueryController.h"
#include "Shell/MainStoryboard.h"
#include "App/Preferences.h"
#include "Import/UserManager.h"
#include "Controls/DropdownMenu/DropdownMenu.h"
#include "Entries/MediaProbe.h"
#include "ImportEditor/EditableCellIdentifier.h"
#include "ImportEditor/ImportArtworkCell.h"
#include "ImportEditor/ImportDetailCell.h"
#include "ImportEditor/ImportEditableCell.h"
#include "ImportEditor/ImportHeaderView.h"
#include "ImportEditor/ImportViewController.h"
#include "ImportEditor/PhotoPicker.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/View.h"
#include "Support/EntriesSupport.h"
#include "Support/EventLoopGaps.h"
#include "Support/GatedMediaModule.h"
#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"
#include "Support/UiTestSupport.h"
#include "Support/VirtualTime.h"

#include <QAccessible>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QRandomGenerator>

using namespace tarnik;

namespace {

// Records what the editor hands to the import and completes at once.
class RecordingUserManager : public UserManager
{
public:
    // Accumulates the items of every call, so each test case clears it first and counts its
    // entries to learn how many imports the editor handed off.
    QList<ImportItem> imported;
    // Runs the completion synchronously inside the import call, so the editor's follow-up (loader
    // overlay, closing) is scheduled as soon as the hand-off happens; a null completion is
    // skipped.
    void importMedia(const QList<ImportItem> &items, std::function<void()> completion) override
    {
        imported += items;
        if (completion)
            completion();
    }
};

// Each test gets a fresh virtual clock, a recording manager installed as the shared user manager,
// and a recording view controller as the window's root that presents the editors under test.
class ImportViewControllerTest : public test::ScreenTest
{
protected:
    // The base fixture is set up first. The clock exists before any editor is built, and the
    // manager is shared before the window and presenter come up, so editors opened later import
    // into the recording manager.
    void SetUp() override
    {
        test::ScreenTest::SetUp();
        clock = std::make_unique<Dispatch::VirtualClock>();
        manager = std::make_shared<RecordingUserManager>();
        UserManager::setShared(manager);
        makeWindow();
        presenter = new test::RecordingViewController;
        window->setRootViewController(presenter);
    }
    // Unshares the manager first and drops the clock only after the base tear-down, so the clock
    // outlives whatever the base fixture closes.
    void TearDown() override
    {
        UserManager::setShared(nullptr);
        test::ScreenTest::TearDown();
        clock.reset();
    }
    // Moves the virtual clock forward by the given seconds; delayed work in the editor becomes due
    // only as tests tick.
    void tick(double seconds) { test::tick(*clock, seconds); }
    // Presents the editor without animation and ticks a tenth of a second, so presentation and
    // first layout have settled before the test reads the table.
    ImportViewController *open(const ImportItem &item)
    {
        auto *editor = new ImportViewController;
        editor->setImportItem(item);
        presenter->present(new NavigationController(editor), false);
        tick(0.1);
        return editor;
    }
    // Song record used by most tests. Duration is in milliseconds, so 60000 is one minute, which
    // is why a trim of 0 to 60 s later counts as the whole file.
    static Metadata songMetadata()
    {
        Metadata m;
        m.title = QStringLiteral("Blue");
        m.artist = QStringLiteral("Ana");
        m.year = 2019;
        m.duration = 60000;
        return m;
    }

    // Owned by the fixture and reset last in TearDown.
    std::unique_ptr<Dispatch::VirtualClock> clock;
    std::shared_ptr<RecordingUserManager> manager;
    // Set as the window's root; tests ask it whether anything is still presented to learn that the
    // editor closed.
    test::RecordingViewController *presenter = nullptr;
};

// The per-kind field lists fix the row order of the editable section. A song has six rows with
// title at index 1, album at 3 and year at 5, and later tests index into these lists by position.
TEST(EditableCellIdentifierTest, FieldsPerKindAndKeys)
{
    using E = EditableCellIdentifier;
    EXPECT_EQ(EditableCell::fields(MediaKind::song),
        (QList<E> { E::trackNumber, E::title, E::artist, E::albumName, E::genre, E::year }));
    EXPECT_EQ(EditableCell::fields(MediaKind::ringtone), QList<E> { E::extendedTitle });
    EXPECT_EQ(EditableCell::fields(MediaKind::podcast),
        (QList<E> { E::extendedTitle, E::podcastName, E::episodeNumber, E::podcastUrl, E::genre, E::year }));
    EXPECT_EQ(EditableCell::fields(MediaKind::tvEpisode),
        (QList<E> { E::extendedTitle, E::seriesName, E::seasonNumber, E::episodeNumber, E::year }));
    EXPECT_EQ(EditableCell::fields(MediaKind::featureMovie), (QList<E> { E::extendedTitle, E::year }));
    // Tone and videoPodcast have no field list; the result tests false, and the editor then shows
    // no editable rows for them.
    EXPECT_FALSE(EditableCell::fields(MediaKind::tone));
    EXPECT_FALSE(EditableCell::fields(MediaKind::videoPodcast));
    // Every identifier must survive a round trip through its raw key.
    for (E field : EditableCell::allCases())
        EXPECT_EQ(EditableCell::fromRawValue(EditableCell::rawValue(field)), field);
    // Raw keys differ from the case names: genre is stored as type, year as creationDate, and
    // podcastUrl keeps an upper-case URL.
    EXPECT_EQ(EditableCell::rawValue(E::genre), QStringLiteral("type"));
    EXPECT_EQ(EditableCell::rawValue(E::year), QStringLiteral("creationDate"));
    EXPECT_EQ(EditableCell::rawValue(E::podcastUrl), QStringLiteral("podcastURL"));
    // A string that is no raw key, here a capitalised Title, gives nothing back.
    EXPECT_FALSE(EditableCell::fromRawValue(QStringLiteral("Title")));
    EXPECT_EQ(EditableCell::placeholder(E::year), QStringLiteral("YYYY"));
}

// Each picture cell must expose its own image view through the table cell's standard image view,
// so a picture set through the generic accessor lands in the cell's view.
TEST_F(ImportViewControllerTest, ThePictureCellsStandardPictureViewIsTheirOwn)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ImportArtworkCell artwork;
    ImportDetailCell detail;
    const struct
    {
        const char *what;
        TableViewCell *cell;
        ImageView *own;
    } cases[] = {
        { "artwork row", &artwork, artwork.imgView() },
        { "detail row", &detail, detail.imgView() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.own);
        EXPECT_EQ(c.cell->imageView(), c.own);
        // The cast must succeed, or generic code could not set a picture through the standard
        // accessor.
        auto *standard = qobject_cast<ImageView *>(c.cell->imageView());
        ASSERT_TRUE(standard);
        standard->setImage(picture);
        EXPECT_EQ(c.own->image(), picture);
    }
}

// Opens a song, then switches its kind in place and counts rows. Section 3 holds the kind's
// editable fields and section 2 the web-search and photo-library rows for artwork.
TEST_F(ImportViewControllerTest, RowsAndFieldsFollowTheKind)
{
    ImportItem item(MediaKind::song, QStringLiteral("/nowhere/Ana - Blue.mp3"), songMetadata());
    ImportViewController *editor = open(item);
    TableView *table = editor->tableView();
    // Six song fields, as the identifier test lists them, and both artwork source rows.
    EXPECT_EQ(table->numberOfRows(3), 6);
    EXPECT_EQ(table->numberOfRows(2), 2);
    const QList<ImportEditableCell *> song = editor->editableCells(MediaKind::song);
    // Index 1 is the title, and the year 2019 shows as text at index 5. Index 3 is the album,
    // which the record lacks, so that field stays empty.
    EXPECT_EQ(song.at(1)->textField()->text(), QStringLiteral("Blue"));
    EXPECT_EQ(song.at(5)->textField()->text(), QStringLiteral("2019"));
    EXPECT_TRUE(song.at(3)->textField()->text().isEmpty());
    // Cells for other kinds exist too. The podcast's first field, its extended title, is the file
    // name without its extension: Ana - Blue.
    EXPECT_EQ(editor->editableCells(MediaKind::podcast).at(0)->textField()->text(), QStringLiteral("Ana - Blue"));

    // The same editor is reused; the short tick lets the reload land before the rows are counted.
    item.mediaKind = MediaKind::ringtone;
    editor->setImportItem(item);
    tick(0.05);
    // A ringtone has no artwork source rows and a single field, its extended title, and the kind
    // button shows its title.
    EXPECT_EQ(table->numberOfRows(2), 0);
    EXPECT_EQ(table->numberOfRows(3), 1);
    EXPECT_EQ(editor->dropdownMenuButton()->text(), QStringLiteral("Ringtone"));
    item.mediaKind = MediaKind::tone;
    editor->setImportItem(item);
    tick(0.05);
    // A tone has no field list, so no editable rows, and it cannot be trimmed.
    EXPECT_EQ(table->numberOfRows(3), 0);
    EXPECT_FALSE(editor->isTrimmable());
    // Passing false yields three kind entries and true yields six; the probe test below reads
    // three entries as a file without a video track.
    EXPECT_EQ(editor->dropdownMenuItems(false).size(), 3);
    EXPECT_EQ(editor->dropdownMenuItems(true).size(), 6);

    // The menu marks the kind the import has: its row's text is bold, the others plain.
    item.mediaKind = MediaKind::podcast;
    editor->setImportItem(item);
    tick(0.05);
    QStringList marked;
    // Each entry carries either attributed text in a bold font or non-empty plain text. The loop
    // collects the bold ones and requires every other entry to have plain text.
    for (const auto &row : editor->dropdownMenuItems(false)) {
        if (row->attributedText && row->attributedText->font && row->attributedText->font->bold())
            marked << row->attributedText->string;
        else
            EXPECT_TRUE(row->text && !row->text->isEmpty());
    }
    // Exactly one entry, the current kind's title, is marked.
    EXPECT_EQ(marked, QStringList { QStringLiteral("Podcast") });
}

// Screen readers find every row of the editor by what it shows: the cells lay out labels of their
// own rather than the row's text label, and the row takes its name from them.
TEST_F(ImportViewControllerTest, RowsAreNamedByWhatTheyShow)
{
    ImportViewController *editor = open(ImportItem(MediaKind::song, QStringLiteral("/nowhere/Ana - Blue.mp3"), songMetadata()));
    // At half volume the volume row reads -50%; the reload pushes the new level into the cells
    // before their names are read.
    editor->volumeLevel = 0.5f;
    editor->tableView()->reloadData();
    tick(0.05);
    TableView *table = editor->tableView();
    // Reads a row's accessible name through Qt's accessibility interface. A row that is not laid
    // out, or has no interface, yields the marker (no row), so the equality checks fail visibly
    // instead of comparing empty strings.
    const auto nameOf = [&](const IndexPath &path) {
        QWidget *cell = table->cellForRow(path);
        QAccessibleInterface *accessible = cell ? QAccessible::queryAccessibleInterface(cell) : nullptr;
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(no row)");
    };
    EXPECT_EQ(nameOf(IndexPath(0, 0)), QStringLiteral("Artwork"));
    // Row 1 of section 1 is the volume tool; its name joins the row's title and its value text
    // with a comma.
    EXPECT_EQ(nameOf(IndexPath(1, 1)), QStringLiteral("Volume Adjust, -50%"));
    const QList<ImportEditableCell *> fields = editor->editableCells(MediaKind::song);
    // Each editable row must be named after its own title label, which must not be empty; cells
    // that are not editable cells are skipped.
    for (int row = 0; row < table->numberOfRows(3); ++row) {
        auto *cell = qobject_cast<ImportEditableCell *>(table->cellForRow(IndexPath(row, 3)));
        if (!cell)
            continue;
        EXPECT_EQ(nameOf(IndexPath(row, 3)), cell->titleLabel()->text()) << row;
        EXPECT_FALSE(cell->titleLabel()->text().isEmpty()) << row;
    }
    // Then every laid-out cell of every section must carry some name.
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRows(section); ++row) {
            if (table->cellForRow(IndexPath(row, section))) {
                EXPECT_FALSE(nameOf(IndexPath(row, section)).isEmpty()) << section << " " << row;
            }
        }
    }
}

// A row that cannot be used (the audio tools of a podcast) is read as unavailable, as it is drawn
// dimmed: Orca says nothing of a list item's enabled state, so its description says it.
TEST_F(ImportViewControllerTest, ARowThatCannotBeUsedIsReadAsUnavailable)
{
    ImportItem item(MediaKind::song, QStringLiteral("/nowhere/Ana - Blue.mp3"), songMetadata());
    ImportViewController *editor = open(item);
    TableView *table = editor->tableView();
    // For a laid-out row, yields whether the accessible state is disabled and whether the
    // description mentions unavailable. A missing row yields nullopt, which no expected pair
    // equals.
    const auto read = [&](const IndexPath &path) {
        QWidget *cell = table->cellForRow(path);
        QAccessibleInterface *accessible = cell ? QAccessible::queryAccessibleInterface(cell) : nullptr;
        return accessible ? std::optional(std::pair(bool(accessible->state().disabled),
                   accessible->text(QAccessible::Description).contains(QStringLiteral("unavailable"))))
                          : std::nullopt;
    };
    // Volume is row 1 of the audio tool section, and search is row 0 of the artwork source
    // section.
    const IndexPath volume(1, 1), search(0, 2);
    // For a song, the volume tool is neither disabled nor described as unavailable.
    EXPECT_EQ(read(volume), std::pair(false, false));
    item.mediaKind = MediaKind::podcast;
    editor->setImportItem(item);
    tick(0.05);
    // A podcast cannot use the audio tools, so the same row becomes disabled and says so in its
    // description, while the search row stays plain.
    EXPECT_EQ(read(volume), std::pair(true, true));
    EXPECT_EQ(read(search), std::pair(false, false));
}

// The tool and artwork rows look the same after the kind went elsewhere and came back as in a
// freshly opened editor of that kind: the pooled detail cells carry no dimming from one kind to
// another.
TEST_F(ImportViewControllerTest, KindRoundTripKeepsTheRowsEnabledStateOfAFreshEditor)
{
    // How a detail row looks: the cell enabled, its title label enabled, and its icon's alpha. The
    // defaulted equality lets whole lists of looks be compared.
    struct RowLook
    {
        bool enabled;
        bool titleEnabled;
        double iconAlpha;
        bool operator==(const RowLook &) const = default;
    };
    // Ticks so that a pending reload lands, then samples the two tool rows and the two artwork
    // source rows in that order. A row that is not laid out becomes nullopt, so the list always
    // holds four entries.
    const auto looks = [this](ImportViewController *editor) {
        tick(0.05);
        QList<std::optional<RowLook>> rows;
        TableView *table = editor->tableView();
        for (const IndexPath &path : { IndexPath(0, 1), IndexPath(1, 1), IndexPath(0, 2), IndexPath(1, 2) }) {
            auto *cell = qobject_cast<ImportDetailCell *>(table->cellForRow(path));
            rows.append(cell ? std::optional<RowLook>(RowLook { cell->isEnabled(), cell->titleLabel()->isEnabled(),
                                   View::alpha(cell->imgView()) })
                             : std::nullopt);
        }
        return rows;
    };
    const QString path = QStringLiteral("/nowhere/Ana - Blue.mp3");
    const QList<MediaKind> kinds { MediaKind::song, MediaKind::ringtone, MediaKind::podcast, MediaKind::musicVideo,
        MediaKind::featureMovie, MediaKind::tvEpisode };
    for (MediaKind kind : kinds) {
        ImportViewController *fresh = open(ImportItem(kind, path, songMetadata()));
        const QList<std::optional<RowLook>> expected = looks(fresh);
        // Only songs and ringtones can be trimmed; for other kinds the trim row is disabled and
        // its icon drawn at half alpha.
        const bool trimmable = kind == MediaKind::song || kind == MediaKind::ringtone;
        ASSERT_TRUE(expected.at(0)) << qPrintable(kind.title());
        EXPECT_EQ(expected.at(0)->enabled, trimmable) << qPrintable(kind.title());
        EXPECT_DOUBLE_EQ(expected.at(0)->iconAlpha, trimmable ? 1.0 : 0.5) << qPrintable(kind.title());
        // A ringtone has no artwork source rows, so index 2 is nullopt there; for every other kind
        // the search row is fully enabled.
        if (kind != MediaKind::ringtone) {
            ASSERT_TRUE(expected.at(2)) << qPrintable(kind.title());
            EXPECT_EQ(expected.at(2), (RowLook { true, true, 1.0 })) << qPrintable(kind.title());
        }
        // The reference editor is closed before the round trips, so each editor opened below is
        // the only one presented.
        presenter->dismiss(false);
        tick(0.1);

        // For every other kind, a new editor of the first kind switches to the other kind and
        // back, sampling after each step so the other kind's look is applied to the reused cells.
        // Its final look must equal the fresh editor's.
        for (MediaKind other : kinds) {
            if (other == kind)
                continue;
            ImportViewController *editor = open(ImportItem(kind, path, songMetadata()));
            looks(editor);
            for (MediaKind step : { other, kind }) {
                // Copies the editor's current item and changes only its kind, so the path and
                // metadata carry over.
                ImportItem item = *editor->importItem();
                item.mediaKind = step;
                editor->setImportItem(item);
                looks(editor);
            }
            EXPECT_EQ(looks(editor), expected) << qPrintable(kind.title() + QStringLiteral(" -> ") + other.title());
            presenter->dismiss(false);
            tick(0.1);
        }
    }
}

TEST_F(ImportViewControllerTest, TextsDerivedFromTheItem)
{
    // An item with no metadata record.
    ImportItem bare(MediaKind::song, QStringLiteral("/nowhere/My.Song.m4a"));
    ImportViewController *editor = open(bare);
    // With no record, the extended title is the file name minus only its last suffix: My.Song.m4a
    // gives My.Song.
    EXPECT_EQ(editor->extendedTitle(), QStringLiteral("My.Song"));
    // Without a record there is no artist or title to search for.
    EXPECT_TRUE(editor->searchText().isEmpty());
    struct Case
    {
        float level;
        const char *text;
    };
    // The volume text is the drop below full volume as a negative percent: 0.75 reads -25% and 0.0
    // reads -100%. Full volume reads nothing.
    for (const Case c : { Case { 1.0f, "" }, Case { 0.5f, "-50%" }, Case { 0.75f, "-25%" }, Case { 0.0f, "-100%" } }) {
        editor->volumeLevel = c.level;
        EXPECT_EQ(editor->volumeText(), QString::fromLatin1(c.text));
    }
    editor->startTime = MediaTime::zero();
    // 205 s at a timescale of one million is 3 min 25 s, so the range reads 0:00 - 3:25.
    editor->setEndTime(MediaTime::fromSeconds(205, 1000000));
    EXPECT_EQ(editor->trimRangeText(), QStringLiteral("0:00 - 3:25"));
}

// A cover that is no picture shows the placeholder, as no cover does.
TEST_F(ImportViewControllerTest, ACoverThatIsNoPictureShowsThePlaceholder)
{
    Metadata broken = songMetadata();
    broken.artwork = QByteArray("not a picture at all");
    ImportViewController *editor = open(ImportItem(MediaKind::song, QStringLiteral("/nowhere/song.mp3"), broken));
    // The placeholder is what an empty record's artworkImage gives; it must be a real image for
    // the comparison below to mean anything.
    const QImage placeholder = Metadata().artworkImage();
    ASSERT_FALSE(placeholder.isNull());
    // The cover is decoded on a worker; the row shows what came of it once that is back.
    const auto shown = [&] {
        auto *artwork = qobject_cast<ImportArtworkCell *>(editor->tableView()->cellForRow(IndexPath(0, 0)));
        return artwork ? artwork->imgView()->image() : QImage();
    };
    // Polls while ticking the clock, for up to ten seconds of wall time, until the decoded result
    // is shown.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            tick(0.01);
            return shown() == placeholder;
        },
        std::chrono::seconds(10)));
}

TEST_F(ImportViewControllerTest, EditsReachTheImportedItem)
{
    // One import scenario: the kind, the text typed per row, the trim handed to the trimmer
    // callback in seconds, the volume handed to the volume callback, and the checks on the single
    // imported item.
    struct Case
    {
        const char *what;
        MediaKind kind;
        QStringList typed; // per row of the kind, empty entries untouched
        double trimStart;
        double trimEnd;
        float volume;
        std::function<void(const ImportItem &)> check;
    };
    const Case cases[] = {
        { "untouched song", MediaKind::song, {}, 0, 60, 1.0f,
            [](const ImportItem &item) {
                // A trim of 0 to 60 s spans the whole minute-long file, so the item keeps no
                // range, and volume 1 stays 1.
                EXPECT_EQ(item.metadata->title, QStringLiteral("Blue"));
                // The import marks the item as edited by the user even though nothing was typed.
                EXPECT_TRUE(item.isUpdatedByUser);
                EXPECT_EQ(item.timeRange, MediaTimeRange::zero()) << "the whole file is no range";
                EXPECT_FLOAT_EQ(item.volume, 1.0f);
            } },
        { "typed song, trimmed", MediaKind::song,
            { QStringLiteral("x1"), QStringLiteral("New"), QString(), QStringLiteral("Alb"), QString(), QStringLiteral("2001") }, 10,
            40, 0.5f,
            [](const ImportItem &item) {
                // Row 0 is the track number, and x1 is no number. The trim of 10 to 40 s becomes a
                // range starting at 10 s lasting 30 s, and the record's duration becomes those 30
                // s, 30000 ms.
                EXPECT_FALSE(item.metadata->trackNumber) << "letters are no number";
                EXPECT_EQ(item.metadata->title, QStringLiteral("New"));
                EXPECT_EQ(item.metadata->albumName, QStringLiteral("Alb"));
                EXPECT_EQ(item.metadata->year, 2001);
                EXPECT_NEAR(item.timeRange.start.seconds(), 10, 1e-6);
                EXPECT_NEAR(item.timeRange.duration.seconds(), 30, 1e-6);
                EXPECT_DOUBLE_EQ(*item.metadata->duration, 30000);
                EXPECT_FLOAT_EQ(item.volume, 0.5f);
            } },
        { "podcast keeps no trim", MediaKind::podcast, { QStringLiteral("Show \u202Eright-to-left \U0001F3B5") }, 10, 40, 0.5f,
            [](const ImportItem &item) {
                // The podcast's single field is stored as its title verbatim, including a
                // right-to-left override and a character beyond the basic plane. Podcasts take
                // neither trim nor volume, so despite 10 to 40 s and 0.5 the range is zero and the
                // volume 1.
                EXPECT_EQ(item.metadata->title, QStringLiteral("Show \u202Eright-to-left \U0001F3B5"));
                EXPECT_EQ(item.timeRange, MediaTimeRange::zero());
                EXPECT_FLOAT_EQ(item.volume, 1.0f);
            } },
        { "long ringtone title", MediaKind::ringtone, { QString(10000, QLatin1Char('a')) }, 0, 8, 0.5f,
            [](const ImportItem &item) {
                // A ten-thousand-character title is kept whole, and a ringtone trimmed to 0 to 8 s
                // keeps an 8 s range.
                EXPECT_EQ(item.metadata->title->size(), 10000);
                EXPECT_NEAR(item.timeRange.duration.seconds(), 8, 1e-6);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, so the size check counts only this case's import.
        manager->imported.clear();
        ImportItem item(c.kind, QStringLiteral("/nowhere/Ana - Blue.mp3"), songMetadata());
        ImportViewController *editor = open(item);
        const QList<ImportEditableCell *> cells = editor->editableCells(c.kind);
        // Types only where a text is given and the row exists; null entries leave rows untouched.
        // Setting the text and then emitting textEdited mimics a user edit, since
        // QLineEdit::setText does not emit textEdited itself.
        for (int i = 0; i < c.typed.size() && i < cells.size(); ++i) {
            if (c.typed.at(i).isNull())
                continue;
            cells.at(i)->textField()->setText(c.typed.at(i));
            Q_EMIT cells.at(i)->textField()->textEdited(c.typed.at(i));
        }
        // The tool callbacks are called directly, as the trimmer and the volume editor would call
        // them on finishing.
        editor->trimmerViewControllerDidFinish(MediaTime::fromSeconds(c.trimStart, 1000000), MediaTime::fromSeconds(c.trimEnd, 1000000));
        editor->volumeEditorViewControllerDidFinish(c.volume);
        editor->importButtonTapped();
        // After 0.35 s the import has reached the manager, and the loader overlay is still
        // animating.
        tick(0.35);
        ASSERT_EQ(manager->imported.size(), 1);
        c.check(manager->imported.first());
        ASSERT_TRUE(editor->loaderView());
        EXPECT_TRUE(editor->loaderView()->isAnimating());
        // The overlay comes down about a second after the hand-off and the editor closes a second
        // after that, so at 1.65 s it is still presented and at 2.65 s it is gone.
        tick(1.3);
        EXPECT_FALSE(editor->loaderView()->isAnimating()) << "overlay down 1 s after the hand-off";
        EXPECT_TRUE(presenter->presentedViewController());
        tick(1.0);
        EXPECT_FALSE(presenter->presentedViewController()) << "closed 1 s later";
        // Runs deferred deletions so the closed editor is destroyed before the next case opens
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ImportViewControllerTest, ADoubleClickOnImportImportsOnce)
{
    // A double click, an immediate click, and another click 0.2 s later all hit the import button.
    // The manager must receive one import, and no more even after 3.5 s, and the editor must
    // close.
    ImportViewController *editor = open(ImportItem(MediaKind::song, QStringLiteral("/nowhere/Song.mp3"), songMetadata()));
    // The right bar button is the import button.
    QWidget *button = editor->navigationItem()->rightBarButtonItem()->view();
    ASSERT_TRUE(button);
    QTest::mouseDClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    tick(0.2);
    QTest::mouseClick(button, Qt::LeftButton);
    tick(0.5);
    EXPECT_EQ(manager->imported.size(), 1);
    tick(3.0);
    EXPECT_EQ(manager->imported.size(), 1);
    EXPECT_FALSE(presenter->presentedViewController());
}

TEST_F(ImportViewControllerTest, CancelDeletesOnlyTheInboxCopy)
{
    QDir().mkpath(Preferences::inboxPath());
    // One file inside the inbox folder and one in a temporary folder elsewhere, each holding a
    // single byte.
    const QString inboxCopy = Preferences::inboxPath() + QStringLiteral("/handed.mp3");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("user.mp3"));
    for (const QString &path : { inboxCopy, outside }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Each file is opened as an item handed in from another app and then cancelled; the editor
    // must close either way.
    for (const QString &path : { inboxCopy, outside }) {
        ImportItem item(MediaKind::song, path);
        item.isOpenIn = true;
        ImportViewController *editor = open(item);
        editor->cancelButtonTapped();
        tick(1.0);
        EXPECT_FALSE(presenter->presentedViewController());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Cancelling removes the inbox copy only; the file elsewhere survives.
    EXPECT_FALSE(QFile::exists(inboxCopy));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(ImportViewControllerTest, ChosenArtworkIsStoredEvenWithoutARecordAndTheLoaderComesDown)
{
    // An item with no metadata record at all.
    ImportViewController *editor = open(ImportItem(MediaKind::song, QStringLiteral("/nowhere/a.mp3")));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    editor->didChooseArtwork(picture);
    // The chosen picture is stored through the global pool. The loop waits up to 200 rounds of 50
    // ms plus a tick, stopping once a record with artwork exists, which shows a record is created
    // when there was none.
    for (int i = 0; i < 200 && !(editor->importItem()->metadata && editor->importItem()->metadata->artwork); ++i) {
        Dispatch::globalPool().waitForDone(50);
        tick(0.01);
    }
    ASSERT_TRUE(editor->importItem()->metadata);
    EXPECT_TRUE(editor->importItem()->metadata->artwork);
    // Once the picture is stored, the loader overlay must be down.
    tick(0.5);
    EXPECT_FALSE(editor->loaderView()->isAnimating());

    // A null image cannot be encoded; once the pool has drained, the loader must still be down.
    editor->didChooseArtwork(QImage());
    Dispatch::globalPool().waitForDone(1000);
    tick(0.5);
    EXPECT_FALSE(editor->loaderView()->isAnimating()) << "a picture that cannot be encoded does not block";
}

} // namespace

namespace {

// Answers with a fixed result.
class FixedPicker : public PhotoPicker
{
public:
    // Holds the answer to hand back; nullopt gives an empty answer, as when nothing is picked.
    explicit FixedPicker(std::optional<QImage> result)
        : m_result(std::move(result))
    {
    }
    // Answers synchronously inside pick and ignores the parent widget, so no dialog ever appears.
    void pick(QWidget *, std::function<void(std::optional<QImage>)> done) override { done(m_result); }

private:
    std::optional<QImage> m_result;
};

TEST_F(ImportViewControllerTest, KeyboardInsetAndReturnKeyWrap)
{
    ImportViewController *editor = open(ImportItem(MediaKind::featureMovie, QStringLiteral("/nowhere/a.mp4"), songMetadata()));
    // In the test window this frame gives a bottom inset of 280. An empty frame then leaves the
    // inset unchanged, and hiding the keyboard resets it to zero.
    editor->keyboardWillShowForResizing(QRectF(0, 400, 375, 260));
    EXPECT_DOUBLE_EQ(editor->tableView()->contentInset().bottom, 280.0);
    editor->keyboardWillShowForResizing(QRectF());
    EXPECT_DOUBLE_EQ(editor->tableView()->contentInset().bottom, 280.0) << "no usable frame: unchanged";
    editor->keyboardWillHideForResizing();
    EXPECT_DOUBLE_EQ(editor->tableView()->contentInset().bottom, 0.0);

    // A movie has two fields, extended title and year. Return on the first moves to the second,
    // and Return on the second wraps back to the first.
    const QList<ImportEditableCell *> cells = editor->editableCells(MediaKind::featureMovie);
    ASSERT_EQ(cells.size(), 2);
    Q_EMIT cells.at(0)->textField()->returnPressed();
    EXPECT_EQ(editor->currentTextField(), cells.at(1)->textField());
    Q_EMIT cells.at(1)->textField()->returnPressed();
    EXPECT_EQ(editor->currentTextField(), cells.at(0)->textField()) << "the last row hands the focus to the first";
    // Dismissing the keyboard clears the current field.
    editor->dismissKeyboard();
    EXPECT_EQ(editor->currentTextField(), nullptr);
}

// The field being edited follows the keyboard focus in and out; a tap on a section header, and
// a tap or a sideways swipe on the artwork, close the keyboard.
TEST_F(ImportViewControllerTest, EditingFollowsTheFocusAndHeadersAndArtworkCloseTheKeyboard)
{
    ImportViewController *editor = open(ImportItem(MediaKind::song, QStringLiteral("/nowhere/a.mp3"), songMetadata()));
    // The window must be active for setFocus to give real focus and deliver focus events.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QList<ImportEditableCell *> cells = editor->editableCells(MediaKind::song);
    QLineEdit *title = cells.at(1)->textField();
    QLineEdit *artist = cells.at(2)->textField();
    // Sets focus and runs the resulting events, so the editor sees the field begin editing.
    const auto focus = [&](QWidget *widget) {
        widget->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    };
    focus(title);
    EXPECT_EQ(editor->currentTextField(), title) << "begins editing";
    // Ending editing leaves the current field in place; only a new focus or a close changes it.
    Q_EMIT cells.at(1)->textFieldDidEndEditing(title);
    EXPECT_EQ(editor->currentTextField(), title) << "ends editing, still the field last edited";
    focus(artist);
    EXPECT_EQ(editor->currentTextField(), artist);

    TableView *table = editor->tableView();
    // Section 1 has a header reading EDIT AUDIO TRACK, while section 0, the artwork, has none.
    auto *header = qobject_cast<ImportHeaderView *>(table->headerView(1));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("EDIT AUDIO TRACK"));
    EXPECT_EQ(table->headerView(0), nullptr);
    const QPointF headerPoint = header->mapToGlobal(header->rect().center());
    // A begin and an end at the same point make a tap on the header, which must close the keyboard
    // and take focus from the field.
    header->tapGesture()->feed(GestureRecognizer::Phase::began, headerPoint);
    header->tapGesture()->feed(GestureRecognizer::Phase::ended, headerPoint);
    EXPECT_EQ(editor->currentTextField(), nullptr);
    EXPECT_FALSE(artist->hasFocus());

    auto *artwork = qobject_cast<ImportArtworkCell *>(table->cellForRow(IndexPath(0, 0)));
    ASSERT_TRUE(artwork);
    const QPointF middle = artwork->mapToGlobal(artwork->rect().center());
    struct Gesture
    {
        const char *name;
        QPointF end;
        bool closes;
    };
    // Each gesture starts from a focused title. Begin and end at the middle make a tap, 80 px
    // moves left or right are swipes that close the keyboard, and an 80 px move upward must leave
    // it open.
    for (const Gesture &gesture : { Gesture { "tap", middle, true }, Gesture { "swipe left", middle - QPointF(80, 0), true },
             Gesture { "swipe right", middle + QPointF(80, 0), true }, Gesture { "swipe up", middle - QPointF(0, 80), false } }) {
        focus(title);
        ASSERT_EQ(editor->currentTextField(), title) << gesture.name;
        // The tap goes to the tap recognizer and every move to the swipe recognizer, with
        // timestamps a tenth of a second apart.
        GestureRecognizer *recognizer = gesture.end == middle ? static_cast<GestureRecognizer *>(artwork->tapGesture())
                                                              : artwork->swipeGesture();
        recognizer->feed(GestureRecognizer::Phase::began, middle, 10.0);
        recognizer->feed(GestureRecognizer::Phase::ended, gesture.end, 10.1);
        EXPECT_EQ(editor->currentTextField() == nullptr, gesture.closes) << gesture.name;
    }
}

// Without a Pictures folder the picker opens in the home folder with nothing typed: a path typed
// into the name field is read as it is typed.
TEST(PhotoPickerTest, OpensInAFolderThatExistsWithAnEmptyName)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Runs once without and once with the Pictures folder, deleting it first when it exists.
    for (const bool exists : { false, true }) {
        SCOPED_TRACE(exists);
        if (exists)
            ASSERT_TRUE(QDir().mkpath(pictures));
        else
            ASSERT_TRUE(!QFileInfo::exists(pictures) || QDir(pictures).removeRecursively());
        QWidget parent;
        PhotoPicker::fileDialog()->pick(&parent, [](std::optional<QImage>) {});
        auto *dialog = parent.findChild<QFileDialog *>();
        ASSERT_NE(dialog, nullptr);
        // The dialog must open in Pictures when it exists and in the home folder otherwise;
        // canonical paths make the comparison independent of symlinks.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
            QDir(exists ? pictures : QDir::homePath()).canonicalPath());
        // Finds the dialog's name field by its object name; it must start empty.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString());
        // Rejecting closes the dialog before the next round.
        dialog->reject();
    }
    // Leaves no Pictures folder behind.
    QDir(pictures).removeRecursively();
}

TEST(PhotoPickerTest, UnreadablePicturesGiveNothing)
{
    QTemporaryDir folder;
    // A valid PNG cut to 20 bytes, which keeps the signature and the start of the header but no
    // image data.
    const QString truncated = folder.filePath(QStringLiteral("cut.png"));
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(truncated));
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(20);
    }
    // Plain text under a jpg suffix.
    const QString text = folder.filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    // A 20000 x 20000 PNG header promises more than Qt will decode.
    const QString huge = folder.filePath(QStringLiteral("huge.png"));
    {
        // Starts from the small PNG and rewrites the header's width and height to 20000 each, then
        // refreshes the header's checksum, so the file fails on its size and not on a corrupt
        // chunk.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        // IHDR starts at byte 8: length, "IHDR", width, height, ..., CRC.
        const auto put32 = [&png](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
        };
        // Width sits at byte 16 and height at byte 20, after the 8-byte signature, the 4-byte
        // chunk length and the 4-byte chunk type.
        put32(16, 20000);
        put32(20, 20000);
        // The CRC-32 that PNG chunks carry, computed bit by bit over the chunk type and its 13
        // data bytes (bytes 12 to 28), then stored inverted at byte 29.
        quint32 crc = 0xffffffffu;
        for (int i = 12; i < 29; ++i) {
            crc ^= quint8(png[i]);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        put32(29, ~crc);
        ASSERT_TRUE(test::media::writeFile(huge, png));
    }
    // The truncated, textual, oversized and missing files each give nothing, while a freshly saved
    // PNG gives a picture.
    EXPECT_FALSE(PhotoPicker::readPicture(truncated));
    EXPECT_FALSE(PhotoPicker::readPicture(text));
    EXPECT_FALSE(PhotoPicker::readPicture(huge));
    EXPECT_FALSE(PhotoPicker::readPicture(folder.filePath(QStringLiteral("missing.png"))));
    const QString good = folder.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(small.save(good));
    EXPECT_TRUE(PhotoPicker::readPicture(good));
}

TEST_F(ImportViewControllerTest, PhotoLibraryRowStoresThePickedPictureOnly)
{
    ImportViewController *editor = open(ImportItem(MediaKind::song, QStringLiteral("/nowhere/a.mp3"), songMetadata()));
    editor->setPhotoPicker(std::make_shared<FixedPicker>(std::nullopt));
    // Row 1 of section 2 is the photo library. A pick that brings back nothing leaves the artwork
    // unset.
    editor->didSelectRow(editor->tableView(), IndexPath { 1, 2 });
    tick(0.5);
    EXPECT_FALSE(editor->importItem()->metadata->artwork);

    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    editor->setPhotoPicker(std::make_shared<FixedPicker>(picture));
    editor->didSelectRow(editor->tableView(), IndexPath { 1, 2 });
    // The picked picture is stored through the global pool; the loop waits up to 100 rounds for
    // it.
    for (int i = 0; i < 100 && !editor->importItem()->metadata->artwork; ++i) {
        Dispatch::globalPool().waitForDone(50);
        tick(0.01);
    }
    EXPECT_TRUE(editor->importItem()->metadata->artwork);
}

// The tool rows open the real tools through their factories, each inside a see-through navigation
// controller, with the editor as their delegate; the web-search row opens the search with its term.
TEST_F(ImportViewControllerTest, ToolRowsOpenTheRealToolsAndTheSearch)
{
    // Registers the storyboard's screens so that the tool rows can build the real controllers.
    MainStoryboard::registerScreens();
    ImportViewController *editor = open(ImportItem(MediaKind::song, QStringLiteral("/nowhere/a.mp3"), songMetadata()));
    // Selects a row, lets the presentation finish, and takes the first controller of the presented
    // navigation stack. It then dismisses it and waits, so the next row starts from a plain
    // editor. Rows of section 1 must present a transparent navigation controller.
    auto openedBy = [&](IndexPath row) -> ViewController * {
        editor->didSelectRow(editor->tableView(), row);
        tick(0.6);
        ViewController *presented = editor->presentedViewController();
        if (row.section == 1) {
            EXPECT_TRUE(qobject_cast<TransparentNavigationController *>(presented));
        }
        auto *nav = qobject_cast<NavigationController *>(presented);
        ViewController *top = nav && !nav->viewControllers().isEmpty() ? nav->viewControllers().first() : nullptr;
        if (presented)
            presented->dismiss(false);
        tick(0.6);
        return top;
    };
    // Row 0 of the tool section opens the trimmer and row 1 the volume editor.
    EXPECT_TRUE(qobject_cast<TrimmerViewController *>(openedBy(IndexPath { 0, 1 })));
    EXPECT_TRUE(qobject_cast<VolumeEditorViewController *>(openedBy(IndexPath { 1, 1 })));

    editor->didSelectRow(editor->tableView(), IndexPath { 0, 2 });
    tick(0.6);
    auto *nav = qobject_cast<NavigationController *>(editor->presentedViewController());
    ASSERT_TRUE(nav);
    auto *search = qobject_cast<ImageQueryController *>(nav->viewControllers().value(0));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->delegate(), static_cast<ImageQueryControllerDelegate *>(editor));
    // The search is given the editor as its delegate and Ana - Blue as its term for this song.
    EXPECT_EQ(search->searchTerm(), std::optional<QString>(QStringLiteral("Ana - Blue")));
    nav->dismiss(false);
    tick(0.6);
}

// A cover of twenty megabytes takes the GUI thread half a second to decode: it is decoded on a
// worker, the window answering meanwhile, and the artwork row then shows it.
// A JPEG of twenty megabytes, which takes the GUI thread half a second to decode, and its size.
// Noise compresses badly, so a picture of a few million pixels makes a JPEG of that size.
std::pair<QByteArray, QSize> hugeJpeg()
{
    // 3400 by 3400 pixels of noise is about 11.6 million pixels. At quality 100, noise barely
    // compresses, which pushes the JPEG past twenty million bytes.
    QImage noise(3400, 3400, QImage::Format_RGB32);
    // A fixed seed makes the picture, and so its byte size, the same on every run.
    QRandomGenerator random(53);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        // Random bits with the top byte forced to 0xff, since RGB32 pixels must be opaque.
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // On a write failure the result is an empty pair, which the callers' size assertion rejects.
    if (!buffer.open(QIODevice::WriteOnly) || !noise.save(&buffer, "JPEG", 100))
        return {};
    return { bytes, noise.size() };
}

TEST_F(ImportViewControllerTest, AHugeCoverIsDecodedWhileTheWindowAnswers)
{
    const auto [cover, coverSize] = hugeJpeg();
    ASSERT_GE(cover.size(), 20 * 1000 * 1000);
    Metadata metadata = songMetadata();
    metadata.artwork = cover;

    // Timing starts only after the editor is built and presented, so its construction is not
    // counted.
    test::EventLoopGaps gaps;
    // Opened by hand instead of with open, which would tick before timing starts.
    auto *editor = new ImportViewController;
    editor->setImportItem(ImportItem(MediaKind::song, QStringLiteral("/nowhere/Ana - Blue.mp3"), metadata));
    presenter->present(new NavigationController(editor), false);
    gaps.start();
    const auto shownCover = [&] {
        auto *cell = editor->tableView() ? qobject_cast<ImportArtworkCell *>(editor->tableView()->cellForRow(IndexPath(0, 0)))
                                         : nullptr;
        return cell ? cell->imgView()->image().size() : QSize();
    };
    // Waits up to 30 s until the artwork cell shows a picture of the cover's full size.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            tick(0.01);
            return shownCover() == coverSize;
        },
        std::chrono::seconds(30)));
    // No busy stretch of the loop may reach 100 ms and no wait a full second; the leading comment
    // puts a decode on the GUI thread at about half a second.
    EXPECT_LT(gaps.longestBusyMs(), 100) << "the GUI thread decoded the cover";
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the GUI thread waited for the cover";
}

// A huge picture chosen in the photo library's file dialog is decoded on a worker: the window
// answers meanwhile, and the picture comes back once.
TEST_F(ImportViewControllerTest, AHugePictureChosenInTheFileDialogIsDecodedWhileTheWindowAnswers)
{
    const auto [bytes, size] = hugeJpeg();
    ASSERT_GE(bytes.size(), 20 * 1000 * 1000);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("huge.jpg"));
    ASSERT_TRUE(test::media::writeFile(file, bytes));
    QWidget parent;
    QList<std::optional<QImage>> answers;
    // Records each answer, so a second answer for the same pick would show.
    PhotoPicker::fileDialog()->pick(&parent, [&answers](std::optional<QImage> picture) { answers.append(picture); });
    auto *dialog = parent.findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);

    test::EventLoopGaps gaps;
    gaps.start();
    // Emitting fileSelected acts as the user choosing the file, without going through the dialog's
    // own accept.
    Q_EMIT dialog->fileSelected(file);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            tick(0.01);
            return !answers.isEmpty();
        },
        std::chrono::seconds(30)));
    EXPECT_LT(gaps.longestBusyMs(), 100) << "the GUI thread decoded the picture";
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the GUI thread waited for the picture";
    ASSERT_EQ(answers.size(), 1);
    ASSERT_TRUE(answers.first().has_value());
    EXPECT_EQ(answers.first()->size(), size);
    // Rejecting the dialog after the answer must not bring a second answer.
    dialog->reject();
    tick(0.1);
    EXPECT_EQ(answers.size(), 1) << "one answer per pick";
}

// What the editor asks of a file with a huge tag (its duration when the record has none, whether
// it has a video track when the shared probe has been emptied) is read on a worker: the window
// answers meanwhile, and the row or the menu shows the answer once it is back.
TEST_F(ImportViewControllerTest, AFileWithAHugeTagIsAskedWhileTheWindowAnswers)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("crowded.mp3"));
    // Writes an MP3 with a huge tag into a temporary folder.
    ASSERT_TRUE(test::media::makeCrowdedMp3(file, QStringLiteral("Crowded")));
    Metadata withDuration = songMetadata();
    // A record duration of 1000 ms means the second case needs no duration read, so only the probe
    // is asked of the file.
    withDuration.duration = 1000;
    struct Case
    {
        const char *what;
        std::optional<Metadata> metadata;
        std::function<void(ImportViewController *)> ask;
        std::function<bool(ImportViewController *)> answered;
    };
    // Reads the trim row's extra label, where the range appears once the duration is known.
    const auto trimText = [](ImportViewController *editor) {
        auto *cell = qobject_cast<ImportDetailCell *>(editor->tableView()->cellForRow(IndexPath(0, 1)));
        return cell ? cell->extraLabel()->text() : QString();
    };
    // With no record, the editor must read the duration itself, and a one-second file reads 0:00 -
    // 0:01. With a duration on record, the probe is cleared and the kind menu opened, and three
    // entries mean no video track.
    const Case cases[] = {
        { "the duration of a song without one in its record", std::nullopt, [](ImportViewController *) {},
            [&](ImportViewController *editor) { return trimText(editor) == QStringLiteral("0:00 - 0:01"); } },
        { "the kind menu with the probe emptied", withDuration,
            [](ImportViewController *editor) {
                MediaProbe::clear();
                editor->presentDropdownMenu();
            },
            [](ImportViewController *editor) {
                auto *nav = qobject_cast<NavigationController *>(editor->presentedViewController());
                auto *menu = nav ? qobject_cast<DropdownMenu *>(nav->viewControllers().value(0)) : nullptr;
                return menu && menu->items().size() == 3; // no video track
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the shared probe so no earlier result can answer without reading the file.
        MediaProbe::clear();
        // The file's read stalls until the gate opens, as on a share that hangs: a GUI thread
        // that read it is caught by the thread it reads on, and would be held for seconds.
        test::GatedMediaModule gate;
        // Blocks reads of this file name until the gate opens.
        gate.close(QFileInfo(file).fileName());
        test::EventLoopGaps gaps;
        gaps.start();
        ImportViewController *editor = open(ImportItem(MediaKind::song, file, c.metadata));
        c.ask(editor);
        // First waits until a reader is blocked at the gate, so the question is really in flight.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                tick(0.01);
                return gate.waiters() > 0;
            },
            std::chrono::seconds(60)));
        // While the read is held, the editor must not yet show an answer.
        EXPECT_FALSE(c.answered(editor)) << "answered before the file was read";
        gate.open();
        EXPECT_TRUE(test::waitUntil(
            [&] {
                tick(0.01);
                return c.answered(editor);
            },
            std::chrono::seconds(60)));
        // Once answered, the GUI thread must not have read the file itself, nor have waited two
        // seconds in one stretch.
        EXPECT_EQ(gate.guiThreadReads(), 0) << "the GUI thread read the file";
        // A GUI thread that waited on the file's read would be held for the gate's ten seconds.
        EXPECT_LT(gaps.longestWallMs(), 2000) << "the GUI thread waited for the file";
        // Closes any open menu, then imports. The song was never trimmed, so it arrives without a
        // range.
        if (editor->presentedViewController())
            editor->presentedViewController()->dismiss(false);
        tick(0.6);
        editor->importButtonTapped();
        EXPECT_TRUE(test::waitUntil([&] {
            tick(0.1);
            return !manager->imported.isEmpty();
        }));
        ASSERT_EQ(manager->imported.size(), 1);
        EXPECT_EQ(manager->imported.first().timeRange, MediaTimeRange::zero()) << "the whole song, untrimmed";
        // Resets the manager and closes the editor before the next case.
        manager->imported.clear();
        presenter->dismiss(false);
        tick(0.1);
    }
}

} // namespace
