#include "Platform/UI/PdfDocumentView.h"

#include <QPdfDocument>
#include <QPdfView>

namespace tarnik::PdfDocumentView {

QWidget *make(const QString &path, QWidget *parent)
{
    // The document belongs to the parent and is made first, so it goes before the view does: a
    // document that closes under a view being taken apart reports to a view that is half gone.
    auto *document = new QPdfDocument(parent);
    if (document->load(path) != QPdfDocument::Error::None || document->pageCount() < 1) {
        delete document;
        return nullptr;
    }
    auto *pdf = new QPdfView(parent);
    pdf->setObjectName(QStringLiteral("PreviewPdf"));
    pdf->setDocument(document);
    pdf->setPageMode(QPdfView::PageMode::MultiPage);
    pdf->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    return pdf;
}

} // namespace tarnik::PdfDocumentView
