// The caption banner above the tree: a black-to-blue gradient with the current
// file's icon and name.
#pragma once

#include <QPixmap>
#include <QWidget>

class CaptionBanner : public QWidget {
    Q_OBJECT

  public:
    explicit CaptionBanner(QWidget* parent = nullptr);

    // The file the banner names; nothing but the gradient when it names no existing file.
    void SetFile(const QString& path);
    const QString& File() const { return file_; }
    bool ShowsFile() const { return exists_; }
    // The icon drawn at the left: the file's own first icon, else the desktop's.
    const QPixmap& Icon() const { return icon_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString file_;
    bool exists_ = false;
    QPixmap icon_;
};
