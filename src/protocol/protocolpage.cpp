/*
 * Renders the protocol store as an HTML page declared as iso-8859-1. The head, style and table
 * head come from the header row (row 0), each data row becomes one table row, and a footer link
 * closes the page. ProtocolPageLines builds it as QStrings through HtmlEscape and PageCellText.
 * ProtocolPageBytes encodes the data rows straight into a byte buffer with PutPageCell, so a long
 * protocol builds no string per cell. WriteProtocolPageFile hands those bytes to the platform's
 * folder writer.
 */
#include "protocol/protocolpage.h"

#include "platform/base/atomicfile.h"
#include "protocol/protocolfiles.h"

#include <algorithm>
#include <array>
#include <string_view>

// Works on code points from toUcs4, so a surrogate pair becomes one reference rather than two.
// Anything up to 0xFF passes through as a single QChar, because the declared iso-8859-1 charset
// can hold it.
QString HtmlEscape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const char32_t cp : value.toUcs4()) {
        switch (cp) {
            case U'&':
                out += QStringLiteral("&amp;");
                break;
            case U'<':
                out += QStringLiteral("&lt;");
                break;
            case U'>':
                out += QStringLiteral("&gt;");
                break;
            case U'"':
                out += QStringLiteral("&quot;");
                break;
            default:
                // For example "€" (U+20AC, 8364) becomes "&#8364;", while "ä" (0xE4) stays as it
                // is.
                if (cp > 0xFF) {
                    out += QStringLiteral("&#%1;").arg(static_cast<unsigned>(cp));
                } else {
                    out += QChar(static_cast<char16_t>(cp));
                }
        }
    }
    return out;
}

// Only the first comma changes: "1,234,5" becomes "1.234,5". A cell without a comma is returned as
// it came.
QString PageCellText(const QString& cell) {
    QString out = cell;
    const qsizetype comma = out.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        out[comma] = QLatin1Char('.');
    }
    return out;
}

