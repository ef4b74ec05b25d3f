// The resource viewer pane in the main window under the offscreen platform:
// what it shows for icon groups, icons, bitmaps, PNG data, text resources and
// other types, the language drop-down, the layout and resize rule, the painted
// pixels (one image pixel to one device-independent pixel, over a checkerboard)
// and the message of a picture that cannot be drawn.
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <memory>

#include "AnalysisTreeModel.h"
#include "CaptionBanner.h"
#include "GuiTestMain.h"
#include "HexView.h"
#include "QtSettingsStore.h"
#include "ResourceControl.h"
#include "SplitHandle.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "frmMain.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace {

QString CorpusDir() {
    const QByteArray configured = qgetenv("OSTREL_CORPUS");
    const QString dir = configured.isEmpty() ? QStringLiteral("../shared/corpus")
                                             : QString::fromLocal8Bit(configured);
    return QDir(QStringLiteral(OSTREL_SOURCE_DIR)).absoluteFilePath(dir);
}

QString CorpusFile(const QString& relative) {
    const QFileInfo info(QDir(CorpusDir()).absoluteFilePath(relative));
    return info.isFile() ? info.absoluteFilePath() : QString();
}

#define REQUIRE_CORPUS_FILE(var, relative)                                                       \
    const QString var = CorpusFile(relative);                                                    \
    if (var.isEmpty())                                                                           \
        QSKIP(qPrintable(QStringLiteral("corpus file %1 not found under %2 (set OSTREL_CORPUS)") \
                             .arg(relative, CorpusDir())));

// ---- A compiled resource file built here ------------------------------------------------

void Put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void AddResource(QByteArray& file, int type, int name, const QByteArray& data, int flags = 0x1030,
                 int language = 0x0409) {
    Put32(file, static_cast<uint32_t>(data.size()));
    Put32(file, 32);
    Put16(file, 0xFFFF);
    Put16(file, type);
    Put16(file, 0xFFFF);
    Put16(file, name);
    Put32(file, 0);  // data version
    Put16(file, flags);
    Put16(file, language);
    Put32(file, 0);  // version
    Put32(file, 0);  // characteristics
    file.append(data);
    while (file.size() % 4 != 0)
        file.append('\0');
}

// The pixels of the 4 × 4 test icon, rows from the top, as 0xRRGGBBAA.
constexpr uint32_t kIconPixels[4][4] = {
    {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x00000000},
    {0xFFFFFF80, 0x808080FF, 0x808080FF, 0x808080FF},
    {0x808080FF, 0x808080FF, 0x808080FF, 0x808080FF},
    {0x808080FF, 0x808080FF, 0x808080FF, 0x20406080},
};

// A 32-bit icon image with straight alpha: header, colour rows bottom-up, AND mask.
QByteArray IconImage() {
    QByteArray b;
    Put32(b, 40);
    Put32(b, 4);
    Put32(b, 8);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 0);
    Put32(b, 4 * 4 * 4);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    for (int y = 3; y >= 0; --y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t p = kIconPixels[y][x];
            b.append(static_cast<char>((p >> 8) & 0xFF));   // blue
            b.append(static_cast<char>((p >> 16) & 0xFF));  // green
            b.append(static_cast<char>((p >> 24) & 0xFF));  // red
            b.append(static_cast<char>(p & 0xFF));          // alpha
        }
    b.append(QByteArray(16, '\0'));  // AND mask: 4 rows of 4 bytes
    return b;
}

