/*
 * Tests PropertyList's round trips, refusals and file handling: each value built by everyType is
 * written as XML and as binary and read back with its exact type, and expectSameTypesAndValues
 * walks the result down to the leaves. Other tests check which Qt types are widened and which
 * values are refused, and that truncated, foreign, oversized, pseudo-file and deeply nested input
 * gives no value. File tests cover readDictionary's root check, exchange with plistutil, failed
 * writes leaving the old file whole, eight threads writing at once, and the removal of stale
 * temporary files.
 */
#include "Platform/PropertyList.h"

#include "Support/MediaFixtures.h"
#include "Support/PropertyListTools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace tarnik {

namespace {

// Writes the bytes raw, truncating any old content, and reports success only when the file opened
// and every byte was written. It stores input that PropertyList::write would refuse or reshape,
// such as JSON or cut-off documents.
bool spit(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One value of every type, as a dictionary the way a settings file holds them.
QVariantMap everyType()
{
    // The nested dictionary mixes three types in one list and holds an empty dictionary, so both
    // kinds of container are checked when mixed and when empty.
    QVariantMap nested;
    nested.insert(
        QStringLiteral("list"), QVariantList { QVariant(qint64(1)), QVariant(QStringLiteral("two")), QVariant(false) });
    nested.insert(QStringLiteral("empty"), QVariantMap());
    // signedMin and signedMax bound qint64 and unsignedMax lies above them, so the quint64 must
    // come back as quint64 and not as -1. The text holds non-ASCII letters and XML's special
    // characters, and the data holds a zero byte and 0xff.
    return {
        { QStringLiteral("bool"), true },
        { QStringLiteral("negative"), QVariant::fromValue(qint64(-5)) },
        { QStringLiteral("signedMax"), QVariant::fromValue(std::numeric_limits<qint64>::max()) },
        { QStringLiteral("signedMin"), QVariant::fromValue(std::numeric_limits<qint64>::min()) },
        { QStringLiteral("unsignedMax"), QVariant::fromValue(std::numeric_limits<quint64>::max()) },
        { QStringLiteral("real"), 0.25 },
        { QStringLiteral("text"), QStringLiteral("Ünïcødé & <xml> \"quotes\"") },
        { QStringLiteral("emptyText"), QString() },
        { QStringLiteral("data"), QByteArray("\0\1\2\xff", 4) },
        // XML dates carry whole seconds.
        { QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1600000000, QTimeZone::utc()) },
        { QStringLiteral("oldDate"), QDateTime(QDate(1990, 6, 1), QTime(12, 0, 1), QTimeZone::utc()) },
        { QStringLiteral("nested"), nested },
    };
}

// Recurses through maps and lists so that a failure names the path to the value, such as
// "xml/nested/list/1".
void expectSameTypesAndValues(const QVariant &expected, const QVariant &actual, const QString &where)
{
    SCOPED_TRACE(where.toStdString());
    // The type is checked first and on its own, because QVariant equality compares numbers by
    // value, so a qint64 of 4 could pass for an int of 4. A failed ASSERT leaves only this call,
    // so the other siblings are still compared.
    ASSERT_EQ(expected.metaType(), actual.metaType()) << actual.metaType().name();
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // QVariantMap keeps its keys sorted, so comparing the key lists catches a missing or extra
        // key before any value is visited.
        ASSERT_EQ(e.keys(), a.keys());
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSameTypesAndValues(it.value(), a.value(it.key()), where + QLatin1Char('/') + it.key());
    } else if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        ASSERT_EQ(e.size(), a.size());
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameTypesAndValues(e[i], a[i], where + QLatin1Char('/') + QString::number(i));
    } else {
        EXPECT_EQ(expected, actual);
    }
}

} // namespace

TEST(PropertyList, EveryTypeSurvivesXmlAndBinaryAsItsOwnType)
{
    // fromBytes gets no format and must tell the two apart from the bytes themselves; only binary
    // output starts with "bplist00".
    for (const auto format : { PropertyList::Format::Xml, PropertyList::Format::Binary }) {
        const auto bytes = PropertyList::toBytes(everyType(), format);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->startsWith("bplist00"), format == PropertyList::Format::Binary);
        const auto back = PropertyList::fromBytes(*bytes);
        ASSERT_TRUE(back);
        expectSameTypesAndValues(
            everyType(), *back, format == PropertyList::Format::Xml ? QStringLiteral("xml") : QStringLiteral("bin"));
    }
}

