/*
 * Implements the stateless text helpers: clock texts, query parsing, hex colours,
 * diacritic-insensitive counting, hashing and numeric type checks. Every time text is built on
 * timeString. The spoken and precise forms add a tenth or a millisecond part to it. Each double is
 * checked with fitsInt64 before it is cast to a 64-bit integer. colorWithHex splits its text into
 * pairs and passes their values to colorWithRgb. numberOfOccurrences removes diacritics from both
 * texts before it searches.
 */
#include "App/Extensions.h"

#include "App/Constants.h"

#include <QCryptographicHash>
#include <QMetaType>
#include <QUrlQuery>
#include <array>
#include <cmath>
#include <cstdio>

namespace tarnik {

namespace {

// Largest magnitude below which a double truncates into a signed 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0; // 2^63

// NaN and the infinities fail isfinite. 2^63 itself is excluded because it does not fit, while
// -2^63 does.
bool fitsInt64(double value)
{
    return std::isfinite(value) && value < kInt64Limit && value >= -kInt64Limit;
}

QString formatClock(qint64 hours, qint64 minutes, qint64 seconds)
{
    // 96 bytes hold three signed 64-bit numbers and their separators.
    char buffer[96];
    // "%.2lld" pads to two digits through precision: hours 1, minutes 1, seconds 1 gives
    // "1:01:01", and -5 seconds gives "-05".
    if (hours >= 1)
        std::snprintf(buffer, sizeof buffer, "%lld:%.2lld:%.2lld", static_cast<long long>(hours),
            static_cast<long long>(minutes), static_cast<long long>(seconds));
    else
        std::snprintf(
            buffer, sizeof buffer, "%lld:%.2lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
    return QString::fromLatin1(buffer);
}

int hexDigitValue(char32_t c)
{
    // Only lower-case digits are matched, because colorWithHex lowercases first. Any other
    // character counts as 0.
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    return 0;
}

// 16 x first + last of a pair of at most two characters; one character is used
// twice and an empty pair is 0.
int hexPairValue(const QList<char32_t> &pair)
{
    if (pair.isEmpty())
        return 0;
    // A single "f" is used twice: 16 x 15 + 15 = 255.
    return 16 * hexDigitValue(pair.first()) + hexDigitValue(pair.last());
}

// Canonical decomposition without the combining marks, so "é" and "e" compare equal.
QString withoutDiacritics(const QString &text)
{
    // NFD splits "é" into "e" and a combining acute accent, which is a non-spacing mark and is
    // dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result;
}

} // namespace

QString timeString(double seconds)
{
    // Only the hours are range-checked, because the minutes and seconds come out of fmod and are
    // always smaller.
    if (!std::isfinite(seconds) || !fitsInt64(seconds / 3600.0))
        return QStringLiteral("--:--");
    // 3725.9 s gives hours 1, fmod 125.9 / 60 = 2 minutes, and fmod 5.9 = 5 seconds, so "1:02:05".
    // fmod keeps the sign, so each part of a negative time is negative.
    const auto hours = static_cast<qint64>(seconds / 3600.0);
    const auto minutes = static_cast<qint64>(std::fmod(seconds, 3600.0) / 60.0);
    const auto secs = static_cast<qint64>(std::fmod(seconds, 60.0));
    return formatClock(hours, minutes, secs);
}

QString spokenTimeString(double seconds)
{
    // If the tenths overflow, the text falls back to timeString, which may itself read "--:--".
    if (!std::isfinite(seconds) || !fitsInt64(seconds * 10.0))
        return timeString(seconds);
    // Cut toward zero, as the clock texts cut their seconds, so that what is said is what is
    // shown: a range's end of 29.97 s is said "0:29.9" where its row shows "0:29", never "0:30".
    const auto tenths = static_cast<qint64>(std::trunc(seconds * 10.0));
    // Integer division drops the tenth: -1.5 s gives tenths -15, whole "0:-01", and abs(-5) adds
    // ".5", so "0:-01.5".
    const QString whole = timeString(double(tenths / 10));
    return tenths % 10 == 0 ? whole : whole + QLatin1Char('.') + QString::number(std::abs(tenths % 10));
}

QString preciseTimeString(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    // NaN and infinite times fail this check too.
    if (!fitsInt64(milliseconds))
        return QStringLiteral("--:--:---");
    const auto ms = static_cast<qint64>(milliseconds);
    // 61.5 s gives 61500 ms and fraction 500. A negative time keeps a negative fraction, so -0.5 s
    // gives fraction -500.
    const qint64 fraction = ms % 1000;
    // The format becomes ":%.3lld", which pads 5 ms to ":005".
    const QByteArray format = ":%." + QByteArray::number(Common::timeFractionDigits) + "lld";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format.constData(), static_cast<long long>(fraction));
    return timeString(seconds) + QString::fromLatin1(buffer);
}

QString timeString(const MediaTime &time)
{
    return timeString(time.seconds());
}

QString preciseTimeString(const MediaTime &time)
{
    return preciseTimeString(time.seconds());
}

std::optional<QHash<QString, QString>> queryParameters(const QUrl &url)
{
    // A bare "?" has a query but no items, so it reaches the isEmpty check below and gives no
    // value.
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        return std::nullopt;
    QHash<QString, QString> result;
    for (const auto &[name, value] : items)
        result.insert(name, value);
    return result;
}

QColor colorWithHex(QStringView hex)
{
    QString text = hex.toString().toLower();
    text.remove(QLatin1Char('#'));
    // Every "0x" is removed wherever it appears, not only at the front.
    text.remove(QLatin1String("0x"));
    const QList<uint> ucs4 = text.toUcs4();
    const QList<char32_t> chars(ucs4.cbegin(), ucs4.cend());
    const qsizetype n = chars.size();
    // "ff8800" gives red "ff", last four "8800", green "88" and blue "00". "abc" gives red "ab",
    // green "ab" and blue "bc". "" leaves every pair empty, which gives black.
    const QList<char32_t> red = chars.first(qMin<qsizetype>(2, n));
    const QList<char32_t> lastFour = chars.last(qMin<qsizetype>(4, n));
    const QList<char32_t> green = lastFour.first(qMin<qsizetype>(2, lastFour.size()));
    const QList<char32_t> blue = chars.last(qMin<qsizetype>(2, n));
    return colorWithRgb(hexPairValue(red), hexPairValue(green), hexPairValue(blue));
}

QColor colorWithRgb(int red, int green, int blue)
{
    // Each component is divided by 255, so 255 maps to full intensity 1.0.
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), 1.0f);
}

QColor colorWithRgb(quint32 rgb)
{
    // 0x336699 gives components 0x33, 0x66 and 0x99. Bits above 24 are ignored.
    return colorWithRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

int numberOfOccurrences(const QString &text, const QString &search)
{
    const QString haystack = withoutDiacritics(text);
    const QString needle = withoutDiacritics(search);
    // An empty needle would match at every position, so it counts as no matches.
    if (needle.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 0;
    while ((from = haystack.indexOf(needle, from)) >= 0) {
        ++count;
        // The search skips past the whole match, so "aa" in "aaaa" counts 2 and not 3.
        from += needle.size();
    }
    return count;
}

QString sha256(const QString &text)
{
    // toHex produces lower-case digits.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isNumericVariant(const QVariant &value)
{
    // The check goes by stored type only, so a QString "5" is not numeric.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace tarnik
