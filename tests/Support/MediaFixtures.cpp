/*
 * Builds test media in two ways. The make functions put together an ffmpeg argument list and hand
 * it to runFfmpeg, which starts the program, waits for it and reports whether it exited with 0.
 * The other functions build or damage bytes in memory: a PNG of any side, a WAVE file with any
 * header rate, and MPEG-4 or ADTS data altered by walking its boxes or frame headers. The
 * functions share no state.
 */
#include "MediaFixtures.h"

#include <QFile>
#include <QProcess>
#include <random>
#include <utility>

namespace tarnik::test::media {

// Each literal is read as UTF-8, so non-ASCII names or tags pass through.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *item : list)
        result << QString::fromUtf8(item);
    return result;
}

bool runFfmpeg(const QStringList &arguments)
{
    // Errors go to the test's own stderr and stdout is discarded. -nostdin keeps ffmpeg off the
    // terminal, and -y overwrites an existing output without asking.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"),
        QStringList { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-nostdin"), QStringLiteral("-y") }
            + arguments);
    // Fails at once when the program cannot be started, for example when ffmpeg is not on PATH.
    if (!process.waitForStarted(30000))
        return false;
    process.waitForFinished(300000);
    // A crash or a nonzero exit code both give false.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makeTone(const QString &path, double seconds, const QStringList &extra)
{
    // Extra options come after the input and before the output path, so they act as output options
    // such as codecs or tags.
    return runFfmpeg(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds) }
        + extra + QStringList { path });
}

bool makeVideo(const QString &path, double seconds, bool withAudio, const QStringList &extra)
{
    QStringList arguments { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(seconds) };
    if (withAudio) {
        // The silent source has no end of its own, so -t among the output options stops the output
        // at the video's length.
        arguments += QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("anullsrc=r=44100:cl=mono"), QStringLiteral("-t"), QString::number(seconds) };
    }
    // Extra comes after the forced yuv420p, so it can override it.
    return runFfmpeg(arguments + QStringList { QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p") } + extra
        + QStringList { path });
}

bool makeCountingVideo(const QString &path, double seconds)
{
    // Luma rises by 10 each whole second: a frame at 0.5 s has 16 and one at 3.2 s has 46.
    // Quantiser 2 keeps the grey levels near their set values, and -g 25 puts a keyframe every 2.5
    // s at ten frames a second.
    return runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=black:size=64x48:rate=10:duration=%1,format=yuv420p,"
                       "geq=lum='16+10*floor(T)':cb=128:cr=128")
            .arg(seconds),
        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2"),
        QStringLiteral("-g"), QStringLiteral("25"), path });
}

bool makePicture(const QString &path, int width, int height, const QString &colour)
{
    // The colour source never ends on its own, so only one frame is written.
    return runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=%1:size=%2x%3").arg(colour).arg(width).arg(height), QStringLiteral("-frames:v"),
        QStringLiteral("1"), path });
}

bool makeToneWithCover(const QString &path, const QString &picture, double seconds, const QStringList &extra)
{
    // Input 0 gives the audio and input 1 the picture. The picture is copied without re-encoding
    // and marked attached_pic, so it is stored as cover art rather than as a video track.
    return runFfmpeg(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                         QStringLiteral("-i"), picture, QStringLiteral("-map"), QStringLiteral("0:a"),
                         QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                         QStringLiteral("-disposition:v"), QStringLiteral("attached_pic") }
        + extra + QStringList { path });
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, just like a failed open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An empty file and an unreadable one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeHugePng(const QString &path, int side)
{
    // Bitwise CRC-32, which chunk applies to the type and data but not to the length field.
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    };
    const auto be32 = [](quint32 value) {
        const char bytes[] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const char *type, const QByteArray &data) -> QByteArray {
        const QByteArray typed = QByteArray(type) + data;
        return be32(quint32(data.size())) + typed + be32(crc32(typed));
    };
    // One-bit greyscale: each row a filter byte and side / 8 bytes, all zero.
    const qsizetype rowBytes = 1 + (side + 7) / 8;
    // (side + 7) / 8 rounds a partial byte up. Side 10000 gives 1251 bytes a row and 12,510,000
    // zero bytes, which compress at level 9 to a small stream.
    const QByteArray compressed = qCompress(QByteArray(rowBytes * side, '\0'), 9);
    // Width and height come first, then the five bytes of the one-bit greyscale layout.
    const QByteArray header = be32(quint32(side)) + be32(quint32(side)) + QByteArray("\x01\x00\x00\x00\x00", 5);
    // qCompress puts the uncompressed length before the zlib stream that PNG wants.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header)
        + chunk("IDAT", compressed.mid(4)) + chunk("IEND", {});
    return writeFile(path, png);
}

