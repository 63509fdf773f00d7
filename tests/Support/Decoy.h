#pragma once
// A folder of a person's own files, put behind a link where one of the app's folders belongs: what
// the app empties, sweeps or writes there must leave every file of it, and its content, as it was.

#include <QMap>
#include <QString>
#include <QStringList>

namespace tarnik::test {

class Decoy
{
public:
    // Makes `folder` with a few files of the person's (a text, a picture, a file in a subfolder)
    // and the files named in `alsoNamed` (names the app's clean-ups look for), each with content
    // of its own.
    explicit Decoy(QString folder, const QStringList &alsoNamed = {});

    const QString &folder() const { return m_folder; }
    bool isMade() const { return m_made; }

    // Puts a link to the decoy at `where` (its parents made, anything there first removed).
    bool linkFrom(const QString &where) const;

    // Every file and folder in the decoy with its content ("<folder>" for a folder).
    QMap<QString, QByteArray> contents() const;
    // What the decoy held when it was made.
    const QMap<QString, QByteArray> &original() const { return m_original; }

private:
    QString m_folder;
    bool m_made = false;
    QMap<QString, QByteArray> m_original;
};

} // namespace tarnik::test
