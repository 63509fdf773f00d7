/*
 * An application-wide event filter clicks a focused, enabled button when Return or Enter is
 * pressed with no modifier other than the keypad one. Push buttons that are default or
 * auto-default are passed over, as is every other event. install() creates the single filter once,
 * parents it to the application object and installs it there, so it sees key presses for every
 * object.
 */
#include "Platform/UI/ButtonKeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace tarnik::ButtonKeys {

namespace {

class ReturnPresses : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !button->hasFocus()
            || !button->isEnabled())
            return QObject::eventFilter(watched, event);
        if (auto *push = qobject_cast<QPushButton *>(button); push && (push->autoDefault() || push->isDefault()))
            return QObject::eventFilter(watched, event);
        key->accept();
        // An auto-repeated press is still accepted and consumed, so holding the key clicks only
        // once.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

void install()
{
    static ReturnPresses *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new ReturnPresses;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace tarnik::ButtonKeys
