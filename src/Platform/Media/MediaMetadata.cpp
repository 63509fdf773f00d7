#include "Platform/Media/MediaMetadata.h"

#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/RegularFile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/itfile.h>
#include <taglib/modfile.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/s3mfile.h>
#include <taglib/speexfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/trueaudiofile.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xingheader.h>
#include <taglib/xiphcomment.h>
#include <taglib/xmfile.h>

namespace tarnik {

namespace {

// TagLib reads through this stream over our own descriptor, never by path, so
// it only ever sees the regular file that RegularFile opened.
class DescriptorStream : public TagLib::IOStream
{
public:
    // The length is taken once: TagLib asks for it at nearly every step, and a file that grows
    // or shrinks while it is read only gives fewer bytes.
    explicit DescriptorStream(const RegularFile &file)
        : m_file(file)
        , m_name(QFile::encodeName(file.path()))
        , m_size(long(file.size()))
    {
    }

    TagLib::FileName name() const override { return m_name.constData(); }

    // Whether the read was stopped: a seek no file can satisfy, or more reading than any tag
    // needs. TagLib then sees only the end of the file, and what it read is not to be trusted.
    bool failed() const { return m_failed; }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        // Damaged headers ask for absurd lengths; never allocate past the end.
        const long available = std::max(0L, m_size - m_position);
        const long wanted = std::min(long(std::min<unsigned long>(length, 0x7FFFFFFF)), available);
        if (wanted <= 0 || m_failed)
            return {};
        // Every call is charged at least a little, so a loop of tiny reads ends as surely as one
        // of large reads.
        m_budget -= std::max(wanted, kMinimumCharge);
        if (m_budget < 0) {
            fail();
            return {};
        }
        // TagLib reads headers a few bytes at a time; those come from a window read ahead, so a
        // tag costs a few system calls rather than one per field.
        if (wanted <= kWindowSize / 4) {
            if (m_position < m_windowStart || m_position + wanted > m_windowStart + long(m_window.size())) {
                m_window.resize(kWindowSize);
                const std::int64_t count = m_file.readAt(m_position, m_window.data(), kWindowSize);
                m_window.resize(count > 0 ? unsigned(count) : 0);
                m_windowStart = m_position;
            }
            const long inWindow = std::min(wanted, m_windowStart + long(m_window.size()) - m_position);
            if (inWindow <= 0)
                return {};
            TagLib::ByteVector bytes(m_window.data() + (m_position - m_windowStart), unsigned(inWindow));
            m_position += inWindow;
            return bytes;
        }
        TagLib::ByteVector bytes(static_cast<unsigned int>(wanted), 0);
        const std::int64_t count = m_file.readAt(m_position, bytes.data(), wanted);
        if (count <= 0)
            return {};
        bytes.resize(static_cast<unsigned int>(count));
        m_position += long(count);
        return bytes;
    }

    void writeBlock(const TagLib::ByteVector &) override { }
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override { }
    void removeBlock(unsigned long, unsigned long) override { }
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_file.isOpen(); }

    void seek(long offset, Position position) override
    {
        long base = 0;
        if (position == Current)
            base = m_position;
        else if (position == End)
            base = m_size;
        // A box size near the top of the 64-bit range makes TagLib's own sum wrap negative. Taking
        // that as the start made TagLib read the file again from the top, for ever; such a seek
        // fails the whole read instead.
        long target = 0;
        if (__builtin_add_overflow(base, offset, &target) || target < 0) {
            fail();
            return;
        }
        // Past the end there is nothing to read; staying at the end also ends every loop that
        // steps from box to box or frame to frame.
        m_position = std::min(target, m_size);
    }

    long tell() const override { return m_position; }
    long length() override { return m_size; }
    void truncate(long) override { }

private:
    void fail()
    {
        m_failed = true;
        m_position = m_size;
    }

    const RegularFile &m_file;
    static constexpr long kWindowSize = 16 * 1024;
    // Far more than the tags and headers of any real file, artwork included; a file that makes
    // TagLib read more is damaged or hostile.
    static constexpr long kReadBudget = 96 * 1024 * 1024;
    static constexpr long kMinimumCharge = 1024;

