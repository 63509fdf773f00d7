/*
 * Tests an export session that turns an audio source into an M4A file, either by re-encoding to
 * AAC or by copying the bitstream unchanged. Each test builds its sources in the fixture's
 * temporary folder with the test helpers, configures a session through sessionFor, runs it with
 * exportAndWait, and inspects the result through probe's JSON, packet hashes, decoded samples or
 * TagLib. The calls run in a fixed order: create, set the output path, type, range and metadata,
 * export, then read the status. A null result from create is itself an expected outcome for some
 * unreadable sources. Beyond correct output, the tests check that failures leave nothing behind,
 * that a source can be its own output, that lists naming other files are refused, that a link
 * swapped over the partial file is never written through, and that cancelling before the export
 * writes nothing.
 */
#include "Platform/Media/ExportSession.h"

#include "MediaFixtures.h"

#include "Support/BlockingProbe.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <thread>
#include <unistd.h>

namespace tarnik {
namespace {

using test::firstAudioStream;
using test::probe;

// Each test gets a fresh QTemporaryDir, so every file made through path is removed with the
// fixture.
class ExportSessionTest : public ::testing::Test
{
protected:
    // Only joins the name onto the temporary folder; the file need not exist yet.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Exports and waits; the status the session ended with.
    static ExportSession::Status exportAndWait(const std::shared_ptr<ExportSession> &session)
    {
        // The promise can be set only once, so it is set on the first callback alone; a second
        // set_value would throw instead of being counted.
        std::promise<void> done;
        std::atomic<int> calls { 0 };
        session->exportAsynchronously([&] {
            if (++calls == 1)
                done.set_value();
        });
        done.get_future().wait();
        // Exactly one completion callback is expected per export, whether it completes, fails or
        // is cancelled.
        EXPECT_EQ(calls.load(), 1);
        // The status is read only after the callback has fired, so it is the final one.
        return session->status();
    }

    // create may return null for a source it cannot read; the output is then left unset and the
    // caller's ASSERT_TRUE or null check decides what that means.
    static std::shared_ptr<ExportSession> sessionFor(
        const QString &source, ExportSession::Preset preset, const QString &output)
    {
        auto session = ExportSession::create(source, preset);
        if (session) {
            session->setOutputPath(output);
            // Every session in these tests writes the M4A file type, whatever the preset.
            session->setOutputFileType(ExportSession::fileTypeAppleM4A());
        }
        return session;
    }

    // Holds every source, output and folder the tests make.
    QTemporaryDir m_dir;
};

TEST_F(ExportSessionTest, ReencodesToAacInAnM4aContainerKeepingRateAndChannelLayout)
{
    const struct
    {
        const char *name;
        int rate;
        int channels;
        // Extra ffmpeg arguments for makeTone, which pick the source's codec; empty means the
        // default for the extension.
        QStringList codec;
        // Six-channel input is expected to come out as two channels, while mono and stereo keep
        // their count.
        int expectedChannels;
    } cases[] = {
        { "stereo.wav", 44100, 2, {}, 2 },
        { "mono.mp3", 22050, 1, { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") }, 1 },
        { "stereo48k.flac", 48000, 2, {}, 2 },
        { "surround.ogg", 32000, 6, { QStringLiteral("-c:a"), QStringLiteral("libvorbis") }, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString::fromLatin1(c.name));
        // A 3-second source, so the output's duration can be checked against it.
        ASSERT_TRUE(test::makeTone(source, 3.0, c.rate, c.channels, 0.5, c.codec));
        const QString output = source + QStringLiteral(".m4a");
        auto session = sessionFor(source, ExportSession::Preset::AppleM4A, output);
        ASSERT_TRUE(session);
        ASSERT_EQ(exportAndWait(session), ExportSession::Status::Completed) << session->errorString().toStdString();

        const QJsonObject probed = probe(output);
        const QJsonObject format = probed.value(QStringLiteral("format")).toObject();
        // The format name is a comma-separated list of names, so containment is checked rather
        // than equality.
        EXPECT_TRUE(format.value(QStringLiteral("format_name")).toString().contains(QStringLiteral("m4a")));
        // The brand is a four-character code, hence the trailing space.
        EXPECT_EQ(format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("major_brand")).toString(),
            QStringLiteral("M4A "));
        EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), 3.0, 0.05);
        const QJsonObject audio = firstAudioStream(probed);
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString().toInt(), c.rate);
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), c.expectedChannels);
        // Rate control of the AAC encoder is loose on a pure tone; the target is what counts.
        EXPECT_GT(audio.value(QStringLiteral("bit_rate")).toString().toInt(), 64000 * c.expectedChannels);
    }
}

