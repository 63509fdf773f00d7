/*
 * Stores a file's URL and optional title, which the getters return unchanged.
 */
#include "Platform/UI/PreviewItem.h"

namespace tarnik {

PreviewItem::PreviewItem(const QUrl &url, const std::optional<QString> &title, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_title(title)
{
}

} // namespace tarnik
