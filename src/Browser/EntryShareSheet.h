#pragma once

#include "Platform/UI/PopoverPresentationController.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace tarnik {

class Entry;
class EntryCell;
class ViewController;

// The share sheet of one browser entry: its import actions, Preview and Open In, then the
// desktop's services. On pads it is a popover anchored at the row's picture (a small anchor view
// of its own, removed when the sheet finishes) or at a button; when the window changes size the
// popover points at the middle of the browser screen instead, and an outside tap is the sheet's
// own to answer.
//
// A child of the browser screen it serves, which is also the first of the sheet's items. GUI
// thread only; an entry's file is read on a worker.
class EntryShareSheet : public QObject, public PopoverPresentationControllerDelegate
{
public:
    // Asked instead of a sheet for audio the player cannot read: the offer of a copy, shown on
    // the presenter.
    using ConversionOffer = std::function<void(const std::shared_ptr<Entry> &entry, ViewController *presenter)>;

    EntryShareSheet(ViewController *screen, ConversionOffer offerConversion);

    // The sheet for a row's entry once its metadata have loaded (on a worker when they must be
    // read), presented by the screen and anchored at the row (nowhere when the row has gone
    // meanwhile). A later request of either kind makes this one's answer stale.
    void presentForRow(const std::shared_ptr<Entry> &entry, EntryCell *cell);
    // The sheet for an entry once its metadata have loaded (on a worker when they must be read),
    // presented by presenter (the full player) and anchored at sourceView (its share button);
    // nothing when either has gone or a later request came meanwhile.
    void presentOver(const std::shared_ptr<Entry> &entry, QWidget *sourceView, ViewController *presenter);
    // The sheet for a loaded entry, anchored at sourceView (a row or a button) on pads.
    void present(const std::shared_ptr<Entry> &entry, QWidget *sourceView, ViewController *presentingViewController);

    // The anchor made in a row's picture while its sheet is up.
    QWidget *popoverSourceView() const { return m_popoverSourceView; }

    // PopoverPresentationControllerDelegate
    void popoverPresentationControllerWillReposition(
        PopoverPresentationController *popover, QRectF &rect, QWidget *&view) override;
    bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController *popover) override;

private:
    QPointer<ViewController> m_screen;
    ConversionOffer m_offerConversion;
    QPointer<QWidget> m_popoverSourceView;
    // The latest request for a sheet; the answer to an earlier one is dropped.
    quint64 m_request = 0;
};

} // namespace tarnik
