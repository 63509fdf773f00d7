/*
 * Gives each collection view cell a content widget that always covers the whole cell, background
 * views stacked behind it and restacked whenever the selected or highlighted flag changes, and an
 * accessibility factory, installed once per process, that presents these cells through
 * ListItemAccessible.
 */
#include "Platform/UI/CollectionViewCell.h"

#include "Platform/UI/ListItemAccessible.h"

#include <QAccessible>
#include <mutex>

namespace tarnik {

namespace {

// Qt asks each installed factory by class name; returning null for any other class or a non-widget
// leaves the object to other factories or the default interface.
QAccessibleInterface *collectionCellAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("tarnik::CollectionViewCell") && object && object->isWidgetType())
        return new ListItemAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

CollectionViewCell::CollectionViewCell(QWidget *parent)
    : CollectionReusableView(parent)
    , m_contentView(new QWidget(this))
{
    // The static once_flag installs the factory only on the first cell constructed, so later cells
    // never register it again.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&collectionCellAccessibleFactory); });
    m_contentView->setObjectName(QStringLiteral("contentView"));
}

void CollectionViewCell::setBackgroundView(QWidget *view)
{
    if (m_backgrounds.setBackground(this, view))
        updateBackgrounds();
}

void CollectionViewCell::setSelectedBackgroundView(QWidget *view)
{
    if (m_backgrounds.setSelectedBackground(this, view))
        updateBackgrounds();
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateBackgrounds();
}

void CollectionViewCell::prepareForReuse()
{
    CollectionReusableView::prepareForReuse();
    // Dimming is cleared after the base reset, so a reused cell starts undimmed until the
    // collection view dims it again.
    m_dimmed = false;
}

void CollectionViewCell::resizeEvent(QResizeEvent *event)
{
    CollectionReusableView::resizeEvent(event);
    m_contentView->setGeometry(rect());
    m_backgrounds.fit(rect());
}

void CollectionViewCell::updateBackgrounds()
{
    // Either flag passes true, so a highlighted but unselected cell is stacked the same way as a
    // selected one.
    m_backgrounds.stack(m_contentView, m_selected || m_highlighted);
}

} // namespace tarnik
