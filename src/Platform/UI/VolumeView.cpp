/*
 * Binds a slider, both ways, to a SystemVolume. Moving the slider writes its fraction to the
 * volume, while volume and mute signals move the slider through follow. follow sets m_updating, so
 * the valueChanged it causes is not written back. Without an explicit volume, the shared one is
 * attached on the first volume() call or show.
 */
#include "Platform/UI/VolumeView.h"

#include "Platform/UI/Slider.h"

#include <algorithm>
#include <cmath>

namespace tarnik {

VolumeView::VolumeView(QWidget *parent, SystemVolume *volume)
    : QWidget(parent)
    , m_slider(new Slider(this))
{
    m_slider->setAccessibleName(QStringLiteral("Volume"));
    m_slider->setValueFormatter([slider = m_slider](int value) -> QString {
        // For a range of 0 to 200, a value of 50 gives 0.25, shown as "25 %". max(1, …) keeps an
        // empty range from dividing by zero.
        const double fraction = double(value - slider->minimum()) / std::max(1, slider->maximum() - slider->minimum());
        return QString::number(std::lround(fraction * 100.0)) + QStringLiteral(" %");
    });
    connect(m_slider, &Slider::valueChanged, this, [this] {
        if (m_updating)
            return;
        if (SystemVolume *target = this->volume())
            target->setVolume(m_slider->fraction());
    });
    if (volume)
        attach(volume);
}

SystemVolume *VolumeView::volume()
{
    // attach runs once here, because it sets m_attached; calling it again would add another pair
    // of connections.
    if (!m_attached)
        attach(&SystemVolume::shared());
    return m_volume;
}

void VolumeView::attach(SystemVolume *volume)
{
    m_attached = true;
    m_volume = volume;
    // The lambdas read m_volume, and the connections end with this view as their context.
    connect(volume, &SystemVolume::volumeChanged, this, [this](double v) { follow(v, m_volume->isMuted()); });
    connect(volume, &SystemVolume::mutedChanged, this, [this](bool muted) { follow(m_volume->volume(), muted); });
    follow(volume->volume(), volume->isMuted());
}

void VolumeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    volume();
}

QImage VolumeView::volumeThumbImage() const
{
    return m_slider->thumbImage().value_or(QImage());
}

void VolumeView::setVolumeThumbImage(const QImage &image)
{
    m_slider->setThumbImage(image);
}

void VolumeView::setShowsVolumeSlider(bool shows)
{
    m_showsVolumeSlider = shows;
    m_slider->setVisible(shows);
}

void VolumeView::follow(double volume, bool muted)
{
    m_updating = true;
    // Muted shows as an empty slider; the stored volume is not touched.
    m_slider->setFraction(muted ? 0.0 : volume);
    m_updating = false;
}

void VolumeView::resizeEvent(QResizeEvent *)
{
    m_slider->setGeometry(rect());
}

} // namespace tarnik
