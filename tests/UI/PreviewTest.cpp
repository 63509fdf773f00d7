/*
 * Exercises the preview screen and its static helpers against real files written into a fresh
 * temporary folder: which kind and page each file gets, how text is decoded, capped and broken
 * into lines, how pictures are scaled or refused, and which paths are never read. A
 * `PreviewController` is presented over a plain root `ViewController`, fed by a
 * `PreviewDataSource` or a list source, settled, inspected through object names and accessibility
 * interfaces, then dismissed. Media tests swap in a `FakePlaybackBackend` through the playback
 * factory and drive its clock by hand, so times and seeks are exact. Static hooks for pausing
 * other playback and for the "cannot play" alert are installed per test and cleared afterwards.
 */
#include "Platform/Playback/FakePlaybackBackend.h"
#include "Platform/UI/PreviewController.h"
#include "Platform/UI/PreviewDataSource.h"
#include "Platform/UI/PreviewItem.h"
#include "Platform/UI/Slider.h"
#include "Support/MediaFixtures.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>

namespace tarnik::test {
namespace {

// Fixture that gives each test its own temporary folder and counts how often the preview asks
// other playback to pause.
class PreviewTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first so the window support it provides is ready before anything
        // here uses it.
        ScreenTest::SetUp();
        // Every file path below lives in this folder; without it no test could write its inputs.
        ASSERT_TRUE(dir.isValid());
        // The hook captures `this`, so it must be cleared in TearDown before the fixture and its
        // counter are gone.
        PreviewController::setPauseOtherPlayback([this] { ++pauses; });
    }
    void TearDown() override
    {
        // Cleared before the base teardown so that no preview torn down later can call into a
        // destroyed fixture.
        PreviewController::setPauseOtherPlayback({});
        ScreenTest::TearDown();
    }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // A window with a plain root screen that presents a preview of the source's items, settled.
    PreviewController *presentOverNewWindow(PreviewControllerDataSource &source)
    {
        makeWindow();
        auto *root = new ViewController;
        window->setRootViewController(root);
        auto *preview = new PreviewController;
        preview->setDataSource(&source);
        // Presented without animation; `settle` then lets the presentation and the first page
        // finish before the caller inspects it.
        root->present(preview, false);
        settle();
        return preview;
    }
    // Uses EXPECT rather than ASSERT because ASSERT macros only work in functions returning void;
    // the path is returned even on failure, so the test goes on and fails at its later checks.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        EXPECT_TRUE(media::writeFile(path(name), bytes));
        return path(name);
    }
    // Removed with all its files when the fixture is destroyed.
    QTemporaryDir dir;
    // Incremented only by the pause hook installed in SetUp.
    int pauses = 0;
};

