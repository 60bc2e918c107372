#pragma once
// The main window: the handlers of its controls and the engine's events, and the shared steps
// the handlers run in fixed orders, each a few lines over the plain libraries that hold the rules
// (the file list, its adds and its run in medialist; catalogue, conversion, settings). The
// controls and their layout are WindowControls'. Everything here runs on the user-interface
// thread; added files are probed on worker threads, so no handler waits on a file.

#include "AddQueue.h"
#include "ListRun.h"
#include "SettingsFile.h"
#include "WindowServices.h"
#include "WindowStates.h"

#include <QMainWindow>

#include <QPointer>
#include <QTimer>

#include <memory>

class RowEditor;
struct WindowControls;

namespace engine {
class TFFmpegVCL;
class TFFLogger;
class TFFPlayer;
} // namespace engine
namespace skins {
class SkinEngine;
}
namespace about {
class TForm2;
}
namespace settings {
class TForm5;
}
namespace medialist {
class ListRecovery;
class QualitySampler;
} // namespace medialist

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `ini` is the settings file (the program's option.ini; tests give a temporary one).
    explicit TForm1(settings::SettingsFile ini, WindowServices services = WindowServices::desktop(),
                    QWidget* parent = nullptr);
    ~TForm1() override;
    // The About box and the Options dialog are made after the window; it reads the options
    // from the dialog's controls.
    void setDialogs(about::TForm2* aboutBox, settings::TForm5* options);
    skins::SkinEngine* skinEngine() const { return skin_; }
    const settings::SettingsFile& ini() const { return ini_; }

    // The components the window owns.
    engine::TFFmpegVCL* const FFVCL;
    engine::TFFLogger* const FFLogger;
    engine::TFFPlayer* const FFPlayer;

    // The file list; the window shows every change of it.
    medialist::MediaList& fileList() { return fileList_; }
    const medialist::MediaList& fileList() const { return fileList_; }
    int selectedRowIndex() const;
    // Selecting from code runs the selection handling, as a user's click does.
    void selectRow(int index);
    // Files and folders dropped on the list or named on the command line.
    void addPaths(const QStringList& paths);
    // Added files are still being probed; the rows come as they are done.
    bool adding() const { return adds_->busy(); }
    // The list a run that did not end in order left behind: asks once whether to restore it,
    // and restores every row whose input is still there. Run once the window shows.
    void offerRecovery();
    // The player is opening the preview's file: its first picture (or its failure) is still to
    // come.
    bool previewOpening() const { return previewOpening_; }

    // Window state and its groups.
    void enterState(appstate::WindowState state);
    const appstate::GroupStates& groupStates() const { return groups_; }
    // What a group's tool button shows: true for the normal glyph, false for the greyed one.
    bool showsNormalGlyph(appstate::Group group) const;

    // The diagnostic log that nothing shows.
    QStringList logLines() const;
    void log(const QString& line);

    // The catalogue lists. Selecting from code runs the change handler, as a user's choice
    // does (a preset's only when the shown text changes).
    void selectCategory(int position);
    void selectFormat(int position);
    void selectPreset(catalogue::PresetKind kind, int position);
    int currentFormatCode() const { return choice_.formatCode(); }
    // The rate mode and its value, as the user chooses them in the mode button's panel.
    void chooseRate(const conversion::RateSettings& rate);
    const conversion::RateSettings& currentRate() const { return choice_.rate(); }
    // Rows in the quality mode wait for, or are having, a sample encode for their estimate.
    bool sampling() const;

    // The selected row's editor while it shows (editRowClick); null otherwise.
    RowEditor* rowEditor() const;

    // The preview's state.
    const QString& previewFileName() const { return T_Movie_PLayer_FileName; }
    qint64 previewDuration() const { return FDuration; }
    const QString& sliderState() const { return bsSkinSlider1_down_UP; }

    // The window's controls. Only tests reach them, through this; everything else goes
    // through the handlers above and below.
    using Ui = WindowControls;
    Ui& testUi() { return *ui_; }

public slots:
    // Shared steps.
    void Button15Click(); // 初始化数值
    void Button17Click(); // 读ini文件
    void Button16Click(); // 写ini文件
    void Button21Click(); // OpenDialog1
    void Button3Click();  // 读入皮肤ini
    void Button4Click();  // 写入皮肤ini
    void Button2Click();  // 添加combox
    void Button6Click();  // 初始化数据
    void Button5Click();  // 根据combox添加数据
    void Button13Click(); // 确认预置选项数据
    void Button18Click(); // 根据combox添加预设选项
    void Button22Click(); // 工作中设置为不能
    void Button23Click(); // 工作完成设置为能
    void button28Click(); // 新添加
    void Button20Click(); // 转换后打开文件夹
    void Button25Click(); // 关机
    void Button29Click(); // 播放提示音
    void Button31Click(); // 打开播放视频

    // Preset drop-downs: each runs when its shown text changes.
    void bsSkinComboBox1Change();
    void bsSkinComboBox2Change();
    void bsSkinComboBox3Change();
    void bsSkinComboBox4Change();
    void bsSkinComboBox9Change();
    void bsSkinComboBox10Change();

    // Preview pane.
    void bsSkinButton13Click(); // 播放
    void bsSkinButton14Click(); // 暂停
    void bsSkinButton15Click(); // 停止
    void bsSkinButton16Click(); // 静音
    void bsSkinButton20Click(); // unmute
    void bsSkinButton22Click(); // 快照
    void bsSkinButton23Click(); // 设置
    void bsSkinButton23MouseDown(Qt::MouseButton button);
    void MenuItem1Click(); // 打开快照目录
    void MenuItem2Click(); // 设置快照目录
    void pictureItemClick(int format);
    void bsSkinSlider1MouseDown();
    void bsSkinSlider1MouseUp();

    // Catalogue lists.
    void bsSkinOfficeComboBox2Change();
    void bsSkinOfficeComboBox1Change();
    // The rate mode beside the presets: the button opens its panel, the panel's choice applies
    // to the selected row (and to files added after) as a preset's does.
    void rateModeButtonClick();
    void rateModeChosen(const conversion::RateSettings& rate);

    // Tool bar and menus.
    void btnStartClick();
    void btnStopClick();
    void btnPauseClick();
    void btnResumeClick();

    // File list.
    void btnAddClick();
    void Button8Click();
    void Button12Click();
    void bsSkinButton3Click(); // move up
    void bsSkinButton4Click(); // move down
    void btnRemoveClick();
    void btnClearClick();
    void bsSkinButton21Click();
    void N26Click();
    void lvFilesDblClick();
    void edtExit();
    void lvFilesSelectItem();
    void lvFilesClick();
    void bsSkinButton5Click(); // 浏览
    void Video_OutPut_Folder_EditClick();
    void btnOpenFolderClick();

    // Engine reports.
    void FFVCLProgress(const engine::TProgressInfo& info);
    void FFVCLTerminate(const engine::TTerminateInfo& info);
    void FFLoggerLog(quint64 threadId, int level, const QString& message);
    void bsSkinButton19Click(); // 选项
    void bsSkinButton9Click();  // 皮肤
    void N15Click();
    void N19Click();
    void N5Click();
    void applyFormatToAllClick(); // 将当前格式应用到所有文件
    void editRowClick();          // 编辑视频…: the selected row's editor

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void connectHandlers();
    void FormCloseQuery();
    void applyGroups(const appstate::GroupStates& next);
    void enterListState();
    void setSettingsEnabled(bool on);

    void info(const QString& text);
    void logFramed(const QString& line);
    void reportError(const QString& text);
    bool ensureEngineLoaded();

    // Adding: what the add queue asks of the window, and what it tells it.
    medialist::AddQueue::Steps addSteps();
    conversion::RowSettings profileForAddedFile(const QString& path);
    void addEnded(medialist::AddQueue::Selection select);
    void rowAdded(int row);

    // Editing and selecting.
    void selectionChanged();
    bool conversionRunning() const;
    void listBecameEmpty();
    void startRenaming(bool fromButton);
    void cancelRenaming();
    bool restoreRowChoices(int row);
    // `row` takes new settings unless they break its size target (then says so and is false).
    bool takeRowSettings(int row, const conversion::RowSettings& settings);

    // Catalogue.
    void showChoice();
    void showFormatsOf(int categoryPosition);
    void presetChanged(catalogue::PresetKind kind);
    void showRateMode();

    // Preview.
    void openPreview(const QString& file, bool paused);
    void stopPreview();
    void endPreviewOpening();
    void FFPlayerOpenDone(bool opened);
    void FFPlayerFileOpen(qint64 duration, int frameWidth, int frameHeight, int* screenWidth,
                          int* screenHeight);
    void FFPlayerPosition(qint64 pts);
    void FFPlayerState(int state);

    // The caption while a run goes on, and the title again after it.
    void showRunProgress();
    void endRun(const std::optional<medialist::ListRun::Outcome>& outcome, bool completed);

    int optionPriority() const;
    QString optionThreadCountText() const;
    bool optionOverwrite() const;
    int optionAfterDone() const;

    std::unique_ptr<Ui> ui_;
    settings::SettingsFile ini_;
    WindowServices services_;
    about::TForm2* Form2 = nullptr;
    settings::TForm5* Form5 = nullptr;
    skins::SkinEngine* skin_ = nullptr;

    medialist::MediaList fileList_;
    conversion::CatalogueChoice choice_; // what the catalogue lists show
    std::unique_ptr<medialist::AddQueue> adds_;
    std::unique_ptr<medialist::ListRecovery> recovery_;
    std::unique_ptr<medialist::QualitySampler> sampler_; // estimates of the quality mode
    medialist::ListRun run_{fileList_};
    QTimer runCaptionTimer_;

    // The file being added, as the profile steps build it: its input, its row's settings (the
    // profile, the Video_ fields) and its numbered output path.
    QString Video_AddFileName;
    conversion::CatalogueChoice::NewFile newFile_;

    QString FileOutPutPath;
    QString folderChooserStart_;
    QStringList openDialogFilters_; // both open dialogs'

    // Preview state.
    QString T_Movie_PLayer_FileName;
    qint64 FDuration = 0;
    QString bsSkinSlider1_down_UP;
    QWidget* FScreenControl = nullptr;
    bool previewOpening_ = false;

    QPointer<RowEditor> rowEditor_;

    bool renaming_ = false;
    bool selectingFromCode_ = false;
    bool detached_ = false;
    appstate::GroupStates groups_{};
};
