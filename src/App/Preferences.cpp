#include "App/Preferences.h"

#include "App/Constants.h"
#include "App/Globals.h"
#include "App/SettingsFileCache.h"
#include "App/SettingsWriter.h"
#include "App/UnusableFolder.h"
#include "Platform/Bundle.h"
#include "Platform/OwnFolder.h"
#include "Platform/PropertyList.h"
#include "Platform/StandardFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik {

namespace {

const QString kMobileHome = QStringLiteral("/var/mobile");

// Another process (the companion service) may hold the file's lock; once it has held it this
// long, the person is told (the settings writer still writes when it frees). A write that waits
// for the lock itself (the companion's own values) gives up then.
constexpr int kLockTimeoutMilliseconds = SettingsWriter::kLockTimeoutSeconds * 1000;

// A preference key: the text stored in the file and the name of its case.
struct PreferenceKey
{
    const char *rawValue;
    const char *caseName;
};

constexpr PreferenceKey kAppKeys[] = {
    { "hideUnsupported", "hideUnsupported" },
    { "showHidden", "showHidden" },
    { "showImageThumbnail", "showImageThumbnail" },
    { "showVideoThumbnail", "showVideoThumbnail" },
    { "isListView", "isListView" },
    { "lastDirectory", "lastDirectory" },
    { "tempDirectory", "tempDirectory" },
    { "usePersistentCache", "usePersistentCache" },
    { "shouldRepeat", "playerShouldRepeat" },
};

constexpr PreferenceKey kSaltrigKeys[] = {
    { "shouldNotifyOnCompletion", "shouldNotifyOnCompletion" },
    { "shouldAddFadeInFadeOut", "shouldAddFadeInFadeOut" },
};

template<typename Key, std::size_t N>
std::optional<Key> keyFromRaw(const PreferenceKey (&table)[N], const QString &rawValue)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (rawValue == QLatin1String(table[i].rawValue))
            return Key(i);
    }
    return std::nullopt;
}

SettingsWriter &settingsWriter();

// A change not yet on disk wins over the file.
std::optional<QVariant> readValue(const QString &filePath, const QString &storedKey)
{
    const SettingsWriter::Kept kept = settingsWriter().kept(filePath, storedKey);
    if (kept.waiting)
        return kept.value;
    const auto dictionary = SettingsFileCache::dictionary(filePath);
    if (!dictionary)
        return std::nullopt;
    const auto it = dictionary->constFind(storedKey);
    if (it == dictionary->cend())
        return std::nullopt;
    return *it;
}

bool readBool(const QString &filePath, const QString &storedKey, bool defaultValue)
{
    const auto value = readValue(filePath, storedKey);
    return value && value->typeId() == QMetaType::Bool ? value->toBool() : defaultValue;
}

