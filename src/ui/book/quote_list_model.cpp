/*
 * Table model over the results of QuoteBook::search, loaded in pages of kPageSize through Qt's
 * lazy fetching. setQuery stores the query and calls refresh, which replaces every row with the
 * first page inside a model reset. As the view scrolls it calls canFetchMore/fetchMore, which
 * appends the next page, continuing after the seq of the last loaded row. m_more keeps the book's
 * answer on whether more rows remain.
 */
#include "ui/book/quote_list_model.h"

#include "model/gbk.h"

#include <QDateTime>

namespace velnor {

QuoteListModel::QuoteListModel(QuoteBook& book, QObject* parent) : QAbstractTableModel(parent), m_book(book) {}

void QuoteListModel::setQuery(const QuoteQuery& query) {
    m_query = query;
    refresh();
}

void QuoteListModel::refresh() {
    // 0 starts at the beginning; fetchMore passes the last loaded row's seq to continue from
    // there.
    const QuotePage page = m_book.search(m_query, 0, kPageSize);
    // The query runs before beginResetModel, so the view is inside a reset only while the rows are
    // swapped.
    beginResetModel();
    m_rows = page.rows;
    m_more = page.more;
    endResetModel();
}

// Searches only the rows loaded so far: a quote on a later page returns -1.
int QuoteListModel::rowOf(const QByteArray& id) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return int(i);
    }
    return -1;
}

int QuoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QuoteListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuoteListModel::data(const QModelIndex& index, int role) const {
    // Guards against an index left over from before a reset.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const QuoteSummary& s = m_rows[size_t(index.row())];
    if (role == Qt::TextAlignmentRole) {
        // The money columns are right-aligned; every other column takes the view's default
        // alignment.
        if (index.column() == RetailTotal || index.column() == Profit)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    // Tooltips: the note appears on the customer column and the decline reason on the status
    // column, each only when non-empty.
    if (role == Qt::ToolTipRole && index.column() == Customer && !s.note.isEmpty())
        return fromGbk(s.note);
    if (role == Qt::ToolTipRole && index.column() == Status && !s.declineReason.isEmpty())
        return fromGbk(s.declineReason);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Number:
        return QString::fromLatin1(s.number);
    case Date:
        // createdMs is milliseconds since the epoch, shown in local time.
        return QDateTime::fromMSecsSinceEpoch(s.createdMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case Customer:
        return fromGbk(s.customerName);
    case Phone:
        return fromGbk(s.customerPhone);
    case RetailTotal:
        return fromGbk(s.retailTotal);
    case Profit:
        return fromGbk(s.profit);
    case Status:
        return fromGbk(shownStatusText(s.shown));
    case ValidUntil:
        return s.validUntil.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}

QVariant QuoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const kHeaders[ColumnCount] = {"单号",     "日期", "客户", "电话",
                                                      "零售总价", "利润", "状态", "有效期至"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

bool QuoteListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_more;
}

void QuoteListModel::fetchMore(const QModelIndex& parent) {
    // With no rows loaded, there is no last seq to continue from.
    if (parent.isValid() || !m_more || m_rows.empty())
        return;
    const QuotePage page = m_book.search(m_query, m_rows.back().seq, kPageSize);
    // m_more is updated even for an empty page, so lazy fetching stops once the book reports no
    // more rows.
    m_more = page.more;
    if (page.rows.empty())
        return;
    // Appends after the current rows: with 50 loaded and a page of 20, rows 50 to 69 are inserted.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.rows.size()) - 1);
    m_rows.insert(m_rows.end(), page.rows.begin(), page.rows.end());
    endInsertRows();
}

} // namespace velnor