QByteArray PngData(QImage* image_out) {
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelColor(x, y, QColor(40 * x, 80 * y, 200, x == 4 ? 0 : 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    *image_out = image;
    return png;
}

QColor Checker(int x, int y) {
    return ((x / 8 + y / 8) % 2 == 0) ? QColor(204, 204, 204) : QColor(255, 255, 255);
}

// `top` (straight alpha) over `bottom`.
QColor Over(QColor top, QColor bottom) {
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return static_cast<int>(t * a + b * (1 - a) + 0.5); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

bool Near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor FromRgba(uint32_t p) {
    return QColor(static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF),
                  static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
}

// What the engine itself shows for a resource leaf of a file, in a session of its own.
struct EngineView {
    ostrel::SilentHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx{host, settings};
    EngineView(const QString& path, const std::string& key) {
        ostrel::LoadData(ctx, QFile::encodeName(path).toStdString(), false);
        ostrel::NodeClickKey(ctx, key);
    }
    const ostrel::ResourceViewModel& Model() const { return *ctx.resource_view; }
};

}  // namespace

class ResourcePaneTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void iconGroupRows();
    void iconAfterGroupFillsWidth();
    void textBesidePictureBorderMoves();
    void paintsPixelsOverCheckerboard();
    void crispOnHighDensityScreens();
    void bitmapWithAlphaMatchesEngine();
    void menuLanguagesSwitch();
    void otherTypesShowFileBytes();
    void textResources();
    void neResourceHasStandardItem();
    void undrawableIconReportsOnce();
    void steppingReportsEachResourceOnce();
    void loadClearsPane();
    void bannerShowsFirstIcon();

  private:
    QTreeView* Tree() const { return window_->findChild<QTreeView*>(QStringLiteral("InfoTree")); }
    ResourceControl* Pane() const {
        return window_->findChild<ResourceControl*>(QStringLiteral("conRes"));
    }
    QComboBox* Languages() const { return Pane()->Languages(); }
    QStringList LanguageItems() const;
    void Select(const QString& key);
    QString WriteFixture();
    // The picture area's viewport as painted, at scale 1 unless asked otherwise.
    QImage Painted(qreal ratio = 1.0) const;
    void Screenshot(const QString& name) const;

    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<frmMain> window_;
    QTemporaryDir fixtures_;
    QImage png_image_;
    MessageBoxCatcher watchdog_;
};

QStringList ResourcePaneTest::LanguageItems() const {
    QStringList items;
    for (int i = 0; i < Languages()->count(); ++i)
        items << Languages()->itemText(i);
    return items;
}

void ResourcePaneTest::Select(const QString& key) {
    const QAbstractItemModel* model = Tree()->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY2(!hits.isEmpty(), qPrintable(key));
    Tree()->setCurrentIndex(hits.first());
}

QString ResourcePaneTest::WriteFixture() {
    QByteArray file;
    AddResource(file, 0, 0, {}, 0, 0);  // the empty entry that marks the format
    AddResource(file, 3, 1, IconImage());
    AddResource(file, 3, 2, QByteArray(16, '\x11'));  // no picture in it
    AddResource(file, 10, 3,
                QByteArray("\x01\x02\x03"
                           "ABC",
                           6));                                  // RC data
    AddResource(file, 10, 4, PngData(&png_image_));              // RC data holding PNG
    AddResource(file, 23, 5, QByteArray("<b>hi</b>\r\nthere"));  // HTML
    const QString path = fixtures_.filePath(QStringLiteral("pane.res"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) return {};
    return path;
}

QImage ResourcePaneTest::Painted(qreal ratio) const {
    QWidget* viewport = Pane()->PictureArea()->viewport();
    QImage image(viewport->size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    viewport->render(&image);
    return image;
}

void ResourcePaneTest::Screenshot(const QString& name) const {
    SaveScreenshot(*window_, name);
}

void ResourcePaneTest::initTestCase() {
    QVERIFY(fixtures_.isValid());
}

void ResourcePaneTest::init() {
    QVERIFY(OpenTestWindow(settings_, window_, watchdog_));
}

void ResourcePaneTest::cleanup() {
    CloseTestWindow(settings_, window_, watchdog_);
}

void ResourcePaneTest::iconGroupRows() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_notepad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("n6r20"));
    ResourceControl* pane = Pane();
    QVERIFY(pane->isVisible());
    QCOMPARE(LanguageItems(), QStringList{QStringLiteral("Language Neutral")});
    QCOMPARE(pane->LanguageCaption()->text(), QStringLiteral("Language (1):"));
    QCOMPARE(pane->InfoLine()->text(), QStringLiteral("Size: 146 Bytes, Offset 0x3D694"));

    // The group text at the left, 200 pixels wide; the rows beside it.
    const int w = pane->width();
    const int h = pane->height();
    QVERIFY(pane->TextPane()->isVisible());
    QCOMPARE(pane->TextPane()->geometry(), QRect(4, 64, 200, h - 64));
    QVERIFY(pane->TextPane()->toPlainText().startsWith(
        QStringLiteral("Items: 10\n\nIcon Name = 10\n\tSize: 256 x 256\n\tBits per Pixel: 32\n")));
    ResourcePictureArea* area = pane->PictureArea();
    QVERIFY(area->isVisible());
    QCOMPARE(area->geometry(), QRect(204, 64, w - 204, h - 64));
    QVERIFY(pane->Hex()->isHidden());

    // Rows in stored order, each headed by a line and its label, spaced by the
    // member's height plus 5 (the 256-pixel member stores height 0: its picture's).
    const int ids[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    const int sizes[] = {256, 48, 32, 48, 48, 32, 32, 16, 16, 16};
    QCOMPARE(area->Pictures().size(), 10);
    QCOMPARE(area->Labels().size(), 10);
    QList<int> rows;
    int y = 0;
    for (int i = 0; i < 10; ++i) {
        rows << y;
        QCOMPARE(area->Pictures()[i].id, ids[i]);
        QCOMPARE(area->PictureRect(i), QRect(200, y, sizes[i], sizes[i]));
        QCOMPARE(area->Labels()[i].text, QStringLiteral("Icon %1").arg(ids[i]));
        QCOMPARE(area->Labels()[i].pos, QPoint(0, y));
        y += sizes[i] + 5;
    }
    QCOMPARE(area->Separators(), rows);
    QVERIFY(area->Lines().isEmpty());

    // The rows reach below the area: it scrolls, and the lines cross its whole width.
    QCOMPARE(area->DrawingSize().height(), rows.last() + 16);
    const QImage painted = Painted();
    if (painted.height() > 261)
        QCOMPARE(painted.pixelColor(area->viewport()->width() - 1, 261), QColor(Qt::black));
    Screenshot(QStringLiteral("icon-group"));

    // The resize rule keeps the group layout.
    window_->resize(1200, 760);
    QCOMPARE(pane->TextPane()->geometry(), QRect(4, 64, 200, pane->height() - 64));
    QCOMPARE(area->geometry(), QRect(204, 64, pane->width() - 204, pane->height() - 64));
    QCOMPARE(Languages()->geometry(), QRect(160, 4, pane->width() - 160, Languages()->height()));
}

void ResourcePaneTest::textBesidePictureBorderMoves() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_notepad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("n6r20"));
    ResourceControl* pane = Pane();
    SplitHandle* split = pane->TextSplit();
    QVERIFY(split->isVisible());
    // Dragged 50 pixels right, the text widens and the picture area moves with its
    // right edge kept; a double click brings the first border back.
    const QPoint grab = split->rect().center();
    QTest::mousePress(split, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(50, 0)),
                     split->mapToGlobal(QPointF(grab + QPoint(50, 0))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(split, &move);
    QTest::mouseRelease(split, Qt::LeftButton, {}, grab + QPoint(50, 0));
    const int w = pane->width();
    QCOMPARE(pane->TextPane()->width(), 250);
    QCOMPARE(pane->PictureArea()->geometry().left(), 254);
    QCOMPARE(pane->PictureArea()->geometry().right(), w - 1);
    // The border stays for the next resource shown with text beside a picture.
    Select(QStringLiteral("n1r1"));
    QVERIFY(split->isHidden());
    Select(QStringLiteral("n6r20"));
    QCOMPARE(pane->TextPane()->width(), 250);
    QCOMPARE(QString::fromStdString(settings_->Get("Settings/ResourceTextWidth")),
             QStringLiteral("250"));
    QTest::mouseDClick(split, Qt::LeftButton);
    QCOMPARE(pane->TextPane()->width(), 200);
    QCOMPARE(pane->PictureArea()->geometry().left(), 204);
}

void ResourcePaneTest::iconAfterGroupFillsWidth() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_notepad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("n6r20"));
    Select(QStringLiteral("n1r3"));
    ResourceControl* pane = Pane();
    ResourcePictureArea* area = pane->PictureArea();
    QVERIFY(area->isVisible());
    QVERIFY(pane->TextPane()->isHidden());
    QCOMPARE(area->geometry(), QRect(4, 64, pane->width() - 4, pane->height() - 64));
    QCOMPARE(area->Lines(),
             (QStringList{"Windows V3 Bitmap", "", "Bits per Pixel: 32", "Size: 16 x 32",
                          "Compression: no compression", "Bytes: 1024"}));
    QCOMPARE(area->Pictures().size(), 1);
    QCOMPARE(area->PictureRect(0), QRect(200, 0, 16, 16));
    QVERIFY(area->Separators().isEmpty());
    QVERIFY(area->Labels().isEmpty());
    QCOMPARE(pane->InfoLine()->text(), QStringLiteral("Size: 1128 Bytes, Offset 0xEA58"));
}

