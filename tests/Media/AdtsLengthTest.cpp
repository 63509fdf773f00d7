#include "Platform/Media/AdtsLength.h"

#include "Platform/Media/AudioDecoder.h"
#include "Support/MediaFixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace tarnik;
using namespace tarnik::test::media;

// ADTS AAC streams whose length FFmpeg only estimates: a clean one, one whose every seventh frame
// has its length field damaged (8191, the field's largest), as a broken download or a bad copy
// leaves it, one whose every frame claims four raw data blocks while holding one, and one after
// 2,000 frames of a header alone (as a download cut into headers leaves them), which play nothing.
// The count goes on past each damaged frame, where FFmpeg's decoder does too, and counts the blocks
// that decode: it is near what plays, and never further from it than FFmpeg's estimate.
TEST(AdtsLength, CountsWhatPlaysPastDamagedHeaders)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString clean = folder.path() + QStringLiteral("/clean.aac");
    ASSERT_TRUE(runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:duration=15:sample_rate=44100"), QStringLiteral("-c:a"), QStringLiteral("aac"),
        QStringLiteral("-b:a"), QStringLiteral("128k"), clean }));
    QByteArray bytes = readFile(clean);
    QByteArray fourBlocks = bytes;
    int frames = 0;
    for (qsizetype at = 0; at + 7 <= bytes.size(); ++frames) {
        ASSERT_EQ(quint8(bytes.at(at)), 0xff) << "no frame at " << at;
        const int length
            = ((quint8(bytes.at(at + 3)) & 3) << 11) | (quint8(bytes.at(at + 4)) << 3) | (quint8(bytes.at(at + 5)) >> 5);
        ASSERT_GE(length, 7);
        fourBlocks[at + 6] = char(quint8(fourBlocks.at(at + 6)) | 3);
        if (frames % 7 == 6) {
            bytes[at + 3] = char(quint8(bytes.at(at + 3)) | 3);
            bytes[at + 4] = char(0xff);
            bytes[at + 5] = char(quint8(bytes.at(at + 5)) | 0xe0);
        }
        at += length;
    }
    const QString damaged = folder.path() + QStringLiteral("/damaged.aac");
    ASSERT_TRUE(writeFile(damaged, bytes));
    const QString claimsFourBlocks = folder.path() + QStringLiteral("/four-blocks.aac");
    ASSERT_TRUE(writeFile(claimsFourBlocks, fourBlocks));
    const QString afterHeaders = folder.path() + QStringLiteral("/after-headers.aac");
    const QByteArray original = readFile(clean);
    ASSERT_TRUE(writeFile(afterHeaders, withDamagedAdtsLengths(original.left(7), 1).repeated(2000) + original));

    for (const QString &path : { clean, damaged, claimsFourBlocks, afterHeaders }) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        AudioDecoder decoder(path);
        ASSERT_TRUE(decoder.isOpen());
        EXPECT_TRUE(decoder.isAdts());
        EXPECT_TRUE(decoder.lengthIsEstimated());
        const double estimate = double(decoder.durationUs()) / 1e6;
        std::vector<qint16> chunk(4096 * AudioDecoder::kChannels);
        qint64 played = 0;
        for (qint64 got; (got = decoder.read(chunk.data(), 4096)) > 0;)
            played += got;
        const double truth = double(played) / decoder.sampleRate();
        ASSERT_GT(truth, 10.0);
        const std::atomic<bool> cancelled { false };
        const std::optional<qint64> counted = AdtsLength::of(RegularFile(path), cancelled);
        ASSERT_TRUE(counted) << "plays " << truth << " s";
        const double seconds = double(*counted) / 1e6;
        EXPECT_LE(std::abs(seconds - truth), std::max(std::abs(estimate - truth), 0.1))
            << "counted " << seconds << " s, estimated " << estimate << " s, plays " << truth << " s";
        EXPECT_NEAR(seconds, truth, truth * 0.1) << "counted " << seconds << " s, plays " << truth << " s";
    }
}
