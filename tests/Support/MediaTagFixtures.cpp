/*
 * Writes tags into generated media files through TagLib. Most functions pick a TagLib file class
 * from the path's extension, falling back to one format when no other matches. Each one edits the
 * tag in memory and saves it, returning false when the file does not parse or the save fails. Text
 * passes through text() and binary data through bytes(). makeCrowdedTagMp3 is the exception: it
 * builds its ID3v2.3 tag by hand and puts it in front of the audio that ffmpeg wrote.
 */
#include "MediaTagFixtures.h"

#include "MediaFixtures.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace tarnik::test::media {

namespace {

TagLib::String text(const QString &value)
{
    // Going through a wide string keeps characters beyond Latin-1 intact.
    return TagLib::String(value.toStdWString());
}

TagLib::ByteVector bytes(const QByteArray &value)
{
    // The size is narrowed to unsigned int, the length type this constructor takes.
    return TagLib::ByteVector(value.constData(), static_cast<unsigned int>(value.size()));
}

} // namespace

bool writeMp4Atoms(const QString &path, const QList<QPair<QByteArray, QVariant>> &atoms)
{
    // QFile::encodeName gives the path in the file system's encoding for TagLib's char-pointer
    // constructor.
    TagLib::MP4::File file(QFile::encodeName(path).constData());
    if (!file.isValid() || !file.tag())
        return false;
    TagLib::MP4::Tag *tag = file.tag();
    for (const auto &[name, value] : atoms) {
        // Latin-1 keeps each key byte, one above 0x7F included, as a single character.
        const TagLib::String key(name.toStdString(), TagLib::String::Latin1);
        // Only a QVariant that holds exactly a NumberPair becomes a two-number item.
        if (value.canConvert<NumberPair>() && value.metaType() == QMetaType::fromType<NumberPair>()) {
            const NumberPair pair = value.value<NumberPair>();
            tag->setItem(key, TagLib::MP4::Item(pair.number, pair.count));
        } else if (value.metaType().id() == QMetaType::QByteArray) {
            // A QByteArray becomes a single JPEG cover, whatever its bytes are.
            TagLib::MP4::CoverArtList covers;
            covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, bytes(value.toByteArray())));
            tag->setItem(key, TagLib::MP4::Item(covers));
        } else if (value.metaType().id() == QMetaType::QStringList) {
            TagLib::StringList list;
            for (const QString &item : value.toStringList())
                list.append(text(item));
            tag->setItem(key, TagLib::MP4::Item(list));
        } else {
            // Any other value is converted with toString into a one-entry list. setItem replaces
            // an item with the same key.
            tag->setItem(key, TagLib::MP4::Item(TagLib::StringList(text(value.toString()))));
        }
    }
    return file.save();
}

namespace {

void addId3Frames(TagLib::ID3v2::Tag *tag, const QList<QPair<QByteArray, QVariant>> &frames)
{
    using namespace TagLib::ID3v2;
    // A text frame retags: the frames of its kind the tag had before are removed first.
    for (const auto &[id, value] : frames) {
        // Removing frames in a pass of its own lets two frames with the same ID in one call both
        // stay. If removal happened in the adding loop, the second frame would remove the first.
        // Picture, comment and lyrics frames are never removed, so they accumulate across calls.
        if (id != "APIC" && id != "COMM" && id != "USLT")
            tag->removeFrames(TagLib::ByteVector(id.constData(), 4));
    }
    for (const auto &[id, value] : frames) {
        if (id == "APIC") {
            const bool typed = value.metaType() == QMetaType::fromType<TypedPicture>();
            // A bare QByteArray is taken as picture type 3, the front cover.
            const TypedPicture picture = typed ? value.value<TypedPicture>() : TypedPicture { value.toByteArray(), 3 };
            // The frame is allocated here and passed to addFrame, which takes ownership of it.
            auto *frame = new AttachedPictureFrame;
            frame->setMimeType("image/jpeg");
            frame->setType(AttachedPictureFrame::Type(picture.type));
            frame->setPicture(bytes(picture.bytes));
            tag->addFrame(frame);
        } else if (id == "COMM") {
            auto *frame = new CommentsFrame(TagLib::String::UTF8);
            frame->setText(text(value.toString()));
            tag->addFrame(frame);
        } else if (id == "USLT") {
            auto *frame = new UnsynchronizedLyricsFrame(TagLib::String::UTF8);
            frame->setText(text(value.toString()));
            tag->addFrame(frame);
        } else {
            // Any other ID becomes a UTF-8 text frame. Only the ID's first four bytes are used, so
            // the ID must be at least four bytes long.
            auto *frame = new TextIdentificationFrame(TagLib::ByteVector(id.constData(), 4), TagLib::String::UTF8);
            frame->setText(text(value.toString()));
            tag->addFrame(frame);
        }
    }
}

} // namespace

