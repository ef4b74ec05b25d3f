// The window's speed as a user feels it: painting a page of the hex pane (plain and
// with highlighted ranges), and the longest time the window does not answer (no
// pass of its event loop) while a 40 MB file loads, while a file claiming four
// billion data directories loads, while a 100,000-row list sorts and while the
// strings and the entropy of a 40 MB file are computed.
// The PE builder comes before Qt, whose "slots" keyword it would trip over.
#include "SyntheticPe.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <vector>

#include "AnalysisTreeModel.h"
#include "HexView.h"
#include "core/Settings.h"
#include "frmEntropy.h"
#include "frmMain.h"
#include "frmStrings.h"

namespace {

// Records the longest gap between two passes of the event loop while it runs.
class FreezeMeter {
  public:
    FreezeMeter() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    // The longest freeze in milliseconds, counting the stretch up to now.
    double Stop() {
        Tick();
        timer_.stop();
        return static_cast<double>(longest_) / 1e6;
    }

  private:
    void Tick() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

QString WriteTemp(const QTemporaryDir& dir, const QString& name,
                  const std::vector<uint8_t>& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// Loads `path` and runs the event loop until the window has taken the analysis in.
void LoadAndWait(frmMain& window, const QString& path) {
    QEventLoop loop;
    QObject::connect(&window, &frmMain::LoadFinished, &loop, &QEventLoop::quit);
    window.LoadData(path, false);
    if (window.IsLoading()) loop.exec();
}

QModelIndex NodeByKey(QTreeView* tree, const QString& key) {
    const QAbstractItemModel* model = tree->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void BM_HexViewPaintPage(benchmark::State& state) {
    std::vector<uint8_t> bytes(40'000'000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 >> 3);
    HexView view;
    view.resize(900, 700);
    view.show();
    view.SetBytes(bytes);
    view.ScrollToRow(view.RowCount() / 2);
    QImage page(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int64_t row = view.RowCount() / 2;
    for (auto _ : state) {
        view.ScrollToRow(row);
        row += view.FullRowsPerPage();  // a new page each time, as when paging down
        view.viewport()->render(&page);
    }
    state.counters["rows_per_page"] = view.RowsPerPage();
}
BENCHMARK(BM_HexViewPaintPage)->Unit(benchmark::kMillisecond);

// The same with highlighted ranges on every page (a detail-list row's bytes, many of
// them): ranges of 10 bytes every 37, each row crossing two or three of them.
void BM_HexViewPaintHighlightedPage(benchmark::State& state) {
    std::vector<uint8_t> bytes(40'000'000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 >> 3);
    HexView view;
    view.resize(900, 700);
    view.show();
    view.SetBytes(bytes);
    std::vector<HexView::IndexRange> ranges;
    for (int64_t at = 0; at + 10 < static_cast<int64_t>(bytes.size()); at += 37)
        ranges.emplace_back(at, at + 9);
    view.SetHighlights(std::move(ranges));
    QImage page(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int64_t row = view.RowCount() / 2;
    for (auto _ : state) {
        view.ScrollToRow(row);
        row += view.FullRowsPerPage();
        view.viewport()->render(&page);
    }
    state.counters["ranges"] = static_cast<double>(view.Highlights().size());
}
BENCHMARK(BM_HexViewPaintHighlightedPage)->Unit(benchmark::kMillisecond);

// Loads `path` into a shown window once per iteration, with the paint that follows,
// and counts the longest time the window did not answer.
void MeasureWindowLoads(benchmark::State& state, const QString& path) {
    ostrel::MemorySettings settings;
    frmMain window(settings);
    window.show();
    QApplication::processEvents();  // the first paint of the window is not the load's
    FreezeMeter meter;
    double longest = 0;
    for (auto _ : state) {
        meter.Start();
        LoadAndWait(window, path);
        QApplication::processEvents();  // the window paints what the load left
        longest = std::max(longest, meter.Stop());
    }
    state.counters["longest_freeze_ms"] = longest;
}

void BM_WindowLoad40MB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, QStringLiteral("large.dll"),
                                   ostrel::bench::SyntheticPe(50000, 50000, 40'000'000 - 1000));
    MeasureWindowLoads(state, path);
}
BENCHMARK(BM_WindowLoad40MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 640-byte PE32 whose optional header claims 0xFFFFFFFF data directories: the
// window must load it as fast as the dump tool does.
void BM_WindowLoadHugeDirectoryCount(benchmark::State& state) {
    ostrel::test::PeBuilder pe;
    pe.code_section = false;
    pe.rva_count = 0xFFFFFFFF;
    std::vector<uint8_t> bytes = pe.Build();
    bytes.resize(640);
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, QStringLiteral("directories.exe"), bytes);
    MeasureWindowLoads(state, path);
}
BENCHMARK(BM_WindowLoadHugeDirectoryCount)->Unit(benchmark::kMillisecond);

// A PE of 100,000 export slots, 60,000 of them named: a 100,000-row list.
std::vector<uint8_t> HundredThousandExports() {
    ostrel::test::PeBuilder pe;
    std::vector<uint32_t> rvas(100000);
    std::vector<std::pair<std::string, uint16_t>> names;
    for (uint32_t i = 0; i < rvas.size(); ++i)
        rvas[i] = ostrel::test::PeBuilder::kCodeRva + i % 0x200;
    for (int i = 0; i < 60000; ++i)
        names.emplace_back("Function" + std::to_string((i * 7919) % 60000),
                           static_cast<uint16_t>(i));
    pe.AddExports(1, rvas, names);
    return pe.Build();
}

void BM_WindowSort100kRows(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, QStringLiteral("exports.dll"), HundredThousandExports());
    ostrel::MemorySettings settings;
    frmMain window(settings);
    window.resize(1000, 700);
    window.show();
    LoadAndWait(window, path);
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("InfoTree"));
    auto* list = window.findChild<QTableView*>(QStringLiteral("InfoList"));
    tree->setCurrentIndex(NodeByKey(tree, QStringLiteral("exp")));
    QApplication::processEvents();
    state.counters["rows"] = list->model()->rowCount();
    FreezeMeter meter;
    double longest = 0;
    int column = 0;
    Qt::SortOrder order = Qt::DescendingOrder;
    for (auto _ : state) {
        meter.Start();
        list->horizontalHeader()->setSortIndicator(column, order);  // as a header click
        QApplication::processEvents();
        longest = std::max(longest, meter.Stop());
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (order == Qt::DescendingOrder) column = (column + 1) % 3;
    }
    state.counters["longest_freeze_ms"] = longest;
}
BENCHMARK(BM_WindowSort100kRows)->Unit(benchmark::kMillisecond)->Iterations(6);

// Typing into the list's filter box over a 100,000-row list: the longest time the
// window does not answer while the rows are narrowed and widened again.
void BM_WindowFilter100kRows(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, QStringLiteral("exports.dll"), HundredThousandExports());
    ostrel::MemorySettings settings;
    frmMain window(settings);
    window.resize(1000, 700);
    window.show();
    LoadAndWait(window, path);
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("InfoTree"));
    auto* list = window.findChild<QTableView*>(QStringLiteral("InfoList"));
    tree->setCurrentIndex(NodeByKey(tree, QStringLiteral("exp")));
    QApplication::processEvents();
    FreezeMeter meter;
    double longest = 0;
    int shown = 0;
    for (auto _ : state) {
        meter.Start();
        window.SetListFilter(QStringLiteral("Function123"));
        QApplication::processEvents();
        shown = list->model()->rowCount();
        window.SetListFilter(QString());
        QApplication::processEvents();
        longest = std::max(longest, meter.Stop());
    }
    state.counters["rows_left"] = shown;
    state.counters["longest_freeze_ms"] = longest;
}
BENCHMARK(BM_WindowFilter100kRows)->Unit(benchmark::kMillisecond)->Iterations(4);

