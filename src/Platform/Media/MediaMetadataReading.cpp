#include "Platform/Media/MediaMetadataReading.h"

#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/MediaMetadataInternal.h"
#include "Platform/Media/MpegAudioHeader.h"
#include "Platform/Media/RegularFile.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/itfile.h>
#include <taglib/modfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/s3mfile.h>
#include <taglib/speexfile.h>
#include <taglib/tiostream.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xingheader.h>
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

// The file starts with an MPEG audio frame followed by another of the same version, layer and
// rate, as TagLib's MPEG reader checks its start. Given any other file that starts with a frame
// sync, that reader looks for an ID3v2 tag through the whole file, byte by byte: seconds for a
// file of tens of megabytes of junk, which then holds neither a tag nor a frame.
bool startsWithMpegFrames(const RegularFile &file, const QByteArray &head)
{
    if (head.size() < 4)
        return false;
    const MpegAudioHeader first = MpegAudioHeader::of(reinterpret_cast<const unsigned char *>(head.constData()));
    if (!first.valid || first.frameLength() <= 0)
        return false;
    unsigned char next[4] = {};
    if (file.readAt(first.frameLength(), next, 4) != 4)
        return false;
    constexpr uint32_t kSameKind = 0xfffe0c00u; // sync, version, layer and rate
    return (MpegAudioHeader::of(next).bits & kSameKind) == (first.bits & kSameKind);
}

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
    // MPEG audio frames; their ID3v2 tag, if any, would have come first.
    if (uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE0) == 0xE0 && startsWithMpegFrames(file, bytes))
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

} // namespace

namespace detail {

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

} // namespace detail

