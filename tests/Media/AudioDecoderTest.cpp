#include "Platform/Media/AudioDecoder.h"

#include "Support/MediaFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace tarnik;
using namespace tarnik::test::media;

namespace {

std::vector<qint16> readAll(AudioDecoder &decoder, qint64 limit = 1 << 24)
{
    std::vector<qint16> samples;
    std::vector<qint16> chunk(4096 * AudioDecoder::kChannels);
    for (;;) {
        const qint64 got = decoder.read(chunk.data(), 4096);
        if (got <= 0 || qint64(samples.size()) >= limit)
            break;
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * AudioDecoder::kChannels);
    }
    return samples;
}

// The largest difference between a run of samples and the same run in a whole decoding.
int largestDifference(const std::vector<qint16> &whole, qint64 fromFrame, const std::vector<qint16> &part)
{
    int largest = 0;
    for (size_t i = 0; i < part.size(); ++i) {
        const size_t at = size_t(fromFrame) * AudioDecoder::kChannels + i;
        if (at >= whole.size())
            return 1 << 16;
        largest = std::max(largest, std::abs(int(whole[at]) - int(part[i])));
    }
    return largest;
}

// A seek lands on the very sample it names, whatever the codec: what is read after it is what a
// decoding from the start holds there. Previews loop on it, so a seek that landed a frame early or
// began with the decoder's silence would be heard at every turn.
TEST(AudioDecoderTest, ASeekLandsOnItsSample)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        const char *name;
        int tolerance; // lossy decoders start from a slightly different state after a seek
    };
    for (const Case &c : { Case { "sweep.wav", 0 }, Case { "sweep.mp3", 16 }, Case { "sweep.m4a", 64 },
             Case { "sweep.flac", 0 } }) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        // A rising tone in one ear and a falling one in the other: no two places sound alike.
        ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i",
                                  "aevalsrc=0.5*sin(2*PI*(200+300*t)*t)|0.5*sin(2*PI*(1200-300*t)*t):s=44100:d=3" })
            << path))
            << c.name;
        AudioDecoder whole(path);
        ASSERT_TRUE(whole.isOpen()) << c.name;
        EXPECT_EQ(whole.sampleRate(), 44100) << c.name;
        EXPECT_NEAR(double(whole.durationUs()) / 1e6, 3.0, 0.1) << c.name;
        const std::vector<qint16> all = readAll(whole);
        EXPECT_NEAR(double(all.size()) / AudioDecoder::kChannels / 44100, 3.0, 0.1) << c.name;

        for (const qint64 us : { 1'250'000LL, 37'000LL, 2'000'000LL, 1'250'000LL }) {
            ASSERT_TRUE(whole.seek(us)) << c.name;
            std::vector<qint16> part(2048 * AudioDecoder::kChannels);
            ASSERT_EQ(whole.read(part.data(), 2048), 2048) << c.name << " at " << us;
            const qint64 frame = std::llround(double(us) * 44100 / 1e6);
            EXPECT_LE(largestDifference(all, frame, part), c.tolerance) << c.name << " at " << us;
        }
        // Past the end there is nothing to read, and a seek back finds the audio again.
        ASSERT_TRUE(whole.seek(5'000'000));
        std::vector<qint16> rest(1024 * AudioDecoder::kChannels);
        EXPECT_EQ(whole.read(rest.data(), 1024), 0) << c.name;
        ASSERT_TRUE(whole.seek(0));
        EXPECT_EQ(whole.read(rest.data(), 1024), 1024) << c.name;
    }
}

// The pitch of the left channel over [from, to) seconds, from its zero crossings.
double pitchOf(const std::vector<qint16> &samples, int rate, double from, double to)
{
    const auto first = qint64(from * rate);
    const auto last = std::min<qint64>(qint64(to * rate), qint64(samples.size()) / AudioDecoder::kChannels);
    int crossings = 0;
    for (qint64 i = first + 1; i < last; ++i)
        crossings += (samples[size_t(i - 1) * AudioDecoder::kChannels] < 0) != (samples[size_t(i) * AudioDecoder::kChannels] < 0);
    return last > first ? crossings / 2.0 / (double(last - first) / rate) : 0.0;
}

