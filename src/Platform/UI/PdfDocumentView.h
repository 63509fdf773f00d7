#pragma once

#include <QString>

class QWidget;

namespace tarnik::PdfDocumentView {

// A view of the PDF document at `path`, its pages one under another and fitted to its width, or
// null when the document does not load or has no page. In the media library (Qt PDF, with its
// renderer, is a library a launch has no use for); the app reaches it through MediaModule. GUI thread.
QWidget *make(const QString &path, QWidget *parent);

} // namespace tarnik::PdfDocumentView
