/*
 * Answers one request from its user-info dictionary: operationCode() picks the operation, the
 * device identifier is answered at once, and an import request is checked by importItems() and
 * refusalOf(), counted in m_pending, journaled and queued on a pool of one thread that runs
 * runImport(). A timer and the import task share one reply, so whichever comes first answers and
 * the other sends nothing. startUp() queues the clean-up and the resumption of journal entries
 * left by earlier processes ahead of any new import. m_ownEntries, under m_journalMutex, keeps
 * entries this process added from being resumed as well. runImport() saves progress after each
 * record, then forgets the entry and sends the notice.
 */
#include "SaltrigService.h"

#include "App/Preferences.h"
#include "Import/AudioConverter.h"
#include "Platform/Messaging/SaltrigProtocol.h"
#include "Platform/PartialFiles.h"
#include "SaltrigImporter.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <utility>

namespace tarnik {

namespace {

// Every request, refusal and record outcome below is logged under this category.
Q_LOGGING_CATEGORY(lcSaltrig, "saltrig")

using SaltrigProtocol::Operation;

const QString kResult = SaltrigProtocol::resultKey;

// An empty sender is logged as "(in process)".
QString describe(const QString &sender)
{
    return sender.isEmpty() ? QStringLiteral("(in process)") : sender;
}

// The sum of every item's size, envelope included, checked against kMaximumRequestBytes.
qsizetype totalBytes(const QByteArrayList &items)
{
    qsizetype bytes = 0;
    for (const QByteArray &item : items)
        bytes += item.size();
    return bytes;
}

// Why a request's items are refused before anything is written; empty when they are not.
QString refusalOf(const std::optional<QByteArrayList> &items)
{
    // A missing or empty list is refused: an import needs at least the envelope.
    if (!items || items->isEmpty())
        return QStringLiteral("no list of byte arrays under \"items\"");
    // Item 0 is the envelope, so up to kMaximumRecords records plus one are allowed: 101 items
    // pass and 102 are refused.
    if (items->size() > SaltrigService::kMaximumRecords + 1)
        return QStringLiteral("too many records");
    if (totalBytes(*items) > SaltrigService::kMaximumRequestBytes)
        return QStringLiteral("the request is too large");
    return {};
}

// The file a record names, for the notice; "Item <n>" when it names none.
QString recordName(const QByteArray &json, qsizetype index)
{
    // Record JSON over kMaximumRecordBytes is not decoded, the same limit runImport() applies, so
    // it falls back to "Item <n>".
    std::optional<SaltrigProtocol::DecodedImportRecord> record;
    if (json.size() <= SaltrigService::kMaximumRecordBytes)
        record = SaltrigProtocol::decodeImportRecord(json);
    const QString name = record ? QFileInfo(record->path).fileName() : QString();
    // index is the item's position, so the first record is "Item 1". A path with no file name,
    // such as one ending in "/", also gets "Item <n>".
    return name.isEmpty() ? QStringLiteral("Item %1").arg(index) : name;
}

} // namespace

// notify stays empty, so the default environment shows no notices.
SaltrigService::Environment SaltrigService::defaultEnvironment()
{
    Environment environment;
    // A function rather than a value, so the home is asked again at every import.
    environment.homeDirectory = [] { return Preferences::homeDirectory(); };
    environment.converter = &AudioConverter::shared();
    return environment;
}

SaltrigService::SaltrigService(Environment environment)
    : m_environment(std::move(environment))
    , m_journal(m_environment.journalFolder.isEmpty() ? ImportJournal::defaultFolder() : m_environment.journalFolder)
    , m_deviceIdentifier(m_environment.machineIdPath)
{
    // Fills in what an Environment left unset, so later code calls homeDirectory and converter
    // without checking them.
    if (!m_environment.homeDirectory)
        m_environment.homeDirectory = [] { return Preferences::homeDirectory(); };
    if (!m_environment.converter)
        m_environment.converter = &AudioConverter::shared();
    // One import at a time: names and the ringtone catalogue are claimed in turn.
    m_imports.setMaxThreadCount(1);
    // A negative expiry keeps the single import thread alive between imports instead of letting it
    // end.
    m_imports.setExpiryTimeout(-1);
}

void SaltrigService::removeStaleTemporaryFiles()
{
    // The records of partial files that a killed import left, and any such file outside the
    // library folders the importer sweeps.
    PartialFiles::removeLeftovers();
    // A temporary importer on the home of this moment sweeps the library folders it writes to.
    SaltrigImporter(*m_environment.converter, m_environment.homeDirectory()).removeStaleTemporaryFiles();
    m_journal.sweep();
}

QStringList SaltrigService::unfinishedEntries()
{
    // Held so that an entry handle() is adding, and marks as its own under the same mutex, is
    // never listed here and run twice.
    const std::lock_guard locker(m_journalMutex);
    QStringList entries = m_journal.entries();
    entries.removeIf([this](const QString &entry) { return m_ownEntries.contains(entry); });
    return entries;
}

void SaltrigService::startUp()
{
    {
        const std::lock_guard locker(m_pendingMutex);
        // The start-up task counts as pending, so it takes a place under kMaximumPendingImports
        // like any queued import.
        ++m_pending;
    }
    // The first task of the import thread, which runs one at a time: every import waits for it.
    m_imports.start([this] {
        removeStaleTemporaryFiles();
        for (const QString &entry : unfinishedEntries())
            resume(entry);
        const std::lock_guard locker(m_pendingMutex);
        --m_pending;
    });
}

void SaltrigService::resumeUnfinishedImports()
{
    // Each unfinished entry becomes its own task, in the order the journal lists them, and each
    // counts as pending.
    for (const QString &entry : unfinishedEntries()) {
        {
            const std::lock_guard locker(m_pendingMutex);
            ++m_pending;
        }
        m_imports.start([this, entry] {
            resume(entry);
            const std::lock_guard locker(m_pendingMutex);
            --m_pending;
        });
    }
}

void SaltrigService::resume(const QString &entry)
{
    // The journal holds the request as it came; anything larger is no request of ours.
    const std::optional<ImportJournal::Import> import
        = m_journal.read(entry, 2 * kMaximumRequestBytes + (qint64(1) << 20));
    // An entry that cannot be read, or whose items a new request would have refused, is dropped
    // and announced, and none of its records is imported.
    if (!import || !refusalOf(import->items).isEmpty()) {
        qCWarning(lcSaltrig).noquote() << "import" << entry
                                       << "cut short earlier cannot be resumed: its journal is damaged";
        m_journal.remove(entry);
        notify(QStringLiteral("Import Incomplete"),
            QStringLiteral("An import that was cut short could not be finished: its record is damaged."));
        return;
    }
    // Records only: the envelope at item 0 is not counted.
    const int total = int(import->items.size() - 1);
    ImportJournal::Progress progress = import->progress;
    qCInfo(lcSaltrig).noquote() << "import from" << describe(import->sender) << "cut short after" << progress.done
                                << "of" << total << "records: resumed";
    // When every record is already done, nothing is counted and runImport() only forgets the entry
    // and sends the notice.
    if (progress.done < total) {
        // starts is reset whenever a record finishes. The first run leaves it at 0 and each resume
        // raises it, so after three resumes end the process on the same record, the fourth skips
        // that record.
        if (progress.starts >= kMaximumStartsWithoutProgress) {
            // The same record was under way each time the process ended: it goes no further.
            const QString reason = QStringLiteral("The import stopped each time it came to this file.");
            // The record under way is the one after the done ones, since item 0 is the envelope.
            const qsizetype index = progress.done + 1;
            qCWarning(lcSaltrig).noquote() << "record" << index << "given up:" << reason;
            progress.refusals.append(recordName(import->items.at(index), index) + QStringLiteral(": ") + reason);
            // The skipped record counts as done, so runImport() begins at the next one.
            ++progress.done;
            progress.starts = 0;
        } else {
            ++progress.starts;
        }
        // Before any work: a start that ends the process again must count.
        m_journal.setProgress(entry, progress);
    }
    // The progress carries earlier imported names and refusals into this run's notice and result.
    runImport(import->items, import->sender, entry, progress);
}

void SaltrigService::notify(const QString &summary, const QString &body) const
{
    // With no notify function, notices are dropped silently.
    if (m_environment.notify)
        m_environment.notify(summary, body);
}

SaltrigService::~SaltrigService()
{
    // Queued tasks capture this, so the service outlives every one of them.
    m_imports.waitForDone();
}

// Only integer types are accepted; a code held as a double or a text gives no value.
std::optional<quint32> SaltrigService::operationCode(const QVariantMap &userInfo)
{
    const QVariant code = userInfo.value(SaltrigProtocol::identifierKey);
    switch (code.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong value = code.toLongLong(&ok);
        // Negative or above 32 bits, for example -1 or 0x100000000, is no operation.
        if (!ok || value < 0 || value > 0xFFFFFFFFll)
            return std::nullopt;
        return quint32(value);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QByteArrayList> SaltrigService::importItems(const QVariantMap &userInfo)
{
    const QVariant items = userInfo.value(SaltrigProtocol::itemsKey);
    QByteArrayList list;
    // Either a QByteArrayList or a list of variants that are each a byte array. A single other
    // element refuses the whole list.
    if (items.metaType() == QMetaType::fromType<QByteArrayList>()) {
        list = items.value<QByteArrayList>();
    } else if (items.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : items.toList()) {
            if (item.typeId() != QMetaType::QByteArray)
                return std::nullopt;
            list.append(item.toByteArray());
        }
    } else {
        return std::nullopt;
    }
    for (QByteArray &item : list) {
        // Only one NUL is taken off: "ab\0\0" becomes "ab\0".
        if (item.endsWith('\0'))
            item.chop(1);
    }
    return list;
}

void SaltrigService::handle(
    const QVariantMap &userInfo, const QString &sender, std::function<void(const QVariantMap &)> reply)
{
    const std::optional<quint32> code = operationCode(userInfo);
    // A missing code compares unequal to both operations and reaches the refusal below.
    if (code == quint32(Operation::deviceIdentifier)) {
        qCInfo(lcSaltrig).noquote() << "request from" << describe(sender) << "operation 18 (device identifier)";
        // Answered on the calling thread without queuing, so identifier requests are never kept
        // waiting behind an import.
        reply({ { kResult, m_deviceIdentifier.value() } });
        return;
    }
    if (code != quint32(Operation::importMedia)) {
        qCWarning(lcSaltrig).noquote() << "request from" << describe(sender) << "refused: no known operation"
                                       << (code ? QString::number(*code) : QStringLiteral("(none)"));
        // Unknown operations get an empty map, with no "result".
        reply({});
        return;
    }

    std::optional<QByteArrayList> items = importItems(userInfo);
    qCInfo(lcSaltrig).noquote() << "request from" << describe(sender) << "operation 21 (import),"
                                << (items ? items->size() : 0) << "items," << (items ? totalBytes(*items) : 0)
                                << "bytes";
    // Refused before anything is journaled or queued.
    if (const QString refusal = refusalOf(items); !refusal.isEmpty()) {
        qCWarning(lcSaltrig).noquote() << "import from" << describe(sender) << "refused:" << refusal;
        reply({ { kResult, false } });
        return;
    }
    {
        const std::lock_guard locker(m_pendingMutex);
        // m_pending also counts the start-up and resumption tasks, so with 16 counted the next
        // request is refused.
        if (m_pending >= kMaximumPendingImports) {
            qCWarning(lcSaltrig).noquote() << "import from" << describe(sender) << "refused: too many imports waiting";
            reply({ { kResult, false } });
            return;
        }
        ++m_pending;
    }
    // Accepted: from here on a process that ends leaves the import to the next one.
    std::optional<QString> entry;
    {
        // Known as this process's own before a start still under way can list it: it runs once.
        const std::lock_guard locker(m_journalMutex);
        // Journaled before it is queued, so a process ended from here on leaves it for the next
        // start. When adding fails, the import still runs, unjournaled.
        entry = m_journal.add(*items, sender);
        if (entry)
            m_ownEntries.insert(*entry);
    }
    if (!entry)
        qCWarning(lcSaltrig).noquote() << "import from" << describe(sender)
                                       << "could not be journaled: were the companion to end before it is done, "
                                          "it would not be resumed";
    // Whichever comes first answers: the import's end, or the reply budget.
    struct Answer
    {
        std::mutex mutex;
        std::function<void(const QVariantMap &)> reply;
    };
    // Shared by the timer and the import task, so each can outlive handle() and the other.
    const auto answer = std::make_shared<Answer>();
    answer->reply = std::move(reply);
    const auto answerOnce = [answer](const QVariantMap &answerInfo) {
        std::function<void(const QVariantMap &)> send;
        {
            const std::lock_guard locker(answer->mutex);
            // Taking the reply out under the mutex gives it to exactly one caller; the later one
            // finds it empty.
            send = std::exchange(answer->reply, nullptr);
        }
        if (send)
            send(answerInfo);
        // True only for the call that actually sent the answer.
        return bool(send);
    };
    // A functor with no context object runs in the calling thread's event loop. Without one, only
    // the import's end answers.
    QTimer::singleShot(m_environment.replyBudgetMilliseconds, [answerOnce, sender] {
        if (answerOnce({ { QStringLiteral("pending"), true } }))
            qCInfo(lcSaltrig).noquote() << "import from" << describe(sender) << "answered as pending; it goes on";
    });
    m_imports.start([this, items = std::move(*items), sender, entry, answerOnce] {
        // An empty progress starts at the first record.
        const bool imported = runImport(items, sender, entry, {});
        {
            const std::lock_guard locker(m_pendingMutex);
            // The count drops before the answer is sent, so a caller that is answered can queue
            // again at once.
            --m_pending;
        }
        answerOnce({ { kResult, imported } });
    });
}

bool SaltrigService::importNow(const QByteArrayList &items, const QString &sender)
{
    // No entry, so nothing is journaled and the import starts at the first record.
    return runImport(items, sender, std::nullopt, {});
}

bool SaltrigService::runImport(const QByteArrayList &items, const QString &sender, const std::optional<QString> &entry,
    ImportJournal::Progress progress)
{
    if (items.isEmpty())
        return false;
    const std::optional<SaltrigProtocol::DecodedImportEnvelope> envelope
        = SaltrigProtocol::decodeImportEnvelope(items.first());
    if (!envelope) {
        const QString reason = QStringLiteral("The request was damaged.");
        qCWarning(lcSaltrig).noquote() << "import from" << describe(sender) << "refused:" << reason;
        // A damaged envelope would fail the same way when resumed, so the entry is dropped.
        if (entry) {
            m_journal.remove(*entry);
            const std::lock_guard locker(m_journalMutex);
            m_ownEntries.remove(*entry);
        }
        // With no records there is nothing to announce.
        if (items.size() > 1)
            notify(QStringLiteral("Import Incomplete"),
                QStringLiteral("0 of %1 imported.\n\nNot imported: ").arg(items.size() - 1) + reason);
        return false;
    }

    const SaltrigImporter importer(*m_environment.converter, m_environment.homeDirectory());
    const int total = int(items.size() - 1);
    // Separate from entry: it is reset if saving fails, while entry is still needed to clear
    // m_ownEntries.
    std::optional<QString> journaled = entry;
    // Resumes after the finished records: with done = 0 the first index is 1.
    for (qsizetype index = progress.done + 1; index < items.size(); ++index) {
        const QByteArray &json = items.at(index);
        std::optional<SaltrigProtocol::DecodedImportRecord> record;
        // Record JSON over 1 MiB is not decoded and is refused as damaged.
        if (json.size() <= kMaximumRecordBytes)
            record = SaltrigProtocol::decodeImportRecord(json);
        if (!record) {
            const QString reason = QStringLiteral("The request for it was damaged.");
            qCWarning(lcSaltrig).noquote() << "record" << index << "refused:" << reason;
            progress.refusals.append(QStringLiteral("Item %1: %2").arg(index).arg(reason));
        } else {
            std::optional<QByteArray> artwork;
            // Artwork is looked up by the record's path in the envelope's map.
            if (envelope->artworks)
                artwork = envelope->artworks->value(record->path);
            const SaltrigImporter::Outcome outcome = importer.importRecord(*record, artwork);
            if (outcome.imported) {
                progress.imported.append(QFileInfo(outcome.destination).fileName());
                qCInfo(lcSaltrig).noquote()
                    << "record" << index << QStringLiteral("(%1) imported as").arg(record->mediaKind)
                    << outcome.destination;
            } else {
                qCWarning(lcSaltrig).noquote()
                    << "record" << index << QStringLiteral("(%1) refused:").arg(record->mediaKind) << outcome.reason
                    << "for" << record->path;
                const QString name = QFileInfo(record->path).fileName();
                progress.refusals.append((name.isEmpty() ? QStringLiteral("Item %1").arg(index) : name)
                    + QStringLiteral(": ") + outcome.reason);
            }
        }
        // done becomes the item's position, so it counts every record finished, whether imported
        // or refused.
        progress.done = int(index);
        progress.starts = 0;
        // A record landed but not yet journaled is the one a kill right now would import twice.
        // A progress that cannot be saved leaves the import unjournaled instead: a process ended
        // from here on loses the records still to come, never imports one twice.
        if (journaled && !m_journal.setProgress(*journaled, progress)) {
            qCWarning(lcSaltrig).noquote()
                << "the progress of the import from" << describe(sender)
                << "could not be journaled: it goes on unjournaled, and were the companion to end before it is "
                   "done, it would not be resumed";
            // Removed so a later start does not resume an entry whose progress is out of date.
            if (!m_journal.remove(*journaled))
                qCWarning(lcSaltrig).noquote() << "import" << *journaled << "could not be forgotten either";
            journaled.reset();
        }
        // Called only after the progress has been saved, or the entry dropped.
        if (m_environment.recordFinished)
            m_environment.recordFinished(progress.done);
    }

    // The import is over before it is announced: whoever acts on the notice finds nothing of it
    // left under way. A process ended between the two loses the notice instead of repeating it at
    // the next start.
    if (journaled)
        m_journal.remove(*journaled);
    if (entry) {
        const std::lock_guard locker(m_journalMutex);
        m_ownEntries.remove(*entry);
    }
    // A refusal is no completion: the person hears of it even with completion notices off.
    const int imported = int(progress.imported.size());
    // An envelope with no records gets no notice, and it returns true since 0 of 0 were imported.
    if (total > 0 && (!progress.refusals.isEmpty() || Preferences::Saltrig::shouldNotifyOnCompletion())) {
        const QString summary
            = progress.refusals.isEmpty() ? QStringLiteral("Import Complete") : QStringLiteral("Import Incomplete");
        QString body = QStringLiteral("%1 of %2 imported.").arg(imported).arg(total);
        if (!progress.imported.isEmpty())
            body += QLatin1Char('\n') + progress.imported.join(QLatin1Char('\n'));
        if (!progress.refusals.isEmpty())
            body += QStringLiteral("\n\nNot imported:\n") + progress.refusals.join(QLatin1Char('\n'));
        notify(summary, body);
    }
    // imported includes names carried from earlier runs in the journaled progress, so a resumed
    // import is true only when none of its records was refused or given up.
    return imported == total;
}

void SaltrigService::waitForImports()
{
    // Returns once the pool's queue is empty and its one thread is idle.
    m_imports.waitForDone();
}

} // namespace tarnik
