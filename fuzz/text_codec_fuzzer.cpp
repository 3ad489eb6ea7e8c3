// Text files: decoding any bytes must not fail, and text written in the file
// encoding must read back as the same text.

#include "fuzzcheck.h"
#include "platform/base/textcodec.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Whatever a file holds: a text that, written again, reads back the same.
    const QString read = platform::DecodeFileText(bytes);
    const QString reread = platform::DecodeFileText(platform::EncodeFileText(read));
    if (reread != read) {
        fuzzcheck::Fail("file text does not survive writing it again", read, reread);
    }

    // Texts of every kind, chosen by the first byte: Windows-1252 bytes, UTF-8
    // or raw UTF-16. Unpaired surrogates are no text and have no file form.
    if (bytes.isEmpty()) {
        return 0;
    }
    const QByteArray rest = bytes.mid(1);
    QString text;
    switch (static_cast<unsigned char>(bytes[0]) % 3) {
        case 0:
            text = platform::FromWindows1252(rest);
            break;
        case 1:
            text = QString::fromUtf8(rest);
            break;
        default:
            text = QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2);
            break;
    }
    if (!text.isValidUtf16()) {
        return 0;
    }
    const QString back = platform::DecodeFileText(platform::EncodeFileText(text));
    if (back != text) {
        fuzzcheck::Fail("text does not survive encoding and decoding", text, back);
    }
    if (platform::FitsWindows1252(text) &&
        platform::FromWindows1252(platform::ToWindows1252(text)) != text) {
        fuzzcheck::Fail("Windows-1252 text does not survive its bytes", text,
                        platform::FromWindows1252(platform::ToWindows1252(text)));
    }
    return 0;
}