double secondsOf(const std::vector<qint16> &samples, int rate)
{
    return double(samples.size()) / AudioDecoder::kChannels / rate;
}

// Two Vorbis streams one after the other, as streaming recorders write them: 2 s of 440 Hz stereo
// at 44.1 kHz, then 4 s of 880 Hz mono at 22.05 kHz. The file claims the first part's length.
// Both parts play, each at its own pitch, and a seek finds either part once the decoder has met
// the second one (its time stamps start again in the first part's time base).
TEST(AudioDecoderTest, EveryPartOfAChainedOggPlaysAtItsOwnPitch)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString first = folder.filePath(QStringLiteral("first.ogg"));
    const QString second = folder.filePath(QStringLiteral("second.ogg"));
    const QString chained = folder.filePath(QStringLiteral("chained.ogg"));
    ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2",
                              "-c:a", "libvorbis" })
        << first));
    ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=22050:duration=4", "-ac", "1",
                              "-c:a", "libvorbis" })
        << second));
    ASSERT_TRUE(writeFile(chained, readFile(first) + readFile(second)));

    AudioDecoder decoder(chained);
    ASSERT_TRUE(decoder.isOpen());
    const int rate = decoder.sampleRate();
    ASSERT_EQ(rate, 44100);
    const std::vector<qint16> all = readAll(decoder);
    EXPECT_NEAR(secondsOf(all, rate), 6.0, 0.1);
    EXPECT_NEAR(pitchOf(all, rate, 0.5, 1.5), 440, 15);
    EXPECT_NEAR(pitchOf(all, rate, 3.0, 5.0), 880, 15);

    struct Case
    {
        qint64 us;
        double left; // seconds of audio after the position
        int pitch;
    };
    for (const Case &c : { Case { 4'000'000, 2.0, 880 }, Case { 1'000'000, 5.0, 440 }, Case { 2'500'000, 3.5, 880 } }) {
        ASSERT_TRUE(decoder.seek(c.us)) << c.us;
        EXPECT_TRUE(decoder.landedExactly()) << c.us;
        const std::vector<qint16> rest = readAll(decoder);
        EXPECT_NEAR(secondsOf(rest, rate), c.left, 0.1) << c.us;
        EXPECT_NEAR(pitchOf(rest, rate, 0.1, 0.4), c.pitch, 20) << c.us;
    }
}

// RealAudio 14.4 gives every packet the time stamp 0 and has no index: a seek lands on its
// position by decoding up to it, never at the start or the end.
TEST(AudioDecoderTest, ASeekInRealAudioLandsOnItsPosition)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char *name : { "speech.ra", "speech.rm" }) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        if (!runFfmpeg(args({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=6", "-ac", "1", "-c:a",
                              "real_144" })
                << path))
            GTEST_SKIP() << "this ffmpeg has no RealAudio 14.4 encoder";
        AudioDecoder decoder(path);
        ASSERT_TRUE(decoder.isOpen()) << name;
        const int rate = decoder.sampleRate();
        // Read a little first, as playing does before the user seeks.
        std::vector<qint16> start(2048 * AudioDecoder::kChannels);
        ASSERT_EQ(decoder.read(start.data(), 2048), 2048) << name;
        for (const qint64 us : { 4'000'000LL, 1'500'000LL }) {
            ASSERT_TRUE(decoder.seek(us)) << name;
            const std::vector<qint16> rest = readAll(decoder);
            EXPECT_NEAR(secondsOf(rest, rate), 6.0 - double(us) / 1e6, 0.1) << name << " at " << us;
            EXPECT_NEAR(pitchOf(rest, rate, 0.2, 1.0), 440, 20) << name << " at " << us;
        }
        // A seek before anything was read finds out about the stamps on its way.
        AudioDecoder fresh(path);
        ASSERT_TRUE(fresh.seek(3'000'000)) << name;
        EXPECT_NEAR(secondsOf(readAll(fresh), rate), 3.0, 0.1) << name;
    }
}

