#include "Import/Metadata.h"

#include "App/Extensions.h"
#include "App/ImageExtension.h"
#include "Import/MediaKind.h"
#include "Platform/Bundle.h"

#include <QJsonValue>
#include <QMetaType>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace tarnik {

namespace {

struct MetadataKeyInfo
{
    Metadata::Key key;
    QLatin1String rawValue;
    QLatin1String codingKey;
};

// Field order; the two key columns differ for genre, year, albumArtist and podcastUrl.
constexpr std::array<MetadataKeyInfo, Metadata::keyCount> kMetadataKeys { {
    { Metadata::Key::title, QLatin1String("title"), QLatin1String("title") },
    { Metadata::Key::artist, QLatin1String("artist"), QLatin1String("artist") },
    { Metadata::Key::genre, QLatin1String("type"), QLatin1String("genre") },
    { Metadata::Key::artwork, QLatin1String("artwork"), QLatin1String("artwork") },
    { Metadata::Key::year, QLatin1String("creationDate"), QLatin1String("year") },
    { Metadata::Key::duration, QLatin1String("duration"), QLatin1String("duration") },
    { Metadata::Key::trackNumber, QLatin1String("trackNumber"), QLatin1String("trackNumber") },
    { Metadata::Key::trackCount, QLatin1String("trackCount"), QLatin1String("trackCount") },
    { Metadata::Key::seasonNumber, QLatin1String("seasonNumber"), QLatin1String("seasonNumber") },
    { Metadata::Key::episodeNumber, QLatin1String("episodeNumber"), QLatin1String("episodeNumber") },
    { Metadata::Key::author, QLatin1String("author"), QLatin1String("author") },
    { Metadata::Key::comment, QLatin1String("comment"), QLatin1String("comment") },
    { Metadata::Key::description, QLatin1String("description"), QLatin1String("description") },
    { Metadata::Key::albumName, QLatin1String("albumName"), QLatin1String("albumName") },
    { Metadata::Key::albumArtist, QLatin1String("creator"), QLatin1String("albumArtist") },
    { Metadata::Key::publisher, QLatin1String("publisher"), QLatin1String("publisher") },
    { Metadata::Key::composer, QLatin1String("composer"), QLatin1String("composer") },
    { Metadata::Key::lyric, QLatin1String("lyric"), QLatin1String("lyric") },
    { Metadata::Key::podcastName, QLatin1String("podcastName"), QLatin1String("podcastName") },
    { Metadata::Key::podcastUrl, QLatin1String("podcastURL"), QLatin1String("podcastUrl") },
    { Metadata::Key::seriesName, QLatin1String("seriesName"), QLatin1String("seriesName") },
} };

enum class FieldType { text, bytes, integer, real };

FieldType fieldType(Metadata::Key key)
{
    switch (key) {
    case Metadata::Key::artwork:
        return FieldType::bytes;
    case Metadata::Key::year:
    case Metadata::Key::trackNumber:
    case Metadata::Key::trackCount:
    case Metadata::Key::seasonNumber:
    case Metadata::Key::episodeNumber:
        return FieldType::integer;
    case Metadata::Key::duration:
        return FieldType::real;
    default:
        return FieldType::text;
    }
}

// The record's fields by key, so the three forms walk one table instead of 21 branches.
struct FieldRef
{
    std::optional<QString> *text = nullptr;
    std::optional<QByteArray> *bytes = nullptr;
    std::optional<qint64> *integer = nullptr;
    std::optional<double> *real = nullptr;
};

FieldRef field(Metadata &m, Metadata::Key key)
{
    switch (key) {
    case Metadata::Key::title:
        return { &m.title };
    case Metadata::Key::artist:
        return { &m.artist };
    case Metadata::Key::genre:
        return { &m.genre };
    case Metadata::Key::artwork:
        return { nullptr, &m.artwork };
    case Metadata::Key::year:
        return { nullptr, nullptr, &m.year };
    case Metadata::Key::duration:
        return { nullptr, nullptr, nullptr, &m.duration };
    case Metadata::Key::trackNumber:
        return { nullptr, nullptr, &m.trackNumber };
    case Metadata::Key::trackCount:
        return { nullptr, nullptr, &m.trackCount };
    case Metadata::Key::seasonNumber:
        return { nullptr, nullptr, &m.seasonNumber };
    case Metadata::Key::episodeNumber:
        return { nullptr, nullptr, &m.episodeNumber };
    case Metadata::Key::author:
        return { &m.author };
    case Metadata::Key::comment:
        return { &m.comment };
    case Metadata::Key::description:
        return { &m.description };
    case Metadata::Key::albumName:
        return { &m.albumName };
    case Metadata::Key::albumArtist:
        return { &m.albumArtist };
    case Metadata::Key::publisher:
        return { &m.publisher };
    case Metadata::Key::composer:
        return { &m.composer };
    case Metadata::Key::lyric:
        return { &m.lyric };
    case Metadata::Key::podcastName:
        return { &m.podcastName };
    case Metadata::Key::podcastUrl:
        return { &m.podcastUrl };
    case Metadata::Key::seriesName:
        return { &m.seriesName };
    }
    return {};
}

bool isFloatingPoint(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Optional "+" or "-", then ASCII digits only, the whole text, within 64 bits.
std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate toward the sign so that the most negative value fits.
    qint64 result = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (negative) {
            if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::nullopt;
            result = result * 10 - digit;
        } else {
            if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::nullopt;
            result = result * 10 + digit;
        }
    }
    return result;
}

