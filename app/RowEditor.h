#pragma once
// The editor of one row: where its conversion starts and ends, the crop, the turn and mirrors,
// the sound track and burned-in subtitles, with a player of its own to find the places. A
// dialog opened with open(): it holds the main window's input while it shows, never its thread
// or its events (a conversion goes on reporting). Slow work (black bars, reading subtitles)
// runs on workers. What it decides is read with settings() once it is accepted.
//
// Dialogs it opens itself (the subtitle file chooser, messages) come through EditorServices,
// so tests never meet a real modal dialog.

#include "Analysis.h"
#include "EditSettings.h"
#include "MediaRow.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class BackgroundWork;
class EditorCanvas;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace engine {
class TFFPlayer;
}

struct EditorServices {
    // A subtitle file, or empty when cancelled. `start` is the folder it opens in.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)>
        openSubtitleFile;
    // A message box with one OK button.
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                       const QString& text)>
        message;
};

class RowEditor : public QDialog {
    Q_OBJECT
public:
    RowEditor(const QString& inputPath, const medialist::ProbeResult& probe,
              const conversion::EditSettings& edit, EditorServices services,
              QWidget* parent = nullptr);
    ~RowEditor() override;

    const QString& inputPath() const { return input_; }
    // The settings as the editor shows them now.
    conversion::EditSettings settings() const;
    engine::TFFPlayer* player() const { return player_; }
    // Slow work under way (black bars, subtitles being read).
    bool busy() const;
    // "转换为SDR" is offered for the formats that keep an HDR source HDR (HEVC, AV1, VP9).
    void offerSdrFor(int formatCode);
    // The subtitle files beside the input with its base name (.srt, .ass, .ssa).
    static QStringList subtitleFilesBeside(const QString& inputPath);

    // The editor's controls, for tests.
    struct Ui {
        EditorCanvas* canvas = nullptr;
        QToolButton* playPause = nullptr;
        QSlider* position = nullptr;
        QLabel* positionText = nullptr;
        QLineEdit* start = nullptr;
        QLineEdit* end = nullptr;
        QPushButton* setStart = nullptr;
        QPushButton* setEnd = nullptr;
        QPushButton* clearTrim = nullptr;
        QCheckBox* cropOn = nullptr;
        QSpinBox* cropWidth = nullptr;
        QSpinBox* cropHeight = nullptr;
        QSpinBox* cropX = nullptr;
        QSpinBox* cropY = nullptr;
        QPushButton* autoCrop = nullptr;
        QLabel* cropStatus = nullptr;
        QPushButton* turnLeft = nullptr;
        QPushButton* turnRight = nullptr;
        QPushButton* mirrorH = nullptr;
        QPushButton* mirrorV = nullptr;
        QLabel* turnText = nullptr;
        QLabel* hdrText = nullptr; // "HDR (HLG)" for an HDR source
        QCheckBox* toSdr = nullptr;
        QComboBox* audioTrack = nullptr;
        QComboBox* subtitles = nullptr;
        QComboBox* charset = nullptr;
        QLabel* subtitleStatus = nullptr;
        QPushButton* ok = nullptr;
        QPushButton* cancel = nullptr;
    };
    Ui& testUi() { return ui_; }

public slots:
    void playPauseClick();
    void setStartClick();  // "设为开始": the player's position
    void setEndClick();    // "设为结束"
    void clearTrimClick(); // "不剪切"
    void autoCropClick();  // "自动检测"
    void turnLeftClick();
    void turnRightClick();
    void mirrorHorizontalClick();
    void mirrorVerticalClick();
    void subtitleChosen(int index);
    void accept() override;
    void reject() override;

private:
    // What an entry of the subtitle list stands for.
    struct SubtitleEntry {
        enum Kind { None, File, Stream, Choose } kind = None;
        QString file;
        int stream = 0; // 1-based
    };

    void buildUi();
    void openPlayer();
    void showPlayState();
    void showPosition(qint64 us);
    void seekToSlider();
    void refreshPicture();
    void showTrim();
    void showCrop();
    void cropFromFields();
    void showTurn();
    void applyTurn(const engine::Orientation& more);
    void fillSubtitles(const QString& file, int stream);
    int addSubtitleFile(const QString& file);
    void loadCues();
    void showCue();
    void showSubtitleStatus(const QString& text);
    // The time "设为开始" and "设为结束" take: what the player shows.
    qint64 shownPositionUs() const;
    bool readTime(QLineEdit* field, int64_t* us) const;
    void warn(const QString& text);

    QString input_;
    medialist::ProbeResult probe_;
    conversion::EditSettings edit_; // what the controls show
    EditorServices services_;
    Ui ui_;
    engine::TFFPlayer* player_ = nullptr;
    BackgroundWork* work_ = nullptr;
    QTimer frames_; // the player's picture into the canvas while the editor shows
    qint64 durationUs_ = 0;
    qint64 positionUs_ = 0;
    qint64 shownUs_ = 0; // the time the position text shows
    bool sliderHeld_ = false;
    bool showingCrop_ = false; // the fields follow the crop, not the other way round
    std::vector<SubtitleEntry> subtitleEntries_;
    // The cues of the chosen subtitles; a reading under way has the newest ticket.
    std::vector<engine::SubtitleCue> cues_;
    QString cueProblem_; // why the chosen subtitles cannot be read; empty when they can
    int cueTicket_ = 0;
    bool cuesLoading_ = false;
    bool cropDetecting_ = false;
    qint64 lastFrameKey_ = 0;
};
