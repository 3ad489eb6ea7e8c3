#include "resultsfixture.h"

#include "results/resulttextfile.h"
#include "results/window/resultspage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace results;

namespace {

ResultList Example(EventData& event) {
    event.settings.rule = ScoringRule::BestRun;
    event.participants[1] = {QStringLiteral("Müller; \"Turbo\""), "A", "Golf", "MSC"};
    event.participants[2] = {QStringLiteral("<b>Tom & Łukasz</b>"), "B", "", ""};
    ProtocolRows p;
    p.Run(1, "x", "9:00.00", "030,00").Run(2, "y", "9:01.00", "031,00");
    return ComputeResults(p.Runs(), event);
}

TEST(ResultTextFile, SemicolonCellsAreQuotedAndTheSettingsComeFirst) {
    EventData event;
    const ResultList list = Example(event);
    const QString text = ResultText(list, event.settings, QDate(2026, 12, 13), u';');
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], "Wertung");
    EXPECT_EQ(lines[1], QStringLiteral("Wertung: Bester Lauf · Pylone 3 s · Tor 15 s · Datum "
                                       "13.12.2026"));
    EXPECT_EQ(lines[3], "Gesamt");
    EXPECT_TRUE(lines[4].startsWith("Platz;Nr.;Name;Klasse"));
    // A name holding the separator and quotes stays one cell.
    EXPECT_EQ(lines[5],
              QStringLiteral("1.;1;\"Müller; \"\"Turbo\"\"\";A;Golf;MSC;L1 30,00*;30,00;;"));
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n")));

    // TAB text: the same rule for the quote.
    const QString tabs = ResultText(list, event.settings, QDate(2026, 12, 13), u'\t');
    EXPECT_TRUE(tabs.contains(QStringLiteral("1.\t1\t\"Müller; \"\"Turbo\"\"\"\tA")))
        << "a quote in a cell is quoted in any form, so a spreadsheet reads it back";
}

TEST(ResultTextFile, ProgramsEncodingRule) {
    EventData event;
    event.participants[1] = {QStringLiteral("Jörg"), "", "", ""};
    ProtocolRows p;
    p.Run(1, "x", "9:00.00", "030,00");
    const QByteArray bytes =
        ResultTextBytes(ComputeResults(p.Runs(), event), event.settings, QDate(), u'\t');
    EXPECT_TRUE(bytes.contains("J\xF6rg")) << "Windows-1252 when every character fits";

    event.participants[1].name = QStringLiteral("Łukasz");
    const QByteArray utf8 =
        ResultTextBytes(ComputeResults(p.Runs(), event), event.settings, QDate(), u'\t');
    EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark otherwise";
    EXPECT_TRUE(utf8.contains(QStringLiteral("Łukasz").toUtf8()));
}

TEST(ResultPage, EscapedLikeTheProtocolPageWithATableHeadPerList) {
    EventData event;
    const ResultList list = Example(event);
    const QString html = ResultPageHtml(list, event.settings, QDate(2026, 12, 13), "pistavo");
    EXPECT_FALSE(html.contains("<b>Tom"));
    EXPECT_TRUE(html.contains("&lt;b&gt;Tom &amp; &#321;ukasz&lt;/b&gt;"));
    EXPECT_TRUE(html.contains("M\u00fcller; &quot;Turbo&quot;"));
    EXPECT_EQ(html.count("<thead"), 3) << "overall and two classes, each with its head";
    EXPECT_TRUE(html.contains("Wertung: Bester Lauf"));
    const QByteArray bytes = ResultPageBytes(list, event.settings, QDate(), "pistavo");
    EXPECT_TRUE(bytes.contains("M\xFCller"));  // iso-8859-1
    EXPECT_TRUE(bytes.contains("\r\n"));
}

}  // namespace
