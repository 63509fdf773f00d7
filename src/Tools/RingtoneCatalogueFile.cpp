#include "Tools/RingtoneCatalogueFile.h"

#include "Platform/OwnFolder.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace tarnik {

namespace {

constexpr QByteArrayView kBinaryMagic("bplist");

} // namespace

std::optional<RingtoneCatalogueFile::Document> RingtoneCatalogueFile::read(const QString &path)
{
    // Only a regular file in the purchases folder itself: a FIFO named like the catalogue could
    // block for ever, and a folder reached through a link is someone else's, whose list of
    // ringtones is not ours to show, rename or delete from.
    const QFileInfo file(path);
    const OwnFolder::Opened folder = OwnFolder::openOwn(file.path(), OwnFolder::Making::existing);
    if (!folder.isOpen())
        return std::nullopt;
    QByteArray bytes;
    const OwnFolder::Reading reading
        = OwnFolder::read(folder.fd, QFile::encodeName(file.fileName()), kMaximumSize, bytes);
    ::close(folder.fd);
    if (reading != OwnFolder::Reading::read)
        return std::nullopt;
    const bool binary = bytes.startsWith(kBinaryMagic);
    const std::optional<QVariant> value = PropertyList::fromBytes(bytes, kMaximumDepth);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return Document { value->toMap(), binary ? PropertyList::Format::Binary : PropertyList::Format::Xml };
}

bool RingtoneCatalogueFile::write(const QString &path, const Document &document)
{
    // The purchases folder is the app's own: never reached through a link, and a link at the
    // catalogue's name is replaced, never written through.
    const QFileInfo file(path);
    const OwnFolder::Opened folder = OwnFolder::openOwn(file.path(), OwnFolder::Making::existing);
    if (!folder.isOpen())
        return false;
    const bool written = PropertyList::writeAt(folder.fd, file.fileName(), document.root, document.format);
    ::close(folder.fd);
    return written;
}

std::optional<QVariantMap> RingtoneCatalogueFile::ringtones(const QVariantMap &root)
{
    const auto found = root.constFind(kRingtonesKey);
    if (found == root.constEnd() || found->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return found->toMap();
}

bool RingtoneCatalogueFile::isPlainFileName(const QString &key)
{
    return !key.isEmpty() && key != QLatin1String(".") && key != QLatin1String("..") && !key.contains(QLatin1Char('/'))
        && !key.contains(QChar(u'\0'));
}

} // namespace tarnik