namespace {

// The lines before the data rows: head, style, table head from the header row.
QStringList PageHeadLines(const ProtocolStore& store, const QString& title) {
    const QString q = QStringLiteral("\"");
    const QString tab = QStringLiteral("\t");
    // The title arrives already escaped from the caller and goes unchanged into TITLE and the
    // keywords META.
    QStringList lines = {
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<!--") + kMakerSite + QStringLiteral(" software -->"),
        QStringLiteral("<TITLE>Zeitenprotokoll ") + title + QStringLiteral("</TITLE>"),
        QStringLiteral("<META name=keywords content=") + q + QStringLiteral("Zeitenprotokoll ") +
            title + q + QStringLiteral(">"),
        QStringLiteral("<META name=description content=") + q + kProductName +
            QStringLiteral(" professional software development for all") + q + QStringLiteral(">"),
        QStringLiteral("<META http-equiv=Content-Type content=") + q +
            QStringLiteral("text/html; charset=iso-8859-1") + q + QStringLiteral(">"),
        QStringLiteral("<META name=") + q + QStringLiteral("Webdesign") + q +
            QStringLiteral(" content=") + q + kDesignerSite + q + QStringLiteral(">"),
        QStringLiteral("<STYLE type=text/css>"),
        tab + QStringLiteral("body {font-family:Arial; color:0; background-color:#ECF5FF}"),
        tab + QStringLiteral("h6 {background:#91B5FF}"),
        tab + QStringLiteral("h1 {background:#FFFFFF; text-align: center;"),
        tab + QStringLiteral("border-bottom:4px double; padding-bottom:2px; font-size:14pt}"),
        tab + QStringLiteral("td {font-size:14px; padding-right: 4px}"),
        tab + QStringLiteral("a:link {text-decoration:none}"),
        tab + QStringLiteral("a:visited {text-decoration:none}"),
        tab + QStringLiteral("A:hover {text-decoration:none; font-weight:bold}"),
        QStringLiteral("</STYLE></HEAD>"),
        QStringLiteral("<BODY>"),
        QStringLiteral("<DIV style=") + q +
            QStringLiteral("FILTER: Blur(direction=225, strength=6); WIDTH:100%") + q +
            QStringLiteral(">"),
        QStringLiteral("<H1>Zeitenprotokoll</H1></div>"),
        QStringLiteral("<table style=") + q + QStringLiteral("BORDER-COLLAPSE: collapse") + q +
            QStringLiteral(" bgcolor=#FFFFFF borderColor=#808080 border=1 cellpadding=4>"),
        QStringLiteral("<colgroup valign=top> <col align=right> <col align=right> "
                       "<col align=right> <col> </colgroup>"),
        QStringLiteral("<thead align=left bgcolor=#91B5FF>"),
        QStringLiteral("<tr>"),
    };
    // The header cells go only into the table head, unchanged but escaped.
    for (const QString& cell : store.Row(0)) {
        // Header cells are escaped but skip PageCellText, so a comma in a column name stays a
        // comma.
        lines.append(QStringLiteral("<th width=1%>") + HtmlEscape(cell));
    }
    lines.append(QStringLiteral("</tr></thead>"));
    return lines;
}

// The title, already escaped, goes into the link's title attribute. The product name is split
// after its third character into two coloured pieces.
QString PageFootLine(const QString& title) {
    const QString q = QStringLiteral("\"");
    return QStringLiteral("</table><P align=right><a href=") + q + kSoftwarePage + q +
           QStringLiteral(" title=") + q + title + q + QStringLiteral(">") +
           QStringLiteral("<FONT color=#FF0000>") + kProductName.left(3) +
           QStringLiteral("</FONT><FONT color=#009900>") + kProductName.mid(3) +
           QStringLiteral("</FONT><FONT color=#999999>") + kDomainSuffix +
           QStringLiteral("</FONT><FONT color=#666600>") +
           QStringLiteral("&nbsp; Sport Software </FONT>&gt;&gt;</A></P></body></html>");
}

// The most bytes one UTF-16 unit of a cell can take on the page ("&#65533;").
constexpr qsizetype kMostBytesPerUnit = 8;

// Copies without a bounds check, so the caller must already have sized the buffer behind out.
char* PutText(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
}

// HtmlEscape(PageCellText(cell)) straight into iso-8859-1 bytes at out, which
// has room for kMostBytesPerUnit a unit; returns the end. The page of a long
// protocol is mostly these, so no string is built per cell.
char* PutPageCell(char* out, QStringView cell) {
    // Walks UTF-16 units and decodes them to code points the way toUcs4 does, so the bytes match
    // HtmlEscape(PageCellText(cell)).
    const char16_t* p = cell.utf16();
    const char16_t* const end = p + cell.size();
    bool commaSeen = false;
    while (p != end) {
        char32_t cp = *p++;
        // A high surrogate joins the next unit only when that unit is a low surrogate. A lone
        // surrogate of either kind becomes U+FFFD, written as "&#65533;", which is the 8-byte
        // worst case per unit.
        if (QChar::isHighSurrogate(cp) && p != end && QChar::isLowSurrogate(*p)) {
            cp = QChar::surrogateToUcs4(static_cast<char16_t>(cp), *p++);
        } else if (QChar::isSurrogate(cp)) {
            cp = QChar::ReplacementCharacter;  // as QString::toUcs4 reads it
        }
        switch (cp) {
            // Mirrors PageCellText: the first comma is written as '.' and every later one as ','.
            case U',':
                *out++ = commaSeen ? ',' : '.';
                commaSeen = true;
                break;
            case U'&':
                out = PutText(out, "&amp;");
                break;
            case U'<':
                out = PutText(out, "&lt;");
                break;
            case U'>':
                out = PutText(out, "&gt;");
                break;
            case U'"':
                out = PutText(out, "&quot;");
                break;
            default:
                // Same threshold as HtmlEscape: code points above 0xFF become a decimal reference,
                // and lower ones are one iso-8859-1 byte.
                if (cp > 0xFF) {
                    // A pair of units gives at most "&#1114111;", 10 bytes for 2.
                    out = PutText(out, "&#");
                    const QByteArray number = QByteArray::number(static_cast<uint>(cp));
                    out = PutText(out, std::string_view(number.constData(), number.size()));
                    *out++ = ';';
                } else {
                    *out++ = static_cast<char>(static_cast<unsigned char>(cp));
                }
        }
    }
    return out;
}

}  // namespace

