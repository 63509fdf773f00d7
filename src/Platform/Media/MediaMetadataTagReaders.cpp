#include "Platform/Media/MediaMetadataInternal.h"
#include "Platform/Media/RegularFile.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <taglib/apeitem.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace tarnik::detail {

namespace {

QString toQString(const TagLib::String &text)
{
    return QString::fromStdWString(text.toWString());
}

QByteArray toQByteArray(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

// ---- ID3v2 -----------------------------------------------------------------

// Frames that carry a meaning common to all formats. The performer and
// composer frames are deliberately absent: they reach the record through the
// key map, where each fills two keys.
const QHash<QString, QString> &id3CommonKeys()
{
    static const QHash<QString, QString> keys {
        { QStringLiteral("TIT2"), MetadataCommonKey::title },
        { QStringLiteral("TALB"), MetadataCommonKey::albumName },
        { QStringLiteral("TCON"), MetadataCommonKey::type },
        { QStringLiteral("TDRC"), MetadataCommonKey::creationDate },
        { QStringLiteral("TYER"), MetadataCommonKey::creationDate },
        { QStringLiteral("APIC"), MetadataCommonKey::artwork },
        { QStringLiteral("TPUB"), MetadataCommonKey::publisher },
        { QStringLiteral("TCOP"), MetadataCommonKey::copyrights },
        { QStringLiteral("TLAN"), MetadataCommonKey::language },
        { QStringLiteral("TSSE"), MetadataCommonKey::software },
    };
    return keys;
}

// A genre frame may hold ID3v1 genre numbers; the platform shows their names.
QString genreText(const TagLib::StringList &fields)
{
    QStringList names;
    for (const TagLib::String &field : fields) {
        bool isNumber = false;
        const int number = toQString(field).toInt(&isNumber);
        const TagLib::String name = isNumber ? TagLib::ID3v1::genre(number) : TagLib::String();
        names << (name.isEmpty() ? toQString(field) : toQString(name));
    }
    return names.join(QLatin1Char('/'));
}

QVariant id3Value(const TagLib::ID3v2::Frame *frame, const QString &id)
{
    using namespace TagLib::ID3v2;
    if (const auto *picture = dynamic_cast<const AttachedPictureFrame *>(frame))
        return toQByteArray(picture->picture());
    if (const auto *comment = dynamic_cast<const CommentsFrame *>(frame))
        return toQString(comment->text());
    if (const auto *lyrics = dynamic_cast<const UnsynchronizedLyricsFrame *>(frame))
        return toQString(lyrics->text());
    if (const auto *user = dynamic_cast<const UserTextIdentificationFrame *>(frame)) {
        TagLib::StringList fields = user->fieldList();
        if (!fields.isEmpty())
            fields.erase(fields.begin()); // the description
        return toQString(fields.toString("/"));
    }
    if (const auto *text = dynamic_cast<const TextIdentificationFrame *>(frame)) {
        if (id == QLatin1String("TCON"))
            return genreText(text->fieldList());
        return toQString(text->fieldList().toString("/"));
    }
    return toQString(frame->toString());
}

} // namespace

void readId3(const TagLib::ID3v2::Tag *tag, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    for (const TagLib::ID3v2::Frame *frame : tag->frameList()) {
        const QString id = QString::fromLatin1(frame->frameID().data(), int(frame->frameID().size()));
        MetadataItem item;
        item.keySpace = MetadataKeySpace::id3;
        item.key = id;
        item.commonKey = id3CommonKeys().value(id);
        item.value = id3Value(frame, id);
        if (const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame))
            item.isFrontCover = picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover;
        items.push_back(std::move(item));
    }
}

