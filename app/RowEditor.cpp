/*
 * A modal dialog that edits one row's EditSettings: trim times, crop, rotation and mirroring, HDR
 * to SDR, audio track, and burned-in subtitles with their charset. It keeps a working copy, edit_,
 * which the controls write into and the show methods copy back into the controls; settings()
 * returns that copy. A TFFPlayer opened just after construction previews the file, and a 40 ms
 * timer copies its current frame into the EditorCanvas. Black-border detection and subtitle
 * reading run on BackgroundWork and hand back closures that update the dialog; subtitle loads
 * carry a ticket so that only the newest result lands. accept checks fields, loading and problems
 * before stopping the player.
 */
#include "RowEditor.h"

#include "BackgroundWork.h"
#include "EditorCanvas.h"
#include "Glyphs.h"

#include "Analysis.h"
#include "EngineError.h"
#include "FFPlayer.h"
#include "TimeCode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The position slider's resolution: its value is the share of the duration in thousandths, so 500
// on a 90 s file means 45 s.
constexpr int kSliderSteps = 1000;
constexpr int kFrameIntervalMs = 40; // the player's picture into the canvas, 25 times a second

// The first entry's name is the charset edit_ holds when 自动检测 is chosen; loadCues then detects a
// file's encoding itself.
struct Charset {
    const char* name; // the iconv name; empty: detected
    const char* label;
};
constexpr Charset kCharsets[] = {
    {"", "自动检测"},
    {"UTF-8", "UTF-8"},
    {"GB18030", "GB18030 / GBK（简体中文）"},
    {"BIG5", "BIG5（繁体中文）"},
    {"SHIFT_JIS", "Shift_JIS（日文）"},
    {"EUC-KR", "EUC-KR（韩文）"},
    {"WINDOWS-1252", "Windows-1252（西欧）"},
};

// With rotate 90 and a horizontal flip, for example, this gives both parts joined by a Chinese
// comma.
QString turnText(const conversion::EditSettings& e) {
    QStringList parts;
    if (e.rotate != 0)
        parts << QStringLiteral("顺时针旋转 %1°").arg(e.rotate);
    if (e.flipHorizontal)
        parts << QStringLiteral("水平翻转");
    if (e.flipVertical)
        parts << QStringLiteral("垂直翻转");
    return parts.isEmpty() ? QStringLiteral("保持原方向") : parts.join(QStringLiteral("，"));
}

} // namespace

// The controls are built before the show methods fill them. The frame timer starts at once;
// refreshPicture skips null frames until the player, opened after this returns, has a picture.
RowEditor::RowEditor(const QString& inputPath, const medialist::ProbeResult& probe,
                     const conversion::EditSettings& edit, EditorServices services, QWidget* parent)
    : QDialog(parent), input_(inputPath), probe_(probe), edit_(edit),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("rowEditor"));
    setWindowTitle(QStringLiteral("编辑 - %1").arg(QFileInfo(inputPath).fileName()));
    setModal(true);
    player_ = new engine::TFFPlayer(this);
    work_ = new BackgroundWork(this);
    buildUi();
    showTrim();
    showCrop();
    showTurn();
    fillSubtitles(edit_.subtitleFile, edit_.subtitleStream);
    loadCues();
    connect(&frames_, &QTimer::timeout, this, &RowEditor::refreshPicture);
    frames_.start(kFrameIntervalMs);
    // The player opens once the editor shows.
    QTimer::singleShot(0, this, &RowEditor::openPlayer);
}

// Stops the frame timer and the player, as accept and reject also do.
RowEditor::~RowEditor() {
    frames_.stop();
    player_->Stop(true);
}

// True while any job started on work_ (border detection or subtitle reading) is still counted as
// running.
bool RowEditor::busy() const {
    return work_->running() > 0;
}

// Looks for subtitles with the same complete base name, checking .srt, .ass and .ssa in that
// order; "movie.part1.mkv" gives "movie.part1.srt" and so on. Only names that exist as regular
// files are returned.
QStringList RowEditor::subtitleFilesBeside(const QString& inputPath) {
    const QFileInfo input(inputPath);
    QStringList found;
    for (const char* ext : {"srt", "ass", "ssa"}) {
        const QString candidate =
            input.dir().filePath(input.completeBaseName() + QLatin1Char('.') + QLatin1String(ext));
        if (QFileInfo(candidate).isFile())
            found << candidate;
    }
    return found;
}

