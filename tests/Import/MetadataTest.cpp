/*
 * Checks Metadata's conversions between a media file's key dictionary, its own fields and JSON,
 * and the key tables that name tags. fromDictionary reads entries by raw-value key and keeps a
 * value only when its type fits the field. dictionaryRepresentation writes the same raw keys back,
 * so the two round-trip. jsonObject names fields by their coding keys instead. The Common key maps
 * and metadataKeyString cover how platform tag identifiers become readable text.
 */
#include "Import/Metadata.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonDocument>
#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tarnik {
namespace {

using K = Metadata::Key;

TEST(MetadataKey, RawValuesAndCodingKeysDifferInFourPlaces)
{
    // The key list has 21 entries in a fixed order, title first and seriesName last; the
    // dictionary and JSON tests below rely on the same count.
    ASSERT_EQ(Metadata::allKeys().size(), 21u);
    EXPECT_EQ(Metadata::allKeys().front(), K::title);
    EXPECT_EQ(Metadata::allKeys().back(), K::seriesName);
    int differing = 0;
    for (const K key : Metadata::allKeys()) {
        // Every raw value maps back to its own key, so rawValue and keyFromRawValue are inverses
        // over the whole list.
        EXPECT_EQ(Metadata::keyFromRawValue(Metadata::rawValue(key)), key);
        if (Metadata::rawValue(key) != Metadata::codingKey(key))
            ++differing;
    }
    // Exactly four keys have a raw value unlike their coding key; the lines below show the raw
    // values behind the fields genre, year, albumArtist and podcastUrl, and podcastUrl's coding
    // key differs from its raw value only by letter case.
    EXPECT_EQ(differing, 4);
    EXPECT_EQ(Metadata::rawValue(K::genre), QStringLiteral("type"));
    EXPECT_EQ(Metadata::rawValue(K::year), QStringLiteral("creationDate"));
    EXPECT_EQ(Metadata::rawValue(K::albumArtist), QStringLiteral("creator"));
    EXPECT_EQ(Metadata::rawValue(K::podcastUrl), QStringLiteral("podcastURL"));
    EXPECT_EQ(Metadata::codingKey(K::podcastUrl), QStringLiteral("podcastUrl"));
    // keyFromRawValue matches exactly: coding-key spellings, another letter case, a leading blank
    // and empty text all give no key.
    for (const char *text : { "genre", "year", "albumArtist", "podcastUrl", "Title", " title", "" })
        EXPECT_FALSE(Metadata::keyFromRawValue(QString::fromLatin1(text))) << text;
}

TEST(Metadata, DictionaryUsesRawValueKeysOnly)
{
    // Both spellings of four fields are given at once. Only the raw-value entries ("type",
    // "creationDate", "creator", "podcastURL") are read; the coding-key entries are ignored.
    const Metadata m = Metadata::fromDictionary({
        { QStringLiteral("type"), QStringLiteral("Rock") },
        { QStringLiteral("creationDate"), QStringLiteral("2016") },
        { QStringLiteral("creator"), QStringLiteral("X") },
        { QStringLiteral("podcastURL"), QStringLiteral("U") },
        { QStringLiteral("genre"), QStringLiteral("Jazz") },
        { QStringLiteral("year"), 1999 },
        { QStringLiteral("albumArtist"), QStringLiteral("Y") },
        { QStringLiteral("podcastUrl"), QStringLiteral("V") },
    });
    EXPECT_EQ(m.genre, QStringLiteral("Rock"));
    // The year arrives as the text "2016" and is parsed to an integer; the integer 1999 under
    // "year" has no effect.
    EXPECT_EQ(m.year, 2016);
    EXPECT_EQ(m.albumArtist, QStringLiteral("X"));
    EXPECT_EQ(m.podcastUrl, QStringLiteral("U"));
    Metadata expected;
    expected.genre = QStringLiteral("Rock");
    expected.year = 2016;
    expected.albumArtist = QStringLiteral("X");
    expected.podcastUrl = QStringLiteral("U");
    // Comparing the whole record also proves that no other field was filled from the ignored
    // entries.
    EXPECT_EQ(m, expected);
}

TEST(Metadata, IntegerParsing)
{
    struct Case
    {
        const char *name;
        QVariant value;
        std::optional<qint64> year;
    };
    // Text must be an optional sign followed by ASCII digits that fill the whole string, within
    // the qint64 range: "9223372036854775807" is accepted, but one more is refused rather than
    // wrapped. Floating values are cut toward zero, so 2016.9 gives 2016 and -2016.9 gives -2016,
    // and true counts as 1. Values no qint64 can hold (1e30, NaN, infinity, the largest quint64)
    // leave the field empty, and so do dates and raw bytes.
    const Case cases[] = {
        { "text", QStringLiteral("2016"), 2016 },
        { "plus sign", QStringLiteral("+2016"), 2016 },
        { "minus sign", QStringLiteral("-7"), -7 },
        { "date text", QStringLiteral("2016-05-01"), std::nullopt },
        { "leading blank", QStringLiteral(" 2016"), std::nullopt },
        { "trailing blank", QStringLiteral("2016 "), std::nullopt },
        { "empty text", QString(), std::nullopt },
        { "sign only", QStringLiteral("-"), std::nullopt },
        { "decimal text", QStringLiteral("2016.0"), std::nullopt },
        { "arabic-indic digits", QStringLiteral(u"\u0662\u0660"), std::nullopt },
        { "max", QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max() },
        { "min", QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min() },
        { "above max", QStringLiteral("9223372036854775808"), std::nullopt },
        { "below min", QStringLiteral("-9223372036854775809"), std::nullopt },
        { "huge", QStringLiteral("99999999999999999999999999"), std::nullopt },
        { "double", 2016.9, 2016 },
        { "negative double", -2016.9, -2016 },
        { "float", QVariant(2016.5f), 2016 },
        { "int", 2016, 2016 },
        { "bool", true, 1 },
        { "huge double", 1e30, std::nullopt },
        { "nan", std::nan(""), std::nullopt },
        { "infinity", std::numeric_limits<double>::infinity(), std::nullopt },
        { "unsigned above max", QVariant::fromValue<quint64>(18446744073709551615ull), std::nullopt },
        { "date object", QDateTime::currentDateTime(), std::nullopt },
        { "bytes", QByteArray("2016"), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each value is tried under "creationDate" and under "episodeNumber", which shows that the
        // year and episode fields share one conversion.
        EXPECT_EQ(Metadata::fromDictionary({ { QStringLiteral("creationDate"), c.value } }).year, c.year);
        EXPECT_EQ(Metadata::fromDictionary({ { QStringLiteral("episodeNumber"), c.value } }).episodeNumber, c.year);
    }
}

TEST(Metadata, DurationParsing)
{
    struct Case
    {
        const char *name;
        QVariant value;
        std::optional<double> duration;
    };
    // Duration text is parsed as a whole-string floating number. Exponents and a "0x" hexadecimal
    // form are accepted ("0x10" gives 16), but any blank, tab, comma, embedded zero character or
    // other leftover leaves the field empty. Numbers pass through as doubles, and bytes are not
    // read as text.
    const Case cases[] = {
        { "text", QStringLiteral("245.3"), 245.3 },
        { "exponent", QStringLiteral("2.5e2"), 250.0 },
        { "signed", QStringLiteral("-1.5"), -1.5 },
        { "hexadecimal", QStringLiteral("0x10"), 16.0 },
        { "trailing blank", QStringLiteral("245.3 "), std::nullopt },
        { "leading blank", QStringLiteral(" 245.3"), std::nullopt },
        { "tab", QStringLiteral("245\t"), std::nullopt },
        { "empty", QString(), std::nullopt },
        { "open exponent", QStringLiteral("1e"), std::nullopt },
        { "comma decimal", QStringLiteral("245,3"), std::nullopt },
        { "non-ASCII", QStringLiteral(u"245\u00B73"), std::nullopt },
        { "embedded zero", QString(QStringLiteral("245") + QChar(0) + QStringLiteral("3")), std::nullopt },
        // Not a length of time: refused instead of stored as a non-finite number.
        { "nan", QStringLiteral("nan"), std::nullopt },
        { "NAN", QStringLiteral("NAN"), std::nullopt },
        { "inf", QStringLiteral("inf"), std::nullopt },
        { "-infinity", QStringLiteral("-infinity"), std::nullopt },
        { "overflow", QStringLiteral("1e999"), std::nullopt },
        { "number", 245, 245.0 },
        { "double", 245.3, 245.3 },
        { "text number object", QByteArray("245"), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Metadata::fromDictionary({ { QStringLiteral("duration"), c.value } }).duration, c.duration);
    }
}

TEST(Metadata, WrongTypesLeaveFieldsEmpty)
{
    // Each entry has a known key (except "unknown") but the wrong type: a number for title, bytes
    // for artist, text for artwork. None is converted, so the record stays empty.
    const Metadata m = Metadata::fromDictionary({
        { QStringLiteral("title"), 42 },
        { QStringLiteral("artist"), QByteArray("bytes") },
        { QStringLiteral("artwork"), QStringLiteral("not bytes") },
        { QStringLiteral("unknown"), QStringLiteral("x") },
    });
    EXPECT_EQ(m, Metadata());
    // A record with no field set has no dictionary at all, rather than an empty one.
    EXPECT_FALSE(m.dictionaryRepresentation());
}

// Builds a record with all 21 fields set to distinct short values, so a lost or swapped field
// shows up in an equality check.
Metadata fullRecord()
{
    Metadata m(QStringLiteral("T"));
    m.artist = QStringLiteral("A");
    m.genre = QStringLiteral("G");
    // The three artwork bytes include a zero and 0xff, so a conversion that stops at zero or drops
    // high bytes would change them.
    m.artwork = QByteArray("\x00\x01\xff", 3);
    m.year = 2016;
    m.duration = 245.3;
    m.trackNumber = 1;
    m.trackCount = 12;
    m.seasonNumber = 2;
    m.episodeNumber = 3;
    m.author = QStringLiteral("Au");
    m.comment = QStringLiteral("C");
    m.description = QStringLiteral("D");
    m.albumName = QStringLiteral("Al");
    m.albumArtist = QStringLiteral("AA");
    m.publisher = QStringLiteral("P");
    m.composer = QStringLiteral("Co");
    m.lyric = QStringLiteral("L");
    m.podcastName = QStringLiteral("PN");
    m.podcastUrl = QStringLiteral("PU");
    m.seriesName = QStringLiteral("S");
    return m;
}

TEST(Metadata, DictionaryRepresentationRoundTrips)
{
    // Metadata(std::nullopt) sets nothing, so, like the empty record, it has no dictionary; a
    // title alone gives a one-entry map under "title".
    EXPECT_FALSE(Metadata(std::nullopt).dictionaryRepresentation());
    const auto titleOnly = Metadata(QStringLiteral("T")).dictionaryRepresentation();
    ASSERT_TRUE(titleOnly);
    EXPECT_EQ(*titleOnly, (QVariantMap { { QStringLiteral("title"), QStringLiteral("T") } }));

    const Metadata full = fullRecord();
    const auto dictionary = full.dictionaryRepresentation();
    ASSERT_TRUE(dictionary);
    // There is one entry per key, and the stored types are fixed: year as a 64-bit integer,
    // duration as a double and artwork as bytes. fromDictionary accepts each of these back.
    EXPECT_EQ(dictionary->size(), 21);
    EXPECT_EQ(dictionary->value(QStringLiteral("creationDate")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(dictionary->value(QStringLiteral("duration")).metaType().id(), QMetaType::Double);
    EXPECT_EQ(dictionary->value(QStringLiteral("artwork")).metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(Metadata::fromDictionary(*dictionary), full);

    Metadata partial;
    partial.year = 2016;
    partial.podcastUrl = QStringLiteral("U");
    // A sparse record holding two of the renamed keys also round-trips, so absent fields stay
    // absent.
    EXPECT_EQ(Metadata::fromDictionary(*partial.dictionaryRepresentation()), partial);
}

TEST(Metadata, JsonUsesFieldNames)
{
    Metadata m;
    m.year = 2016;
    m.podcastUrl = QStringLiteral("U");
    const QJsonObject json = m.jsonObject();
    // JSON uses coding keys ("podcastUrl", "year"), listed here in QJsonObject's sorted order, and
    // the year is written as a JSON number, not as text.
    EXPECT_EQ(json.keys(), (QStringList { QStringLiteral("podcastUrl"), QStringLiteral("year") }));
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(text.contains("\"year\":2016")) << text.constData();

    const QJsonObject full = fullRecord().jsonObject();
    EXPECT_EQ(full.size(), 21);
    // None of the raw-value spellings appear in the JSON.
    for (const char *absent : { "creationDate", "podcastURL", "type", "creator" })
        EXPECT_FALSE(full.contains(QLatin1String(absent))) << absent;
    // Artwork is written as Base64: the bytes 00 01 FF form the 24 bits 000000 000000 000111
    // 111111, which are the characters A, A, H and /.
    EXPECT_EQ(full.value(QStringLiteral("artwork")).toString(), QStringLiteral("AAH/"));
    EXPECT_EQ(full.value(QStringLiteral("duration")).toDouble(), 245.3);
    EXPECT_EQ(full.value(QStringLiteral("trackCount")).toInteger(), 12);
    // An empty record gives an empty JSON object, whereas its dictionary is absent.
    EXPECT_TRUE(Metadata().jsonObject().isEmpty());
}

TEST(Metadata, ArtworkImage)
{
    Metadata broken;
    broken.artwork = QByteArray("not an image");
    // Bytes that do not decode as an image give a null image.
    EXPECT_TRUE(broken.artworkImage().isNull());

    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    Metadata good;
    good.artwork = png;
    // A PNG encoded in memory from a 4 by 3 image decodes back at that size.
    EXPECT_EQ(good.artworkImage().size(), QSize(4, 3));

    // A record with no artwork at all still yields a non-null image.
    EXPECT_FALSE(Metadata().artworkImage().isNull());
}

TEST(Metadata, PrettyDescription)
{
    // An empty record prints its header and then "nil" on the next line; a set field prints as
    // name, colon, tab, value and newline.
    EXPECT_EQ(Metadata().prettyDescription(), QStringLiteral("Metadata: \nnil"));
    EXPECT_TRUE(Metadata(QStringLiteral("T")).prettyDescription().contains(QStringLiteral("title: \tT\n")));
}

TEST(Common, KeyMaps)
{
    const auto &itunes = Common::iTunesKeyMap();
    const auto &id3 = Common::id3KeyMap();
    // The iTunes map names 14 keys and the ID3 map 15. Six keys are in neither, and duration is
    // only in the ID3 map, as "TLEN".
    EXPECT_EQ(itunes.size(), 14);
    EXPECT_EQ(id3.size(), 15);
    for (const K key :
        { K::trackCount, K::seasonNumber, K::episodeNumber, K::podcastName, K::podcastUrl, K::seriesName }) {
        EXPECT_FALSE(itunes.contains(key));
        EXPECT_FALSE(id3.contains(key));
    }
    EXPECT_FALSE(itunes.contains(K::duration));
    EXPECT_EQ(id3.value(K::duration), QStringLiteral("TLEN"));
    // The ID3 map gives albumArtist and composer one frame, and artist and author another, so
    // either key of a pair fills the same tag; the iTunes map keeps albumArtist and composer
    // apart.
    EXPECT_EQ(id3.value(K::albumArtist), id3.value(K::composer));
    EXPECT_EQ(id3.value(K::artist), id3.value(K::author));
    EXPECT_EQ(itunes.value(K::title), QStringLiteral("@nam"));
    EXPECT_EQ(itunes.value(K::artwork), QStringLiteral("covr"));
    EXPECT_EQ(id3.value(K::title), QStringLiteral("TIT2"));
    EXPECT_NE(itunes.value(K::albumArtist), itunes.value(K::composer));
}

TEST(MetadataKeyString, Table)
{
    struct Case
    {
        const char *name;
        QVariant key;
        QString text;
    };
    const Case cases[] = {
        { "iTunes title", QString(QChar(0xA9) + QStringLiteral("nam")), QStringLiteral("@nam") },
        { "ID3 frame", QStringLiteral("TIT2"), QStringLiteral("TIT2") },
        { "every copyright sign", QString(QChar(0xA9) + QStringLiteral("a") + QChar(0xA9)), QStringLiteral("@a@") },
        { "four-character code", QVariant::fromValue<quint32>(0x54495432u), QStringLiteral("TIT2") },
        { "numeric iTunes code", QVariant::fromValue<quint32>(0xA96E616Du), QStringLiteral("@nam") },
        { "Mac Roman byte", QVariant::fromValue<quint32>(0x8A616263u), QString(QChar(0xE4) + QStringLiteral("abc")) },
        { "leading zero byte", QVariant::fromValue<quint32>(0x00414243u), QString() },
        { "zero byte inside", QVariant::fromValue<quint32>(0x41004243u), QStringLiteral("A") },
        { "signed int", QVariant(0x41424344), QStringLiteral("ABCD") },
        { "wider than 32 bits", QVariant::fromValue<qint64>(0x1'41424344LL), QStringLiteral("ABCD") },
        { "huge double", QVariant(1e300), QString() },
        { "no key", QVariant(), QString() },
        { "bytes", QVariant(QByteArray("TIT2")), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(metadataKeyString(c.key), c.text);
    }
}

} // namespace
} // namespace tarnik
