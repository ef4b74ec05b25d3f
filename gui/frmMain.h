// The main window: the buttons, the load status, the caption banner, the
// analysis tree, the detail list and the places of the resource viewer and the
// hex view panes. It is the engine's Host and owns one analysis session.
//
// Beside the buttons a row of navigation actions: the whole file in the hex pane,
// go to an address, back and forward through the nodes shown, and the place of
// the byte selected in the whole file ("where am I"). A detail-list row whose value
// was read from the file lights those bytes in the hex pane.
//
// A load runs on a worker thread of its own into a session of its own, so the
// window answers all the while and goes on showing the file it has: the load
// status and the progress travel to the window as queued calls, a question the
// load asks waits on the worker's side for the answer given in the window, and the
// finished analysis takes the place of the one shown.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "TreeImages.h"
#include "app/Context.h"

class AnalysisTreeModel;
class QAbstractItemModel;
class CaptionBanner;
class DetailListModel;
class HexView;
class InfoTreeView;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSortFilterProxyModel;
class ListFilterModel;
class SplitHandle;
class QTabBar;
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class QToolButton;
class frmDisassembly;
class frmEntropy;
class frmGoTo;
class frmSearch;
class frmStrings;

namespace ostrel {
struct ModuleRequest;
enum class ListFormat;
}  // namespace ostrel
class ResourceControl;

// The filters of the open-file dialog: the handled patterns, then every file.
QStringList OpenDialogFilters();

// Number conventions of a locale for the engine's size texts.
ostrel::NumberFormat LocaleNumbers(const QLocale& locale);

class frmMain : public QWidget, public ostrel::Host {
    Q_OBJECT

  public:
    explicit frmMain(ostrel::SettingsStore& settings, QWidget* parent = nullptr);
    ~frmMain() override;

    // Opens and analyses a file; with `menu_update` it enters the recent files. The
    // load runs on a worker thread; LoadFinished tells when it and every load asked
    // for meanwhile are done. A file asked for during a load is loaded after it.
    void LoadData(const QString& filename, bool menu_update);
    bool IsLoading() const { return loading_; }

    // The navigation actions, as the buttons and the keys run them.
    void ShowWholeFile(bool on);
    void GoBack();
    void GoForward();
    // Opens the go-to dialog (window-modal; it stays until answered).
    void OpenGoTo();
    // Shows the whole file at file offset `offset` with that byte selected, and
    // where it lies.
    void GoToOffset(int64_t offset);
    // The whole-file windows: the strings, the disassembly and the entropy plot of the
    // file shown (each one window, raised when open; closed when another file loads).
    void OpenStrings();
    void OpenDisassembly();
    void OpenEntropy();
    // Opens the disassembly at the byte at file offset `offset`.
    void DisassembleAt(int64_t offset);
    // Lists in the disassembly window the instructions that use the import address
    // table slot of the imported function on row `row` of the detail list; false
    // when the row is no imported function's.
    bool FindImportReferences(size_t row);
    // Lights `range` of the file in the hex pane, showing the whole file for it when
    // the pane does not show those bytes.
    void ShowFileBytes(ostrel::ByteRange range);
    // Asks for the size from which a file gets the question of a large file.
    void AskLoadLimit();
    // The whole-file windows open now (none when closed).
    frmStrings* StringsWindow() const;
    frmDisassembly* DisassemblyWindow() const;
    frmEntropy* EntropyWindow() const;

    // The commands of the menu bar that have no button of their own.
    void OpenFileDialog();
    // Loads the file shown afresh (nothing when none is open).
    void Reload();
    QString CurrentFile() const;
    void ShowOptions();
    void ShowAbout();
    // Asks for a module name and a folder and searches the folder for the module.
    void SearchModule();

    // The borders between the panes: the tree's width and the top of the hex pane,
    // as dragged (remembered in the settings) or as first laid out.
    int TreeWidth() const { return tree_width_; }
    int HexTop() const { return hex_top_; }
    void SetTreeWidth(int width);
    void SetHexTop(int top);
    void ResetPanes();