// A frame TagLib cannot take (an identifier of other characters, no bytes at all) ends its reading
// of the tag, and every frame after it is lost. Such frames are found here, walking the frame
// headers of an ID3v2.3 or 2.4 tag at the start of the file as TagLib reads them, and the tag is
// read again without them, so a damaged frame costs only its own field. Nothing when the tag has
// none (the usual case: one small read per frame header) or is of a kind this walk does not follow.
std::optional<std::vector<MetadataItem>> id3WithoutBadFrames(const RegularFile &file, const TagLib::ID3v2::Tag &read)
{
    constexpr int kHeader = 10;
    // As much as the reading stream allows TagLib to read for a whole file.
    constexpr std::int64_t kMostTagBytes = 96 * 1024 * 1024;
    // Where TagLib's frames end: at the padding or the end of the tag when it read them all. One
    // byte tells, so a sound tag costs no walk.
    const TagLib::ID3v2::Header *header = read.header();
    const std::int64_t tagEnd = kHeader + std::int64_t(header->tagSize());
    std::int64_t taken = kHeader;
    for (const TagLib::ID3v2::Frame *frame : read.frameList())
        taken += kHeader + frame->size();
    uchar next = 0;
    if (taken >= tagEnd || (file.readAt(taken, &next, 1) == 1 && next == 0))
        return std::nullopt;
    uchar head[kHeader];
    if (file.readAt(0, head, kHeader) != kHeader || head[0] != 'I' || head[1] != 'D' || head[2] != '3')
        return std::nullopt;
    const int version = head[3];
    // Unsynchronisation of the whole tag (2.3) and extended headers change where frames lie.
    if ((version != 3 && version != 4) || (head[5] & 0xC0) != 0)
        return std::nullopt;
    const auto syncsafe = [](const uchar *bytes) {
        return (std::int64_t(bytes[0] & 0x7f) << 21) | ((bytes[1] & 0x7f) << 14) | ((bytes[2] & 0x7f) << 7)
            | (bytes[3] & 0x7f);
    };
    const auto plain = [](const uchar *bytes) {
        return (std::int64_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    };
    const auto isFrameId = [](const uchar *bytes) {
        return std::all_of(bytes, bytes + 4, [](uchar c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
    };
    const std::int64_t end = kHeader + syncsafe(head + 6);
    if (end > file.size() || end > kMostTagBytes)
        return std::nullopt;
    std::vector<std::pair<std::int64_t, std::int64_t>> bad;
    for (std::int64_t at = kHeader; at + kHeader <= end;) {
        uchar frame[kHeader];
        if (file.readAt(at, frame, kHeader) != kHeader || frame[0] == 0)
            break; // the padding
        std::int64_t size = version == 4 ? syncsafe(frame + 4) : plain(frame + 4);
        // Some taggers write 2.4 frame sizes as plain numbers; TagLib takes the size that lands on
        // the next frame.
        if (version == 4 && size > 127) {
            uchar following[4];
            const bool syncsafeLands = file.readAt(at + kHeader + size, following, 4) == 4 && isFrameId(following);
            if (!syncsafeLands && file.readAt(at + kHeader + plain(frame + 4), following, 4) == 4 && isFrameId(following))
                size = plain(frame + 4);
        }
        if (at + kHeader + size > end)
            break; // a size past the tag: nothing after it can be trusted
        if (!isFrameId(frame) || size == 0)
            bad.emplace_back(at, kHeader + size);
        at += kHeader + size;
    }
    if (bad.empty())
        return std::nullopt;
    QByteArray tag(int(end), '\0');
    if (file.readAt(0, tag.data(), end) != end)
        return std::nullopt;
    for (auto it = bad.rbegin(); it != bad.rend(); ++it)
        tag.remove(qsizetype(it->first), qsizetype(it->second));
    const std::int64_t body = tag.size() - kHeader;
    for (int i = 0; i < 4; ++i)
        tag[6 + i] = char((body >> (21 - 7 * i)) & 0x7f);
    TagLib::ByteVectorStream stream(TagLib::ByteVector(tag.constData(), unsigned(tag.size())));
    TagLib::MPEG::File repaired(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    const TagLib::ID3v2::Tag *parsed = repaired.ID3v2Tag(false);
    std::vector<MetadataItem> items;
    readId3(parsed, items);
    return items;
}

// ---- iTunes atoms ----------------------------------------------------------

namespace {

QString latin1(const char *bytes)
{
    return QString::fromLatin1(bytes);
}

const QHash<QString, QString> &iTunesCommonKeys()
{
    static const QHash<QString, QString> keys {
        { latin1("\xA9nam"), MetadataCommonKey::title },
        { latin1("\xA9"
                 "ART"),
            MetadataCommonKey::artist },
        { latin1("\xA9"
                 "alb"),
            MetadataCommonKey::albumName },
        { latin1("\xA9gen"), MetadataCommonKey::type },
        { latin1("gnre"), MetadataCommonKey::type },
        { latin1("\xA9"
                 "day"),
            MetadataCommonKey::creationDate },
        { latin1("covr"), MetadataCommonKey::artwork },
        { latin1("desc"), MetadataCommonKey::description },
        { latin1("\xA9pub"), MetadataCommonKey::publisher },
        { latin1("cprt"), MetadataCommonKey::copyrights },
        { latin1("\xA9too"), MetadataCommonKey::software },
    };
    return keys;
}

// Atoms TagLib keeps as numbers; every other atom but the pairs and the
// pictures holds texts.
bool isNumericAtom(const QString &name)
{
    static const QStringList kNames { latin1("cpil"), latin1("pgap"), latin1("pcst"), latin1("hdvd"), latin1("shwm"),
        latin1("tmpo"), latin1("\xA9mvi"), latin1("\xA9mvc"), latin1("tvsn"), latin1("tves"), latin1("cnID"),
        latin1("sfID"), latin1("atID"), latin1("geID"), latin1("cmID"), latin1("plID"), latin1("stik"), latin1("rtng"),
        latin1("akID") };
    return kNames.contains(name);
}

qint64 numberOf(const QString &name, const TagLib::MP4::Item &item)
{
    if (name == latin1("plID"))
        return item.toLongLong();
    if (name == latin1("cpil") || name == latin1("pgap") || name == latin1("pcst") || name == latin1("shwm"))
        return item.toBool() ? 1 : 0;
    if (name == latin1("stik") || name == latin1("rtng") || name == latin1("akID") || name == latin1("hdvd"))
        return item.toByte();
    if (name == latin1("tvsn") || name == latin1("tves") || name.endsWith(latin1("ID")))
        return item.toUInt();
    return item.toInt();
}

// The bytes of a track or disc number atom's data: two reserved bytes, the
// number and the count as 16-bit big-endian values, two reserved bytes.
QByteArray pairData(int number, int count)
{
    QByteArray bytes(8, '\0');
    bytes[2] = char((number >> 8) & 0xFF);
    bytes[3] = char(number & 0xFF);
    bytes[4] = char((count >> 8) & 0xFF);
    bytes[5] = char(count & 0xFF);
    return bytes;
}

} // namespace

void readMp4(const TagLib::MP4::Tag *tag, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    const TagLib::MP4::ItemMap &map = tag->itemMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QByteArray rawName = it->first.to8Bit(false).c_str(); // Latin-1, "\xA9nam"
        const QString name = QString::fromLatin1(rawName);
        const TagLib::MP4::Item &atom = it->second;
        MetadataItem item;
        item.keySpace = MetadataKeySpace::iTunes;
        item.commonKey = iTunesCommonKeys().value(name);
        if (rawName.size() == 4) {
            quint32 code = 0;
            for (char byte : rawName)
                code = (code << 8) | uchar(byte);
            item.key = code;
        } else {
            item.key = name; // a freeform "----:mean:name" atom
        }
        const auto push = [&](QVariant value) {
            MetadataItem copy = item;
            copy.value = std::move(value);
            items.push_back(std::move(copy));
        };
        if (name == latin1("covr")) {
            for (const TagLib::MP4::CoverArt &cover : atom.toCoverArtList())
                push(toQByteArray(cover.data()));
        } else if (name == latin1("trkn") || name == latin1("disk")) {
            const TagLib::MP4::Item::IntPair pair = atom.toIntPair();
            push(pairData(pair.first, pair.second));
        } else if (name == latin1("gnre")) {
            const TagLib::String genre = TagLib::ID3v1::genre(atom.toInt() - 1);
            if (!genre.isEmpty())
                push(toQString(genre));
        } else if (isNumericAtom(name)) {
            push(numberOf(name, atom));
        } else if (!atom.toStringList().isEmpty()) {
            for (const TagLib::String &text : atom.toStringList())
                push(toQString(text));
        } else {
            for (const TagLib::ByteVector &bytes : atom.toByteVectorList())
                push(toQByteArray(bytes));
        }
    }
}

// ---- Vorbis comments ---------------------------------------------------------

void readPictures(TagLib::List<TagLib::FLAC::Picture *> pictures, std::vector<MetadataItem> &items)
{
    for (const TagLib::FLAC::Picture *picture : pictures) {
        if (!picture || picture->data().isEmpty())
            continue;
        MetadataItem item = fieldItem(
            MetadataKeySpace::vorbisComment, QStringLiteral("METADATA_BLOCK_PICTURE"), toQByteArray(picture->data()));
        item.isFrontCover = picture->type() == TagLib::FLAC::Picture::FrontCover;
        items.push_back(std::move(item));
    }
}

// Field names are case-insensitive; TagLib hands them over in upper case. Each value is an item of
// its own; values of one field are joined afterwards, as in every format.
void readXiph(TagLib::Ogg::XiphComment *comment, std::vector<MetadataItem> &items)
{
    if (!comment)
        return;
    const TagLib::Ogg::FieldListMap &fields = comment->fieldListMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString name = toQString(it->first).toUpper();
        for (const TagLib::String &value : it->second)
            items.push_back(fieldItem(MetadataKeySpace::vorbisComment, name, toQString(value)));
    }
    readPictures(comment->pictureList(), items);
}

// A FLAC file may hold more than one comment block; TagLib reads only the first. The others are
// read here from the metadata blocks, which a damaged length ends.
void readFurtherFlacComments(const RegularFile &file, std::vector<MetadataItem> &items)
{
    constexpr int kCommentBlock = 4;
    constexpr std::int64_t kMostBytes = 16 * 1024 * 1024;
    char magic[4] = {};
    if (file.readAt(0, magic, 4) != 4 || QByteArray(magic, 4) != "fLaC")
        return; // the blocks of a file behind an ID3v2 tag are left to TagLib
    std::int64_t at = 4;
    int comments = 0;
    for (int block = 0; block < 1024 && at < std::min(file.size(), kMostBytes); ++block) {
        uchar header[4];
        if (file.readAt(at, header, 4) != 4)
            return;
        const std::int64_t length = (std::int64_t(header[1]) << 16) | (header[2] << 8) | header[3];
        if ((header[0] & 0x7f) == kCommentBlock && ++comments > 1 && length > 0 && at + 4 + length <= file.size()) {
            QByteArray data(int(length), '\0');
            if (file.readAt(at + 4, data.data(), length) == length) {
                TagLib::Ogg::XiphComment comment(TagLib::ByteVector(data.constData(), unsigned(data.size())));
                readXiph(&comment, items);
            }
        }
        if (header[0] & 0x80)
            return;
        at += 4 + length;
    }
}

// ---- RIFF INFO -------------------------------------------------------------

namespace {

// The ID3v2 frames that say what an INFO field says.
std::vector<const char *> id3FramesOf(TagField field)
{
    switch (field) {
    case TagField::title:
        return { "TIT2" };
    case TagField::artist:
        return { "TPE1" };
    case TagField::album:
        return { "TALB" };
    case TagField::albumArtist:
        return { "TPE2" };
    case TagField::genre:
        return { "TCON" };
    case TagField::year:
        return { "TDRC", "TYER" };
    case TagField::track:
        return { "TRCK" };
    case TagField::composer:
        return { "TCOM" };
    case TagField::comment:
        return { "COMM" };
    case TagField::lyrics:
        return { "USLT" };
    case TagField::publisher:
        return { "TPUB" };
    case TagField::copyright:
        return { "TCOP" };
    case TagField::language:
        return { "TLAN" };
    case TagField::encoder:
        return { "TSSE" };
    case TagField::artwork:
        return { "APIC" };
    case TagField::none:
        break;
    }
    return {};
}

bool id3Says(const TagLib::ID3v2::Tag &tag, TagField field)
{
    for (const char *id : id3FramesOf(field)) {
        for (const TagLib::ID3v2::Frame *frame : tag.frameList(id)) {
            if (!frame->toString().isEmpty())
                return true;
        }
    }
    return false;
}

} // namespace

// The fields of a RIFF INFO list that `newer` (the WAVE file's ID3v2 tag, if any) leaves empty:
// a file is one song with one set of tags, so the ID3 tag speaks for it and the INFO list only
// fills its gaps, as an ID3v1 tag fills an ID3v2 one. Otherwise a song could take its title from
// one tag and its artist from the other.
void readInfo(const TagLib::RIFF::Info::Tag *tag, const TagLib::ID3v2::Tag *newer, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    const TagLib::RIFF::Info::FieldListMap fields = tag->fieldListMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString id = QString::fromLatin1(it->first.data(), int(it->first.size()));
        const QString text = toQString(it->second);
        if (text.isEmpty())
            continue;
        MetadataItem item = fieldItem(MetadataKeySpace::riffInfo, id, text);
        if (newer && item.field != TagField::none && id3Says(*newer, item.field))
            continue;
        items.push_back(std::move(item));
    }
}

// ---- ID3v1 -----------------------------------------------------------------

namespace {

// ID3v1 fields are Latin-1 by the book, but many taggers (ffmpeg among them) write UTF-8. TagLib
// reads them as Latin-1, which keeps every byte: bytes that are valid UTF-8 are read as UTF-8.
QString id3v1Text(const TagLib::String &value)
{
    const QString latin1 = toQString(value);
    const QByteArray bytes = latin1.toLatin1();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString utf8 = decoder(bytes);
    return decoder.hasError() ? latin1 : utf8;
}

} // namespace

// The fields of an ID3v1 tag that `newer` (the file's ID3v2 tag, if any) leaves empty: the older
// tag is short and often truncated, so it only fills gaps.
void readId3v1(const TagLib::ID3v1::Tag *tag, const TagLib::Tag *newer, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    const auto push = [&](const char *key, QVariant value) {
        items.push_back(fieldItem(MetadataKeySpace::id3v1, QString::fromLatin1(key), std::move(value)));
    };
    const auto text = [&](const char *key, const TagLib::String &value, const TagLib::String &present) {
        const QString trimmed = id3v1Text(value).trimmed();
        if (!trimmed.isEmpty() && present.isEmpty())
            push(key, trimmed);
    };
    const TagLib::String none;
    text("title", tag->title(), newer ? newer->title() : none);
    text("artist", tag->artist(), newer ? newer->artist() : none);
    text("album", tag->album(), newer ? newer->album() : none);
    if (tag->year() > 0 && (!newer || newer->year() == 0))
        push("year", QString::number(tag->year()));
    text("comment", tag->comment(), newer ? newer->comment() : none);
    if (tag->track() > 0 && (!newer || newer->track() == 0))
        push("track", qint64(tag->track()));
    text("genre", tag->genre(), newer ? newer->genre() : none);
}

// ---- APEv2 -------------------------------------------------------------------

void readApe(const TagLib::APE::Tag *tag, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    const TagLib::APE::ItemListMap &map = tag->itemListMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = toQString(it->first).toUpper();
        const TagLib::APE::Item &ape = it->second;
        if (ape.type() == TagLib::APE::Item::Binary) {
            // A picture item: its file name, a zero byte, the picture.
            const TagLib::ByteVector data = ape.binaryData();
            const int name = data.find('\0');
            if (key.startsWith(QLatin1String("COVER ART")) && name >= 0 && unsigned(name) + 1 < data.size()) {
                MetadataItem item = fieldItem(MetadataKeySpace::ape, key, toQByteArray(data.mid(unsigned(name) + 1)));
                item.isFrontCover = key == QLatin1String("COVER ART (FRONT)");
                items.push_back(std::move(item));
            }
            continue;
        }
        if (ape.type() != TagLib::APE::Item::Text)
            continue;
        for (const TagLib::String &value : ape.values())
            items.push_back(fieldItem(MetadataKeySpace::ape, key, toQString(value)));
    }
}