TEST_F(ExportSessionTest, PassthroughCopiesTheBitstreamUnchanged)
{
    // The upper-case extension checks that the source type is not decided by case-sensitive
    // matching of the name.
    const QString source = path(QStringLiteral("Song.M4A"));
    ASSERT_TRUE(test::makeTone(source, 4.0, 44100, 2, 0.5,
        { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k"),
            QStringLiteral("-f"), QStringLiteral("ipod") }));
    const QString output = path(QStringLiteral("copy.m4a"));
    auto session = sessionFor(source, ExportSession::Preset::Passthrough, output);
    ASSERT_TRUE(session);
    // Passthrough copies packets, so no re-encoding settings apply.
    ASSERT_EQ(exportAndWait(session), ExportSession::Status::Completed) << session->errorString().toStdString();

    const QStringList before = test::packetHashes(source);
    // An empty hash list would make the comparison below pass trivially.
    ASSERT_FALSE(before.isEmpty());
    // Identical packet hashes show the AAC packets were copied, not decoded and re-encoded.
    EXPECT_EQ(test::packetHashes(output), before);
    EXPECT_EQ(firstAudioStream(probe(output)).value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
}

TEST_F(ExportSessionTest, HonoursTheTimeRange)
{
    const QString wav = path(QStringLiteral("long.wav"));
    const QString m4a = path(QStringLiteral("long.m4a"));
    // The same 12-second tone is made as WAV and as AAC, so the range is tried with both presets.
    ASSERT_TRUE(test::makeTone(wav, 12.0));
    ASSERT_TRUE(test::makeTone(m4a, 12.0, 44100, 2, 0.5, { QStringLiteral("-c:a"), QStringLiteral("aac") }));
    const struct
    {
        QString source;
        ExportSession::Preset preset;
        // Start and duration go to setTimeRange; expected is the output length probe must report,
        // within tolerance.
        double start, duration, expected, tolerance;
    } cases[] = {
        { wav, ExportSession::Preset::AppleM4A, 2.0, 5.0, 5.0, 0.03 },
        { wav, ExportSession::Preset::AppleM4A, 10.0, 30.0, 2.0, 0.03 }, // past the end: what there is
        { m4a, ExportSession::Preset::Passthrough, 2.0, 5.0, 5.0, 0.1 }, // whole packets only
    };
    // Numbers both the trace and the output name, so each case writes its own file.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        const QString output = path(QStringLiteral("range%1.m4a").arg(n++));
        auto session = sessionFor(c.source, c.preset, output);
        ASSERT_TRUE(session);
        session->setTimeRange(c.start, c.duration);
        ASSERT_EQ(exportAndWait(session), ExportSession::Status::Completed) << session->errorString().toStdString();
        const double duration = probe(output)
                                    .value(QStringLiteral("format"))
                                    .toObject()
                                    .value(QStringLiteral("duration"))
                                    .toString()
                                    .toDouble();
        EXPECT_NEAR(duration, c.expected, c.tolerance);
    }
}

// Where sound first reaches half the tone's amplitude, in seconds; negative when it never does.
double onsetOf(const std::vector<float> &samples, int sampleRate)
{
    // Scans the samples in order: at 44100 Hz a first loud sample at index 88200 gives 2.0 s. Only
    // one channel is passed in, so the index maps directly to time.
    for (size_t i = 0; i < samples.size(); ++i) {
        // Half of the 0.5 amplitude used by the tone filter below.
        if (std::abs(samples[i]) >= 0.25f)
            return double(i) / sampleRate;
    }
    return -1.0;
}

