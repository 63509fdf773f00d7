/*
 * Tests the share sheet and its activities on the desktop. Each test points the XDG data folders
 * at a temporary directory and writes desktop entries or files there. It then checks what the
 * sheet shows, which applications are found for a MIME type, how icons and command lines are
 * built, and how Save Image, Open In and completion reporting behave. SetUp must run before any
 * entry is written, because it redirects XDG_DATA_HOME and XDG_DATA_DIRS and registers the editor
 * factory; TearDown restores both variables and removes the factory. The sheet tests present from
 * a root view controller in a window made by makeWindow, and settle lets queued UI work finish.
 */
#include "ImportEditor/ImportActivity.h"
#include "ImportEditor/ImportViewController.h"
#include "ImportEditor/OpenInActivity.h"
#include "ImportEditor/PreviewActivity.h"
#include "Platform/DesktopApplications.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Support/MediaFixtures.h"
#include "Support/UiTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>
#include <sys/stat.h>

using namespace tarnik;

namespace {

// One row of the sheet-contents table: a file name under the test folder, flags that choose which
// activities sheetTitles adds and which types it excludes, and the titles the sheet is expected to
// show, in order.
struct Kind
{
    const char *file;
    // Adds the three audio import activities.
    bool exportable;
    // Adds the three video imports as well; only read when exportable is set.
    bool video;
    // Image files exclude contact and print; every other kind excludes copy and camera roll.
    bool image;
    QStringList titles;
};

// The system data folder the tests see: no applications, but the MIME
// database, which the file kinds are read from. One for the whole run, as the
// MIME database is loaded once.
QString systemData()
{
    // Function-local statics are made once, on the first call, so every test gets the same path
    // and the link is attempted only once.
    static QTemporaryDir folder;
    // Links the host's MIME folder in rather than copying it; the result is ignored, so if the
    // link fails the folder simply holds no MIME data.
    static const bool linked = QFile::link(QStringLiteral("/usr/share/mime"), folder.filePath(QStringLiteral("mime")));
    Q_UNUSED(linked);
    return folder.path();
}

class ShareActivitiesTest : public test::ScreenTest
{
protected:
    // Saves both XDG variables before overwriting them so TearDown can put them back, and gives
    // the user data folder an empty applications folder for writeEntry to fill.
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        savedDataHome = qgetenv("XDG_DATA_HOME");
        savedDataDirs = qgetenv("XDG_DATA_DIRS");
        // User data lives in this fixture's own folder, so entries written by one test never reach
        // another.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", systemData().toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("data/applications")));
        // Tells the main storyboard how to build the editor under its identifier;
        // OurActivitiesReportTheirEndSoTheCompletionRuns expects to find that editor presented
        // after an import.
        Storyboard::registerFactory(
            MainStoryboard::kName, ImportActivity::editorIdentifier, [] { return new ImportViewController; });
    }
    // Undoes SetUp in reverse order, then lets the base class tear down the screen.
    void TearDown() override
    {
        Storyboard::unregisterFactory(MainStoryboard::kName, ImportActivity::editorIdentifier);
        qputenv("XDG_DATA_HOME", savedDataHome);
        qputenv("XDG_DATA_DIRS", savedDataDirs);
        ScreenTest::TearDown();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes a minimal desktop entry into the user applications folder; mime is used as given, so
    // callers end it with the usual semicolon.
    void writeEntry(const QString &id, const QString &name, const QString &exec, const QString &mime)
    {
        QFile file(path(QStringLiteral("data/applications/") + id));
        // A fatal assertion in a void helper returns only from the helper, so the calling test
        // carries on after a failed open.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3\n")
                       .arg(name, exec, mime)
                       .toUtf8());
    }
    // The browser's own set for an entry, then the sheet as it shows them.
    QStringList sheetTitles(const Kind &kind, ViewController *presenter)
    {
        // The sheet takes these activities and they go with its session, so none are freed here.
        QList<Activity *> activities;
        if (kind.exportable) {
            activities << new ImportiTunesAudioActivity(presenter) << new ImportiTunesRingtoneActivity(presenter)
                       << new ImportiTunesPodcastActivity(presenter);
            if (kind.video)
                activities << new ImportiTunesMusicVideoActivity(presenter) << new ImportiTunesTVShowActivity(presenter)
                           << new ImportiTunesMovieActivity(presenter);
        }
        // Preview and Open In are added for every kind; whether they show is the sheet's decision,
        // which is how the folder row ends up with no titles.
        activities << new PreviewActivity(presenter) << new OpenInActivity(nullptr, presenter);
        const QString file = path(QString::fromLatin1(kind.file));
        // Only the last item names the file; the presenter, caption and empty image are there so
        // the items match what the browser shares.
        auto *sheet = new ActivityViewController(
            { QVariant::fromValue<QObject *>(presenter), QVariant(QStringLiteral("Shared using Tarnik.")),
                QVariant(QImage()), QVariant(QUrl::fromLocalFile(file)) },
            activities);
        // Example: for pic.png the excluded types are contact and print, so Copy and Save Image
        // still show; for song.mp3 the exclusions are copy and camera roll, which keeps those two
        // out of its list.
        sheet->setExcludedActivityTypes(kind.image
                ? QStringList { ActivityType::assignToContact, ActivityType::print }
                : QStringList { ActivityType::copyToPasteboard, ActivityType::saveToCameraRoll });
        QStringList titles;
        // Titles are collected while the sheet still exists, in the order it shows them, because
        // the table is compared exactly.
        for (Activity *activity : sheet->shownActivities())
            titles << activity->activityTitle();
        delete sheet;
        // The sheet's activities go with its session, which is deleted from the event loop: a
        // test that ends the process without turning it again would leave them behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return titles;
    }