void ResourcePaneTest::paintsPixelsOverCheckerboard() {
    const QString path = WriteFixture();
    QVERIFY(!path.isEmpty());
    QVERIFY(LoadAndWait(*window_, path, false));

    // An icon with straight alpha: opaque pixels exactly, the rest over the checkerboard.
    Select(QStringLiteral("nIconr1"));
    ResourcePictureArea* area = Pane()->PictureArea();
    QVERIFY(area->isVisible());
    QCOMPARE(area->PictureRect(0), QRect(200, 0, 4, 4));
    QImage painted = Painted();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const QColor expected = Over(FromRgba(kIconPixels[y][x]), Checker(x, y));
            QVERIFY2(Near(painted.pixelColor(200 + x, y), expected),
                     qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(painted.pixelColor(200 + x, y).name(), expected.name())));
        }
    QCOMPARE(painted.pixelColor(200, 0), QColor(255, 0, 0));
    QCOMPARE(painted.pixelColor(203, 0), QColor(204, 204, 204));  // transparent
    QCOMPARE(painted.pixelColor(204, 0), area->palette().color(QPalette::Window));

    // PNG data in an RC-data resource is shown as its picture.
    Select(QStringLiteral("nRC Datar4"));
    QVERIFY(area->isVisible());
    QVERIFY(Pane()->Hex()->isHidden());
    QCOMPARE(area->Lines().value(0), QStringLiteral("PNG Image"));
    QCOMPARE(area->PictureRect(0), QRect(200, 0, 5, 3));
    painted = Painted();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            QVERIFY(Near(painted.pixelColor(200 + x, y),
                         Over(png_image_.pixelColor(x, y), Checker(x, y))));
    QVERIFY(watchdog_.boxes.isEmpty());
}