void RowEditor::buildUi() {
    auto* top = new QVBoxLayout(this);

    ui_.canvas = new EditorCanvas(this);
    ui_.canvas->setObjectName(QStringLiteral("editorCanvas"));
    ui_.canvas->setMinimumSize(480, 270);
    ui_.canvas->setPictureSize(probe_.facts.picture);
    top->addWidget(ui_.canvas, 1);
    connect(ui_.canvas, &EditorCanvas::cropDragged, this, [this](const QRect& crop) {
        edit_.crop = crop;
        showCrop();
    });

    auto* playRow = new QHBoxLayout;
    ui_.playPause = new QToolButton(this);
    ui_.playPause->setIcon(glyphs::small(glyphs::Small::Play, false));
    ui_.playPause->setToolTip(QStringLiteral("播放"));
    ui_.playPause->setIconSize(QSize(20, 20));
    ui_.position = new QSlider(Qt::Horizontal, this);
    ui_.position->setRange(0, kSliderSteps);
    // One page step is 50 of 1,000, a twentieth of the file.
    ui_.position->setPageStep(kSliderSteps / 20);
    ui_.positionText = new QLabel(this);
    ui_.positionText->setMinimumWidth(190);
    playRow->addWidget(ui_.playPause);
    playRow->addWidget(ui_.position, 1);
    playRow->addWidget(ui_.positionText);
    top->addLayout(playRow);
    connect(ui_.playPause, &QToolButton::clicked, this, &RowEditor::playPauseClick);
    // While held, showPosition stops moving the slider under the user's drag; the seek happens on
    // release.
    connect(ui_.position, &QSlider::sliderPressed, this, [this] { sliderHeld_ = true; });
    connect(ui_.position, &QSlider::sliderReleased, this, [this] {
        sliderHeld_ = false;
        seekToSlider();
    });
    // A click on the groove or a key moves the slider; it seeks once the value has changed.
    connect(ui_.position, &QSlider::actionTriggered, this, [this](int action) {
        // Drags are left out because the release seeks. The seek is queued because actionTriggered
        // fires before the slider's value changes.
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, &RowEditor::seekToSlider);
    });

    // Trim.
    auto* trim = new QGroupBox(QStringLiteral("剪切"), this);
    auto* trimRow = new QGridLayout(trim);
    ui_.start = new QLineEdit(trim);
    ui_.end = new QLineEdit(trim);
    ui_.start->setPlaceholderText(QStringLiteral("00:00:00.000"));
    ui_.end->setPlaceholderText(QStringLiteral("结尾"));
    ui_.start->setToolTip(QStringLiteral("时:分:秒.毫秒，或秒数"));
    ui_.end->setToolTip(ui_.start->toolTip());
    ui_.setStart = new QPushButton(QStringLiteral("设为开始"), trim);
    ui_.setEnd = new QPushButton(QStringLiteral("设为结束"), trim);
    ui_.clearTrim = new QPushButton(QStringLiteral("不剪切"), trim);
    ui_.setStart->setToolTip(QStringLiteral("把播放器的当前位置设为开始时间"));
    ui_.setEnd->setToolTip(QStringLiteral("把播放器的当前位置设为结束时间"));
    trimRow->addWidget(new QLabel(QStringLiteral("开始"), trim), 0, 0);
    trimRow->addWidget(ui_.start, 0, 1);
    trimRow->addWidget(ui_.setStart, 0, 2);
    trimRow->addWidget(new QLabel(QStringLiteral("结束"), trim), 0, 3);
    trimRow->addWidget(ui_.end, 0, 4);
    trimRow->addWidget(ui_.setEnd, 0, 5);
    trimRow->addWidget(ui_.clearTrim, 0, 6);
    top->addWidget(trim);
    connect(ui_.setStart, &QPushButton::clicked, this, &RowEditor::setStartClick);
    connect(ui_.setEnd, &QPushButton::clicked, this, &RowEditor::setEndClick);
    connect(ui_.clearTrim, &QPushButton::clicked, this, &RowEditor::clearTrimClick);
    for (QLineEdit* field : {ui_.start, ui_.end}) {
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            int64_t us = 0;
            // An unreadable time puts the field back to edit_'s value and warns; an empty field
            // reads as 0, that is, no start or no end.
            if (!readTime(field, &us)) {
                showTrim();
                warn(QStringLiteral("时间应写作“时:分:秒.毫秒”（例如 00:01:30.500）或秒数"));
                return;
            }
            (field == ui_.start ? edit_.startUs : edit_.endUs) = us;
            showTrim();
        });
    }

    // Crop, turn.
    auto* shape = new QGroupBox(QStringLiteral("画面"), this);
    auto* shapeGrid = new QGridLayout(shape);
    ui_.cropOn = new QCheckBox(QStringLiteral("裁剪"), shape);
    ui_.cropOn->setToolTip(QStringLiteral("在画面上拖动黄色方框选择保留的区域"));
    // The crop fields step by 2; showCrop narrows their maxima to the picture.
    auto spin = [shape](const QString& tip) {
        auto* s = new QSpinBox(shape);
        s->setRange(0, 16384);
        s->setSingleStep(2);
        s->setToolTip(tip);
        return s;
    };
    ui_.cropWidth = spin(QStringLiteral("宽"));
    ui_.cropHeight = spin(QStringLiteral("高"));
    ui_.cropX = spin(QStringLiteral("左边距"));
    ui_.cropY = spin(QStringLiteral("上边距"));
    ui_.autoCrop = new QPushButton(QStringLiteral("自动检测"), shape);
    ui_.autoCrop->setToolTip(QStringLiteral("在整个文件中查找上下或左右的黑边并去除"));
    ui_.cropStatus = new QLabel(shape);
    shapeGrid->addWidget(ui_.cropOn, 0, 0);
    shapeGrid->addWidget(new QLabel(QStringLiteral("宽"), shape), 0, 1);
    shapeGrid->addWidget(ui_.cropWidth, 0, 2);
    shapeGrid->addWidget(new QLabel(QStringLiteral("高"), shape), 0, 3);
    shapeGrid->addWidget(ui_.cropHeight, 0, 4);
    shapeGrid->addWidget(new QLabel(QStringLiteral("X"), shape), 0, 5);
    shapeGrid->addWidget(ui_.cropX, 0, 6);
    shapeGrid->addWidget(new QLabel(QStringLiteral("Y"), shape), 0, 7);
    shapeGrid->addWidget(ui_.cropY, 0, 8);
    shapeGrid->addWidget(ui_.autoCrop, 0, 9);
    shapeGrid->addWidget(ui_.cropStatus, 1, 1, 1, 9);
    connect(ui_.cropOn, &QCheckBox::toggled, this, [this](bool on) {
        // showCrop's own setChecked would land here, so it is ignored while showCrop runs.
        // Checking crops to the whole picture; unchecking sets a null rectangle, meaning no crop.
        if (showingCrop_)
            return;
        edit_.crop = on ? QRect(QPoint(0, 0), probe_.facts.picture) : QRect();
        showCrop();
    });
    for (QSpinBox* s : {ui_.cropWidth, ui_.cropHeight, ui_.cropX, ui_.cropY})
        connect(s, &QSpinBox::editingFinished, this, &RowEditor::cropFromFields);
    connect(ui_.autoCrop, &QPushButton::clicked, this, &RowEditor::autoCropClick);

    ui_.turnLeft = new QPushButton(QStringLiteral("向左旋转"), shape);
    ui_.turnRight = new QPushButton(QStringLiteral("向右旋转"), shape);
    ui_.mirrorH = new QPushButton(QStringLiteral("水平翻转"), shape);
    ui_.mirrorV = new QPushButton(QStringLiteral("垂直翻转"), shape);
    ui_.turnText = new QLabel(shape);
    auto* turnRow = new QHBoxLayout;
    turnRow->addWidget(new QLabel(QStringLiteral("方向"), shape));
    for (QPushButton* b : {ui_.turnLeft, ui_.turnRight, ui_.mirrorH, ui_.mirrorV})
        turnRow->addWidget(b);
    turnRow->addWidget(ui_.turnText, 1);
    shapeGrid->addLayout(turnRow, 2, 0, 1, 10);
    connect(ui_.turnLeft, &QPushButton::clicked, this, &RowEditor::turnLeftClick);
    connect(ui_.turnRight, &QPushButton::clicked, this, &RowEditor::turnRightClick);
    connect(ui_.mirrorH, &QPushButton::clicked, this, &RowEditor::mirrorHorizontalClick);
    connect(ui_.mirrorV, &QPushButton::clicked, this, &RowEditor::mirrorVerticalClick);

    // An HDR picture: said so, and kept HDR by the formats that can hold it unless asked not to.
    ui_.hdrText = new QLabel(probe_.facts.hdr, shape);
    ui_.hdrText->setToolTip(QStringLiteral("高动态范围（HDR）视频"));
    ui_.toSdr = new QCheckBox(QStringLiteral("转换为SDR"), shape);
    ui_.toSdr->setChecked(edit_.toSdr);
    connect(ui_.toSdr, &QCheckBox::toggled, this, [this](bool on) { edit_.toSdr = on; });
    auto* hdrRow = new QHBoxLayout;
    hdrRow->addWidget(ui_.hdrText);
    hdrRow->addWidget(ui_.toSdr);
    hdrRow->addStretch(1);
    shapeGrid->addLayout(hdrRow, 3, 0, 1, 10);
    ui_.hdrText->setVisible(!probe_.facts.hdr.isEmpty());
    ui_.toSdr->setVisible(!probe_.facts.hdr.isEmpty());
    // Code 0 lies outside the range offerSdrFor keeps HDR for, so the SDR box starts disabled.
    offerSdrFor(0);
    if (probe_.facts.picture.isEmpty())
        shape->setEnabled(false);
    top->addWidget(shape);

    // Sound track, subtitles.
    auto* tracks = new QGroupBox(QStringLiteral("音轨和字幕"), this);
    auto* form = new QFormLayout(tracks);
    ui_.audioTrack = new QComboBox(tracks);
    // Each item's data is its track number: 0 for the default, 1 upwards for the probed tracks. A
    // saved number not in the list selects the default. The signal is connected after the
    // preselection, so edit_.audioTrack changes only when the user picks a track.
    if (probe_.facts.audio.empty()) {
        ui_.audioTrack->addItem(QStringLiteral("没有音轨"), 0);
        ui_.audioTrack->setEnabled(false);
    } else {
        ui_.audioTrack->addItem(QStringLiteral("默认音轨"), 0);
        for (std::size_t i = 0; i < probe_.facts.audio.size(); ++i) {
            const int track = static_cast<int>(i) + 1;
            ui_.audioTrack->addItem(conversion::audioTrackLabel(probe_.facts.audio[i], track),
                                    track);
        }
        ui_.audioTrack->setCurrentIndex(std::max(0, ui_.audioTrack->findData(edit_.audioTrack)));
    }
    connect(ui_.audioTrack, &QComboBox::currentIndexChanged, this,
            [this] { edit_.audioTrack = ui_.audioTrack->currentData().toInt(); });
    form->addRow(QStringLiteral("音轨"), ui_.audioTrack);

    ui_.subtitles = new QComboBox(tracks);
    ui_.subtitles->setMinimumContentsLength(30);
    ui_.charset = new QComboBox(tracks);
    for (const Charset& c : kCharsets)
        ui_.charset->addItem(QString::fromUtf8(c.label), QString::fromLatin1(c.name));
    // A charset not in the list falls back to the first entry.
    ui_.charset->setCurrentIndex(std::max(0, ui_.charset->findData(edit_.subtitleCharset)));
    ui_.charset->setToolTip(QStringLiteral("字幕文字的编码；显示为乱码时请选择正确的编码"));
    auto* subtitleRow = new QHBoxLayout;
    subtitleRow->addWidget(ui_.subtitles, 1);
    subtitleRow->addWidget(new QLabel(QStringLiteral("编码"), tracks));
    subtitleRow->addWidget(ui_.charset);
    form->addRow(QStringLiteral("烧录字幕"), subtitleRow);
    ui_.subtitleStatus = new QLabel(tracks);
    ui_.subtitleStatus->setObjectName(QStringLiteral("subtitleStatus"));
    ui_.subtitleStatus->setWordWrap(true);
    ui_.subtitleStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for two lines from the start, so that the line appearing when subtitles are chosen
    // moves nothing; a longer text makes the dialog taller (showSubtitleStatus).
    ui_.subtitleStatus->setMinimumHeight(2 * ui_.subtitleStatus->fontMetrics().lineSpacing());
    form->addRow(QString(), ui_.subtitleStatus);
    // activated fires only for the user's choices, so fillSubtitles' setCurrentIndex does not call
    // subtitleChosen.
    connect(ui_.subtitles, &QComboBox::activated, this, &RowEditor::subtitleChosen);
    connect(ui_.charset, &QComboBox::activated, this, [this] {
        edit_.subtitleCharset = ui_.charset->currentData().toString();
        loadCues();
    });
    top->addWidget(tracks);

    auto* buttons = new QDialogButtonBox(this);
    ui_.ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ui_.cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &RowEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RowEditor::reject);
    top->addWidget(buttons);
}

