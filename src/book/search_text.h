#pragma once

// How the book finds quotes by any part of a text, one or two Chinese characters included: each searchable
// field becomes runs of index tokens (its single characters, its character pairs and its runs of four), and a
// search word becomes the phrase of its runs of four (four characters or more), of its pairs (two or three),
// or its single character. Runs of four keep long words of common characters (phone numbers, quote numbers)
// quick to find. Texts are folded first: case, full-width forms.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velnor {

// Case folded; full-width ASCII forms and the ideographic space as their ASCII forms.
QString foldForSearch(QStringView text);

// The words of a search box text: folded, split at white space, empty ones dropped.
QStringList searchWords(const QString& text);

// The index texts of a revision's searchable fields (each folded here), for the full-text table's three
// columns (fields kept apart, so that no token spans two fields).
struct SearchTokens {
    QByteArray singles;
    QByteArray pairs;
    QByteArray quads;
};
SearchTokens searchTokens(const QStringList& fields);

// The full-text query that finds a folded word in those columns; empty for an empty word.
QByteArray searchMatchExpression(QStringView word);

} // namespace velnor
