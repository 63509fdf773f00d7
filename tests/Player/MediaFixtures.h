#pragma once

// Media files for the player's tests, made with the ffmpeg command in a temporary folder.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tarnik::test {

class MediaFixtures
{
public:
    enum class Kind { mp3, m4a, ogg, mp4, mp3WithCover };

    MediaFixtures();

    // Makes (once per kind and length) a tone of the given length, with a small picture track for mp4
    // and an attached cover picture for mp3WithCover; an empty path when ffmpeg failed.
    QString file(Kind kind, double seconds = 1.5);

    // Makes (once per name) a tone of the given length and pitch, encoded with the given ffmpeg
    // output options into fileName (whose extension picks the container unless the options do);
    // an empty path when ffmpeg failed.
    QString tone(const QString &fileName, const QStringList &options, double seconds, int frequency = 440);

    // Makes (once per name) a WAV file of a tone whose pitch steps up by 100 Hz each second, from
    // 300 Hz: where its pitch changes, the sound is at a whole second of the file.
    QString steppedTone(const QString &fileName, double seconds);

    // Makes (once per name) a file that opens but holds no sound: for an .m4a name, an M4A that
    // claims 10 s of AAC whose packets are noise (none decodes); for any other, a WAV whose data is
    // empty. An empty path when that failed.
    QString withoutSound(const QString &fileName);

    QString folder() const { return m_dir.path(); }

    static QString name(Kind kind);

private:
    bool run(const QStringList &arguments);

    QTemporaryDir m_dir;
};

} // namespace tarnik::test
