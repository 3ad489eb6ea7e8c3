/*
 * Checks the HTML protocol page built from a ProtocolStore. ProtocolPageLines gives the page as a
 * list of lines: a fixed template head, one table row per data row, and a closing line that
 * repeats the title. ProtocolPageBytes joins those same lines with CRLF in Latin-1, and
 * WriteProtocolPageFile puts them at a path. The tests pin the exact template and show that cells,
 * title and header are escaped so they cannot become markup. They also show that the byte form is
 * exactly the encoded lines for a wide mix of cell texts.
 */
#include "protocol/protocolpage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Builds a three-cell row from UTF-8 literals; the second and third cells default to empty, so
// R("-") is a row with only its first cell filled.
ProtocolRow R(const char* a, const char* b = "", const char* c = "") {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c)};
}

TEST(ProtocolPage, WritesTheTemplateWithOneLinePerDataRow) {
    ProtocolStore store;
    store.Append(R(" Nr.:", "7", "Anna"));
    // Only the first comma of a cell is written as a point: "003,10" shows as "003.10" and
    // "58,1,5" as "58.1,5", while "50" stays as it is.
    store.Append(R("50", "003,10", "58,1,5"));
    // A cell of "-" is put inside an h6 element, which the template's style gives the header's
    // background colour.
    store.Append(R("-"));
    store.Append(R(""));  // a new empty row, since the last one is filled

    // Entries 0 to 28 are the fixed head, so the first data row is entry 29, which the escape test
    // reads; the header's first cell is a lone no-break space.
    const QStringList expected = {
        "<HTML>",
        "<HEAD>",
        "<!--https://www.velquor-pistavo.de software -->",
        "<TITLE>Zeitenprotokoll pistavo</TITLE>",
        "<META name=keywords content=\"Zeitenprotokoll pistavo\">",
        "<META name=description content=\"Velquor professional software development for all\">",
        "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">",
        "<META name=\"Webdesign\" content=\"https://www.velquor-pistavo.de/webdesign\">",
        "<STYLE type=text/css>",
        "\tbody {font-family:Arial; color:0; background-color:#ECF5FF}",
        "\th6 {background:#91B5FF}",
        "\th1 {background:#FFFFFF; text-align: center;",
        "\tborder-bottom:4px double; padding-bottom:2px; font-size:14pt}",
        "\ttd {font-size:14px; padding-right: 4px}",
        "\ta:link {text-decoration:none}",
        "\ta:visited {text-decoration:none}",
        "\tA:hover {text-decoration:none; font-weight:bold}",
        "</STYLE></HEAD>",
        "<BODY>",
        "<DIV style=\"FILTER: Blur(direction=225, strength=6); WIDTH:100%\">",
        "<H1>Zeitenprotokoll</H1></div>",
        "<table style=\"BORDER-COLLAPSE: collapse\" bgcolor=#FFFFFF borderColor=#808080 "
        "border=1 cellpadding=4>",
        "<colgroup valign=top> <col align=right> <col align=right> <col align=right> <col> "
        "</colgroup>",
        "<thead align=left bgcolor=#91B5FF>",
        "<tr>",
        "<th width=1%>" + QString(QChar(0xA0)),
        "<th width=1%>Zeit",
        "<th width=1%>Km/h",
        "</tr></thead>",
        "<tr><td> Nr.:<td>7<td>Anna</tr>",
        "<tr><td>50<td>003.10<td>58.1,5</tr>",
        "<tr><td><h6>-<td><td></tr>",
        "<tr><td><td><td></tr>",
        "</table><P align=right><a href=\"https://www.velquor-pistavo.de/software\" "
        "title=\"pistavo\">"
        "<FONT color=#FF0000>Vel</FONT><FONT color=#009900>quor</FONT>"
        "<FONT color=#999999>.de</FONT><FONT color=#666600>&nbsp; Sport Software "
        "</FONT>&gt;&gt;</A></P></body></html>",
    };
    EXPECT_EQ(ProtocolPageLines(store, QStringLiteral("pistavo")), expected);

    // In the byte form every line, the last included, ends with CRLF, and the no-break space of
    // the header cell becomes the single Latin-1 byte 0xA0.
    const QByteArray bytes = ProtocolPageBytes(store, QStringLiteral("pistavo"));
    EXPECT_TRUE(bytes.startsWith("<HTML>\r\n<HEAD>\r\n"));
    EXPECT_TRUE(bytes.endsWith("</body></html>\r\n"));
    EXPECT_TRUE(bytes.contains("<th width=1%>\xA0\r\n"));
}