bool writeId3Frames(const QString &path, const QList<QPair<QByteArray, QVariant>> &frames, int id3Version)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        TagLib::RIFF::WAV::File file(name.constData());
        if (!file.isValid())
            return false;
        addId3Frames(file.ID3v2Tag(), frames);
        // Saves only the ID3v2 tag, and StripNone leaves the file's other tags in place.
        return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone);
    }
    if (path.endsWith(QLatin1String(".aiff"), Qt::CaseInsensitive)) {
        TagLib::RIFF::AIFF::File file(name.constData());
        if (!file.isValid())
            return false;
        addId3Frames(file.tag(), frames);
        return file.save();
    }
    // Any path that ends in neither .wav nor .aiff is opened as MPEG audio.
    TagLib::MPEG::File file(name.constData());
    if (!file.isValid())
        return false;
    // Passing true creates the ID3v2 tag when the file has none.
    addId3Frames(file.ID3v2Tag(true), frames);
    // StripOthers drops tags of other kinds, such as ID3v1. Any version other than 3 is written as
    // ID3v2.4.
    return file.save(
        TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, id3Version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
}

bool addXiphPictures(const QString &path, const QList<TypedPicture> &pictures)
{
    // Each block is allocated here and passed to addPicture, which takes ownership of it.
    const auto make = [](const TypedPicture &picture) {
        auto *block = new TagLib::FLAC::Picture;
        block->setType(TagLib::FLAC::Picture::Type(picture.type));
        block->setMimeType("image/jpeg");
        block->setData(bytes(picture.bytes));
        return block;
    };
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive)) {
        TagLib::FLAC::File file(name.constData());
        if (!file.isValid())
            return false;
        for (const TypedPicture &picture : pictures)
            file.addPicture(make(picture));
        return file.save();
    }
    if (path.endsWith(QLatin1String(".opus"), Qt::CaseInsensitive)) {
        TagLib::Ogg::Opus::File file(name.constData());
        if (!file.isValid() || !file.tag())
            return false;
        for (const TypedPicture &picture : pictures)
            file.tag()->addPicture(make(picture));
        return file.save();
    }
    // Any path that ends in neither .flac nor .opus is opened as Ogg Vorbis.
    TagLib::Ogg::Vorbis::File file(name.constData());
    if (!file.isValid() || !file.tag())
        return false;
    for (const TypedPicture &picture : pictures)
        file.tag()->addPicture(make(picture));
    return file.save();
}

bool addXiphFields(const QString &path, const QList<QPair<QByteArray, QString>> &fields)
{
    // The file is opened as FLAC whatever its extension.
    TagLib::FLAC::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    for (const auto &[key, value] : fields)
        file.xiphComment(true)->addField(key.constData(), TagLib::String(value.toStdWString()), false);
    return file.save();
}