// A range counts from the stream's first sample, as playback and the trimmer's preview do: an MP3
// (whose stream starts after the encoder's delay, 25 ms here) is cut where the user chose, and a
// file whose stream starts at zero is cut as before. The source is silent, then a tone starts at
// 2 s; the export from 1.5 s must have it start at 0.5 s, measured against the source decoded by
// ffmpeg, which also counts from the first sample.
TEST_F(ExportSessionTest, TheRangeCountsFromTheStreamsFirstSample)
{
    // Silent until t = 2 s, then a 1 kHz sine of amplitude 0.5, at 44100 Hz for 4 s; the escaped
    // commas keep the filter parser from splitting the expression.
    const QString tone = QStringLiteral("aevalsrc=if(gte(t\\,2)\\,0.5*sin(2*PI*1000*t)\\,0):s=44100:d=4");
    const struct
    {
        QString name;
        QStringList codec;
        // Checked against the probed start_time so the fixture's claim is verified, not assumed.
        bool startsLater; // the stream's start time is past zero
    } sources[] = {
        { QStringLiteral("late.mp3"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                                          QStringLiteral("192k") },
            true },
        { QStringLiteral("plain.wav"), {}, false },
        { QStringLiteral("plain.flac"), {}, false },
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.name.toStdString());
        const QString file = path(source.name);
        // The stereo layout is forced, and the per-source codec arguments go before the output
        // file name.
        ASSERT_TRUE(test::runFfmpeg(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        tone, QStringLiteral("-ac"), QStringLiteral("2") }
            + source.codec + QStringList { file }));
        const double startTime = firstAudioStream(probe(file)).value(QStringLiteral("start_time")).toString().toDouble();
        // A fixture that no longer starts later is reported here, rather than silently leaving the
        // MP3 case testing nothing.
        EXPECT_EQ(startTime > 0.01, source.startsLater) << "the fixture's start time is " << startTime;
        const double heard = onsetOf(test::decodeFirstChannel(file), 44100);
        // The onset in the decoded source is the reference, so the later check does not depend on
        // the exact encoder delay.
        ASSERT_NEAR(heard, 2.0, 0.003);

        const QString output = path(source.name + QStringLiteral(".m4a"));
        auto session = sessionFor(file, ExportSession::Preset::AppleM4A, output);
        ASSERT_TRUE(session);
        // One second from 1.5 s: the tone that starts at about 2.0 s must appear near 0.5 s in the
        // output.
        session->setTimeRange(1.5, 1.0);
        ASSERT_EQ(exportAndWait(session), ExportSession::Status::Completed) << session->errorString().toStdString();
        const std::vector<float> exported = test::decodeFirstChannel(output);
        EXPECT_NEAR(onsetOf(exported, 44100), heard - 1.5, 0.002);
        // The length in samples, e.g. 44100 samples giving 1.0 s, must match the requested
        // duration.
        EXPECT_NEAR(double(exported.size()) / 44100, 1.0, 0.03);
    }
}