// The seconds of stereo 44.1 kHz audio the ffmpeg command decodes of a file.
double secondsFfmpegDecodes(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        args({ "-hide_banner", "-loglevel", "quiet", "-nostdin", "-i" })
            << path << args({ "-f", "s16le", "-ac", "2", "-ar", "44100", "-" }));
    qint64 bytes = 0;
    while (ffmpeg.waitForReadyRead(30'000) || ffmpeg.bytesAvailable() > 0)
        bytes += ffmpeg.readAllStandardOutput().size();
    ffmpeg.waitForFinished();
    return double(bytes) / AudioDecoder::kBytesPerFrame / 44100;
}

// An ADTS AAC stream whose frames lie about their length (a header with no payload), the first
// frame among them: FFmpeg's stream information learns no rate from that first frame, and every
// damaged frame fails to decode. The decoder steps over the damage, however many frames of it come
// in a row, and gives all that decodes, as the ffmpeg command does; a stream where nothing decodes
// ends at once with nothing.
TEST(AudioDecoderTest, ADamagedAdtsStreamGivesWhatDecodesOfIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString clean = folder.filePath(QStringLiteral("clean.aac"));
    ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=6", "-ac", "2",
                              "-c:a", "aac", "-q:a", "1" })
        << clean));
    const QByteArray bytes = readFile(clean);
    // A frame's header alone, as a download cut into headers leaves them.
    const QByteArray header = withDamagedAdtsLengths(bytes.left(7), 1);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool decodes;
    };
    for (const Case &c : { Case { "every seventh frame", withDamagedAdtsLengths(bytes, 7), true },
             Case { "every frame", withDamagedAdtsLengths(bytes, 1), false },
             Case { "2,000 headers alone before the stream", header.repeated(2000) + bytes, true } }) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("damaged.aac"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        const double expected = secondsFfmpegDecodes(path);
        EXPECT_EQ(expected > 1.0, c.decodes) << expected;
        AudioDecoder decoder(path);
        ASSERT_EQ(decoder.isOpen(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(decoder.sampleRate(), 44100);
        }
        const std::vector<qint16> all = readAll(decoder);
        EXPECT_NEAR(secondsOf(all, 44100), expected, 1.0);
        if (c.decodes) {
            EXPECT_NEAR(pitchOf(all, 44100, 0.0, secondsOf(all, 44100)), 440, 30);
        }
    }
}

