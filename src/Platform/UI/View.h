#pragma once

#include "Platform/UI/TimingFunction.h"

#include <QPainterPath>
#include <QRect>
#include <QTransform>
#include <functional>

class QWidget;
class QObject;

namespace tarnik {

// Helpers that give a QWidget the view properties screens animate: a frame,
// an alpha, a transform (kept on the widget for the widgets that paint with
// it), and the block-style animation of the phone toolkit: changes made
// through these setters inside animate() move from their current values to
// the new ones over the duration instead of jumping. GUI thread only.
namespace View {

QRect frame(const QWidget *view);
void setFrame(QWidget *view, const QRect &frame);
double alpha(const QWidget *view);
void setAlpha(QWidget *view, double alpha);
QTransform transform(const QWidget *view);
void setTransform(QWidget *view, const QTransform &transform);
// Any real-valued Qt property of an object (for example a custom view's).
void setValue(QObject *object, const char *property, double value);

// The property name under which a widget keeps its transform.
inline constexpr const char *kTransformProperty = "tarnikTransform";

void animate(double duration, const std::function<void()> &changes, std::function<void(bool finished)> completion = {},
    double delay = 0.0, TimingFunction timing = TimingFunction::easeInOut());
void animateSpring(double duration, double delay, double dampingRatio, double initialVelocity,
    const std::function<void()> &changes, std::function<void(bool finished)> completion = {});
// Runs changes at once even inside an animate() block.
void performWithoutAnimation(const std::function<void()> &changes);

// The now-playing wiggle: a repeating rotation ("rotation", key path
// "transform.rotation.z", -0.03 to 0.03 rad) and bounce ("bounce",
// "transform.translation.y", 2 to 0 pt), each with its own random duration.
// Their current values are kept as properties named by the key paths.
void startWiggling(QWidget *view);
void stopWiggling(QWidget *view);

// Masks the view to a shape; with invert, to everything but the shape.
// A new mask replaces an earlier one.
void mask(QWidget *view, const QRectF &rect, bool invert);
void mask(QWidget *view, const QPainterPath &path, bool invert);

// Gives the keyboard's focus to the control the view names as its first (setFirstControl), else
// to the first control inside the view that Tab would reach (a list, a button), or to the view
// itself when it has none.
void focusFirstControl(QWidget *view);
// Names the control a screen's focus starts on when it comes: its list, say, under a button above
// it that Tab reaches first. Unlike a focus proxy, it leaves the Tab order alone: a focus proxy
// made Tab from before the screen jump over that button to the list.
void setFirstControl(QWidget *view, QWidget *control);
// The focus is on the view or inside it.
bool containsFocus(const QWidget *view);

// The view shows on screen as far as its ancestors let it: it is visible, neither it nor an
// ancestor is fully transparent, and some of it lies inside what every ancestor shows (a band slid
// above its parent, or a row scrolled out of its list, does not). Screen readers are told the same.
bool isShownOnScreen(const QWidget *view);
// The role a plain container gives screen readers in place of a filler's (the card of an alert
// is an alert, a sheet's a dialog). Its name is the widget's accessible name.
void setAccessibleRole(QWidget *view, int role);
int accessibleRole(const QWidget *view);
// Has screen readers read out a short notice that shows and goes (a banner, a loader's message):
// a notification named by the text comes into view inside it. Call it when the notice can be
// seen; again for each new text.
void announce(QWidget *notice, const QString &text);
// Has screen readers say a focused control's new name (Grid that became List): the control is
// told of as newly focused under its new name. Screen readers that take a name change only as
// a changed property (Orca 43 with Qt's bridge) otherwise say nothing. Nothing for a control
// without the focus.
void sayNewName(QWidget *control);
// The object a screen reader holds as the focus in the focused widget (the widget, or the row
// the keyboard stands on in it) is gone for screen readers at once: for a screen that is leaving,
// just before the focus moves out of it. A screen reader compares the new focus with the old
// one, and Orca 43 drops all it was to say when the old one dies halfway through; one it finds
// gone already, it leaves aside. The widget gets a new object when it is next asked for one.
void retireAccessibleFocus(QWidget *focus);
// Gives the widget the focus as a focus new to screen readers: its object, and the row the
// keyboard stands on in it, are made afresh. A screen reader that never heard the focus leave
// them (it was behind, and the screen the focus went to went first) still holds them as its
// focus, and takes a focus that comes back to them for a repeat: Orca 43 then says nothing.
void focusAsNew(QWidget *widget, Qt::FocusReason reason);

// Runs then once, queued behind the view's next paint: by the time it runs, that frame has gone
// to the screen. For work that the frame does not show, kept off the way to it. Dropped when
// context goes first.
void afterNextPaint(QWidget *view, QObject *context, std::function<void()> then);

} // namespace View

} // namespace tarnik

namespace tarnik::View {
// Makes `child` a visible subview of `parent`, on top of its siblings.
void addSubview(QWidget *parent, QWidget *child);
// A picture of the view as it looks now, in a new parentless widget of the
// view's size (the snapshots that transitions slide around).
QWidget *snapshotView(QWidget *view);
// Takes a view out of its parent and hides it (a parentless widget is never
// shown on its own).
void removeFromSuperview(QWidget *view);
} // namespace tarnik::View