// Each row names a file made just below (all but "missing.txt", which never exists), the kind the
// preview must give it and the object name of the page that shows it.
TEST_F(PreviewTest, EachKindOfFileGetsItsPage)
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A 20 by 10 solid red PNG.
    picture.save(path(QStringLiteral("photo.png")));
    // The smallest SVG with one shape; it must count as an image, like a raster file.
    write(QStringLiteral("drawing.svg"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
        "height=\"10\"/></svg>");
    write(QStringLiteral("notes.txt"), "hello\n");
    {
        QPdfWriter pdf(path(QStringLiteral("paper.pdf")));
        QPainter painter(&pdf);
        painter.drawText(100, 100, QStringLiteral("page"));
    }
    // Starts like a PDF but holds no document, so it must fall back to the card instead of the PDF
    // page.
    write(QStringLiteral("broken.pdf"), "%PDF-1.4\nthis is not really a document");
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("tone.mp3")), 0.3));
    // Sixteen NUL bytes ahead of random bytes, with a name that gives no kind.
    write(QStringLiteral("blob.bin"), QByteArray(16, '\0') + media::noise(64));
    // A FIFO with no writer, named like a song; opening it for reading would block, and it must
    // still end up as a plain card.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("x.mp3"))).constData(), 0644), 0);

    const struct
    {
        const char *name;
        PreviewController::Kind kind;
        const char *page;
    } rows[] = {
        { "photo.png", PreviewController::Kind::image, "PreviewImage" },
        { "drawing.svg", PreviewController::Kind::image, "PreviewImage" },
        { "notes.txt", PreviewController::Kind::text, "PreviewText" },
        { "paper.pdf", PreviewController::Kind::pdf, "PreviewPdf" },
        { "broken.pdf", PreviewController::Kind::other, "PreviewCard" },
        { "tone.mp3", PreviewController::Kind::media, "PreviewPlay" },
        { "blob.bin", PreviewController::Kind::other, "PreviewCard" },
        { "x.mp3", PreviewController::Kind::other, "PreviewCard" },
        { "missing.txt", PreviewController::Kind::other, "PreviewCard" },
    };
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    // One root presents and dismisses a preview per row, so every page is checked in the same
    // window.
    for (const auto &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        // The source lives for one pass of the loop, and the preview is dismissed before it goes
        // out of scope.
        PreviewDataSource source(std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(name)), std::nullopt));
        auto *preview = new PreviewController;
        preview->setDataSource(&source);
        root->present(preview, false);
        settle();
        // The enums are compared as ints so a failure prints plain numbers.
        EXPECT_EQ(int(preview->currentKind()), int(row.kind)) << row.name;
        QWidget *content = preview->currentContent();
        ASSERT_NE(content, nullptr);
        // The page may be the content widget itself or a widget somewhere inside it.
        const bool found = content->objectName() == QLatin1String(row.page)
            || content->findChild<QWidget *>(QString::fromLatin1(row.page));
        EXPECT_TRUE(found) << row.name;
        // No title was given, so the title label must show the file's name.
        EXPECT_EQ(preview->view()->findChild<QLabel *>(QStringLiteral("PreviewTitle"))->text(), name)
            << "no title: the file's name";
        root->dismiss(false);
        settle();
    }
}

TEST_F(PreviewTest, ANameThatIsNotUtf8PreviewsAsTheFileItIs)
{
    // Listed, such a name is decoded with a replacement character for each stray byte.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The folder's bytes as the file system holds them, so raw name bytes can be appended without
    // going through Qt's decoding.
    const QByteArray folder = QFile::encodeName(dir.path());
    {
        const QString png = path(QStringLiteral("picture.png"));
        ASSERT_TRUE(picture.save(png));
        // Renames the PNG to a name whose bytes are not valid UTF-8, which Qt cannot write through
        // a QString.
        ASSERT_EQ(
            ::rename(QFile::encodeName(png).constData(), QByteArray(folder + "/bad-\xff\xfe.png").constData()), 0);
    }
    ASSERT_TRUE(media::writeFile(path(QStringLiteral("data.bin")), media::noise(3000)));
    // A lone 0xe9 byte is likewise not valid UTF-8.
    ASSERT_EQ(::rename(QFile::encodeName(path(QStringLiteral("data.bin"))).constData(),
                  QByteArray(folder + "/odd-\xe9.bin").constData()),
        0);
    const struct
    {
        QByteArray name;
        const char *page;
        bool card;
    } rows[] = {
        { "bad-\xff\xfe.png", "PreviewImage", false },
        { "odd-\xe9.bin", "PreviewCard", true },
    };
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    for (const auto &row : rows) {
        // The name is decoded the same way a listing would decode it, and the preview is handed
        // that decoded form.
        const QString name = QFile::decodeName(row.name);
        SCOPED_TRACE(name.toStdString());
        PreviewDataSource source(std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(name)), std::nullopt));
        auto *preview = new PreviewController;
        preview->setDataSource(&source);
        root->present(preview, false);
        settle();
        QWidget *content = preview->currentContent();
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(content->objectName() == QLatin1String(row.page)
            || content->findChild<QWidget *>(QString::fromLatin1(row.page)));
        if (row.card) {
            // Its size and kind, as any file's card shows them.
            const auto *facts = content->findChild<QLabel *>(QStringLiteral("PreviewFacts"));
            ASSERT_NE(facts, nullptr);
            // The facts start with the locale's size text for the 3000 bytes written, which shows
            // the decoded name still reached the real file.
            EXPECT_TRUE(facts->text().startsWith(QLocale().formattedDataSize(3000))) << facts->text().toStdString();
            // A name that failed to map back to the file would be described as missing.
            EXPECT_FALSE(facts->text().contains(QStringLiteral("Missing file")));
        }
        EXPECT_EQ(preview->view()->findChild<QLabel *>(QStringLiteral("PreviewTitle"))->text(), name);
        root->dismiss(false);
        settle();
    }
}