void ResourcePaneTest::crispOnHighDensityScreens() {
    const QString path = WriteFixture();
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("nIconr1"));
    // At twice the density each image pixel covers 2 × 2 device pixels of one colour:
    // nothing is smoothed across the pixel edges.
    const QImage single = Painted(1.0);
    const QImage twice = Painted(2.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int d = 0; d < 4; ++d) {
                const QColor device = twice.pixelColor(2 * (200 + x) + d % 2, 2 * y + d / 2);
                QVERIFY2(Near(device, single.pixelColor(200 + x, y), 1),
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
}

void ResourcePaneTest::bitmapWithAlphaMatchesEngine() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_wordpad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("n2r8"));
    ResourcePictureArea* area = Pane()->PictureArea();
    QVERIFY(area->isVisible());
    QCOMPARE(area->Lines().value(0), QStringLiteral("Windows V4 Bitmap"));
    QCOMPARE(area->PictureRect(0), QRect(200, 0, 128, 16));

    // Every pixel as the engine decoded it, over the checkerboard.
    EngineView engine(path, "n2r8");
    QCOMPARE(engine.Model().pictures.size(), size_t{1});
    const ostrel::RgbaImage& bitmap = *engine.Model().pictures[0].image;
    const QImage painted = Painted();
    int transparent = 0;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            const QColor pixel = FromRgba(bitmap.Pixel(x, y));
            transparent += pixel.alpha() < 255;
            QVERIFY2(Near(painted.pixelColor(200 + x, y), Over(pixel, Checker(x, y))),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    QVERIFY(transparent > 0);  // the checkerboard shows through
    Screenshot(QStringLiteral("bitmap-alpha"));
}

