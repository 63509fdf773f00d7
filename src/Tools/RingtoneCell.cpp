/*
 * Draws the rows of the ringtones list. RingtoneCell places an icon, a title and a bottom line by
 * hand in layoutContent. Whenever the table selects or highlights it, updateState recolours its
 * tint, its selected background and the line. RingtoneFooterCell is a word-wrapping label in a
 * vertical layout.
 */
#include "Tools/RingtoneCell.h"

#include "App/Constants.h"
#include "App/Extensions.h"
#include "Entries/Entry.h"
#include "Platform/Bundle.h"
#include "Platform/UI/SvgIcon.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace tarnik {

namespace {

// A palette colour only shows on a widget that fills its own background, hence the autofill. A
// null view is ignored.
void setBackground(QWidget *view, const QColor &color)
{
    if (!view)
        return;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

} // namespace

QColor RingtoneCell::Constants::selectedTintColor()
{
    // Built once on the first call and kept for the rest of the program.
    static const QColor color = colorWithHex(u"25b2cc");
    return color;
}

QColor RingtoneCell::Constants::lineColor()
{
    static const QColor color = colorWithHex(u"c8c7cc");
    return color;
}

RingtoneCell::RingtoneCell(QWidget *parent)
    : TableViewCell(CellStyle::default_, QStringLiteral("ringtoneCellIdentifier"), parent)
{
    m_imgView = new QLabel(contentView());
    m_imgView->setObjectName(QStringLiteral("imgView"));
    if (const auto path
        = Bundle::main().pathForResource(QStringLiteral("ringtone"), QStringLiteral("svg"), QStringLiteral("images")))
        m_imgView->setPixmap(svgIcon(*path).pixmap(QSize(28, 28), devicePixelRatioF()));
    m_imgView->setAlignment(Qt::AlignCenter);
    m_imgView->setAccessibleName(QStringLiteral("Ringtone"));

    m_title = new QLabel(contentView());
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(Common::defaultFont());
    m_title->setStyleSheet(QStringLiteral("color: black;"));

    m_line = new QWidget(this);
    m_line->setObjectName(QStringLiteral("line"));
    // The empty selected background is coloured by the cell's own state.
    setSelectedBackgroundView(new QWidget);
    // Gives the line and the background their unselected colours from the start, before any
    // selection call.
    updateState(false);
}

void RingtoneCell::layoutContent()
{
    TableViewCell::layoutContent();
    const QRect content = contentView()->rect();
    m_imgView->setGeometry(12, 0, 32, content.height());
    // The title starts at 56 and leaves 12 at the right. A 320-wide content gets a 252-wide title,
    // and content under 68 wide gets a zero-width one.
    m_title->setGeometry(56, 0, std::max(0, content.width() - 68), content.height());
    // The line runs under the text, as far as the row's right edge.
    const QPoint origin = contentView()->mapTo(this, QPoint(56, 0));
    // The line is a child of the cell, not of the content view, so its start is mapped. With the
    // content view shifted 40 right, the line starts at 96. It is one pixel high, on the cell's
    // last row.
    m_line->setGeometry(origin.x(), height() - 1, std::max(0, width() - origin.x()), 1);
    // Raised so the content view does not cover it.
    m_line->raise();
}

void RingtoneCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    // A selected row that loses its highlight keeps its selected look.
    updateState(selected || isHighlighted());
}

void RingtoneCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    updateState(highlighted || isSelected());
}

void RingtoneCell::updateState(bool on)
{
    // The tint shows only on a row that is both on and in editing; otherwise it is transparent.
    setTintColor(on && isEditing() ? Constants::selectedTintColor() : QColor(Qt::transparent));
    setBackground(selectedBackgroundView(), on ? selectedCellColor() : QColor(Qt::transparent));
    setBackground(m_line, on ? QColor(Qt::white) : Constants::lineColor());
}

RingtoneFooterCell::RingtoneFooterCell(QWidget *parent)
    : TableViewCell(CellStyle::default_, QStringLiteral("footerCellIdentifier"), parent)
{
    m_titleLabel = new QLabel(contentView());
    m_titleLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(contentView());
    layout->addWidget(m_titleLabel);
}

} // namespace tarnik
