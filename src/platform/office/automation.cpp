/*
 * Formats an argument list for messages. Strings are quoted with tabs shown as \t, integers are
 * written in decimal, booleans as True or False, and named arguments as name:=value, all joined by
 * commas inside parentheses.
 */
#include "platform/office/automation.h"

#include <QStringList>

namespace platform {

QString AutomationArgsText(const AutomationArgs& args) {
    QStringList parts;
    for (const AutomationArg& arg : args) {
        QString value;
        if (const auto* text = std::get_if<QString>(&arg.value)) {
            QString shown = *text;
            shown.replace(QLatin1Char('\t'), QLatin1String("\\t"));
            value = QLatin1Char('"') + shown + QLatin1Char('"');
        } else if (const auto* number = std::get_if<std::int32_t>(&arg.value)) {
            value = QString::number(*number);
        } else {
            value = std::get<bool>(arg.value) ? QStringLiteral("True") : QStringLiteral("False");
        }
        // For example, 1 followed by Named("NumColumns", 3) yields (1, NumColumns:=3).
        parts.append(arg.name.isEmpty() ? value : arg.name + QLatin1String(":=") + value);
    }
    return QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

}  // namespace platform