// A number truncated toward zero; a number that no 64-bit integer holds
// (NaN, infinity, beyond the range) gives no value rather than a wrapped one.
std::optional<qint64> integerOfNumber(const QVariant &value)
{
    if (isFloatingPoint(value)) {
        const double d = value.toDouble();
        // 2^63 is exactly representable; every double below it in magnitude truncates into range.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(d) || d >= limit || d < -limit)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    return value.toLongLong();
}

locale_t posixLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtod in the POSIX locale over the whole text; no blanks, nothing outside ASCII.
// A text that reads as NaN or infinity (or overflows to it) is refused: a
// duration must be a real length of time.
std::optional<double> parseDuration(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u > 0x7f || u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r')
            return std::nullopt;
    }
    const QByteArray bytes = text.toLatin1();
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, posixLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// The bundle's "placeholder" image, looked up among the resource files beside the executable.
QImage bundlePlaceholderImage()
{
    for (const QLatin1String type : { QLatin1String("svg"), QLatin1String("png"), QLatin1String("jpg") }) {
        if (const auto path
            = Bundle::main().pathForResource(QStringLiteral("placeholder"), type, QStringLiteral("images")))
            return QImage(*path);
    }
    return {};
}

// Mac OS Roman, bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> kMacRomanHigh {
    0x00C4,
    0x00C5,
    0x00C7,
    0x00C9,
    0x00D1,
    0x00D6,
    0x00DC,
    0x00E1,
    0x00E0,
    0x00E2,
    0x00E4,
    0x00E3,
    0x00E5,
    0x00E7,
    0x00E9,
    0x00E8,
    0x00EA,
    0x00EB,
    0x00ED,
    0x00EC,
    0x00EE,
    0x00EF,
    0x00F1,
    0x00F3,
    0x00F2,
    0x00F4,
    0x00F6,
    0x00F5,
    0x00FA,
    0x00F9,
    0x00FB,
    0x00FC,
    0x2020,
    0x00B0,
    0x00A2,
    0x00A3,
    0x00A7,
    0x2022,
    0x00B6,
    0x00DF,
    0x00AE,
    0x00A9,
    0x2122,
    0x00B4,
    0x00A8,
    0x2260,
    0x00C6,
    0x00D8,
    0x221E,
    0x00B1,
    0x2264,
    0x2265,
    0x00A5,
    0x00B5,
    0x2202,
    0x2211,
    0x220F,
    0x03C0,
    0x222B,
    0x00AA,
    0x00BA,
    0x03A9,
    0x00E6,
    0x00F8,
    0x00BF,
    0x00A1,
    0x00AC,
    0x221A,
    0x0192,
    0x2248,
    0x2206,
    0x00AB,
    0x00BB,
    0x2026,
    0x00A0,
    0x00C0,
    0x00C3,
    0x00D5,
    0x0152,
    0x0153,
    0x2013,
    0x2014,
    0x201C,
    0x201D,
    0x2018,
    0x2019,
    0x00F7,
    0x25CA,
    0x00FF,
    0x0178,
    0x2044,
    0x20AC,
    0x2039,
    0x203A,
    0xFB01,
    0xFB02,
    0x2021,
    0x00B7,
    0x201A,
    0x201E,
    0x2030,
    0x00C2,
    0x00CA,
    0x00C1,
    0x00CB,
    0x00C8,
    0x00CD,
    0x00CE,
    0x00CF,
    0x00CC,
    0x00D3,
    0x00D4,
    0xF8FF,
    0x00D2,
    0x00DA,
    0x00DB,
    0x00D9,
    0x0131,
    0x02C6,
    0x02DC,
    0x00AF,
    0x02D8,
    0x02D9,
    0x02DA,
    0x00B8,
    0x02DD,
    0x02DB,
    0x02C7,
};