TEST(PropertyList, UidsKeepTheirTypeInBinaryAndTheirDictionaryFormInXml)
{
    // Binary has a UID type, so the Uid comes back as itself. XML has none, so the XML written by
    // toBytes's default format comes back as a one-key dictionary whose CF$UID value is a qint64.
    const QVariantList in { QVariant::fromValue(PropertyList::Uid { 7 }) };
    const auto binary = PropertyList::fromBytes(*PropertyList::toBytes(in, PropertyList::Format::Binary));
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->toList().value(0), QVariant::fromValue(PropertyList::Uid { 7 }));
    const auto xml = PropertyList::fromBytes(*PropertyList::toBytes(in));
    ASSERT_TRUE(xml);
    EXPECT_EQ(
        xml->toList().value(0), QVariant(QVariantMap { { QStringLiteral("CF$UID"), QVariant::fromValue(qint64(7)) } }));
}

TEST(PropertyList, WriterWidensQtTypesToPropertyListTypes)
{
    // Each Qt type is widened on the way out: int and uint both return as qint64, float as double,
    // QStringList as a list of QString variants and QVariantHash as QVariantMap.
    const QVariantMap in {
        { QStringLiteral("int"), -3 },
        { QStringLiteral("uint"), 4u },
        { QStringLiteral("float"), 1.5f },
        { QStringLiteral("strings"), QStringList { QStringLiteral("a"), QStringLiteral("b") } },
        { QStringLiteral("hash"), QVariantHash { { QStringLiteral("k"), true } } },
    };
    const auto back = PropertyList::fromBytes(*PropertyList::toBytes(in));
    ASSERT_TRUE(back);
    const QVariantMap map = back->toMap();
    EXPECT_EQ(map.value(QStringLiteral("int")), QVariant::fromValue(qint64(-3)));
    EXPECT_EQ(map.value(QStringLiteral("uint")), QVariant::fromValue(qint64(4)));
    EXPECT_EQ(map.value(QStringLiteral("float")), QVariant(1.5));
    EXPECT_EQ(map.value(QStringLiteral("strings")),
        QVariant(QVariantList { QVariant(QStringLiteral("a")), QVariant(QStringLiteral("b")) }));
    EXPECT_EQ(map.value(QStringLiteral("hash")), QVariant(QVariantMap { { QStringLiteral("k"), true } }));
}

TEST(PropertyList, ValuesWithoutAPropertyListFormAreRefused)
{
    // A single value with no form refuses the whole write, even inside a map or a list, as the
    // "bad" key and the empty QUrl show. An invalid QDateTime and a date out of range are refused
    // as well.
    const QVariant cases[] = {
        QVariant(), QVariant(QUrl(QStringLiteral("file:///x"))),
        QVariant(QVariantMap { { QStringLiteral("ok"), 1 }, { QStringLiteral("bad"), QVariant() } }),
        QVariant(QVariantList { 1, QUrl() }), QVariant(QDateTime()),
        QVariant(QDateTime(QDate(2200, 1, 1), QTime(0, 0), QTimeZone::utc())), // past libplist's 32-bit seconds
    };
    for (const QVariant &value : cases)
        EXPECT_FALSE(PropertyList::toBytes(value)) << value.metaType().name();
}