// Opens a whole-file window on a 40 MB file once per iteration and waits until it
// has its results, counting the longest time the window did not answer.
template <typename Open, typename Wait>
void MeasureScanWindow(benchmark::State& state, Open open, Wait finished) {
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, QStringLiteral("large.dll"),
                                   ostrel::bench::SyntheticPe(5000, 5000, 40'000'000 - 1000));
    ostrel::MemorySettings settings;
    frmMain window(settings);
    window.resize(1000, 700);
    window.show();
    LoadAndWait(window, path);
    QApplication::processEvents();
    FreezeMeter meter;
    double longest = 0;
    for (auto _ : state) {
        meter.Start();
        QWidget* scan = open(window);
        QEventLoop loop;
        finished(scan, &loop);
        loop.exec();
        QApplication::processEvents();
        longest = std::max(longest, meter.Stop());
        scan->close();
        QApplication::processEvents();
    }
    state.counters["longest_freeze_ms"] = longest;
}

void BM_WindowStrings40MB(benchmark::State& state) {
    MeasureScanWindow(
        state,
        [](frmMain& window) -> QWidget* {
            window.OpenStrings();
            return window.StringsWindow();
        },
        [](QWidget* scan, QEventLoop* loop) {
            QObject::connect(static_cast<frmStrings*>(scan), &frmStrings::ScanFinished, loop,
                             &QEventLoop::quit);
        });
}
BENCHMARK(BM_WindowStrings40MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowEntropy40MB(benchmark::State& state) {
    MeasureScanWindow(
        state,
        [](frmMain& window) -> QWidget* {
            window.OpenEntropy();
            return window.EntropyWindow();
        },
        [](QWidget* scan, QEventLoop* loop) {
            QObject::connect(static_cast<frmEntropy*>(scan), &frmEntropy::BlocksReady, loop,
                             &QEventLoop::quit);
        });
}
BENCHMARK(BM_WindowEntropy40MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
