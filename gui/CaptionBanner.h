// The caption banner above the tree: a black-to-blue gradient with the current
// file's icon and name.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "resources/RgbaImage.h"

class CaptionBanner : public QWidget {
    Q_OBJECT

  public:
    explicit CaptionBanner(QWidget* parent = nullptr);

    // The file the banner names; nothing but the gradient when it names no existing
    // file. Its icon is the desktop's until SetOwnIcon gives the file's own.
    void SetFile(const QString& path);
    // The desktop's file icons come from the MIME database and the icon theme, read at
    // their first use (tens of milliseconds): reads them now, while nothing waits.
    static void WarmUpDesktopIcons();
    // The file's own first icon, decoded by the analysis once the file is loaded;
    // an empty image keeps the desktop's icon.
    void SetOwnIcon(const ostrel::RgbaImage& icon);
    const QString& File() const { return file_; }
    bool ShowsFile() const { return exists_; }
    // The icon drawn at the left: the file's own first icon, else the desktop's.
    // The side, in device pixels, of the icon SetOwnIcon should be given.
    int IconPixels() const;
    const QPixmap& Icon() const { return icon_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString file_;
    bool exists_ = false;
    QPixmap icon_;
};