void RowEditor::openPlayer() {
    // A direct connection: the lambda runs in whichever thread emits OnFileOpen instead of being
    // queued to the dialog.
    connect(
        player_, &engine::TFFPlayer::OnFileOpen, this,
        [this](qint64 duration, int, int, int*, int*) { durationUs_ = duration; },
        Qt::DirectConnection);
    connect(player_, &engine::TFFPlayer::OnPosition, this, [this](qint64 us) {
        positionUs_ = us;
        showPosition(us);
    });
    connect(player_, &engine::TFFPlayer::OnState, this, [this](engine::TPlayState state) {
        if (state == engine::psEnd) {
            // At its end the preview goes back to the start and waits, as the window's does.
            player_->Seek(0, engine::sfAny, false);
            player_->Pause();
        }
        showPlayState();
    });
    // The player opens the file on a thread of its own and says how it went.
    connect(player_, &engine::TFFPlayer::OnOpenDone, this, [this](bool opened) {
        if (opened)
            showPosition(0);
        else
            ui_.positionText->setText(QStringLiteral("无法播放：%1").arg(player_->LastErrMsg()));
    });
    ui_.positionText->setText(QStringLiteral("正在打开…"));
    // A false return fails at once; otherwise OnOpenDone reports the result later.
    if (!player_->Open(input_, nullptr, true))
        ui_.positionText->setText(QStringLiteral("无法播放：%1").arg(player_->LastErrMsg()));
}