TEST(PropertyList, UnreadableInputsGiveNoValue)
{
    QTemporaryDir dir;
    const QByteArray xml = *PropertyList::toBytes(everyType());
    const QByteArray binary = *PropertyList::toBytes(everyType(), PropertyList::Format::Binary);
    // Each input is tried three ways: as bytes, read from a file, and through readDictionary. The
    // binary case loses its last 10 bytes, and the XML case loses its second half.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "empty", {} },
        { "text", "hello, world" },
        { "truncatedXml", xml.left(xml.size() / 2) },
        { "truncatedBinary", binary.left(binary.size() - 10) },
        { "binaryHeaderOnly", "bplist00" },
        { "json", "{\"a\": 1}" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PropertyList::fromBytes(c.bytes));
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(spit(path, c.bytes));
        EXPECT_FALSE(PropertyList::read(path));
        EXPECT_FALSE(PropertyList::readDictionary(path));
    }
    // A missing path and a folder fail in the same way as unreadable content.
    EXPECT_FALSE(PropertyList::read(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(PropertyList::read(dir.path())) << "a folder is not a property list";
}

TEST(PropertyList, PseudoFilesAndFilesPastTheLimitAreNeverReadWhole)
{
    // procfs reports size 0 for a file that reads on for hundreds of gigabytes.
    for (const char *pseudo :
        { "/proc/self/pagemap", "/proc/self/status", "/sys/kernel/mm/transparent_hugepage/enabled" }) {
        SCOPED_TRACE(pseudo);
        EXPECT_FALSE(PropertyList::read(QString::fromLatin1(pseudo)));
        EXPECT_FALSE(PropertyList::readDictionary(QString::fromLatin1(pseudo), 1024));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.plist"));
    const QByteArray bytes = *PropertyList::toBytes(everyType());
    ASSERT_TRUE(spit(path, bytes));
    // The limit is inclusive: a limit of bytes.size() reads the file, and bytes.size() - 1 refuses
    // it.
    EXPECT_TRUE(PropertyList::readDictionary(path, bytes.size())) << "a file of exactly the limit";
    EXPECT_FALSE(PropertyList::readDictionary(path, bytes.size() - 1)) << "one byte past the limit";
}

TEST(PropertyList, HostileNestingIsRefusedWithoutCrashing)
{
    using test::chainOfArrays;
    using test::HiddenClosers;
    using test::nestedXml;
    // Nesting real files could have still reads, in both formats, whatever hides in comments,
    // processing instructions and CDATA.
    const auto shallowBinary = PropertyList::fromBytes(chainOfArrays(100, 1));
    ASSERT_TRUE(shallowBinary);
    EXPECT_EQ(shallowBinary->typeId(), QMetaType::QVariantList);
    for (const HiddenClosers hidden :
        { HiddenClosers::none, HiddenClosers::comment, HiddenClosers::processingInstruction, HiddenClosers::cdata })
        EXPECT_TRUE(PropertyList::fromBytes(nestedXml(100, hidden))) << int(hidden);
    EXPECT_TRUE(PropertyList::fromBytes(chainOfArrays(12, 2))) << "a shared object is fine in moderation";
    // CDATA is taken literally: its closing tags come back as text and do not close anything for
    // the depth count.
    EXPECT_EQ(PropertyList::fromBytes(nestedXml(1, HiddenClosers::cdata))->toList().value(0),
        QVariant(QStringLiteral("</string></array>")));

    // Each of these crashed or hung a reader once: every one must end in a refusal, in linear time.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } hostile[] = {
        { "deep binary", chainOfArrays(200000, 1) },
        { "a small file that expands without bound (48 levels, each array twice)", chainOfArrays(48, 2) },
        { "an array holding itself", chainOfArrays(1, 1, true) },
        { "an array holding itself twice, below others", chainOfArrays(3, 2, true) },
        { "deep XML", nestedXml(200000) },
        { "deep XML, closing tags in comments", nestedXml(200000, HiddenClosers::comment) },
        { "deep XML, closing tags in processing instructions", nestedXml(200000, HiddenClosers::processingInstruction) },
        { "deep XML, closing tags in CDATA", nestedXml(200000, HiddenClosers::cdata) },
    };
    for (const auto &row : hostile)
        EXPECT_FALSE(PropertyList::fromBytes(row.bytes)) << row.what;

    // The depth a reader asks for is the limit.
    EXPECT_TRUE(PropertyList::fromBytes(nestedXml(64), 64));
    EXPECT_FALSE(PropertyList::fromBytes(nestedXml(65), 64));
    EXPECT_TRUE(PropertyList::fromBytes(chainOfArrays(64, 1), 64));
    EXPECT_FALSE(PropertyList::fromBytes(chainOfArrays(65, 1), 64));
}

TEST(PropertyList, MarkupTheDepthCheckCannotPlaceIsRefused)
{
    const QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    const struct
    {
        const char *body;
        bool reads;
    } rows[] = {
        { "<dict><key>a</key><string>x &lt; y</string></dict>", true },
        { "<dict><key>a</key><!-- <dict> --><true/></dict>", true },
        { "<array attr=\"1\"><string/></array>", true },
        { "<array><string>a<b</string></array>", false }, // markup inside a value
        { "<array></dict>", false }, // a closing tag that closes nothing open
        { "<array a=\">\"><array></array></array>", false }, // quotes that could hide the end of a tag
        { "<array><![CDATA[<array>]]></array>", false }, // CDATA outside a value
    };
    // Each body is wrapped in the same head and closing tag. An escaped "<", a tag inside a
    // comment and a plain attribute are accepted, while anything that could blur where a tag ends
    // is refused.
    for (const auto &row : rows)
        EXPECT_EQ(PropertyList::fromBytes(head + row.body + "</plist>").has_value(), row.reads) << row.body;
    // A document type with an internal subset is no property list we need.
    EXPECT_FALSE(PropertyList::fromBytes("<?xml version=\"1.0\"?><!DOCTYPE plist [ <!ENTITY x \"]>\"> ]>"
                                         "<plist version=\"1.0\"><true/></plist>"));
}

TEST(PropertyList, ReadDictionaryChecksTheRootType)
{
    QTemporaryDir dir;
    const QString array = dir.filePath(QStringLiteral("array.plist"));
    const QString dict = dir.filePath(QStringLiteral("dict.plist"));
    // The array file reads through read but not through readDictionary, which requires a
    // dictionary at the root.
    ASSERT_TRUE(PropertyList::write(array, QVariantList { 1, 2 }));
    ASSERT_TRUE(PropertyList::write(dict, everyType()));
    EXPECT_TRUE(PropertyList::read(array));
    EXPECT_FALSE(PropertyList::readDictionary(array));
    const auto map = PropertyList::readDictionary(dict);
    ASSERT_TRUE(map);
    expectSameTypesAndValues(everyType(), *map, QStringLiteral("file"));
}

TEST(PropertyList, FilesOpenInPlistutilBothWays)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.plist"));
    ASSERT_TRUE(PropertyList::write(ours, everyType()));
    EXPECT_TRUE(test::media::readFile(ours).startsWith("<?xml"));

    // plistutil reads our XML; its binary rendering of it reads back the same here.
    const auto xml = test::plistutil(ours);
    ASSERT_TRUE(xml) << "plistutil refused our file";
    EXPECT_TRUE(xml->contains("<key>unsignedMax</key>"));
    const auto binary = test::plistutil(ours, QStringLiteral("bin"));
    ASSERT_TRUE(binary);
    const QString theirs = dir.filePath(QStringLiteral("theirs.plist"));
    ASSERT_TRUE(spit(theirs, *binary));
    const auto map = PropertyList::readDictionary(theirs);
    ASSERT_TRUE(map);
    expectSameTypesAndValues(everyType(), *map, QStringLiteral("plistutil"));
}