// A 30 s AAC tone in an M4A whose data is damaged over 25 s, over a thousand packets of which none
// decodes, as a partial download (zeros) or a bad copy (random bytes) leaves it: after its first
// 2 s, or from its start. The decoder steps over the stretch and gives what the ffmpeg command
// decodes of the song, and no noise. The file's index counts the stretch's time: the frames after it
// are placed there (skippedTo), so the song ends where the file says it does, and a seek into the
// stretch lands after it.
TEST(AudioDecoderTest, ALongDamagedStretchIsSteppedOverAndTheSongKeepsItsTime)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString clean = folder.filePath(QStringLiteral("clean.m4a"));
    ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30", "-ac", "2",
                              "-c:a", "aac", "-b:a", "32k" })
        << clean));
    struct Case
    {
        const char *name;
        double from; // the stretch, in seconds (of the data's bytes, which a steady bit rate spreads evenly)
        double to;
        Damage damage;
    };
    for (const Case &c : { Case { "zeros after 2 s", 2, 27, Damage::zeros },
             Case { "noise after 2 s", 2, 27, Damage::noise }, Case { "zeros from the start", 0, 25, Damage::zeros },
             Case { "noise from the start", 0, 25, Damage::noise } }) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("damaged.m4a"));
        ASSERT_TRUE(writeFile(path, withDamagedMediaData(readFile(clean), c.from / 30, c.to / 30, c.damage)));
        const double expected = secondsFfmpegDecodes(path);
        ASSERT_GT(expected, 4.0);
        AudioDecoder decoder(path);
        ASSERT_TRUE(decoder.isOpen());
        ASSERT_EQ(decoder.sampleRate(), 44100);

        std::vector<qint16> all;
        std::vector<qint16> chunk(4096 * AudioDecoder::kChannels);
        // Where the next frame lies, in frames, as a player counts them.
        qint64 position = 0;
        std::vector<double> skips;
        for (qint64 got; (got = decoder.read(chunk.data(), 4096)) > 0;) {
            if (const std::optional<qint64> to = decoder.skippedTo()) {
                skips.push_back(double(*to) / 1e6);
                position = std::llround(double(*to) * 44100 / 1e6);
            }
            position += got;
            all.insert(all.end(), chunk.begin(), chunk.begin() + got * AudioDecoder::kChannels);
        }
        EXPECT_NEAR(secondsOf(all, 44100), expected, 0.5);
        EXPECT_NEAR(pitchOf(all, 44100, 0.0, secondsOf(all, 44100)), 440, 20);
        ASSERT_EQ(skips.size(), 1u);
        EXPECT_NEAR(skips.front(), c.to, 0.5);
        EXPECT_NEAR(double(position) / 44100, double(decoder.durationUs()) / 1e6, 0.1);

        ASSERT_TRUE(decoder.seek(15'000'000));
        EXPECT_GT(decoder.read(chunk.data(), 4096), 0);
        ASSERT_TRUE(decoder.skippedTo());
        EXPECT_NEAR(double(*decoder.skippedTo()) / 1e6, c.to, 0.5);
    }
}

// An MP3 frame followed by 300 MB of zeros (a sparse file), which FFmpeg claims to last hours: a
// seek to the middle of the claim reads through zeros for a frame it never finds. It gives up within
// about a second, where nothing is to be read, and a seek back to the start finds the sound.
// The same song with a bit flipped in one byte of about thirty throughout, as a failing disk leaves
// it: most packets fail, a few in a row, with a frame that decodes now and then between them. Every
// frame that decodes plays, as the ffmpeg command plays it, and the song still ends where the file
// says it does.
TEST(AudioDecoderTest, ASongDamagedThroughoutPlaysWhatDecodes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString clean = folder.filePath(QStringLiteral("clean.m4a"));
    ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30", "-ac", "2",
                              "-c:a", "aac", "-b:a", "32k" })
        << clean));
    const QString path = folder.filePath(QStringLiteral("damaged.m4a"));
    ASSERT_TRUE(writeFile(path, withDamagedMediaData(readFile(clean), 0.0, 1.0, Damage::flippedBits)));
    const double expected = secondsFfmpegDecodes(path);
    ASSERT_GT(expected, 1.0);
    AudioDecoder decoder(path);
    ASSERT_TRUE(decoder.isOpen());
    std::vector<qint16> chunk(4096 * AudioDecoder::kChannels);
    qint64 read = 0;
    qint64 position = 0;
    for (qint64 got; (got = decoder.read(chunk.data(), 4096)) > 0;) {
        if (const std::optional<qint64> to = decoder.skippedTo())
            position = std::llround(double(*to) * 44100 / 1e6);
        position += got;
        read += got;
    }
    EXPECT_NEAR(double(read) / 44100, expected, 0.1);
    EXPECT_NEAR(double(position) / 44100, 30.0, 0.1);
}