// Row 0 is the header and goes only into PageHeadLines, so the data rows start at 1. Each data
// cell is converted by PageCellText and then escaped.
QStringList ProtocolPageLines(const ProtocolStore& store, const QString& appTitle) {
    const QString title = HtmlEscape(appTitle);
    QStringList lines = PageHeadLines(store, title);
    for (int r = 1; r < store.RowCount(); ++r) {
        QString line = QStringLiteral("<tr>");
        for (const QString& cell : store.Row(r)) {
            const QString text = PageCellText(cell);
            line += text == kSeparatorMark ? QStringLiteral("<td><h6>") : QStringLiteral("<td>");
            line += HtmlEscape(text);
        }
        line += QStringLiteral("</tr>");
        lines.append(line);
    }
    lines.append(PageFootLine(title));
    return lines;
}

// The head and footer lines go through toLatin1. The data rows are written in place into out,
// whose size is raised to a worst-case bound first and cut back to what was written.
QByteArray ProtocolPageBytes(const ProtocolStore& store, const QString& appTitle) {
    const QString title = HtmlEscape(appTitle);
    QByteArray out;
    // Room for a typical row, so the buffer grows only a few times.
    out.reserve(4096 + 64 * static_cast<qsizetype>(store.RowCount()));
    // Everything beyond iso-8859-1 is a character reference by now.
    for (const QString& line : PageHeadLines(store, title)) {
        out += line.toLatin1();
        out += "\r\n";
    }
    for (int r = 1; r < store.RowCount(); ++r) {
        // The row's cells are gathered first so that its worst-case size is known before anything
        // is written.
        std::array<QStringView, ProtocolStore::kColumns> cells;
        // The 32 bytes cover "<tr>" and "</tr>\r\n" (11 bytes); the 8 per cell covers "<td><h6>".
        // A 4-unit cell such as "12,5" reserves 8 + 32 = 40 bytes and uses 8 ("<td>12.5").
        qsizetype room = 32;  // the row's tags
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            cells[static_cast<std::size_t>(c)] = store.CellView(c, r);
            room += 8 + kMostBytesPerUnit * cells[static_cast<std::size_t>(c)].size();
        }
        const qsizetype used = out.size();
        // Grows to at least double the capacity, so many rows cause only a logarithmic number of
        // reallocations.
        if (out.capacity() < used + room) {
            out.reserve(std::max(used + room, 2 * out.capacity()));
        }
        // The buffer is enlarged to the bound so data() can be written past the old end, then
        // truncated to the true end below.
        out.resize(used + room);
        char* p = out.data() + used;
        p = PutText(p, "<tr>");
        for (const QStringView cell : cells) {
            // A comma turns into a full stop, never into "-": the cell itself tells.
            p = PutText(p, cell == kSeparatorMark ? "<td><h6>" : "<td>");
            p = PutPageCell(p, cell);
        }
        p = PutText(p, "</tr>\r\n");
        out.truncate(p - out.constData());
    }
    out += PageFootLine(title).toLatin1();
    out += "\r\n";
    return out;
}

bool WriteProtocolPageFile(const ProtocolStore& store, const QString& appTitle,
                           const QString& fileName, QString* error) {
    // The page is built in memory in full before anything touches the file.
    return platform::WriteFileIntoFolder(fileName, ProtocolPageBytes(store, appTitle), error);
}
