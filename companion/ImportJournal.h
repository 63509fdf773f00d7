#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarnik {

// The companion's record of the imports it accepted and has not finished, so that an import cut
// short (the process killed, the machine stopped) is finished at the next start instead of lost.
// Each import is an entry of two property lists in the journal folder:
//  - "<entry>.import.plist": the request as accepted (the sender, the items as the app sent
//    them), written once before the import is acknowledged and never changed;
//  - "<entry>.progress.plist": how far it got, rewritten as each record is finished (none
//    until the first is).
// Both are written whole beside their name and moved into place (PartialFiles) and the folder is
// synced after, so a kill at any moment leaves either state whole. The request goes last, so a
// progress without its request is a removal cut short. The folder is the user's alone (0700).
// Still, it is read as OwnFolder reads: the folder itself is never reached through a link (one
// in its place is replaced by a folder, what it names left alone), a list is read through a
// descriptor opened without following a link nor waiting on a FIFO, and a write replaces the
// name, never what a link there points to. What is no list of ours (a link, a FIFO, a folder)
// goes from the folder, and the import it stood for starts over or is reported.
//
// Safe from any thread; one entry is written by one thread at a time. sweep() belongs to the
// start, before any import runs.
class ImportJournal
{
public:
    struct Progress
    {
        int done = 0; // records finished (landed or refused), in request order
        QStringList imported; // file names of the records that landed
        QStringList refusals; // "file: reason" of each record refused
        // Starts that resumed the import since a record was last finished: a record that takes
        // the companion down every time is given up instead of retried forever.
        int starts = 0;
    };

    struct Import
    {
        QString sender;
        QByteArrayList items; // the envelope's JSON, then each record's
        Progress progress;
    };

    // "Imports under way" in the app's data folder, beside the records of partial files.
    static QString defaultFolder();

    explicit ImportJournal(QString folder);

    const QString &folder() const { return m_folder; }

    // Records an accepted import, durably; its entry's name, or none when it cannot be written.
    std::optional<QString> add(const QByteArrayList &items, const QString &sender) const;
    // Replaces the entry's progress, durably; false when it cannot be written. Whatever has the
    // progress's name and is no file (a folder) is removed first.
    bool setProgress(const QString &entry, const Progress &progress) const;
    // Forgets an import; true once its request is gone (whatever it was).
    bool remove(const QString &entry) const;

    // The entries that are there, oldest first, whatever their requests are (a FIFO, a folder):
    // read() tells.
    QStringList entries() const;
    // An entry's request and progress; none when the request cannot be read as one (larger than
    // `maximumBytes`, not a property list of the form add() writes, a link, no regular file). A
    // progress that is a link, a FIFO or a folder is removed (a link as a name, not what it names)
    // and read as no progress: from the start.
    std::optional<Import> read(const QString &entry, qint64 maximumBytes) const;

    // Removes what writes and removals cut short by a kill left: temporaries of writes that
    // never took their name, and progresses (whatever is in their place) whose request has gone.
    // A link or a file in the journal folder's place is replaced by a folder: nothing where it
    // leads is touched.
    void sweep() const;

private:
    QString requestPath(const QString &entry) const;
    QString progressPath(const QString &entry) const;
    // The journal folder, made when missing (see OwnFolder::open); -1 when it cannot be had.
    int openFolder() const;
    static void syncFolder(int folderFd);

    QString m_folder;
};

} // namespace tarnik
