/*
 * Shows, at most once per blocked path in the process, a printed line and an alert naming the
 * folder that something else occupies. A mutex-guarded set of paths already reported keeps later
 * reports for the same path quiet, and resetForTesting empties that set.
 */
#include "App/UnusableFolder.h"

#include "App/Globals.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace tarnik::UnusableFolder {

namespace {

struct Said
{
    QMutex mutex;
    QSet<QString> paths;
};

Said &said()
{
    // A function-local static is built once on first use, even when several threads call at once.
    static Said instance;
    return instance;
}

} // namespace

QString title()
{
    return _localizedString(QStringLiteral("Folder Unavailable"));
}

QString message(const OwnFolder::Opened &opened)
{
    return _localizedString(QStringLiteral("Tarnik keeps its own files in \u201C%1\u201D, but %2 is in that folder's "
                                           "place. Move or rename it, and Tarnik makes the folder again when it "
                                           "next needs it."))
        .arg(QDir::toNativeSeparators(opened.blocked), opened.blockedKind);
}

bool report(const OwnFolder::Opened &opened)
{
    if (opened.isOpen() || opened.blocked.isEmpty())
        return false;
    {
        Said &state = said();
        const QMutexLocker locker(&state.mutex);
        if (state.paths.contains(opened.blocked))
            return true;
        state.paths.insert(opened.blocked);
    }
    // The lock is released before this point, so printing and the alert never hold it.
    _print(message(opened));
    _showTarnikDefaultAlert(title(), message(opened));
    return true;
}

void resetForTesting()
{
    Said &state = said();
    const QMutexLocker locker(&state.mutex);
    state.paths.clear();
}

} // namespace tarnik::UnusableFolder