// An exclusive flock() on a lock file beside a settings file, held for one read-modify-write.
// The settings file itself cannot carry the lock, as every write replaces it with a new file.
// The kernel drops the lock when its holder exits, however it exits, so a writer killed
// mid-write never leaves a lock behind that would need guessing about staleness; the lock
// file itself stays.
// The lock file is one of the app's own records: a link in its place goes as a name (what it
// names is never opened nor changed) and a lock file is made there. Anything else that is no
// regular file (a folder, a FIFO, a device) is neither opened nor removed; the lock then fails,
// and failure() says why.
class SettingsFileLock
{
public:
    SettingsFileLock(int folderFd, const QString &settingsFileName)
    {
        const QByteArray name = QFile::encodeName(settingsFileName + QStringLiteral(".lock"));
        // Another process may be making or replacing it at the same time: a few rounds settle it.
        for (int attempt = 0; attempt < 4 && m_fd < 0; ++attempt) {
            switch (OwnFolder::kindOf(folderFd, name)) {
            case OwnFolder::Kind::link:
                if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT) {
                    m_error = errno;
                    return;
                }
                continue;
            case OwnFolder::Kind::folder:
            case OwnFolder::Kind::other:
                m_notAFile = true;
                return;
            case OwnFolder::Kind::failed:
                m_error = errno;
                return;
            case OwnFolder::Kind::missing:
            case OwnFolder::Kind::regular:
                break;
            }
            const int fd = ::openat(
                folderFd, name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
            if (fd < 0) {
                m_error = errno;
                // Replaced since it was looked at: looked at again.
                if (m_error == ELOOP || m_error == EISDIR)
                    continue;
                return;
            }
            struct stat info = {};
            if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
                ::close(fd);
                m_notAFile = true;
                return;
            }
            m_fd = fd;
            m_error = 0;
        }
    }
    ~SettingsFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    SettingsFileLock(const SettingsFileLock &) = delete;
    SettingsFileLock &operator=(const SettingsFileLock &) = delete;

    // Takes the lock, waiting for another holder at most `timeoutMilliseconds` (0: only tries).
    bool lock(int timeoutMilliseconds)
    {
        if (m_fd < 0)
            return false;
        const QDeadlineTimer deadline(timeoutMilliseconds);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                m_error = errno;
                return false;
            }
            if (deadline.hasExpired()) {
                m_heldElsewhere = true;
                return false;
            }
            QThread::msleep(2);
        }
    }

    // Whether lock() failed only because another writer held the lock.
    bool isHeldElsewhere() const { return m_heldElsewhere; }

    // Why lock() failed, in words for the person, naming the lock file by `path`.
    QString failure(const QString &path) const
    {
        const QString shown = QDir::toNativeSeparators(path);
        if (m_notAFile)
            return _localizedString(QStringLiteral("A folder, a FIFO, a socket or a device is in the place of its "
                                                   "lock file \u201C%1\u201D. Move or rename it."))
                .arg(shown);
        if (m_heldElsewhere)
            return _localizedString(
                QStringLiteral("Another program has held its lock file \u201C%1\u201D for longer than %2 seconds."))
                .arg(shown)
                .arg(kLockTimeoutMilliseconds / 1000);
        return _localizedString(QStringLiteral("Its lock file \u201C%1\u201D cannot be used: %2."))
            .arg(shown, QString::fromLocal8Bit(std::strerror(m_error)));
    }

private:
    int m_fd = -1;
    int m_error = 0; // errno of what failed
    bool m_notAFile = false; // something that is no regular file is where the lock file belongs
    bool m_heldElsewhere = false; // another writer held the lock past the timeout
};

// A write of a settings file that failed, and whether for want of its folder: what is in the
// folder's place then, which the person is told about once instead of at every write.
struct WriteResult
{
    bool written = false;
    bool lockHeld = false; // another writer held the lock past the time given
    OwnFolder::Opened folder;
    QString reason; // why else it failed, in words for the person; empty when there is nothing to say
};