TEST(AudioDecoderTest, ASeekIntoHundredsOfMegabytesOfZerosGivesUpPromptly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("zeros.mp3"));
    ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a",
                              "libmp3lame", "-b:a", "128k", "-write_xing", "0" })
        << path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() + 300LL * 1024 * 1024));
    }
    AudioDecoder decoder(path);
    ASSERT_TRUE(decoder.isOpen());
    ASSERT_GT(decoder.durationUs(), 3600LL * 1'000'000);
    std::vector<qint16> chunk(4096 * AudioDecoder::kChannels);
    QElapsedTimer clock;
    clock.start();
    const bool sought = decoder.seek(decoder.durationUs() / 2);
    const qint64 got = decoder.read(chunk.data(), 4096);
    EXPECT_LT(clock.elapsed(), 3'000);
    EXPECT_FALSE(sought && decoder.landedExactly());
    EXPECT_EQ(got, 0);
    ASSERT_TRUE(decoder.seek(0));
    EXPECT_GT(decoder.read(chunk.data(), 4096), 0);
}

// A line of /proc/self/status ("VmRSS", "VmHWM"), in KiB; -1 when it is not there.
long statusKb(const char *key)
{
    long kb = -1;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, key, length) == 0 && line[length] == ':')
                kb = std::strtol(line + length + 1, nullptr, 10);
        }
        std::fclose(status);
    }
    return kb;
}

// Opens the file that TARNIK_OPEN_ON_ITS_OWN names and prints how far the resident memory rose
// meanwhile, in KiB. Run in a process of its own by the test below, so that no memory an earlier
// test freed (and the allocator kept) hides what the open takes.
TEST(AudioDecoderTest, DISABLED_OpenOnItsOwn)
{
    const QString path = qEnvironmentVariable("TARNIK_OPEN_ON_ITS_OWN");
    if (path.isEmpty())
        GTEST_SKIP();
    // The peak so far is forgotten: it counts from here.
    if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long before = statusKb("VmRSS");
    {
        AudioDecoder decoder(path);
    }
    std::printf("grew %ld\n", statusKb("VmHWM") - before);
}

// 8 MB of ADTS frame headers with nothing after them (7 bytes each): FFmpeg's search for the
// stream's format keeps every packet it reads, some 500 bytes apiece, and finds no format. The
// file is refused, and opening it holds well under 100 MB on the way.
TEST(AudioDecoderTest, AFileOfFrameHeadersAloneIsRefusedInLittleMemory)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString clean = folder.filePath(QStringLiteral("clean.aac"));
    ASSERT_TRUE(runFfmpeg(
        args({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "aac" }) << clean));
    const QString path = folder.filePath(QStringLiteral("headers.aac"));
    ASSERT_TRUE(writeFile(path, withDamagedAdtsLengths(readFile(clean).left(7), 1).repeated(8 * 1024 * 1024 / 7)));

    QProcess own;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNIK_OPEN_ON_ITS_OWN"), path);
    own.setProcessEnvironment(environment);
    own.start(QStringLiteral("/proc/self/exe"),
        args({ "--gtest_also_run_disabled_tests", "--gtest_filter=AudioDecoderTest.DISABLED_OpenOnItsOwn" }));
    ASSERT_TRUE(own.waitForFinished(60'000));
    const QByteArray output = own.readAllStandardOutput();
    const qsizetype at = output.indexOf("grew ");
    ASSERT_GE(at, 0) << output.toStdString();
    const long grewKb = output.mid(at + 5, output.indexOf('\n', at) - at - 5).toLong();
    EXPECT_LT(grewKb, 100 * 1024);

    AudioDecoder decoder(path);
    EXPECT_FALSE(decoder.isOpen());
}

TEST(AudioDecoderTest, FilesWithoutAudioDoNotOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    const QString video = folder.filePath(QStringLiteral("silent.mp4"));
    ASSERT_TRUE(makePicture(picture, 8, 8));
    ASSERT_TRUE(makeVideo(video, 1, false));
    for (const QString &path : { picture, video, folder.filePath(QStringLiteral("missing.mp3")), folder.path() }) {
        AudioDecoder decoder(path);
        EXPECT_FALSE(decoder.isOpen()) << qPrintable(path);
        qint16 samples[8];
        EXPECT_EQ(decoder.read(samples, 4), 0);
        EXPECT_FALSE(decoder.seek(0));
    }
}

} // namespace
