/*
 * Keeps layer-style settings as dynamic Qt properties on the widget itself, and applies each one's
 * effect when it is set. Corner radius with clipping becomes a rounded mask, shadow settings
 * trigger a repaint, and a background image goes into the palette. installPropertyNames puts a
 * PropertyNames filter on the application, and that filter sees every dynamic property change on
 * any widget. So a layout that sets "cornerRadius" by name gets the same effect as calling
 * setCornerRadius. The getters read the properties back and give a default for any property that
 * was never set.
 */
#include "Controls/InspectableProperties.h"

#include "Platform/UI/Slider.h"
#include "Platform/UI/View.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QPainterPath>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace tarnik::Inspectable {

namespace {

// The names layouts give the properties; the values are kept on the widget under the same names.
constexpr const char *kCornerRadius = "cornerRadius";
constexpr const char *kMasksToBounds = "masksToBounds";
constexpr const char *kShadowRadius = "shadowRadius";
constexpr const char *kShadowOpacity = "shadowOpacity";
constexpr const char *kShadowOffset = "shadowOffset";
constexpr const char *kShadowColor = "shadowColor";
constexpr const char *kBgImage = "bgImage";
constexpr const char *kThumbImage = "thumbImage";
constexpr const char *kThumbImageSize = "thumbImageSize";

// Radius and clipping together clip the children too.
void applyMask(QWidget *view)
{
    // The mask needs both settings: clipping with radius 0, or a radius without clipping, removes
    // any mask set earlier and leaves the widget's own rectangle.
    if (masksToBounds(view) && cornerRadius(view) > 0.0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(view->rect()), cornerRadius(view), cornerRadius(view));
        // The rounded path covers the whole widget rectangle, with the same radius on both axes.
        View::mask(view, path, false);
    } else if (!view->mask().isEmpty()) {
        view->clearMask();
    }
    view->update();
}

// Carries out a property a layout set by name with QObject::setProperty, as the setter of the same
// name would.
class PropertyNames : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter only observes: it returns false on every path, so every event still reaches
        // the widget.
        if (event->type() != QEvent::DynamicPropertyChange || !watched->isWidgetType())
            return false;
        auto *view = static_cast<QWidget *>(watched);
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        const QVariant value = view->property(name.constData());
        // When the filter is installed, a setter's own setProperty also reaches this filter, so
        // applyMask runs a second time with the same inputs and the same result.
        if (name == kCornerRadius || name == kMasksToBounds) {
            applyMask(view);
        } else if (name == kShadowRadius || name == kShadowOpacity || name == kShadowOffset || name == kShadowColor) {
            view->update();
        } else if (name == kBgImage && value.isValid()) {
            // Only the background keeps the picture: the property reads as none again.
            setBgImage(view, value.value<QImage>());
            // Clearing the property raises another change event, where the value is invalid. That
            // event skips this branch and matches none of the slider names, so it stops there.
            view->setProperty(kBgImage, QVariant());
        } else if (auto *slider = dynamic_cast<Slider *>(view)) {
            if (name == kThumbImage) {
                // An invalid value passes none as the thumb picture, so removing the property by
                // name removes the thumb picture.
                setThumbImage(slider, value.isValid() ? std::optional<QImage>(value.value<QImage>()) : std::nullopt);
            } else if (name == kThumbImageSize && value.isValid()) {
                setThumbImageSize(slider, value.toDouble());
                // Cleared like the background image, so thumbImageSize keeps reading as 0 and the
                // cleared event does nothing.
                view->setProperty(kThumbImageSize, QVariant());
            }
        }
        return false;
    }
};

} // namespace

void installPropertyNames()
{
    const QString name = QStringLiteral("tarnikPropertyNames");
    QCoreApplication *app = QCoreApplication::instance();
    // The object name keeps the filter to one copy, so a second call returns early; with no
    // application object yet, nothing is installed.
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new PropertyNames(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

double cornerRadius(const QWidget *view)
{
    // A null view or an unset radius reads as 0, which means no mask.
    return view ? view->property(kCornerRadius).toDouble() : 0.0;
}

void setCornerRadius(QWidget *view, double radius)
{
    if (!view)
        return;
    view->setProperty(kCornerRadius, radius);
    applyMask(view);
}

bool masksToBounds(const QWidget *view)
{
    return view && view->property(kMasksToBounds).toBool();
}

void setMasksToBounds(QWidget *view, bool masks)
{
    if (!view)
        return;
    view->setProperty(kMasksToBounds, masks);
    applyMask(view);
}

double shadowRadius(const QWidget *view)
{
    // The layer's default shadow radius is 3.
    const QVariant v = view ? view->property(kShadowRadius) : QVariant();
    // An unset radius reads as 3, while an unset opacity reads as 0.
    return v.isValid() ? v.toDouble() : 3.0;
}

void setShadowRadius(QWidget *view, double radius)
{
    if (view) {
        view->setProperty(kShadowRadius, radius);
        view->update();
    }
}

float shadowOpacity(const QWidget *view)
{
    return view ? view->property(kShadowOpacity).toFloat() : 0.0f;
}

void setShadowOpacity(QWidget *view, float opacity)
{
    if (view) {
        view->setProperty(kShadowOpacity, opacity);
        view->update();
    }
}

QSizeF shadowOffset(const QWidget *view)
{
    const QVariant v = view ? view->property(kShadowOffset) : QVariant();
    // An unset offset reads as (0, -3), so the default shadow is cast upward.
    return v.isValid() ? v.toSizeF() : QSizeF(0, -3);
}

void setShadowOffset(QWidget *view, const QSizeF &offset)
{
    if (view) {
        view->setProperty(kShadowOffset, offset);
        view->update();
    }
}

std::optional<QColor> shadowColor(const QWidget *view)
{
    const QVariant v = view ? view->property(kShadowColor) : QVariant();
    if (!v.isValid())
        return std::nullopt;
    return v.value<QColor>();
}

void setShadowColor(QWidget *view, const std::optional<QColor> &color)
{
    if (!view)
        return;
    // None stores an invalid QVariant, which removes the property, so shadowColor reads none
    // again.
    view->setProperty(kShadowColor, color ? QVariant::fromValue(*color) : QVariant());
    view->update();
}

std::optional<QImage> bgImage(const QWidget *)
{
    return std::nullopt;
}

void setBgImage(QWidget *view, const std::optional<QImage> &image)
{
    if (!view || !image)
        return;
    QPalette palette = view->palette();
    // A QBrush made from an image tiles it across the whole Window area.
    palette.setBrush(QPalette::Window, QBrush(*image));
    view->setPalette(palette);
    // Without auto-fill, the Window brush in the palette would not be painted behind the widget.
    view->setAutoFillBackground(true);
}

std::optional<QImage> thumbImage(const Slider *slider)
{
    return slider ? slider->thumbImage() : std::nullopt;
}

void setThumbImage(Slider *slider, const std::optional<QImage> &image)
{
    if (slider)
        slider->setThumbImage(image);
}

double thumbImageSize(const Slider *)
{
    return 0.0;
}

void setThumbImageSize(Slider *slider, double size)
{
    // The size only sets the cap inset of an existing thumb picture; with no picture set, it is
    // ignored.
    if (!slider || !slider->thumbImage())
        return;
    slider->setThumbCapInset(size);
}

std::optional<double> thumbImageCapInset(const Slider *slider)
{
    return slider ? slider->thumbCapInset() : std::nullopt;
}

} // namespace tarnik::Inspectable