    // The filter boxes above the tree and the detail list: shown on demand or for
    // good (`pinned`, remembered); Esc in a box clears it, and hides it when empty
    // and not pinned.
    void ShowFilters(bool shown);
    void PinFilters(bool pinned);
    bool FiltersPinned() const { return filters_pinned_; }
    // Shows the boxes and puts the focus in the tree's box when the tree has the
    // focus, else in the list's.
    void FocusFilter();
    void SetTreeFilter(const QString& text);
    // Find in the bytes: in the hex pane with the focus or shown (the whole file when
    // none is), with its find bar.
    void FindInBytes();
    void FindNextInBytes();
    void FindPreviousInBytes();
    HexView* ActiveHex() const;
    void SetListFilter(const QString& text);
    // Taking data out (frmMainData.cpp). CopySelection copies the selected rows of
    // the table shown as TSV, or the selected bytes as hex text when a hex pane has
    // the focus. SaveViewAs asks for a CSV or JSON file and saves the list shown.
    // SaveResourceBytes and SavePicture save the resource shown and its decoded
    // picture (as PNG; `picture` counts the pictures of an icon or cursor group).
    // The overloads with a path write there without asking; false, with the reason
    // in `error`, when there is nothing to save or the file cannot be written.
    void CopySelection();
    void SaveViewAs();
    bool SaveViewAs(const QString& path, ostrel::ListFormat format, QString* error = nullptr);
    void SaveResourceBytes();
    bool SaveResourceBytes(const QString& path, QString* error = nullptr);
    void SavePicture();
    bool SavePicture(const QString& path, int picture = 0, QString* error = nullptr);
    // The table of the detail pane shown: the field view or the detail list.
    QTableView* ShownTable() const;

    // ostrel::Host
    ostrel::MsgAnswer MessageBox(std::string_view text, std::string_view title,
                                 ostrel::MsgIcon icon, ostrel::MsgButtons buttons) override;
    void ShowLoadInfo(bool visible) override;
    void ChangeLoadInfo(std::string_view text) override;
    void SetProgressRange(int64_t maximum) override;
    void SetProgressPosition(int64_t position) override;
    void CurrentFileChanged(std::string_view path) override;

  signals:
    void LoadFinished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateControls();
    void CreateNavigation();
    // The window's side of a load: before the worker starts, and once it has ended.
    void BeginLoad();
    void FinishLoad();
    // Puts `session` in the place of the analysis shown: every pane shows it, the
    // windows of the file before close, and the old analysis goes.
    void ShowSession(std::unique_ptr<ostrel::Context> session);
    // A question of the load is about the file it opens: the panes let go of the
    // file shown before, once per load.
    void LetGoOfShownFile();
    // True on the load's worker thread (the host calls then travel to the window).
    bool OnWorker() const;
    ostrel::MsgAnswer AskFromWorker(std::string_view text, std::string_view title,
                                    ostrel::MsgIcon icon, ostrel::MsgButtons buttons);
    void OpenRecent(int entry);
    void RefreshRecentMenu();
    // A node shown by the user: by a click or the keyboard in the tree (recorded for
    // back and forward), or by a step through the history.
    void NodeClicked(int handle, bool record = true);
    // Selects the node in the tree as a click does, for a step through the history.
    void ShowHistoryNode(const std::string& key);
    // A row of the detail list became current: its bytes are lit in the hex pane.
    void LightRow(int row);
    // The same for a row of the field view.
    void LightFieldRow(int row);
    void LightRanges(const std::vector<ostrel::ByteRange>& ranges);
    // Lights the current row of the table shown (the detail list or the fields).
    void LightCurrentRow();
    // The selection of the hex pane changed: in the whole file, where it lies.
    void HexSelectionChanged();
    void ShowLocation(int64_t offset);
    void UpdateNavigation();
    // Loads the module or opens the search window, as a double-click decided.
    void RunModuleRequest(const ostrel::ModuleRequest& request);
    void SortList(int column, Qt::SortOrder order);
    // Brings the models up to date with the engine; true when the tree was reset.
    bool SyncModels();
    void ApplyListColumns();
    // The column widths of the field view's table.
    void ApplyFieldColumns();
    // A table of the detail pane (the detail list and the field view look alike).
    QTableView* NewDetailTable(const QString& name, QAbstractItemModel* model);
    void ExpandFlaggedNodes();
    void ApplyViewState();
    // Hands the hex view pane the bytes the engine shows now.
    void SyncHexView();
    void ApplyLayout();
    // Hands the progress bar the value the engine reported last.
    void ShowProgress();
    // The context menus of the tree and the resource pane (frmMainData.cpp).
    void InstallDataActions();
    void ShowResourceMenu(const QPoint& global_pos);