// An 8×8 red image encoded as PNG in memory: a valid cover, and the base of the truncated-cover
// case.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(ExportSessionTest, WritesMetadataAsITunesAtoms)
{
    const QString source = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::makeTone(source, 1.0));
    const QByteArray cover = pngBytes();
    // An eight-byte binary track block, expected to be read as the track number in its case below.
    const QByteArray trackBlock("\x00\x00\x00\x07\x00\x00\x00\x00", 8);

    const struct
    {
        const char *name;
        // The track is given as different QVariant types; each must still be written as a numeric
        // trkn value.
        QVariant track;
        int expectedTrack;
    } trackCases[] = {
        { "eight-byte block", trackBlock, 7 },
        { "signed 64-bit", QVariant::fromValue<qint64>(12), 12 },
        { "unsigned 16-bit", QVariant::fromValue<quint16>(3), 3 },
        { "double", QVariant(5.0), 5 },
    };
    int n = 0;
    for (const auto &c : trackCases) {
        SCOPED_TRACE(c.name);
        const QString output = path(QStringLiteral("tagged%1.m4a").arg(n++));
        auto session = sessionFor(source, ExportSession::Preset::AppleM4A, output);
        ASSERT_TRUE(session);
        // The title holds a non-ASCII character, so the text encoding of the atoms is checked too.
        session->setMetadata({
            MetadataItem::iTunesAtom(QStringLiteral("©nam"), QStringLiteral("Título")),
            MetadataItem::iTunesAtom(QStringLiteral("©ART"), QStringLiteral("Artist")),
            MetadataItem::iTunesAtom(QStringLiteral("©day"), QVariant::fromValue<qint64>(2016)),
            MetadataItem::iTunesAtom(QStringLiteral("©gen"), QStringLiteral("Rock")),
            MetadataItem::iTunesAtom(QStringLiteral("trkn"), c.track),
            MetadataItem::iTunesAtom(QStringLiteral("covr"), cover),
        });
        ASSERT_EQ(exportAndWait(session), ExportSession::Status::Completed) << session->errorString().toStdString();

        const QJsonObject tags
            = probe(output).value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
        EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QStringLiteral("Título"));
        EXPECT_EQ(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("Artist"));
        EXPECT_EQ(tags.value(QStringLiteral("date")).toString(), QStringLiteral("2016"));
        EXPECT_EQ(tags.value(QStringLiteral("genre")).toString(), QStringLiteral("Rock"));
        // The track tag may read "n/total", so only the part before the slash is compared.
        EXPECT_EQ(
            tags.value(QStringLiteral("track")).toString().section(QLatin1Char('/'), 0, 0).toInt(), c.expectedTrack);

        // TagLib reads the atoms directly, as a check that does not depend on probe.
        TagLib::MP4::File file(QFile::encodeName(output).constData());
        ASSERT_TRUE(file.isValid());
        const TagLib::MP4::Item track = file.tag()->item("trkn");
        ASSERT_TRUE(track.isValid());
        EXPECT_EQ(track.toIntPair().first, c.expectedTrack);
        const TagLib::MP4::CoverArtList covers = file.tag()->item("covr").toCoverArtList();
        // Exactly one cover must be written, tagged PNG, with bytes identical to the input.
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_EQ(covers.front().format(), TagLib::MP4::CoverArt::PNG);
        EXPECT_EQ(QByteArray(covers.front().data().data(), int(covers.front().data().size())), cover);
    }
}

TEST_F(ExportSessionTest, CoverArtThatIsNoPictureIsLeftOut)
{
    const QString source = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::makeTone(source, 0.5));
    const QByteArray png = pngBytes();
    const struct
    {
        const char *name;
        QByteArray cover;
    } cases[] = {
        { "a JPEG signature and noise", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(256, '\x5A') },
        { "a PNG cut short", png.left(png.size() / 2) },
        { "text", QByteArrayLiteral("not a picture at all") },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = path(QStringLiteral("cover%1.m4a").arg(n++));
        auto session = sessionFor(source, ExportSession::Preset::AppleM4A, output);
        ASSERT_TRUE(session);
        session->setMetadata({
            MetadataItem::iTunesAtom(QStringLiteral("©nam"), QStringLiteral("Title")),
            MetadataItem::iTunesAtom(QStringLiteral("covr"), c.cover),
        });
        ASSERT_EQ(exportAndWait(session), ExportSession::Status::Completed) << session->errorString().toStdString();
        TagLib::MP4::File file(QFile::encodeName(output).constData());
        ASSERT_TRUE(file.isValid());
        // The title must survive, so dropping the bad cover does not drop the rest of the
        // metadata.
        EXPECT_TRUE(file.tag()->item("\xA9nam").isValid()) << "the other tags are written";
        EXPECT_FALSE(file.tag()->contains("covr"));
    }
}