    // Per-fixture temporary folder, removed with the fixture; SetUp asserts it was created.
    QTemporaryDir dir;
    // The values XDG_DATA_HOME and XDG_DATA_DIRS had before SetUp, restored in TearDown.
    QByteArray savedDataHome;
    QByteArray savedDataDirs;
};

TEST_F(ShareActivitiesTest, SheetContentsPerKindOfEntry)
{
    // The Viewer entry claims PNG, MP4 and MP3, so those three kinds get Open With, while
    // notes.xyz matches no entry.
    writeEntry(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("true %f"),
        QStringLiteral("image/png;video/mp4;audio/mpeg;"));
    // These files are left empty, so their kinds can come only from the file names.
    QFile(path(QStringLiteral("song.mp3"))).open(QIODevice::WriteOnly);
    QFile(path(QStringLiteral("clip.mp4"))).open(QIODevice::WriteOnly);
    QFile(path(QStringLiteral("notes.xyz"))).open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(path(QStringLiteral("pic.png")));
    // A folder rather than a file, for the last row.
    QDir().mkpath(path(QStringLiteral("folder")));
    // The sheets need a window with a root controller to present from.
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);

    const QStringList audioImports { QStringLiteral("Import to Music"), QStringLiteral("Import as Ringtone"),
        QStringLiteral("Import as Podcast") };
    const QStringList videoImports { QStringLiteral("Import as Music Video"), QStringLiteral("Import as TV Show"),
        QStringLiteral("Import as Movie") };
    // Example: clip.mp4 expects audioImports followed by videoImports, so six import titles come
    // before Preview.
    const QList<Kind> kinds {
        { "song.mp3", true, false, false,
            audioImports
                + QStringList { QStringLiteral("Preview"), QStringLiteral("Open In..."),
                    QStringLiteral("Open With") } },
        { "clip.mp4", true, true, false,
            audioImports + videoImports
                + QStringList { QStringLiteral("Preview"), QStringLiteral("Open In..."),
                    QStringLiteral("Open With") } },
        { "pic.png", false, false, true,
            { QStringLiteral("Preview"), QStringLiteral("Open In..."), QStringLiteral("Copy"),
                QStringLiteral("Save Image"), QStringLiteral("Open With") } },
        // No application takes it: the Open actions stay, Open In reports none when tapped.
        { "notes.xyz", false, false, false, { QStringLiteral("Preview"), QStringLiteral("Open In...") } },
        // A folder is no readable file: nothing to act on.
        { "folder", false, false, false, {} },
    };
    // The file name goes into the failure message so a mismatch names its row.
    for (const Kind &kind : kinds)
        EXPECT_EQ(sheetTitles(kind, root), kind.titles) << kind.file;
}