TEST_F(PreviewTest, TextIsUtf8OrLatin1AndCutAfterOneMebibyte)
{
    // UTF-8 bytes are decoded as UTF-8.
    EXPECT_EQ(PreviewController::readText(write(QStringLiteral("u.txt"), "gr\xc3\xbc\xc3\x9f"))->text,
        QStringLiteral("grüß"));
    // The same word in single Latin-1 bytes is not valid UTF-8, so the reader falls back to
    // Latin-1.
    EXPECT_EQ(PreviewController::readText(write(QStringLiteral("l.txt"), "gr\xfc\xdf"))->text, QStringLiteral("grüß"));

    // A huge file (sparse, so it costs no disk) is read only up to the limit.
    const QString huge = path(QStringLiteral("huge.txt"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(10, 'a'));
        // Ten bytes are written, then the size is set to 2 GiB, which leaves a sparse hole after
        // them.
        ASSERT_TRUE(file.resize(qint64(2) * 1024 * 1024 * 1024));
    }
    const auto text = PreviewController::readText(huge);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->truncated);
    // Only `kTextLimit` characters come back, and `truncated` says more was there.
    EXPECT_EQ(text->text.size(), PreviewController::kTextLimit);
    EXPECT_FALSE(PreviewController::readText(write(QStringLiteral("small.txt"), "x"))->truncated);

    // A character cut by the limit does not turn the text into Latin-1.
    const QByteArray cut = QByteArray(9, 'a') + "\xc3\xbc";
    // With a limit of 10 bytes the cut lands after the first byte of the two-byte character; that
    // partial byte is dropped and the nine 'a's stay UTF-8.
    const auto nearLimit = PreviewController::readText(write(QStringLiteral("cut.txt"), cut), 10);
    EXPECT_EQ(nearLimit->text, QString(9, QLatin1Char('a')));

    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.txt"))).constData(), 0644), 0);
    // Reading a FIFO gives no text at all, rather than blocking or returning an empty string.
    EXPECT_FALSE(PreviewController::readText(path(QStringLiteral("pipe.txt"))).has_value());
    // A directory gives no text either.
    EXPECT_FALSE(PreviewController::readText(dir.path()).has_value());
}

TEST_F(PreviewTest, LargePicturesAreScaledDownForDisplay)
{
    // A 100:1 picture much wider than the display limit.
    QImage wide(5000, 50, QImage::Format_RGB32);
    wide.fill(Qt::green);
    ASSERT_TRUE(wide.save(path(QStringLiteral("wide.png"))));
    const QImage shown = PreviewController::readImage(path(QStringLiteral("wide.png")));
    EXPECT_EQ(shown.width(), PreviewController::kMaximumImageSide);
    // The aspect ratio is kept, so the height is the limit divided by 100, give or take one pixel
    // for rounding.
    EXPECT_NEAR(shown.height(), 41, 1);
}

