#include "Platform/Media/MpegAudioLength.h"

#include "Platform/Media/AudioDecoder.h"
#include "Support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace tarnik;
using namespace tarnik::test::media;

namespace {

// An MP3 of a tone, without a frame table unless asked for.
QByteArray mp3(const QString &folder, const QString &name, double seconds, int rate, int kbps, bool frameTable = false)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=%1:sample_rate=%2").arg(seconds).arg(rate), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kbps),
            QStringLiteral("-write_xing"), frameTable ? QStringLiteral("1") : QStringLiteral("0"), path }))
        return {};
    return readFile(path);
}

// The length of the Layer III frame whose header is at `at`; 0 when none is there.
int frameLength(const QByteArray &bytes, qsizetype at)
{
    static constexpr int kMpeg1Kbps[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr int kMpeg2Kbps[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    static constexpr int kMpeg1Rates[3] = { 44100, 48000, 32000 };
    if (at < 0 || at + 4 > bytes.size() || quint8(bytes.at(at)) != 0xff || (quint8(bytes.at(at + 1)) & 0xe6) != 0xe2)
        return 0;
    const bool mpeg1 = (quint8(bytes.at(at + 1)) & 0x18) == 0x18;
    const quint8 b2 = quint8(bytes.at(at + 2));
    if ((b2 >> 4) == 0 || (b2 >> 4) == 15 || ((b2 >> 2) & 3) == 3)
        return 0;
    const int rate = kMpeg1Rates[(b2 >> 2) & 3] >> (mpeg1 ? 0 : 1);
    return (mpeg1 ? 144000 * kMpeg1Kbps[b2 >> 4] : 72000 * kMpeg2Kbps[b2 >> 4]) / rate + ((b2 >> 1) & 1);
}

// Where the first frame at or after `from` starts: a header the next frame's header follows.
qsizetype firstFrame(const QByteArray &bytes, qsizetype from = 0)
{
    for (qsizetype i = from; i + 4 <= bytes.size(); ++i) {
        if (const int length = frameLength(bytes, i); length > 4 && frameLength(bytes, i + length) > 4)
            return i;
    }
    return -1;
}

// What FFmpeg really plays of the file, in seconds: all of it decoded.
double decodedSeconds(const QString &path)
{
    AudioDecoder decoder(path);
    if (!decoder.isOpen())
        return -1;
    std::vector<qint16> chunk(4096 * AudioDecoder::kChannels);
    qint64 frames = 0;
    for (qint64 got; (got = decoder.read(chunk.data(), 4096)) > 0;)
        frames += got;
    return double(frames) / decoder.sampleRate();
}

} // namespace

// MP3s without a usable frame table, whose length FFmpeg estimates from their size and first
// frames, made wrong by what lies around their song. The count is asked for, and it finds the
// length FFmpeg really plays, within a few frames, however far the estimate is.
TEST(MpegAudioLength, CountsWhatFFmpegPlaysWhateverLiesAroundTheSong)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray song = mp3(folder.path(), QStringLiteral("song.mp3"), 15.0, 44100, 128);
    const QByteArray low = mp3(folder.path(), QStringLiteral("low.mp3"), 3.0, 8000, 16);
    const QByteArray second = mp3(folder.path(), QStringLiteral("second.mp3"), 15.0, 22050, 64);
    const QByteArray mpeg2 = mp3(folder.path(), QStringLiteral("mpeg2.mp3"), 1.0, 22050, 64);
    const QByteArray tabled = mp3(folder.path(), QStringLiteral("tabled.mp3"), 15.0, 44100, 128, true);
    ASSERT_FALSE(song.isEmpty() || low.isEmpty() || second.isEmpty() || mpeg2.isEmpty() || tabled.isEmpty());

    // Junk holding one MPEG-2 frame and the header after it, as a picture or a damaged stretch may.
    QByteArray chained = noise(6 * 1024, 3);
    const qsizetype frame = firstFrame(mpeg2);
    ASSERT_GE(frame, 0);
    const QByteArray pair = mpeg2.mid(frame, frameLength(mpeg2, frame) + 4);
    chained.replace(1000, pair.size(), pair);
    // More than 4 MB of junk in the middle of the song, cut where a frame starts.
    const qsizetype middle = firstFrame(song, song.size() / 2);
    ASSERT_GT(middle, 0);
    // A frame table claiming ten times the frames there are.
    QByteArray lying = tabled;
    const qsizetype table = std::max(lying.indexOf("Xing"), lying.indexOf("Info"));
    ASSERT_GT(table, 0);
    ASSERT_TRUE(quint8(lying.at(table + 7)) & 1) << "the table holds no frame count";
    qToBigEndian(qFromBigEndian<quint32>(lying.constData() + table + 8) * 10, lying.data() + table + 8);

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "two chained headers in junk before the song", chained + song },
        { "a short stream at 8 kHz before the song", low.left(2048) + song },
        { "a stream at 22.05 kHz after one at 44.1 kHz", song + second },
        { "over 4 MB of junk inside the song", song.left(middle) + noise(4 * 1024 * 1024 + 300'000, 5) + song.mid(middle) },
        { "a frame table claiming ten times its frames", lying },
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = folder.path() + QStringLiteral("/case.mp3");
        ASSERT_TRUE(writeFile(path, bytes));
        const double truth = decodedSeconds(path);
        ASSERT_GT(truth, 1.0);
        AudioDecoder decoder(path);
        EXPECT_TRUE(decoder.lengthIsEstimated()) << "the count is not asked for";
        const double estimate = double(decoder.durationUs()) / 1e6;
        const std::atomic<bool> cancelled { false };
        const std::optional<qint64> counted = MpegAudioLength::of(RegularFile(path), cancelled);
        ASSERT_TRUE(counted) << "plays " << truth << " s, FFmpeg estimates " << estimate << " s";
        EXPECT_NEAR(double(*counted) / 1e6, truth, 0.15) << "FFmpeg estimates " << estimate << " s";
    }
}

// A file of junk alone, or one whose frames are all free-format (no bit rate in their headers, so
// no count can measure them), has no counted length: FFmpeg's estimate stays.
TEST(MpegAudioLength, CountsNothingItCannotMeasure)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::atomic<bool> cancelled { false };
    const QString junk = folder.path() + QStringLiteral("/junk.mp3");
    ASSERT_TRUE(writeFile(junk, noise(512 * 1024, 9)));
    EXPECT_FALSE(MpegAudioLength::of(RegularFile(junk), cancelled));

    // Frames of 418 bytes whose headers say "free format", with noise between the headers.
    QByteArray free;
    for (int i = 0; i < 400; ++i)
        free += QByteArray::fromHex("fffb0044") + noise(414, quint32(i + 1));
    const QString freeFormat = folder.path() + QStringLiteral("/free.mp3");
    ASSERT_TRUE(writeFile(freeFormat, free));
    EXPECT_FALSE(MpegAudioLength::of(RegularFile(freeFormat), cancelled));
}
