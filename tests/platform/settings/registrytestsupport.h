#pragma once

// Shared by the settings store's tests: file bytes in and out, and the
// pieces of registry text the cases are built from.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#define HDR "Windows Registry Editor Version 5.00\r\n\r\n"
#define KEY "[HKEY_CURRENT_USER\\Software\\a]\r\n"
#define SEC "[HKEY_CURRENT_USER\\Software\\a]\r\n"

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray Utf16Le(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}
