// A line of the display and a page of its standings fitted into their
// width: numbers and times always whole, letters smaller before names are
// shortened, and nothing painted beyond the room it has.
#include "audience/fitline.h"
#include "audience/standingsview.h"
#include "platform/desktop/designfonts.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace audience;

namespace {

// Every width in this file is measured with this font, so the test and FitParts compare widths
// taken from one font at each pixel size.
QFont Font(int size) {
    return platform::ArialFont(size);
}

// Gives the horizontal advance of a text at a pixel size. It sets the target width from the whole
// line and then checks the fitted result against it.
int Advance(int size, const QString& text) {
    return QFontMetrics(Font(size)).horizontalAdvance(text);
}

// U+2026 is one character, so a shortened part ends with it and chopped(1) removes exactly that
// character.
const QString kEllipsis(QChar(0x2026));

// ---- one line ----

enum class Size { Full, Shrunk, BelowFloor };

// One row of the parameter table. It holds the parts to fit, the room they get, the size band the
// result must land in, and which parts must come back shortened.
struct LineCase {
    const char* name;
    std::vector<LinePart> parts;
    // The target width is the advance of the joined parts at 60 px times this share. If the whole
    // line measures 1000 px, 1.1 gives 1100 px, 0.9 gives 900 px and 0.1 gives 100 px.
    double widthShare;  // of what the whole line needs at the full size
    int height;         // 0: no bound
    Size size;
    std::vector<bool> shortened;  // per part
};

class FitLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FitLineTest, KeepsNumbersWholeAndStaysInsideItsWidth) {
    const LineCase& c = GetParam();
    constexpr int kSize = 60;
    QString whole;
    for (const LinePart& p : c.parts) {
        whole += p.text;
    }
    // static_cast truncates, so a line of 1000 px at share 0.9 gets exactly 900 px.
    const int width = static_cast<int>(Advance(kSize, whole) * c.widthShare);
    const FittedLine fitted = FitParts(c.parts, width, c.height, kSize, Font);

    ASSERT_EQ(fitted.texts.size(), c.parts.size());
    // The reported width must stay within the room and must equal what the shown texts really
    // measure at the chosen size. A width that only looks right but differs from what is painted
    // fails this check.
    EXPECT_LE(fitted.width, width);
    EXPECT_EQ(fitted.width, Advance(fitted.pixelSize, fitted.Text()));
    if (c.height > 0) {
        // The height bound uses the font's line height at the chosen size, not the width.
        EXPECT_LE(QFontMetrics(Font(fitted.pixelSize)).height(), c.height);
    }
    switch (c.size) {
        case Size::Full:
            EXPECT_EQ(fitted.pixelSize, kSize);
            break;
        case Size::Shrunk:
            EXPECT_LT(fitted.pixelSize, kSize);
            // Shrunk means smaller than 60 but not below ShrinkFloor(60). Going under the floor is
            // only expected in the BelowFloor cases.
            EXPECT_GE(fitted.pixelSize, ShrinkFloor(kSize));
            break;
        case Size::BelowFloor:
            EXPECT_LT(fitted.pixelSize, ShrinkFloor(kSize));
            break;
    }
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        const QString& shown = fitted.texts[i];
        if (c.shortened[i]) {
            EXPECT_TRUE(shown.endsWith(kEllipsis)) << i << ": " << shown.toStdString();
            // A shortened part, with its ellipsis removed, must be a prefix of the original text.
            // This allows cutting from the end but never rewording.
            EXPECT_TRUE(c.parts[i].text.startsWith(shown.chopped(1))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.parts[i].text) << i;
        }
    }
}

// The second field is true for the name and class parts and false for the number, separators and
// run label. Only parts marked true are expected to come back shortened, though a one-letter class
// stays whole.
const LinePart kNumber{QStringLiteral("1234  "), false};
const LinePart kName{QStringLiteral("Maximiliane Wagner-Schulze von Hohenberg"), true};
const LinePart kDot{QStringLiteral("  ·  "), false};
const LinePart kClass{QStringLiteral("Historische Tourenwagen bis 1981"), true};
const LinePart kShortClass{QStringLiteral("A"), true};
const LinePart kRun{QStringLiteral("  ·  Lauf 3"), false};

// LowLineGetsSmallerLetters gives twice the needed width, but its 30 px height forces the size
// below the floor. NumbersWinOverTheSize gives a tenth of the width, so the size falls below the
// floor while the number and run stay whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitLineTest,
    ::testing::Values(
        LineCase{"FitsAtItsSize", {kNumber, kName}, 1.1, 0, Size::Full, {false, false}},
        LineCase{"ShrinksBeforeItShortens", {kNumber, kName}, 0.9, 0, Size::Shrunk, {false, false}},
        LineCase{"ShortensOnlyTheName",
                 {kNumber, kName, kDot, kShortClass, kRun},
                 0.5,
                 0,
                 Size::Shrunk,
                 {false, true, false, false, false}},
        LineCase{"NameAndClassShareTheRoom",
                 {kNumber, kName, kDot, kClass, kRun},
                 0.4,
                 0,
                 Size::Shrunk,
                 {false, true, false, true, false}},
        LineCase{"NumbersWinOverTheSize",
                 {kNumber, kName, kRun},
                 0.1,
                 0,
                 Size::BelowFloor,
                 {false, true, false}},
        LineCase{"TimeAloneShrinksToItsWidth",
                 {{QStringLiteral("1234,56"), false}},
                 0.5,
                 0,
                 Size::BelowFloor,
                 {false}},
        LineCase{"LowLineGetsSmallerLetters", {kNumber}, 2.0, 30, Size::BelowFloor, {false}}),
    [](const auto& info) { return info.param.name; });

