#pragma once

// The book window's list: the rows of one search, newest first, fetched a page at a time as the view scrolls
// (the view asks canFetchMore/fetchMore), so that a book of 100,000 quotes costs one page to show.
// GUI thread only, like the QuoteBook it asks.

#include "book/quote_book.h"

#include <QAbstractTableModel>

#include <vector>

namespace velnor {

class QuoteListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Date, Customer, Phone, RetailTotal, Profit, Status, ValidUntil, ColumnCount };
    static constexpr int kPageSize = 50;

    explicit QuoteListModel(QuoteBook& book, QObject* parent = nullptr);

    // Runs the query from its first page; later pages follow as the view needs them.
    void setQuery(const QuoteQuery& query);
    const QuoteQuery& query() const { return m_query; }
    // The same query again (the book changed), from its first page.
    void refresh();

    const QuoteSummary& summaryAt(int row) const { return m_rows[size_t(row)]; }
    // The row of a revision, or -1 when it is not among the rows fetched.
    int rowOf(const QByteArray& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QuoteBook& m_book;
    QuoteQuery m_query;
    std::vector<QuoteSummary> m_rows;
    bool m_more = false;
};

} // namespace velnor
