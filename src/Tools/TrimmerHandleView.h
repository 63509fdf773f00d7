#pragma once

#include "Platform/UI/AccessibleValue.h"

#include <QColor>
#include <QWidget>
#include <functional>

namespace tarnik {

// A start or end marker of the trimmer: a bar with a grip, drawn in its tint.
// It moves by translation only: its frame stays where the layout put it and
// the translation shifts it sideways.
//
// It is also a keyboard control and, to screen readers, a slider whose value
// is the time it marks: with the focus (Tab), a ring shows around it, the
// arrows ask to move it by kStep seconds, Page Up and Page Down by kPage
// seconds, Home and End to the ends of the room it has. It only asks
// (moveRequested); its owner moves it, then gives it its new time with
// setTime(). GUI thread only.
class TrimmerHandleView : public QWidget, public AccessibleValue
{
    Q_OBJECT

public:
    static constexpr double kStep = 1.0;
    static constexpr double kPage = 10.0;

    explicit TrimmerHandleView(QWidget *parent = nullptr);

    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QRect restFrame() const { return m_restFrame; }
    void setRestFrame(const QRect &frame);
    double translation() const { return m_translation; }
    void setTranslation(double dx);

    // The time it marks, in seconds, and the room it has to move in.
    double time() const { return m_time; }
    double minimumTime() const { return m_minimumTime; }
    double maximumTime() const { return m_maximumTime; }
    void setTime(double seconds, double minimum, double maximum);
    // How a time reads to screen readers.
    void setTimeFormatter(std::function<QString(double seconds)> formatter) { m_formatter = std::move(formatter); }

    // AccessibleValue.
    double accessibleCurrentValue() const override { return m_time; }
    double accessibleMinimumValue() const override { return m_minimumTime; }
    double accessibleMaximumValue() const override { return m_maximumTime; }
    double accessibleStepSize() const override { return kStep; }
    QString accessibleValueText() const override;
    void setAccessibleCurrentValue(double seconds) override;

Q_SIGNALS:
    // The user asked from the keyboard (or a screen reader) to move it to this time, already kept
    // within its room.
    void moveRequested(double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void place();
    void request(double seconds);

    QColor m_tint;
    int m_tag = -1;
    QRect m_restFrame;
    double m_translation = 0;
    double m_time = 0;
    double m_minimumTime = 0;
    double m_maximumTime = 0;
    std::function<QString(double)> m_formatter;
};

} // namespace tarnik