void RowEditor::playPauseClick() {
    if (player_->IsPaused())
        player_->Resume();
    else
        player_->Pause();
    showPlayState();
}

// The button shows the action it would take: Play while paused, Pause while playing.
void RowEditor::showPlayState() {
    const bool paused = player_->IsPaused();
    ui_.playPause->setIcon(
        glyphs::small(paused ? glyphs::Small::Play : glyphs::Small::Pause, false));
    ui_.playPause->setToolTip(paused ? QStringLiteral("播放") : QStringLiteral("暂停"));
}

void RowEditor::showPosition(qint64 us) {
    shownUs_ = us;
    // The player's duration wins once it is known; before that the probe's. For example, 30 s of
    // 120 s puts the slider at 30 × 1000 / 120 = 250, with its signals blocked so no seek follows.
    const qint64 duration = durationUs_ > 0 ? durationUs_ : probe_.durationUs;
    ui_.positionText->setText(QStringLiteral("%1 / %2").arg(
        conversion::timeCodeText(us),
        duration > 0 ? conversion::timeCodeText(duration) : QStringLiteral("--:--:--.---")));
    if (!sliderHeld_ && duration > 0) {
        const QSignalBlocker quiet(ui_.position);
        ui_.position->setValue(static_cast<int>(us * kSliderSteps / duration));
    }
    showCue();
}