TEST_F(PreviewTest, LongLinesAreBrokenAndBinaryIsShownAsSuch)
{
    const struct
    {
        QString text;
        QList<qsizetype> lineLengths;
    } rows[] = {
        { QStringLiteral("short\nlines"), { 5, 5 } },
        { QString(4500, u'x'), { 2000, 2000, 500 } },
        { QString(1999, u'x') + QStringLiteral("\U0001F600"), { 1999, 2 } }, // a pair is never split
        { QStringLiteral("a\n") + QString(2000, u'y'), { 1, 2000 } },
    };
    for (const auto &row : rows) {
        bool broke = false;
        const QStringList lines = PreviewController::withBoundedLines(row.text, &broke).split(u'\n');
        QList<qsizetype> lengths;
        for (const QString &line : lines)
            lengths.append(line.size());
        EXPECT_EQ(lengths, row.lineLengths);
        // `broke` must be true exactly when lines were added: for 4500 'x' there is one line in
        // and three out, while for "a\n" and 2000 'y' there are two in and two out.
        EXPECT_EQ(broke, row.lineLengths.size() != row.text.count(u'\n') + 1);
    }

    // 2 MB of NUL bytes; a 200 MB file of one line (written for its first mebibyte, a hole after).
    write(QStringLiteral("zeros.txt"), QByteArray(2 * 1024 * 1024, '\0'));
    {
        QFile file(path(QStringLiteral("one line.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes a few characters more than the text limit, then grows the file sparsely to 200
        // MiB, all of it one line.
        file.write(QByteArray(PreviewController::kTextLimit + 16, 'x'));
        ASSERT_TRUE(file.resize(qint64(200) * 1024 * 1024));
    }
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    // The source is returned too, so it lives as long as the binding that holds it and outlasts
    // the preview that points at it.
    const auto show = [&](const QString &name) {
        auto source = std::make_shared<PreviewDataSource>(
            std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(name)), std::nullopt));
        auto *preview = new PreviewController;
        preview->setDataSource(source.get());
        root->present(preview, false);
        settle();
        return std::make_pair(preview, source);
    };

    auto [binary, binarySource] = show(QStringLiteral("zeros.txt"));
    EXPECT_EQ(binary->currentKind(), PreviewController::Kind::other);
    bool said = false;
    // Any label on the card may carry the word.
    for (const QLabel *label : binary->currentContent()->findChildren<QLabel *>())
        said = said || label->text().contains(QStringLiteral("binary"));
    EXPECT_TRUE(said);
    root->dismiss(false);
    settle();

    auto [text, textSource] = show(QStringLiteral("one line.txt"));
    auto *edit = text->currentContent()->findChild<QPlainTextEdit *>(QStringLiteral("PreviewText"));
    ASSERT_NE(edit, nullptr);
    const QTextDocument *document = edit->document();
    // Only the first `kTextLimit` characters are read and then broken into lines of at most
    // `kMaximumLineLength`; the test expects that quotient plus one blocks.
    EXPECT_EQ(document->blockCount(), PreviewController::kTextLimit / PreviewController::kMaximumLineLength + 1);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        ASSERT_LE(block.length() - 1, PreviewController::kMaximumLineLength);
    // The page marks that the text was cut.
    EXPECT_NE(text->currentContent()->findChild<QLabel *>(QStringLiteral("PreviewTruncated")), nullptr);
    root->dismiss(false);
    settle();
}

TEST_F(PreviewTest, KernelFilesAreNeverReadForSniffing)
{
    // "/proc/kmsg" would block the reader; these answer, but are not files to read all the same.
    for (const char *file : { "/proc/self/status", "/proc/version", "/sys/kernel/mm/transparent_hugepage/enabled" }) {
        const QString name = QString::fromLatin1(file);
        // Both the kind check and the text reader must turn these paths away, even though they can
        // be read without blocking.
        EXPECT_EQ(PreviewController::kindOf(name), PreviewController::Kind::other) << file;
        EXPECT_FALSE(PreviewController::readText(name).has_value()) << file;
    }
}

TEST_F(PreviewTest, AnEnormousPictureIsRefusedOffTheGuiThread)
{
    ASSERT_TRUE(media::makeHugePng(path(QStringLiteral("huge.png")), 30000));
    // The static reader gives a null image for the enormous picture instead of decoding it.
    EXPECT_TRUE(PreviewController::readImage(path(QStringLiteral("huge.png"))).isNull());

    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    PreviewDataSource source(
        std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(QStringLiteral("huge.png"))), std::nullopt));
    auto *preview = new PreviewController;
    preview->setDataSource(&source);
    // A zero-interval timer ticks on every pass of the event loop, so its count shows the GUI kept
    // running while the picture was refused.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    // Not settled here, so the state right after presenting can be checked.
    root->present(preview, false);
    // The page is there at once; the picture, refused, turns it into the card.
    EXPECT_EQ(preview->currentKind(), PreviewController::Kind::image);
    // Waits up to 20 seconds for the refusal to turn the image page into a card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->currentKind() == PreviewController::Kind::other; }, 20000));
    EXPECT_GT(ticks, 0) << "the GUI answered meanwhile";
    EXPECT_EQ(preview->currentContent()->objectName(), QStringLiteral("PreviewCard"));
    root->dismiss(false);
    settle();
}

