// The "Strings" window: the ASCII and UTF-16LE strings of the whole file, found on
// a thread of their own, in a table a filter box narrows; the row chosen lights its
// bytes in the hex pane.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/FileStrings.h"

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

// The strings found, one row each: offset, encoding, section, string.
class StringsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetScan(ostrel::StringScan scan);
    const ostrel::StringScan& Scan() const { return scan_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    ostrel::StringScan scan_;
};

class frmStrings : public QDialog {
    Q_OBJECT

  public:
    // `show_bytes` lights a range of the file in the window's hex pane.
    frmStrings(std::function<void(ostrel::ByteRange)> show_bytes, QWidget* parent = nullptr);

    // Scans `image` (kept alive by `owner`) for strings of the length chosen, on a
    // thread of its own; the table fills when it is done.
    void Start(std::span<const uint8_t> image, std::shared_ptr<const void> owner,
               std::vector<ostrel::NamedRange> parts);
    bool Busy() const { return busy_; }

    StringsModel* Model() const { return model_; }
    QSortFilterProxyModel* Proxy() const { return proxy_; }
    QTableView* Table() const { return table_; }
    QLineEdit* Filter() const { return filter_; }
    QSpinBox* MinLength() const { return min_length_; }
    // "120 strings", or with a filter "3 of 120 strings".
    QLabel* Status() const { return status_; }

  signals:
    void ScanFinished();

  private:
    void Rescan();
    void ShowCount();
    void ShowRow(const QModelIndex& current);

    std::function<void(ostrel::ByteRange)> show_bytes_;
    std::span<const uint8_t> image_;
    std::shared_ptr<const void> owner_;
    std::vector<ostrel::NamedRange> parts_;
    uint64_t scans_ = 0;  // the scan whose result is wanted
    bool busy_ = false;
    StringsModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTableView* table_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QSpinBox* min_length_ = nullptr;
    QLabel* status_ = nullptr;
};