    QByteArray m_name;
    const long m_size;
    long m_position = 0;
    std::vector<char> m_window;
    long m_windowStart = 0;
    long m_budget = kReadBudget;
    bool m_failed = false;
};

QString toQString(const TagLib::String &text)
{
    return QString::fromStdWString(text.toWString());
}

QByteArray toQByteArray(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

enum class TagFormat {
    none,
    mpeg,
    wave,
    aiff,
    mp4,
    flac,
    oggVorbis,
    oggOpus,
    oggFlac,
    oggSpeex,
    asf,
    ape,
    wavPack,
    musepack,
    trueAudio,
    mod,
    s3m,
    xm,
    it,
};

TagFormat formatOf(const RegularFile &file)
{
    char head[64] = {};
    const std::int64_t count = file.readAt(0, head, sizeof head);
    if (count < 4)
        return TagFormat::none;
    const QByteArray bytes(head, int(count));
    const auto has = [&](qsizetype at, const char *text) {
        const qsizetype length = qsizetype(qstrlen(text));
        return bytes.size() >= at + length && std::memcmp(bytes.constData() + at, text, size_t(length)) == 0;
    };
    // An ID3v2 tag, which TagLib's MPEG reader reads whatever follows it.
    if (bytes.startsWith("ID3"))
        return TagFormat::mpeg;
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE")
        return TagFormat::wave;
    if (bytes.startsWith("FORM") && (bytes.mid(8, 4) == "AIFF" || bytes.mid(8, 4) == "AIFC"))
        return TagFormat::aiff;
    if (bytes.startsWith("fLaC"))
        return TagFormat::flac;
    if (bytes.startsWith("OggS")) {
        // The first page holds the identification header of the first stream.
        const QByteArray packet = bytes.mid(28);
        if (packet.startsWith("\x01vorbis"))
            return TagFormat::oggVorbis;
        if (packet.startsWith("OpusHead"))
            return TagFormat::oggOpus;
        if (packet.startsWith("\x7F"
                              "FLAC"))
            return TagFormat::oggFlac;
        if (packet.startsWith("Speex   "))
            return TagFormat::oggSpeex;
        return TagFormat::none;
    }
    static const char *const kBoxes[] = { "ftyp", "moov", "mdat", "free", "skip", "wide", "pnot" };
    for (const char *box : kBoxes) {
        if (has(4, box))
            return TagFormat::mp4;
    }
    static const char kAsfHeader[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
    if (bytes.startsWith(QByteArrayView(kAsfHeader, 16)))
        return TagFormat::asf;
    if (bytes.startsWith("MAC "))
        return TagFormat::ape;
    if (bytes.startsWith("wvpk"))
        return TagFormat::wavPack;
    if (bytes.startsWith("MPCK") || bytes.startsWith("MP+"))
        return TagFormat::musepack;
    if (bytes.startsWith("TTA1"))
        return TagFormat::trueAudio;
    if (bytes.startsWith("Extended Module: "))
        return TagFormat::xm;
    if (bytes.startsWith("IMPM"))
        return TagFormat::it;
    if (has(44, "SCRM"))
        return TagFormat::s3m;
    // An MPEG audio frame header; its ID3v2 tag, if any, would have come first.
    if (uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE0) == 0xE0)
        return TagFormat::mpeg;
    // A ProTracker module names its kind after its 31 sample headers.
    char kind[4] = {};
    if (file.readAt(1080, kind, 4) == 4) {
        static const char *const kKinds[]
            = { "M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN", "CD81", "OKTA", "OCTA" };
        for (const char *each : kKinds) {
            if (QByteArray(kind, 4) == each)
                return TagFormat::mod;
        }
        if (QByteArray(kind + 2, 2) == "CH" || QByteArray(kind + 2, 2) == "CN")
            return TagFormat::mod;
    }
    return TagFormat::none;
}

// ---- The app's fields ----------------------------------------------------------

// Every key of every tag vocabulary but ID3v2 and iTunes (whose frames and atoms the app maps by
// itself), and the field it fills: Vorbis comments, RIFF INFO, ID3v1, APEv2, Windows Media
// attributes, tracker modules and the keys FFmpeg gives the container and its streams. Keys are
// compared without regard to case. A field with a common key carries it.
struct FieldKeys
{
    TagField field;
    QString commonKey;
    std::vector<const char *> keys;
};

const std::vector<FieldKeys> &vocabulary()
{
    static const std::vector<FieldKeys> table {
        { TagField::title, MetadataCommonKey::title, { "TITLE", "INAM" } },
        { TagField::artist, MetadataCommonKey::artist, { "ARTIST", "IART", "AUTHOR" } },
        { TagField::album, MetadataCommonKey::albumName, { "ALBUM", "IPRD", "WM/ALBUMTITLE" } },
        { TagField::albumArtist, MetadataCommonKey::creator,
            { "ALBUMARTIST", "ALBUM ARTIST", "ALBUM_ARTIST", "WM/ALBUMARTIST" } },
        { TagField::genre, MetadataCommonKey::type, { "GENRE", "IGNR", "WM/GENRE" } },
        { TagField::year, MetadataCommonKey::creationDate, { "DATE", "YEAR", "ICRD", "WM/YEAR" } },
        { TagField::track, {}, { "TRACKNUMBER", "TRACK", "ITRK", "IPRT", "WM/TRACKNUMBER" } },
        { TagField::composer, {}, { "COMPOSER", "IMUS", "WM/COMPOSER" } },
        { TagField::comment, {}, { "COMMENT", "DESCRIPTION", "ICMT" } },
        { TagField::lyrics, {}, { "LYRICS", "UNSYNCEDLYRICS", "WM/LYRICS" } },
        { TagField::publisher, {}, { "ORGANIZATION", "LABEL", "PUBLISHER", "IPUB", "WM/PUBLISHER" } },
        { TagField::copyright, MetadataCommonKey::copyrights, { "COPYRIGHT", "ICOP" } },
        { TagField::language, MetadataCommonKey::language, { "LANGUAGE", "ILNG", "WM/LANGUAGE" } },
        { TagField::encoder, MetadataCommonKey::software, { "ENCODER", "ISFT" } },
        { TagField::artwork, MetadataCommonKey::artwork,
            { "METADATA_BLOCK_PICTURE", "COVER ART (FRONT)", "COVER ART (OTHER)", "WM/PICTURE", "ATTACHED_PIC" } },
    };
    return table;
}

const FieldKeys *fieldKeysOf(const QString &key)
{
    static const QHash<QString, const FieldKeys *> byKey = [] {
        QHash<QString, const FieldKeys *> keys;
        for (const FieldKeys &row : vocabulary()) {
            for (const char *name : row.keys)
                keys.insert(QString::fromLatin1(name), &row);
        }
        return keys;
    }();
    return byKey.value(key.toUpper());
}

// An item of one of the vocabularies above, its field and common key taken from the table.
MetadataItem fieldItem(MetadataKeySpace keySpace, const QString &key, QVariant value)
{
    MetadataItem item;
    item.keySpace = keySpace;
    item.key = key;
    item.value = std::move(value);
    if (const FieldKeys *row = fieldKeysOf(key)) {
        item.field = row->field;
        item.commonKey = row->commonKey;
    }
    return item;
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
            uchar next[4];
            const bool syncsafeLands = file.readAt(at + kHeader + size, next, 4) == 4 && isFrameId(next);
            if (!syncsafeLands && file.readAt(at + kHeader + plain(frame + 4), next, 4) == 4 && isFrameId(next))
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

void readInfo(const TagLib::RIFF::Info::Tag *tag, std::vector<MetadataItem> &items)
{
    if (!tag)
        return;
    const TagLib::RIFF::Info::FieldListMap fields = tag->fieldListMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString id = QString::fromLatin1(it->first.data(), int(it->first.size()));
        const QString text = toQString(it->second);
        if (!text.isEmpty())
            items.push_back(fieldItem(MetadataKeySpace::riffInfo, id, text));
    }
}

// ---- ID3v1 -----------------------------------------------------------------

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

// ---- FFmpeg's reading ------------------------------------------------------------

// What FFmpeg reads of the container's tags and its streams' tags, and the first attached
// picture: for the formats TagLib has no reader for (Matroska, DSF, TAK, multiplexed Ogg, …) and
// the files whose own tag gives nothing. A stream's tag only fills a field the container's
// leaves empty (a Matroska track's name is no song title where the file has one).
void readContainer(const FFmpegInput &input, std::vector<MetadataItem> &items, std::optional<double> *duration)
{
    const AVFormatContext *context = input.context();
    std::vector<MetadataItem> found;
    const auto readDictionary = [&](const AVDictionary *dictionary, bool fillOnly) {
        const AVDictionaryEntry *entry = nullptr;
        const std::size_t before = found.size();
        while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            if (!entry->value || !*entry->value)
                continue;
            MetadataItem item = fieldItem(
                MetadataKeySpace::container, QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
            const bool filled = std::any_of(found.begin(), found.begin() + std::ptrdiff_t(before),
                [&](const MetadataItem &each) { return each.field == item.field; });
            if (fillOnly && (item.field == TagField::none || filled))
                continue;
            found.push_back(std::move(item));
        }
    };
    readDictionary(context->metadata, false);
    bool artwork = false;
    double longest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            if (!artwork && stream->attached_pic.data && stream->attached_pic.size > 0) {
                MetadataItem item = fieldItem(MetadataKeySpace::container, QStringLiteral("ATTACHED_PIC"),
                    QByteArray(reinterpret_cast<const char *>(stream->attached_pic.data), stream->attached_pic.size));
                const AVDictionaryEntry *comment = av_dict_get(stream->metadata, "comment", nullptr, 0);
                item.isFrontCover = comment && qstrcmp(comment->value, "Cover (front)") == 0;
                found.push_back(std::move(item));
                artwork = true;
            }
            continue;
        }
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
            continue;
        readDictionary(stream->metadata, true);
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longest = std::max(longest, stream->duration * av_q2d(stream->time_base));
    }
    items.insert(items.end(), found.begin(), found.end());
    // The same length the probe's header read gives, so the caller needs no second open.
    if (duration && longest > 0)
        *duration = longest;
}

