// The settings file (registry text): any bytes either parse or are refused,
// and a parsed store written and parsed again holds the same keys and values.

#include "fuzzcheck.h"
#include "platform/base/textcodec.h"
#include "platform/settings/registry.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using platform::RegistryHive;

namespace {

// Dumps each key as "[path]" followed by its values as name=type:hexdata, with no separator
// between values, so a failure message shows exactly which type or bytes differ.
QString Listing(const RegistryHive& hive) {
    QString out;
    for (const RegistryHive::Key& key : hive.Keys()) {
        out += QLatin1Char('[') + key.path + QLatin1Char(']');
        for (const auto& [name, value] : key.values) {
            out += name + QLatin1Char('=') + QString::number(value.type) + QLatin1Char(':') +
                   QString::fromLatin1(value.data.toHex());
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Bytes that do not parse are refused, which is allowed, so the run ends there without a
    // failure.
    const auto hive = platform::ParseRegistryText(platform::DecodeFileText(bytes));
    if (!hive) {
        return 0;
    }
    for (const RegistryHive::Key& key : hive->Keys()) {
        for (const auto& [name, value] : key.values) {
            // The results are dropped; the calls run only so that any value type or data that
            // makes these readers crash is caught.
            value.AsDword();
            value.AsString();
        }
    }
    // The round trip goes through the same encoding and decoding a real file would, not just the
    // text.
    const QByteArray written = platform::EncodeFileText(platform::FormatRegistryText(*hive));
    const auto again = platform::ParseRegistryText(platform::DecodeFileText(written));
    if (!again) {
        fuzzcheck::Fail("written settings file does not parse", Listing(*hive),
                        platform::DecodeFileText(written));
    }
    // RegistryHive's own equality decides what counts as the same keys and values.
    if (!(*again == *hive)) {
        fuzzcheck::Fail("settings differ after writing and parsing them", Listing(*hive),
                        Listing(*again));
    }
    return 0;
}