void ResourcePaneTest::menuLanguagesSwitch() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_notepad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("n2r11"));
    ResourceControl* pane = Pane();
    QCOMPARE(pane->LanguageCaption()->text(), QStringLiteral("Language (48):"));
    QCOMPARE(Languages()->count(), 48);
    QCOMPARE(Languages()->currentIndex(), 0);
    QCOMPARE(Languages()->currentText(), QStringLiteral("Arabic"));
    QCOMPARE(Languages()->itemData(47).toInt(), 48);
    QCOMPARE(Languages()->property("Tag").toInt(), 11);
    QVERIFY(pane->TextPane()->isVisible());
    QVERIFY(pane->PictureArea()->isHidden());
    QVERIFY(pane->Hex()->isHidden());
    QCOMPARE(pane->TextPane()->geometry(), QRect(4, 64, pane->width() - 4, pane->height() - 64));
    QCOMPARE(pane->InfoLine()->text(), QStringLiteral("Size: 916 Bytes, Offset 0x1B3C0"));

    // Choosing another language describes that language's data.
    const int english = Languages()->findText(QStringLiteral("English"));
    QCOMPARE(english, 7);
    Languages()->setCurrentIndex(english);
    QCOMPARE(pane->InfoLine()->text(), QStringLiteral("Size: 888 Bytes, Offset 0x1CEC0"));
    QVERIFY(pane->TextPane()->toPlainText().startsWith(
        QStringLiteral("Header Version: 0\n\n\n&File (Flags: POPUP)\n&New\tCtrl+N, ID: 256")));
    QCOMPARE(Languages()->count(), 48);
    QCOMPARE(Languages()->currentIndex(), english);
    // The reads end with a full progress indicator, as after a node click.
    auto* progress = window_->findChild<QProgressBar*>(QStringLiteral("Progress"));
    QCOMPARE(progress->value(), progress->maximum());
    Screenshot(QStringLiteral("menu"));
    QVERIFY(watchdog_.boxes.isEmpty());
}

void ResourcePaneTest::otherTypesShowFileBytes() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_notepad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    Select(QStringLiteral("n3r12"));
    ResourceControl* pane = Pane();
    QVERIFY(pane->Hex()->isVisible());
    QVERIFY(pane->PictureArea()->isHidden());
    QVERIFY(pane->TextPane()->isHidden());
    QVERIFY(window_->findChild<QWidget*>(QStringLiteral("HexView1"))->isHidden());
    QCOMPARE(pane->Hex()->geometry(), QRect(4, 64, pane->width() - 4, pane->height() - 64));

    // The hex view shows the bytes the info line names, for each language.
    const QRegularExpression info(QStringLiteral("^Size: (\\d+) Bytes, Offset 0x([0-9A-F]+)$"));
    for (const int language : {0, 2}) {
        Languages()->setCurrentIndex(language);
        const auto match = info.match(pane->InfoLine()->text());
        QVERIFY2(match.hasMatch(), qPrintable(pane->InfoLine()->text()));
        const qsizetype size = match.captured(1).toLongLong();
        const qsizetype offset = match.captured(2).toLongLong(nullptr, 16);
        const std::span<const uint8_t> shown = pane->Hex()->Bytes();
        QCOMPARE(static_cast<qsizetype>(shown.size()), size);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(shown.data()), size),
                 all.mid(offset, size));
        QCOMPARE(pane->Hex()->TopRow(), 0);
    }
}