// ---- One way for several values ------------------------------------------------

// The item's key when it is a text (every key but an iTunes atom's code), read in place.
const QString *keyText(const MetadataItem &item)
{
    return item.key.typeId() == QMetaType::QString ? static_cast<const QString *>(item.key.constData()) : nullptr;
}

// Whether an item is one value of a field that may hold several: texts, but not ID3 frames that a
// description tells apart (comments, lyrics, user texts) nor iTunes freeform atoms.
bool joinsValues(const MetadataItem &item)
{
    if (item.value.typeId() != QMetaType::QString)
        return false;
    if (item.keySpace == MetadataKeySpace::id3) {
        const QString *id = keyText(item);
        return id && id->startsWith(QLatin1Char('T')) && *id != QLatin1String("TXXX");
    }
    return true;
}

// Whether two items name the same key of one tag (Vorbis and APE keys without regard to case).
bool sameKey(const MetadataItem &one, const MetadataItem &other)
{
    if (one.keySpace != other.keySpace)
        return false;
    const QString *oneText = keyText(one);
    const QString *otherText = keyText(other);
    if (oneText && otherText)
        return oneText->compare(*otherText, Qt::CaseInsensitive) == 0;
    return !oneText && !otherText && one.key == other.key;
}

// Several values of one key (two artist frames, a Vorbis field given twice, two comment blocks)
// become one item, their values joined with "/" in file order, at the first one's place; a value
// given twice counts once. Tags hold a few dozen items at most, so each is compared with those
// before it, and a tag without repeated keys (the usual one) is left as it is.
void joinRepeatedValues(std::vector<MetadataItem> &items)
{
    // A hash of each joinable item's key (0 for the others), so that the pairs are compared as
    // numbers and only an equal pair as keys.
    std::vector<std::size_t> hashes(items.size(), 0);
    std::size_t *hash = hashes.data();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!joinsValues(items[i]))
            continue;
        const QString *text = keyText(items[i]);
        const std::size_t key = text ? qHash(text->toUpper()) : qHash(items[i].key.toUInt());
        hash[i] = (key ^ (std::size_t(items[i].keySpace) << 1)) | 1;
    }
    std::vector<bool> joined;
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (!hash[i])
            continue;
        for (std::size_t first = 0; first < i; ++first) {
            if (hash[first] != hash[i] || (!joined.empty() && joined[first]) || !sameKey(items[first], items[i]))
                continue;
            const QString value = items[i].value.toString();
            const QString values = items[first].value.toString();
            if (!value.isEmpty() && !values.split(QLatin1Char('/')).contains(value))
                items[first].value = values.isEmpty() ? value : values + QLatin1Char('/') + value;
            if (joined.empty())
                joined.assign(items.size(), false);
            joined[i] = true;
            break;
        }
    }
    if (joined.empty())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!joined[i])
            items[kept++] = std::move(items[i]);
    }
    items.resize(kept);
}

