#include "HexFindBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

HexFindBar::HexFindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HexFindBar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);

    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("txtFindPattern"));
    pattern_->setPlaceholderText(tr("E8 ?? ?? ?? ??"));
    pattern_->setClearButtonEnabled(true);
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("cmbFindMode"));
    mode_->addItem(tr("Hex"), static_cast<int>(ostrel::PatternMode::Hex));
    mode_->addItem(tr("Text"), static_cast<int>(ostrel::PatternMode::Text));
    mode_->addItem(tr("UTF-16"), static_cast<int>(ostrel::PatternMode::Utf16));
    case_ = new QCheckBox(tr("Ignore case"), this);
    case_->setObjectName(QStringLiteral("chkFindCase"));
    auto button = [this](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    previous_ = button(QStringLiteral("cmdFindPrevious"), tr("Previous"), tr("Shift+F3"));
    next_ = button(QStringLiteral("cmdFindNext"), tr("Next"), tr("F3"));
    close_ = button(QStringLiteral("cmdFindClose"), QStringLiteral("\u00D7"), tr("Close (Esc)"));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("lblFindMessage"));

    layout->addWidget(pattern_, 1);
    layout->addWidget(mode_);
    layout->addWidget(case_);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(message_, 1);
    layout->addWidget(close_);

    // Letters have a case only in text; hex bytes are matched as typed.
    auto update_case = [this] { case_->setEnabled(Mode() != ostrel::PatternMode::Hex); };
    connect(mode_, &QComboBox::currentIndexChanged, this, update_case);
    update_case();
    // Enter finds the next match, Shift+Enter the previous one.
    connect(pattern_, &QLineEdit::returnPressed, this, [this] {
        emit FindRequested(!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier));
    });
    connect(next_, &QToolButton::clicked, this, [this] { emit FindRequested(true); });
    connect(previous_, &QToolButton::clicked, this, [this] { emit FindRequested(false); });
    connect(close_, &QToolButton::clicked, this, &HexFindBar::CloseRequested);
    // A changed pattern has not been looked for yet.
    connect(pattern_, &QLineEdit::textChanged, this, [this] { ShowMessage({}); });
}

QString HexFindBar::Pattern() const {
    return pattern_->text();
}

void HexFindBar::SetPattern(const QString& text) {
    pattern_->setText(text);
}

ostrel::PatternMode HexFindBar::Mode() const {
    return static_cast<ostrel::PatternMode>(mode_->currentData().toInt());
}

void HexFindBar::SetMode(ostrel::PatternMode mode) {
    mode_->setCurrentIndex(mode_->findData(static_cast<int>(mode)));
}

bool HexFindBar::IgnoreCase() const {
    return case_->isChecked();
}

void HexFindBar::SetIgnoreCase(bool on) {
    case_->setChecked(on);
}

void HexFindBar::ShowMessage(const QString& text) {
    message_->setText(text);
}

QString HexFindBar::Message() const {
    return message_->text();
}

void HexFindBar::FocusPattern() {
    pattern_->setFocus(Qt::ShortcutFocusReason);
    pattern_->selectAll();
}

void HexFindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit CloseRequested();
        return;
    }
    if (event->key() == Qt::Key_F3) {
        emit FindRequested(!(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(event);
}
