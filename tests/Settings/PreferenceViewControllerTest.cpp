/*
 * Drives the preference screen through its table, switches, alert sheets and accessibility
 * interfaces, and checks what each row shows and does. The fixture registers the screens and
 * installs shared URL-opener and service-process objects whose recorded calls the tests read. It
 * then waits for pending preference writes and deletes both preference files and the download
 * folder, so every test starts from defaults. show() builds a window with the screen inside a
 * navigation controller. Tests act through didSelectRow, QTest key and mouse presses and
 * environment variables, and the maintenance tests plant links to outside folders and check that
 * nothing behind them changes.
 */
#include "Settings/PreferenceViewController.h"

#include "Shell/MainStoryboard.h"
#include "App/Preferences.h"
#include "Controls/Loaders/LoaderView.h"
#include "Controls/Loaders/SpinnerView.h"
#include "Entries/Entry.h"
#include "Entries/EntryViewModel.h"
#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/AccessibilityBusAnswers.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Switch.h"
#include "Settings/GuideViewController.h"
#include "Settings/PagingViewController.h"
#include "Settings/PreferenceButtonCell.h"
#include "Settings/PreferenceSwitchCell.h"
#include "Settings/SettingsFakes.h"
#include "Support/Decoy.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace tarnik;
using namespace tarnik::test;

namespace {

class SettingsTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        MainStoryboard::registerScreens();
        // Installed before show() builds the screen, so the URLs the screen opens and the services
        // it ends land in these objects' lists, which the tests read.
        UrlOpener::setShared(opener);
        ServiceProcess::setShared(companion);
        // A change of an earlier test still waiting would land after the files went.
        ASSERT_TRUE(Preferences::waitUntilWritten());
        // The app's file and the companion's file are both removed, so values read back are either
        // defaults or what the test itself wrote.
        QFile::remove(Preferences::preferencesFilePath());
        QFile::remove(Preferences::Saltrig::preferencesFilePath());
        QDir(Preferences::downloadsPath()).removeRecursively();
    }
    void TearDown() override
    {
        // The shared objects are cleared after the base tear-down, so nothing stays installed that
        // points at this fixture's members once it goes.
        ScreenTest::TearDown();
        UrlOpener::setShared(nullptr);
        ServiceProcess::setShared(nullptr);
    }
    // Builds a new window and screen on each call. The explicit layout after settle() makes the
    // first rows' cells exist before cell() asks for them.
    void show()
    {
        makeWindow();
        screen = new PreferenceViewController;
        navigation = new NavigationController(screen);
        window->setRootViewController(navigation);
        settle();
        screen->tableView()->layoutIfNeeded();
    }
    // cellForRow gives cells only for rows on screen, so the row is first scrolled to the middle
    // without animation and laid out again. IndexPath takes the row first and then the section,
    // the reverse of this helper's arguments.
    TableViewCell *cell(int section, int row)
    {
        screen->tableView()->scrollToRow(IndexPath(row, section), TableView::ScrollPosition::middle, false);
        screen->tableView()->layoutIfNeeded();
        return screen->tableView()->cellForRow(IndexPath(row, section));
    }
    // Null when nothing is presented or when the presented screen is not an alert, so one
    // ASSERT_TRUE on the result checks both.
    AlertController *alert(ViewController *from) const
    {
        return qobject_cast<AlertController *>(from->presentedViewController());
    }
    // Creates the parent folders first. The file holds one byte, so a folder containing it counts
    // as not empty.
    static void makeFile(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }

    // The loader test moves time forward with advance() on this clock instead of waiting in real
    // time.
    std::unique_ptr<Dispatch::VirtualClock> clock = std::make_unique<Dispatch::VirtualClock>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeServiceProcess> companion = std::make_shared<FakeServiceProcess>();
    // Set by show() and null until then, so every test calls show() before it uses screen or
    // navigation.
    PreferenceViewController *screen = nullptr;
    NavigationController *navigation = nullptr;
};

