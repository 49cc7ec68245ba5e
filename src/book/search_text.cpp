#include "book/search_text.h"

#include <QList>

namespace velnor {

namespace {

// Tokens are code points in lower-case hexadecimal, a pair joined by 'g': only letters and digits, so the
// full-text table's plain ASCII tokenizer keeps each one whole whatever the characters were.
void appendCodePoint(QByteArray& out, char32_t c) {
    out += QByteArray::number(quint32(c), 16);
}

void appendPair(QByteArray& out, char32_t a, char32_t b) {
    appendCodePoint(out, a);
    out += 'g';
    appendCodePoint(out, b);
}

// Between fields: a token no word ever gives.
constexpr const char* kFieldBreak = "z";

} // namespace

QString foldForSearch(QStringView text) {
    QString folded = text.toString();
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QChar(u' ');
    }
    return folded.toCaseFolded();
}

QStringList searchWords(const QString& text) {
    QStringList words;
    QString word;
    for (QChar c : foldForSearch(text)) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

SearchTokens searchTokens(const QStringList& fields) {
    SearchTokens tokens;
    for (const QString& field : fields) {
        const QList<uint> points = foldForSearch(field).toUcs4();
        if (points.isEmpty())
            continue;
        if (!tokens.pairs.isEmpty() && points.size() > 1)
            tokens.pairs += ' ' + QByteArray(kFieldBreak) + ' ';
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            if (i > 0)
                tokens.pairs += ' ';
            appendPair(tokens.pairs, points[i], points[i + 1]);
        }
        for (uint c : points) {
            if (!tokens.singles.isEmpty())
                tokens.singles += ' ';
            appendCodePoint(tokens.singles, c);
        }
    }
    return tokens;
}

QByteArray searchMatchExpression(QStringView word) {
    const QList<uint> points = word.toUcs4();
    if (points.isEmpty())
        return {};
    QByteArray expression;
    if (points.size() == 1) {
        expression = "singles : ";
        appendCodePoint(expression, points[0]);
        return expression;
    }
    expression = "pairs : \"";
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if (i > 0)
            expression += ' ';
        appendPair(expression, points[i], points[i + 1]);
    }
    expression += '"';
    return expression;
}

} // namespace velnor
