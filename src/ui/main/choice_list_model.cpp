/*
 * Keeps each list row as its raw GBK cells and decodes a cell to text only when a view asks for it
 * under DisplayRole; BytesRole hands back the bytes unchanged. Rows only grow through append, one
 * insert per call, or all go at once through clear, which resets the model.
 */
#include "ui/main/choice_list_model.h"

namespace velnor {

ChoiceRow makeChoiceRow(QList<QByteArray> cells) {
    return ChoiceRow{std::move(cells)};
}

ChoiceListModel::ChoiceListModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers)) {}

// The model is a flat table: only the invisible root has rows or columns, and any valid parent has
// none.
int ChoiceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The column count comes from the headers, not from the rows, so a row may carry more or fewer
// cells than there are columns.
int ChoiceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const {
    // Indexes from another model or out of range are rejected before their row and column are
    // used.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case BytesRole:
        return bytes(index.row(), index.column());
    default:
        return {};
    }
}

QVariant ChoiceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal display text of an existing section is answered here; anything else goes
    // to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size()) {
        return m_headers[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ChoiceListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void ChoiceListModel::append(std::vector<ChoiceRow>::const_iterator begin, std::vector<ChoiceRow>::const_iterator end) {
    if (begin == end) {
        return;
    }
    const int first = int(m_rows.size());
    // The inserted rows run from first to first+n-1, so appending 3 rows to 10 inserts rows 10 to
    // 12.
    beginInsertRows(QModelIndex(), first, first + int(end - begin) - 1);
    m_rows.reserve(m_rows.size() + size_t(end - begin));
    for (auto it = begin; it != end; ++it) {
        m_rows.push_back(it->cells);
    }
    endInsertRows();
}

void ChoiceListModel::clear() {
    beginResetModel();
    m_rows.clear();
    // shrink_to_fit also frees the capacity, so a list emptied after a large load keeps none of
    // that memory.
    m_rows.shrink_to_fit();
    endResetModel();
}

QByteArray ChoiceListModel::bytes(int row, int column) const {
    if (row < 0 || size_t(row) >= m_rows.size()) {
        return {};
    }
    const QList<QByteArray>& cells = m_rows[size_t(row)];
    // A column the row lacks, such as column 5 of a four-cell row, gives empty bytes.
    return column >= 0 && column < cells.size() ? cells[column] : QByteArray();
}

QString ChoiceListModel::text(int row, int column) const {
    // As fromGbk(): each cell decoded on its own.
    m_decoder.resetState();
    return m_decoder.decode(bytes(row, column));
}

} // namespace velnor
