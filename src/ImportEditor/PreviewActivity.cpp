/*
 * Offers the "Preview" action: perform opens the URL in the preview screen over the presenting
 * controller, and finishes the activity through the callback it hands that screen.
 */
#include "ImportEditor/PreviewActivity.h"

#include "App/Globals.h"
#include "Entries/EntryImages.h"
#include "Platform/UI/PreviewController.h"
#include "Platform/UI/PreviewDataSource.h"
#include "Platform/UI/PreviewItem.h"

#include <QPixmap>

namespace tarnik {

PreviewActivity::PreviewActivity(ViewController *presentingViewController, QObject *parent)
    : BaseActivity(presentingViewController, parent)
{
}

QString PreviewActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Preview"));
}

QIcon PreviewActivity::activityImage() const
{
    return QIcon(QPixmap::fromImage(EntryImages::named(QStringLiteral("activityPreview"), 60)));
}

void PreviewActivity::perform()
{
    // Without a URL or a screen to present from, nothing can be shown, so the activity ends as
    // failed.
    if (!m_url || !m_presentingViewController) {
        activityDidFinish(false);
        return;
    }
    // The preview outlives the share sheet and its actions, so it owns its data source.
    QPointer<PreviewActivity> self(this);
    m_previewDataSource
        = PreviewDataSource::present(m_presentingViewController, std::make_shared<PreviewItem>(*m_url, std::nullopt), [self] {
              // The weak pointer makes a late callback harmless once this activity is deleted.
              if (self)
                  self->activityDidFinish(true);
          });
}

} // namespace tarnik