    // The split handles, the filter boxes and the models between the engine's and
    // the views (they hide what the filters leave out).
    void CreatePanes();
    // Stores the borders as they are now in the settings.
    void RememberPanes();
    void ApplyFilters();
    // View indexes and the engine's nodes and rows, through the filters.
    QModelIndex TreeIndex(int handle) const;
    int TreeHandle(const QModelIndex& view_index) const;
    int ListRow(const QModelIndex& view_index) const;
    QModelIndex ListIndex(int row) const;
    int FieldRow(const QModelIndex& view_index) const;
    QModelIndex FieldIndex(int row) const;

    // A fresh session for a load: the settings and the signature database of the
    // window's.
    std::unique_ptr<ostrel::Context> NewSession();

    TreeImages images_;
    ostrel::SettingsStore& settings_;
    std::unique_ptr<ostrel::Context> ctx_;   // the analysis shown
    std::unique_ptr<ostrel::Context> next_;  // the one a load is making

    QToolButton* cmd_open_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    QPushButton* cmd_options_ = nullptr;
    QPushButton* cmd_about_ = nullptr;
    QAction* act_whole_file_ = nullptr;
    QAction* act_goto_ = nullptr;
    QAction* act_back_ = nullptr;
    QAction* act_forward_ = nullptr;
    QToolButton* cmd_whole_file_ = nullptr;
    QToolButton* cmd_goto_ = nullptr;
    QToolButton* cmd_back_ = nullptr;
    QToolButton* cmd_forward_ = nullptr;
    QAction* act_strings_ = nullptr;
    QAction* act_disassembly_ = nullptr;
    QAction* act_entropy_ = nullptr;
    QAction* act_load_limit_ = nullptr;
    QToolButton* cmd_tools_ = nullptr;
    QPointer<frmStrings> strings_;
    QPointer<frmDisassembly> disasm_;
    QPointer<frmEntropy> entropy_;
    QLabel* where_ = nullptr;
    QPointer<frmGoTo> goto_;
    QLabel* load_info_ = nullptr;
    QProgressBar* progress_ = nullptr;
    CaptionBanner* banner_ = nullptr;
    InfoTreeView* info_tree_ = nullptr;
    QTableView* info_list_ = nullptr;
    // Above the detail list when the node has a field view: "Details" and "Fields".
    QTabBar* list_tabs_ = nullptr;
    QTableView* field_list_ = nullptr;
    DetailListModel* fields_model_ = nullptr;
    // The user chose the Fields tab: it stays chosen for every node that has fields.
    bool fields_chosen_ = false;
    ResourceControl* con_res_ = nullptr;
    HexView* hex_view_ = nullptr;
    AnalysisTreeModel* tree_model_ = nullptr;
    DetailListModel* list_model_ = nullptr;
    QPointer<frmSearch> search_;
    QSortFilterProxyModel* tree_proxy_ = nullptr;
    ListFilterModel* list_proxy_ = nullptr;
    ListFilterModel* fields_proxy_ = nullptr;
    SplitHandle* tree_split_ = nullptr;
    SplitHandle* hex_split_ = nullptr;
    int tree_width_ = 0;
    int hex_top_ = 0;
    QLineEdit* tree_filter_ = nullptr;
    QLineEdit* list_filter_ = nullptr;
    QTimer* filter_timer_ = nullptr;
    bool filters_shown_ = false;
    bool filters_pinned_ = false;

    QString last_folder_;
    QString last_choice_;
    int64_t progress_divisor_ = 1;
    // The value the progress bar is to show, since when it shows the value it has,
    // and the timer that hands it over when no further step comes.
    int progress_pending_ = 0;
    QElapsedTimer progress_shown_;
    QTimer* progress_timer_ = nullptr;
    uint64_t hex_shows_ = 0;
    bool loading_ = false;
    // The load asked a question and the panes let go of the file before.
    bool let_go_ = false;
    QThread* load_thread_ = nullptr;
    // A question of the worker waits here for its answer; closing the window answers
    // it with the most cautious choice.
    std::mutex question_mutex_;
    std::condition_variable question_answered_;
    uint64_t questions_asked_ = 0, questions_answered_ = 0;
    ostrel::MsgAnswer question_answer_ = ostrel::MsgAnswer::Ok;
    bool closing_ = false;
    bool syncing_selection_ = false;
    // A "where am I" is selecting the node and row of a byte: the row lights its
    // bytes without scrolling the pane away from the byte.
    bool locating_ = false;
    int64_t located_offset_ = -1;
    // The user ordered the list by a header: its rows are no longer in the view's order.
    bool list_resorted_ = false;
    std::optional<std::pair<QString, bool>> pending_load_;
};