// One read-modify-write of a settings file, with every change in `changes`. The mutex keeps this
// process's threads from interleaving; the lock file keeps out other processes that write through
// this same code (the companion stand-in does). The folder is the app's own: made when missing,
// never reached through a link, so nothing is ever written where a link leads.
WriteResult writeValues(const QString &filePath, const SettingsWriter::Changes &changes, int lockTimeoutMilliseconds)
{
    static QMutex mutex;
    const QMutexLocker locker(&mutex);

    WriteResult result;
    const QFileInfo file(filePath);
    // Off the device the preferences folder lives in the documents folder and starts out missing.
    result.folder = OwnFolder::openOwn(file.path(), OwnFolder::Making::make, 0777);
    if (!result.folder.isOpen()) {
        result.reason = _localizedString(QStringLiteral("Its folder \u201C%1\u201D cannot be used: %2."))
                            .arg(QDir::toNativeSeparators(file.path()),
                                QString::fromLocal8Bit(std::strerror(result.folder.error)));
        return result;
    }
    const int folderFd = result.folder.fd;
    SettingsFileLock lock(folderFd, file.fileName());
    if (lock.lock(lockTimeoutMilliseconds)) {
        // Read afresh under the lock, never from the kept copy: another process may have just written.
        QByteArray bytes;
        QVariantMap dictionary;
        if (OwnFolder::read(folderFd, QFile::encodeName(file.fileName()), PropertyList::kDefaultMaximumFileBytes, bytes)
            == OwnFolder::Reading::read) {
            const std::optional<QVariant> root = PropertyList::fromBytes(bytes);
            if (root && root->typeId() == QMetaType::QVariantMap)
                dictionary = root->toMap();
        }
        for (const auto &[storedKey, value] : changes) {
            if (value)
                dictionary.insert(storedKey, *value);
            else
                dictionary.remove(storedKey);
        }
        // A value with no property-list form is the app's own doing: the person learns nothing
        // from a reason then.
        if (const std::optional<QByteArray> encoded = PropertyList::toBytes(dictionary)) {
            result.written = OwnFolder::writeFile(folderFd, file.fileName(), *encoded);
            if (!result.written)
                result.reason = _localizedString(QStringLiteral("It cannot be written: %1."))
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
        SettingsFileCache::invalidate(filePath);
    } else {
        result.lockHeld = lock.isHeldElsewhere();
        result.reason = lock.failure(filePath + QStringLiteral(".lock"));
    }
    ::close(folderFd);
    result.folder.fd = -1;
    return result;
}

void showSaveFailure(const WriteResult &result, const QString &caseName, const QString &fileSuffix)
{
    // A folder that cannot be used is said once, in words that say what to do; every setting
    // written meanwhile fails quietly.
    if (UnusableFolder::report(result.folder))
        return;
    QString message = _localizedString(QStringLiteral("Failed to save entry for key: ")) + QLatin1Char('"') + caseName
        + QLatin1Char('"') + _localizedString(fileSuffix);
    if (!result.reason.isEmpty())
        message += QLatin1Char(' ') + result.reason;
    _showTarnikDefaultAlert(_localizedString(QStringLiteral("Error Occurred")), message);
}

// The case name of a stored key and the words naming its file, as the failure alert shows them.
std::pair<QString, QString> shownKey(const QString &filePath, const QString &storedKey)
{
    if (filePath == Preferences::Saltrig::preferencesFilePath()) {
        const auto key = Preferences::Saltrig::keyFromRawValue(storedKey);
        return { key ? Preferences::Saltrig::caseName(*key) : storedKey,
            QStringLiteral(" to the Saltrig Preferences file.") };
    }
    const auto key = Preferences::keyFromRawValue(storedKey);
    return { key ? Preferences::caseName(*key) : storedKey, QStringLiteral(" to the Preferences file.") };
}

// The settings writer's one attempt at a file. A failure names the change that has waited longest.
SettingsWriter::Attempt attemptWrite(
    const QString &filePath, const SettingsWriter::Changes &changes, int lockTimeoutMilliseconds)
{
    const WriteResult result = writeValues(filePath, changes, lockTimeoutMilliseconds);
    if (result.written)
        return { SettingsWriter::Attempt::Outcome::written, {} };
    const auto [caseName, fileSuffix] = shownKey(filePath, changes.isEmpty() ? QString() : changes.first().first);
    return { result.lockHeld ? SettingsWriter::Attempt::Outcome::lockHeld : SettingsWriter::Attempt::Outcome::failed,
        [result, caseName, fileSuffix] { showSaveFailure(result, caseName, fileSuffix); } };
}

SettingsWriter &settingsWriter()
{
    static SettingsWriter writer(&attemptWrite);
    static const bool stopsWithTheApplication = [] {
        // Changes still waiting when the app quits are written as the application object goes.
        qAddPostRoutine([] { writer.stop(); });
        return true;
    }();
    Q_UNUSED(stopsWithTheApplication);
    return writer;
}

// Keeps the change and hands it to the writer; false (after the failure alert) for a value that
// has no property-list form, which no write could ever store.
bool changeValue(const QString &filePath, const QString &storedKey, const std::optional<QVariant> &value)
{
    if (value && !PropertyList::toBytes(QVariantMap { { storedKey, *value } })) {
        const auto [caseName, fileSuffix] = shownKey(filePath, storedKey);
        showSaveFailure(WriteResult {}, caseName, fileSuffix);
        return false;
    }
    settingsWriter().change(filePath, storedKey, value);
    return true;
}

struct NowPlayingMarker
{
    QMutex mutex;
    QVariantMap values;
};

NowPlayingMarker &nowPlayingMarker()
{
    static NowPlayingMarker marker;
    return marker;
}

const QString kIdentifierKey = QStringLiteral("identifier");

Preferences::NowPlaying nowPlayingLocked(const QVariantMap &values)
{
    const QVariant identifier = values.value(kIdentifierKey);
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
        return {};
    const QString text = identifier.toString();
    const QVariant flag = values.value(text);
    return { text, flag.typeId() == QMetaType::Bool && flag.toBool() };
}

// The last path component without its extension, as the add-on names its records.
QString trackNameOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

// MARK: - Keys

QString Preferences::rawValue(Key key)
{
    return QLatin1String(kAppKeys[int(key)].rawValue);
}

std::optional<Preferences::Key> Preferences::keyFromRawValue(const QString &rawValue)
{
    return keyFromRaw<Key>(kAppKeys, rawValue);
}

QString Preferences::caseName(Key key)
{
    return QLatin1String(kAppKeys[int(key)].caseName);
}

QString Preferences::Saltrig::rawValue(Key key)
{
    return QLatin1String(kSaltrigKeys[int(key)].rawValue);
}

std::optional<Preferences::Saltrig::Key> Preferences::Saltrig::keyFromRawValue(const QString &rawValue)
{
    return keyFromRaw<Key>(kSaltrigKeys, rawValue);
}

QString Preferences::Saltrig::caseName(Key key)
{
    return QLatin1String(kSaltrigKeys[int(key)].caseName);
}

// MARK: - Reading and writing

std::optional<QVariant> Preferences::value(Key key)
{
    return readValue(preferencesFilePath(), rawValue(key));
}

bool Preferences::setValue(const std::optional<QVariant> &value, Key key)
{
    return changeValue(preferencesFilePath(), rawValue(key), value);
}

std::optional<QVariant> Preferences::Saltrig::value(Key key)
{
    return readValue(preferencesFilePath(), rawValue(key));
}

bool Preferences::Saltrig::setValue(const std::optional<QVariant> &value, Key key)
{
    return changeValue(preferencesFilePath(), rawValue(key), value);
}

std::optional<QVariant> Preferences::Saltrig::companionValue(const QString &storedKey)
{
    return readValue(preferencesFilePath(), storedKey);
}

bool Preferences::Saltrig::setCompanionValue(const std::optional<QVariant> &value, const QString &storedKey)
{
    return writeValues(preferencesFilePath(), { { storedKey, value } }, kLockTimeoutMilliseconds).written;
}

bool Preferences::waitUntilWritten(int timeoutMilliseconds)
{
    return settingsWriter().waitUntilWritten(timeoutMilliseconds);
}

void Preferences::discardUnwrittenChanges()
{
    settingsWriter().discard(preferencesFilePath());
}

// MARK: - Settings

#define TARNIK_BOOL_SETTING(Owner, getter, setter, defaultValue)                                                       \
    bool Owner::getter()                                                                                               \
    {                                                                                                                  \
        return readBool(preferencesFilePath(), rawValue(Key::getter), defaultValue);                                   \
    }                                                                                                                  \
    void Owner::setter(bool value)                                                                                     \
    {                                                                                                                  \
        setValue(QVariant(value), Key::getter);                                                                        \
    }

TARNIK_BOOL_SETTING(Preferences, hideUnsupported, setHideUnsupported, false)
TARNIK_BOOL_SETTING(Preferences, showHidden, setShowHidden, false)
TARNIK_BOOL_SETTING(Preferences, showImageThumbnail, setShowImageThumbnail, true)
TARNIK_BOOL_SETTING(Preferences, showVideoThumbnail, setShowVideoThumbnail, true)
TARNIK_BOOL_SETTING(Preferences, isListView, setIsListView, true)
TARNIK_BOOL_SETTING(Preferences, usePersistentCache, setUsePersistentCache, false)
TARNIK_BOOL_SETTING(Preferences, playerShouldRepeat, setPlayerShouldRepeat, false)
TARNIK_BOOL_SETTING(Preferences::Saltrig, shouldNotifyOnCompletion, setShouldNotifyOnCompletion, true)
TARNIK_BOOL_SETTING(Preferences::Saltrig, shouldAddFadeInFadeOut, setShouldAddFadeInFadeOut, true)

#undef TARNIK_BOOL_SETTING

std::optional<QString> Preferences::tempDirectory()
{
    const auto stored = value(Key::tempDirectory);
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return stored->toString();
}

void Preferences::setTempDirectory(const std::optional<QString> &directory)
{
    setValue(directory ? std::optional<QVariant>(*directory) : std::nullopt, Key::tempDirectory);
}

QString Preferences::rootDircetory()
{
    const QString home = homeDirectory();
    const OwnFolder::Opened made = OwnFolder::openOwn(home, OwnFolder::Making::make, 0777);
    if (made.isOpen()) {
        ::close(made.fd);
    } else if (!UnusableFolder::report(made)) {
        _print(QStringLiteral("Failed to create directory: '") + home + QLatin1Char('\''));
    }

    const auto stored = value(Key::lastDirectory);
    if (stored && stored->typeId() == QMetaType::QString) {
        const QString directory = stored->toString();
        if (QFileInfo(directory).isReadable())
            return directory;
    }
    const QString browserHome = browserHomeDirectory();
    return QFileInfo::exists(browserHome) ? browserHome : QStringLiteral("/");
}

void Preferences::setRootDircetory(const QString &directory)
{
    // Paths under /private are the same folders as without it; keep the short form.
    static const QString kPrivate = QStringLiteral("private");
    const QString stored = directory.startsWith(kPrivate) ? directory.mid(kPrivate.size()) : directory;
    setValue(QVariant(stored), Key::lastDirectory);
}

// MARK: - Paths

QString Preferences::browserHomeDirectory()
{
    return QDir::homePath();
}

QString Preferences::homeDirectory()
{
    // Only a device home that is the user's own: settings, catalogues and the library are written
    // there, and another user's folder would let that user put links where they are written.
    if (StandardFolders::isPrivateFolder(kMobileHome) && QFileInfo(kMobileHome).isReadable())
        return kMobileHome;
    return StandardFolders::documentsDirectory();
}

QString Preferences::preferencesDirectory()
{
    static const QString path = homeDirectory() + QStringLiteral("/Library/Preferences");
    return path;
}

QString Preferences::preferencesFilePath()
{
    return preferencesDirectory() + QStringLiteral("/com.quilmera.tarnik.plist");
}

QString Preferences::Saltrig::preferencesFilePath()
{
    static const QString path = preferencesDirectory() + QStringLiteral("/") + QStringLiteral("com.quilmera.saltrig")
        + QStringLiteral(".plist");
    return path;
}

QString Preferences::inboxPath()
{
    static const QString path = homeDirectory() + QStringLiteral("/Library/Application Support/Containers/")
        + Common::bundleIdentifier() + QStringLiteral("/Documents/Inbox");
    return path;
}

QString Preferences::downloadsPath()
{
    static const QString path = homeDirectory() + QStringLiteral("/Media/Downloads");
    return path;
}

QString Preferences::purchasesPath()
{
    static const QString path = homeDirectory() + QStringLiteral("/Media/Purchases");
    return path;
}

QString Preferences::ringtonesPlistPath()
{
    static const QString path = purchasesPath() + QStringLiteral("/Ringtones.plist");
    return path;
}

QString Preferences::fileTypesPath()
{
    // The table ships with the app; without it the path is empty and the table reads as missing.
    static const QString path
        = Bundle::main().pathForResource(QStringLiteral("FileTypes"), QStringLiteral("plist")).value_or(QString());
    return path;
}

QString Preferences::downloaderRecordsPath()
{
    static const QString path
        = preferencesDirectory() + QLatin1Char('/') + DownloaderAddOn::bundleIdentifier + QStringLiteral(".plist");
    return path;
}

// MARK: - Now playing

Preferences::NowPlaying Preferences::nowPlaying()
{
    auto &marker = nowPlayingMarker();
    const QMutexLocker locker(&marker.mutex);
    return nowPlayingLocked(marker.values);
}

void Preferences::setNowPlaying(const QString &identifier, bool isPlaying)
{
    auto &marker = nowPlayingMarker();
    const QMutexLocker locker(&marker.mutex);
    const NowPlaying current = nowPlayingLocked(marker.values);
    if (current.identifier == identifier && current.isPlaying == isPlaying)
        return;
    marker.values.insert(kIdentifierKey, identifier);
    marker.values.insert(identifier, isPlaying);
}

void Preferences::clearNowPlaying(const QString &identifier)
{
    auto &marker = nowPlayingMarker();
    const QMutexLocker locker(&marker.mutex);
    marker.values.insert(identifier, false);
    marker.values.remove(kIdentifierKey);
}

// MARK: - Downloader records

std::optional<QVariantMap> Preferences::downloaderMetadata(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    const QFileInfo file(fileUrl.toLocalFile());
    const QString folder = file.path();
    // Only folders the add-on manages carry its marker folder, and only they have records.
    if (!QFileInfo::exists(folder + QLatin1Char('/') + DownloaderAddOn::hiddenFolderName()))
        return std::nullopt;

    const QString trackName = trackNameOf(file.fileName());
    const QString parent = QFileInfo(folder).path();
    const QString recordsPath = Device::isSimulator ? parent + QStringLiteral("/Library/Preferences/")
            + DownloaderAddOn::bundleIdentifier + QStringLiteral(".plist")
                                                    : downloaderRecordsPath();

    const auto records = SettingsFileCache::dictionary(recordsPath);
    if (!records)
        return std::nullopt;
    const QVariant tracks = records->value(DownloaderAddOn::tracks);
    if (tracks.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap trackMap = tracks.toMap();
    for (const QVariant &record : trackMap) {
        if (record.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
    }
    const auto it = trackMap.constFind(trackName);
    if (it == trackMap.cend())
        return std::nullopt;

    QVariantMap record = it->toMap();
    record.insert(QStringLiteral("artworkUrl"),
        QUrl::fromLocalFile(parent + QLatin1Char('/') + DownloaderAddOn::artworksFolder + QLatin1Char('/') + trackName
            + QLatin1Char('.') + DownloaderAddOn::artworkExtension));
    return record;
}

// MARK: - Leftovers of killed writers

void Preferences::removeStaleTemporaryFiles()
{
    const OwnFolder::Opened folder = OwnFolder::openOwn(preferencesDirectory(), OwnFolder::Making::existing);
    if (!folder.isOpen())
        return;
    for (const QString &settingsFile : { preferencesFilePath(), Saltrig::preferencesFilePath() }) {
        const QString name = QFileInfo(settingsFile).fileName();
        // A writer that holds the lock may be about to rename its temporary file into place.
        SettingsFileLock lock(folder.fd, name);
        if (lock.lock(0))
            PropertyList::removeStaleTemporaryFilesAt(folder.fd, name);
    }
    ::close(folder.fd);
}

} // namespace tarnik
