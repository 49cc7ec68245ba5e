/*
 * Checks and derives counter codes from one byte rule: ASCII letters, digits, '-' and '_'.
 * Derivation replaces bytes, cuts to length, then trims dashes, so every code it returns passes
 * isValidCounterCode.
 */
#include "model/counter_code.h"

namespace velnor {

namespace {

bool isCodeByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

bool isValidCounterCode(QByteArrayView code) {
    if (code.isEmpty() || code.size() > kLongestCounterCode || code.front() == '-' || code.back() == '-')
        return false;
    for (char c : code) {
        if (!isCodeByte(c))
            return false;
    }
    return true;
}

QByteArray counterCodeFromHostName(QByteArrayView hostName) {
    const qsizetype dot = hostName.indexOf('.');
    QByteArray code = (dot < 0 ? hostName : hostName.first(dot)).toByteArray();
    for (char& c : code) {
        if (!isCodeByte(c))
            c = '-';
    }
    // Cutting comes before trimming, so a dash left last by the cut is still trimmed. For example,
    // "pc 01.lan" becomes "pc-01".
    code.truncate(kLongestCounterCode);
    while (code.startsWith('-'))
        code.remove(0, 1);
    while (code.endsWith('-'))
        code.chop(1);
    return code.isEmpty() ? QByteArray("VELNOR") : code;
}

} // namespace velnor