TEST_F(SettingsTest, SectionsRowsAndFooters)
{
    // The first section holds four switch rows and each other section holds one row. The
    // hide-unsupported key has a raw identifier but no row among the titles.
    show();
    TableView *table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 7);
    QList<int> rows;
    QStringList titles;
    for (int section = 0; section < 7; ++section) {
        rows.append(table->numberOfRows(section));
        for (const PreferenceViewController::Item &item : screen->items().at(section).elements)
            titles.append(item.title());
    }
    EXPECT_EQ(rows, QList<int>({ 4, 1, 1, 1, 1, 1, 1 }));
    EXPECT_FALSE(titles.contains(QStringLiteral("Hide Unsupported Files")));
    EXPECT_EQ(titles.at(6), QStringLiteral("Reset Tarnik"));
    EXPECT_EQ(*screen->items().at(4).footerTitle,
        QStringLiteral("Remove Tarnik's cached and unused files to free up disk space."));
    // The last footer must contain the year of the system date, so the check holds in whatever
    // year it runs.
    EXPECT_TRUE(screen->items().at(6).footerTitle->contains(QString::number(QDate::currentDate().year())));

    // Rows and switches answer to their titles.
    auto *switchCell = qobject_cast<PreferenceSwitchCell *>(cell(0, 1));
    ASSERT_TRUE(switchCell);
    EXPECT_EQ(switchCell->switchButton()->accessibleName(), QStringLiteral("Show Image Thumbnail"));
    auto *buttonCell = qobject_cast<PreferenceButtonCell *>(cell(4, 0));
    ASSERT_TRUE(buttonCell);
    EXPECT_EQ(buttonCell->accessibleName(), QStringLiteral("Empty Cache"));
    TableViewCell *version = cell(6, 0);
    ASSERT_TRUE(version && version->detailTextLabel());
    EXPECT_EQ(version->detailTextLabel()->text(), PreferenceViewController::Constants::appVersion());
    // Only the maintenance rows highlight.
    EXPECT_FALSE(screen->shouldHighlightRow(table, IndexPath(0, 0)));
    EXPECT_FALSE(screen->shouldHighlightRow(table, IndexPath(0, 6)));
    EXPECT_TRUE(screen->shouldHighlightRow(table, IndexPath(0, 3)));
}

TEST_F(SettingsTest, EverySwitchReadsAndWritesItsKey)
{
    using Id = PreferenceViewController::Identifier;
    // section and row locate the switch, read fetches the stored value, and clearsRowCache says
    // whether toggling must drop the cached entry view models.
    struct Case
    {
        int section;
        int row;
        std::function<bool()> read;
        bool clearsRowCache;
    };
    const QList<Case> cases {
        { 0, 0, [] { return Preferences::showHidden(); }, false },
        { 0, 1, [] { return Preferences::showImageThumbnail(); }, true },
        { 0, 2, [] { return Preferences::showVideoThumbnail(); }, true },
        { 0, 3, [] { return Preferences::Saltrig::shouldNotifyOnCompletion(); }, false },
        { 1, 0, [] { return Preferences::Saltrig::shouldAddFadeInFadeOut(); }, false },
        { 2, 0, [] { return Preferences::usePersistentCache(); }, false },
    };
    show();
    for (const Case &c : cases) {
        // The trace is section * 10 + row: section 0 row 3 prints 3, and section 1 row 0 prints
        // 10.
        SCOPED_TRACE(c.section * 10 + c.row);
        auto *row = qobject_cast<PreferenceSwitchCell *>(cell(c.section, c.row));
        ASSERT_TRUE(row);
        const bool before = c.read();
        EXPECT_EQ(row->switchButton()->isOn(), before);
        const Entry entry(QStringLiteral("/x.mp3"), QStringLiteral("x.mp3"), EntryType::regular, IndexPath());
        // A view model is cached before each click so that its removal, or its survival, can be
        // seen. Only the two thumbnail switches are expected to drop it.
        viewModelCache().setObject(QStringLiteral("row"), std::make_shared<EntryViewModel>(entry));
        QTest::mouseClick(row->switchButton(), Qt::LeftButton);
        EXPECT_EQ(c.read(), !before);
        EXPECT_EQ(viewModelCache().object(QStringLiteral("row")) == nullptr, c.clearsRowCache);
    }
    // The companion's keys go to its own file, the others to the app's.
    EXPECT_TRUE(Preferences::Saltrig::value(Preferences::Saltrig::Key::shouldAddFadeInFadeOut).has_value());
    EXPECT_FALSE(Preferences::value(Preferences::Key::hideUnsupported).has_value());
    EXPECT_EQ(PreferenceViewController::identifierFromRawValue(11), std::nullopt);
    EXPECT_EQ(PreferenceViewController::identifierFromRawValue(0), Id::hideUnsupported);
}

