#include "protocol/protocolfiles.h"

#include "platform/base/atomicfile.h"
#include "platform/base/systemerror.h"
#include "platform/base/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace protocolparse;

namespace {

// The bytes of a protocol file, or nothing with the reason in error; lines
// (when given) receives the number of line ends.
std::optional<QByteArray> ReadProtocolFileBytes(const QString& fileName, QString* error,
                                                qint64* lines = nullptr);

}  // namespace

bool WriteProtocolFile(const QString& fileName, const ProtocolStore& store, ProtocolFormat format,
                       QString* error) {
    RemoveInterruptedProtocolSaves(QFileInfo(fileName).absolutePath());
    return WriteFileAtomic(fileName, ProtocolFileBytes(store, format), error);
}

int RemoveInterruptedProtocolSaves(const QString& folder) {
    // The first line of every protocol file: the header row, in either
    // format, in Windows-1252 or as UTF-8 after its byte-order mark.
    static const std::vector<QByteArray> kHeads = [] {
        std::vector<QByteArray> heads;
        const ProtocolStore empty;
        for (const ProtocolFormat format : {ProtocolFormat::Tab, ProtocolFormat::Semicolon}) {
            const QByteArray bytes = ProtocolFileBytes(empty, format);
            const QByteArray line = bytes.left(bytes.indexOf('\n') + 1);
            heads.push_back(line);
            heads.push_back("\xEF\xBB\xBF" + QString::fromLatin1(line).toUtf8());
        }
        return heads;
    }();
    static const QRegularExpression kTemporary(QStringLiteral("^.+\\.[A-Za-z0-9]{6}\\.tmp$"));
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!kTemporary.match(name).hasMatch()) {
            continue;
        }
        const QString path = dir.filePath(name);
        QFile file(path);
        if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray start = file.read(16);
        file.close();
        const bool ours = std::any_of(kHeads.begin(), kHeads.end(), [&](const QByteArray& head) {
            return head.startsWith(start) || start.startsWith(head);
        });
        if (ours && platform::RemoveUnlessWritten(path)) {
            ++removed;
        }
    }
    return removed;
}

std::optional<std::vector<ProtocolRow>> ReadProtocolFile(const QString& fileName, QString* error) {
    std::optional<QByteArray> bytes = ReadProtocolFileBytes(fileName, error);
    if (!bytes) {
        return std::nullopt;
    }
    return ParseProtocolBytes(*bytes);
}

std::optional<ProtocolStore::PackedRows> ReadPackedProtocolFile(const QString& fileName,
                                                                QString* error) {
    qint64 lines = 0;
    std::optional<QByteArray> bytes = ReadProtocolFileBytes(fileName, error, &lines);
    if (!bytes) {
        return std::nullopt;
    }
    // The lines were counted for the limit; the parser need not count again.
    return ParseFileBytes(*bytes, [lines](const char* data, qsizetype size, bool utf8) {
        return ParsePackedRows(data, size, utf8, static_cast<std::size_t>(lines) + 1);
    });
}

namespace {

// The LF bytes in data, sixteen bytes at a time: a protocol's lines are
// short, so looking for each in turn would cost a call per line.
qint64 LineEnds(const char* data, qsizetype size) {
    qint64 count = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Each byte of sums counts the LFs at its place, for up to 255 pieces
    // before it could overflow; then the bytes are added up.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= size) {
        __m128i sums = zero;
        for (int k = 0; k < 255 && i + 16 <= size; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(v, lf));
        }
        const __m128i total = _mm_sad_epu8(sums, zero);
        count += _mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total));
    }
#endif
    for (; i < size; ++i) {
        count += data[i] == '\n' ? 1 : 0;
    }
    return count;
}

// The number (from 1) of the first line longer than kMaxProtocolLineBytes,
// or 0; what follows a Ctrl+Z is no part of the text.
qint64 FirstLongLine(const char* data, qsizetype size) {
    if (const qsizetype eof = QByteArrayView(data, size).indexOf('\x1A'); eof >= 0) {
        size = eof;
    }
    if (size <= kMaxProtocolLineBytes) {
        return 0;
    }
    qint64 number = 1;
    for (qsizetype from = 0; from < size; ++number) {
        const QByteArrayView rest(data + from, size - from);
        const qsizetype lf = rest.indexOf('\n');
        const qsizetype end = lf < 0 ? rest.size() : lf;
        // The line end is no part of the line.
        const qsizetype length = lf > 0 && rest[lf - 1] == '\r' ? end - 1 : end;
        if (length > kMaxProtocolLineBytes) {
            return number;
        }
        from += end + 1;
    }
    return 0;
}

std::optional<QByteArray> ReadProtocolFileBytes(const QString& fileName, QString* error,
                                                qint64* lineCount) {
    const auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    };
    // Non-blocking, so that opening a named pipe returns at once; the type
    // is then checked on what was opened, not on the name.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return fail(platform::SystemErrorText(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(platform::SystemErrorText(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(QStringLiteral("Das ist ein Ordner, keine Protokolldatei."));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(
            QStringLiteral("Das ist keine gewöhnliche Datei (etwa ein Gerät oder eine "
                           "Pipe); ein Protokoll wird nur aus einer Datei geladen."));
    }
    const auto tooLarge = [&] {
        return fail(QStringLiteral("Die Datei ist größer als %1 MB und damit kein Protokoll.")
                        .arg(kMaxProtocolFileBytes / (1024 * 1024)));
    };
    if (st.st_size > kMaxProtocolFileBytes) {
        return tooLarge();
    }
    // Read to the end, which may lie beyond the size seen (a growing file),
    // but never past the limit.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > kMaxProtocolFileBytes) {
                return tooLarge();
            }
            bytes.resize(std::min<qsizetype>(done * 2 + 4096, kMaxProtocolFileBytes + 1));
        }
        const ssize_t n =
            ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(platform::SystemErrorText(errno));
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    bytes.truncate(done);
    // Every line is a row, an empty one too; the rows, not the bytes, are
    // what fills the memory.
    const qint64 lines = LineEnds(bytes.constData(), bytes.size());
    if (lines > kMaxProtocolFileRows) {
        return fail(QStringLiteral("Die Datei hat mehr als %1 Zeilen und ist damit kein "
                                   "Protokoll.")
                        .arg(kMaxProtocolFileRows));
    }
    if (const qint64 line = FirstLongLine(bytes.constData(), bytes.size()); line > 0) {
        return fail(QStringLiteral("Zeile %1 ist länger als %2 Zeichen und damit keine Zeile "
                                   "eines Protokolls.")
                        .arg(line)
                        .arg(kMaxProtocolLineBytes));
    }
    if (lineCount) {
        *lineCount = lines;
    }
    return bytes;
}

}  // namespace

bool WriteFileAtomic(const QString& fileName, const QByteArray& bytes, QString* error) {
    return platform::WriteFileAtomically(fileName, bytes, error);
}

bool WriteTextFileAtomic(const QString& fileName, const QString& text, QString* error) {
    return WriteFileAtomic(fileName, platform::EncodeFileText(text), error);
}
