#pragma once

#include "platform/base/textcodec.h"
#include "protocol/protocolrow.h"
#include "protocol/protocolstore.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <vector>

// The rows of a protocol file's bytes (Windows-1252, or UTF-8 with or
// without a byte-order mark, as platform::DecodeFileText tells them apart).
// Lines end at LF or CR LF, a lone CR is dropped and Ctrl+Z ends the text.
// Lines starting with "." are skipped. A first line that is exactly the
// grid's header is not a data row. The separator is TAB when the line holds
// one, else ";"; a run of separators is one break, a break at the start opens
// an empty first field, one at the end none. Empty fields become a single
// blank, fields beyond three are dropped. In a ";" line a field is read as
// quoted only in the form the writer gives it: the whole field in double
// quotes, holding ";" or a doubled quote, the closing quote followed by ";"
// or the line end. Never keeps more of a line than the three cells it takes.
std::vector<ProtocolRow> ParseProtocolBytes(const QByteArray& bytes);

// The same for text already decoded.
std::vector<ProtocolRow> ParseProtocolText(const QString& text);

// For the file readers: the rows of bytes whose encoding is decided, as
// rows or straight into the store's packed form.
namespace protocolparse {

std::vector<ProtocolRow> ParseRows(const char* data, qsizetype size, bool utf8);
ProtocolStore::PackedRows ParsePackedRows(const char* data, qsizetype size, bool utf8);
// The same with the lines already counted (at least one more than the
// line ends), which saves a pass over the bytes.
ProtocolStore::PackedRows ParsePackedRows(const char* data, qsizetype size, bool utf8,
                                          std::size_t lines);

// Ctrl+Z ends the file; cut before choosing the encoding so what follows
// it cannot sway the choice. 0x1A never occurs inside a UTF-8 sequence,
// nor do the separators and line ends, so lines split on the bytes.
// Calls parse(data, size, utf8) on what is left.
template <typename Parse>
auto ParseFileBytes(const QByteArray& bytes, Parse&& parse) {
    qsizetype size = bytes.size();
    if (const void* eof = std::memchr(bytes.constData(), 0x1A, static_cast<std::size_t>(size))) {
        size = static_cast<const char*>(eof) - bytes.constData();
    }
    const QByteArray text = QByteArray::fromRawData(bytes.constData(), size);
    if (text.startsWith("\xEF\xBB\xBF")) {
        return parse(text.constData() + 3, size - 3, true);
    }
    return parse(text.constData(), size, platform::ReadsAsUtf8(text));
}

}  // namespace protocolparse