TEST_F(SettingsTest, ASwitchRowIsACheckBoxTheKeyboardToggles)
{
    show();
    // The window has to be active for the key presses below to reach the focused table.
    QApplication::setActiveWindow(window.get());
    TableView *table = screen->tableView();
    auto *row = qobject_cast<PreferenceSwitchCell *>(cell(0, 0));
    ASSERT_TRUE(row);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Show Hidden Files"));
    EXPECT_TRUE(face->state().checkable);
    const bool before = Preferences::showHidden();
    EXPECT_EQ(face->state().checked, before);

    // The keyboard on the row: Space and Return toggle its switch, and the setting with it.
    table->setFocus(Qt::TabFocusReason);
    // Home moves the table's focus to its first row, the Show Hidden Files switch.
    QTest::keyClick(table, Qt::Key_Home);
    settle();
    ASSERT_EQ(table->focusedCell(), row);
    const struct
    {
        Qt::Key key;
        bool on;
    } presses[] = { { Qt::Key_Space, !before }, { Qt::Key_Return, before }, { Qt::Key_Space, !before } };
    for (const auto &press : presses) {
        QTest::keyClick(table, press.key);
        settle();
        EXPECT_EQ(Preferences::showHidden(), press.on) << press.key;
        EXPECT_EQ(row->switchButton()->isOn(), press.on) << press.key;
        EXPECT_EQ(face->state().checked, press.on) << press.key;
    }
    // A screen reader's press toggles it too.
    ASSERT_TRUE(face->actionInterface());
    // This fourth toggle follows three key toggles, so it brings the setting back to its starting
    // value.
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(Preferences::showHidden(), before);
}

// Screen readers say a list's length by counting its children that are rows. The table knows only
// the rows on screen, so it holds none itself: they stand in an unnamed object under it, and the
// table is announced without a count instead of with the number of rows that happen to show.
TEST_F(SettingsTest, TheTableIsReadWithoutACountOfTheRowsOnScreen)
{
    show();
    TableView *table = screen->tableView();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The row container is the direct child with the Client role and no backing object. No direct
    // child may itself be a list item or a check box.
    QAccessibleInterface *rows = nullptr;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        ASSERT_TRUE(child) << i;
        EXPECT_EQ(list->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), list) << i;
        EXPECT_NE(child->role(), QAccessible::ListItem) << i;
        EXPECT_NE(child->role(), QAccessible::CheckBox) << i;
        if (child->role() == QAccessible::Client && !child->object())
            rows = child;
    }
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->text(QAccessible::Name).isEmpty());

    // Every shown row is there once (with the section words drawn as rows), its switch still a
    // check box with the setting's state.
    QList<QObject *> held;
    for (int i = 0; i < rows->childCount(); ++i) {
        QAccessibleInterface *row = rows->child(i);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row->parent(), rows) << i;
        EXPECT_EQ(rows->indexOfChild(row), i) << i;
        held.append(row->object());
    }
    // Every visible cell appears exactly once among the container's children. Extra children, such
    // as the section words drawn as rows, are allowed.
    ASSERT_FALSE(table->visibleCells().isEmpty());
    for (TableViewCell *cell : table->visibleCells())
        EXPECT_EQ(held.count(cell), 1) << cell->accessibleName().toStdString();
    ASSERT_GE(rows->childCount(), 1);
    QAccessibleInterface *first = rows->child(0);
    // The first child is the cell for section 0, row 0.
    EXPECT_EQ(first->object(), table->cellForRow(IndexPath(0, 0)));
    EXPECT_EQ(first->role(), QAccessible::CheckBox);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Show Hidden Files"));
    EXPECT_EQ(first->state().checked, Preferences::showHidden());
    // Still a row whose path the bridge reuses, which screen readers must not cache.
    constexpr quint64 transient = quint64(1) << 28;
    EXPECT_TRUE(AccessibilityBusAnswers::checkableStates(first).value_or(0) & transient);
}