// ---- Windows Media -------------------------------------------------------------

void readAsf(const TagLib::ASF::Tag *tag, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    // The five fields of the content description object; the others are attributes.
    const auto text = [&](const char *key, const TagLib::String &value) {
        if (!value.isEmpty())
            items.push_back(fieldItem(MetadataKeySpace::asf, QString::fromLatin1(key), toQString(value)));
    };
    text("Title", tag->title());
    text("Author", tag->artist());
    text("Copyright", tag->copyright());
    text("Description", tag->comment());
    const TagLib::ASF::AttributeListMap &map = tag->attributeListMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = toQString(it->first);
        for (const TagLib::ASF::Attribute &attribute : it->second) {
            switch (attribute.type()) {
            case TagLib::ASF::Attribute::UnicodeType:
                if (!attribute.toString().isEmpty())
                    items.push_back(fieldItem(MetadataKeySpace::asf, key, toQString(attribute.toString())));
                break;
            case TagLib::ASF::Attribute::DWordType:
                items.push_back(fieldItem(MetadataKeySpace::asf, key, qint64(attribute.toUInt())));
                break;
            case TagLib::ASF::Attribute::QWordType:
                items.push_back(fieldItem(MetadataKeySpace::asf, key, qint64(attribute.toULongLong())));
                break;
            case TagLib::ASF::Attribute::WordType:
                items.push_back(fieldItem(MetadataKeySpace::asf, key, qint64(attribute.toUShort())));
                break;
            case TagLib::ASF::Attribute::BytesType: {
                const TagLib::ASF::Picture picture = attribute.toPicture();
                if (key.compare(QLatin1String("WM/Picture"), Qt::CaseInsensitive) == 0 && picture.isValid()
                    && !picture.picture().isEmpty()) {
                    MetadataItem item = fieldItem(MetadataKeySpace::asf, key, toQByteArray(picture.picture()));
                    item.isFrontCover = picture.type() == TagLib::ASF::Picture::FrontCover;
                    items.push_back(std::move(item));
                }
                break;
            }
            default:
                break;
            }
        }
    }
}

// ---- Tracker modules -------------------------------------------------------------

void readModule(const TagLib::Tag *tag, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    const QString title = toQString(tag->title()).trimmed();
    if (!title.isEmpty())
        items.push_back(fieldItem(MetadataKeySpace::module, QStringLiteral("title"), title));
    const QString comment = toQString(tag->comment()).trimmed();
    if (!comment.isEmpty())
        items.push_back(fieldItem(MetadataKeySpace::module, QStringLiteral("comment"), comment));
}

} // namespace tarnik::detail
