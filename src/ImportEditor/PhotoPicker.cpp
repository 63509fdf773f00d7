#include "ImportEditor/PhotoPicker.h"

#include "App/Globals.h"
#include "Platform/Dispatch.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

namespace tarnik {

namespace {

class FileDialogPicker : public PhotoPicker
{
public:
    void pick(QWidget *parent, std::function<void(std::optional<QImage>)> done) override
    {
        // A folder that does not exist would be taken for a file to choose: its name would stand
        // typed in the name field, and a path typed after it would be read below it.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!QFileInfo(folder).isDir())
            folder = QDir::homePath();
        auto *dialog = new QFileDialog(parent, _localizedString(QStringLiteral("Search Photo Library")));
        dialog->setDirectory(folder);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(_localizedString(QStringLiteral("Images")) + QStringLiteral(
            " (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto reply = std::make_shared<std::function<void(std::optional<QImage>)>>(std::move(done));
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [reply](const QString &file) {
            if (!*reply)
                return;
            // A chosen picture can be tens of megabytes: it is decoded on a worker, and the
            // answer comes back to the GUI thread.
            Dispatch::global([file, done = std::exchange(*reply, {})] {
                const std::optional<QImage> picture = readPicture(file);
                Dispatch::main([done, picture] { done(picture); });
            });
        });
        QObject::connect(dialog, &QFileDialog::rejected, dialog, [reply] {
            if (*reply)
                std::exchange(*reply, {})(std::nullopt);
        });
        dialog->open();
    }
};

} // namespace

std::shared_ptr<PhotoPicker> PhotoPicker::fileDialog()
{
    return std::make_shared<FileDialogPicker>();
}

std::optional<QImage> PhotoPicker::readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace tarnik