// The widget reports the full unshortened text and asks for no minimum size, so a layout never
// grows to fit its content. At 300 px wide and 60 px letters, only a prefix of the name fits.
TEST(FitLine, SaysItsWholeTextAndNeverAsksForRoom) {
    FitLine line;
    line.SetParts({kNumber, kName});
    line.SetLook(60, Qt::white);
    EXPECT_EQ(line.text(), kNumber.text + kName.text);
    EXPECT_EQ(line.minimumSizeHint(), QSize(0, 0));
    line.resize(300, 80);
    line.show();
    // Delivers the pending show and resize events before the shown text and its rectangle are
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(line.ShownText().startsWith(kNumber.text));
    EXPECT_TRUE(line.ShownText().endsWith(kEllipsis));
    EXPECT_TRUE(line.rect().contains(line.TextRect()));
}

// ---- a page of standings ----

StandingsLine Ranked(const char* rank, const char* number, const QString& name, const char* result,
                     const char* gap) {
    // The first field false marks a ranked line. LongPage's first line sets it to true and carries
    // only the class name, as a heading.
    return {false, QString::fromLatin1(rank),   QString::fromLatin1(number),
            name,  QString::fromLatin1(result), QString::fromLatin1(gap),
            false};
}

// Four lines: a heading with a long class name, a short and a long ranked name, and an unranked
// line. The unranked line has no place but a long text in the result column.
StandingsPage LongPage() {
    return {
        {true,
         {},
         {},
         QStringLiteral("Historische Tourenwagen bis Baujahr 1981 mit Überrollbügel"),
         {},
         {},
         false},
        Ranked("1.", "7", QStringLiteral("Mia Wagner-Schulz"), "61,20", ""),
        Ranked("2.", "1234", QStringLiteral("Maximiliane Wagner-Schulze von Hohenberg"), "1234,56",
               "+1173,36"),
        {false,
         {},
         QStringLiteral("9999"),
         QStringLiteral("Ben"),
         QStringLiteral("nicht gewertet: Lauf 2 nicht beendet"),
         {},
         false},
    };
}

// miaWhole says whether the short name "Mia Wagner-Schulz" must fit unshortened at this width.
struct PageCase {
    const char* name;
    int width;
    bool miaWhole;
    Size size;
};

class StandingsFitTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(StandingsFitTest, NumbersWholeCellsApartInsideTheWidth) {
    const PageCase& c = GetParam();
    constexpr int kSize = 64;  // a line of a 1024 px high screen
    const StandingsPage page = LongPage();
    const StandingsLayout layout = LayOutStandings(page, c.width, kSize, Font);
    // There is one layout row per page line. The line height follows the requested size even when
    // the letters were shrunk.
    ASSERT_EQ(layout.rows.size(), page.size());
    EXPECT_EQ(layout.lineHeight, StandingsLineHeight(kSize));
    switch (c.size) {
        case Size::Full:
            EXPECT_EQ(layout.pixelSize, kSize);
            break;
        case Size::Shrunk:
            EXPECT_GE(layout.pixelSize, ShrinkFloor(kSize));
            break;
        case Size::BelowFloor:
            EXPECT_LT(layout.pixelSize, ShrinkFloor(kSize));
            break;
    }
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        std::vector<StandingsCell> cells = layout.rows[i].cells;
        // Cells are sorted by their left edge because the order in the row need not run left to
        // right. Each cell must then lie in [0, width-1], its text must fit its rect, and it must
        // end before the next cell begins.
        std::sort(cells.begin(), cells.end(),
                  [](const auto& a, const auto& b) { return a.rect.left() < b.rect.left(); });
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const StandingsCell& cell = cells[k];
            EXPECT_GE(cell.rect.left(), 0);
            EXPECT_LE(cell.rect.right(), c.width - 1) << cell.text.toStdString();
            EXPECT_LE(Advance(layout.pixelSize, cell.text), cell.rect.width())
                << cell.text.toStdString();
            if (k + 1 < cells.size()) {
                EXPECT_LT(cell.rect.right(), cells[k + 1].rect.left()) << cell.text.toStdString();
            }
        }
        // Place, number, result and gap are as the list has them.
        const StandingsLine& line = page[i];
        QStringList shown;
        for (const StandingsCell& cell : layout.rows[i].cells) {
            shown << cell.text;
        }
        // Place and start number must appear whole as cells of their own. Result and gap are
        // checked only on ranked lines, so the unranked line's long text may be shortened.
        for (const QString& number : {line.rank, line.number}) {
            if (!number.isEmpty()) {
                EXPECT_TRUE(shown.contains(number)) << number.toStdString();
            }
        }
        if (!line.rank.isEmpty()) {
            EXPECT_TRUE(shown.contains(line.result));
            EXPECT_TRUE(line.gap.isEmpty() || shown.contains(line.gap));
        }
    }
    // Row 1 is Mia's line and its cell 2 is compared with her full name. The name stays whole at
    // 1900 and 1260 px and is shortened at 1000 px and below.
    const StandingsCell& mia = layout.rows[1].cells[2];
    EXPECT_EQ(mia.text == "Mia Wagner-Schulz", c.miaWhole) << mia.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Widths, StandingsFitTest,
                         ::testing::Values(PageCase{"Television1920", 1900, true, Size::Shrunk},
                                           PageCase{"Desk1280", 1260, true, Size::Shrunk},
                                           PageCase{"Tablet", 1000, false, Size::Shrunk},
                                           PageCase{"HalfDesk", 640, false, Size::BelowFloor},
                                           PageCase{"Narrow", 300, false, Size::BelowFloor}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
