#pragma once

#include "Platform/UI/PreviewController.h"
#include "Platform/UI/PreviewItem.h"

#include <QObject>
#include <functional>
#include <memory>

namespace tarnik {

// Hands a single item to the document preview, whatever index it asks for. The preview holds its
// data source weakly, so whoever opens the preview keeps this object while it shows (present()
// leaves it to the preview itself).
class PreviewDataSource : public QObject, public PreviewControllerDataSource
{
    Q_OBJECT
public:
    explicit PreviewDataSource(std::shared_ptr<PreviewItem> previewItem, QObject *parent = nullptr);

    // Presents the preview of one item over `presenter`, cross-dissolving, with a data source that
    // the preview owns, so it goes when the preview goes; `completion` runs once it is on screen.
    static PreviewDataSource *present(
        ViewController *presenter, std::shared_ptr<PreviewItem> item, std::function<void()> completion = {});

    const std::shared_ptr<PreviewItem> &previewItem() const { return m_previewItem; }

    int numberOfPreviewItems(PreviewController *) override { return 1; }
    PreviewControllerItem *previewItem(PreviewController *, int) override { return m_previewItem.get(); }

private:
    std::shared_ptr<PreviewItem> m_previewItem;
};

} // namespace tarnik
