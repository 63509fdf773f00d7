/*
 * Checks that the large-thumbnail loader answers each request with a picture fitted into the box
 * asked for, keeps that answer in a cache limited by a byte cost, honours cancellation, and stops
 * serving cached pictures once their file changes. Each test builds media in a temporary folder
 * and wraps one file in a fresh view model. It then drives the loader through ask, which blocks
 * until the callback has fired. The loader must leave the row's own small image untouched, and
 * once the answers are in it must have nothing pending.
 */
#include "Entries/LargeThumbnailLoader.h"

#include "Entries/Entry.h"
#include "Entries/EntryViewModel.h"
#include "Support/EntriesSupport.h"
#include "Support/MediaFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarnik;

namespace {

class LargeThumbnailLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entry settings are reset before each test so that settings left by an earlier test
        // cannot change how rows are built.
        test::resetEntrySettings();
        // Every path below lives in this folder, so the test stops at once if it could not be
        // made.
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Each call makes a new view model at index path {0, 0}, named by the file's last component.
    // The second test relies on this to compare a row made before a file changed with one made
    // after.
    static std::shared_ptr<EntryViewModel> row(const QString &file, EntryType type)
    {
        return std::make_shared<EntryViewModel>(
            Entry(file, QFileInfo(file).fileName(), type, IndexPath { 0, 0 }), false);
    }

    // Asks and waits for the answer on the GUI thread.
    static std::optional<QImage> ask(
        LargeThumbnailLoader &loader, const std::shared_ptr<EntryViewModel> &viewModel, QSize box)
    {
        // This stays empty until the callback runs. The lambda captures it by reference, so the
        // wait below sees the write.
        std::optional<QImage> answer;
        loader.request(viewModel, box, [&](const QImage &picture) { answer = picture; });
        // The wait gives up after ten seconds and leaves the optional empty, so the caller's
        // ASSERT fails instead of the test hanging.
        test::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(10));
        return answer;
    }

    // The folder and its contents are removed when the fixture is destroyed after each test.
    QTemporaryDir m_dir;
};

// Covers and pictures come fitted into the box asked for, with their ratio; rows without a
// picture of their own answer their type's icon drawn for the box. The answer is cached for that box and smaller ones only.
TEST_F(LargeThumbnailLoaderTest, AnswersThePictureFittedIntoTheBoxAndCachesIt)
{
    // One 1000×1000 picture is the cover embedded in song.mp3. bare.mp3 has no cover and notes.txt
    // is plain text, so both fall back to their type's icon.
    const QString cover = path(QStringLiteral("cover.png"));
    ASSERT_TRUE(test::media::makePicture(cover, 1000, 1000));
    ASSERT_TRUE(test::media::makeToneWithCover(path(QStringLiteral("song.mp3")), cover, 0.3));
    ASSERT_TRUE(test::media::makePicture(path(QStringLiteral("wide.png")), 1200, 600));
    ASSERT_TRUE(test::media::makeTone(path(QStringLiteral("bare.mp3")), 0.3));
    ASSERT_TRUE(test::touch(path(QStringLiteral("notes.txt"))));
    // Expected sizes keep the ratio within 512×512. The square cover gives 512×512, and the
    // 1200×600 picture scales by 512/1200 to 512×256.
    const struct
    {
        const char *name;
        EntryType type;
        QSize expected;
    } cases[] = {
        { "song.mp3", EntryType::exportable, { 512, 512 } },
        { "wide.png", EntryType::image, { 512, 256 } },
        { "bare.mp3", EntryType::exportable, { 512, 512 } },
        { "notes.txt", EntryType::regular, { 512, 512 } },
    };
    // One loader serves every case, so all the answers land in the same cache.
    LargeThumbnailLoader loader;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto viewModel = row(path(QString::fromLatin1(c.name)), c.type);
        // This is taken before the request so the check below can show the loader never replaces
        // the row's small picture.
        const QImage small = viewModel->image();
        const std::optional<QImage> answer = ask(loader, viewModel, QSize(512, 512));
        ASSERT_TRUE(answer.has_value());
        // A null image is compared as an empty QSize, so a null answer fails against every
        // expected size.
        EXPECT_EQ(answer->isNull() ? QSize() : answer->size(), c.expected);
        EXPECT_EQ(viewModel->image(), small) << "the row keeps its own picture";
        // A 320 box is smaller than the 512 one already answered, so it is served from that entry
        // and still has the 512-fitted size.
        const std::optional<QImage> cached = loader.cachedPicture(*viewModel, QSize(320, 320));
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->isNull() ? QSize() : cached->size(), c.expected);
        EXPECT_FALSE(loader.cachedPicture(*viewModel, QSize(576, 576)).has_value()) << "a larger box is not known";
    }
    // Every answer has arrived, so no request may remain queued.
    EXPECT_EQ(loader.pendingCount(), 0);
}

// A cancelled request never answers; the cache holds no more bytes than its limit; a file
// changed since its picture was made is not answered from the cache.
TEST_F(LargeThumbnailLoaderTest, CancelsBoundsItsCacheAndForgetsChangedFiles)
{
    const QString first = path(QStringLiteral("a.png"));
    ASSERT_TRUE(test::media::makePicture(first, 1000, 1000));
    // The copies are identical but sit at distinct paths, so each takes its own cache entry.
    for (const char *name : { "b.png", "c.png" })
        ASSERT_TRUE(QFile::copy(first, path(QString::fromLatin1(name))));

    // This leaves room for two 512×512 pictures at four bytes per pixel, 2,097,152 bytes, while
    // three are requested below.
    const qint64 limit = qint64(512) * 512 * 4 * 2;
    LargeThumbnailLoader loader(limit);
    bool called = false;
    const auto cancelled = row(first, EntryType::image);
    // The request is cancelled before any event loop runs. Nothing may stay pending, and the
    // callback must never run, as checked once the queue drains.
    loader.cancel(loader.request(cancelled, QSize(512, 512), [&](const QImage &) { called = true; }));
    EXPECT_EQ(loader.pendingCount(), 0);

    for (const char *name : { "a.png", "b.png", "c.png" })
        ASSERT_TRUE(ask(loader, row(path(QString::fromLatin1(name)), EntryType::image), QSize(512, 512)));
    // Queued deliveries are flushed so that a late callback from the cancelled request would have
    // set called by now.
    test::drainMainQueue();
    EXPECT_FALSE(called);
    EXPECT_GT(loader.cacheCost(), 0);
    EXPECT_LE(loader.cacheCost(), limit);

    // c.png was the last one asked for, so it is still cached.
    const auto before = row(path(QStringLiteral("c.png")), EntryType::image);
    ASSERT_TRUE(loader.cachedPicture(*before, QSize(512, 512)).has_value());
    // The file is rewritten with new content. A row made afterwards must miss the cache, and the
    // 800×400 picture then fits to 512×256.
    ASSERT_TRUE(test::media::makePicture(path(QStringLiteral("c.png")), 800, 400));
    const auto after = row(path(QStringLiteral("c.png")), EntryType::image);
    EXPECT_FALSE(loader.cachedPicture(*after, QSize(512, 512)).has_value());
    const std::optional<QImage> fresh = ask(loader, after, QSize(512, 512));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->size(), QSize(512, 256));

    loader.removeAllPictures();
    EXPECT_EQ(loader.cacheCost(), 0);
}

} // namespace
