/*
 * Declares the share action that shows the file in the preview screen, and exposes the data source
 * kept by that screen; the source is held weakly.
 */
#pragma once

#include "ImportEditor/BaseActivity.h"
#include "Platform/UI/PreviewDataSource.h"

namespace tarnik {

// "Preview": the file in the preview screen.
class PreviewActivity : public BaseActivity
{
    Q_OBJECT
public:
    explicit PreviewActivity(ViewController *presentingViewController, QObject *parent = nullptr);

    QString activityTitle() const override;
    QIcon activityImage() const override;
    void perform() override;

    PreviewDataSource *previewDataSource() const { return m_previewDataSource; }

private:
    QPointer<PreviewDataSource> m_previewDataSource;
};

} // namespace tarnik
