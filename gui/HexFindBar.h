// The find bar of the hex pane: the pattern, how to read it (hex bytes with ??
// wildcards, text, UTF-16 text), whether letters match either case, Next and
// Previous, and a line for what the last search found. The pane does the search.
#pragma once

#include <QString>
#include <QWidget>

#include "core/BytePattern.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

class HexFindBar : public QWidget {
    Q_OBJECT

  public:
    explicit HexFindBar(QWidget* parent = nullptr);

    QString Pattern() const;
    void SetPattern(const QString& text);
    ostrel::PatternMode Mode() const;
    void SetMode(ostrel::PatternMode mode);
    bool IgnoreCase() const;
    void SetIgnoreCase(bool on);
    // The line beside the buttons: "Not found", a bad pattern's reason, or empty.
    void ShowMessage(const QString& text);
    QString Message() const;
    // Puts the cursor into the pattern box with its text selected.
    void FocusPattern();

    QLineEdit* PatternBox() const { return pattern_; }

  signals:
    void FindRequested(bool forward);
    void CloseRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLineEdit* pattern_ = nullptr;
    QComboBox* mode_ = nullptr;
    QCheckBox* case_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* message_ = nullptr;
};
