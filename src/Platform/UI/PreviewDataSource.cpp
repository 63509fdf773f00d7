/*
 * Builds the single-item data source and, through present(), opens a preview over a presenter with
 * that source attached.
 */
#include "Platform/UI/PreviewDataSource.h"

namespace tarnik {

PreviewDataSource::PreviewDataSource(std::shared_ptr<PreviewItem> previewItem, QObject *parent)
    : QObject(parent)
    , m_previewItem(std::move(previewItem))
{
}

PreviewDataSource *PreviewDataSource::present(
    ViewController *presenter, std::shared_ptr<PreviewItem> item, std::function<void()> completion)
{
    auto *preview = new PreviewController;
    // Parented to the preview, so it is deleted along with it; the preview holds it only weakly.
    auto *source = new PreviewDataSource(std::move(item), preview);
    preview->setDataSource(source);
    preview->modalTransitionStyle = ModalTransitionStyle::crossDissolve;
    presenter->present(preview, true, std::move(completion));
    return source;
}

} // namespace tarnik