// ---- Length ----------------------------------------------------------------

// Whether an MP4 file holds a video track, from the handler of each track. TagLib measures an
// MP4's length on its sound track alone, which for a video is not the file's length.
bool mp4HasVideoTrack(const RegularFile &file)
{
    struct Box
    {
        std::int64_t start = 0;
        std::int64_t size = 0;
        QByteArray type;
    };
    const auto boxAt = [&](std::int64_t at, std::int64_t end) -> std::optional<Box> {
        uchar header[16];
        if (end - at < 8 || file.readAt(at, header, 8) != 8)
            return std::nullopt;
        std::int64_t size = (std::int64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        std::int64_t headerSize = 8;
        if (size == 1) {
            if (file.readAt(at + 8, header + 8, 8) != 8)
                return std::nullopt;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | header[i];
            headerSize = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < headerSize || size > end - at)
            return std::nullopt;
        return Box { at + headerSize, size - headerSize, QByteArray(reinterpret_cast<const char *>(header + 4), 4) };
    };
    const auto child = [&](std::int64_t start, std::int64_t size, const char *type) -> std::optional<Box> {
        for (std::int64_t at = start; at < start + size;) {
            const std::optional<Box> box = boxAt(at, start + size);
            if (!box)
                return std::nullopt;
            if (box->type == type)
                return box;
            at = box->start + box->size;
        }
        return std::nullopt;
    };
    const std::optional<Box> moov = child(0, file.size(), "moov");
    if (!moov)
        return false;
    for (std::int64_t at = moov->start; at < moov->start + moov->size;) {
        const std::optional<Box> trak = boxAt(at, moov->start + moov->size);
        if (!trak)
            break;
        at = trak->start + trak->size;
        if (trak->type != "trak")
            continue;
        const std::optional<Box> mdia = child(trak->start, trak->size, "mdia");
        const std::optional<Box> hdlr = mdia ? child(mdia->start, mdia->size, "hdlr") : std::nullopt;
        char handler[4] = {};
        if (hdlr && hdlr->size >= 12 && file.readAt(hdlr->start + 8, handler, 4) == 4
            && QByteArray(handler, 4) == "vide")
            return true;
    }
    return false;
}

// TagLib's length where it is exact: read from the stream's headers (sample counts, a
// VBR header, the track header), not guessed. Nothing when TagLib found none.
std::optional<double> lengthOf(const TagLib::File &file)
{
    const TagLib::AudioProperties *properties = file.audioProperties();
    if (!file.isValid() || !properties || properties->lengthInMilliseconds() <= 0)
        return std::nullopt;
    return properties->lengthInMilliseconds() / 1000.0;
}

} // namespace