// A numeric key as 32 bits: a real number truncated (0 when no 64-bit integer
// holds it), a wider integer cut to its low 32 bits.
quint32 keyCodeOf(const QVariant &number)
{
    const int id = number.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double d = number.toDouble();
        constexpr double limit = 9223372036854775808.0; // 2^63
        const bool fits = std::isfinite(d) && d < limit && d >= -limit;
        return fits ? static_cast<quint32>(static_cast<qint64>(d)) : 0;
    }
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return static_cast<quint32>(number.toULongLong());
    return static_cast<quint32>(number.toLongLong());
}

} // namespace

QString Metadata::rawValue(Key key)
{
    return kMetadataKeys[static_cast<size_t>(key)].rawValue;
}

QString Metadata::codingKey(Key key)
{
    return kMetadataKeys[static_cast<size_t>(key)].codingKey;
}

std::optional<Metadata::Key> Metadata::keyFromRawValue(const QString &rawValue)
{
    for (const MetadataKeyInfo &info : kMetadataKeys) {
        if (rawValue == info.rawValue)
            return info.key;
    }
    return std::nullopt;
}

const std::array<Metadata::Key, Metadata::keyCount> &Metadata::allKeys()
{
    static const std::array<Key, keyCount> keys = [] {
        std::array<Key, keyCount> result {};
        for (size_t i = 0; i < kMetadataKeys.size(); ++i)
            result[i] = kMetadataKeys[i].key;
        return result;
    }();
    return keys;
}

Metadata::Metadata(std::optional<QString> title_)
    : title(std::move(title_))
{
}

Metadata Metadata::fromDictionary(const QVariantMap &dictionary)
{
    Metadata result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const std::optional<Key> key = keyFromRawValue(it.key());
        if (!key)
            continue;
        const QVariant &value = it.value();
        const FieldRef ref = field(result, *key);
        switch (fieldType(*key)) {
        case FieldType::text:
            if (value.metaType().id() == QMetaType::QString)
                *ref.text = value.toString();
            break;
        case FieldType::bytes:
            if (value.metaType().id() == QMetaType::QByteArray)
                *ref.bytes = value.toByteArray();
            break;
        case FieldType::integer:
            if (value.metaType().id() == QMetaType::QString)
                *ref.integer = parseInteger(value.toString());
            else if (isNumericVariant(value))
                *ref.integer = integerOfNumber(value);
            break;
        case FieldType::real:
            if (value.metaType().id() == QMetaType::QString)
                *ref.real = parseDuration(value.toString());
            else if (isNumericVariant(value))
                *ref.real = value.toDouble();
            break;
        }
    }
    return result;
}