// The inverse of showPosition: 250 on a 120 s file seeks to 30 s. With no known duration the
// slider does nothing.
void RowEditor::seekToSlider() {
    const qint64 duration = durationUs_ > 0 ? durationUs_ : probe_.durationUs;
    if (duration <= 0)
        return;
    positionUs_ = duration * ui_.position->value() / kSliderSteps;
    player_->Seek(positionUs_, engine::sfAny, false);
    showPosition(positionUs_);
}

void RowEditor::refreshPicture() {
    const QImage frame = player_->CurrentFrame();
    // The cache key tells a new frame from the one already on the canvas, so the 25 ticks a second
    // set the picture only when it changed.
    if (!frame.isNull() && frame.cacheKey() != lastFrameKey_) {
        lastFrameKey_ = frame.cacheKey();
        ui_.canvas->setPicture(frame);
    }
    // While paused, positionUs_ comes from OnPosition and seeks instead.
    if (!player_->IsPaused()) {
        positionUs_ = player_->Position();
        showCue();
    }
}

// Leaves *us untouched when the text does not parse.
bool RowEditor::readTime(QLineEdit* field, int64_t* us) const {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
        *us = 0;
        return true;
    }
    const auto parsed = conversion::parseTimeCode(text);
    if (!parsed)
        return false;
    *us = *parsed;
    return true;
}

// A zero time shows as an empty field with its placeholder.
void RowEditor::showTrim() {
    ui_.start->setText(edit_.startUs > 0 ? conversion::timeCodeText(edit_.startUs) : QString());
    ui_.end->setText(edit_.endUs > 0 ? conversion::timeCodeText(edit_.endUs) : QString());
}

qint64 RowEditor::shownPositionUs() const {
    // Paused, the player shows the time of the picture it stopped on; its clock may have run a
    // frame or so on. Playing, its clock is the newest word.
    return player_->IsOpen() && !player_->IsPaused() ? player_->Position() : shownUs_;
}

void RowEditor::setStartClick() {
    edit_.startUs = shownPositionUs();
    // An end before the new start no longer makes a span.
    if (edit_.endUs > 0 && edit_.endUs <= edit_.startUs)
        edit_.endUs = 0;
    showTrim();
}

void RowEditor::setEndClick() {
    const qint64 at = shownPositionUs();
    // An end equal to the start is refused as well, so with the start at 0 an end at 0 warns.
    if (at <= edit_.startUs) {
        warn(QStringLiteral("结束时间必须晚于开始时间 %1")
                 .arg(conversion::timeCodeText(edit_.startUs)));
        return;
    }
    edit_.endUs = at;
    showTrim();
}

void RowEditor::clearTrimClick() {
    edit_.startUs = edit_.endUs = 0;
    showTrim();
}

// showingCrop_ marks the writes below as the dialog's own for the check box and field handlers.
// Each field's maximum keeps at least 2 pixels: a 1920×1080 picture allows X up to 1918. With
// cropping off, the disabled fields show the whole picture, and the canvas gets the null
// rectangle.
void RowEditor::showCrop() {
    showingCrop_ = true;
    const bool on = !edit_.crop.isNull();
    ui_.cropOn->setChecked(on);
    const QSize picture = probe_.facts.picture;
    for (QSpinBox* s : {ui_.cropWidth, ui_.cropHeight, ui_.cropX, ui_.cropY})
        s->setEnabled(on);
    ui_.cropWidth->setMaximum(std::max(2, picture.width()));
    ui_.cropHeight->setMaximum(std::max(2, picture.height()));
    ui_.cropX->setMaximum(std::max(0, picture.width() - 2));
    ui_.cropY->setMaximum(std::max(0, picture.height() - 2));
    const QRect shown = on ? edit_.crop : QRect(QPoint(0, 0), picture);
    ui_.cropWidth->setValue(shown.width());
    ui_.cropHeight->setValue(shown.height());
    ui_.cropX->setValue(shown.x());
    ui_.cropY->setValue(shown.y());
    ui_.canvas->setCrop(edit_.crop);
    showingCrop_ = false;
}

