/*
 * Makes media files for tests by running the ffmpeg command into a QTemporaryDir owned by the
 * MediaFixtures object, so the files are removed along with it. Each maker works out a path,
 * returns it at once if that file already exists, and otherwise builds the file through run(),
 * which adds quiet, overwriting options to the arguments. An empty string stands for any failure.
 */
#include "MediaFixtures.h"

#include "Support/MediaFixtures.h"

#include <QFile>
#include <QProcess>

namespace tarnik::test {

MediaFixtures::MediaFixtures() = default;

// Every Kind has a case, so the final return is reached only for a value outside the enumeration.
QString MediaFixtures::name(Kind kind)
{
    switch (kind) {
    case Kind::mp3:
        return QStringLiteral("mp3");
    case Kind::m4a:
        return QStringLiteral("m4a");
    case Kind::ogg:
        return QStringLiteral("ogg");
    case Kind::mp4:
        return QStringLiteral("mp4");
    case Kind::mp3WithCover:
        return QStringLiteral("mp3WithCover");
    }
    return {};
}

bool MediaFixtures::run(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList {
            QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y") }
            + arguments);
    // Waits at most 60 s; a process still running then, one that crashed or one that exited
    // non-zero counts as a failure.
    if (!ffmpeg.waitForFinished(60'000))
        return false;
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

QString MediaFixtures::file(Kind kind, double seconds)
{
    // Two decimals make the length part of the cache key: 1.5 gives tone-1.50-mp3.mp3, and a later
    // request for 1.504 gets that same file. mp3WithCover keeps its kind in the name but uses an
    // .mp3 extension.
    const QString length = QString::number(seconds, 'f', 2);
    const QString path = m_dir.filePath(QStringLiteral("tone-") + length + QLatin1Char('-') + name(kind)
        + (kind == Kind::mp3WithCover ? QStringLiteral(".mp3") : QLatin1Char('.') + name(kind)));
    if (QFile::exists(path))
        return path;
    const QStringList tone { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + length };
    bool ok = false;
    switch (kind) {
    case Kind::mp3:
        ok = run(tone + QStringList { QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), path });
        break;
    case Kind::m4a:
        ok = run(tone + QStringList { QStringLiteral("-c:a"), QStringLiteral("aac"), path });
        break;
    case Kind::ogg:
        ok = run(tone + QStringList { QStringLiteral("-c:a"), QStringLiteral("libvorbis"), path });
        break;
    // A 64x48 test picture at 10 frames per second with the tone as sound, encoded as H.264 in
    // yuv420p with AAC audio; -shortest ends the file at the shorter stream.
    case Kind::mp4:
        ok = run(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=64x48:rate=10:duration=") + length }
            + tone
            + QStringList { QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"),
                path });
        break;
    // The red 32x32 cover is written to cover.png first and is rewritten on each such request.
    // Only if that succeeds is the tone encoded, with audio from input 0 and the picture from
    // input 1 as an attached picture in an ID3v2.3 tag.
    case Kind::mp3WithCover: {
        const QString cover = m_dir.filePath(QStringLiteral("cover.png"));
        ok = run({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("color=c=red:size=32x32"), QStringLiteral("-frames:v"), QStringLiteral("1"), cover })
            && run(tone
                + QStringList { QStringLiteral("-i"), cover, QStringLiteral("-map"), QStringLiteral("0:a"),
                    QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                    QStringLiteral("-c:v"), QStringLiteral("png"), QStringLiteral("-disposition:v"),
                    QStringLiteral("attached_pic"), QStringLiteral("-id3v2_version"), QStringLiteral("3"), path });
        break;
    }
    }
    return ok ? path : QString();
}

QString MediaFixtures::tone(const QString &fileName, const QStringList &options, double seconds, int frequency)
{
    const QString path = m_dir.filePath(fileName);
    if (QFile::exists(path))
        return path;
    // options go after the input and before the output path, so they act as output options; a
    // frequency of 880 and 2 seconds give sine=frequency=880:sample_rate=44100:duration=2.00.
    const bool ok = run(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                                .arg(frequency)
                                .arg(QString::number(seconds, 'f', 2)) }
        + options + QStringList { path });
    return ok ? path : QString();
}

QString MediaFixtures::steppedTone(const QString &fileName, double seconds)
{
    const QString path = m_dir.filePath(fileName);
    if (QFile::exists(path))
        return path;
    // With no codec given, ffmpeg picks the format from fileName's extension; at t = 2.5 s the
    // pitch is 300 + 100 * 2 = 500 Hz, at amplitude 0.4.
    const bool ok = run({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("aevalsrc=0.4*sin(2*PI*(300+100*floor(t))*t):s=44100:d=%1").arg(QString::number(seconds, 'f', 2)),
        path });
    return ok ? path : QString();
}

QString MediaFixtures::withoutSound(const QString &fileName)
{
    const QString path = m_dir.filePath(fileName);
    if (QFile::exists(path))
        return path;
    if (!fileName.endsWith(QStringLiteral(".m4a")))
        return media::writeFile(path, media::waveWithRate(44100, 0)) ? path : QString();
    // For an .m4a name, a 10 s AAC tone is first encoded into sound-of-<fileName>, and its bytes
    // go through media::withNoiseForMediaData before being written to the requested path.
    const QString source = m_dir.filePath(QStringLiteral("sound-of-") + fileName);
    if (!run({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=44100:duration=10"), QStringLiteral("-c:a"),
            QStringLiteral("aac"), source }))
        return {};
    return media::writeFile(path, media::withNoiseForMediaData(media::readFile(source))) ? path : QString();
}

} // namespace tarnik::test