QByteArray noise(int length, quint32 seed)
{
    // std::mt19937 gives the same sequence for a seed on every platform, so a seed always yields
    // the same bytes.
    std::mt19937 generator(seed);
    QByteArray bytes(length, '\0');
    for (char &byte : bytes)
        byte = char(generator() & 0xFF);
    return bytes;
}

QByteArray waveWithRate(quint32 sampleRate, int frames)
{
    QByteArray bytes;
    const auto put32 = [&bytes](quint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((value >> shift) & 0xFF));
    };
    const auto put16 = [&bytes](quint16 value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    };
    // Each frame is two bytes. For example, 100 frames give 200 data bytes and a RIFF size of 236,
    // which counts everything after the RIFF size field itself.
    const quint32 dataBytes = quint32(frames) * 2;
    bytes.append("RIFF");
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(sampleRate);
    // The byte rate follows from two bytes a frame. A rate of 0 is written as given and gives a
    // byte rate of 0.
    put32(sampleRate * 2);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(dataBytes);
    // The sign flips every 20 samples, giving a 40-sample period.
    for (int i = 0; i < frames; ++i)
        put16(quint16((i / 20) % 2 ? 12000 : -12000));
    return bytes;
}

QByteArray withNoiseForMediaData(QByteArray mp4)
{
    return withDamagedMediaData(std::move(mp4), 0.0, 1.0, Damage::noise);
}

QByteArray withDamagedMediaData(QByteArray mp4, double from, double to, Damage damage)
{
    qsizetype at = 0;
    // Each top-level box starts with a 4-byte big-endian size, which counts the 8-byte header,
    // followed by a 4-byte type. The walk jumps from box to box by that size.
    while (at + 8 <= mp4.size()) {
        const auto *header = reinterpret_cast<const uchar *>(mp4.constData() + at);
        const qsizetype size
            = qsizetype(quint32(header[0]) << 24 | quint32(header[1]) << 16 | quint32(header[2]) << 8 | header[3]);
        // A size below 8, or a box running past the data, ends the walk and leaves the rest of the
        // file untouched.
        if (size < 8 || at + size > mp4.size())
            break;
        if (mp4.mid(at + 4, 4) == "mdat") {
            // The stretch is taken as fractions of the payload, rounded down. With a payload of
            // 1000, from 0.25 and to 0.5 give first 250 and length 250, so bytes 250 to 499 after
            // the header are damaged.
            const auto first = qsizetype(double(size - 8) * from);
            const auto length = qsizetype(double(size - 8) * to) - first;
            if (damage == Damage::flippedBits) {
                // The generator is reseeded with 1 for each mdat box, so the same input always
                // gets the same flips. One draw in 32 picks a byte, and a second draw picks which
                // of its bits flips.
                std::mt19937 generator(1);
                for (qsizetype i = at + 8 + first; i < at + 8 + first + length; ++i) {
                    if (generator() % 32 == 0)
                        mp4[i] = char(quint8(mp4.at(i)) ^ (1u << (generator() % 8)));
                }
            } else {
                // The replacement is as long as the stretch it replaces, so box sizes stay valid
                // and the walk carries on past this box.
                mp4.replace(
                    at + 8 + first, length, damage == Damage::zeros ? QByteArray(length, '\0') : noise(int(length)));
            }
        }
        at += size;
    }
    return mp4;
}

QByteArray withDamagedAdtsLengths(QByteArray adts, int every, int length)
{
    qsizetype at = 0;
    // Each frame starts with a 7-byte header whose first 12 bits are all ones. A byte that fails
    // this check, or a length under 7, ends the walk.
    for (int index = 0; at + 7 <= adts.size(); ++index) {
        auto *header = reinterpret_cast<uchar *>(adts.data() + at);
        if (header[0] != 0xFF || (header[1] & 0xF0) != 0xF0)
            break;
        // The 13-bit length field spans the low 2 bits of byte 3, all of byte 4 and the top 3 bits
        // of byte 5. It is read before it is overwritten, so the walk advances by the frame's real
        // length.
        const int frameLength = (header[3] & 0x03) << 11 | header[4] << 3 | header[5] >> 5;
        if (frameLength < 7)
            break;
        // Frame 0 is always damaged. An every of 3 damages frames 0, 3, 6 and so on.
        if (index % every == 0) {
            // The masks keep the neighbouring header bits, so only the length bits change.
            header[3] = uchar((header[3] & 0xFC) | ((length >> 11) & 0x03));
            header[4] = uchar((length >> 3) & 0xFF);
            header[5] = uchar((header[5] & 0x1F) | ((length & 0x07) << 5));
        }
        at += frameLength;
    }
    return adts;
}

} // namespace tarnik::test::media