void RowEditor::cropFromFields() {
    if (showingCrop_ || edit_.crop.isNull())
        return;
    const QRect wanted(ui_.cropX->value(), ui_.cropY->value(), ui_.cropWidth->value(),
                       ui_.cropHeight->value());
    // When evenCrop finds no fit, the previous crop stays; either way showCrop rewrites the
    // fields, so rejected numbers revert.
    const QRect fitted = engine::evenCrop(wanted, probe_.facts.picture);
    if (!fitted.isNull())
        edit_.crop = fitted;
    showCrop();
}

void RowEditor::autoCropClick() {
    // Ignored for a file without a picture and while a detection runs. The button stays disabled
    // until the result arrives.
    if (probe_.facts.picture.isEmpty() || cropDetecting_)
        return;
    cropDetecting_ = true;
    ui_.autoCrop->setEnabled(false);
    ui_.cropStatus->setText(QStringLiteral("正在检测黑边……"));
    const QString file = input_;
    // The path is captured as a copy for the worker. A stop returns an empty Delivery, while an
    // engine error comes back as text for the status line.
    work_->start([this, file](const std::atomic<bool>& cancelled) -> BackgroundWork::Delivery {
        QString problem;
        engine::BlackBorders found;
        try {
            found = engine::detectBlackBorders(file, &cancelled);
        } catch (const engine::EngineError& e) {
            problem = e.message();
        } catch (const engine::TaskStopped&) {
            return {};
        }
        return [this, found, problem] {
            cropDetecting_ = false;
            ui_.autoCrop->setEnabled(true);
            if (!problem.isEmpty()) {
                ui_.cropStatus->setText(QStringLiteral("无法检测黑边：%1").arg(problem));
                return;
            }
            if (!found.found()) {
                ui_.cropStatus->setText(QStringLiteral("没有发现黑边"));
                return;
            }
            edit_.crop = found.content;
            ui_.cropStatus->setText(QStringLiteral("已去除黑边，保留 %1×%2")
                                        .arg(found.content.width())
                                        .arg(found.content.height()));
            showCrop();
        };
    });
}

void RowEditor::showTurn() {
    ui_.turnText->setText(turnText(edit_));
    ui_.canvas->setTurn(
        engine::userOrientation(edit_.rotate, edit_.flipHorizontal, edit_.flipVertical));
}

void RowEditor::applyTurn(const engine::Orientation& more) {
    // The buttons act on the picture as it shows; any turn and mirrors come down to a turn and
    // at most a horizontal mirror.
    const engine::Orientation total =
        engine::userOrientation(edit_.rotate, edit_.flipHorizontal, edit_.flipVertical).then(more);
    edit_.rotate = total.degreesClockwise();
    edit_.flipHorizontal = total.mirrored();
    // The combined orientation is stored as a turn plus at most a horizontal mirror, so the
    // vertical flag is always cleared.
    edit_.flipVertical = false;
    showTurn();
}

void RowEditor::turnLeftClick() {
    // A clockwise turn of 270° is a quarter turn to the left.
    applyTurn(engine::Orientation::turn(270));
}

void RowEditor::turnRightClick() {
    applyTurn(engine::Orientation::turn(90));
}

void RowEditor::mirrorHorizontalClick() {
    applyTurn(engine::Orientation::mirror(true, false));
}

void RowEditor::mirrorVerticalClick() {
    applyTurn(engine::Orientation::mirror(false, true));
}

// Entries are kept parallel to the combo's items: item i is subtitleEntries_[i]. A file already
// listed returns its index instead of a duplicate. For example, with 不加字幕, two streams and
// 选择字幕文件…, the count is 4 and a new file goes in at 3.
int RowEditor::addSubtitleFile(const QString& file) {
    for (std::size_t i = 0; i < subtitleEntries_.size(); ++i) {
        if (subtitleEntries_[i].kind == SubtitleEntry::File && subtitleEntries_[i].file == file)
            return static_cast<int>(i);
    }
    // Before "选择字幕文件…", the last entry.
    const int at = std::max(0, ui_.subtitles->count() - 1);
    const bool beside = subtitleFilesBeside(input_).contains(file);
    ui_.subtitles->insertItem(
        at, (beside ? QStringLiteral("同名字幕文件：%1") : QStringLiteral("字幕文件：%1"))
                .arg(QFileInfo(file).fileName()));
    ui_.subtitles->setItemData(at, file, Qt::ToolTipRole);
    subtitleEntries_.insert(subtitleEntries_.begin() + at, {SubtitleEntry::File, file, 0});
    return at;
}

