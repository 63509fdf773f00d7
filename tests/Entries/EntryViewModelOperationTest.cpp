/*
 * Tests for EntryViewModelOperation, which fills one row's view model with its picture, title,
 * extension badge and state. Each test makes a view model for a name inside a temporary directory,
 * wraps it in an operation and runs it through the fixture's run helper. run starts the operation,
 * then drains the main queue so the commit reaches the GUI thread before any check. The tests
 * cover cancelling before the start and after the load, results for each entry type, the size box
 * asked for, the thumbnail preferences, and files that are missing or are not regular files.
 */
#include "Entries/EntryViewModelOperation.h"

#include "App/Preferences.h"
#include "Entries/Entry.h"
#include "Entries/EntryImages.h"
#include "Entries/EntryViewModel.h"
#include "Entries/FileTypes.h"
#include "Support/EntriesSupport.h"
#include "Support/MediaFixtures.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarnik;

namespace {

class EntryViewModelOperationTest : public ::testing::Test
{
protected:
    // Settings are reset first so that preferences changed by another test, such as the thumbnail
    // switches, do not carry over into this one.
    void SetUp() override
    {
        test::resetEntrySettings();
        ASSERT_TRUE(m_dir.isValid());
    }

    // The file at the path need not exist; MissingAndOddFilesStillFinish relies on that to build
    // rows for absent files.
    std::shared_ptr<EntryViewModel> row(const QString &name, EntryType type)
    {
        const QString path = m_dir.filePath(name);
        return std::make_shared<EntryViewModel>(Entry(path, name, type, IndexPath { 0, 0 }));
    }

