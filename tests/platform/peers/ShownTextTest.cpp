// Names another program chose, as this one shows them.
#include "platform/peers/ShownText.h"

#include <gtest/gtest.h>

namespace {

using peers::shownText;

// Names another program chose reach a question, a message or a list row as one plain line of
// bounded length: no line breaks, no direction overrides, no markup made into formatting.
TEST(ShownTextTest, ChosenNamesAreShownAsOneBoundedPlainLine)
{
    const QString longName = QString(100, u'x') + ".pdf";
    const QString smile = QString::fromUcs4(U"\U0001F600", 1);
    const struct {
        QString chosen;
        QString shown;
    } cases[] = {
        {"Bob's laptop", "Bob's laptop"},
        {"Bob\n\r\tlaptop\x1b[31m", "Boblaptop[31m"},
        {QString::fromUtf8("invoice\u202Efdp.exe"), "invoicefdp.exe"},
        {QString::fromUtf8("zero\u200Bwidth\u2028line"), "zerowidthline"},
        {"<b>bold</b> & <a href=x>link</a>", "<b>bold</b> & <a href=x>link</a>"},
        {"  spaced  ", "spaced"},
        {longName, QString(32, u'x') + QChar(0x2026) + QString(27, u'x') + ".pdf"},
        // Cut between characters, never inside a pair of UTF-16 units.
        {smile.repeated(70), smile.repeated(32) + QChar(0x2026) + smile.repeated(31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        EXPECT_EQ(shownText(c.chosen).toStdString(), c.shown.toStdString());
    }
}

} // namespace