// Builds the list in order: no subtitles, each probed stream, choose a file, files found beside
// the input, then the given file. Stream number n sits at index n because index 0 is 不加字幕; a
// stream number outside the probed range selects index 0.
void RowEditor::fillSubtitles(const QString& file, int stream) {
    const bool noPicture = probe_.facts.picture.isEmpty();
    ui_.subtitles->clear();
    subtitleEntries_.clear();
    ui_.subtitles->addItem(QStringLiteral("不加字幕"));
    subtitleEntries_.push_back({SubtitleEntry::None, {}, 0});
    for (std::size_t i = 0; i < probe_.facts.subtitles.size(); ++i) {
        const conversion::StreamChoice& s = probe_.facts.subtitles[i];
        const int number = static_cast<int>(i) + 1;
        ui_.subtitles->addItem(conversion::subtitleStreamLabel(s, number));
        subtitleEntries_.push_back({SubtitleEntry::Stream, {}, number});
        if (!s.textSubtitle) {
            // Picture subtitles are listed so the user sees why they are not offered.
            if (auto* model = qobject_cast<QStandardItemModel*>(ui_.subtitles->model()))
                model->item(ui_.subtitles->count() - 1)->setEnabled(false);
        }
    }
    ui_.subtitles->addItem(QStringLiteral("选择字幕文件…"));
    subtitleEntries_.push_back({SubtitleEntry::Choose, {}, 0});
    for (const QString& beside : subtitleFilesBeside(input_))
        addSubtitleFile(beside);
    int current = 0;
    if (!file.isEmpty())
        current = addSubtitleFile(file);
    else if (stream > 0 && stream <= static_cast<int>(probe_.facts.subtitles.size()))
        current = stream;
    ui_.subtitles->setCurrentIndex(current);
    ui_.subtitles->setEnabled(!noPicture);
    ui_.charset->setEnabled(!noPicture);
}

void RowEditor::subtitleChosen(int index) {
    if (index < 0 || index >= static_cast<int>(subtitleEntries_.size()))
        return;
    SubtitleEntry entry = subtitleEntries_[static_cast<std::size_t>(index)];
    // The dialog starts in the folder of the current subtitle file, or else the input's. With no
    // file chosen, the list is rebuilt, because the combo already shows 选择字幕文件… and must return to
    // the previous choice.
    if (entry.kind == SubtitleEntry::Choose) {
        const QString start = edit_.subtitleFile.isEmpty()
                                  ? QFileInfo(input_).absolutePath()
                                  : QFileInfo(edit_.subtitleFile).absolutePath();
        const QString chosen =
            services_.openSubtitleFile
                ? services_.openSubtitleFile(this, QStringLiteral("选择字幕文件"), start)
                : QString();
        if (chosen.isEmpty()) {
            fillSubtitles(edit_.subtitleFile, edit_.subtitleStream); // as it was
            return;
        }
        ui_.subtitles->setCurrentIndex(addSubtitleFile(chosen));
        entry = {SubtitleEntry::File, chosen, 0};
    }
    edit_.subtitleFile = entry.kind == SubtitleEntry::File ? entry.file : QString();
    edit_.subtitleStream = entry.kind == SubtitleEntry::Stream ? entry.stream : 0;
    loadCues();
}