    // Runs the operation as the update queue would and waits for its commit on the GUI thread.
    // Returns how often the completion handler was called.
    int run(const std::shared_ptr<EntryViewModelOperation> &operation)
    {
        int calls = 0;
        // The handler checks that it receives the operation's own view model. Counting the calls
        // lets a test expect exactly one commit, or none after a cancel.
        operation->setCompletionHandler([&](const std::shared_ptr<EntryViewModel> &loaded) {
            EXPECT_EQ(loaded, operation->viewModel());
            ++calls;
        });
        operation->start();
        // Without this drain the commit queued to the GUI thread would not run, and the checks
        // would see the view model as it was before the commit.
        test::drainMainQueue();
        return calls;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(EntryViewModelOperationTest, CancelledBeforeItStartsChangesNothing)
{
    auto viewModel = row(QStringLiteral("a.txt"), EntryType::regular);
    const QImage before = viewModel->image();
    auto operation = std::make_shared<EntryViewModelOperation>(viewModel);
    // Cancelling before start means zero handler calls, and the row keeps state new_, its file
    // name as title, its first image and no badge.
    operation->cancel();
    EXPECT_EQ(run(operation), 0);
    EXPECT_EQ(viewModel->state(), UpdateState::new_);
    EXPECT_EQ(viewModel->title(), QStringLiteral("a.txt"));
    EXPECT_EQ(viewModel->image(), before);
    EXPECT_FALSE(viewModel->extensionString().has_value());
}

TEST_F(EntryViewModelOperationTest, CancelledWhileReadingKeepsOnlyThePicture)
{
    ASSERT_TRUE(test::media::makePicture(m_dir.filePath(QStringLiteral("p.png")), 256, 256));
    auto viewModel = row(QStringLiteral("p.png"), EntryType::image);
    auto operation = std::make_shared<EntryViewModelOperation>(viewModel);
    int calls = 0;
    operation->setCompletionHandler([&](const std::shared_ptr<EntryViewModel> &) { ++calls; });
    // The main queue is not drained here, so the work queued for the GUI thread is still waiting
    // when cancel is called on the next line.
    operation->start();
    // The load is done; the commit waits on the GUI thread, where the cancel arrives first.
    operation->cancel();
    test::drainMainQueue();
    EXPECT_EQ(calls, 0);
    // The 256x256 picture comes back as 128x128, so the picture is kept even though the cancel
    // stopped the title, badge and state from changing.
    EXPECT_EQ(viewModel->image().size(), QSize(128, 128));
    EXPECT_EQ(viewModel->state(), UpdateState::new_);
    EXPECT_EQ(viewModel->title(), QStringLiteral("p.png"));
    EXPECT_FALSE(viewModel->extensionString().has_value());
}

TEST_F(EntryViewModelOperationTest, RowsGetTheirPictureTitleAndBadge)
{
    ASSERT_TRUE(test::media::makeTone(m_dir.filePath(QStringLiteral("song.mp3")), 0.5));
    ASSERT_TRUE(test::media::makePicture(m_dir.filePath(QStringLiteral("wide.jpg")), 1000, 500));
    ASSERT_TRUE(test::touch(m_dir.filePath(QStringLiteral("README"))));
    ASSERT_TRUE(test::touch(m_dir.filePath(QStringLiteral("notes.TXT"))));

    // One row kind with what the commit should leave: title, badge, image size and whether the
    // type icon is marked as in use.
    struct Case
    {
        QString name;
        EntryType type;
        QString title;
        std::optional<QString> badge;
        QSize imageSize;
        bool usesIcon;
    };
    // wide.jpg is 1000x500, so fitting it into 128 gives 128x64. notes.TXT keeps its upper-case
    // badge and loses the extension from its title. README has no extension, so its title stays
    // whole.
    const Case cases[] = {
        // Audio without artwork: the type icon, marked as such; the listed extension leaves the title.
        { QStringLiteral("song.mp3"), EntryType::exportable, QStringLiteral("song"), QStringLiteral("MP3"),
            QSize(128, 128), true },
        { QStringLiteral("wide.jpg"), EntryType::image, QStringLiteral("wide"), QStringLiteral("JPG"), QSize(128, 64),
            false },
        { QStringLiteral("README"), EntryType::regular, QStringLiteral("README"), QString(), QSize(128, 128), false },
        { QStringLiteral("notes.TXT"), EntryType::regular, QStringLiteral("notes"), QStringLiteral("TXT"),
            QSize(128, 128), false },
        // A folder: no picture, title and badge untouched, still updated.
        { QStringLiteral("dir.mp3"), EntryType::directory, QStringLiteral("dir.mp3"), std::nullopt,
            folderImage().size(), false },
    };
    for (const Case &c : cases) {
        auto viewModel = row(c.name, c.type);
        auto operation = std::make_shared<EntryViewModelOperation>(viewModel);
        // The operation reports its view model's identifier.
        EXPECT_EQ(operation->identifier(), viewModel->identifier());
        EXPECT_EQ(run(operation), 1) << c.name.toStdString();
        EXPECT_EQ(viewModel->state(), UpdateState::updated) << c.name.toStdString();
        EXPECT_EQ(viewModel->title(), c.title) << c.name.toStdString();
        EXPECT_EQ(viewModel->extensionString(), c.badge) << c.name.toStdString();
        EXPECT_EQ(viewModel->image().size(), c.imageSize) << c.name.toStdString();
        EXPECT_EQ(viewModel->isUsingIconImage(), c.usesIcon) << c.name.toStdString();
        // Once updated, the row is in viewModelCache under its identifier, and the cached object
        // is this same view model.
        EXPECT_EQ(viewModelCache().object(viewModel->identifier()), viewModel) << c.name.toStdString();
    }
}

// A listing asks for pictures the size of its cells; a row's picture is never larger than a
// thumbnail, whatever the cells (larger ones ask for their own decode).
TEST_F(EntryViewModelOperationTest, PicturesFitTheBoxAskedForUpToAThumbnail)
{
    ASSERT_TRUE(test::media::makePicture(m_dir.filePath(QStringLiteral("wide.jpg")), 1000, 500));
    ASSERT_TRUE(test::media::makeTone(m_dir.filePath(QStringLiteral("song.mp3")), 0.5));
    struct Case
    {
        QString name;
        EntryType type;
        QSize box;
        QSize imageSize;
    };
    // An empty box gives the 128 thumbnail, 1000x500 becoming 128x64. A 74 box scales it by
    // 74/1000 to 74x37. A 300 box is capped at 128, giving 128x64 again. The audio icon fills
    // 74x74.
    const Case cases[] = {
        { QStringLiteral("wide.jpg"), EntryType::image, QSize(), QSize(128, 64) },
        { QStringLiteral("wide.jpg"), EntryType::image, QSize(74, 74), QSize(74, 37) },
        { QStringLiteral("wide.jpg"), EntryType::image, QSize(300, 300), QSize(128, 64) },
        { QStringLiteral("song.mp3"), EntryType::exportable, QSize(74, 74), QSize(74, 74) },
    };
    for (const Case &c : cases) {
        auto viewModel = row(c.name, c.type);
        EXPECT_EQ(run(std::make_shared<EntryViewModelOperation>(viewModel, c.box)), 1) << c.name.toStdString();
        EXPECT_EQ(viewModel->image().size(), c.imageSize) << c.name.toStdString() << " in " << c.box.width();
    }
}

TEST_F(EntryViewModelOperationTest, ThumbnailSettingsFallBackToTheTypeIcon)
{
    ASSERT_TRUE(test::media::makePicture(m_dir.filePath(QStringLiteral("p.png")), 64, 32));
    ASSERT_TRUE(test::media::makeVideo(m_dir.filePath(QStringLiteral("v.mp4")), 1.0, false));

    // With image thumbnails off, the image row gets the 128 type icon but is not marked as using
    // it, unlike the video row below.
    Preferences::setShowImageThumbnail(false);
    auto image = row(QStringLiteral("p.png"), EntryType::image);
    run(std::make_shared<EntryViewModelOperation>(image));
    EXPECT_EQ(image->image(), FileTypes::icon(image->url(), 128));
    EXPECT_FALSE(image->isUsingIconImage());

    Preferences::setShowVideoThumbnail(false);
    auto video = row(QStringLiteral("v.mp4"), EntryType::exportable);
    run(std::make_shared<EntryViewModelOperation>(video));
    EXPECT_EQ(video->image(), FileTypes::icon(video->url(), 128));
    EXPECT_TRUE(video->isUsingIconImage());

    // With video thumbnails back on, the row gets a 128-wide picture from the video that differs
    // from the type icon.
    Preferences::setShowVideoThumbnail(true);
    auto still = row(QStringLiteral("v.mp4"), EntryType::exportable);
    run(std::make_shared<EntryViewModelOperation>(still));
    EXPECT_FALSE(still->isUsingIconImage());
    EXPECT_NE(still->image(), FileTypes::icon(still->url(), 128));
    EXPECT_EQ(still->image().width(), 128);
}

TEST_F(EntryViewModelOperationTest, MissingAndOddFilesStillFinish)
{
    // A named pipe with a .png name stands in the listing as a file that is not a regular file;
    // the cases try it both as an image and as exportable.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    struct Case
    {
        QString name;
        EntryType type;
    };
    const Case cases[] = {
        { QStringLiteral("gone.mp3"), EntryType::exportable },
        { QStringLiteral("gone.png"), EntryType::image },
        { QStringLiteral("pipe.png"), EntryType::image },
        { QStringLiteral("pipe.png"), EntryType::exportable },
    };
    // Every case, missing or pipe, must still commit once, reach the updated state and end with a
    // non-null image.
    for (const Case &c : cases) {
        auto viewModel = row(c.name, c.type);
        EXPECT_EQ(run(std::make_shared<EntryViewModelOperation>(viewModel)), 1) << c.name.toStdString();
        EXPECT_EQ(viewModel->state(), UpdateState::updated);
        EXPECT_FALSE(viewModel->image().isNull());
    }
}
