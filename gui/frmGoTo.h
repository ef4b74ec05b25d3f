// The go-to dialog: an address typed as a file offset, an RVA or a VA, with its
// conversion into the other two shown as it is typed. OK (or Enter) is offered
// once the address names a byte of the file image.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/Addresses.h"

class QButtonGroup;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class frmGoTo : public QDialog {
    Q_OBJECT

  public:
    using Converter = std::function<ostrel::AddressConversion(ostrel::AddressKind, uint64_t)>;

    // `virtual_addresses` offers RVA and VA besides the file offset (PE files).
    frmGoTo(Converter convert, bool virtual_addresses, QWidget* parent = nullptr);

    ostrel::AddressKind Kind() const;
    void SetKind(ostrel::AddressKind kind);
    // The file offset the address converts to, when it lies in the file image.
    std::optional<int64_t> Target() const { return target_; }

  private:
    void Update();

    Converter convert_;
    QLineEdit* address_ = nullptr;
    QRadioButton* file_offset_ = nullptr;
    QRadioButton* rva_ = nullptr;
    QRadioButton* va_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
    QLabel* conversion_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::optional<int64_t> target_;
};