bool addCover(const QString &path, const QByteArray &cover)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".wv"), Qt::CaseInsensitive)) {
        TagLib::WavPack::File file(name.constData());
        if (!file.isValid())
            return false;
        // The APEv2 cover item holds a file name, a zero byte, then the image data.
        file.APETag(true)->setData("Cover Art (Front)", bytes(QByteArrayLiteral("cover.jpg") + '\0' + cover));
        return file.save();
    }
    // Any path that does not end in .wv is opened as Windows Media.
    TagLib::ASF::File file(name.constData());
    if (!file.isValid() || !file.tag())
        return false;
    TagLib::ASF::Picture picture;
    picture.setType(TagLib::ASF::Picture::FrontCover);
    picture.setMimeType("image/jpeg");
    picture.setPicture(bytes(cover));
    file.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
    return file.save();
}

bool stripId3v2(const QString &path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    // Returns whatever strip reports; no save() call follows.
    return file.isValid() && file.strip(TagLib::MPEG::File::ID3v2);
}

bool stripTags(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) {
        TagLib::MPEG::File file(name.constData());
        return file.isValid() && file.strip(TagLib::MPEG::File::AllTags);
    }
    // Any path that does not end in .mp3 is opened as MP4.
    TagLib::MP4::File file(name.constData());
    if (!file.isValid() || !file.tag())
        return false;
    // The loop walks a copy of the item map, because removeItem erases entries from the tag's own
    // map while the loop runs.
    const TagLib::MP4::ItemMap items = file.tag()->itemMap();
    for (auto it = items.begin(); it != items.end(); ++it)
        file.tag()->removeItem(it->first);
    return file.save();
}

bool makeCrowdedMp3(const QString &path, const QString &title, int notes)
{
    if (!makeTone(path, 1.0, args({ "-id3v2_version", "3" })))
        return false;
    QList<QPair<QByteArray, QVariant>> frames { { "TIT2", title } };
    for (int i = 0; i < notes; ++i)
        frames.append({ "TXXX", QStringLiteral("note %1").arg(i) });
    // writeId3Frames first removes the tag's existing TIT2 and TXXX frames, then adds the title
    // and the notes; with notes at 0, only the title is written.
    return writeId3Frames(path, frames);
}

bool makeCrowdedTagMp3(
    const QString &path, const QString &title, int notes, double seconds, const QByteArray &picture, qint64 *tagLength)
{
    // id3v2_version 0 stops ffmpeg from writing an ID3v2 tag, so the audio read back starts with
    // no tag and the hand-made tag can be placed in front of it.
    if (!makeTone(path, seconds, args({ "-id3v2_version", "0", "-write_xing", "1" })))
        return false;
    const QByteArray audio = readFile(path);
    if (audio.isEmpty())
        return false;
    QByteArray frames;
    // Each frame header is the four-character ID, a plain big-endian size of the body alone, and
    // two zero flag bytes.
    const auto frame = [&frames](const char *id, const QByteArray &body) {
        const quint32 size = quint32(body.size());
        frames += QByteArray(id, 4);
        frames += char(size >> 24);
        frames += char(size >> 16);
        frames += char(size >> 8);
        frames += char(size);
        frames += QByteArray(2, '\0');
        frames += body;
    };
    // The leading zero byte selects ISO-8859-1 text, which is why the title goes through toLatin1.
    frame("TIT2", '\0' + title.toLatin1());
    for (int i = 0; i < notes; ++i)
        frame("TXXX", '\0' + QByteArray("note ") + QByteArray::number(i) + '\0' + QByteArray::number(i));
    if (!picture.isEmpty())
        frame("APIC", '\0' + QByteArray("image/png") + '\0' + char(3) + '\0' + picture);
    const quint32 size = quint32(frames.size());
    QByteArray tag("ID3\x03\x00\x00", 6);
    // The size excludes the 10-byte header and is stored seven bits to a byte. For example, 300
    // frame bytes are written as 0, 0, 2, 44. A size of 2^28 or more does not fit.
    tag += char((size >> 21) & 0x7f);
    tag += char((size >> 14) & 0x7f);
    tag += char((size >> 7) & 0x7f);
    tag += char(size & 0x7f);
    tag += frames;
    // The reported length includes the 10-byte header.
    if (tagLength)
        *tagLength = tag.size();
    return writeFile(path, tag + audio);
}

} // namespace tarnik::test::media
