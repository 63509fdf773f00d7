#pragma once

#include "ImportEditor/BaseActivity.h"
#include "Platform/UI/DocumentInteractionController.h"

class QWidget;

namespace tarnik {

// "Open In...": the applications that open the file. The menu points at the
// source view (the presenting screen's view when there is none); on pads, when
// an anchor view is given, at the centre of that view instead, so a popover
// from a browser row points at the row's image rather than its corner.
class OpenInActivity : public BaseActivity
{
    Q_OBJECT
public:
    OpenInActivity(QWidget *sourceView, ViewController *presentingViewController, QWidget *anchorView = nullptr,
        QObject *parent = nullptr);

    QString activityTitle() const override;
    QIcon activityImage() const override;
    void prepare(const QVariantList &items) override;
    void perform() override;
    void finish();

    DocumentInteractionController *documentInteractionController() const { return m_documentInteractionController; }
    QWidget *sourceView() const { return m_sourceView; }
    QWidget *anchorView() const { return m_anchorView; }
    QWidget *popoverSourceView() const { return m_popoverSourceView; }

private:
    QPointer<DocumentInteractionController> m_documentInteractionController;
    QPointer<QWidget> m_sourceView;
    QPointer<QWidget> m_anchorView;
    QPointer<QWidget> m_popoverSourceView;
};

} // namespace tarnik