std::optional<QVariantMap> Metadata::dictionaryRepresentation() const
{
    QVariantMap result;
    Metadata &self = const_cast<Metadata &>(*this);
    for (const Key key : allKeys()) {
        const FieldRef ref = field(self, key);
        if (ref.text && *ref.text)
            result.insert(rawValue(key), **ref.text);
        else if (ref.bytes && *ref.bytes)
            result.insert(rawValue(key), **ref.bytes);
        else if (ref.integer && *ref.integer)
            result.insert(rawValue(key), QVariant::fromValue<qint64>(**ref.integer));
        else if (ref.real && *ref.real)
            result.insert(rawValue(key), **ref.real);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QJsonObject Metadata::jsonObject() const
{
    QJsonObject result;
    Metadata &self = const_cast<Metadata &>(*this);
    for (const Key key : allKeys()) {
        const FieldRef ref = field(self, key);
        if (ref.text && *ref.text)
            result.insert(codingKey(key), **ref.text);
        else if (ref.bytes && *ref.bytes)
            result.insert(codingKey(key), QString::fromLatin1(ref.bytes->value().toBase64()));
        else if (ref.integer && *ref.integer)
            result.insert(codingKey(key), QJsonValue(**ref.integer));
        else if (ref.real && *ref.real)
            result.insert(codingKey(key), **ref.real);
    }
    return result;
}

QImage Metadata::artworkImage() const
{
    if (artwork)
        return QImage::fromData(*artwork);
    return bundlePlaceholderImage();
}

QString Metadata::prettyDescription() const
{
    QString text = QStringLiteral("Metadata: \n");
    const std::optional<QVariantMap> dictionary = dictionaryRepresentation();
    if (!dictionary)
        return text + QStringLiteral("nil");
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it) {
        const QVariant &value = it.value();
        const QString valueText = value.metaType().id() == QMetaType::QByteArray
            ? QStringLiteral("%1 bytes").arg(value.toByteArray().size())
            : value.toString();
        text += it.key() + QStringLiteral(": \t") + valueText + QLatin1Char('\n');
    }
    return text;
}

QString metadataKeyString(const QVariant &key)
{
    QString text;
    if (key.metaType().id() == QMetaType::QString) {
        text = key.toString();
    } else if (isNumericVariant(key)) {
        const quint32 code = keyCodeOf(key);
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto byte = static_cast<unsigned char>((code >> shift) & 0xFF);
            if (byte == 0)
                break;
            text.append(QChar(byte < 0x80 ? char16_t(byte) : kMacRomanHigh[byte - 0x80]));
        }
    }
    if (text.contains(QChar(0x00A9)))
        text.replace(QChar(0x00A9), QLatin1Char('@'));
    return text;
}

QImage artwork(const QImage &image, MediaKind kind, bool resized)
{
    return artwork(image, kind.artworkAspectRatio(), kind.artworkWidth(), resized);
}

QByteArray artworkData(const QByteArray &data, MediaKind kind, bool resized)
{
    return artworkData(data, kind.artworkAspectRatio(), kind.artworkWidth(), resized);
}

} // namespace tarnik

namespace tarnik::Common {

const QHash<Metadata::Key, QString> &iTunesKeyMap()
{
    using K = Metadata::Key;
    static const QHash<K, QString> once {
        { K::artwork, QStringLiteral("covr") },
        { K::title, QStringLiteral("@nam") },
        { K::artist, QStringLiteral("@ART") },
        { K::albumName, QStringLiteral("@alb") },
        { K::albumArtist, QStringLiteral("aART") },
        { K::composer, QStringLiteral("@wrt") },
        { K::genre, QStringLiteral("@gen") },
        { K::year, QStringLiteral("@day") },
        { K::trackNumber, QStringLiteral("trkn") },
        { K::comment, QStringLiteral("@cmt") },
        { K::lyric, QStringLiteral("@lyr") },
        { K::author, QStringLiteral("@aut") },
        { K::description, QStringLiteral("@des") },
        { K::publisher, QStringLiteral("@pub") },
    };
    return once;
}

const QHash<Metadata::Key, QString> &id3KeyMap()
{
    using K = Metadata::Key;
    static const QHash<K, QString> once {
        { K::artwork, QStringLiteral("APIC") },
        { K::title, QStringLiteral("TIT2") },
        { K::artist, QStringLiteral("TPE1") },
        { K::albumName, QStringLiteral("TALB") },
        { K::albumArtist, QStringLiteral("TCOM") },
        { K::composer, QStringLiteral("TCOM") },
        { K::genre, QStringLiteral("TCON") },
        { K::year, QStringLiteral("TYER") },
        { K::trackNumber, QStringLiteral("TRCK") },
        { K::comment, QStringLiteral("COMM") },
        { K::lyric, QStringLiteral("USLT") },
        { K::author, QStringLiteral("TPE1") },
        { K::description, QStringLiteral("TIT3") },
        { K::publisher, QStringLiteral("TPUB") },
        { K::duration, QStringLiteral("TLEN") },
    };
    return once;
}

} // namespace tarnik::Common
