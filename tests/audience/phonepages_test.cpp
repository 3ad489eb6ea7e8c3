// The pages the web server gives to phones: the live page without reloads,
// one page per class, the last result alone and the JSON feed.
#include "audience/phonepages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace audience;

namespace {

// Two headings each start a class, and the lines below a heading belong to it. Class A's name
// contains markup. Class B's only line has no place and a text in place of a time.
PageContent TwoClasses() {
    PageContent c;
    c.appTitle = QStringLiteral("pistavo");
    c.eventTitle = QStringLiteral("Slalom Süd");
    c.settingsLine = QStringLiteral("Wertung: Bester Lauf");
    c.written = QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7));
    c.running = CurrentRun{9, QStringLiteral("Zoë Łukasz"), QStringLiteral("B")};
    FinishedRun last;
    last.startNumber = 3;
    last.name = QStringLiteral("Anna");
    last.className = QStringLiteral("<b>A</b>");
    last.lap = 1;
    last.rawText = QStringLiteral("060,00");
    last.resultText = QStringLiteral("60,00");
    last.rank = 1;
    c.last = last;
    c.standings = {
        {true, {}, {}, QStringLiteral("<b>A</b>"), {}, {}},
        {false,
         QStringLiteral("1."),
         QStringLiteral("3"),
         QStringLiteral("Anna"),
         QStringLiteral("60,00"),
         {}},
        {true, {}, {}, QStringLiteral("B"), {}, {}},
        {false,
         {},
         QStringLiteral("9"),
         QStringLiteral("Zoë Łukasz"),
         QStringLiteral("nicht gewertet: ohne Zeit"),
         {}},
    };
    return c;
}

TEST(PhonePages, TheLivePageFollowsWithoutReloadingAndIsUtf8) {
    // The second argument is the version. It appears as a meta tag, as the script's starting value
    // and as the feed's "version".
    const PhonePages pages = MakePhonePages(TwoClasses(), 42);
    const QString html = QString::fromUtf8(pages.page);
    EXPECT_TRUE(html.contains(QStringLiteral("<META charset=utf-8>")));
    EXPECT_FALSE(html.contains(QStringLiteral("iso-8859-1")));
    EXPECT_TRUE(html.contains(QStringLiteral("<META name=stand content=42>")));
    EXPECT_TRUE(html.contains(QStringLiteral("var stand=42;")));
    EXPECT_TRUE(html.contains(QStringLiteral("fetch('/stand'")));
    // Only a browser without JavaScript reloads the page.
    EXPECT_TRUE(
        html.contains(QStringLiteral("<NOSCRIPT><META http-equiv=refresh content=5></NOSCRIPT>")));
    // Exactly one refresh remains, inside NOSCRIPT, so browsers running the script never reload
    // the page.
    EXPECT_EQ(html.count(QStringLiteral("http-equiv=refresh")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("Slalom Süd")));
    // Ł may be sent as raw UTF-8 or as a character reference; either passes.
    EXPECT_TRUE(html.contains(QStringLiteral("Zoë Łukasz")) ||
                html.contains(QStringLiteral("Zoë &#321;ukasz")));
    // Links to every class, the class names escaped there too.
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"/klasse/1\">&lt;b&gt;A&lt;/b&gt;</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"/klasse/2\">B</a>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>A</b>")));
}

TEST(PhonePages, EachClassPageHoldsOnlyItsClass) {
    const PhonePages pages = MakePhonePages(TwoClasses(), 1);
    // One class page per heading, each holding only the lines below its heading.
    ASSERT_EQ(pages.classPages.size(), 2u);
    const QString a = QString::fromUtf8(pages.classPages[0]);
    const QString b = QString::fromUtf8(pages.classPages[1]);
    EXPECT_TRUE(a.contains(QStringLiteral("<td>Anna</td>")));
    EXPECT_FALSE(a.contains(QStringLiteral("nicht gewertet")));
    EXPECT_TRUE(b.contains(QStringLiteral("nicht gewertet: ohne Zeit")));
    EXPECT_FALSE(b.contains(QStringLiteral("<td>Anna</td>")));
    // Both still link to all classes.
    EXPECT_TRUE(b.contains(QStringLiteral("/klasse/1")));

    // The last-result page shows the last result without any standings lines.
    const QString last = QString::fromUtf8(pages.last);
    EXPECT_TRUE(last.contains(QStringLiteral("Letztes Ergebnis")));
    EXPECT_FALSE(last.contains(QStringLiteral("<td>Anna</td>")));  // no standings
}

// Feed keys are German. A missing penalty or place comes out as JSON null, and class names stay
// unescaped because JSON needs no HTML escaping.
TEST(PhonePages, TheFeedCarriesRunLastResultAndClasses) {
    const QJsonObject feed = QJsonDocument::fromJson(MakePhonePages(TwoClasses(), 5).feed).object();
    EXPECT_EQ(feed[QStringLiteral("version")].toInt(), 5);
    EXPECT_EQ(feed[QStringLiteral("titel")].toString(), QStringLiteral("Slalom Süd"));
    EXPECT_EQ(feed[QStringLiteral("aufDerStrecke")][QStringLiteral("name")].toString(),
              QStringLiteral("Zoë Łukasz"));
    const QJsonObject last = feed[QStringLiteral("letztesErgebnis")].toObject();
    EXPECT_EQ(last[QStringLiteral("startnummer")].toInt(), 3);
    EXPECT_EQ(last[QStringLiteral("platz")].toInt(), 1);
    EXPECT_TRUE(last[QStringLiteral("strafzeit")].isNull());
    const QJsonArray classes = feed[QStringLiteral("klassen")].toArray();
    ASSERT_EQ(classes.size(), 2);
    EXPECT_EQ(classes[0][QStringLiteral("name")].toString(), QStringLiteral("<b>A</b>"));
    const QJsonArray b = classes[1][QStringLiteral("teilnehmer")].toArray();
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0][QStringLiteral("startnummer")].toInt(), 9);
    EXPECT_TRUE(b[0][QStringLiteral("platz")].isNull());

    // Without a running or last run, both keys are still present but null.
    PageContent quiet = TwoClasses();
    quiet.running.reset();
    quiet.last.reset();
    const QJsonObject idle = QJsonDocument::fromJson(MakePhonePages(quiet, 6).feed).object();
    EXPECT_TRUE(idle[QStringLiteral("aufDerStrecke")].isNull());
    EXPECT_TRUE(idle[QStringLiteral("letztesErgebnis")].isNull());
}

}  // namespace