MediaMetadata MediaMetadata::read(const QString &path)
{
    return read(path, ReadLength::no);
}

MediaMetadata MediaMetadata::read(const QString &path, ReadLength readLength)
{
    MediaMetadata result;
    RegularFile file(path);
    if (!file.isOpen() || file.size() <= 0)
        return result;
    DescriptorStream stream(file);
    const bool withLength = readLength == ReadLength::yes;
    const auto style = TagLib::AudioProperties::Fast;
    std::vector<MetadataItem> &items = result.m_items;
    switch (formatOf(file)) {
    case TagFormat::mpeg: {
        TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), withLength, style);
        if (mpeg.hasID3v2Tag()) {
            if (std::optional<std::vector<MetadataItem>> repaired = id3WithoutBadFrames(file, *mpeg.ID3v2Tag(false)))
                items = std::move(*repaired);
            else
                readId3(mpeg.ID3v2Tag(false), items);
        }
        // A short, older tag at the end: it fills what the newer tag lacks.
        if (mpeg.hasID3v1Tag())
            readId3v1(mpeg.ID3v1Tag(false), mpeg.hasID3v2Tag() ? mpeg.ID3v2Tag(false) : nullptr, items);
        // Without a VBR header TagLib guesses the length from the first frame's bit rate.
        if (withLength && mpeg.audioProperties() && mpeg.audioProperties()->xingHeader())
            result.m_duration = lengthOf(mpeg);
        break;
    }
    case TagFormat::wave: {
        TagLib::RIFF::WAV::File wave(&stream, withLength, style);
        if (!wave.isValid())
            break;
        // The INFO chunk first, so that an ID3v2 tag beside it wins where both say something.
        if (wave.hasInfoTag())
            readInfo(wave.InfoTag(), items);
        if (wave.hasID3v2Tag())
            readId3(wave.ID3v2Tag(), items);
        if (withLength)
            result.m_duration = lengthOf(wave);
        break;
    }
    case TagFormat::aiff: {
        TagLib::RIFF::AIFF::File aiff(&stream, withLength, style);
        if (aiff.isValid() && aiff.hasID3v2Tag())
            readId3(aiff.tag(), items);
        if (withLength)
            result.m_duration = lengthOf(aiff);
        break;
    }
    case TagFormat::mp4: {
        TagLib::MP4::File mp4(&stream, withLength, style);
        if (mp4.isValid())
            readMp4(mp4.tag(), items);
        if (withLength && !mp4HasVideoTrack(file))
            result.m_duration = lengthOf(mp4);
        break;
    }
    case TagFormat::flac: {
        TagLib::FLAC::File flac(&stream, TagLib::ID3v2::FrameFactory::instance(), withLength, style);
        if (!flac.isValid())
            break;
        if (flac.hasXiphComment())
            readXiph(flac.xiphComment(false), items);
        readFurtherFlacComments(file, items);
        readPictures(flac.pictureList(), items);
        if (withLength)
            result.m_duration = lengthOf(flac);
        break;
    }
    case TagFormat::oggVorbis: {
        TagLib::Ogg::Vorbis::File vorbis(&stream, withLength, style);
        if (vorbis.isValid())
            readXiph(vorbis.tag(), items);
        if (withLength)
            result.m_duration = lengthOf(vorbis);
        break;
    }
    case TagFormat::oggOpus: {
        TagLib::Ogg::Opus::File opus(&stream, withLength, style);
        if (opus.isValid())
            readXiph(opus.tag(), items);
        if (withLength)
            result.m_duration = lengthOf(opus);
        break;
    }
    case TagFormat::oggFlac: {
        TagLib::Ogg::FLAC::File flac(&stream, withLength, style);
        if (flac.isValid())
            readXiph(flac.tag(), items);
        if (withLength)
            result.m_duration = lengthOf(flac);
        break;
    }
    case TagFormat::oggSpeex: {
        TagLib::Ogg::Speex::File speex(&stream, withLength, style);
        if (speex.isValid())
            readXiph(speex.tag(), items);
        if (withLength)
            result.m_duration = lengthOf(speex);
        break;
    }
    case TagFormat::asf: {
        TagLib::ASF::File asf(&stream, withLength, style);
        if (asf.isValid())
            readAsf(asf.tag(), items);
        break;
    }
    case TagFormat::ape: {
        TagLib::APE::File ape(&stream, withLength, style);
        if (ape.isValid() && ape.hasAPETag())
            readApe(ape.APETag(false), items);
        if (ape.isValid() && ape.hasID3v1Tag())
            readId3v1(ape.ID3v1Tag(false), ape.hasAPETag() ? ape.APETag(false) : nullptr, items);
        if (withLength)
            result.m_duration = lengthOf(ape);
        break;
    }
    case TagFormat::wavPack: {
        TagLib::WavPack::File wavPack(&stream, withLength, style);
        if (wavPack.isValid() && wavPack.hasAPETag())
            readApe(wavPack.APETag(false), items);
        if (wavPack.isValid() && wavPack.hasID3v1Tag())
            readId3v1(wavPack.ID3v1Tag(false), wavPack.hasAPETag() ? wavPack.APETag(false) : nullptr, items);
        if (withLength)
            result.m_duration = lengthOf(wavPack);
        break;
    }
    case TagFormat::musepack: {
        TagLib::MPC::File musepack(&stream, withLength, style);
        if (musepack.isValid() && musepack.hasAPETag())
            readApe(musepack.APETag(false), items);
        if (musepack.isValid() && musepack.hasID3v1Tag())
            readId3v1(musepack.ID3v1Tag(false), musepack.hasAPETag() ? musepack.APETag(false) : nullptr, items);
        if (withLength)
            result.m_duration = lengthOf(musepack);
        break;
    }
    case TagFormat::trueAudio: {
        TagLib::TrueAudio::File trueAudio(&stream, TagLib::ID3v2::FrameFactory::instance(), withLength, style);
        if (trueAudio.isValid() && trueAudio.hasID3v2Tag())
            readId3(trueAudio.ID3v2Tag(false), items);
        if (trueAudio.isValid() && trueAudio.hasID3v1Tag())
            readId3v1(trueAudio.ID3v1Tag(false), trueAudio.hasID3v2Tag() ? trueAudio.ID3v2Tag(false) : nullptr, items);
        if (withLength)
            result.m_duration = lengthOf(trueAudio);
        break;
    }
    case TagFormat::mod: {
        TagLib::Mod::File module(&stream, false);
        if (module.isValid())
            readModule(module.tag(), items);
        break;
    }
    case TagFormat::s3m: {
        TagLib::S3M::File module(&stream, false);
        if (module.isValid())
            readModule(module.tag(), items);
        break;
    }
    case TagFormat::xm: {
        TagLib::XM::File module(&stream, false);
        if (module.isValid())
            readModule(module.tag(), items);
        break;
    }
    case TagFormat::it: {
        TagLib::IT::File module(&stream, false);
        if (module.isValid())
            readModule(module.tag(), items);
        break;
    }
    case TagFormat::none:
        break;
    }
    // A stopped read may have left TagLib with half a tree; nothing of it is reported.
    if (stream.failed()) {
        items.clear();
        result.m_duration.reset();
    }
    // Where TagLib has no reader for the format, or its reader found nothing (a damaged block, a
    // tag of a kind the format does not usually carry), FFmpeg's reading of the container stands in.
    if (items.empty()) {
        // TagLib is done with the descriptor; FFmpeg reads on through it.
        const FFmpegInput input(std::move(file), false);
        if (input.isOpen() && !input.isPseudoFormat())
            readContainer(input, items, withLength && !result.m_duration ? &result.m_duration : nullptr);
    }
    joinRepeatedValues(items);
    return result;
}

std::vector<MetadataItem> MediaMetadata::commonMetadata() const
{
    std::vector<MetadataItem> common;
    std::copy_if(m_items.begin(), m_items.end(), std::back_inserter(common),
        [](const MetadataItem &item) { return !item.commonKey.isEmpty(); });
    return common;
}

std::vector<MetadataKeySpace> MediaMetadata::availableMetadataFormats() const
{
    std::vector<MetadataKeySpace> formats;
    for (const MetadataItem &item : m_items) {
        if (std::find(formats.begin(), formats.end(), item.keySpace) == formats.end())
            formats.push_back(item.keySpace);
    }
    return formats;
}

std::vector<MetadataItem> MediaMetadata::metadata(MetadataKeySpace keySpace) const
{
    std::vector<MetadataItem> items;
    std::copy_if(m_items.begin(), m_items.end(), std::back_inserter(items),
        [keySpace](const MetadataItem &item) { return item.keySpace == keySpace; });
    return items;
}

} // namespace tarnik
