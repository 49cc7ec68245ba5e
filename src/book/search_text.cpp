#include "book/search_text.h"

#include <QList>

namespace velnor {

namespace {

// Tokens are code points in lower-case hexadecimal, those of a run joined by 'g': only letters and digits,
// so the full-text table's plain ASCII tokenizer keeps each one whole whatever the characters were.
void appendRun(QByteArray& out, const QList<uint>& points, qsizetype from, qsizetype length) {
    // Written digit by digit: a revision's fields make hundreds of tokens, each number its own array else.
    for (qsizetype i = from; i < from + length; ++i) {
        if (i > from)
            out += 'g';
        char digits[8];
        int n = 0;
        quint32 value = points[i];
        do {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0 && n < 8);
        while (n > 0)
            out += digits[--n];
    }
}

// Between fields: a token no word ever gives.
constexpr const char* kFieldBreak = "z";

// Every run of `length` characters of one field, after those of the fields before.
void appendRuns(QByteArray& out, const QList<uint>& points, qsizetype length) {
    if (points.size() < length)
        return;
    if (!out.isEmpty())
        out += ' ' + QByteArray(kFieldBreak);
    for (qsizetype i = 0; i + length <= points.size(); ++i) {
        if (!out.isEmpty())
            out += ' ';
        appendRun(out, points, i, length);
    }
}

// The phrase of a word's runs of `length` characters, all of them, one after the other.
QByteArray phrase(const char* column, const QList<uint>& points, qsizetype length) {
    QByteArray expression = column;
    expression += " : \"";
    for (qsizetype i = 0; i + length <= points.size(); ++i) {
        if (i > 0)
            expression += ' ';
        appendRun(expression, points, i, length);
    }
    expression += '"';
    return expression;
}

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
    qsizetype characters = 0;
    for (const QString& field : fields)
        characters += field.size();
    // About five bytes a character and token: grown once, not at every token.
    tokens.singles.reserve(characters * 5);
    tokens.pairs.reserve(characters * 10);
    tokens.quads.reserve(characters * 20);
    for (const QString& field : fields) {
        const QList<uint> points = foldForSearch(field).toUcs4();
        // Single characters need no break: a one-character word cannot span two fields.
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (!tokens.singles.isEmpty())
                tokens.singles += ' ';
            appendRun(tokens.singles, points, i, 1);
        }
        appendRuns(tokens.pairs, points, 2);
        appendRuns(tokens.quads, points, 4);
    }
    return tokens;
}

QByteArray searchMatchExpression(QStringView word) {
    const QList<uint> points = word.toUcs4();
    if (points.isEmpty())
        return {};
    if (points.size() == 1)
        return phrase("singles", points, 1);
    if (points.size() < 4)
        return phrase("pairs", points, 2);
    return phrase("quads", points, 4);
}

} // namespace velnor