TEST_F(SettingsTest, TabReachesTheSwitchesInTheOrderTheyAreDrawn)
{
    show();
    QApplication::setActiveWindow(window.get());
    // Tab starts from the focused table, so the first press reaches the topmost switch.
    TableView *table = screen->tableView();
    table->setFocus(Qt::TabFocusReason);
    QList<Switch *> shown;
    // Only switches visible in the window count; cells scrolled out of view are not Tab stops
    // here.
    for (Switch *control : table->findChildren<Switch *>()) {
        if (control->isVisibleTo(window.get()))
            shown.append(control);
    }
    // At least the four switches of the first section must be on screen.
    ASSERT_GE(shown.size(), 4);
    // Sorted by top edge in table coordinates, which is the order in which the switches are drawn.
    std::sort(shown.begin(), shown.end(), [table](const Switch *a, const Switch *b) {
        return a->mapTo(table, QPoint()).y() < b->mapTo(table, QPoint()).y();
    });
    QStringList drawn;
    for (const Switch *control : shown)
        drawn.append(control->accessibleName());
    QStringList reached;
    for (int i = 0; i < shown.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *control = qobject_cast<Switch *>(QApplication::focusWidget());
        reached.append(control ? control->accessibleName() : QStringLiteral("(not a switch)"));
    }
    // Compared as joined text, so a failure prints both orders in full.
    EXPECT_EQ(reached.join(QStringLiteral(", ")).toStdString(), drawn.join(QStringLiteral(", ")).toStdString());
}

TEST_F(SettingsTest, ResetRestoresTheAppDefaultsOnly)
{
    // Two app switches and one companion value are changed, and the inbox is filled, before the
    // reset.
    Preferences::setShowHidden(true);
    Preferences::setShowImageThumbnail(false);
    Preferences::Saltrig::setShouldAddFadeInFadeOut(false);
    makeFile(Preferences::inboxPath() + QStringLiteral("/doc.mp3"));
    show();
    screen->didSelectRow(screen->tableView(), IndexPath(0, 3));
    settle();
    AlertController *sheet = alert(screen);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle(),
        QStringLiteral("Are you sure you wish to reset Tarnik to its factory "
                       "configuration?\nAn app shutdown and relaunch is required afterwards."));
    // The Reset action is found by its title, not by its position in the sheet.
    for (AlertControllerAction *action : sheet->actions()) {
        if (action->title() == QStringLiteral("Reset"))
            sheet->tapAction(action);
    }
    settle();
    // The app's preference file is gone and the inbox is still there but empty. The companion's
    // value stays false, so the companion's file is kept.
    EXPECT_FALSE(QFile::exists(Preferences::preferencesFilePath()));
    EXPECT_TRUE(QDir(Preferences::inboxPath()).exists());
    EXPECT_TRUE(QDir(Preferences::inboxPath()).isEmpty());
    EXPECT_FALSE(Preferences::Saltrig::shouldAddFadeInFadeOut());
    auto *hidden = qobject_cast<PreferenceSwitchCell *>(cell(0, 0));
    auto *images = qobject_cast<PreferenceSwitchCell *>(cell(0, 1));
    // The switches show the app defaults again: hidden files off and image thumbnails on.
    EXPECT_FALSE(hidden->switchButton()->isOn());
    EXPECT_TRUE(images->switchButton()->isOn());
}