// A data source backed by a list, for tests that page between several items.
class ListSource : public PreviewControllerDataSource
{
public:
    QList<std::shared_ptr<PreviewItem>> items;
    int numberOfPreviewItems(PreviewController *) override { return int(items.size()); }
    // `QList::value` gives a null pointer for an index outside the list, so such an index yields
    // no item.
    PreviewControllerItem *previewItem(PreviewController *, int index) override { return items.value(index).get(); }
};

// A song of 75 seconds in the preview, played by a fake engine.
class PreviewOfASongTest : public PreviewTest
{
protected:
    // None when the song could not be made.
    PreviewController *presentSong()
    {
        // Returns null so the caller's ASSERT stops the test instead of working on a missing
        // preview.
        if (!media::makeTone(path(QStringLiteral("b.mp3")), 0.3))
            return nullptr;
        // The factory is set only around the presentation, so only this preview's backend is the
        // fake; `engine` keeps the one that was made.
        PlaybackBackend::setFactory([this] {
            auto backend = std::make_unique<FakePlaybackBackend>();
            // 75 seconds in microseconds, matching the positions used below.
            backend->setNextDuration(75'000'000);
            engine = backend.get();
            return backend;
        });
        source.items
            = { std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(QStringLiteral("b.mp3"))), std::nullopt) };
        PreviewController *preview = presentOverNewWindow(source);
        // Reset at once so no later playback picks up the fake.
        PlaybackBackend::setFactory({});
        return preview;
    }

    ListSource source;
    // A `QPointer`, so it turns null when the preview destroys its backend.
    QPointer<FakePlaybackBackend> engine;
};