void RowEditor::loadCues() {
    // Each call takes a new ticket and clears the shown cue at once; a result whose ticket is no
    // longer current is dropped.
    const int ticket = ++cueTicket_;
    cues_.clear();
    cueProblem_.clear();
    showCue();
    if (!edit_.hasSubtitles()) {
        cuesLoading_ = false;
        showSubtitleStatus(QString());
        return;
    }
    engine::SubtitleSource source;
    source.charset = edit_.subtitleCharset;
    if (!edit_.subtitleFile.isEmpty()) {
        source.file = edit_.subtitleFile;
    } else {
        source.file = input_;
        // EditSettings counts streams from 1 and SubtitleSource from 0.
        source.stream = edit_.subtitleStream - 1;
        const auto& streams = probe_.facts.subtitles;
        // A picture subtitle stream is not read: its problem text from editProblem is shown and
        // also stops accept.
        if (edit_.subtitleStream <= static_cast<int>(streams.size()) &&
            !streams[static_cast<std::size_t>(edit_.subtitleStream - 1)].textSubtitle) {
            cueProblem_ = conversion::editProblem(edit_, -1, probe_.facts);
            showSubtitleStatus(cueProblem_);
            return;
        }
    }
    cuesLoading_ = true;
    showSubtitleStatus(QStringLiteral("正在读取字幕……"));
    work_->start(
        [this, source, ticket](const std::atomic<bool>& cancelled) -> BackgroundWork::Delivery {
            std::vector<engine::SubtitleCue> cues;
            QString problem, detected;
            try {
                // Only a separate file with automatic charset is sniffed, from its first 8 << 20 =
                // 8,388,608 bytes; the detected name is only reported in the status.
                if (source.stream < 0 && source.charset.isEmpty()) {
                    QFile f(source.file);
                    if (f.open(QIODevice::ReadOnly))
                        detected = engine::detectTextEncoding(f.read(8 << 20));
                }
                cues = engine::readSubtitleCues(source, &cancelled);
            } catch (const engine::EngineError& e) {
                problem = e.message();
            } catch (const engine::TaskStopped&) {
                return {};
            }
            return [this, cues = std::move(cues), problem, detected, ticket] {
                if (ticket != cueTicket_)
                    return;
                cuesLoading_ = false;
                cues_ = cues;
                cueProblem_ = problem;
                if (!problem.isEmpty())
                    showSubtitleStatus(QStringLiteral("无法使用这个字幕：%1").arg(problem));
                else if (cues_.empty())
                    showSubtitleStatus(QStringLiteral("字幕中没有文字"));
                else
                    showSubtitleStatus(
                        QStringLiteral("共 %1 条字幕%2")
                            .arg(cues_.size())
                            .arg(detected.isEmpty()
                                     ? QString()
                                     : QStringLiteral("，编码自动检测为 %1").arg(detected)));
                showCue();
            };
        });
}

void RowEditor::showSubtitleStatus(const QString& text) {
    QLabel* status = ui_.subtitleStatus;
    status->setText(text);
    // A wrapped label's height is not its layout's minimum by itself: without this a long text
    // squeezes the rows above it (the slider over the picture) instead of growing the dialog.
    const int lines = 2 * status->fontMetrics().lineSpacing();
    // its height for a width never comes out below its minimum, which the last text set
    status->setMinimumHeight(0);
    // The floor of two lines matches the room buildUi reserved.
    status->setMinimumHeight(std::max(lines, status->heightForWidth(status->width())));
}

void RowEditor::showCue() {
    // The canvas shows the cue at positionUs_.
    ui_.canvas->setSubtitle(engine::cueTextAt(cues_, positionUs_));
}

void RowEditor::warn(const QString& text) {
    // Without a message service, warnings are dropped silently.
    if (services_.message)
        services_.message(this, QMessageBox::Information, QStringLiteral("提示"), text);
}

void RowEditor::offerSdrFor(int formatCode) {
    // The new-generation video formats keep an HDR picture HDR; every other one makes it SDR.
    const bool keepsHdr = formatCode >= 3000 && formatCode <= 3004;
    ui_.toSdr->setEnabled(keepsHdr);
    ui_.toSdr->setToolTip(keepsHdr ? QStringLiteral("不选时保持 HDR（10 位）；选中时转换为普通"
                                                    "动态范围（BT.709）")
                                   : QStringLiteral("此格式总是转换为SDR"));
}

conversion::EditSettings RowEditor::settings() const {
    return edit_;
}

void RowEditor::accept() {
    // What a field shows counts even when the user did not leave it; a time taken from the
    // player keeps its microseconds unless the field was typed over.
    for (QLineEdit* field : {ui_.start, ui_.end}) {
        // For example, a start kept as 90,500,123 µs whose field still shows that time's text
        // keeps those microseconds; only a changed text is parsed again.
        int64_t& kept = field == ui_.start ? edit_.startUs : edit_.endUs;
        if (field->text() == (kept > 0 ? conversion::timeCodeText(kept) : QString()))
            continue;
        int64_t us = 0;
        if (!readTime(field, &us)) {
            warn(QStringLiteral("时间应写作“时:分:秒.毫秒”（例如 00:01:30.500）或秒数"));
            return;
        }
        kept = us;
    }
    // The checks run in order: times, subtitles still loading, a subtitle problem, then
    // editProblem against the probed duration. The player stops only once all of them pass.
    if (edit_.hasSubtitles() && cuesLoading_) {
        warn(QStringLiteral("正在读取字幕，请稍候再确定"));
        return;
    }
    if (edit_.hasSubtitles() && !cueProblem_.isEmpty()) {
        warn(cueProblem_);
        return;
    }
    const QString problem = conversion::editProblem(edit_, probe_.durationUs, probe_.facts);
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }
    frames_.stop();
    player_->Stop(true);
    QDialog::accept();
}

void RowEditor::reject() {
    // Cancelling stops the timer and the player like accept.
    frames_.stop();
    player_->Stop(true);
    QDialog::reject();
}