TEST_F(SettingsTest, MaintenanceActionsOnTheDownloadFolder)
{
    const QString downloads = Preferences::downloadsPath();
    // Two downloads.28 database files, which Empty Cache keeps, plus a song and a subfolder, which
    // it removes. fill() is called again before the repair.
    const auto fill = [&] {
        makeFile(downloads + QStringLiteral("/downloads.28.sqlitedb"));
        makeFile(downloads + QStringLiteral("/downloads.28.sqlitedb-wal"));
        makeFile(downloads + QStringLiteral("/song.mp3"));
        makeFile(downloads + QStringLiteral("/partial/part.1"));
    };
    fill();
    makeFile(Preferences::inboxPath() + QStringLiteral("/doc.mp3"));
    show();
    // Row 0 of section 4 is Empty Cache. It keeps only the database files, empties the inbox and
    // ends no companion.
    screen->didSelectRow(screen->tableView(), IndexPath(0, 4));
    EXPECT_EQ(QDir(downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList({ QStringLiteral("downloads.28.sqlitedb"), QStringLiteral("downloads.28.sqlitedb-wal") }));
    EXPECT_TRUE(QDir(Preferences::inboxPath()).exists());
    EXPECT_TRUE(QDir(Preferences::inboxPath()).isEmpty());
    EXPECT_TRUE(companion->ended.isEmpty());
    // The overlay says what happens and goes 2 s after it was asked for.
    const auto loaders = [&] { return navigation->view()->findChildren<LoaderView *>(); };
    ASSERT_EQ(loaders().size(), 1);
    EXPECT_EQ(loaders().first()->label()->text(), QStringLiteral("Cleaning..."));
    // At 1.9 s the overlay is still there. Another 0.2 s makes 2.1 s in all, past the 2 s mark.
    clock->advance(1.9);
    settle();
    EXPECT_EQ(loaders().size(), 1);
    clock->advance(0.2);
    settle();
    // Deferred deletes are run so that the removed overlay is really destroyed and no longer found
    // by findChildren.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loaders().isEmpty());

    // The repair empties the folder, then ends the companion, which owns the downloads here.
    fill();
    // Section 5 is Fix Downloads Database.
    screen->didSelectRow(screen->tableView(), IndexPath(0, 5));
    EXPECT_TRUE(QDir(downloads).isEmpty());
    EXPECT_EQ(companion->ended, QStringList { QStringLiteral("com.quilmera.saltrig.center") });
    EXPECT_TRUE(screen->tableView()->indexPathsForSelectedRows().isEmpty());
}

TEST_F(SettingsTest, MaintenanceReportsOnlyRealFailures)
{
    // Static, because the message handler is a plain function pointer and a lambda without
    // captures cannot reach a local variable.
    static QStringList printed;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { printed.append(message); });
    // With TARNIK_DEBUG set, the maintenance diagnostics are printed and reach the handler above.
    // The variable is unset at the end.
    qputenv("TARNIK_DEBUG", "1");
    const QString downloads = Preferences::downloadsPath();
    // The first line of each diagnostic that reports a failure.
    const auto reports = [] {
        QStringList found;
        for (const QString &line : std::as_const(printed))
            if (line.contains(QStringLiteral("Error")))
                found.append(line.mid(line.indexOf(QStringLiteral("]: ")) + 3).section(u'\n', 0, 0));
        return found;
    };
    show();
    const struct
    {
        const char *name;
        std::function<void()> prepare;
        std::optional<QString> companionFailure;
        QStringList expected;
    } rows[] = {
        { "no download folder", [&] { QDir(downloads).removeRecursively(); }, std::nullopt, {} },
        { "no inbox and no download folder",
            [&] {
                QDir(downloads).removeRecursively();
                QDir(Preferences::inboxPath()).removeRecursively();
            },
            std::nullopt, {} },
        { "a file where the folder should be",
            [&] {
                QDir(downloads).removeRecursively();
                makeFile(downloads);
            },
            std::nullopt,
            { QStringLiteral("An error occurred while emptying Tarnik's cache."),
                QStringLiteral("Error Occurred while fixing downloads.28.* files.") } },
        { "a companion that cannot be ended", [&] { QDir(downloads).removeRecursively(); },
            QStringLiteral("Operation not permitted"), { QStringLiteral("Failed to restart the companion service.") } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        // A null failure lets the companion end normally. The ended list is cleared, so each row
        // counts its own call.
        companion->failure = row.companionFailure;
        companion->ended.clear();
        printed.clear();
        // Empty Cache runs first and Fix Downloads Database second, and their diagnostics are read
        // together.
        screen->didSelectRow(screen->tableView(), IndexPath(0, 4));
        screen->didSelectRow(screen->tableView(), IndexPath(0, 5));
        EXPECT_EQ(reports(), row.expected);
        EXPECT_EQ(companion->ended.size(), 1) << "the companion is ended whatever the folder held";
        EXPECT_TRUE(QDir(Preferences::inboxPath()).exists());
        EXPECT_TRUE(screen->tableView()->indexPathsForSelectedRows().isEmpty());
        // Removes the plain file that a row may have left at the folder's path, before the next
        // row prepares.
        QFile::remove(downloads);
    }
    qunsetenv("TARNIK_DEBUG");
    qInstallMessageHandler(previous);
}

TEST_F(SettingsTest, NothingALinkLeadsToIsDeletedByEmptyingFixingOrResetting)
{
    // The person's own folder, put where one of the app's folders belongs (the person, or any
    // program of theirs, can make such a link): it holds files named as the app's own are.
    const QString home = Preferences::homeDirectory();
    const QString inbox = Preferences::inboxPath();
    const QStringList ownNames { QStringLiteral("downloads.28.sqlitedb"), QStringLiteral("com.quilmera.tarnik.plist"),
        QStringLiteral("Downloads/song.mp3") };
    const struct
    {
        const char *name;
        QString link;
    } places[] = {
        { "the download folder", Preferences::downloadsPath() },
        { "the media folder", home + QStringLiteral("/Media") },
        { "the inbox", inbox },
        { "a folder above the inbox", home + QStringLiteral("/Library/Application Support") },
        { "the settings folder", Preferences::preferencesDirectory() },
        { "the documents folder", home },
    };
    // Each decoy gets its own folder under this temporary folder, named after its place and
    // action, so no decoy reuses another's contents.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    show();
    for (const auto &place : places) {
        const struct
        {
            const char *name;
            std::function<void()> act;
        } actions[] = {
            { "Empty Cache", [&] { screen->didSelectRow(screen->tableView(), IndexPath(0, 4)); } },
            { "Fix Downloads Database", [&] { screen->didSelectRow(screen->tableView(), IndexPath(0, 5)); } },
            { "Reset", [&] { screen->reset(); } },
        };
        for (const auto &action : actions) {
            SCOPED_TRACE(std::string(place.name) + ", " + action.name);
            // The decoy holds files under the app's own names. The link is made at the place, the
            // action runs, and the decoy's contents must equal what it held at first.
            const test::Decoy decoy(elsewhere.filePath(QString::fromLatin1(place.name) + QLatin1Char(' ')
                                        + QString::fromLatin1(action.name)),
                ownNames);
            ASSERT_TRUE(decoy.isMade());
            ASSERT_TRUE(decoy.linkFrom(place.link));
            action.act();
            settle();
            EXPECT_EQ(decoy.contents(), decoy.original());
            // Only the link is removed, which leaves the place free for the next decoy.
            QFile::remove(place.link);
        }
    }
    // The app's own folders work again afterwards.
    makeFile(Preferences::downloadsPath() + QStringLiteral("/song.mp3"));
    screen->didSelectRow(screen->tableView(), IndexPath(0, 5));
    EXPECT_TRUE(QDir(Preferences::downloadsPath()).isEmpty());
}

TEST_F(SettingsTest, SupportMailLinkAndItsFailures)
{
    // The address comes from TARNIK_SUPPORT_ADDRESS. The body carries the app name, the version
    // and the device identifier given.
    qputenv("TARNIK_SUPPORT_ADDRESS", "help@example.org");
    const QUrl url = PreferenceViewController::supportMailUrl(QStringLiteral("DEVICE-1"));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("help@example.org"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Tarnik App Query"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("App: Tarnik\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Version: ") + PreferenceViewController::Constants::appVersion()));
    EXPECT_TRUE(body.contains(QStringLiteral("UDID: DEVICE-1")));
    qunsetenv("TARNIK_SUPPORT_ADDRESS");

    show();
    // No mail handler: refused at once, whatever the companion would say.
    PreferenceViewController::sendMail(screen);
    settle();
    ASSERT_TRUE(alert(screen));
    EXPECT_EQ(alert(screen)->alertTitle(), QStringLiteral("Message Failure"));
    alert(screen)->tapAction(alert(screen)->actions().first());
    settle();

    // A handler, but no companion on the bus: the identifier is missing.
    opener->handledSchemes = { QStringLiteral("mailto") };
    PreferenceViewController::sendMail(screen);
    QTRY_VERIFY_WITH_TIMEOUT(alert(screen) != nullptr, 15000);
    settle();
    EXPECT_EQ(alert(screen)->alertTitle(), QStringLiteral("Error Occurred"));
    EXPECT_TRUE(opener->opened.isEmpty());
}

TEST_F(SettingsTest, TutorialOpensOnlyAWebAddressFromItsPage)
{
    struct Case
    {
        QByteArray body;
        bool opens;
    };
    // Only http and https addresses open, and a trailing newline is accepted. The file and
    // javascript schemes, plain text, a body of raw bytes and an empty body are refused.
    const QList<Case> cases { { "https://videos.example.org/tutorial\n", true }, { "http://example.org/v", true },
        { "file:///etc/passwd", false }, { "javascript:alert(1)", false }, { "not an address", false },
        { "\xff\xfe", false }, { "", false } };
    for (const Case &c : cases)
        EXPECT_EQ(PreferenceViewController::tutorialVideoUrl(c.body).has_value(), c.opens) << c.body.toStdString();

    // The page is fetched over a loopback server and its address opened.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Answers each request with a fixed body and closes. Content-Length 27 is the address's 25
    // characters plus CRLF.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Length: 27\r\nConnection: close\r\n\r\nhttps://example.org/video\r\n");
            socket->disconnectFromHost();
        });
    });
    // TARNIK_TUTORIAL_URL points the fetch at the loopback port just opened.
    qputenv("TARNIK_TUTORIAL_URL", QStringLiteral("http://127.0.0.1:%1/tutorial").arg(server.serverPort()).toUtf8());
    PreferenceViewController::viewVideoTutorial();
    // Waits up to 10 s for exactly one opened address. The trailing CRLF of the body is not part
    // of it.
    QTRY_COMPARE_WITH_TIMEOUT(opener->opened.size(), 1, 10000);
    EXPECT_EQ(opener->opened.first(), QUrl(QStringLiteral("https://example.org/video")));
    qunsetenv("TARNIK_TUTORIAL_URL");
}