// Two items, a titled text file and an untitled song, paged through with the Next button.
TEST_F(PreviewTest, PagesBetweenItemsAndPausesOtherPlayback)
{
    write(QStringLiteral("a.txt"), "a");
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("b.mp3")), 0.3));
    ListSource source;
    source.items
        = { std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(QStringLiteral("a.txt"))), QStringLiteral("First")),
              std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(QStringLiteral("b.mp3"))), std::nullopt) };
    PreviewController *preview = presentOverNewWindow(source);
    auto *title = preview->view()->findChild<QLabel *>(QStringLiteral("PreviewTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("First"));
    // Screen readers meet the preview as a screen named by what it shows, page by page.
    QAccessibleInterface *screen = QAccessible::queryAccessibleInterface(preview->view());
    ASSERT_NE(screen, nullptr);
    // The preview reads as a dialog named after the current page's title.
    EXPECT_EQ(screen->role(), QAccessible::Dialog);
    EXPECT_EQ(screen->text(QAccessible::Name), QStringLiteral("First"));
    auto buttons = preview->view()->findChildren<QToolButton *>();
    QToolButton *next = nullptr;
    // The Next button is found by its accessible name.
    for (QToolButton *b : buttons)
        if (b->accessibleName() == QLatin1String("Next"))
            next = b;
    ASSERT_NE(next, nullptr);
    next->click();
    EXPECT_EQ(preview->currentPreviewItemIndex(), 1);
    // The untitled second item is named by its file name.
    EXPECT_EQ(screen->text(QAccessible::Name), QStringLiteral("b.mp3"));
    EXPECT_EQ(preview->currentKind(), PreviewController::Kind::media);
    // Next is disabled on the last item.
    EXPECT_FALSE(next->isEnabled());
    auto *play = preview->currentContent()->findChild<QToolButton *>(QStringLiteral("PreviewPlay"));
    ASSERT_NE(play, nullptr);
    play->click();
    // Pressing Play calls the pause hook once.
    EXPECT_EQ(pauses, 1);
}

TEST_F(PreviewOfASongTest, MediaPlaysThroughThePlaybackLayerAndSaysWhereItStands)
{
    PreviewController *preview = presentSong();
    ASSERT_TRUE(preview && engine);
    // Exactly one source, the song's file path, was loaded into the engine.
    EXPECT_EQ(engine->loadedSources(), QList<QString> { path(QStringLiteral("b.mp3")) });
    auto *play = preview->currentContent()->findChild<QToolButton *>(QStringLiteral("PreviewPlay"));
    auto *time = preview->currentContent()->findChild<QLabel *>(QStringLiteral("PreviewTime"));
    ASSERT_TRUE(play && time);
    EXPECT_EQ(time->text(), QStringLiteral("0:00"));
    play->click();
    EXPECT_EQ(engine->playCount(), 1);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause"));
    // 3.4 s reads "0:03": seconds are cut, not rounded.
    engine->advance(3'400'000);
    EXPECT_EQ(time->text(), QStringLiteral("0:03"));
    // 3.4 s plus 62 s is 65.4 s, which reads "1:05".
    engine->advance(62'000'000);
    EXPECT_EQ(time->text(), QStringLiteral("1:05"));
    play->click();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
    // Played to the end, Play starts from the beginning again.
    play->click();
    engine->playToEnd();
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
    play->click();
    settle();
    EXPECT_TRUE(engine->isPlaying());
    // The next Play starts from the beginning, within the first second.
    EXPECT_LT(engine->position(), 1'000'000);
    window->rootViewController()->dismiss(false);
    settle();
    // Either the backend was destroyed with the preview (the pointer is null) or it is no longer
    // playing.
    EXPECT_FALSE(engine && engine->isPlaying()) << "the sound stops with the preview";
}

// The position slider is the toolkit's, which keeps quiet while the file plays on (a screen
// reader would call out every move); it reads as the time it stands at, and is a Tab stop the keys
// move as the player's is, each key a seek.
TEST_F(PreviewOfASongTest, ThePositionReadsAsATimeKeepsQuietWhilePlayingAndTheKeysSeek)
{
    PreviewController *preview = presentSong();
    ASSERT_TRUE(preview && engine);
    auto *slider = preview->currentContent()->findChild<Slider *>(QStringLiteral("PreviewPosition"));
    auto *play = preview->currentContent()->findChild<QToolButton *>(QStringLiteral("PreviewPlay"));
    ASSERT_TRUE(slider && play);
    // The slider can be reached with Tab.
    EXPECT_TRUE(slider->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(slider);
    ASSERT_TRUE(control && control->valueInterface());
    EXPECT_EQ(control->role(), QAccessible::Slider);
    EXPECT_EQ(control->text(QAccessible::Name), QStringLiteral("Position"));

    play->click();
    // Forty-four steps of 100 ms put playback at 4.4 s, which reads "0:04 of 1:15".
    for (int i = 0; i < 44; ++i)
        engine->advance(100'000);
    EXPECT_EQ(control->text(QAccessible::Value), QStringLiteral("0:04 of 1:15"));

    // A hundredth of the length a step, a twentieth a page, from where playback stands.
    struct Row
    {
        int key;
        qint64 positionMs;
        const char *reads;
    };
    // A step is 75 s / 100 = 750 ms and a page is 75 s / 20 = 3750 ms; each row starts from where
    // the previous one left playback, e.g. 4400 + 750 = 5150 ms reads "0:05".
    const Row rows[] = {
        { Qt::Key_Right, 4'400 + 750, "0:05 of 1:15" },
        { Qt::Key_PageUp, 5'150 + 3'750, "0:08 of 1:15" },
        { Qt::Key_Left, 8'900 - 750, "0:08 of 1:15" },
        { Qt::Key_End, 75'000, "1:15 of 1:15" },
        { Qt::Key_Home, 0, "0:00 of 1:15" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reads);
        QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier);
        QApplication::sendEvent(slider, &press);
        QKeyEvent release(QEvent::KeyRelease, row.key, Qt::NoModifier);
        QApplication::sendEvent(slider, &release);
        // Engine positions are in microseconds, hence the factor of 1000.
        EXPECT_EQ(engine->position(), row.positionMs * 1000);
        EXPECT_EQ(control->text(QAccessible::Value), QLatin1String(row.reads));
    }
}

// On the app's own engine, files named like songs in which nothing plays: a WAV whose header gives
// no sample rate, and an MP3 of nothing but zeros (2 GB, sparse). Play says, once the engine has
// told, that the file cannot be played (the app shows its "Cannot Play" alert), and the page says
// it too; Play again says it again at once.
TEST_F(PreviewTest, PlayOfAFileTheEngineRefusesSaysItCannotBePlayed)
{
    QStringList refused;
    // Collects each file name the preview reports as unplayable.
    PreviewController::setShowCannotPlay([&refused](const QString &name) { refused.append(name); });
    write(QStringLiteral("No rate.wav"), media::waveWithRate(0, 8000));
    {
        QFile zeros(path(QStringLiteral("Zeros.mp3")));
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
        // 2 << 30 bytes is 2 GiB of zeros, sparse.
        ASSERT_TRUE(zeros.resize(qint64(2) << 30));
    }
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    for (const QString &name : { QStringLiteral("No rate.wav"), QStringLiteral("Zeros.mp3") }) {
        SCOPED_TRACE(name.toStdString());
        // Cleared for each file so the counts below are per file.
        refused.clear();
        PreviewDataSource source(std::make_shared<PreviewItem>(QUrl::fromLocalFile(path(name)), std::nullopt));
        auto *preview = new PreviewController;
        preview->setDataSource(&source);
        root->present(preview, false);
        settle();
        ASSERT_EQ(preview->currentKind(), PreviewController::Kind::media);
        auto *play = preview->currentContent()->findChild<QToolButton *>(QStringLiteral("PreviewPlay"));
        auto *note = preview->currentContent()->findChild<QLabel *>(QStringLiteral("PreviewCannotPlay"));
        ASSERT_TRUE(play && note);
        // The note stays hidden until Play has been tried.
        EXPECT_FALSE(note->isVisibleTo(preview->currentContent()));
        play->click();
        // The refusal comes from the engine later, so this waits up to 15 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 15'000)) << "Play said nothing";
        EXPECT_EQ(refused, QStringList { name });
        EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
        EXPECT_TRUE(note->isVisibleTo(preview->currentContent()));
        play->click();
        // Checked without waiting: a second Play reports again at once.
        EXPECT_EQ(refused, (QStringList { name, name }));
        root->dismiss(false);
        settle();
    }
    // Reset so no later test calls into this test's `refused`.
    PreviewController::setShowCannotPlay({});
}

TEST(PreviewDataSourceTest, OneItemWhateverTheIndex)
{
    auto item = std::make_shared<PreviewItem>(QUrl::fromLocalFile(QStringLiteral("/x")), std::nullopt);
    PreviewDataSource source(item);
    // The single-item source reports one item.
    EXPECT_EQ(source.numberOfPreviewItems(nullptr), 1);
    EXPECT_EQ(source.previewItem(nullptr, 0), item.get());
    // Any index, even one past the end, gives that same item.
    EXPECT_EQ(source.previewItem(nullptr, 7), item.get());
    // No title was passed, so none is reported.
    EXPECT_EQ(item->previewItemTitle(), std::nullopt);
}

} // namespace
} // namespace tarnik::test
