#include "Platform/Dispatch.h"
#include "Import/AACConversion.h"

#include "Import/AudioConverter.h"
#include "Import/MetadataReader.h"
#include "Platform/Media/ExportSession.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/PartialFiles.h"
#include "Support/MediaFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tarnik {
namespace {

// An exporter that writes nothing and ends as failed, as an encoder that gives up does.
class FailingSession : public ExportSession
{
public:
    FailingSession(const QString &source, Preset preset)
        : ExportSession(source, preset)
    {
    }
    void exportAsynchronously(std::function<void()> handler) override
    {
        m_ended = true;
        handler();
    }
    Status status() const override { return m_ended ? Status::Failed : Status::Unknown; }

private:
    bool m_ended = false;
};

class AACConversionTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    static Metadata titled(const QString &title)
    {
        Metadata metadata;
        metadata.title = title;
        return metadata;
    }

    // Runs a conversion to its end; counts the completions, including any late one, and lists
    // the folder as the result is told.
    struct Outcome
    {
        int completions = 0;
        AACConversion::Result result;
        QStringList filesWhenTold;
    };
    Outcome run(const AACConversion &conversion, const QString &source, const std::optional<Metadata> &metadata)
    {
        auto completions = std::make_shared<std::atomic<int>>(0);
        auto outcome = std::make_shared<Outcome>();
        auto done = std::make_shared<std::promise<void>>();
        conversion.convert(source, metadata, [=, this](const AACConversion::Result &r) {
            if (++*completions == 1) {
                outcome->result = r;
                outcome->filesWhenTold = files();
                done->set_value();
            }
        });
        done->get_future().wait();
        Dispatch::globalPool().waitForDone(); // a second call would have happened by now
        outcome->completions = completions->load();
        return *outcome;
    }

    // The folder's files, hidden ones too, by name.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // A converter whose exporter fails: none is made at all, or the export ends as failed.
    int exportersMade = 0;
    AudioConverter failingConverter(bool makesExporter)
    {
        AudioConverter::Environment environment = AudioConverter::defaultEnvironment();
        environment.makeExportSession = [this, makesExporter](const MediaAsset &asset, ExportSession::Preset preset) {
            ++exportersMade;
            return makesExporter ? std::make_shared<FailingSession>(asset.path(), preset)
                                 : std::shared_ptr<FailingSession>();
        };
        return AudioConverter(environment);
    }

    QTemporaryDir m_dir;
};

TEST_F(AACConversionTest, TheCopySitsBesideTheSource)
{
    EXPECT_EQ(AACConversion::convertedPath(QStringLiteral("/a/b/Song.mp3")), QStringLiteral("/a/b/Song_AAC.m4a"));
    EXPECT_EQ(AACConversion::convertedPath(QStringLiteral("/a/b.c/Song")), QStringLiteral("/a/b.c/Song_AAC.m4a"));
    EXPECT_EQ(AACConversion::convertedPath(QStringLiteral("/a/x.tar.ogg")), QStringLiteral("/a/x.tar_AAC.m4a"));
}

// The checks come before any export: nothing is exported and nothing is written for a file that
// fails them. Without metadata that is what is said, whether or not the file has audio.
TEST_F(AACConversionTest, AFileWithoutAudioOrMetadataIsRefusedBeforeAnyExport)
{
    const QString silent = path(QStringLiteral("silent.mp4"));
    const QString tone = path(QStringLiteral("tone.ogg"));
    ASSERT_TRUE(test::media::makeVideo(silent, 0.5, false));
    ASSERT_TRUE(test::media::makeTone(tone, 0.5, test::media::args({ "-c:a", "libvorbis" })));
    const QString text = path(QStringLiteral("notes.txt"));
    ASSERT_TRUE(test::media::writeFile(text, "text"));
    const QStringList before = files();
    struct Case
    {
        const char *what;
        QString source;
        std::optional<Metadata> metadata;
        AACConversion::Failure failure;
        QString message;
    };
    const Case cases[] = {
        { "a video without audio", silent, titled(QStringLiteral("Silent")), AACConversion::Failure::noAudioTrack,
            QStringLiteral("This file has no audio tracks.") },
        { "audio without metadata", tone, std::nullopt, AACConversion::Failure::noMetadata,
            QStringLiteral("No metadata found.") },
        { "audio with a record that holds no field", tone, Metadata(), AACConversion::Failure::noMetadata,
            QStringLiteral("No metadata found.") },
        { "neither audio nor metadata", text, std::nullopt, AACConversion::Failure::noMetadata,
            QStringLiteral("No metadata found.") },
        { "no audio and a record that holds no field", silent, Metadata(), AACConversion::Failure::noMetadata,
            QStringLiteral("No metadata found.") },
        { "a file that is not there", path(QStringLiteral("gone.ogg")), titled(QStringLiteral("Gone")),
            AACConversion::Failure::noAudioTrack, QStringLiteral("This file has no audio tracks.") },
    };
    AudioConverter converter = failingConverter(true);
    const AACConversion conversion(converter);
    for (const Case &c : cases) {
        const Outcome outcome = run(conversion, c.source, c.metadata);
        EXPECT_EQ(outcome.completions, 1) << c.what;
        EXPECT_FALSE(outcome.result.succeeded()) << c.what;
        EXPECT_EQ(outcome.result.failure, c.failure) << c.what;
        EXPECT_TRUE(outcome.result.convertedPath.isEmpty()) << c.what;
        EXPECT_EQ(AACConversion::message(c.failure), c.message) << c.what;
    }
    EXPECT_EQ(exportersMade, 0);
    EXPECT_EQ(files(), before);
}