// The default application comes first, removed associations drop out, and other matching entries
// follow.
TEST_F(ShareActivitiesTest, OpenWithListsDefaultsFirstAndSkipsRemoved)
{
    writeEntry(QStringLiteral("alpha.desktop"), QStringLiteral("Alpha"), QStringLiteral("alpha %f"),
        QStringLiteral("image/png;"));
    // Beta uses %u rather than %f, but it is left out because of the removed association, not its
    // field code.
    writeEntry(QStringLiteral("beta.desktop"), QStringLiteral("Beta"), QStringLiteral("beta %u"),
        QStringLiteral("image/png;"));
    writeEntry(QStringLiteral("gamma.desktop"), QStringLiteral("Gamma"), QStringLiteral("gamma %f"),
        QStringLiteral("image/png;"));
    // A text-only entry that must not appear for PNG.
    writeEntry(QStringLiteral("text.desktop"), QStringLiteral("Text"), QStringLiteral("text %f"),
        QStringLiteral("text/plain;"));
    QFile list(path(QStringLiteral("data/applications/mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // mimeapps.list is written into the same applications folder as the entries.
    list.write("[Default Applications]\nimage/png=gamma.desktop\n[Removed Associations]\nimage/png=beta.desktop\n");
    list.close();

    QStringList names;
    for (const DesktopApplication &app : DesktopApplications::applicationsForMimeType(QStringLiteral("image/png")))
        names << app.name;
    // Expected: Gamma first as the default, then Alpha; Beta is removed and Text handles another
    // type.
    EXPECT_EQ(names, (QStringList { QStringLiteral("Gamma"), QStringLiteral("Alpha") }));
    // An unknown type gives an empty list rather than an error.
    EXPECT_TRUE(DesktopApplications::applicationsForMimeType(QStringLiteral("application/x-nothing")).isEmpty());
}

// An icon name is either an absolute file path or a bare name looked up in the pixmaps folder
// under the data home; missing files and an empty name give a null icon.
TEST_F(ShareActivitiesTest, ApplicationIconsComeFromAFileOrThePixmapsFolder)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path(QStringLiteral("own.png"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("data/pixmaps"))));
    // Saved under the name the bare-name case uses: legacy-viewer should find legacy-viewer.png.
    ASSERT_TRUE(picture.save(path(QStringLiteral("data/pixmaps/legacy-viewer.png"))));
    const struct
    {
        QString icon;
        bool found;
    } cases[] = {
        { path(QStringLiteral("own.png")), true },
        { QStringLiteral("legacy-viewer"), true },
        { path(QStringLiteral("missing.png")), false },
        { QStringLiteral("no-such-icon-anywhere"), false },
        { QString(), false },
    };
    for (const auto &c : cases) {
        DesktopApplication app;
        app.iconName = c.icon;
        // Only found versus not found is compared; the icon's pixels are not checked.
        EXPECT_EQ(!DesktopApplications::icon(app).isNull(), c.found) << c.icon.toStdString();
    }
}

TEST_F(ShareActivitiesTest, LaunchPassesAnAwkwardFileNameAsOneArgument)
{
    // The space in the script's own path tests a quoted program in Exec.
    const QString recorder = path(QStringLiteral("rec order.sh"));
    QFile script(recorder);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script prints each argument it receives on its own line, so the output shows how many
    // arguments arrived and what each holds.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    script.close();
    // Owner execute permission lets QProcess start the script directly.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    // The name starts with a dash and holds quotes, a command substitution and spaces.
    const QString awkward = path(QStringLiteral("-it's \"a\" $(rm) file.png"));
    DesktopApplication app;
    app.name = QStringLiteral("Recorder");
    // Exec quotes the program path, and %f stands for the file.
    app.exec = QStringLiteral("\"%1\" --open %f").arg(recorder);

    const QStringList argv = DesktopApplications::commandLine(app, awkward);
    // The file stays one whole argument, with no quotes or escapes added.
    ASSERT_EQ(argv, (QStringList { recorder, QStringLiteral("--open"), awkward }));
    QProcess process;
    // Started from an argument list, so no shell parses it and the $(rm) is never run.
    process.start(argv.first(), argv.mid(1));
    ASSERT_TRUE(process.waitForFinished(5000));
    // The script does not print its own name, so the output is just the two arguments.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
        QStringLiteral("--open\n") + awkward + QStringLiteral("\n"));

    // Quoting as desktop entries write it; an unterminated quote is refused.
    EXPECT_EQ(DesktopApplications::splitExec(QStringLiteral("a \"b c\" \"d\\\"e\" f")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d\"e"), QStringLiteral("f") }));
    // ok starts true so the test proves that splitExec sets it to false.
    bool ok = true;
    EXPECT_TRUE(DesktopApplications::splitExec(QStringLiteral("a \"b"), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

// Tapping an import action must both report completion through the sheet's handler and present the
// editor holding a ringtone record.
TEST_F(ShareActivitiesTest, OurActivitiesReportTheirEndSoTheCompletionRuns)
{
    QFile(path(QStringLiteral("song.mp3"))).open(QIODevice::WriteOnly);
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    // The only activity, so actions().first() is its button.
    auto *ringtone = new ImportiTunesRingtoneActivity(root);
    auto *sheet
        = new ActivityViewController({ QVariant(QUrl::fromLocalFile(path(QStringLiteral("song.mp3")))) }, { ringtone });
    QStringList completions;
    // Each call records its type and a yes or no, so a second call or a missing one shows up in
    // the list.
    sheet->setCompletionWithItemsHandler([&](const QString &type, bool completed) {
        completions << type + (completed ? QStringLiteral(" yes") : QStringLiteral(" no"));
    });
    root->present(sheet, true);
    settle();
    QPushButton *button = sheet->buttonFor(sheet->actions().first());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Import as Ringtone"));
    EXPECT_FALSE(button->icon().isNull()) << "each action shows its symbol";
    button->click();
    settle();
    // Exactly one completion, reported as done.
    EXPECT_EQ(completions, QStringList { QStringLiteral("Tarnik.ImportiTunesRingtoneActivity yes") });
    // The editor is expected as the first controller of a navigation controller presented on the
    // root.
    auto *navigation = qobject_cast<NavigationController *>(root->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    auto *editor = qobject_cast<ImportViewController *>(navigation->viewControllers().first());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->importItem());
    EXPECT_EQ(editor->importItem()->mediaKind, MediaKind::ringtone);
}

// Save Image puts a copy in the Pictures folder under a free name, never over a picture already
// there; a file swapped for a FIFO after it was chosen ends the activity as failed, at once,
// instead of holding the window until someone writes into the FIFO.
TEST_F(ShareActivitiesTest, SaveImageCopiesUnderAFreeNameAndNeverWaitsOnAFifo)
{
    // XDG_CONFIG_HOME is pointed at a folder whose user-dirs.dirs names a Pictures folder inside
    // the test folder; the scope guard restores it even when an ASSERT ends the test early.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("config"))));
    QFile dirs(path(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(path(QStringLiteral("Pictures"))) + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfig); });
    // Confirms the redirect took effect before anything is saved into Pictures.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), path(QStringLiteral("Pictures")));

    const QString picture = path(QStringLiteral("cover.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Pictures"))));
    // A file already named cover.png, so the copy has to take another name.
    QFile taken(path(QStringLiteral("Pictures/cover.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("already there");
    taken.close();

    // The file is chosen, and swapped (or not) before the activity runs.
    const auto save = [&](const std::function<void()> &meanwhile) {
        SaveImageActivity activity;
        activity.prepare({ QVariant(QUrl::fromLocalFile(picture)) });
        meanwhile();
        std::optional<bool> completed;
        QObject::connect(&activity, &Activity::finished, [&](bool done) { completed = done; });
        activity.perform();
        return completed;
    };
    // First run: nothing is swapped, so it finishes as done.
    EXPECT_EQ(save([] {}), std::optional<bool>(true));
    EXPECT_EQ(test::media::readFile(path(QStringLiteral("Pictures/cover.png"))), QByteArray("already there"));
    // Example: cover.png is taken, so the copy lands as cover 2.png, and it is read back red.
    EXPECT_EQ(QImage(path(QStringLiteral("Pictures/cover 2.png"))).pixel(0, 0), QColor(Qt::red).rgb());

    // Second run: the source becomes a FIFO after prepare.
    EXPECT_EQ(save([&] {
        ASSERT_TRUE(QFile::remove(picture));
        ASSERT_EQ(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
    }),
        std::optional<bool>(false));
    // Hidden files are listed too, so any file the failed run left behind would show up here.
    EXPECT_EQ(QDir(path(QStringLiteral("Pictures"))).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("cover 2.png"), QStringLiteral("cover.png") }));
}

// On pads the Open In menu points at the centre of the anchor view it was given; on phones, or
// without an anchor, at the source view itself. Finishing takes the point away again.
TEST_F(ShareActivitiesTest, OpenInPointsAtTheCentreOfItsAnchorOnPads)
{
    QFile(path(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    const QVariantList items { QVariant(QUrl::fromLocalFile(path(QStringLiteral("notes.txt")))) };
    // Each case sets the idiom, whether an anchor is passed, and whether prepare should create the
    // pointing view.
    struct Case
    {
        const char *what;
        UserInterfaceIdiom idiom;
        bool withAnchor;
        bool pointsAtCentre;
    };
    const Case cases[] = {
        { "pad with an anchor", UserInterfaceIdiom::pad, true, true },
        { "pad without an anchor", UserInterfaceIdiom::pad, false, false },
        { "phone with an anchor", UserInterfaceIdiom::phone, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh window of its own idiom.
        makeWindow(c.idiom);
        auto *root = new ViewController;
        window->setRootViewController(root);
        auto *source = new QWidget(root->view());
        source->setGeometry(10, 10, 200, 60);
        auto *image = new QWidget(source);
        // Example: the anchor is 40 by 30 at (4,4) inside source, so its centre in its own
        // coordinates is (20,15), where a 1 by 1 view is expected.
        image->setGeometry(4, 4, 40, 30);
        OpenInActivity activity(source, root, c.withAnchor ? image : nullptr);
        activity.prepare(items);
        if (c.pointsAtCentre) {
            ASSERT_TRUE(activity.popoverSourceView());
            // The pointing view is a child of the anchor, so its geometry is in the anchor's
            // coordinates.
            EXPECT_EQ(activity.popoverSourceView()->parentWidget(), image);
            EXPECT_EQ(activity.popoverSourceView()->geometry(), QRect(20, 15, 1, 1));
        } else {
            EXPECT_FALSE(activity.popoverSourceView());
        }
        // The source view is kept in every case, whatever the idiom.
        EXPECT_EQ(activity.sourceView(), source);
        activity.finish();
        EXPECT_FALSE(activity.popoverSourceView());
        // Released before the next case builds its own window.
        window.reset();
    }
}

// notes.xyz has no application, so Open In ends without completing, and the handler must run
// exactly once for it.
TEST_F(ShareActivitiesTest, CancelRunsTheCompletionOnce)
{
    QFile(path(QStringLiteral("notes.xyz"))).open(QIODevice::WriteOnly);
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    auto *sheet = new ActivityViewController(
        { QVariant(QUrl::fromLocalFile(path(QStringLiteral("notes.xyz")))) }, { new OpenInActivity(nullptr, root) });
    int runs = 0;
    bool lastCompleted = true;
    sheet->setCompletionWithItemsHandler([&](const QString &, bool completed) {
        ++runs;
        lastCompleted = completed;
    });
    root->present(sheet, true);
    settle();
    // The last action is Open In, the only activity on this sheet.
    sheet->tapAction(sheet->actions().last());
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(lastCompleted);
}

} // namespace
