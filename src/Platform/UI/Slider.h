#pragma once

#include "Platform/UI/AccessibleValue.h"

#include <QColor>
#include <QImage>
#include <QSlider>
#include <functional>
#include <optional>

namespace tarnik {

// The toolkit's slider: a horizontal value from 0 to 1 on a thin track in two
// tints (left of the thumb, right of it), a thumb picture, and a picture at
// each end of the track (the minimum and maximum value images). Without a
// thumb picture the toolkit's round white thumb shows; an empty picture
// shows no thumb at all (bars that only show progress).
//
// A press anywhere on the track picks the thumb up there, as desktop
// sliders do, and the drag follows the pointer. Editing begins, changes and
// ends through QSlider's sliderPressed, sliderMoved and sliderReleased;
// valueChanged follows every change, the program's included.
//
// To screen readers it is a slider whose value reads as its owner's value
// formatter says ("1:23 of 4:00", "60 %"; the bare value without one), and
// it tells them of the changes the user makes (keys, the pointer, a screen
// reader setting it), never of the owner's own (a playing song moving the
// thumb): see AccessibleValue. Like the toolkit's slider it takes no keyboard focus unless
// its owner gives it a focus policy; with the focus, a ring shows around it,
// the arrows move it by a step, Page Up and Page Down by a page, Home and End
// to its ends, and the keys edit it as a drag does: the first press picks
// the thumb up (sliderPressed), each step moves it (sliderMoved) and letting
// go of the key puts it down (sliderReleased), so held keys that repeat make
// one edit, not one per repeat. A key's step counts from where the thumb
// stands after sliderPressed, so an owner whose value moves on by itself
// (a playing song) puts the thumb where it is now there. On X a held key
// repeats as a release and a press with one timestamp, and the toolkit does
// not always see the pair in time to mark the release as a repeat: a release
// is only the real one when no press of the pair follows it within
// kReleaseGrace seconds, so the edit ends that much after the key is let go.
// GUI thread only.
class Slider : public QSlider, public AccessibleValue
{
    Q_OBJECT
public:
    static constexpr int kSteps = 10000;
    static constexpr double kReleaseGrace = 0.08;

    explicit Slider(QWidget *parent = nullptr);

    double fraction() const { return double(value() - minimum()) / std::max(1, maximum() - minimum()); }
    // Values outside 0 to 1 are clamped; one that is not a number reads 0.
    void setFraction(double fraction);
    // Where the thumb stands while the user drags it (the value follows on release).
    double positionFraction() const
    {
        return double(sliderPosition() - minimum()) / std::max(1, maximum() - minimum());
    }

    // How a value (between minimum() and maximum()) reads to screen readers. A lambda gives its
    // return type as QString: with QStringBuilder, a deduced one would hold references to
    // temporaries that are gone by the time the text is made.
    using ValueFormatter = std::function<QString(int value)>;
    void setValueFormatter(ValueFormatter formatter) { m_formatter = std::move(formatter); }
    // The text of where the thumb stands.
    QString valueText() const;
    // An edit under way that a key began (and not the pointer).
    bool isKeyEdit() const { return m_editKey.has_value(); }

    // AccessibleValue: the value is where the thumb stands.
    double accessibleCurrentValue() const override { return sliderPosition(); }
    double accessibleMinimumValue() const override { return minimum(); }
    double accessibleMaximumValue() const override { return maximum(); }
    double accessibleStepSize() const override { return singleStep(); }
    QString accessibleValueText() const override { return valueText(); }
    // Moves the thumb there as one edit of the user's (picked up, moved, put down).
    void setAccessibleCurrentValue(double value) override;

    // The thumb picture for the normal state: none for the toolkit's thumb,
    // an empty picture for no thumb.
    std::optional<QImage> thumbImage() const { return m_thumb; }
    void setThumbImage(const std::optional<QImage> &image);
    // Set when the thumb picture was made resizable with these cap insets; a
    // new picture drops it.
    std::optional<double> thumbCapInset() const { return m_thumbCapInset; }
    void setThumbCapInset(std::optional<double> inset);

    QColor minimumTrackTintColor() const { return m_minimumTrackTint; }
    void setMinimumTrackTintColor(const QColor &color);
    QColor maximumTrackTintColor() const { return m_maximumTrackTint; }
    void setMaximumTrackTintColor(const QColor &color);
    QImage minimumValueImage() const { return m_minimumValueImage; }
    void setMinimumValueImage(const QImage &image);
    QImage maximumValueImage() const { return m_maximumValueImage; }
    void setMaximumValueImage(const QImage &image);
    double trackHeight() const { return m_trackHeight; }
    void setTrackHeight(double height);

    // Where the track and the thumb are drawn now, in the slider's coordinates.
    QRectF trackRect() const;
    QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QSizeF thumbSize() const;
    double thumbCentre(double fraction) const;
    int valueAt(double x) const;
    // Where a key takes the thumb from `from`; none for keys that do not move it.
    std::optional<int> keyTarget(const QKeyEvent *event, int from) const;
    // Ends an edit the keyboard began (a key let go, the focus gone, the pointer pressed).
    void endKeyEdit();
    // Moves the thumb for the user; screen readers hear of it when it moved.
    void moveThumb(int position);

    ValueFormatter m_formatter;
    std::optional<QImage> m_thumb;
    std::optional<double> m_thumbCapInset;
    QColor m_minimumTrackTint = QColor(0x00, 0x7a, 0xff);
    QColor m_maximumTrackTint = QColor(0xb7, 0xb7, 0xb7);
    QImage m_minimumValueImage;
    QImage m_maximumValueImage;
    double m_trackHeight = 2.0;
    // The key whose press began the edit under way, if the keyboard began it.
    std::optional<int> m_editKey;
    // The timestamp of a release that ends the key's edit unless the press of a repeat follows;
    // its count tells the pending end from one a later edit made stale.
    std::optional<quint64> m_pendingRelease;
    quint64 m_releaseCount = 0;
};

} // namespace tarnik