TEST_F(ExportSessionTest, BadSourcesGiveNoSessionOrFailWithoutOutput)
{
    const QString text = path(QStringLiteral("notes.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("just some words, nothing to hear\n");
    }
    const QString empty = path(QStringLiteral("empty.mp3"));
    // A zero-length file; the QFile temporary closes at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString fifo = path(QStringLiteral("pipe.wav"));
    // A FIFO with no writer; create is expected to return no session for it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString silentVideo = path(QStringLiteral("silent.mp4"));
    // A video with no audio stream; create may open it, but the export must fail.
    ASSERT_TRUE(test::runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=d=1:s=64x64:r=10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        silentVideo }));
    const QString image = path(QStringLiteral("cover.png"));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes());
    }
    // Sources cut short whose container says how long they are: the export
    // must notice rather than pass off the part as the whole.
    const auto cutCopy = [&](const QString &name, const QStringList &codec, double fraction) {
        const QString file = path(name);
        EXPECT_TRUE(test::makeTone(file, 6.0, 44100, 2, 0.5, codec));
        EXPECT_EQ(::truncate(QFile::encodeName(file).constData(), off_t(double(QFileInfo(file).size()) * fraction)), 0);
        return file;
    };
    // Fast start puts the MP4 index before the audio, so a cut file still says how long it should
    // be.
    const QStringList aacFastStart { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
        QStringLiteral("+faststart") };
    const QString cutM4aHalf = cutCopy(QStringLiteral("cut-half.m4a"), aacFastStart, 0.5);
    const QString cutM4aLate = cutCopy(QStringLiteral("cut-late.m4a"), aacFastStart, 0.9);
    // Without fast start the index is written at the end, so cutting the last tenth loses it and
    // no session is expected.
    const QString cutM4aIndex
        = cutCopy(QStringLiteral("cut-index.m4a"), { QStringLiteral("-c:a"), QStringLiteral("aac") }, 0.9);
    const QString cutWav = cutCopy(QStringLiteral("cut.wav"), {}, 0.5);
    const QString cutFlac = cutCopy(QStringLiteral("cut.flac"), {}, 0.5);

    // Outputs go to their own folder, so the emptiness check sees only what the export left
    // behind.
    const QDir outputs(path(QStringLiteral("out")));
    ASSERT_TRUE(outputs.mkpath(QStringLiteral(".")));
    const struct
    {
        QString source;
        bool sessionExpected;
    } cases[] = {
        { text, false },
        { empty, false },
        { fifo, false },
        { path(QStringLiteral("missing.wav")), false },
        { silentVideo, true },
        { image, true },
        { cutM4aHalf, true },
        { cutM4aLate, true },
        { cutM4aIndex, false },
        { cutWav, true },
        { cutFlac, true },
    };
    // Every source is tried with both presets, and the expectation is the same for each.
    for (const auto preset : { ExportSession::Preset::AppleM4A, ExportSession::Preset::Passthrough }) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.source.toStdString());
            const QString output = outputs.filePath(QStringLiteral("result.m4a"));
            auto session = sessionFor(c.source, preset, output);
            // A missing session is acceptable only for the sources marked false.
            if (!session) {
                EXPECT_FALSE(c.sessionExpected);
                continue;
            }
            EXPECT_TRUE(c.sessionExpected);
            // Every session that was created must fail, never complete with partial audio.
            EXPECT_EQ(exportAndWait(session), ExportSession::Status::Failed);
            // Not even a partial or temporary file may remain in the output folder.
            EXPECT_TRUE(test::folderEntries(outputs.path()).isEmpty());
            // Removed anyway, so one failing case does not affect the next.
            QFile::remove(output);
        }
    }
}