// A cell text and the exact HTML the page must show for it as the first cell of the first data
// row.
struct EscapeCase {
    const char* name;
    const char* cell;
    const char* page;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolPageEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ProtocolPageEscape, InsertedValuesCannotBecomeMarkup) {
    ProtocolStore store;
    store.Append(R(GetParam().cell));
    // Only the first cell is filled, so the other two stay empty td elements in the expected line.
    EXPECT_EQ(ProtocolPageLines(store, "t").at(29),
              QString::fromUtf8("<tr><td>%1<td><td></tr>").arg(QString::fromUtf8(GetParam().page)));
}

// Characters Latin-1 holds stay as they are, since the page declares iso-8859-1; others become
// decimal character references of their code point, and a character beyond the BMP is one
// reference, not two for its surrogates.
INSTANTIATE_TEST_SUITE_P(Cells, ProtocolPageEscape,
                         ::testing::Values(EscapeCase{"LessThanAndAmpersand", "<b>Tom & Jerry</b>",
                                                      "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"},
                                           EscapeCase{"Quote", "say \"hi\"", "say &quot;hi&quot;"},
                                           EscapeCase{"Latin1Kept", "Müller", "Müller"},
                                           EscapeCase{"BeyondLatin1", "Łódź €",
                                                      "&#321;ód&#378; &#8364;"},
                                           EscapeCase{"OutsideBasicPlane", "🏁", "&#127937;"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page file is written straight to bytes; it must hold exactly the
// lines above, encoded, whatever the cells hold.
TEST(ProtocolPage, FileBytesAreTheLinesInLatin1) {
    // Texts that stress the escaper and the comma rule: bare commas, markup characters, lone
    // surrogate halves, controls, a no-break space, a literal character reference and text beyond
    // Latin-1.
    const std::vector<QString> cells = {"",
                                        "-",
                                        "-,5",
                                        ",",
                                        "1,2,3",
                                        "<b>&\"x\"",
                                        "Müller ÿ",
                                        "Łódź €",
                                        "🏁 Ziel",
                                        QString(QChar(0xD83C)),
                                        QString(QChar(0xDFC1)) + "x",
                                        "\t\x01 Nr.:",
                                        QString(QChar(0xA0)),
                                        "&#38;",
                                        " Nr.:"};
    ProtocolStore store;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Cells at offsets 0, 5 and 9 in the 15-entry list, so each text lands in every column
        // across the rows; row 0, for example, holds "", "<b>&\"x\"" and a lone high surrogate.
        store.Append({cells[i], cells[(i + 5) % cells.size()], cells[(i + 9) % cells.size()]});
    }
    store.Append({"", "", ""});
    // A title with markup characters and a letter outside Latin-1 goes through the head and the
    // closing link the same way.
    for (const QString& title : {QStringLiteral("pistavo"), QStringLiteral("a<b&\"c Ł")}) {
        QByteArray expected;
        // The expectation uses toLatin1, which would turn any character outside Latin-1 into a
        // question mark, so equality shows that the lines already carry references for all such
        // characters.
        for (const QString& line : ProtocolPageLines(store, title)) {
            expected += line.toLatin1() + "\r\n";
        }
        EXPECT_EQ(ProtocolPageBytes(store, title), expected) << title.toStdString();
    }
}

TEST(ProtocolPage, EscapesTitleAndHeaderToo) {
    ProtocolStore store;
    // An empty store still gives the whole template; the title is escaped both in the TITLE
    // element and in the link's title attribute on the last line.
    const QStringList lines = ProtocolPageLines(store, QStringLiteral("a<b&\"c"));
    EXPECT_EQ(lines[3], "<TITLE>Zeitenprotokoll a&lt;b&amp;&quot;c</TITLE>");
    EXPECT_TRUE(lines.last().contains("title=\"a&lt;b&amp;&quot;c\""));
}

// The missing parent folder is not created, so the write returns false.
TEST(ProtocolPage, WriteFailsWhenTheFolderIsMissing) {
    QTemporaryDir dir;
    EXPECT_FALSE(WriteProtocolPageFile(ProtocolStore(), "t", dir.filePath("missing/p.html")));
}

}  // namespace