void ResourcePaneTest::textResources() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine64_msiexec.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("n3r12"));
    ResourceControl* pane = Pane();
    QVERIFY(pane->TextPane()->isVisible());
    QVERIFY(pane->PictureArea()->isHidden());
    const QString text = pane->TextPane()->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("VS_VERSION_INFO\n\nStringFileInfo: ")));
    QVERIFY(text.contains(QStringLiteral("\n\tFileVersion: 4.5.6001.22308\n")));
    QVERIFY(!text.contains(QLatin1Char('\r')));
    QVERIFY(pane->TextPane()->isReadOnly());
    Screenshot(QStringLiteral("version"));

    // An HTML resource shows its bytes as text.
    const QString fixture = WriteFixture();
    QVERIFY(LoadAndWait(*window_, fixture, false));
    Select(QStringLiteral("nHTMLr5"));
    QVERIFY(pane->TextPane()->isVisible());
    QCOMPARE(pane->TextPane()->toPlainText(), QStringLiteral("<b>hi</b>\nthere"));
    // RC data without a picture: its bytes in the hex view.
    Select(QStringLiteral("nRC Datar3"));
    QVERIFY(pane->Hex()->isVisible());
    QVERIFY(pane->TextPane()->isHidden());
    QCOMPARE(pane->Hex()->VisibleRowText(0).left(29),
             QStringLiteral("0000000000  01 02 03 41 42 43"));
}

void ResourcePaneTest::neResourceHasStandardItem() {
    REQUIRE_CORPUS_FILE(pe, QStringLiteral("pe/wine32_notepad.exe"));
    REQUIRE_CORPUS_FILE(ne, QStringLiteral("ne/library.icl"));
    QVERIFY(LoadAndWait(*window_, pe, false));
    Select(QStringLiteral("n2r11"));
    QVERIFY(LoadAndWait(*window_, ne, false));
    Select(QStringLiteral("n3r8"));
    QCOMPARE(LanguageItems(), QStringList{QStringLiteral("Standard")});
    QCOMPARE(Languages()->itemData(0).toInt(), 8);
    // Only PE files change the caption.
    QCOMPARE(Pane()->LanguageCaption()->text(), QStringLiteral("Language (48):"));
    QCOMPARE(Pane()->PictureArea()->PictureRect(0), QRect(200, 0, 64, 64));
}

void ResourcePaneTest::undrawableIconReportsOnce() {
    const QString path = WriteFixture();
    QVERIFY(LoadAndWait(*window_, path, false));
    // While the message is up the pane already shows the resource it is about.
    QString info_during_box;
    bool pane_visible_during_box = false;
    watchdog_.stop();
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        info_during_box = Pane()->InfoLine()->text();
        pane_visible_during_box = Pane()->isVisible();
        watchdog_.boxes << box->text();
        box->accept();
    });
    probe.start();
    Select(QStringLiteral("nIconr2"));
    probe.stop();
    QCOMPARE(watchdog_.boxes, QStringList{QStringLiteral("Error 481 (Invalid picture) in procedure "
                                                         "cmbLang_Click of Benutzersteuerelement "
                                                         "ResourceControl")});
    QCOMPARE(info_during_box, QStringLiteral("Size: 16 Bytes, Offset 0xD8"));
    QVERIFY(pane_visible_during_box);
    // The panes stay as far as they were set: the description, no picture.
    QVERIFY(Pane()->PictureArea()->isVisible());
    QVERIFY(Pane()->PictureArea()->Pictures().isEmpty());
    QCOMPARE(Pane()->PictureArea()->Lines().size(), 6);
    QCOMPARE(Pane()->PictureArea()->Lines().value(0), QString());  // no known header
}

