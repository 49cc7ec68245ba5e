#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <vector>

namespace velnor {

// One row for a ChoiceListView: the catalogue's GBK bytes per column. Built on any thread and handed to
// the GUI thread whole; copying one only shares its bytes.
struct ChoiceRow {
    QList<QByteArray> cells;
};
ChoiceRow makeChoiceRow(QList<QByteArray> cells);

// The rows of a ChoiceListView. GUI thread only.
// Cells keep their bytes, so bytes that are not valid GBK are passed on unchanged; the text a view shows
// is decoded only when it asks for it, which is for the few dozen rows on screen, not for every row.
class ChoiceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // A cell's bytes as a QByteArray under this role (Qt::DisplayRole gives the decoded text).
    static constexpr int BytesRole = Qt::UserRole;

    explicit ChoiceListModel(QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // One insert at the end, however many rows.
    void append(std::vector<ChoiceRow>::const_iterator begin, std::vector<ChoiceRow>::const_iterator end);
    void clear();
    // Empty for a cell the row does not have.
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;

private:
    QStringList m_headers;
    std::vector<QList<QByteArray>> m_rows;
    // One decoder for every cell: making one per cell costs more than the decoding (type-ahead decodes
    // every row of a large list).
    mutable QStringDecoder m_decoder{"GBK"};
};

} // namespace velnor