namespace {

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
            MetadataItem item = detail::fieldItem(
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
                MetadataItem item = detail::fieldItem(MetadataKeySpace::container, QStringLiteral("ATTACHED_PIC"),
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

MediaMetadata MediaMetadataReading::read(const QString &path, MediaMetadata::ReadLength readLength)
{
    RegularFile file(path);
    if (!file.isOpen() || file.size() <= 0)
        return {};
    DescriptorStream stream(file);
    const bool withLength = readLength == MediaMetadata::ReadLength::yes;
    const auto style = TagLib::AudioProperties::Fast;
    std::vector<MetadataItem> items;
    std::optional<double> duration;
    switch (formatOf(file)) {
    case TagFormat::mpeg: {
        TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), withLength, style);
        if (mpeg.hasID3v2Tag()) {
            if (std::optional<std::vector<MetadataItem>> repaired
                = detail::id3WithoutBadFrames(file, *mpeg.ID3v2Tag(false)))
                items = std::move(*repaired);
            else
                detail::readId3(mpeg.ID3v2Tag(false), items);
        }
        // A short, older tag at the end: it fills what the newer tag lacks.
        if (mpeg.hasID3v1Tag())
            detail::readId3v1(mpeg.ID3v1Tag(false), mpeg.hasID3v2Tag() ? mpeg.ID3v2Tag(false) : nullptr, items);
        // Without a VBR header TagLib guesses the length from the first frame's bit rate.
        if (withLength && mpeg.audioProperties() && mpeg.audioProperties()->xingHeader())
            duration = lengthOf(mpeg);
        break;
    }
    case TagFormat::wave: {
        TagLib::RIFF::WAV::File wave(&stream, withLength, style);
        if (!wave.isValid())
            break;
        // One song, one set of tags: the ID3v2 tag, and the INFO list only for what it lacks.
        if (wave.hasID3v2Tag())
            detail::readId3(wave.ID3v2Tag(), items);
        if (wave.hasInfoTag())
            detail::readInfo(wave.InfoTag(), wave.hasID3v2Tag() ? wave.ID3v2Tag() : nullptr, items);
        if (withLength)
            duration = lengthOf(wave);
        break;
    }
    case TagFormat::aiff: {
        TagLib::RIFF::AIFF::File aiff(&stream, withLength, style);
        if (aiff.isValid() && aiff.hasID3v2Tag())
            detail::readId3(aiff.tag(), items);
        if (withLength)
            duration = lengthOf(aiff);
        break;
    }
    case TagFormat::mp4: {
        TagLib::MP4::File mp4(&stream, withLength, style);
        if (mp4.isValid())
            detail::readMp4(mp4.tag(), items);
        if (withLength && !mp4HasVideoTrack(file))
            duration = lengthOf(mp4);
        break;
    }
    case TagFormat::flac: {
        TagLib::FLAC::File flac(&stream, TagLib::ID3v2::FrameFactory::instance(), withLength, style);
        if (!flac.isValid())
            break;
        if (flac.hasXiphComment())
            detail::readXiph(flac.xiphComment(false), items);
        detail::readFurtherFlacComments(file, items);
        detail::readPictures(flac.pictureList(), items);
        if (withLength)
            duration = lengthOf(flac);
        break;
    }
    case TagFormat::oggVorbis: {
        TagLib::Ogg::Vorbis::File vorbis(&stream, withLength, style);
        if (vorbis.isValid())
            detail::readXiph(vorbis.tag(), items);
        if (withLength)
            duration = lengthOf(vorbis);
        break;
    }
    case TagFormat::oggOpus: {
        TagLib::Ogg::Opus::File opus(&stream, withLength, style);
        if (opus.isValid())
            detail::readXiph(opus.tag(), items);
        if (withLength)
            duration = lengthOf(opus);
        break;
    }
    case TagFormat::oggFlac: {
        TagLib::Ogg::FLAC::File flac(&stream, withLength, style);
        if (flac.isValid())
            detail::readXiph(flac.tag(), items);
        if (withLength)
            duration = lengthOf(flac);
        break;
    }
    case TagFormat::oggSpeex: {
        TagLib::Ogg::Speex::File speex(&stream, withLength, style);
        if (speex.isValid())
            detail::readXiph(speex.tag(), items);
        if (withLength)
            duration = lengthOf(speex);
        break;
    }
    case TagFormat::asf: {
        TagLib::ASF::File asf(&stream, withLength, style);
        if (asf.isValid())
            detail::readAsf(asf.tag(), items);
        break;
    }
    case TagFormat::ape: {
        TagLib::APE::File ape(&stream, withLength, style);
        if (ape.isValid() && ape.hasAPETag())
            detail::readApe(ape.APETag(false), items);
        if (ape.isValid() && ape.hasID3v1Tag())
            detail::readId3v1(ape.ID3v1Tag(false), ape.hasAPETag() ? ape.APETag(false) : nullptr, items);
        if (withLength)
            duration = lengthOf(ape);
        break;
    }
    case TagFormat::wavPack: {
        TagLib::WavPack::File wavPack(&stream, withLength, style);
        if (wavPack.isValid() && wavPack.hasAPETag())
            detail::readApe(wavPack.APETag(false), items);
        if (wavPack.isValid() && wavPack.hasID3v1Tag())
            detail::readId3v1(wavPack.ID3v1Tag(false), wavPack.hasAPETag() ? wavPack.APETag(false) : nullptr, items);
        if (withLength)
            duration = lengthOf(wavPack);
        break;
    }
    case TagFormat::musepack: {
        TagLib::MPC::File musepack(&stream, withLength, style);
        if (musepack.isValid() && musepack.hasAPETag())
            detail::readApe(musepack.APETag(false), items);
        if (musepack.isValid() && musepack.hasID3v1Tag())
            detail::readId3v1(musepack.ID3v1Tag(false), musepack.hasAPETag() ? musepack.APETag(false) : nullptr, items);
        if (withLength)
            duration = lengthOf(musepack);
        break;
    }
    case TagFormat::trueAudio: {
        TagLib::TrueAudio::File trueAudio(&stream, TagLib::ID3v2::FrameFactory::instance(), withLength, style);
        if (trueAudio.isValid() && trueAudio.hasID3v2Tag())
            detail::readId3(trueAudio.ID3v2Tag(false), items);
        if (trueAudio.isValid() && trueAudio.hasID3v1Tag())
            detail::readId3v1(
                trueAudio.ID3v1Tag(false), trueAudio.hasID3v2Tag() ? trueAudio.ID3v2Tag(false) : nullptr, items);
        if (withLength)
            duration = lengthOf(trueAudio);
        break;
    }
    case TagFormat::mod: {
        TagLib::Mod::File module(&stream, false);
        if (module.isValid())
            detail::readModule(module.tag(), items);
        break;
    }
    case TagFormat::s3m: {
        TagLib::S3M::File module(&stream, false);
        if (module.isValid())
            detail::readModule(module.tag(), items);
        break;
    }
    case TagFormat::xm: {
        TagLib::XM::File module(&stream, false);
        if (module.isValid())
            detail::readModule(module.tag(), items);
        break;
    }
    case TagFormat::it: {
        TagLib::IT::File module(&stream, false);
        if (module.isValid())
            detail::readModule(module.tag(), items);
        break;
    }
    case TagFormat::none:
        break;
    }
    // A stopped read may have left TagLib with half a tree; nothing of it is reported.
    if (stream.failed()) {
        items.clear();
        duration.reset();
    }
    // Where TagLib has no reader for the format, or its reader found nothing (a damaged block, a
    // tag of a kind the format does not usually carry), FFmpeg's reading of the container stands in.
    if (items.empty()) {
        // TagLib is done with the descriptor; FFmpeg reads on through it.
        const FFmpegInput input(std::move(file), false);
        if (input.isOpen() && !input.isPseudoFormat())
            readContainer(input, items, withLength && !duration ? &duration : nullptr);
    }
    joinRepeatedValues(items);
    return MediaMetadata(std::move(items), duration);
}

} // namespace tarnik