void ResourcePaneTest::steppingReportsEachResourceOnce() {
    // An icon without a picture in it, and an icon whose data the end of the file cuts off.
    QByteArray file;
    AddResource(file, 0, 0, {}, 0, 0);
    AddResource(file, 3, 1, IconImage());
    AddResource(file, 3, 2, QByteArray(16, '\x11'));
    AddResource(file, 10, 3, QByteArray("abc"));
    AddResource(file, 3, 4, IconImage());
    file.chop(IconImage().size() - 8);
    const QString path = fixtures_.filePath(QStringLiteral("cut.res"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    QVERIFY(LoadAndWait(*window_, path, false));

    // Down through every node and up again, three times, as a user holding the keys.
    QTreeView* tree = Tree();
    tree->expandAll();
    tree->setFocus();
    for (int pass = 0; pass < 3; ++pass)
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            QModelIndex before;
            do {
                before = tree->currentIndex();
                QTest::keyClick(tree, key);
            } while (tree->currentIndex() != before);
        }
    QCOMPARE(watchdog_.boxes,
             (QStringList{QStringLiteral("Error 481 (Invalid picture) in procedure "
                                         "cmbLang_Click of Benutzersteuerelement "
                                         "ResourceControl"),
                          QStringLiteral("bufferoverflow")}));

    // Loaded again, the file's resources are reported again.
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("nIconr4"));
    QCOMPARE(watchdog_.boxes.size(), 3);
}

void ResourcePaneTest::loadClearsPane() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_notepad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("n3r12"));
    QVERIFY(!Pane()->Hex()->Bytes().empty());
    QVERIFY(LoadAndWait(*window_, path, false));
    QVERIFY(Pane()->isHidden());
    QCOMPARE(Languages()->count(), 0);
    QVERIFY(Pane()->Hex()->Bytes().empty());
    QVERIFY(Pane()->PictureArea()->Pictures().isEmpty());
    QVERIFY(Pane()->InfoLine()->text().isEmpty());
    // A node that is not a resource hides the pane again.
    Select(QStringLiteral("n6r20"));
    QVERIFY(Pane()->isVisible());
    Select(QStringLiteral("dos"));
    QVERIFY(Pane()->isHidden());
}

void ResourcePaneTest::bannerShowsFirstIcon() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_notepad.exe"));
    QVERIFY(LoadAndWait(*window_, path, false));
    // Decoding the icon after the load leaves the progress indicator full.
    const auto* progress = window_->findChild<QProgressBar*>(QStringLiteral("Progress"));
    QVERIFY(progress);
    QCOMPARE(progress->value(), progress->maximum());
    // The first icon group's 32-pixel member with the most colours, pixel for pixel.
    const QPixmap& shown = window_->findChild<CaptionBanner*>()->Icon();
    QCOMPARE(shown.deviceIndependentSize(), QSizeF(32, 32));
    const auto icon = ostrel::FirstIconOfFile(QFile::encodeName(path).toStdString(), 32);
    QVERIFY(icon.has_value());
    QCOMPARE(icon->width, 32);
    const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 32; y += 3)
        for (int x = 0; x < 32; x += 3) {
            const QColor expected = FromRgba(icon->Pixel(x, y));
            if (expected.alpha() == 255) QCOMPARE(image.pixelColor(x, y), expected);
        }
}

int main(int argc, char** argv) {
    return RunGuiTest<ResourcePaneTest>(argc, argv, QStringLiteral("Ostrel Tests"),
                                        QStringLiteral("Resource Pane"));
}

#include "ResourcePaneTest.moc"
