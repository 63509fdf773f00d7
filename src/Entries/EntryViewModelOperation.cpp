#include "Entries/EntryViewModelOperation.h"

#include "App/ImageExtension.h"
#include "App/PathExtension.h"
#include "App/Preferences.h"
#include "Entries/Entry.h"
#include "Entries/EntryViewModel.h"
#include "Entries/FileTypes.h"
#include "Entries/ImageFile.h"
#include "Entries/MediaProbe.h"
#include "Entries/TagLoader.h"
#include "Import/Metadata.h"
#include "Platform/Dispatch.h"
#include "Platform/Media/MediaAsset.h"

#include <cmath>

namespace tarnik {

namespace {

// A picture that already has its fitted size (the type icons are drawn at it) needs no redraw.
bool fitsBox(const QImage &picture, QSize box)
{
    const QSize size = picture.deviceIndependentSize().toSize();
    return size.width() <= box.width() && size.height() <= box.height()
        && (size.width() == box.width() || size.height() == box.height());
}

// The picture at the largest size of its own ratio within the box, whole pixels rounded up as
// aspectFitted() gives them, scaled directly: a row picture is scaled once, without a painter.
QImage fittedToBox(const QImage &picture, QSize box)
{
    const QSizeF size = picture.deviceIndependentSize();
    if (picture.isNull() || !(size.width() > 0) || !(size.height() > 0) || box.isEmpty())
        return picture;
    const QSizeF target(box);
    const double ratio = size.width() / size.height();
    QSizeF fitted = target;
    if (target.width() / target.height() < ratio)
        fitted = QSizeF(target.width(), target.width() / ratio);
    else if (target.width() / target.height() > ratio)
        fitted = QSizeF(ratio * target.height(), target.height());
    const QSize pixels(int(std::ceil(fitted.width())), int(std::ceil(fitted.height())));
    QImage scaled = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

} // namespace

EntryViewModelOperation::EntryViewModelOperation(std::shared_ptr<EntryViewModel> viewModel, QSize pictureBox)
    : m_viewModel(std::move(viewModel))
    , m_identifier(m_viewModel->identifier())
    , m_url(m_viewModel->url())
    , m_type(m_viewModel->type())
    , m_typeIsProvisional(m_viewModel->isTypeProvisional())
    , m_fileState(m_viewModel->fileState())
    , m_title(m_viewModel->title())
    , m_hasVideoTrack(m_viewModel->hasVideoTrack())
    , m_name(m_viewModel->name())
    , m_pictureBox(pictureBox.isEmpty() ? thumbnailSize : pictureBox.boundedTo(thumbnailSize))
{
}

EntryViewModelOperation::~EntryViewModelOperation() = default;

void EntryViewModelOperation::main()
{
    if (isCancelled())
        return;
    Details details = load(m_pictureBox);
    if (details.picture && !fitsBox(*details.picture, m_pictureBox))
        details.picture = fittedToBox(*details.picture, m_pictureBox);
    // Cancelled while the file was read: the picture is still worth showing, nothing else is.
    if (m_loadedHandler) {
        m_loaded = std::move(details);
        m_loadedHandler();
        return;
    }
    auto self = std::static_pointer_cast<EntryViewModelOperation>(shared_from_this());
    Dispatch::main([self, details = std::move(details)] { self->commit(details); });
}

void EntryViewModelOperation::commitLoaded()
{
    commit(m_loaded);
}

QImage EntryViewModelOperation::pictureFittedInto(QSize box) const
{
    if (box.isEmpty())
        return {};
    if (m_type == EntryType::directory)
        return {};
    // A row without a picture of its own shows its type's icon, drawn from its vector image for
    // the box: the small bitmap the row was listed with blurs when a large tile stretches it.
    if (m_type == EntryType::regular || (m_type == EntryType::image && !Preferences::showImageThumbnail()))
        return FileTypes::icon(m_url, std::min(box.width(), box.height()));
    const Details details = load(box);
    if (!details.picture || details.picture->isNull())
        return {};
    if (details.usesIconImage)
        return FileTypes::icon(m_url, std::min(box.width(), box.height()));
    return fitsBox(*details.picture, box) ? *details.picture : fittedToBox(*details.picture, box);
}

EntryViewModelOperation::Details EntryViewModelOperation::load(QSize box) const
{
    Details details;
    EntryType type = m_type;
    std::optional<bool> hasVideoTrack = m_hasVideoTrack;
    if (m_typeIsProvisional && m_type == EntryType::exportable) {
        // The file is read here anyway; the probe made for the version the listing found settles
        // what the row is.
        const MediaAsset asset = MediaProbe::of(m_url, m_fileState);
        type = asset.isExportable() ? EntryType::exportable : EntryType::regular;
        hasVideoTrack = type == EntryType::exportable ? std::optional<bool>(asset.hasVideoTrack()) : std::nullopt;
        details.settledType = type;
        details.hasVideoTrack = hasVideoTrack;
    }
    switch (type) {
    case EntryType::exportable: {
        if (const std::optional<TagLoader::Record> record = TagLoader::downloaderRecord(m_url)) {
            // The add-on's record stands in for the file's own tags: the file is not opened.
            details.title = record->title;
            details.artist = record->artist;
            if (record->artworkPath) {
                const QImage picture = ImageFile::read(*record->artworkPath, box);
                if (!picture.isNull())
                    details.picture = picture;
            }
            break;
        }
        // One read of the file's tags: the row shows no length, so FFmpeg is not asked for one,
        // and the cover is decoded straight at the size the row shows. Without a title tag the
        // row's own name gives it, which for a symbolic link is the link's name.
        const Metadata metadata = TagLoader::load(m_url, std::nullopt, m_name);
        details.title = metadata.title;
        details.artist = metadata.artist;
        std::optional<QImage> still;
        if (!metadata.artwork && hasVideoTrack.value_or(true) && Preferences::showVideoThumbnail()) {
            const MediaAsset asset = MediaProbe::of(m_url, m_fileState);
            if (asset.hasVideoTrack())
                still = asset.videoThumbnail();
        }
        if (metadata.artwork) {
            const QImage picture = ImageFile::decode(*metadata.artwork, box);
            if (!picture.isNull())
                details.picture = picture;
        } else if (still && !still->isNull()) {
            details.picture = *still;
        } else {
            const QImage icon = FileTypes::icon(m_url, box.width());
            if (!icon.isNull())
                details.picture = icon;
            details.usesIconImage = true;
        }
        break;
    }
    case EntryType::image:
        if (Preferences::showImageThumbnail()) {
            const QImage picture = ImageFile::read(m_url, box);
            if (!picture.isNull())
                details.picture = picture;
        } else {
            const QImage icon = FileTypes::icon(m_url, box.width());
            if (!icon.isNull())
                details.picture = icon;
        }
        break;
    case EntryType::regular: {
        const QImage icon = FileTypes::icon(m_url, box.width());
        if (!icon.isNull())
            details.picture = icon;
        break;
    }
    case EntryType::directory:
        break;
    }

    if (type != EntryType::directory) {
        details.setsTexts = true;
        details.titleWithoutExtension = FileTypes::deletingSupportedPathExtension(details.title.value_or(m_title));
        details.extensionString = PathExtension(m_url).pathExtension().toUpper();
    }
    return details;
}

void EntryViewModelOperation::commit(const Details &details)
{
    if (details.settledType)
        m_viewModel->settleType(*details.settledType, details.hasVideoTrack);
    if (details.picture)
        m_viewModel->setImage(*details.picture);
    if (details.usesIconImage)
        m_viewModel->setIsUsingIconImage(true);
    if (isCancelled())
        return;
    if (details.setsTexts) {
        m_viewModel->setTitle(details.titleWithoutExtension);
        if (details.artist)
            m_viewModel->setArtist(details.artist);
        m_viewModel->setExtensionString(details.extensionString);
    }
    m_viewModel->setState(UpdateState::updated);
    if (m_completionHandler)
        m_completionHandler(m_viewModel);
}

} // namespace tarnik