TEST(PropertyList, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.plist"));
    ASSERT_TRUE(PropertyList::write(path, everyType()));
    const QByteArray before = test::media::readFile(path);

    // The QUrl fails before the file is touched, so the earlier content stays byte for byte.
    EXPECT_FALSE(PropertyList::write(path, QVariant(QUrl())));
    EXPECT_EQ(test::media::readFile(path), before);

    // A path below a regular file can never be created.
    EXPECT_FALSE(PropertyList::write(path + QStringLiteral("/child.plist"), everyType()));
    EXPECT_FALSE(PropertyList::write(dir.filePath(QStringLiteral("no/such/folder.plist")), everyType()));
    EXPECT_EQ(test::media::readFile(path), before);
    // A path below a regular file and a missing folder both fail, and the folder still holds only
    // keep.plist, so no temporary file was left behind by either attempt.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("keep.plist") })
        << "no temporary file is left behind";
}

TEST(PropertyList, ThreadsReadAndWriteTheirOwnFilesAtOnce)
{
    QTemporaryDir dir;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 8; ++t) {
        // Each of the eight threads owns one file, t0 to t7, and writes then reads it 40 times. A
        // failed write, a failed read, or an "i" that does not come back as that qint64 counts
        // once, and all 320 rounds must pass.
        threads.emplace_back([&, t] {
            const QString path = dir.filePath(QStringLiteral("t%1.plist").arg(t));
            for (int i = 0; i < 40; ++i) {
                QVariantMap value = everyType();
                value.insert(QStringLiteral("i"), i);
                const auto back = PropertyList::write(path, value) ? PropertyList::readDictionary(path) : std::nullopt;
                if (!back || back->value(QStringLiteral("i")) != QVariant::fromValue(qint64(i)))
                    ++failures;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

// A write killed before its rename leaves its temporary file; the owner's next start removes it,
// and nothing else that only looks alike.
TEST(PropertyList, StaleTemporaryFilesOfAFileAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ringtones.plist"));
    ASSERT_TRUE(PropertyList::write(path, everyType()));
    // Only the two copies with a six-character suffix on this file's name are expected to go. The
    // three-character suffix, the other file's copy and the link with a six-character suffix all
    // stay.
    const QStringList kept { QStringLiteral("Other.plist.aB3dE9"), QStringLiteral("Ringtones.plist"),
        QStringLiteral("Ringtones.plist.abc"), QStringLiteral("Ringtones.plist.link12") };
    for (const QString &name : { QStringLiteral("Ringtones.plist.jQKIhU"), QStringLiteral("Ringtones.plist.000000"),
             QStringLiteral("Other.plist.aB3dE9"), QStringLiteral("Ringtones.plist.abc") })
        ASSERT_TRUE(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(path, dir.filePath(QStringLiteral("Ringtones.plist.link12"))));

    PropertyList::removeStaleTemporaryFiles(path);
    // Hidden and System are included so that links and dotfiles are listed too, and the list is
    // sorted to match kept.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    EXPECT_EQ(left, kept);
}

} // namespace tarnik
