/*
 * Tests the shared text and value helpers: the three time formats for plain seconds and media
 * times, including bad and huge inputs, query parameter parsing, hex and RGB colours, match
 * counting, SHA-256 hex digests, and, in a second block, how the helpers treat text holding a lone
 * surrogate. Most tests are tables whose rows each run under SCOPED_TRACE, so a failure names its
 * input.
 */
#include "App/Extensions.h"

#include "App/PathExtension.h"

#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tarnik {
namespace {

TEST(TimeString, Table)
{
    // The text and spoken forms cut fractions off rather than rounding; the precise form adds
    // three millisecond digits.
    struct Case
    {
        double seconds;
        const char *text;
        const char *precise;
        const char *spoken; // to the tenth, cut as the seconds are, shown only when it is not zero
    };
    // 1.9999 shows the truncation: "0:01", "0:01:999" and "0:01.9". Hours only appear from 3600
    // on, with 3599 still "59:59". Negative times keep the sign inside the seconds field, so -5
    // reads "0:-05", and the table pins that form.
    const Case cases[] = {
        { 0, "0:00", "0:00:000", "0:00" },
        { 0.007, "0:00", "0:00:007", "0:00" },
        { 5, "0:05", "0:05:000", "0:05" },
        { 59.9, "0:59", "0:59:900", "0:59.9" },
        { 61, "1:01", "1:01:000", "1:01" },
        { 61.5, "1:01", "1:01:500", "1:01.5" },
        { 754, "12:34", "12:34:000", "12:34" },
        { 1.9999, "0:01", "0:01:999", "0:01.9" },
        // A trimmed song's end: said as its row shows it, never rounded up to "0:30".
        { 29.97, "0:29", "0:29:970", "0:29.9" },
        { 3599, "59:59", "59:59:000", "59:59" },
        { 3600, "1:00:00", "1:00:00:000", "1:00:00" },
        { 3725.5, "1:02:05", "1:02:05:500", "1:02:05.5" },
        { 36000, "10:00:00", "10:00:00:000", "10:00:00" },
        { -5, "0:-05", "0:-05:000", "0:-05" },
        { -1.5, "0:-01", "0:-01:-500", "0:-01.5" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(timeString(c.seconds), QLatin1String(c.text));
        EXPECT_EQ(preciseTimeString(c.seconds), QLatin1String(c.precise));
        EXPECT_EQ(spokenTimeString(c.seconds), QLatin1String(c.spoken));
    }
}

TEST(TimeString, NonFiniteAndHugeTimesDoNotOverflow)
{
    // NaN, both infinities and values too large to hold as whole seconds all give the dash
    // placeholders.
    for (const double bad : { std::nan(""), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), 1e300, -1e300 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(timeString(bad), QStringLiteral("--:--"));
        EXPECT_EQ(preciseTimeString(bad), QStringLiteral("--:--:---"));
        EXPECT_EQ(spokenTimeString(bad), QStringLiteral("--:--"));
    }
    // Hours fit 64 bits but milliseconds do not.
    EXPECT_EQ(preciseTimeString(1e17), QStringLiteral("--:--:---"));
    // The plain format still formats this value, and its result must not wrap to a negative
    // number.
    EXPECT_FALSE(timeString(1e17).startsWith(QLatin1Char('-')));
}

TEST(TimeString, OfMediaTimes)
{
    // 3725500000 over 1000000 is 3725.5 seconds, that is one hour, two minutes and five seconds,
    // with the half second cut.
    EXPECT_EQ(timeString(MediaTime::make(3725500000, 1000000)), QStringLiteral("1:02:05"));
    EXPECT_EQ(preciseTimeString(MediaTime::make(1999, 1000)), QStringLiteral("0:01:999"));
    // Media times with no finite value get the same placeholder as NaN.
    for (const MediaTime &time : { MediaTime::invalid(), MediaTime::indefinite(), MediaTime::positiveInfinity() })
        EXPECT_EQ(timeString(time), QStringLiteral("--:--"));
}

TEST(QueryParameters, Table)
{
    // For a repeated key the last value wins (b is "2"), and a key with no '=' maps to an empty
    // QString.
    const auto params = queryParameters(QUrl(QStringLiteral("tarnik://x?b=1&c&b=2")));
    ASSERT_TRUE(params);
    EXPECT_EQ(*params,
        (QHash<QString, QString> { { QStringLiteral("b"), QStringLiteral("2") }, { QStringLiteral("c"), QString() } }));

    const auto decoded = queryParameters(QUrl(QStringLiteral("tarnik://?locate=%2Fvar%2Fmobile%2Fa%20b.mp3")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value(QStringLiteral("locate")), QStringLiteral("/var/mobile/a b.mp3"));

    // No query, an empty query and an empty URL all give no result rather than an empty map.
    EXPECT_FALSE(queryParameters(QUrl(QStringLiteral("tarnik://x"))));
    EXPECT_FALSE(queryParameters(QUrl(QStringLiteral("tarnik://x?"))));
    EXPECT_FALSE(queryParameters(QUrl()));
    // Malformed escapes are taken as they stand rather than failing.
    const auto malformed = queryParameters(QUrl(QStringLiteral("tarnik://x?a=%zz&b=%")));
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->size(), 2);
}

TEST(ColorWithHex, Table)
{
    struct Case
    {
        const char *hex;
        int red, green, blue;
    };
    // Accepted forms include a leading '#' or "0x" and short digit runs, whose expansion the rows
    // pin; input with no usable digits gives black.
    const Case cases[] = {
        { "#FF8000", 255, 128, 0 },
        { "0x343434", 52, 52, 52 },
        { "fff", 255, 255, 255 },
        { "", 0, 0, 0 },
        { "zz", 0, 0, 0 },
        { "12345678", 0x12, 0x56, 0x78 },
        { "c40000", 0xc4, 0, 0 },
        { "12345", 0x12, 0x23, 0x45 },
        { "a", 0xaa, 0xaa, 0xaa },
        { "ab0x12", 0xab, 0xab, 0x12 },
        { "#g0ff00", 0x00, 0xff, 0x00 },
        { "\xc3\xa9\xc3\xa9"
          "ffff",
            0, 0xff, 0xff },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        const QColor color = colorWithHex(QString::fromUtf8(c.hex));
        EXPECT_EQ(color.red(), c.red);
        EXPECT_EQ(color.green(), c.green);
        EXPECT_EQ(color.blue(), c.blue);
        // Alpha is opaque in every row, whatever the input.
        EXPECT_EQ(color.alphaF(), 1.0f);
    }
    // The packed form reads as 0xRRGGBB; the top byte of a 32-bit value is ignored, so 0xFF123456
    // still has red 0x12.
    EXPECT_EQ(colorWithRgb(0x123456u), colorWithRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(colorWithRgb(0xFF123456u).red(), 0x12);
}

TEST(NumberOfOccurrences, Table)
{
    struct Case
    {
        const char *text;
        const char *search;
        int count;
    };
    // An empty search or an empty text counts 0.
    const Case cases[] = {
        { "A - B - C", " - ", 2 }, { "aaaa", "aa", 2 }, // matches never overlap
        { "aaa", "aa", 1 }, { "abc", "x", 0 }, { "abc", "", 0 }, { "", "a", 0 },
        { "caf\xc3\xa9 cafe", "cafe", 2 }, // diacritics ignored
        { "Cafe", "cafe", 0 }, // case is not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search);
        EXPECT_EQ(numberOfOccurrences(QString::fromUtf8(c.text), QString::fromUtf8(c.search)), c.count);
    }
}

TEST(Sha256, KnownDigests)
{
    // The empty string and "abc" are checked against well-known digests; other input only by
    // length and lower-case hex.
    EXPECT_EQ(sha256(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(sha256(QStringLiteral("abc")),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    const QString digest = sha256(QStringLiteral(u"\u00e9\u2013\U0001F600"));
    EXPECT_EQ(digest.size(), 64);
    EXPECT_EQ(digest, digest.toLower());
}

} // namespace
} // namespace tarnik

namespace tarnik {
namespace {

// Texts that are not well-formed Unicode (a lone surrogate stands for a name
// whose bytes were not UTF-8) go through every helper without harm.
TEST(TextHelpers, IllFormedTextIsHandled)
{
    // 0xD800 alone is a high surrogate with no low one after it, so the string is not valid
    // UTF-16.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b - c");
    EXPECT_EQ(sha256(lone).size(), 64);
    // Whatever the input, the identifier keeps only letters, digits, '-' and '_'.
    const QString id = PathExtension(lone).identifier();
    for (const QChar c : id)
        EXPECT_TRUE(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) << id.toStdString();
    EXPECT_EQ(colorWithHex(lone).alphaF(), 1.0f);
    // The split on " - " still gives the part after it, "c", as the title despite the bad
    // character before.
    EXPECT_EQ(PathExtension::artistAndTitle(lone).title, QStringLiteral("c"));
    // Searching for the lone surrogate itself finds its one occurrence.
    EXPECT_EQ(numberOfOccurrences(lone, QString(QChar(0xD800))), 1);
    // Appended raw to a query, the text still yields at least one parameter.
    EXPECT_FALSE(queryParameters(QUrl(QStringLiteral("tarnik://x?") + lone))->isEmpty());
}

} // namespace
} // namespace tarnik