// A failed export says so and leaves the folder as it was: no partial file, and an earlier copy
// untouched.
TEST_F(AACConversionTest, AFailedExportLeavesNothingAndKeepsAnEarlierCopy)
{
    const QString source = path(QStringLiteral("song.ogg"));
    ASSERT_TRUE(test::media::makeTone(source, 0.5, test::media::args({ "-c:a", "libvorbis" })));
    ASSERT_TRUE(test::media::writeFile(path(QStringLiteral("song_AAC.m4a")), "an older copy"));
    const QStringList before = files();
    const struct
    {
        const char *what;
        bool makesExporter;
    } cases[] = { { "no exporter", false }, { "the export fails", true } };
    for (const auto &c : cases) {
        AudioConverter converter = failingConverter(c.makesExporter);
        const Outcome outcome = run(AACConversion(converter), source, titled(QStringLiteral("Song")));
        EXPECT_EQ(outcome.completions, 1) << c.what;
        EXPECT_EQ(outcome.result.failure, AACConversion::Failure::exportFailed) << c.what;
        EXPECT_EQ(AACConversion::message(AACConversion::Failure::exportFailed),
            QStringLiteral("Error encountered wile converting the media."));
        // Nothing is left as the failure is told, not only once the worker has tidied up.
        EXPECT_EQ(outcome.filesWhenTold, before) << c.what;
        EXPECT_EQ(files(), before) << c.what;
        EXPECT_EQ(test::media::readFile(path(QStringLiteral("song_AAC.m4a"))), QByteArray("an older copy")) << c.what;
    }
    EXPECT_EQ(exportersMade, 2);
}

// A second run replaces the first copy; the source is only read.
TEST_F(AACConversionTest, ASecondRunReplacesTheFirstCopy)
{
    const QString source = path(QStringLiteral("song.ogg"));
    ASSERT_TRUE(test::media::makeTone(source, 0.5, test::media::args({ "-c:a", "libvorbis" })));
    const QByteArray original = test::media::readFile(source);
    const AACConversion conversion;
    for (const QString &title : { QStringLiteral("First"), QStringLiteral("Second") }) {
        const Outcome outcome = run(conversion, source, titled(title));
        ASSERT_TRUE(outcome.result.succeeded()) << title.toStdString();
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_EQ(outcome.result.convertedPath, path(QStringLiteral("song_AAC.m4a")));
        EXPECT_TRUE(MediaAsset(outcome.result.convertedPath).hasAudioTrack());
        EXPECT_EQ(
            Metadata::fromDictionary(MetadataReader::metadataDictionary(outcome.result.convertedPath)).title, title);
        EXPECT_EQ(outcome.filesWhenTold, QStringList({ QStringLiteral("song.ogg"), QStringLiteral("song_AAC.m4a") }));
    }
    EXPECT_EQ(test::media::readFile(source), original);
}

// The copy may be read by whoever may read the source, and by no one else: a private recording in
// a shared folder does not become readable by every user through its copy.
TEST_F(AACConversionTest, TheCopyIsNoMoreReadableThanTheSource)
{
    const QString source = path(QStringLiteral("song.ogg"));
    ASSERT_TRUE(test::media::makeTone(source, 0.5, test::media::args({ "-c:a", "libvorbis" })));
    const mode_t umask = ::umask(022);
    const struct
    {
        mode_t source;
        mode_t copy;
    } cases[] = { { 0600, 0600 }, { 0640, 0640 }, { 0644, 0644 }, { 0400, 0600 }, { 0666, 0644 } };
    for (const auto &c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), c.source), 0);
        const Outcome outcome = run(AACConversion(), source, titled(QStringLiteral("Song")));
        ASSERT_TRUE(outcome.result.succeeded()) << std::oct << c.source;
        struct stat copy = {};
        ASSERT_EQ(::stat(QFile::encodeName(outcome.result.convertedPath).constData(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, c.copy) << "source " << std::oct << c.source;
    }
    ::umask(umask);
}

} // namespace
} // namespace tarnik
