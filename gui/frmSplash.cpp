#include "frmSplash.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "QtDownloadSocket.h"
#include "TreeImages.h"

namespace {

constexpr QSize kWindow(401, 205);
const QColor kBackground(224, 224, 224);
const QColor kDarkGrey(64, 64, 64);

QString FromEngine(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont TimesFont(double points) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(points);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

QFont LinkFont() {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    font.setUnderline(true);
    return font;
}

// The largest font up to the widget's own whose rendering of `text` fits `width`.
void FitFont(QWidget* widget, const QString& text, int width) {
    QFont font = widget->font();
    if (font.pointSizeF() <= 0) return;
    for (double points = font.pointSizeF(); points > 6; points -= 0.5) {
        font.setPointSizeF(points);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
    }
    widget->setFont(font);
}

void SetTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A label that opens `url` with the desktop's default handler when clicked.
class LinkLabel : public QLabel {
  public:
    LinkLabel(const QString& text, QUrl url, QWidget* parent)
        : QLabel(text, parent), url_(std::move(url)) {
        setCursor(Qt::PointingHandCursor);
        setFont(LinkFont());
        SetTextColor(this, Qt::blue);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QDesktopServices::openUrl(url_);
    }

  private:
    QUrl url_;
};

}  // namespace

frmSplash::frmSplash(const ostrel::SettingsStore& settings, QWidget* owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      host_(this),
      links_(ostrel::ReadAboutLinks(settings)) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(FromEngine(ostrel::kAboutCaption));
    setModal(true);
    setFixedSize(kWindow);
    setFocusPolicy(Qt::StrongFocus);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(24, 20, 37, 37);
    picture->setPixmap(TreeImages::AppIcon().pixmap(QSize(32, 32)));
    picture->setAlignment(Qt::AlignCenter);

    QLabel* product = MakeLabel(QStringLiteral("Label4"), QRect(84, 8, 309, 29),
                                FromEngine(ostrel::kAboutProduct));
    product->setFont(TimesFont(18));
    SetTextColor(product, kDarkGrey);
    QLabel* version = MakeLabel(QStringLiteral("Label3"), QRect(84, 44, 313, 29),
                                FromEngine(ostrel::AboutVersionText()));
    version->setFont(TimesFont(18));
    SetTextColor(version, kDarkGrey);
    QLabel* copyright =
        MakeLabel(QStringLiteral("Label1"), QRect(16, 80, 381, 33), FromEngine(ostrel::kCopyright));
    copyright->setFont(TimesFont(14.25));
    QLabel* lines = MakeLabel(QStringLiteral("Label6"), QRect(16, 120, 89, 21),
                              FromEngine(ostrel::kAboutLines));
    SetTextColor(lines, kDarkGrey);

    auto* web = new LinkLabel(FromEngine(links_.web_page), QUrl(FromEngine(links_.web_page)), this);
    web->setObjectName(QStringLiteral("Label2"));
    web->setGeometry(16, 156, 269, 17);
    auto* mail = new LinkLabel(FromEngine(ostrel::EMailLabelText(links_.email)),
                               QUrl(FromEngine(ostrel::MailToLink(links_.email))), this);
    mail->setObjectName(QStringLiteral("Label5"));
    mail->setGeometry(16, 180, 269, 17);

    cmd_update_ = new QPushButton(QStringLiteral("Check for Updates"), this);
    cmd_update_->setObjectName(QStringLiteral("cmdUpdate"));
    cmd_update_->setGeometry(292, 132, 105, 33);
    cmd_update_->setAutoDefault(false);
    FitFont(cmd_update_, cmd_update_->text(), cmd_update_->width() - 12);
    connect(cmd_update_, &QPushButton::clicked, this, &frmSplash::CheckForUpdates);
    cmd_close_ = new QPushButton(QStringLiteral("Close"), this);
    cmd_close_->setObjectName(QStringLiteral("pellwick1"));
    cmd_close_->setGeometry(292, 168, 105, 33);
    cmd_close_->setAutoDefault(false);
    connect(cmd_close_, &QPushButton::clicked, this, &QDialog::close);
}

frmSplash::~frmSplash() {
    check_.reset();
    socket_.reset();
}

QLabel* frmSplash::MakeLabel(const QString& name, const QRect& place, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void frmSplash::CheckForUpdates() {
    check_.reset();
    socket_ = std::make_unique<QtDownloadSocket>();
    check_ = std::make_unique<ostrel::UpdateCheck>(host_, *socket_);
    socket_->SetClient(&check_->Transfer());
    check_->Start(links_.update_server);
}

void frmSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    setFocus();
}

void frmSplash::mouseReleaseEvent(QMouseEvent* event) {
    // Over the background, not over a control (controls take their own clicks).
    if (childAt(event->position().toPoint()) == nullptr) close();
    QDialog::mouseReleaseEvent(event);
}

void frmSplash::keyReleaseEvent(QKeyEvent* event) {
    if (focusWidget() == nullptr || focusWidget() == this) {
        close();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