TEST_F(ExportSessionTest, ListsAndPlaylistsCannotOpenOtherFiles)
{
    // A playlist or a concatenation list names other files; the session reads
    // the one file it was given. Were it to follow the names, a FIFO among them
    // would block it for good, and any file could end up in the output.
    const QString tone = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::makeTone(tone, 1.0));
    const QString fifo = path(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The QFile closes when the lambda returns, so each list is complete on disk before it is
    // used.
    const auto write = [&](const char *name, const QByteArray &text) {
        QFile file(path(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    // Each kind of list points once at the FIFO and once at a real tone, so refusing a list cannot
    // depend on whether its target reads.
    const QString lists[] = {
        write("to-fifo.ffconcat", "ffconcat version 1.0\nfile pipe.wav\n"),
        write("to-tone.ffconcat", "ffconcat version 1.0\nfile tone.wav\n"),
        write("to-fifo.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\npipe.wav\n#EXT-X-ENDLIST\n"),
        write("to-tone.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\ntone.wav\n#EXT-X-ENDLIST\n"),
    };
    for (const QString &list : lists) {
        SCOPED_TRACE(list.toStdString());
        const auto answer = test::answerWithoutBlocking(
            fifo, [list] { return ExportSession::create(list, ExportSession::Preset::AppleM4A) != nullptr; });
        // Only an answer that came back is checked; it must be that no session was created.
        if (answer) {
            EXPECT_FALSE(*answer);
        }
    }
}

TEST_F(ExportSessionTest, BadOutputsFailAndLeaveNothingBehind)
{
    const QString source = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::makeTone(source, 1.0));
    const QString readOnly = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const QString folderTarget = path(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(folderTarget + QStringLiteral("/inside")));
    // Root can write into a 0555 folder, so that case would not fail and is skipped.
    const bool runsAsRoot = ::geteuid() == 0; // root writes into read-only folders

    const struct
    {
        QString output;
        QString folderToCheck;
        bool skipAsRoot;
    } cases[] = {
        { path(QStringLiteral("nowhere/out.m4a")), path(QStringLiteral("nowhere")), false },
        { readOnly + QStringLiteral("/out.m4a"), readOnly, true },
        { folderTarget, m_dir.path(), false },
        { QString(), m_dir.path(), false },
    };
    // The listing before any export; every failed export must leave it unchanged.
    const QStringList before = test::folderEntries(m_dir.path());
    for (const auto &c : cases) {
        if (c.skipAsRoot && runsAsRoot)
            continue;
        SCOPED_TRACE(c.output.toStdString());
        auto session = sessionFor(source, ExportSession::Preset::AppleM4A, c.output);
        ASSERT_TRUE(session);
        EXPECT_EQ(exportAndWait(session), ExportSession::Status::Failed);
        EXPECT_EQ(test::folderEntries(m_dir.path()), before);
    }
    // The existing folder at the output path must not be replaced or emptied.
    EXPECT_TRUE(QFileInfo(folderTarget + QStringLiteral("/inside")).isDir());
    EXPECT_TRUE(test::folderEntries(readOnly).isEmpty());
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

TEST_F(ExportSessionTest, FailureKeepsTheFileAtTheOutputPath)
{
    // A time range past the end has nothing to write: the export fails, and
    // even with the source as its own output the source stays as it was.
    const QString source = path(QStringLiteral("keep.m4a"));
    ASSERT_TRUE(test::makeTone(source, 2.0, 44100, 2, 0.5, { QStringLiteral("-c:a"), QStringLiteral("aac") }));
    QFile original(source);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    // Both presets run on the same file, so the first failure must leave it intact for the second.
    for (const auto preset : { ExportSession::Preset::AppleM4A, ExportSession::Preset::Passthrough }) {
        auto session = sessionFor(source, preset, source);
        ASSERT_TRUE(session);
        // Starts at 30 s in a 2-second source, so there is nothing to write.
        session->setTimeRange(30.0, 5.0);
        EXPECT_EQ(exportAndWait(session), ExportSession::Status::Failed);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), bytes);
        original.close();
        // Only the source remains, so no partial or temporary file is left next to it.
        EXPECT_EQ(test::folderEntries(m_dir.path()), QStringList { QStringLiteral("keep.m4a") });
    }
}

TEST_F(ExportSessionTest, SourceAsItsOwnOutputIsReadInFullBeforeItIsReplaced)
{
    const QString source = path(QStringLiteral("self.m4a"));
    ASSERT_TRUE(test::makeTone(source, 5.0, 44100, 2, 0.5, { QStringLiteral("-c:a"), QStringLiteral("aac") }));
    // The second preset reads the file the first one wrote, so the first result must still be a
    // 5-second M4A.
    for (const auto preset : { ExportSession::Preset::AppleM4A, ExportSession::Preset::Passthrough }) {
        auto session = sessionFor(source, preset, source);
        ASSERT_TRUE(session);
        ASSERT_EQ(exportAndWait(session), ExportSession::Status::Completed);
        const QJsonObject probed = probe(source);
        // Five seconds in the result shows the whole source was read before the file at that path
        // was replaced.
        EXPECT_NEAR(
            probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(),
            5.0, 0.05);
        EXPECT_EQ(test::folderEntries(m_dir.path()), QStringList { QStringLiteral("self.m4a") });
    }
}

TEST_F(ExportSessionTest, ALinkRenamedOverThePartialFileNeverReceivesTheExport)
{
    // The output folder is one someone else may write to. The moment the export's partial file
    // appears, they rename a link to a private file of the user's over it.
    const QString source = path(QStringLiteral("song.wav"));
    ASSERT_TRUE(test::makeTone(source, 1.0, 44100, 2, 0.5));
    QTemporaryDir privateFolder;
    const QString secret = privateFolder.filePath(QStringLiteral("secret"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("private") == 7);
    }
    const QString shared = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // Watches the shared folder for new entries so the thread below can react the moment the
    // partial file appears.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(shared).constData(), IN_CREATE), 0);
    std::atomic<bool> swapped { false };
    std::thread attacker([&] {
        // Aligned so the buffer can be read through inotify_event pointers.
        alignas(inotify_event) char events[4096];
        for (;;) {
            // A failed or empty read ends the thread.
            const ssize_t length = ::read(watch, events, sizeof events);
            if (length <= 0)
                return;
            for (ssize_t at = 0; at < length;) {
                // Events are packed back to back: each has a header followed by len bytes of name.
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
                // Acts only on the first new name containing "partial", then stops watching.
                if (name.contains(QStringLiteral("partial"))) {
                    const QByteArray link = QFile::encodeName(shared + QStringLiteral("/.link"));
                    // The link is made under a temporary name and renamed over the partial file,
                    // which replaces that entry in one step.
                    if (::symlink(QFile::encodeName(secret).constData(), link.constData()) == 0
                        && ::rename(link.constData(), QFile::encodeName(shared + QLatin1Char('/') + name).constData()) == 0)
                        swapped = true;
                    return;
                }
                // Steps past the header and its name to the next packed event.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    });
    const QString output = shared + QStringLiteral("/song_AAC.m4a");
    auto session = sessionFor(source, ExportSession::Preset::AppleM4A, output);
    ASSERT_TRUE(session);
    exportAndWait(session);
    // The export and the thread both finish before the outcome is checked.
    attacker.join();
    ::close(watch);
    // Without a swap the scenario did not happen, and the checks below would prove nothing.
    ASSERT_TRUE(swapped);

    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file behind the link must still hold its seven original bytes.
    EXPECT_EQ(file.readAll(), QByteArray("private"));
    EXPECT_FALSE(QFileInfo(output).isSymLink());
    // Either outcome is accepted: a completed export must be real audio at the output, and a
    // failed one must leave nothing there.
    if (session->status() == ExportSession::Status::Completed)
        EXPECT_FALSE(firstAudioStream(probe(output)).isEmpty());
    else
        EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(ExportSessionTest, SourceChangingUnderTheExport)
{
    const QString source = path(QStringLiteral("moving.wav"));
    const QString output = path(QStringLiteral("moving.m4a"));

    // Cut short after the session opened it: the short read is caught.
    ASSERT_TRUE(test::makeTone(source, 4.0));
    auto cut = sessionFor(source, ExportSession::Preset::AppleM4A, output);
    ASSERT_TRUE(cut);
    // Cut to 4096 bytes after create opened the 4-second source, so fewer bytes remain than the
    // source declares.
    ASSERT_EQ(::truncate(QFile::encodeName(source).constData(), 4096), 0);
    EXPECT_EQ(exportAndWait(cut), ExportSession::Status::Failed);
    // The failed export must not leave a short output behind.
    EXPECT_FALSE(QFileInfo::exists(output));

    // Removed after the session opened it: the open file still reads in full.
    ASSERT_TRUE(test::makeTone(source, 4.0));
    auto removed = sessionFor(source, ExportSession::Preset::AppleM4A, output);
    ASSERT_TRUE(removed);
    // The name is gone, but the session keeps reading the file it opened at create.
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_EQ(exportAndWait(removed), ExportSession::Status::Completed);
    EXPECT_NEAR(probe(output)
                    .value(QStringLiteral("format"))
                    .toObject()
                    .value(QStringLiteral("duration"))
                    .toString()
                    .toDouble(),
        4.0, 0.05);
    // The source is gone, so only the output is left in the folder.
    EXPECT_EQ(test::folderEntries(m_dir.path()), QStringList { QStringLiteral("moving.m4a") });
}

TEST_F(ExportSessionTest, CancelledBeforeItRunsWritesNothing)
{
    const QString source = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::makeTone(source, 1.0));
    auto session = sessionFor(source, ExportSession::Preset::AppleM4A, path(QStringLiteral("out.m4a")));
    ASSERT_TRUE(session);
    // Cancelled before exportAsynchronously runs; the callback must still fire exactly once.
    session->cancelExport();
    EXPECT_EQ(exportAndWait(session), ExportSession::Status::Cancelled);
    // Only the source remains, so the cancelled export created no file at all.
    EXPECT_EQ(test::folderEntries(m_dir.path()), QStringList { QStringLiteral("tone.wav") });
}

} // namespace
} // namespace tarnik
