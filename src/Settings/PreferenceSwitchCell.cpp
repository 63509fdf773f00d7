/*
 * Builds a settings row with a word-wrapping title on the left and a switch pinned to the right
 * edge. The two are placed again, and the switch renamed after the title, each time the cell lays
 * out its content.
 */
#include "Settings/PreferenceSwitchCell.h"

#include "App/Constants.h"
#include "Platform/UI/Switch.h"

#include <QLabel>

namespace tarnik {

PreferenceSwitchCell::PreferenceSwitchCell(QWidget *parent)
    : TableViewCell(CellStyle::default_, QStringLiteral("switchCellIdentifier"), parent)
{
    m_titleLabel = new QLabel(contentView());
    m_titleLabel->setFont(Common::defaultFont());
    m_titleLabel->setStyleSheet(QStringLiteral("color: black;"));
    // A narrow window leaves a long title less than a line beside the switch: it takes two.
    m_titleLabel->setWordWrap(true);
    m_switchButton = new Switch(contentView());
    setRowToggle(m_switchButton);
    setSelectionStyle(SelectionStyle::none);
}

void PreferenceSwitchCell::layoutContent()
{
    TableViewCell::layoutContent();
    const QRect content = contentView()->rect();
    const QSize size = m_switchButton->sizeHint();
    m_switchButton->move(content.width() - size.width() - 16, (content.height() - size.height()) / 2);
    // The title starts 16 from the left and ends 8 before the switch. For example, with content
    // 320 wide and a switch 51 wide, the switch sits at x 253 and the title is 229 wide, ending at
    // 245. std::max keeps content narrower than the switch plus 40 from giving a negative width.
    m_titleLabel->setGeometry(16, 0, std::max(0, content.width() - size.width() - 40), content.height());
    // This runs on every layout, so a reused cell whose title text changed is announced with the
    // new title.
    m_switchButton->setAccessibleName(m_titleLabel->text());
}

} // namespace tarnik
