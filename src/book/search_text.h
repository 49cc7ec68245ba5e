#pragma once

// How the book finds quotes by any part of a text, one or two Chinese characters included: each searchable
// field becomes a run of character pairs (and single characters) as index tokens, and a search word becomes
// the phrase of its pairs (or its single character). Texts are folded first: case, full-width forms.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velnor {

// Case folded; full-width ASCII forms and the ideographic space as their ASCII forms.
QString foldForSearch(QStringView text);

// The words of a search box text: folded, split at white space, empty ones dropped.
QStringList searchWords(const QString& text);

// The index texts of a revision's searchable fields (each folded here), for the full-text table's two
// columns: pairs (fields kept apart, so that no pair spans two fields) and single characters.
struct SearchTokens {
    QByteArray pairs;
    QByteArray singles;
};
SearchTokens searchTokens(const QStringList& fields);

// The full-text query that finds a folded word in those columns; empty for an empty word.
QByteArray searchMatchExpression(QStringView word);

} // namespace velnor
