/*
 * Computes the values that Constants.h declares. Screen facts are rebuilt from DeviceProfile on
 * every call through facts(), so the size and idiom flags follow the window as it is resized. The
 * values held in function-local statics are computed on their first call and kept for the process.
 * modelIdentifier reads the environment or uname() on every call. Fallbacks take over when the
 * bundle, the locale or the font library has no value.
 */
#include "App/Constants.h"

#include "App/Extensions.h"
#include "Platform/Bundle.h"

#include <QFontDatabase>
#include <QLocale>
#include <QSysInfo>
#include <cstring>
#include <sys/utsname.h>

namespace tarnik::Device {

namespace {

// Read each time: the window plays the screen and the user resizes it.
ScreenFacts facts()
{
    // Idiom and size are read together, so the flags always come from one reading of the profile.
    return screenFactsFor(DeviceProfile::idiom(), DeviceProfile::screenSize());
}

} // namespace

// The lengths do not depend on orientation: 375x667 and 667x375 both give maxLength 667 and
// minLength 375, so a size flag holds in either rotation.
ScreenFacts screenFactsFor(UserInterfaceIdiom idiom, QSizeF size)
{
    ScreenFacts result;
    result.idiom = idiom;
    result.maxLength = qMax(size.width(), size.height());
    result.minLength = qMin(size.width(), size.height());
    return result;
}

UserInterfaceIdiom userInterfaceIdiom()
{
    return facts().idiom;
}
bool isPad()
{
    return facts().isPad();
}
bool isPhone()
{
    return facts().isPhone();
}

QString modelIdentifier()
{
    const QByteArray simulator = qgetenv("SIMULATOR_MODEL_IDENTIFIER");
    if (!simulator.isNull() && qEnvironmentVariableIsSet("SIMULATOR_MODEL_IDENTIFIER"))
        return QString::fromLatin1(simulator);
    struct utsname info;
    // After zeroing, the unused tail of the field holds zero bytes, which count as control
    // characters and are trimmed below.
    std::memset(&info, 0, sizeof info);
    // If uname() fails, the result is an empty identifier and never part of a field.
    if (uname(&info) != 0)
        return {};
    // The whole fixed-size field, zero bytes included, then the control characters trimmed.
    QString machine = QString::fromLatin1(info.machine, sizeof info.machine);
    qsizetype begin = 0;
    qsizetype end = machine.size();
    // For a field holding "x86_64" followed by zero bytes, begin stays 0 and end stops after the
    // '4', which gives "x86_64".
    while (begin < end && machine.at(begin).category() == QChar::Other_Control)
        ++begin;
    while (end > begin && machine.at(end - 1).category() == QChar::Other_Control)
        --end;
    return machine.mid(begin, end - begin);
}

QString systemVersion()
{
    static const QString once = QSysInfo::productVersion();
    return once;
}

QString languageCodeOf(const QString &localeName)
{
    // "de_DE" gives "de" and "zh-Hans" gives "zh". An empty name, "C" and "POSIX" fall back to
    // "en".
    const QString code = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX"))
        return QStringLiteral("en");
    return code;
}

QString language()
{
    // Read once, so a locale change while the app runs is not seen.
    static const QString once = languageCodeOf(QLocale::system().name());
    return once;
}

double screenWidth()
{
    // The raw width swaps with the height on rotation, unlike maxLength and minLength.
    return DeviceProfile::screenSize().width();
}
double screenHeight()
{
    return DeviceProfile::screenSize().height();
}
double maxLength()
{
    return facts().maxLength;
}
double minLength()
{
    return facts().minLength;
}
bool isIPhone4orLess()
{
    return facts().isIPhone4orLess();
}
bool isIPhone5()
{
    return facts().isIPhone5();
}
bool isIPhone6()
{
    return facts().isIPhone6();
}
bool isIPhoneX()
{
    return facts().isIPhoneX();
}

bool isPortrait()
{
    return DeviceProfile::isPortrait();
}

} // namespace tarnik::Device

namespace tarnik::Common {

QString bundleIdentifier()
{
    static const QString once = Bundle::main().bundleIdentifier().value_or(QStringLiteral("com.quilmera.xcode.tarnik"));
    return once;
}

QVariant bundleName()
{
    static const QVariant once = [] {
        // The value keeps the type of the Info entry. Only an invalid (missing) entry is replaced.
        const QVariant name = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
        return name.isValid() ? name : QVariant(QStringLiteral("Tarnik"));
    }();
    return once;
}

QColor blackColor()
{
    static const QColor once = colorWithHex(u"000000");
    return once;
}

QColor greyColor()
{
    static const QColor once = colorWithHex(u"999999");
    return once;
}

QColor redColor()
{
    static const QColor once = colorWithHex(u"c40000");
    return once;
}

QFont defaultFont()
{
    static const QFont once = [] {
        const QString family = QStringLiteral("Interstate-Light");
        // Looked up once, so a font installed after the first call is not picked up.
        QFont font = QFontDatabase::families().contains(family) ? QFont(family)
                                                                : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // The size is in logical pixels; Qt's points are 4/3 of a logical pixel at its reference 96 dpi.
        font.setPointSizeF(16.5 * 72.0 / 96.0);
        return font;
    }();
    return once;
}

} // namespace tarnik::Common

namespace tarnik::DownloaderAddOn {

QString hiddenFolderName()
{
    // Inside this namespace, bundleIdentifier names the DownloaderAddOn constant and not
    // Common::bundleIdentifier(), so the folder is "." followed by the add-on's identifier.
    static const QString once = QLatin1Char('.') + QString(bundleIdentifier);
    return once;
}

} // namespace tarnik::DownloaderAddOn
