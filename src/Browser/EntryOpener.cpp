#include "Browser/EntryOpener.h"

#include "App/Globals.h"
#include "Browser/EntryCell.h"
#include "Browser/EntryImageView.h"
#include "Platform/UI/PreviewDataSource.h"
#include "Platform/UI/PreviewItem.h"
#include "Entries/Entry.h"
#include "Entries/EntryViewModel.h"
#include "Entries/EntryViewModelController.h"
#include "Entries/ImageFile.h"
#include "ImportEditor/ImageViewerController.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/PreviewController.h"
#include "Platform/UI/ViewController.h"

#include <QFileInfo>

namespace tarnik {

EntryOpener::EntryOpener(ViewController *screen, EntryViewModelController &model, Actions actions)
    : QObject(screen)
    , m_screen(screen)
    , m_model(model)
    , m_actions(std::move(actions))
{
}

void EntryOpener::open(const IndexPath &indexPath, EntryCell *cell)
{
    if (!cell || indexPath.item >= m_model.numberOfViewModels())
        return;
    const std::shared_ptr<EntryViewModel> viewModel = m_model.viewModel(indexPath.item);
    if (!viewModel)
        return;
    const std::shared_ptr<Entry> entry = m_model.entry(indexPath.item);
    const quint64 tap = ++m_taps;
    // A row listed by its name and first bytes alone may hold no media: its file is probed first
    // (on a worker; the row shows selected meanwhile), so the tap plays a song or previews any
    // other file the first time. The listed row settles in place. A later tap, or the screen
    // leaving, drops the answer.
    if (viewModel->isTypeProvisional() && entry) {
        QPointer<EntryOpener> self(this);
        QPointer<EntryCell> target(cell);
        m_model.settleEntryType(entry, [self, target, viewModel, entry, tap] {
            if (!self)
                return;
            if (self->overtaken(tap, target))
                return;
            if (target)
                self->openAs(entry->type(), viewModel, entry, target);
            else
                self->m_lastTapped = nullptr;
        });
        m_lastTapped = cell;
        return;
    }
    m_lastTapped = cell;
    openAs(viewModel->type(), viewModel, entry, cell);
}

bool EntryOpener::overtaken(quint64 tap, EntryCell *target) const
{
    if (tap == m_taps)
        return false;
    if (target && target != m_lastTapped)
        target->setSelected(false);
    return true;
}

void EntryOpener::openAs(EntryType type, const std::shared_ptr<EntryViewModel> &viewModel,
    const std::shared_ptr<Entry> &entry, EntryCell *cell)
{
    QPointer<EntryOpener> self(this);
    QPointer<EntryCell> target(cell);
    switch (type) {
    case EntryType::directory: {
        m_actions.enterDirectory(viewModel->url());
        cell->setSelected(false);
        break;
    }
    case EntryType::exportable: {
        // The queue holds only what the probe calls media: files listed by their signature alone
        // are probed first, on workers (at once when none is left). A later tap overtakes this one.
        const quint64 tap = m_taps;
        m_model.settleExportableEntries([self, entry, tap] {
            if (!self || !entry || tap != self->m_taps)
                return;
            const QList<std::shared_ptr<Entry>> &queue = self->m_model.exportableEntries();
            const qsizetype position = queue.indexOf(entry);
            if (position < 0)
                return;
            self->m_actions.play(queue, int(position));
        });
        Dispatch::mainAfter(0.5, [target] {
            if (target)
                target->setSelected(false);
        });
        break;
    }
    case EntryType::image: {
        if (!entry) {
            cell->setSelected(false);
            break;
        }
        // The picture decodes off the GUI thread, at the size the viewer shows: a huge picture
        // takes its time without freezing the window. The entry is only read here.
        const QImage loaded = entry->image();
        if (!loaded.isNull()) {
            presentImageViewer(entry, target, loaded);
            break;
        }
        const std::weak_ptr<Entry> weakEntry = entry;
        const QString file = entry->path();
        Dispatch::global([self, target, weakEntry, file] {
            const QImage picture = ImageFile::read(file, QSize(4096, 4096));
            Dispatch::main([self, target, weakEntry, picture] {
                if (self)
                    self->presentImageViewer(weakEntry.lock(), target, picture);
            });
        });
        break;
    }
    case EntryType::regular: {
        // A file named or made like a song or a video in which the probe found nothing to play
        // (a broken header, no frames at all) would preview as an empty player whose Play does
        // nothing: the tap says it cannot be played instead, as a refused song does. Which page
        // the preview would show is read from the file's name and first bytes, on a worker.
        const quint64 tap = m_taps;
        const QString file = viewModel->url();
        const QString title = viewModel->title();
        const QString name = entry && !entry->name().isEmpty() ? entry->name() : QFileInfo(file).fileName();
        Dispatch::global([self, target, file, title, name, tap] {
            const bool isMedia = PreviewController::kindOf(file) == PreviewController::Kind::media;
            Dispatch::main([self, target, file, title, name, tap, isMedia] {
                if (!self)
                    return;
                if (self->overtaken(tap, target))
                    return;
                if (isMedia) {
                    showCannotPlayAlert(name, self->m_screen);
                    if (target)
                        target->setSelected(false);
                    return;
                }
                self->m_previewDataSource = PreviewDataSource::present(self->m_screen,
                    std::make_shared<PreviewItem>(QUrl::fromLocalFile(file), title), [target] {
                        if (target)
                            target->setSelected(false);
                    });
            });
        });
        break;
    }
    }
}

void EntryOpener::presentImageViewer(const std::shared_ptr<Entry> &entry, EntryCell *cell, const QImage &picture)
{
    QPointer<EntryCell> target(cell);
    if (!entry) {
        if (target)
            target->setSelected(false);
        return;
    }
    // The viewer shows the picture the entry loaded, or the one decoded at screen size for the tap.
    // Only a file that gives no picture at all goes to the document preview.
    if (!picture.isNull()) {
        // The viewer grows out of the row's picture and shrinks back into it.
        auto *viewer = new ImageViewerController(target ? target->imageView() : nullptr, picture);
        // Named by the file it shows, as screen readers announce it.
        viewer->setTitle(entry->name().isEmpty() ? entry->title() : entry->name());
        m_screen->present(viewer, true, [target] {
            if (target)
                target->setSelected(false);
        });
        return;
    }
    m_previewDataSource
        = PreviewDataSource::present(m_screen, std::make_shared<PreviewItem>(entry->url(), entry->title()), [target] {
              if (target)
                  target->setSelected(false);
          });
}

} // namespace tarnik
