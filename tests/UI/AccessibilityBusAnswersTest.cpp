// What the app answers on the accessibility bus in the bridge's place: a text's attribute runs
// cover it whole, and what can be checked says so.
#include "Platform/UI/AccessibilityBusAnswers.h"

#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

using namespace tarnik;

namespace {

using AttributeRun = AccessibilityBusAnswers::Run;

TEST(AccessibilityBusAnswersTest, APlainTextIsOneRunOverAllOfIt)
{
    const struct
    {
        const char *text;
        int offset;
        std::optional<AttributeRun> run;
    } cases[] = {
        // Every offset of the text, its end included, is in the one run: a line built from the
        // runs holds the last letter.
        { "Breeze", 0, AttributeRun { {}, 0, 6 } },
        { "Breeze", 5, AttributeRun { {}, 0, 6 } },
        { "Breeze", 6, AttributeRun { {}, 0, 6 } },
        { "", 0, AttributeRun { {}, 0, 0 } },
        // Outside the text the bridge answers.
        { "Breeze", 7, std::nullopt },
        { "Breeze", -1, std::nullopt },
    };
    for (const auto &c : cases) {
        QLineEdit field(QString::fromUtf8(c.text));
        EXPECT_EQ(AccessibilityBusAnswers::attributeRun(QAccessible::queryAccessibleInterface(&field), c.offset), c.run)
            << c.text << " at " << c.offset;
    }
}

TEST(AccessibilityBusAnswersTest, WhatHasNoTextOrRunsOfItsOwnIsTheBridges)
{
    QPushButton button(QStringLiteral("Change"));
    EXPECT_EQ(AccessibilityBusAnswers::attributeRun(QAccessible::queryAccessibleInterface(&button), 0), std::nullopt);
    EXPECT_EQ(AccessibilityBusAnswers::attributeRun(nullptr, 0), std::nullopt);
    // A rich text reports its own runs, attributes and all.
    QTextEdit rich;
    rich.setHtml(QStringLiteral("<b>Long</b> Road"));
    EXPECT_EQ(AccessibilityBusAnswers::attributeRun(QAccessible::queryAccessibleInterface(&rich), 0), std::nullopt);
}

TEST(AccessibilityBusAnswersTest, WhatCanBeCheckedSaysSoCheckedOrNot)
{
    constexpr quint64 checkable = quint64(1) << 41;
    constexpr quint64 checked = quint64(1) << 4;
    constexpr quint64 enabled = quint64(1) << 8;
    QCheckBox box(QStringLiteral("Show Hidden Files"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&box);
    for (const bool on : { false, true }) {
        box.setChecked(on);
        const std::optional<quint64> states = AccessibilityBusAnswers::checkableStates(face);
        ASSERT_TRUE(states.has_value()) << on;
        EXPECT_TRUE(*states & checkable) << on;
        EXPECT_EQ(bool(*states & checked), on);
        EXPECT_TRUE(*states & enabled) << on;
    }
    box.setEnabled(false);
    EXPECT_FALSE(AccessibilityBusAnswers::checkableStates(face).value_or(enabled) & enabled);
    // What cannot be checked keeps the bridge's answer.
    QPushButton button(QStringLiteral("Change"));
    EXPECT_EQ(AccessibilityBusAnswers::checkableStates(QAccessible::queryAccessibleInterface(&button)), std::nullopt);
}

} // namespace