TEST_F(SettingsTest, InfoSheetOffersTheGuideAndInstructionsPageCloses)
{
    show();
    // The info button shows the bundle's "more" picture.
    const std::optional<QString> more
        = Bundle::main().pathForResource(QStringLiteral("more"), QStringLiteral("svg"), QStringLiteral("images"));
    ASSERT_TRUE(more);
    // Both images are rendered at 24x24 pixels, so the bar's icon is compared pixel for pixel with
    // the bundle's more.svg.
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->image().pixmap(24, 24).toImage(),
        QIcon(*more).pixmap(24, 24).toImage());
    screen->infoButtonTapped(screen->navigationItem()->rightBarButtonItem());
    settle();
    AlertController *sheet = alert(screen);
    ASSERT_TRUE(sheet);
    QStringList titles;
    for (AlertControllerAction *action : sheet->actions())
        titles.append(action->title());
    EXPECT_EQ(titles,
        QStringList({ QStringLiteral("Video Tutorial"), QStringLiteral("How To Guide"),
            QStringLiteral("Contact Developer"), QStringLiteral("Cancel") }));
    // Action 1 is How To Guide, which presents the instructions inside a navigation controller.
    sheet->tapAction(sheet->actions().at(1));
    settle();
    auto *presented = qobject_cast<NavigationController *>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    auto *guide = qobject_cast<GuideViewController *>(presented->topViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->title(), QStringLiteral("Instructions"));
    // Only the stack view's direct labels count, one for each instruction text.
    const QList<QLabel *> labels = guide->stackView()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), GuideViewController::instructionTexts().size());
    EXPECT_EQ(labels.first()->accessibleName(), GuideViewController::instructionTexts().first());
    // The label text carries a line-height style, while its accessible name is the plain
    // instruction text.
    EXPECT_TRUE(labels.first()->text().contains(QStringLiteral("line-height")));
    // The paragraphs are the page's Tab stops, read by their names, and the page is named by its
    // title; the area around them is no stop of its own.
    for (QLabel *label : labels)
        EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus) << label->accessibleName().toStdString();
    EXPECT_FALSE(guide->view()->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *page = QAccessible::queryAccessibleInterface(guide->stackView()->parentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Pane);
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Instructions"));
    // Closing the guide dismisses the whole presented navigation controller.
    guide->close();
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(SettingsTest, ButtonsWithoutAnAddressAreDisabled)
{
    show();
    const struct
    {
        const char *tutorial;
        const char *webpage;
        bool tutorialEnabled;
        bool webpageEnabled;
    } rows[] = {
        { nullptr, nullptr, false, false },
        { "", "", false, false },
        { "file:///etc/hostname", "javascript:alert(1)", false, false },
        { "https://example.org/tutorial", "http://example.org", true, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tutorial ? row.tutorial : "unset");
        // A null value unsets the variable, so the first row really has it absent rather than
        // empty.
        for (const auto &[name, value] : { std::pair { "TARNIK_TUTORIAL_URL", row.tutorial },
                 std::pair { "TARNIK_WEBPAGE_URL", row.webpage } }) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        // The settings' info sheet.
        screen->infoButtonTapped(screen->navigationItem()->rightBarButtonItem());
        settle();
        AlertController *sheet = alert(screen);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->actions().first()->title(), QStringLiteral("Video Tutorial"));
        EXPECT_EQ(sheet->actions().first()->isEnabled(), row.tutorialEnabled);
        EXPECT_TRUE(sheet->actions().at(1)->isEnabled()) << "the instructions need no address";
        // Dismissed without animation, so the next row can present its own sheet.
        sheet->dismiss(false);
        settle();

        // The instructions page.
        GuideViewController instructions;
        instructions.loadViewIfNeeded();
        EXPECT_EQ(instructions.videoButton()->isEnabled(), row.tutorialEnabled);

        // The guide's slides.
        PagingViewController guide;
        guide.loadViewIfNeeded();
        // Buttons are grouped by their text. The slides hold two tutorial and two guide buttons,
        // one website button and one contact button.
        QMap<QString, QList<bool>> enabled;
        for (QPushButton *button : guide.view()->findChildren<QPushButton *>())
            enabled[button->text()].append(button->isEnabled());
        EXPECT_EQ(enabled.value(QStringLiteral("Video Tutorial")), QList<bool>({ row.tutorialEnabled, row.tutorialEnabled }));
        EXPECT_EQ(enabled.value(QStringLiteral("Website")), QList<bool> { row.webpageEnabled });
        EXPECT_EQ(enabled.value(QStringLiteral("How To Guide")), QList<bool>({ true, true }));
        EXPECT_EQ(enabled.value(QStringLiteral("Contact Developer")), QList<bool> { true });
    }
    qunsetenv("TARNIK_TUTORIAL_URL");
    qunsetenv("TARNIK_WEBPAGE_URL");
}

} // namespace
