#include "frmGoTo.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

frmGoTo::frmGoTo(Converter convert, bool virtual_addresses, QWidget* parent)
    : QDialog(parent), convert_(std::move(convert)) {
    setObjectName(QStringLiteral("frmGoTo"));
    setWindowTitle(tr("Go to"));

    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("txtAddress"));
    address_->setPlaceholderText(tr("decimal, or hexadecimal after 0x"));

    file_offset_ = new QRadioButton(tr("File offset"), this);
    file_offset_->setObjectName(QStringLiteral("optFileOffset"));
    rva_ = new QRadioButton(tr("RVA"), this);
    rva_->setObjectName(QStringLiteral("optRva"));
    va_ = new QRadioButton(tr("VA"), this);
    va_->setObjectName(QStringLiteral("optVa"));
    kinds_ = new QButtonGroup(this);
    kinds_->addButton(file_offset_, static_cast<int>(ostrel::AddressKind::FileOffset));
    kinds_->addButton(rva_, static_cast<int>(ostrel::AddressKind::Rva));
    kinds_->addButton(va_, static_cast<int>(ostrel::AddressKind::Va));
    file_offset_->setChecked(true);
    // RVAs and VAs belong to PE files; other files know file offsets only.
    rva_->setEnabled(virtual_addresses);
    va_->setEnabled(virtual_addresses);

    conversion_ = new QLabel(this);
    conversion_->setObjectName(QStringLiteral("lblConversion"));
    conversion_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    conversion_->setMinimumWidth(conversion_->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                 64);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(file_offset_);
    kinds->addWidget(rva_);
    kinds->addWidget(va_);
    kinds->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(address_);
    layout->addLayout(kinds);
    layout->addWidget(conversion_);
    layout->addWidget(buttons_);

    connect(address_, &QLineEdit::textChanged, this, &frmGoTo::Update);
    connect(kinds_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) Update();
    });
    Update();
}

ostrel::AddressKind frmGoTo::Kind() const {
    return static_cast<ostrel::AddressKind>(kinds_->checkedId());
}

void frmGoTo::SetKind(ostrel::AddressKind kind) {
    if (QAbstractButton* button = kinds_->button(static_cast<int>(kind));
        button && button->isEnabled())
        button->setChecked(true);
}

void frmGoTo::Update() {
    target_.reset();
    const QString text = address_->text().trimmed();
    if (text.isEmpty()) {
        conversion_->clear();
    } else if (const auto value = ostrel::ParseAddress(text.toStdString())) {
        const ostrel::AddressConversion conversion = convert_(Kind(), *value);
        conversion_->setText(QString::fromStdString(conversion.text));
        if (conversion.in_file) target_ = static_cast<int64_t>(*conversion.offset);
    } else {
        conversion_->setText(tr("Not an address: decimal, or hexadecimal after 0x"));
    }
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(target_.has_value());
}
